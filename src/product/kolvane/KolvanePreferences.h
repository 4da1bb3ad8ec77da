#pragma once

#include "prefs/AppPreferences.h"

// The application's preference registry: the ten groups of the program, all
// in the user scope (the file translations in the application scope when the
// constructor's flag is set), read at once from the system, application and
// user scopes in that order.
class KolvanePreferences : public AppPreferences
{
public:
    explicit KolvanePreferences(bool applicationFileTranslations = false);
    ~KolvanePreferences() override;

    // Saves the user, application and system scopes in that order, each only
    // when one of its groups changed, and stops at the first that fails; its
    // scope (0 user, 1 application, 2 system) then goes through failedScope
    // when one is given.
    bool savePreferences(int* failedScope) override;
};
