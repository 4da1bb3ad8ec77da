#include "prefs/GeneralPrefs.h"

#include "utils/XMLElement.h"

#include <clocale>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<GeneralPrefs> makeGroup()
{
    return std::make_unique<GeneralPrefs>(Preferences::USER, "Kolvane", "2026.1",
                                          GeneralPrefs::APPLICATION_EDITOR_OPTIONS);
}

std::string childText(const XMLElement& element, const char* tag)
{
    const XMLElement* child = element.findChild(tag, 0);
    return child ? child->getValue() : std::string("<absent>");
}

// A "general" element with the given (tag, text) children.
std::unique_ptr<XMLElement> generalElement(std::initializer_list<std::pair<const char*, const char*>> children)
{
    auto element = std::make_unique<XMLElement>("general");
    for (const auto& [tag, text] : children)
        element->addChild(new XMLElement(tag, text));
    return element;
}

TEST(GeneralPrefsTest, DefaultElementHoldsEverySettingInOrderWithItsExactText)
{
    const auto group = makeGroup();
    std::unique_ptr<XMLElement> element(group->getXML());
    ASSERT_EQ(element->getName(), "general");
    const std::pair<const char*, const char*> expected[] = {
        {"undoLevel", "2"},
        {"manipulatorScale", "100"},
        {"nudgeAmount", "2.500000"},
        {"rightHanded", "false"},
        {"autoVersionCheck", "true"},
        {"splitClipsAtMissingFrames", "false"},
        {"osNativeFileBrowser", "false"},
        {"writeCleanupFlow", "false"},
        {"finalRenderInBatch", "false"},
        {"CPUs", "0"},
        {"processingCPUs", "0"},
        {"browserPath", ""},
        {"units", "m"},
        {"supportEmail", ""},
        {"nodeSort", "false"},
        {"stereoComfortDistance", "1 4"},
        {"stereoComfortWidth", "0.5 4"},
        {"stereoLogScale", "0"},
        {"displayCalculator", "0"},
        {"groundPlaneColour", "255 255 255 200"},
        {"groundPlaneThickness", "1"},
        {"maxObjectFileSize", "100"},
        {"defaultObjectCoord", "0 0"},
    };
    ASSERT_EQ(element->getNumChildren(), int(std::size(expected)));
    for (int i = 0; i < element->getNumChildren(); ++i) {
        EXPECT_EQ(element->getChild(i)->getName(), expected[i].first);
        EXPECT_EQ(element->getChild(i)->getValue(), expected[i].second) << expected[i].first;
        EXPECT_EQ(element->getChild(i)->getNumChildren(), 0);
    }
}

TEST(GeneralPrefsTest, RoundTripUnderAGermanLocale)
{
    const std::string old = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");

    auto group = makeGroup();
    group->undoLevel_ = 17;
    group->manipulatorScale_ = 150;
    group->nudgeAmount_ = 3.75f;
    group->rightHanded_ = true;
    group->autoVersionCheck_ = false;
    group->writeCleanupFlow_ = true;
    group->CPUs_ = -3;
    group->processingCPUs_ = 5;
    group->browserPath_ = "firefox --new-window";
    group->units_ = "ft";
    group->supportEmail_ = "help@example.org";
    group->nodeSort_ = true;
    group->setStereoComfortDistance(2.25f, GeneralPrefs::METRES);
    group->stereoComfortDistanceUnit_ = GeneralPrefs::FEET;
    group->stereoComfortWidth_ = 1.5f;
    group->stereoComfortWidthUnit_ = GeneralPrefs::CENTIMETRES;
    group->stereoLogScale_ = true;
    group->displayCalculator_ = true;
    group->groundPlaneColour_ = QColor(10, 20, 30, 40);
    group->groundPlaneThickness_ = 0.25f;
    group->maxObjectFileSize_ = 12.5f;
    group->defaultObjectHand_ = 1;
    group->defaultObjectUp_ = 1;

    std::unique_ptr<XMLElement> element(group->getXML());
    EXPECT_EQ(childText(*element, "nudgeAmount"), "3.750000");
    EXPECT_EQ(childText(*element, "stereoComfortDistance"), "2.25 3");
    EXPECT_EQ(childText(*element, "groundPlaneThickness"), "0.25");
    EXPECT_EQ(childText(*element, "maxObjectFileSize"), "12.5");

    auto copy = makeGroup();
    copy->setXML(element.get());
    std::setlocale(LC_ALL, old.c_str());

    EXPECT_TRUE(*copy == *group);
    EXPECT_FALSE(*copy != *group);
    EXPECT_EQ(copy->nudgeAmount_, 3.75f);
    EXPECT_EQ(copy->browserPath_, "firefox --new-window");
    EXPECT_EQ(copy->groundPlaneColour_, QColor(10, 20, 30, 40));
    EXPECT_EQ(copy->stereoComfortWidthUnit_, GeneralPrefs::CENTIMETRES);
}

