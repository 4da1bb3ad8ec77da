#include "prefs/AppPreferences.h"

#include "prefs/Preferences.h"
#include "prefs/PreferencesStorage.h"
#include "utils/ApplicationLog.h"
#include "utils/DamagedFileKeeper.h"
#include "utils/DirectoryScanner.h"
#include "utils/FileLocations.h"
#include "utils/KvAssert.h"
#include "utils/SafeInputFile.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

namespace {

const char* const kRootTag = "preferences";

int locationOf(int scope)
{
    switch (scope) {
    case Preferences::SYSTEM: return FileLocations::LOC_SYSTEM_PREFERENCES;
    case Preferences::APPLICATION: return FileLocations::LOC_APPLICATION_PREFERENCES;
    default: return FileLocations::LOC_USER_PREFERENCES;
    }
}

// Installed by the editors library, which sits above the registry.
std::atomic<AppPreferences::DialogMaker> dialogMaker{nullptr};

struct AppliedHookSlot
{
    std::mutex mutex;
    AppPreferences::AppliedHook hook;
};

AppliedHookSlot& appliedHookSlot()
{
    static AppliedHookSlot slot;
    return slot;
}

} // namespace

AppPreferences::AppPreferences() = default;

AppPreferences::~AppPreferences()
{
    for (auto it = groups_.rbegin(); it != groups_.rend(); ++it)
        delete *it;
    for (auto it = loadedGroups_.rbegin(); it != loadedGroups_.rend(); ++it)
        delete *it;
}

void AppPreferences::addPreferences(Preferences* preferences)
{
    if (!preferences)
        return;
    groups_.push_back(preferences);
    loadedGroups_.push_back(preferences->clone());
}

Preferences* AppPreferences::getPreferences(const QString& key) const
{
    for (Preferences* group : groups_) {
        if (group->getKey() == key)
            return group;
    }
    return nullptr;
}

Preferences* AppPreferences::getPreferencesAt(int index) const
{
    if (index < 0 || index >= int(groups_.size()))
        return nullptr;
    return groups_[size_t(index)];
}

XMLElement* AppPreferences::getXML(int scope) const
{
    auto* root = new XMLElement(kRootTag);
    for (const Preferences* group : groups_) {
        if (group->getScope() == scope)
            root->addChild(group->getXML());
    }
    return root;
}

void AppPreferences::setAppliedHook(AppliedHook hook)
{
    AppliedHookSlot& slot = appliedHookSlot();
    std::lock_guard lock(slot.mutex);
    slot.hook = std::move(hook);
}

void AppPreferences::preferencesApplied() const
{
    AppliedHook hook;
    {
        AppliedHookSlot& slot = appliedHookSlot();
        std::lock_guard lock(slot.mutex);
        hook = slot.hook;
    }
    // Called outside the lock: the hook may install another.
    if (hook)
        hook(*this);
}

void AppPreferences::setXML(const XMLElement* prefElem)
{
    applyElement(prefElem);
    preferencesApplied();
}

void AppPreferences::applyElement(const XMLElement* prefElem)
{
    // Reported in the words of the element interface the check was written
    // against, so that reports stay comparable.
    if (!(prefElem && prefElem->getName() == kRootTag))
        kvAssertionFailed(__FILE__, __LINE__, __PRETTY_FUNCTION__,
                          "prefElem && (prefElem->getTag() == \"preferences\")");
    if (!prefElem)
        return;
    for (size_t i = 0; i < groups_.size(); ++i) {
        const XMLElement* child = prefElem->findChild(groups_[i]->getKey().toStdString(), 0);
        if (!child)
            continue;
        groups_[i]->setXML(child);
        loadedGroups_[i]->setXML(child);
    }
}

std::string AppPreferences::preferencesFolder(int scope)
{
    return FileLocations::getDirectory(locationOf(scope));
}

QString AppPreferences::scopeName(int scope)
{
    switch (scope) {
    case Preferences::SYSTEM: return QStringLiteral("system");
    case Preferences::APPLICATION: return QStringLiteral("application");
    default: return QStringLiteral("user");
    }
}

