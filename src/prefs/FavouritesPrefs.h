#pragma once

#include "prefs/Preferences.h"

#include <QStringList>

// The media-bin preferences: the media browser's favourite folders, the
// import switches of the media bins, whether hidden files are listed,
// whether footage file names are stored relative to the project, what
// deleting a clip does, and which uses of a clip forbid deleting it.
class FavouritesPrefs : public Preferences
{
public:
    // Bits of editorOptions_: optional rows of the page.
    enum EditorOption {
        SHOW_FOLDER_ROWS = 0x01,        // add containing folder, import empty directories
        SHOW_DELETE_ACTION = 0x02,      // "Upon deleting a clip" and "Empty trash"
        SHOW_PREVENT_EFFECTS = 0x04,    // reason bit 0
        SHOW_PREVENT_SEQUENCE = 0x08,   // reason bit 1
        SHOW_PREVENT_EXPORT = 0x10,     // reason bit 2
        SHOW_PREVENT_TREE = 0x20,       // reason bit 3, "it is in the tracking tree:"
        SHOW_PREVENT_TREE_NODES = 0x40, // reason bit 3, "it has nodes in its tree:" (without 0x20)
    };
    // Values of deleteClipAction_.
    enum DeleteClipAction { DELETE_IMMEDIATELY = 0, TRASH_EMPTIED_ON_CLOSE = 1, TRASH_EMPTIED_MANUALLY = 2 };
    // Bits of deleteClipPrevention_: a set bit forbids deleting a clip that...
    enum DeleteClipPrevention {
        PREVENT_HAS_EFFECTS = 0x1,
        PREVENT_IN_SEQUENCE = 0x2,
        PREVENT_IN_EXPORT_LIST = 0x4,
        PREVENT_IN_TRACKING_TREE = 0x8,
        PREVENT_ALL = 0xFFFF,
    };

    static constexpr const char* KEY = "favourites";

    FavouritesPrefs(int32_t scope, bool showImmediateImport, int32_t editorOptions);
    FavouritesPrefs(const FavouritesPrefs& other);
    FavouritesPrefs& operator=(const FavouritesPrefs& other);

    QString getKey() const override;
    ~FavouritesPrefs() override;
    Preferences* clone() const override;
    bool operator==(const Preferences& other) const override;
    bool operator!=(const Preferences& other) const override;
    void setDefaults() override;
    XMLElement* getXML() const override;
    // Restores every default first: settings without a child keep theirs.
    void setXML(const XMLElement* element) override;

    // Favourite folders, without trailing separators when edited on the page.
    QStringList favourites_;
    // Construction choices, copied but neither stored nor compared.
    bool showImmediateImport_;
    bool immediateVaultImport_;
    bool immediateExternalImport_;
    bool showHiddenFiles_;
    bool addFolder_;
    bool relativeFilename_;
    bool importEmptyDirectories_;
    // Kept as read; users clamp it to the three actions.
    int32_t deleteClipAction_;
    int32_t deleteClipPrevention_;
    int32_t editorOptions_;
};