TEST(GeneralPrefsTest, ReadingRestoresDefaultsAndTakesOnlyWhatConverts)
{
    auto group = makeGroup();
    group->undoLevel_ = 40;
    group->rightHanded_ = true;
    group->groundPlaneThickness_ = 7.0f;

    // Only "units": everything else returns to its default.
    group->setXML(generalElement({{"units", "ft"}}).get());
    EXPECT_EQ(group->units_, "ft");
    EXPECT_EQ(group->undoLevel_, 2);
    EXPECT_FALSE(group->rightHanded_);
    EXPECT_EQ(group->groundPlaneThickness_, 1.0f);

    group->setXML(generalElement({
                                     {"stereoComfortDistance", "2.5"},
                                     {"stereoComfortWidth", "3 x"},
                                     {"groundPlaneColour", "10 20 30"},
                                     {"rightHanded", "True"},
                                     {"autoVersionCheck", "yes"},
                                     {"stereoLogScale", "true"},
                                     {"displayCalculator", "1"},
                                     {"undoLevel", "abc"},
                                     {"manipulatorScale", "12abc"},
                                     {"CPUs", "99999999999"},
                                     {"nudgeAmount", "nan"},
                                     {"maxObjectFileSize", "-3"},
                                     {"defaultObjectCoord", "1"},
                                     {"supportEmail", ""},
                                 })
                      .get());
    EXPECT_EQ(group->units_, "m");
    EXPECT_EQ(group->stereoComfortDistance_, 1.0f);
    EXPECT_EQ(group->stereoComfortDistanceUnit_, 4);
    EXPECT_EQ(group->stereoComfortWidth_, 0.5f);
    EXPECT_EQ(group->groundPlaneColour_, QColor(255, 255, 255, 200));
    EXPECT_FALSE(group->rightHanded_);
    EXPECT_FALSE(group->autoVersionCheck_) << "any text but \"true\" is false";
    EXPECT_FALSE(group->stereoLogScale_) << "only \"1\" counts";
    EXPECT_TRUE(group->displayCalculator_);
    EXPECT_EQ(group->undoLevel_, 2);
    EXPECT_EQ(group->manipulatorScale_, 12);
    EXPECT_EQ(group->CPUs_, 0) << "a number beyond int is refused";
    EXPECT_EQ(group->nudgeAmount_, 2.5f);
    EXPECT_EQ(group->maxObjectFileSize_, -3.0f) << "no range check on reading";
    EXPECT_EQ(group->defaultObjectHand_, 0);
    EXPECT_EQ(group->supportEmail_, "");

    // A component out of range is refused like a damaged number (QColor would
    // make it invalid, and it would be saved as opaque black): the colour
    // stays at the default the group restored before reading.
    for (const char* text : {"300 0 0 255", "0 0 0 256", "-1 10 10 10"}) {
        group->groundPlaneColour_ = QColor(1, 2, 3, 4);
        group->setXML(generalElement({{"groundPlaneColour", text}}).get());
        EXPECT_EQ(group->groundPlaneColour_, QColor(255, 255, 255, 200)) << text;
    }
    group->setXML(generalElement({{"groundPlaneColour", "0 255 7 0"}}).get());
    EXPECT_EQ(group->groundPlaneColour_, QColor(0, 255, 7, 0));

    // Another tag: nothing happens.
    group->units_ = "km";
    XMLElement other("viewer");
    other.addChild(new XMLElement("units", "mi"));
    group->setXML(&other);
    EXPECT_EQ(group->units_, "km");
}

