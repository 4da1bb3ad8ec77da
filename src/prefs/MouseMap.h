#pragma once

#include <cstdint>
#include <string>

// One named mouse action of the viewers.
struct MouseAction {
    // The key the preferences store; empty for an index that holds no action.
    std::string name;
    std::string description;
    // Buttons: 1 left, 2 right, 4 middle. Modifiers: the toolkit's flags
    // (Shift 0x02000000, Ctrl 0x04000000, Alt 0x08000000, Meta 0x10000000).
    int32_t defaultButton = 0;
    int32_t defaultModifiers = 0;
    int32_t button = 0;
    int32_t modifiers = 0;
};

// The viewers' process-wide table of mouse actions, indexed from 0. The main
// window fills it while it is built, before the preferences are read; the
// keyboard and mouse preferences show it and set the current bindings.
class MouseMap
{
public:
    MouseMap() = delete;

    // Grows the table with empty actions up to the index, then sets the
    // action's name, description and both its default and current binding.
    static bool addAction(int index, const std::string& name, const std::string& description,
                          int32_t button, int32_t modifiers);
    // Sets the current binding; false, changing nothing, for an index outside
    // the table or an action without a name.
    static bool setBinding(int index, int32_t button, int32_t modifiers);

    static int size();
    // The action at the index; an empty action outside the table.
    static const MouseAction& action(int index);
};

// Registers the viewer actions; the reference-image actions (indexes 1, 3 and
// 6) only with the flag, otherwise those indexes stay empty.
void registerMouseActions(bool withReferenceActions);
