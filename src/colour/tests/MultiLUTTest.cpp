#include "colour/CineonLUT.h"
#include "colour/ColourLUTManager.h"
#include "colour/GenericLUT.h"
#include "colour/KodakLUT.h"
#include "colour/MultiLUT.h"
#include "testsupport/AssertionCapture.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A 3D kind with its own switches, not registered.
class OffsetLUT : public ColourLUT3D
{
public:
    explicit OffsetLUT(float offset = 0.1f) : offset_(offset) {}
    OffsetLUT* clone() const override { return new OffsetLUT(*this); }
    bool operator==(const ColourLUT& other) const override
    {
        const auto* o = dynamic_cast<const OffsetLUT*>(&other);
        return o && o->offset_ == offset_;
    }
    std::string type() const override { return "Offset"; }
    std::string getDescription() const override { return "Offset"; }
    void reset() override { offset_ = 0.0f; }
    void lookup(float& r, float& g, float& b) const override
    {
        r += offset_;
        g += offset_;
        b += offset_;
    }

private:
    float offset_;
};

} // namespace

TEST(MultiLUT, SlotsChainTheirLUTs)
{
    MultiLUT multi;
    multi.setNumLUTs(4);
    EXPECT_FALSE(multi.isEnabled());
    EXPECT_FALSE(multi.hasEffect());
    float r = 0.2f, g = 0.3f, b = 0.4f;
    multi.lookup(r, g, b);
    EXPECT_EQ(r, 0.2f);

    OffsetLUT offset(0.25f);
    multi.setColourLUT(1, &offset);
    multi.setColourLUT(3, &offset);
    EXPECT_TRUE(multi.isEnabled());
    EXPECT_TRUE(multi.hasEffect());
    r = 0.2f;
    multi.lookup(r, g, b);
    EXPECT_FLOAT_EQ(r, 0.7f);

    // A disabled member still has an effect but is skipped.
    OffsetLUT off(0.5f);
    off.setEnabled(false);
    MultiLUT onlyOff;
    onlyOff.setNumLUTs(1);
    onlyOff.setColourLUT(0, &off);
    EXPECT_TRUE(onlyOff.hasEffect());
    EXPECT_FALSE(onlyOff.isEnabled());
    r = 0.2f;
    onlyOff.lookup(r, g, b);
    EXPECT_EQ(r, 0.2f);

    // Emptying an empty slot leaves the tables built.
    multi.table8();
    ASSERT_TRUE(multi.isTable8Built());
    multi.setColourLUT(0, nullptr);
    EXPECT_TRUE(multi.isTable8Built());
    multi.setColourLUT(1, nullptr);
    EXPECT_FALSE(multi.isTable8Built());

    multi.setNumLUTs(1);
    EXPECT_EQ(multi.getNumLUTs(), 1u);
    EXPECT_EQ(multi.getColourLUT(0), nullptr);

    AssertionCapture capture;
    EXPECT_EQ(multi.getColourLUT(4), nullptr);
    EXPECT_TRUE(multi.setColourLUT(9, &offset));
    EXPECT_EQ(capture.reports(), 2);
    EXPECT_NE(capture.text().find("idx < luts_.size()"), std::string::npos);
}

TEST(MultiLUT, CopiesAndComparisonsGoSlotBySlot)
{
    MultiLUT a;
    a.setNumLUTs(2);
    OffsetLUT offset(0.25f);
    a.setColourLUT(0, &offset);
    MultiLUT b(a);
    b.setName("another name");
    EXPECT_TRUE(a == b);
    EXPECT_NE(a.getColourLUT(0), b.getColourLUT(0)) << "copies own their members";
    OffsetLUT other(0.5f);
    b.setColourLUT(1, &other);
    EXPECT_FALSE(a == b);
    a = b;
    EXPECT_TRUE(a == b);
    CineonLUT cineon;
    EXPECT_FALSE(a.copyFrom(cineon));
}

