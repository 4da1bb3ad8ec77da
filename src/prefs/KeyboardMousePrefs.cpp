#include "prefs/KeyboardMousePrefs.h"

#include "prefs/KeyboardMap.h"
#include "prefs/KeyboardMapModule.h"
#include "prefs/MouseMap.h"
#include "utils/XMLElement.h"

#include <QKeySequence>

#include <unordered_map>

namespace {

const char kKey[] = "keyboardMouse";

// Calls f(module, entry index within the module, flat position) for every
// keyboard-map entry in flat order.
template <typename F>
void forEachEntry(F f)
{
    unsigned position = 0;
    for (int m = 0; m < KeyboardMap::numModules(); ++m) {
        KeyboardMapModule* module = KeyboardMap::module(m);
        for (int e = 0; e < module->numEntries(); ++e)
            f(*module, e, position++);
    }
}

} // namespace

KeyboardMousePrefs::KeyboardMousePrefs(int32_t scope)
    : Preferences(QString::fromLatin1(kKey), QStringLiteral("Keyboard/Mouse"), scope)
{
    keyBindings_.resize(KeyboardMap::totalEntries());
    forEachEntry([this](const KeyboardMapModule& module, int e, unsigned position) {
        if (position < keyBindings_.size())
            keyBindings_[position] = {module.entry(e).key, module.entry(e).modifiers};
    });
    mouseBindings_.resize(static_cast<size_t>(MouseMap::size()));
    for (int i = 0; i < MouseMap::size(); ++i)
        mouseBindings_[static_cast<size_t>(i)] = {MouseMap::action(i).button, MouseMap::action(i).modifiers};
}

KeyboardMousePrefs::KeyboardMousePrefs(const KeyboardMousePrefs& other) = default;

KeyboardMousePrefs& KeyboardMousePrefs::operator=(const KeyboardMousePrefs& other) = default;

KeyboardMousePrefs::~KeyboardMousePrefs() = default;

QString KeyboardMousePrefs::getKey() const
{
    return QString::fromLatin1(kKey);
}

Preferences* KeyboardMousePrefs::clone() const
{
    return new KeyboardMousePrefs(*this);
}

bool KeyboardMousePrefs::operator==(const Preferences& other) const
{
    if (other.getKey() != QLatin1String(kKey))
        return false;
    const auto& o = static_cast<const KeyboardMousePrefs&>(other);
    return keyBindings_ == o.keyBindings_ && mouseBindings_ == o.mouseBindings_;
}

bool KeyboardMousePrefs::operator!=(const Preferences& other) const
{
    return !(*this == other);
}

void KeyboardMousePrefs::setDefaults()
{
    mouseBindings_.resize(static_cast<size_t>(MouseMap::size()), Binding(0, 0));
    for (int i = 0; i < MouseMap::size(); ++i) {
        const MouseAction& a = MouseMap::action(i);
        if (!a.name.empty())
            mouseBindings_[static_cast<size_t>(i)] = {a.defaultButton, a.defaultModifiers};
    }
    keyBindings_.resize(KeyboardMap::totalEntries(), Binding(0, 0));
    forEachEntry([this](const KeyboardMapModule& module, int e, unsigned position) {
        const KeyboardMapKey& entry = module.entry(e);
        if (!entry.identifier.empty() && position < keyBindings_.size())
            keyBindings_[position] = {entry.defaultKey, entry.defaultModifiers};
    });
}

XMLElement* KeyboardMousePrefs::getXML() const
{
    XMLElement* element = Preferences::getXML();
    for (size_t i = 0; i < mouseBindings_.size(); ++i) {
        const std::string& name = MouseMap::action(static_cast<int>(i)).name;
        if (name.empty() || mouseBindings_[i].first == 0)
            continue;
        auto* child = new XMLElement("mouse");
        child->setAttribute("name", name);
        child->setAttribute("value", getMouseString(static_cast<unsigned>(i)));
        element->addChild(child);
    }
    for (size_t i = 0; i < keyBindings_.size(); ++i) {
        const std::string name = KeyboardMap::entryName(static_cast<unsigned>(i));
        if (name.empty() || keyBindings_[i].first == 0)
            continue;
        auto* child = new XMLElement("key");
        child->setAttribute("name", name);
        child->setAttribute("value", getKeyString(static_cast<unsigned>(i)));
        element->addChild(child);
    }
    return element;
}

