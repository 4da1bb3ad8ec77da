#pragma once

#include "prefs/ViewerPrefs.h"

// The application's viewer group: the viewer preferences with the
// application's own dark grey background. Its copies (clone) are plain
// ViewerPrefs holding the same values; only restoring the defaults differs.
class KolvaneViewerPrefs : public ViewerPrefs
{
public:
    KolvaneViewerPrefs(int32_t scope, int32_t editorOptions);
    ~KolvaneViewerPrefs() override;

    void setDefaults() override;
};