TEST(MultiLUT, ElementKeepsEverySlotOnReload)
{
    MultiLUT multi;
    multi.setNumLUTs(4);
    CineonLUT cineon;
    cineon.setParameters(700, 90, 0, 1.0, 0.6, -1);
    GenericLUT generic;
    generic.setName("empty generic");
    multi.setColourLUT(1, &cineon);
    multi.setColourLUT(3, &generic);
    std::unique_ptr<XMLElement> element(multi.getXML());

    MultiLUT back;
    ASSERT_TRUE(back.setXML(element.get()));
    ASSERT_EQ(back.getNumLUTs(), 4u) << "base children are not slots and empty slots survive";
    EXPECT_EQ(back.getColourLUT(0), nullptr);
    ASSERT_NE(back.getColourLUT(1), nullptr);
    EXPECT_TRUE(*back.getColourLUT(1) == cineon);
    EXPECT_EQ(back.getColourLUT(2), nullptr);
    ASSERT_NE(back.getColourLUT(3), nullptr);
    EXPECT_EQ(back.getColourLUT(3)->type(), "Generic");
    EXPECT_EQ(back.getColourLUT(3)->getName(), "empty generic");

    // Unregistered members come back as empty slots.
    MultiLUT withOffset;
    withOffset.setNumLUTs(1);
    OffsetLUT offset;
    withOffset.setColourLUT(0, &offset);
    std::unique_ptr<XMLElement> offsetElement(withOffset.getXML());
    ASSERT_TRUE(back.setXML(offsetElement.get()));
    ASSERT_EQ(back.getNumLUTs(), 1u);
    EXPECT_EQ(back.getColourLUT(0), nullptr);
}

TEST(ColourLUTManager, FindsAndCreatesByTypeName)
{
    ColourLUTManager* manager = ColourLUTManager::instance();
    // The ten built-in kinds, in their registration order.
    const char* const builtIn[] = {"Film Grading", "ASC CDL", "Cineon", "Generic", "Kodak", "Matrix",
                                   "Truelight", "Cineon1D", "ColourCorrector", "SimpleColourCorrector"};
    ASSERT_GE(manager->getNumTypes(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(manager->getType(i)->type(), builtIn[i]) << i;

    ASSERT_NE(manager->findType("kodak"), nullptr);
    EXPECT_EQ(manager->findType("kodak")->type(), "Kodak");
    EXPECT_EQ(manager->findType("Multi"), nullptr);
    EXPECT_EQ(manager->findType("Identity"), nullptr);

    XMLElement noType("lut");
    EXPECT_EQ(manager->createFromXML(&noType), nullptr);
    XMLElement null("lut");
    null.setAttribute("type", "null");
    EXPECT_EQ(manager->createFromXML(&null), nullptr);
    XMLElement other("table");
    other.setAttribute("type", "Cineon");
    EXPECT_EQ(manager->createFromXML(&other), nullptr);

    // The lookup ignores case but the element is read only under its exact
    // type: the LUT keeps the prototype's values.
    XMLElement lower("lut");
    lower.setAttribute("type", "cineon");
    lower.addChild(new XMLElement("name", "not read"));
    std::unique_ptr<ColourLUT> lut(manager->createFromXML(&lower));
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->type(), "Cineon");
    EXPECT_EQ(lut->getName(), "");
}

TEST(ColourLUTManager, LaterRegistrationsReplaceEqualPriorities)
{
    ColourLUTManager* manager = ColourLUTManager::instance();
    const int count = manager->getNumTypes();
    OffsetLUT first(0.1f);
    EXPECT_TRUE(manager->registerType(first));
    EXPECT_EQ(manager->getNumTypes(), count + 1);
    EXPECT_EQ(manager->getType(count)->type(), "Offset");
    OffsetLUT second(0.2f);
    EXPECT_TRUE(manager->registerType(second));
    EXPECT_EQ(manager->getNumTypes(), count + 1);
    EXPECT_TRUE(*manager->findType("offset") == second);

    // Registering an existing built-in again moves it to the end of its group.
    CineonLUT cineon;
    EXPECT_TRUE(manager->registerType(cineon));
    EXPECT_EQ(manager->getType(manager->getNumTypes() - 1)->type(), "Cineon");
}
