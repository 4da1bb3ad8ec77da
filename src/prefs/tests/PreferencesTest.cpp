// How a group finds its editor page: the pages are made by makers that the
// editors library installs, looked up by the group's class.

#include "prefs/Preferences.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

namespace {

class PlainGroup : public Preferences
{
public:
    PlainGroup() : Preferences("plain", "Plain", USER) {}
    QString getKey() const override { return "plain"; }
    Preferences* clone() const override { return new PlainGroup(*this); }
    bool operator==(const Preferences& other) const override { return other.getKey() == getKey(); }
    bool operator!=(const Preferences& other) const override { return !(*this == other); }
    void setDefaults() override {}
    void setXML(const XMLElement*) override {}
};

// An application's variant of a group, as the application's own defaults are.
class VariantGroup : public PlainGroup
{
public:
    Preferences* clone() const override { return new VariantGroup(*this); }
};

class OtherGroup : public PlainGroup
{
public:
    Preferences* clone() const override { return new OtherGroup(*this); }
};

class UnrelatedGroup : public Preferences
{
public:
    UnrelatedGroup() : Preferences("unrelated", "Unrelated", USER) {}
    QString getKey() const override { return "unrelated"; }
    Preferences* clone() const override { return new UnrelatedGroup(*this); }
    bool operator==(const Preferences& other) const override { return other.getKey() == getKey(); }
    bool operator!=(const Preferences& other) const override { return !(*this == other); }
    void setDefaults() override {}
    void setXML(const XMLElement*) override {}
};

// The makers only record who asked: the engine never sees a real page.
std::vector<std::pair<char, Preferences*>> calls;
QWidget* const kParent = reinterpret_cast<QWidget*>(0x10);

PreferencesEditor* plainMaker(Preferences& group, QWidget* parent)
{
    EXPECT_EQ(parent, kParent);
    calls.push_back({'p', &group});
    return nullptr;
}

PreferencesEditor* otherMaker(Preferences& group, QWidget*)
{
    calls.push_back({'o', &group});
    return nullptr;
}

class PreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override { calls.clear(); }
    void TearDown() override
    {
        Preferences::setEditorMaker(typeid(PlainGroup), nullptr);
        Preferences::setEditorMaker(typeid(OtherGroup), nullptr);
    }
};

TEST_F(PreferencesTest, GroupWithoutAnInstalledMakerHasNoPage)
{
    PlainGroup plain;
    EXPECT_EQ(plain.createEditor(kParent), nullptr);
    EXPECT_TRUE(calls.empty());
}

TEST_F(PreferencesTest, MakerOfTheExactClassWinsOverThatOfABase)
{
    Preferences::setEditorMaker<PlainGroup>(plainMaker);
    Preferences::setEditorMaker<OtherGroup>(otherMaker);

    PlainGroup plain;
    VariantGroup variant;
    OtherGroup other;
    UnrelatedGroup unrelated;
    for (Preferences* group : std::vector<Preferences*>{&plain, &variant, &other, &unrelated})
        group->createEditor(kParent);

    const std::vector<std::pair<char, Preferences*>> expected{{'p', &plain}, {'p', &variant}, {'o', &other}};
    EXPECT_EQ(calls, expected);
}

TEST_F(PreferencesTest, MakerIsReplacedAndRemoved)
{
    Preferences::setEditorMaker<PlainGroup>(plainMaker);
    Preferences::setEditorMaker<PlainGroup>(otherMaker);
    PlainGroup plain;
    plain.createEditor(kParent);
    Preferences::setEditorMaker(typeid(PlainGroup), nullptr);
    plain.createEditor(kParent);

    const std::vector<std::pair<char, Preferences*>> expected{{'o', &plain}};
    EXPECT_EQ(calls, expected);
}

TEST_F(PreferencesTest, MakerKeyedOnlyByTypeServesNoDerivedClass)
{
    Preferences::setEditorMaker(typeid(PlainGroup), plainMaker);
    PlainGroup plain;
    VariantGroup variant;
    plain.createEditor(kParent);
    variant.createEditor(kParent);

    const std::vector<std::pair<char, Preferences*>> expected{{'p', &plain}};
    EXPECT_EQ(calls, expected);
}

} // namespace