TEST(GeneralPrefsTest, ComparisonTolerances)
{
    const auto base = makeGroup();
    struct Case { const char* what; void (*change)(GeneralPrefs&); bool equal; bool different; };
    const Case cases[] = {
        {"nudge +0.005", [](GeneralPrefs& g) { g.nudgeAmount_ += 0.005f; }, true, false},
        {"nudge +0.02", [](GeneralPrefs& g) { g.nudgeAmount_ += 0.02f; }, false, true},
        {"thickness +0.00005", [](GeneralPrefs& g) { g.groundPlaneThickness_ += 0.00005f; }, true, false},
        {"thickness +0.001", [](GeneralPrefs& g) { g.groundPlaneThickness_ += 0.001f; }, false, true},
        {"file size +0.01", [](GeneralPrefs& g) { g.maxObjectFileSize_ += 0.01f; }, false, true},
        {"width +0.001", [](GeneralPrefs& g) { g.stereoComfortWidth_ += 0.001f; }, false, true},
        {"colour alpha", [](GeneralPrefs& g) { g.groundPlaneColour_.setAlpha(199); }, false, true},
        {"write clean-up flow", [](GeneralPrefs& g) { g.writeCleanupFlow_ = true; }, false, true},
        {"units", [](GeneralPrefs& g) { g.units_ = "mm"; }, false, true},
        {"distance unit", [](GeneralPrefs& g) { g.stereoComfortDistanceUnit_ = 0; }, false, true},
        {"processing CPUs", [](GeneralPrefs& g) { g.processingCPUs_ = -1; }, false, true},
        {"object up", [](GeneralPrefs& g) { g.defaultObjectUp_ = 1; }, false, true},
    };
    for (const Case& c : cases) {
        auto changed = makeGroup();
        c.change(*changed);
        EXPECT_EQ(*changed == *base, c.equal) << c.what;
        EXPECT_EQ(*changed != *base, c.different) << c.what;
    }

    // Construction options are neither stored nor compared, but copied.
    GeneralPrefs other(Preferences::USER, "Other", "1.0", 0);
    EXPECT_TRUE(other == *base);
    std::unique_ptr<Preferences> clone(base->clone());
    auto* general = dynamic_cast<GeneralPrefs*>(clone.get());
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->getEditorOptions(), GeneralPrefs::APPLICATION_EDITOR_OPTIONS);
    EXPECT_EQ(general->getAppName(), "Kolvane");
    EXPECT_EQ(general->getName(), "General");
    EXPECT_EQ(general->getKey(), "general");
}

TEST(GeneralPrefsTest, LengthConversions)
{
    EXPECT_DOUBLE_EQ(GeneralPrefs::convertLength(1.0, 4, 0), 1000.0);
    EXPECT_NEAR(GeneralPrefs::convertLength(12.0, 2, 3), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(GeneralPrefs::convertLength(250.0, 1, 4), 2.5);
    EXPECT_DOUBLE_EQ(GeneralPrefs::convertLength(3.0, 9, -1), 3.0) << "unknown codes are metres";
    EXPECT_EQ(GeneralPrefs::getLengthUnitName(0), "Millimetres");
    EXPECT_EQ(GeneralPrefs::getLengthUnitName(3), "Feet");
    EXPECT_EQ(GeneralPrefs::getLengthUnitName(17), "Metres");

    auto group = makeGroup();
    group->setStereoComfortDistance(500.0f, GeneralPrefs::MILLIMETRES);
    EXPECT_FLOAT_EQ(group->stereoComfortDistance_, 0.5f);
    EXPECT_FLOAT_EQ(group->getStereoComfortDistance(GeneralPrefs::CENTIMETRES), 50.0f);
    group->setStereoComfortWidth(1.0f, GeneralPrefs::FEET);
    EXPECT_FLOAT_EQ(group->stereoComfortWidth_, 0.3048f);
}

} // namespace
