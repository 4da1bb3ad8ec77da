#include "product/kolvane/KolvaneViewerPrefs.h"

KolvaneViewerPrefs::KolvaneViewerPrefs(int32_t scope, int32_t editorOptions) : ViewerPrefs(scope, editorOptions)
{
    // The base constructor could only reach its own defaults.
    KolvaneViewerPrefs::setDefaults();
}

KolvaneViewerPrefs::~KolvaneViewerPrefs() = default;

void KolvaneViewerPrefs::setDefaults()
{
    ViewerPrefs::setDefaults();
    backgroundColour_ = QColor(40, 40, 40, 255);
}
