#include "colour/MultiLUT.h"

#include "colour/ColourLUTManager.h"
#include "colour/ColourLUTTypes.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

MultiLUT::MultiLUT()
{
    setFlags(getFlags() | INTERNAL_);
}

MultiLUT::MultiLUT(const MultiLUT& other)
    : ColourLUT3D(other)
{
    copySlots(other);
}

MultiLUT::~MultiLUT() = default;

void MultiLUT::copySlots(const MultiLUT& other)
{
    luts_.clear();
    luts_.reserve(other.luts_.size());
    for (const auto& lut : other.luts_)
        luts_.emplace_back(lut ? lut->clone() : nullptr);
}

ColourLUT& MultiLUT::operator=(const ColourLUT& other)
{
    checkSameType(other, "MultiLUT::operator =");
    if (this == &other)
        return *this;
    if (const auto* multi = dynamic_cast<const MultiLUT*>(&other))
        copySlots(*multi);
    ColourLUT3D::operator=(other);
    return *this;
}

MultiLUT& MultiLUT::operator=(const MultiLUT& other)
{
    operator=(static_cast<const ColourLUT&>(other));
    return *this;
}

bool MultiLUT::copyFrom(const ColourLUT& other)
{
    return copyFromSameType(other);
}

MultiLUT* MultiLUT::clone() const
{
    return new MultiLUT(*this);
}

bool MultiLUT::operator==(const ColourLUT& other) const
{
    if (this == &other)
        return true;
    if (type() != other.type())
        return false;
    const auto* o = dynamic_cast<const MultiLUT*>(&other);
    if (!o || o->luts_.size() != luts_.size())
        return false;
    for (size_t i = 0; i < luts_.size(); ++i) {
        const ColourLUT* a = luts_[i].get();
        const ColourLUT* b = o->luts_[i].get();
        if (!a || !b) {
            if (a != b)
                return false;
            continue;
        }
        if (!(*a == *b))
            return false;
    }
    return true;
}

std::string MultiLUT::type() const
{
    return ColourLUTTypes::MULTI;
}

std::string MultiLUT::getDescription() const
{
    return "Multi Look-up Table";
}

bool MultiLUT::isEnabled() const
{
    if (!ColourLUT3D::isEnabled())
        return false;
    for (const auto& lut : luts_)
        if (lut && lut->isEnabled())
            return true;
    return false;
}

bool MultiLUT::hasEffect() const
{
    for (const auto& lut : luts_)
        if (lut && lut->hasEffect())
            return true;
    return false;
}

void MultiLUT::reset()
{
    for (const auto& lut : luts_)
        if (lut)
            lut->reset();
}

void MultiLUT::lookup(float& red, float& green, float& blue) const
{
    for (const auto& lut : luts_)
        if (lut && lut->isEnabled() && lut->hasEffect())
            lut->lookup(red, green, blue);
}

XMLElement* MultiLUT::getXML() const
{
    XMLElement* element = ColourLUT3D::getXML();
    for (const auto& lut : luts_) {
        if (lut) {
            element->addChild(lut->getXML());
        } else {
            auto* empty = new XMLElement("lut");
            empty->setAttribute("type", "null");
            element->addChild(empty);
        }
    }
    return element;
}

bool MultiLUT::setXML(const XMLElement* element)
{
    if (!ColourLUT3D::setXML(element))
        return false;
    markTablesStale();
    luts_.clear();
    // Only "lut" children are slots: the base's own children ("name",
    // "enabled", "uniqueId", "thumbnail") would otherwise come back as empty
    // slots in front of the LUTs and move every LUT to another slot.
    ColourLUTManager* manager = ColourLUTManager::instance();
    for (int i = 0; i < element->getNumChildren(); ++i) {
        const XMLElement* child = element->getChild(i);
        if (child->getName() != "lut")
            continue;
        luts_.emplace_back(manager->createFromXML(child));
    }
    return true;
}

void MultiLUT::setNumLUTs(unsigned count)
{
    luts_.resize(count);
}

bool MultiLUT::setColourLUT(unsigned idx, const ColourLUT* lut)
{
    KV_ASSERT(idx < luts_.size());
    if (idx >= luts_.size())
        return true;
    if (lut) {
        luts_[idx].reset(lut->clone());
        markTablesStale();
    } else if (luts_[idx]) {
        luts_[idx].reset();
        markTablesStale();
    }
    return true;
}

ColourLUT* MultiLUT::getColourLUT(unsigned idx) const
{
    KV_ASSERT(idx < luts_.size());
    return idx < luts_.size() ? luts_[idx].get() : nullptr;
}
