#include "prefs/PreferencesStorage.h"

namespace {
// GUI thread only, like everything that reads preferences and settings.
PreferencesStorage* currentDatabase = nullptr;
}

PreferencesStorage::PreferencesStorage() = default;

PreferencesStorage::~PreferencesStorage()
{
    if (currentDatabase == this)
        currentDatabase = nullptr;
}

PreferencesStorage* PreferencesStorage::database()
{
    return currentDatabase;
}

void PreferencesStorage::setDatabase(PreferencesStorage* storage)
{
    currentDatabase = storage;
}

PreferencesStorage* PreferencesStorage::connectedDatabase()
{
    return (currentDatabase && currentDatabase->isConnected()) ? currentDatabase : nullptr;
}
