#pragma once

#include "colour/ColourLUT3D.h"

#include <memory>
#include <vector>

// A fixed row of LUT slots applied one after another; each slot holds its
// own copy of a LUT or is empty. The image view keeps its LUTs in one, and
// exports chain the clip's LUT and the export's LUT through one. Never
// registered with the manager: owners construct it directly.
class MultiLUT : public ColourLUT3D
{
public:
    MultiLUT();
    MultiLUT(const MultiLUT& other);
    ~MultiLUT() override;

    using ColourLUT3D::operator=;
    ColourLUT& operator=(const ColourLUT& other) override;
    MultiLUT& operator=(const MultiLUT& other);
    bool copyFrom(const ColourLUT& other) override;
    MultiLUT* clone() const override;
    // Slot by slot with the members' own comparison; the Multi LUT's own
    // name, switch and id are not compared.
    bool operator==(const ColourLUT& other) const override;
    std::string type() const override;
    std::string getDescription() const override;
    // Off when switched off or when no filled slot is on.
    bool isEnabled() const override;
    // Whether any filled slot changes anything, on or not.
    bool hasEffect() const override;
    void reset() override;
    // Applies every filled slot that is on and has an effect, in order.
    void lookup(float& red, float& green, float& blue) const override;
    // The base element, then one element per slot: the member's own, or a
    // "lut" of type "null" for an empty slot so the slots survive a reload.
    XMLElement* getXML() const override;
    bool setXML(const XMLElement* element) override;

    // Removes slots from the end (deleting their LUTs) or appends empty ones.
    void setNumLUTs(unsigned count);
    unsigned getNumLUTs() const { return unsigned(luts_.size()); }
    // Stores a copy of the LUT (the caller keeps its own), or empties the
    // slot for null. Always true.
    bool setColourLUT(unsigned index, const ColourLUT* lut);
    // The slot's LUT, still owned here; null for an empty slot.
    ColourLUT* getColourLUT(unsigned index) const;

private:
    void copySlots(const MultiLUT& other);

    std::vector<std::unique_ptr<ColourLUT>> luts_;
};
