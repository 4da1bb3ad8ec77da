#pragma once

#include "prefs/Preferences.h"

#include <string>
#include <utility>
#include <vector>

// File translations: pairs of path prefixes, a global name (the form in which
// a path is stored and shared) and a local name (the form in which this
// machine reaches it). Once installed, expanding a stored path replaces a
// leading global name by its local name, and storing a path does the
// reverse.
class FileTranslationPrefs : public Preferences
{
public:
    // (global name, local name)
    using Translation = std::pair<std::string, std::string>;

    explicit FileTranslationPrefs(int32_t scope);
    FileTranslationPrefs(const FileTranslationPrefs& other);
    FileTranslationPrefs& operator=(const FileTranslationPrefs& other);

    QString getKey() const override;
    ~FileTranslationPrefs() override;
    Preferences* clone() const override;
    bool operator==(const Preferences& other) const override;
    bool operator!=(const Preferences& other) const override;
    void setDefaults() override;
    XMLElement* getXML() const override;
    // Replaces the whole list; a "translation" without both a "global" and
    // a "local" child is skipped.
    void setXML(const XMLElement* element) override;

    std::vector<Translation> translations_;
};

// Makes the group's pairs the program's path translations, replacing the
// previous table whole. Where two pairs share a global name the first one
// is the one that expanding a path uses, so only that one is installed.
void installFileTranslations(const FileTranslationPrefs& prefs);
