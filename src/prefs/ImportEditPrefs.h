#pragma once

#include "prefs/Preferences.h"

#include <string>
#include <vector>

// Edit-list import: the rules by which the importers look for footage that an
// imported edit refers to, and five switches of edit-list import.
//
// A rule is a folder text in which "%n" stands for the footage's base name and
// "%w", "%h" for the frame size; a rule whose second character is ":" is
// absolute, any other is relative to a folder the importer supplies (so "."
// is that folder itself).
class ImportEditPrefs : public Preferences
{
public:
    // Option of the editor page: show the "Edit populates sequence" row.
    static constexpr int32_t SHOW_USE_SEQUENCE = 0x01;

    ImportEditPrefs(int32_t scope, int32_t editorOptions);
    ImportEditPrefs(const ImportEditPrefs& other);
    ImportEditPrefs& operator=(const ImportEditPrefs& other);

    QString getKey() const override;
    ~ImportEditPrefs() override;
    Preferences* clone() const override;
    // The editor options take no part.
    bool operator==(const Preferences& other) const override;
    bool operator!=(const Preferences& other) const override;
    void setDefaults() override;
    XMLElement* getXML() const override;
    // Starts from an empty rule list and the default switches: a stored
    // element without rules means no rules, not the default rule.
    void setXML(const XMLElement* element) override;

    std::vector<std::string> rules_;
    bool oneClipPerEdit_ = false;
    bool useSequence_ = true;
    bool immediateImport_ = true;
    bool useReferencedMaterialFirst_ = false;
    bool checkVersion_ = true;
    // Not stored, never compared.
    int32_t editorOptions_ = 0;
};
