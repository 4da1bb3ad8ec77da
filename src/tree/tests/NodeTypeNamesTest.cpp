#include "tree/NodeTypeNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

TEST(NodeTypeNames, IdsAndDisplayNames)
{
    const struct
    {
        const std::string& id;
        const std::string& name;
        const char* expectedId;
        const char* expectedName;
    } nodes[] = {
        {NodeTypeNames::clipInputId(), NodeTypeNames::clipInputName(), "ClipInput", "Clip Input"},
        {NodeTypeNames::clipDataInputId(), NodeTypeNames::clipDataInputName(), "ClipDataInput", "Clip Data"},
        {NodeTypeNames::passThroughId(), NodeTypeNames::passThroughName(), "PassThrough", "Null"},
        {NodeTypeNames::compoundId(), NodeTypeNames::compoundName(), "Compound", "Compound Node"},
        {NodeTypeNames::topCapId(), NodeTypeNames::topCapName(), "TopCap", "TopCap Node"},
        {NodeTypeNames::bottomCapId(), NodeTypeNames::bottomCapName(), "BottomCap", "BottomCap Node"},
    };
    std::set<std::string> all;
    for (const auto& n : nodes) {
        EXPECT_EQ(n.id, n.expectedId);
        EXPECT_EQ(n.name, n.expectedName);
        all.insert(n.id);
        all.insert(n.name);
    }
    EXPECT_EQ(all.size(), 2 * std::size(nodes));
    // Built once: every call hands out the same string.
    EXPECT_EQ(&NodeTypeNames::topCapId(), &NodeTypeNames::topCapId());
}

TEST(NodeTypeNames, ClipDataInputsCountAsClipInputs)
{
    EXPECT_TRUE(NodeTypeNames::isClipInput("ClipInput"));
    EXPECT_TRUE(NodeTypeNames::isClipInput("ClipDataInput"));
    for (const char* other : {"Clip Input", "clipinput", "Compound", ""})
        EXPECT_FALSE(NodeTypeNames::isClipInput(other)) << other;
}

TEST(NodeTypeNames, PrototypeLookupIgnoresCase)
{
    const struct
    {
        const char* requested;
        bool found;
    } cases[] = {{"clip input", true}, {"CLIPINPUT", true}, {"Clip Input", true}, {"ClipInput", true},
                 {"cLiP iNpUt", true}, {"Clip  Input", false}, {"ClipInputs", false}, {"", false},
                 {"Clip Data", false}};
    for (const auto& c : cases)
        EXPECT_EQ(NodeTypeNames::namesPrototype(c.requested, NodeTypeNames::clipInputId(),
                                                NodeTypeNames::clipInputName()),
                  c.found)
            << c.requested;
    EXPECT_TRUE(NodeTypeNames::namesPrototype("null", NodeTypeNames::passThroughId(),
                                              NodeTypeNames::passThroughName()));
    EXPECT_TRUE(NodeTypeNames::namesPrototype("topcap node", NodeTypeNames::topCapId(),
                                              NodeTypeNames::topCapName()));
}
