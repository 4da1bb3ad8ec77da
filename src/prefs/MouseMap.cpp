#include "prefs/MouseMap.h"

#include <vector>

namespace {

std::vector<MouseAction>& table()
{
    static std::vector<MouseAction> actions;
    return actions;
}

constexpr int32_t kLeft = 1;
constexpr int32_t kRight = 2;
constexpr int32_t kMiddle = 4;
constexpr int32_t kShift = 0x02000000;
constexpr int32_t kCtrl = 0x04000000;

} // namespace

bool MouseMap::addAction(int index, const std::string& name, const std::string& description, int32_t button,
                         int32_t modifiers)
{
    if (index < 0)
        return false;
    if (index >= size())
        table().resize(static_cast<size_t>(index) + 1);
    MouseAction& a = table()[static_cast<size_t>(index)];
    a.name = name;
    a.description = description;
    a.defaultButton = a.button = button;
    a.defaultModifiers = a.modifiers = modifiers;
    return true;
}

bool MouseMap::setBinding(int index, int32_t button, int32_t modifiers)
{
    if (index < 0 || index >= size() || table()[static_cast<size_t>(index)].name.empty())
        return false;
    MouseAction& a = table()[static_cast<size_t>(index)];
    a.button = button;
    a.modifiers = modifiers;
    return true;
}

int MouseMap::size()
{
    return static_cast<int>(table().size());
}

const MouseAction& MouseMap::action(int index)
{
    static const MouseAction empty;
    if (index < 0 || index >= size())
        return empty;
    return table()[static_cast<size_t>(index)];
}

void registerMouseActions(bool withReferenceActions)
{
    MouseMap::addAction(0, "pan", "Pan the image", kRight, 0);
    if (withReferenceActions)
        MouseMap::addAction(1, "panRef", "Pan the reference image", kRight, kCtrl);
    MouseMap::addAction(2, "zoom", "Zoom the image", kMiddle, 0);
    if (withReferenceActions)
        MouseMap::addAction(3, "zoomRef", "Zoom the reference image", kMiddle, kCtrl);
    MouseMap::addAction(4, "scrubFrame", "Scrub", kLeft, 0);
    MouseMap::addAction(9, "rotate3D", "Rotate 3D Viewer", kLeft, 0);
    MouseMap::addAction(5, "pixelProbe", "Show Pixel Probe", kLeft, kShift);
    if (withReferenceActions)
        MouseMap::addAction(6, "trackingArea", "Place tracking area", kLeft, kCtrl);
    MouseMap::addAction(7, "splitAdjust", "Adjust the split view", kMiddle, kShift);
    MouseMap::addAction(8, "selectionAdjust", "Adjust the selection area", kRight, 0);
}
