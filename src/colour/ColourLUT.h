#pragma once

#include "raster/DisplayLUT.h"
#include "utils/UniqueLabel.h"

#include <cstdint>
#include <string>

class QWidget;
class Raster;
class XMLElement;

// The base of every colour look-up table and corrector: maps one colour,
// three float components nominally 0..1, to another. Carries the name, the
// enabled and has-effect states, the flag word that classifies the kind, a
// small preview thumbnail, and the "lut" element that every kind extends.
// Tables, viewers and effects hold LUTs through this base; a LUT's id is its
// identity across copies, XML and undo.
//
// LUTs are created, edited and persisted on the GUI thread; readers on other
// threads only read tables built beforehand (see lockTables).
class ColourLUT : public UniqueLabel, public DisplayLUT
{
public:
    enum Dimensionality : int32_t
    {
        ONE_D_ = 0,
        THREE_D_ = 1
    };
    enum Flag : int32_t
    {
        CONVERSION_ = 0x1,
        PLUGIN_ = 0x2,
        INTERNAL_ = int32_t(0x80000000u)
    };

    explicit ColourLUT(int32_t dimensionality);
    ColourLUT(const ColourLUT& other);
    ~ColourLUT() override;

    bool is3D() const { return dimensionality_ == THREE_D_; }
    int32_t dimensionality() const { return dimensionality_; }
    int32_t priority() const { return priority_; }
    const std::string& getName() const { return name_; }

    // Copies id, name, states, flag word and a deep copy of the thumbnail.
    // Kinds check that both sides are of one type before calling it.
    virtual ColourLUT& operator=(const ColourLUT& other);
    // Assigns and answers true; kinds answer false, changing nothing, when
    // the other is of another type (see copyFromSameType).
    virtual bool copyFrom(const ColourLUT& other);
    virtual ColourLUT* clone() const = 0;
    virtual bool operator==(const ColourLUT& other) const = 0;
    virtual bool operator!=(const ColourLUT& other) const;
    // The kind's fixed name: the "type" attribute and the registry key.
    virtual std::string type() const = 0;
    virtual std::string getDescription() const = 0;
    virtual void setName(const std::string& name);
    virtual void setEnabled(bool enabled);
    bool isEnabled() const override;
    bool hasEffect() const override;
    virtual bool isInternal() const;
    virtual int32_t getFlags() const;
    virtual void reset() = 0;
    virtual bool isExportable() const;
    virtual void lookup(float& red, float& green, float& blue) const = 0;
    // Fits the source's aspect into 75 x 42, scales the source into it and,
    // when asked, passes every pixel through lookup. Always true.
    virtual bool makeThumbnail(const Raster& source, bool applyLUT);
    // Owned by the LUT; null when there is none.
    virtual const Raster* getThumbnail() const;
    // A new "lut" element; the caller owns it.
    virtual XMLElement* getXML() const;
    // False, changing nothing, when the element is not a "lut" of this type.
    virtual bool setXML(const XMLElement* element);
    virtual bool checkXML(const XMLElement* element) const;
    // Builds the tables that image paths read and keeps their pages
    // resident; the base has none.
    void lockTables() override;
    void unlockTables() override;
    // The base has no table the display conversion reads.
    void displayTables(DisplayConverter::Tables& tables) override;
    // The kind's editor panel, or null when it has none.
    virtual QWidget* createEditor(QWidget* parent);

    // Thumbnail size for a source: the source's aspect inside 75 x 42.
    static void thumbnailSize(int sourceWidth, int sourceHeight, int& width, int& height);

protected:
    // copyFrom of most kinds: false when the types differ.
    bool copyFromSameType(const ColourLUT& other);
    // The report every kind's assignment writes when the types differ; the
    // assignment goes on.
    void checkSameType(const ColourLUT& other, const char* function) const;
    void setHasEffectFlag(bool hasEffect) { hasEffect_ = hasEffect; }
    void setFlags(int32_t flags) { flags_ = flags; }
    // Deletes the thumbnail.
    void clearThumbnail();

private:
    int32_t dimensionality_;
    int32_t priority_ = 100;
    bool enabled_ = true;
    bool hasEffect_ = true;
    std::string name_;
    int32_t flags_ = 0;
    Raster* thumbnail_ = nullptr;
};
