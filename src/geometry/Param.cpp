#include "geometry/Param.h"

#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <array>
#include <atomic>

Param::~Param() = default;

bool Param::operator!=(const Param& other) const
{
    return !(*this == other);
}

QColor Param::componentColour(unsigned) const
{
    return QColor(255, 255, 255, 255);
}

void Param::setComponentColour(unsigned, const QColor&)
{
}

int Param::defaultInterpMode(unsigned) const
{
    return 0;
}

XMLElement* Param::getXML() const
{
    auto* element = new XMLElement("param");
    element->setAttribute("type", typeString());
    return element;
}

bool Param::setXML(const XMLElement& element)
{
    return element.getName() == "param" && element.hasAttribute("type") &&
           element.getAttribute("type") == typeString();
}

bool Param::sameType(const Param& other) const
{
    return typeString() == other.typeString();
}

namespace {

// Filled once at start-up, read from any thread afterwards.
std::array<std::atomic<Param::EditorMaker>, size_t(Param::EditorKind::COUNT)>& editorMakers()
{
    static std::array<std::atomic<Param::EditorMaker>, size_t(Param::EditorKind::COUNT)> makers{};
    return makers;
}

} // namespace

void Param::setEditorMaker(EditorKind kind, EditorMaker maker)
{
    if (kind < EditorKind::COLOUR || kind >= EditorKind::COUNT)
        return;
    editorMakers()[size_t(kind)].store(maker);
}

ParamEditor* Param::makeEditor(EditorKind kind, QWidget* parent)
{
    if (kind < EditorKind::COLOUR || kind >= EditorKind::COUNT)
        return nullptr;
    const EditorMaker maker = editorMakers()[size_t(kind)].load();
    KV_ASSERT(maker);
    return maker ? maker(*this, parent) : nullptr;
}