void KeyboardMousePrefs::setXML(const XMLElement* element)
{
    if (!element || element->getName() != kKey)
        return;

    // The first entry of each identifier, as a search from position 0 would
    // find it.
    std::unordered_map<std::string, unsigned> keyPositions;
    const unsigned total = KeyboardMap::totalEntries();
    for (unsigned i = 0; i < total; ++i) {
        const std::string name = KeyboardMap::entryName(i);
        if (!name.empty())
            keyPositions.emplace(name, i);
    }
    std::unordered_map<std::string, unsigned> mousePositions;
    for (int i = 0; i < MouseMap::size(); ++i)
        if (!MouseMap::action(i).name.empty())
            mousePositions.emplace(MouseMap::action(i).name, static_cast<unsigned>(i));

    for (int i = 0; i < element->getNumChildren(); ++i) {
        const XMLElement* child = element->getChild(i);
        if (!child->hasAttribute("name") || !child->hasAttribute("value"))
            continue;
        const std::string name = child->getAttribute("name");
        if (child->getName() == "key") {
            const auto found = keyPositions.find(name);
            if (found != keyPositions.end())
                setKeyString(found->second, child->getAttribute("value"));
        }
        if (child->getName() == "mouse") {
            const auto found = mousePositions.find(name);
            if (found != mousePositions.end())
                setMouseString(found->second, child->getAttribute("value"));
        }
    }
}

std::string KeyboardMousePrefs::modifierText(int32_t modifiers)
{
    std::string text;
    if (modifiers & kAlt)
        text += "Alt+";
    if (modifiers & kShift)
        text += "Shift+";
    if (modifiers & kCtrl)
        text += "Ctrl+";
    if (modifiers & kMeta)
        text += "Meta+";
    return text;
}

std::string KeyboardMousePrefs::getKeyString(unsigned index) const
{
    if (index >= keyBindings_.size() || keyBindings_[index].first == 0)
        return std::string();
    const Binding& b = keyBindings_[index];
    // UTF-8, like every other text of the preference file: a key named
    // outside Latin-1 must read back as the same key.
    const QString name = QKeySequence(QKeyCombination::fromCombined(b.first)).toString(QKeySequence::PortableText);
    return modifierText(b.second) + name.toStdString();
}

bool KeyboardMousePrefs::setKeyString(unsigned index, const std::string& text)
{
    if (index >= keyBindings_.size())
        return false;
    QString t = QString::fromStdString(text);
    t.replace(QLatin1String("Option+"), QLatin1String("Alt+"));
    t.replace(QLatin1String("Command+"), QLatin1String("Ctrl+"));
    QKeySequence sequence = QKeySequence::fromString(t, QKeySequence::PortableText);
    if (sequence.isEmpty() && t == QLatin1String(","))
        sequence = QKeySequence(QStringLiteral(",,"));
    const int first = sequence.isEmpty() ? 0 : sequence[0].toCombined();
    keyBindings_[index] = {first & kKeyMask, first & kModifierMask};
    return true;
}

std::string KeyboardMousePrefs::getMouseString(unsigned index) const
{
    if (index >= mouseBindings_.size())
        return std::string();
    const Binding& b = mouseBindings_[index];
    std::string text = modifierText(b.second);
    switch (b.first) {
    case 1: text += "LeftButton"; break;
    case 4: text += "MiddleButton"; break;
    case 2: text += "RightButton"; break;
    default: break;
    }
    return text;
}

bool KeyboardMousePrefs::setMouseString(unsigned index, const std::string& text)
{
    if (index >= mouseBindings_.size())
        return false;
    const auto has = [&text](const char* word) { return text.find(word) != std::string::npos; };
    int32_t modifiers = 0;
    if (has("Alt+") || has("Option+"))
        modifiers |= kAlt;
    if (has("Shift+"))
        modifiers |= kShift;
    if (has("Ctrl+") || has("Command+"))
        modifiers |= kCtrl;
    if (has("Meta+"))
        modifiers |= kMeta;
    int32_t button = 0;
    if (has("LeftButton"))
        button = 1;
    else if (has("MiddleButton"))
        button = 4;
    else if (has("RightButton"))
        button = 2;
    mouseBindings_[index] = {button, modifiers};
    return true;
}

void KeyboardMousePrefs::applyToKeyboardMap() const
{
    forEachEntry([this](KeyboardMapModule& module, int e, unsigned position) {
        if (position < keyBindings_.size())
            module.setKey(e, keyBindings_[position].first, keyBindings_[position].second);
    });
    for (size_t i = 0; i < mouseBindings_.size(); ++i)
        MouseMap::setBinding(static_cast<int>(i), mouseBindings_[i].first, mouseBindings_[i].second);
}
