#include "prefs/AppSettings.h"

#include "prefs/PrefsXML.h"
#include "prefs/PreferencesStorage.h"
#include "utils/ApplicationLog.h"
#include "utils/DamagedFileKeeper.h"
#include "utils/FileLocations.h"
#include "utils/SafeInputFile.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

const char* const kRootTag = "settings";

// Cuts the remaining path at its first "/".
std::string nextComponent(std::string& rest)
{
    const size_t slash = rest.find('/');
    std::string component;
    if (slash == std::string::npos) {
        component = rest;
        rest.clear();
    } else {
        component = rest.substr(0, slash);
        rest.erase(0, slash + 1);
    }
    return component;
}

} // namespace

AppSettings::AppSettings() = default;

AppSettings::~AppSettings()
{
    delete root_;
}

void AppSettings::setString(const QString& path, const QString& value)
{
    if (!root_)
        root_ = new XMLElement(kRootTag);
    XMLElement* current = root_;
    std::string rest = path.toStdString();
    while (!rest.empty()) {
        const std::string component = nextComponent(rest);
        XMLElement* child = current->findChild(component, 0);
        if (!child) {
            child = new XMLElement(component);
            current->addChild(child);
        }
        current = child;
    }
    current->setValue(value.toStdString());
}

void AppSettings::setString(const QString& path, const char* value)
{
    setString(path, QString::fromUtf8(value ? value : ""));
}

void AppSettings::setInt(const QString& path, int value)
{
    setString(path, QString::fromStdString(PrefsXML::formatInt(value)));
}

void AppSettings::setBool(const QString& path, bool value)
{
    setString(path, value ? "true" : "false");
}

QString AppSettings::getString(const QString& path, const QString& defaultValue) const
{
    if (!root_)
        return defaultValue;
    const XMLElement* current = root_;
    std::string rest = path.toStdString();
    while (!rest.empty()) {
        current = current->findChild(nextComponent(rest), 0);
        if (!current)
            return defaultValue;
    }
    return QString::fromStdString(current->getValue());
}

QString AppSettings::getString(const QString& path, const char* defaultValue) const
{
    return getString(path, QString::fromUtf8(defaultValue ? defaultValue : ""));
}

int AppSettings::getInt(const QString& path, int defaultValue) const
{
    int value = defaultValue;
    if (!PrefsXML::readInt(getString(path, QString()).toStdString(), value))
        return defaultValue;
    return value;
}

bool AppSettings::getBool(const QString& path, bool defaultValue) const
{
    const QString text = getString(path, QString());
    if (text == QLatin1String("1") || text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("0") || text == QLatin1String("false"))
        return false;
    return defaultValue;
}

void AppSettings::load()
{
    delete root_;
    root_ = nullptr;

    std::unique_ptr<XMLElement> loaded;
    if (PreferencesStorage* database = PreferencesStorage::connectedDatabase()) {
        XMLElement* element = nullptr;
        QString error;
        if (!database->loadSettings(element, error)) {
            delete element;
            databaseLoadFailed_ = true;
            ApplicationLog::log("Failed to load settings from KVPG: " + error.toStdString());
            return;
        }
        databaseLoadFailed_ = false;
        loaded.reset(element);
    } else {
        const std::string folder = FileLocations::getDirectory(FileLocations::LOC_USER_PREFERENCES);
        if (!folder.empty()) {
            const std::string path = folder + (folder.back() == '/' ? "" : "/") + "settings.xml";
            std::string error;
            if (FILE* file = SafeInputFile::openStream(path, &error)) {
                XMLParser parser;
                loaded.reset(parser.parse(file, 2048));
                std::fclose(file);
                // Kept aside before the next save writes over it.
                if (!loaded)
                    ApplicationLog::log("Warning: settings file " + path + " is damaged and was not read: " +
                                        parser.getError());
            } else if (errno != ENOENT) {
                ApplicationLog::log("Warning: settings file not read: " + error);
            }
        }
    }
    if (loaded && loaded->getName() == kRootTag)
        root_ = loaded.release();
}

void AppSettings::save()
{
    if (!root_)
        return;
    if (PreferencesStorage* database = PreferencesStorage::connectedDatabase()) {
        if (databaseLoadFailed_) {
            ApplicationLog::log("Failed to save settings to KVPG: the stored settings could not be loaded, "
                                "so they are not replaced");
            return;
        }
        QString error;
        if (!database->saveSettings(*root_, error))
            ApplicationLog::log("Failed to save settings to KVPG: " + error.toStdString());
        return;
    }
    const std::string folder = FileLocations::getDirectory(FileLocations::LOC_USER_PREFERENCES);
    if (folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + "settings.xml";
    // A file that did not load still holds the user's settings.
    if (!DamagedFileKeeper::keepIfDamaged(path, kRootTag))
        return;
    XMLDocument document;
    document.setRootElement(new XMLElement(*root_));
    if (!document.writeFile(path))
        ApplicationLog::log("Warning: the settings could not be written to " + folder + "settings.xml");
}
