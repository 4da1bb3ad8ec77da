#pragma once

#include <QString>

class XMLElement;

// The application's own remembered state (window geometry, last project,
// last login, ...): a small tree of elements under "settings", addressed by
// slash-separated paths such as "geometry/width", kept in "settings.xml" in
// the user's preferences folder or, while a project database is connected,
// in the database. There is no shared instance: each user makes one, loads
// it, reads or changes values and saves it. GUI thread only.
class AppSettings
{
public:
    AppSettings();
    virtual ~AppSettings();

    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    // Creates the missing elements of the path; an empty path sets the text
    // of "settings" itself.
    void setString(const QString& path, const QString& value);
    void setString(const QString& path, const char* value);
    void setInt(const QString& path, int value);
    void setBool(const QString& path, bool value);

    // The value of the path, or the default when any part of it is missing.
    QString getString(const QString& path, const QString& defaultValue) const;
    QString getString(const QString& path, const char* defaultValue) const;
    // A leading decimal integer (text after it ignored), else the default.
    int getInt(const QString& path, int defaultValue) const;
    // "1"/"true" and "0"/"false" exactly; anything else gives the default.
    bool getBool(const QString& path, bool defaultValue) const;

    // Replaces what the object holds with the stored settings (none when
    // nothing usable is stored).
    void load();
    // Stores what the object holds; nothing when it holds nothing. After a
    // load from the database failed, the database is not written (and the
    // refusal logged): what is stored there was never read.
    void save();

    // The element tree, null until a value is set or a load finds settings.
    const XMLElement* root() const { return root_; }

private:
    XMLElement* root_ = nullptr;
    bool databaseLoadFailed_ = false;
};
