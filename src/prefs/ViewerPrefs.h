#pragma once

#include "prefs/Preferences.h"

#include <QColor>

// The preferences of the image viewers and the player window: texture tile
// sizes, background colour, overlay transparencies, what the player redraws
// while the user drags through frames, whether the scroll bar follows
// playback, GL video sync, and the tracker marker shape and colours.
//
// Values read from a file are kept as read (no range is enforced here); the
// page and the code that hands the values to the viewers clamp them.
class ViewerPrefs : public Preferences
{
public:
    // Bits of editorOptions_, read by the page only.
    enum EditorOption {
        SHOW_TRANSPARENCIES = 1,
        SHOW_BASE_CLIP_DRAG = 2,
        SHOW_TRACKER_DISPLAY = 4,
    };
    enum DragMode { DRAG_FRAME_NUMBER = 0, DRAG_BASE_CLIP = 1, DRAG_FULL = 2 };
    enum MarkerType { MARKER_DOT = 0, MARKER_CROSS = 1, MARKER_TRIANGLE = 2 };

    // The key of the group and of every subclass.
    static constexpr const char* KEY = "viewer";

    ViewerPrefs(int32_t scope, int32_t editorOptions);
    ViewerPrefs(const ViewerPrefs& other);
    ViewerPrefs& operator=(const ViewerPrefs& other);

    QString getKey() const override;
    ~ViewerPrefs() override;
    Preferences* clone() const override;
    bool operator==(const Preferences& other) const override;
    bool operator!=(const Preferences& other) const override;
    void setDefaults() override;
    XMLElement* getXML() const override;
    void setXML(const XMLElement* element) override;

    int32_t getEditorOptions() const { return editorOptions_; }

    // Whether the display can wait for its vertical refresh. The OpenGL layer
    // installs its check (extension and entry points present, and
    // DISABLE_GL_VIDEO_SYNC unset) through setVideoSyncQuery; until one is
    // installed the feature counts as unsupported.
    static void setVideoSyncQuery(bool (*query)());
    static bool isVideoSyncSupported();
    // What playback should do: the stored choice, honoured only where the
    // display supports it. The stored choice itself is kept either way, so a
    // session on a machine without sync does not lose it.
    bool getEffectiveGLVideoSync() const { return useGLVideoSync_ && isVideoSyncSupported(); }

    // The tile exponents and transparencies as the viewers should take them.
    // Reading keeps stored values as they are (a file may say 20), so these
    // hold the exponents to the page's 5..12 and the transparencies to
    // 0..1, a NaN counting as fully opaque (1).
    static constexpr int32_t MIN_TILE_EXPONENT = 5;
    static constexpr int32_t MAX_TILE_EXPONENT = 12;
    int32_t getUsableXTileSize() const;
    int32_t getUsableYTileSize() const;
    static float usableTransparency(float value);

    // Base-2 exponents of the texture tile width and height.
    int32_t xTileSize_;
    int32_t yTileSize_;
    bool scrollDuringPlay_;
    QColor backgroundColour_;
    float overlayTransparency_;
    float selectionTransparency_;
    float roiTransparency_;
    int32_t editorOptions_;
    int32_t dragMode_;
    bool useGLVideoSync_;
    int32_t markerType_;
    QColor markerColour_;
    QColor markerColourSelected_;
    QColor markerColourUnsolved_;
    QColor markerColourBad_;
    QColor markerColourOkay_;
    QColor markerColourGood_;
    QColor markerColourErrorLine_;
    QColor markerColourMissing_;

private:
    static bool (*videoSyncQuery_)();
};