bool AppPreferences::loadPreferencesFolder(const std::string& folder)
{
    if (folder.empty())
        return false;
    DirectoryScanner scanner(folder);
    scanner.scan(DirectoryScanner::SCAN_NO_DOT_NAMES | DirectoryScanner::SCAN_FILES_ONLY |
                 DirectoryScanner::SCAN_NO_FRAME_DIGITS);
    bool applied = false;
    for (const DirectoryScanner::Entry& entry : scanner.entries_) {
        const std::string path = FileLocations::expandPath(entry.getPath(SFN_FULL_PATH));
        if (path.empty() || path.back() == '~' ||
            DamagedFileKeeper::isKeptCopy(entry.getPath(SFN_FULL_PATH & ~SFN_DIRECTORY)))
            continue;
        std::string error;
        FILE* file = SafeInputFile::openStream(path, &error);
        if (!file) {
            ApplicationLog::log("Warning: preferences file not read: " + error);
            continue;
        }
        XMLParser parser;
        std::unique_ptr<XMLElement> root(parser.parse(file, 2048));
        std::fclose(file);
        if (!root) {
            // Kept aside before the next save writes over it.
            ApplicationLog::log("Warning: preferences file " + path + " is damaged and was not read: " +
                                parser.getError());
            continue;
        }
        if (root->getName() == kRootTag) {
            applyElement(root.get());
            applied = true;
        }
    }
    return applied;
}

bool AppPreferences::loadSystemPreferences()
{
    const bool applied = loadPreferencesFolder(preferencesFolder(Preferences::SYSTEM));
    preferencesApplied();
    return applied;
}

bool AppPreferences::loadApplicationPreferences()
{
    const bool applied = loadPreferencesFolder(preferencesFolder(Preferences::APPLICATION));
    preferencesApplied();
    return applied;
}

bool AppPreferences::loadUserPreferences()
{
    const bool applied = readUserPreferences();
    preferencesApplied();
    return applied;
}

bool AppPreferences::readUserPreferences()
{
    if (PreferencesStorage* database = PreferencesStorage::connectedDatabase()) {
        XMLElement* loaded = nullptr;
        QString error;
        if (!database->loadPreferences(loaded, error)) {
            delete loaded;
            userLoadFailed_ = true;
            ApplicationLog::log("Failed to load preferences from KVPG: " + error.toStdString());
            return false;
        }
        userLoadFailed_ = false;
        std::unique_ptr<XMLElement> root(loaded);
        if (root && root->getName() == kRootTag) {
            applyElement(root.get());
            return true;
        }
        return false;
    }
    return loadPreferencesFolder(preferencesFolder(Preferences::USER));
}

bool AppPreferences::saveScope(int scope, bool force)
{
    if (!force) {
        int changed = 0;
        for (size_t i = 0; i < groups_.size(); ++i) {
            if (groups_[i]->getScope() == scope && *groups_[i] != *loadedGroups_[i])
                ++changed;
        }
        if (changed == 0)
            return true;
    }

    if (scope == Preferences::USER) {
        if (PreferencesStorage* database = PreferencesStorage::connectedDatabase()) {
            if (userLoadFailed_) {
                ApplicationLog::log("Failed to save preferences to KVPG: the stored preferences could not be "
                                    "loaded, so they are not replaced");
                return false;
            }
            std::unique_ptr<XMLElement> root(getXML(scope));
            QString error;
            if (!database->savePreferences(*root, error)) {
                ApplicationLog::log("Failed to save preferences to KVPG: " + error.toStdString());
                return false;
            }
            return true;
        }
    }

    const std::string folder = preferencesFolder(scope);
    if (folder.empty())
        return false;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + "prefs.xml";
    // A file that did not load still holds the user's settings.
    if (!DamagedFileKeeper::keepIfDamaged(path, kRootTag))
        return false;
    XMLDocument document;
    document.setRootElement(getXML(scope));
    return document.writeFile(path);
}

bool AppPreferences::saveSystemPreferences(bool force)
{
    return saveScope(Preferences::SYSTEM, force);
}

bool AppPreferences::saveApplicationPreferences(bool force)
{
    return saveScope(Preferences::APPLICATION, force);
}

bool AppPreferences::saveUserPreferences(bool force)
{
    return saveScope(Preferences::USER, force);
}

AppPreferencesDialog* AppPreferences::createDialog(QWidget* parent, const QString& key)
{
    DialogMaker maker = dialogMaker.load();
    if (!maker) {
        ApplicationLog::log("No preferences dialog is installed");
        return nullptr;
    }
    return maker(*this, parent, key);
}

void AppPreferences::setDialogMaker(DialogMaker maker)
{
    dialogMaker.store(maker);
}
