#pragma once

#include "prefs/Preferences.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Keyboard and mouse: the user's binding of every keyboard-map entry and of
// every viewer mouse action. The group owns no action list: the keyboard map
// and the mouse action table say which actions exist, with their identifiers,
// descriptions and defaults; the group keeps one binding per entry of those
// tables, by position. Both tables are filled before the group is built and
// keep their shape afterwards.
//
// Binding texts put the modifier words first, always in the order "Alt+",
// "Shift+", "Ctrl+", "Meta+", then the key's portable name ("Ctrl+Z",
// "Alt+Shift+F1") or the mouse button ("Shift+LeftButton"). "Option+" and
// "Command+" are read as Alt and Ctrl and never written.
class KeyboardMousePrefs : public Preferences
{
public:
    // (code, modifiers): a key code without modifier bits, or a mouse button
    // (1 left, 2 right, 4 middle); 0 is unbound. Modifiers are the toolkit's
    // Shift, Ctrl, Alt and Meta flags.
    using Binding = std::pair<int32_t, int32_t>;

    static constexpr int32_t kShift = 0x02000000;
    static constexpr int32_t kCtrl = 0x04000000;
    static constexpr int32_t kAlt = 0x08000000;
    static constexpr int32_t kMeta = 0x10000000;
    static constexpr int32_t kModifierMask = kShift | kCtrl | kAlt | kMeta;
    static constexpr int32_t kKeyMask = 0x01FFFFFF;

    // Takes the CURRENT bindings of the keyboard map and the mouse action
    // table, not their defaults.
    explicit KeyboardMousePrefs(int32_t scope);
    KeyboardMousePrefs(const KeyboardMousePrefs& other);
    KeyboardMousePrefs& operator=(const KeyboardMousePrefs& other);

    QString getKey() const override;
    ~KeyboardMousePrefs() override;
    Preferences* clone() const override;
    // Compares positions, not names.
    bool operator==(const Preferences& other) const override;
    bool operator!=(const Preferences& other) const override;
    // Named entries take the defaults of their tables; unnamed ones keep
    // what they hold.
    void setDefaults() override;
    // One "mouse" and then one "key" element per bound, named action, with
    // the attributes "name" and "value".
    XMLElement* getXML() const override;
    // Overlays the stored bindings: actions the element does not mention keep
    // their bindings.
    void setXML(const XMLElement* element) override;

    // Empty for an index outside the list or an unbound key.
    std::string getKeyString(unsigned index) const;
    // False, changing nothing, for an index outside the list. Only the first
    // key of a sequence counts; an empty text unbinds.
    bool setKeyString(unsigned index, const std::string& text);
    std::string getMouseString(unsigned index) const;
    bool setMouseString(unsigned index, const std::string& text);

    // Pushes every binding into the live keyboard map and mouse action table.
    void applyToKeyboardMap() const;

    static std::string modifierText(int32_t modifiers);

    std::vector<Binding> keyBindings_;
    std::vector<Binding> mouseBindings_;
};
