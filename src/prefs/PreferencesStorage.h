#pragma once

#include <QString>

class XMLElement;

// Where the user-scope preferences and the application settings go while a
// project database is connected. The database client implements it and
// installs itself with setDatabase when it connects (and removes itself, or
// reports isConnected() false, when it disconnects); without one the
// preferences and settings live in the user's files.
class PreferencesStorage
{
public:
    PreferencesStorage();
    virtual ~PreferencesStorage();

    PreferencesStorage(const PreferencesStorage&) = delete;
    PreferencesStorage& operator=(const PreferencesStorage&) = delete;

    virtual bool isConnected() const = 0;

    // On success element is the stored element, owned by the caller, or null
    // when nothing is stored yet. False with the database's error text when a
    // query fails.
    virtual bool loadPreferences(XMLElement*& element, QString& error) = 0;
    virtual bool savePreferences(const XMLElement& element, QString& error) = 0;
    virtual bool loadSettings(XMLElement*& element, QString& error) = 0;
    virtual bool saveSettings(const XMLElement& element, QString& error) = 0;

    // The process's database, null when none is installed. Not owned.
    static PreferencesStorage* database();
    static void setDatabase(PreferencesStorage* storage);
    // The installed database when it is connected, else null.
    static PreferencesStorage* connectedDatabase();
};
