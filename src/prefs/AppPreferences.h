#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

class AppPreferencesDialog;
class Preferences;
class QWidget;
class XMLElement;

// The registry that owns every preference group. Groups are found by key;
// every group is read from the system, application and user scopes, in that
// order, and each scope is written back to its own "prefs.xml" (the user
// scope to the project database while one is connected). The application's
// registry derives from this one, registers its groups and implements
// savePreferences. GUI thread only.
class AppPreferences
{
public:
    AppPreferences();
    virtual ~AppPreferences();

    AppPreferences(const AppPreferences&) = delete;
    AppPreferences& operator=(const AppPreferences&) = delete;

    // Every file of the scope's preferences folder whose root is
    // "preferences" is applied, in name order (backup files ending in "~"
    // skipped). True when at least one file was applied.
    virtual bool loadSystemPreferences();
    virtual bool loadApplicationPreferences();
    // From the project database while one is connected, else the user's
    // preferences folder. With the database, false both on failure (logged)
    // and when nothing is stored yet (not logged).
    virtual bool loadUserPreferences();
    // Saves all scopes; the failed scope goes through failedScope.
    virtual bool savePreferences(int* failedScope) = 0;
    // Write the groups of one scope; without force only when one of them
    // differs from its values as last loaded.
    virtual bool saveSystemPreferences(bool force);
    virtual bool saveApplicationPreferences(bool force);
    virtual bool saveUserPreferences(bool force);
    // The dialog over this registry, owned by the caller; key names the group
    // shown first (empty: the first category). Made by the installed dialog
    // maker; null (and a log line) when none is installed.
    virtual AppPreferencesDialog* createDialog(QWidget* parent, const QString& key);

    // The dialog lives in the editors library above this one, which installs
    // its maker; null removes it.
    using DialogMaker = AppPreferencesDialog* (*)(AppPreferences& registry, QWidget* parent, const QString& key);
    static void setDialogMaker(DialogMaker maker);

    // Runs each time values were applied to the registry: after every load
    // of a scope (whether or not it found anything, so that a registry of
    // defaults is seen too), after setXML, and after the dialog's Apply and
    // OK. The application installs it to copy values that live outside the
    // registry, such as the help browser command, whose library sits beside
    // this one; an empty function removes it. GUI thread.
    using AppliedHook = std::function<void(const AppPreferences& registry)>;
    static void setAppliedHook(AppliedHook hook);
    // Runs the installed hook, if any, over this registry.
    void preferencesApplied() const;

    // The first registered group with exactly this key, or null.
    Preferences* getPreferences(const QString& key) const;

    // The registered groups in registration order.
    int getNumPreferences() const { return int(groups_.size()); }
    Preferences* getPreferencesAt(int index) const;

    // A new "preferences" element, owned by the caller, holding the element
    // of every group of the scope in registration order.
    XMLElement* getXML(int scope) const;
    // Applies a "preferences" element: each group with a direct child of its
    // key reads it, and so does its loaded copy.
    void setXML(const XMLElement* element);

    // The preferences folder of a scope ("" when its base folder is unset)
    // and the scope's name for messages ("user", "application", "system").
    static std::string preferencesFolder(int scope);
    static QString scopeName(int scope);

protected:
    // Takes ownership of the group and of a copy of it made now.
    void addPreferences(Preferences* preferences);

    // Reads the folder's files without running the applied hook.
    bool loadPreferencesFolder(const std::string& folder);
    bool saveScope(int scope, bool force);

private:
    // setXML without the applied hook, for loads that read several elements.
    void applyElement(const XMLElement* element);
    bool readUserPreferences();

    std::vector<Preferences*> groups_;
    std::vector<Preferences*> loadedGroups_;
    // Set when reading the database failed: saving the user scope then would
    // replace what is stored with values that were never loaded.
    bool userLoadFailed_ = false;
};
