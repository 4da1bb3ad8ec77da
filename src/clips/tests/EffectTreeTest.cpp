#include "clips/EffectTree.h"

#include "StackLayer.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/FileTestFolder.h"
#include "testsupport/ReferencePython.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"
#include "IndependentXmlReader.h"


#include <gtest/gtest.h>

#include <cstdio>

#include <memory>
#include <sstream>

namespace {

const bool registered = (StackLayer::registerKinds(), true);
FileTestFolder* const folder = FileTestFolder::install();

// A stack written bottom first as names with marks: "^" on top, "_" on
// bottom, "~" empty (so prunable).
void addLayers(XMLElement& stack, const std::string& layout)
{
    std::istringstream words(layout);
    std::string word;
    while (words >> word) {
        StackLayer layer;
        while (!word.empty() && (word.back() == '^' || word.back() == '_' || word.back() == '~')) {
            const char mark = word.back();
            word.pop_back();
            if (mark == '^')
                layer.setOnTop(true);
            else if (mark == '_')
                layer.setOnBottom(true);
            else
                layer.empty_ = true;
        }
        layer.setNote(word);
        stack.addChild(layer.getXML());
    }
}

// A tree with one stack per layout, the first current.
std::unique_ptr<EffectTree> treeOf(std::initializer_list<std::string> layouts)
{
    XMLElement element("effectTree");
    int number = 1;
    for (const std::string& layout : layouts) {
        auto* stack = new XMLElement("effectStack");
        stack->addChild(new XMLElement("name", "Stack " + std::to_string(number++)));
        addLayers(*stack, layout);
        element.addChild(stack);
    }
    auto tree = std::make_unique<EffectTree>();
    tree->setXML(element);
    return tree;
}

// The current stack's layer names, bottom first.
std::string namesOf(const EffectTree& tree)
{
    std::string names;
    for (int i = 0; i < tree.countMetaData(); ++i)
        names += (i ? " " : "") + static_cast<StackLayer*>(tree.getMetaData(i))->name();
    return names;
}

UniqueId idOf(const EffectTree& tree, const std::string& name)
{
    for (int s = 0; s < tree.countStacks(); ++s) {
        std::vector<UniqueId> ids;
        tree.stackMetaDataIds(tree.stackId(s), ids);
        for (const UniqueId& id : ids) {
            if (static_cast<StackLayer*>(tree.findMetaData(id))->name() == name)
                return id;
        }
    }
    return UniqueId();
}

} // namespace

TEST(EffectTree, NewTreeHoldsOneEmptyCurrentStack)
{
    EffectTree tree;
    EXPECT_EQ(tree.countStacks(), 1);
    EXPECT_EQ(tree.currentStackIndex(), 0);
    EXPECT_EQ(tree.stackName(tree.currentStackId()), "Stack 1");
    EXPECT_TRUE(tree.isEmpty());
    EXPECT_EQ(tree.countMetaData(), 0);
    EXPECT_EQ(tree.getMetaData(0), nullptr);
    EXPECT_TRUE(tree.currentMetaDataId().isNil());
    EXPECT_TRUE(tree.stackId(1).isNil());
    EXPECT_TRUE(tree.stackId(-1).isNil());
}

TEST(EffectTree, NewStacksTakeTheFirstFreeName)
{
    struct Case {
        std::vector<std::string> names;
        std::string expected;
    };
    const Case cases[] = {
        {{"Stack 1", "Stack 3"}, "Stack 2"},
        {{"Stack 2"}, "Stack 1"},
        {{"stack 1"}, "Stack 1"},
        {{"Stack 1", "Stack 2"}, "Stack 3"},
    };
    for (const Case& c : cases) {
        EffectTree tree;
        tree.setStackName(tree.stackId(0), c.names[0]);
        for (size_t i = 1; i < c.names.size(); ++i)
            tree.setStackName(tree.addStack(), c.names[i]);
        const UniqueId added = tree.addStack();
        EXPECT_EQ(tree.stackName(added), c.expected) << c.names[0];
        EXPECT_EQ(tree.currentStackId(), added);
    }
}

TEST(EffectTree, SetMetaDataGoesBeneathOnTopLayers)
{
    struct Case {
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"A B^", "A N B"},
        {"A^", "N A"},
        {"", "N"},
        {"A B", "A B N"},
        {"A_ B^ C^", "A N B C"},
    };
    for (const Case& c : cases) {
        auto tree = treeOf({c.before});
        StackLayer layer("N");
        EXPECT_TRUE(tree->setMetaData(layer));
        EXPECT_EQ(namesOf(*tree), c.after) << c.before;
        EXPECT_EQ(idOf(*tree, "N"), layer.getId());
        EXPECT_NE(tree->findMetaData(layer.getId()), &layer);
    }
}

TEST(EffectTree, InsertMetaDataGoesAboveTheGivenLayer)
{
    struct Case {
        std::string before;
        std::string after; // name of the layer to insert after; "?" for an unknown id
        std::string result;
    };
    const Case cases[] = {
        {"A B_ C", "A", "A B N C"},
        {"A B^ C^", "C", "A N B C"},
        {"A^", "A", "A N"},
        {"B_ C", "?", "B N C"},
        {"A B", "?", "N A B"},
        {"A^ B^", "B", "A N B"},
        {"A B", "B", "A B N"},
        {"", "?", "N"},
    };
    for (const Case& c : cases) {
        auto tree = treeOf({c.before});
        const UniqueId after = c.after == "?" ? UniqueId::createRandom() : idOf(*tree, c.after);
        tree->insertMetaData(after, StackLayer("N"));
        EXPECT_EQ(namesOf(*tree), c.result) << c.before << " after " << c.after;
    }
    auto tree = treeOf({"A_ B"});
    tree->insertMetaData(UniqueId(), StackLayer("N"));
    EXPECT_EQ(namesOf(*tree), "A N B");
}

TEST(EffectTree, GlobalLayersAreReportedButStillAdded)
{
    AssertionCapture capture;
    EffectTree tree;
    tree.setMetaData(StackLayer("G", true));
    tree.insertMetaData(UniqueId(), StackLayer("H", true));
    EXPECT_EQ(capture.reports(), 2);
    EXPECT_NE(capture.text().find("Assertion '!metaData->typeGlobal()' failed."), std::string::npos);
    EXPECT_EQ(namesOf(tree), "H G");
}

TEST(EffectTree, RemovingStacksMovesTheCurrentStack)
{
    struct Case {
        int current;
        int removed;
        std::string expected;
    };
    const Case cases[] = {
        {2, 2, "Stack 2"},
        {2, 0, "Stack 3"},
        {0, 0, "Stack 2"},
        {1, 1, "Stack 1"},
        {0, 2, "Stack 1"},
        {1, 2, "Stack 2"},
    };
    for (const Case& c : cases) {
        auto tree = treeOf({"A", "B", "C"});
        ASSERT_TRUE(tree->setCurrentStack(tree->stackId(c.current)));
        EXPECT_TRUE(tree->removeStack(tree->stackId(c.removed), false));
        EXPECT_EQ(tree->countStacks(), 2);
        EXPECT_EQ(tree->stackName(tree->currentStackId()), c.expected) << c.current << " " << c.removed;
    }
}

TEST(EffectTree, RemovingTheLastStackLeavesAFreshOne)
{
    auto tree = treeOf({"A B"});
    std::vector<std::string> log;
    for (int i = 0; i < tree->countMetaData(); ++i)
        static_cast<StackLayer*>(tree->getMetaData(i))->log_ = &log;
    const UniqueId old = tree->stackId(0);
    EXPECT_FALSE(tree->removeStack(UniqueId::createRandom(), true));
    EXPECT_TRUE(tree->removeStack(old, true));
    EXPECT_EQ(log, (std::vector<std::string>{"B:delete 0..-1", "A:delete 0..-1"}));
    EXPECT_EQ(tree->countStacks(), 1);
    EXPECT_NE(tree->stackId(0), old);
    EXPECT_EQ(tree->stackName(tree->currentStackId()), "Stack 1");
    EXPECT_TRUE(tree->isEmpty());
}

TEST(EffectTree, RemoveMetaDataNeedsTheLayersTypeWord)
{
    auto tree = treeOf({"A B C"});
    std::vector<std::string> log;
    for (int i = 0; i < tree->countMetaData(); ++i)
        static_cast<StackLayer*>(tree->getMetaData(i))->log_ = &log;
    const UniqueId b = idOf(*tree, "B");
    EXPECT_FALSE(tree->removeMetaData(b, "Dust", true));
    EXPECT_FALSE(tree->removeMetaData(UniqueId::createRandom(), StackLayer::TYPE_STRING_, true));
    EXPECT_EQ(namesOf(*tree), "A B C");
    EXPECT_TRUE(tree->removeMetaData(b, StackLayer::TYPE_STRING_, true));
    EXPECT_EQ(namesOf(*tree), "A C");
    EXPECT_TRUE(tree->removeMetaData(idOf(*tree, "C"), StackLayer::TYPE_STRING_, false));
    EXPECT_EQ(log, std::vector<std::string>{"B:delete 0..-1"});
}

TEST(EffectTree, PruningSparesReferencedLayersAndAKeptTop)
{
    struct Case {
        std::string before;
        std::string keepOnTop;
        std::string referenced; // names some reference source uses
        std::string after;
        std::string returned; // name of the answered layer, "" for nil
    };
    const std::string stack = StackLayer::TYPE_STRING_;
    const Case cases[] = {
        {"A~ B C~", "Dust", "", "B", "B"},
        {"A~ B C~", stack, "", "B C", "B"},
        {"A B", stack, "", "A B", ""},
        {"A~ B~", "Dust", "", "", ""},
        {"A~ B~", stack, "", "B", "B"},
        {"A~ B C~", "Dust", "A", "A B", "A"},
        {"A~ B C~", "Dust", "C", "B C", "B"},
        {"A~ B~ C~", "Dust", "A B C", "A B C", ""},
        {"", "Dust", "", "", ""},
    };
    for (const Case& c : cases) {
        auto tree = treeOf({c.before});
        // One layer of each reference kind, each knowing one of the names.
        StackLayer masks, trackers, flow;
        StackLayer* sources[] = {&masks, &trackers, &flow};
        std::istringstream names(c.referenced);
        std::string name;
        for (int i = 0; names >> name; ++i)
            sources[i % 3]->users_[idOf(*tree, name)] = 1;
        const UniqueId expected = c.returned.empty() ? UniqueId() : idOf(*tree, c.returned);
        EXPECT_EQ(tree->pruneMetaData(c.keepOnTop, &masks, &trackers, &flow), expected) << c.before;
        EXPECT_EQ(namesOf(*tree), c.after) << c.before << " keeping " << c.keepOnTop;
    }
    // Absent reference sources count for nothing.
    auto tree = treeOf({"A~ B"});
    EXPECT_EQ(tree->pruneMetaData("Dust", nullptr, nullptr, nullptr), idOf(*tree, "B"));
    EXPECT_EQ(namesOf(*tree), "B");
}

TEST(EffectTree, LayerPositionsAndNeighbours)
{
    auto tree = treeOf({"A B C", "D E"});
    const UniqueId a = idOf(*tree, "A"), b = idOf(*tree, "B"), c = idOf(*tree, "C");
    const UniqueId d = idOf(*tree, "D"), e = idOf(*tree, "E");
    const UniqueId absent = UniqueId::createRandom();

    EXPECT_EQ(tree->getMetaDataIndex(c), 2);
    EXPECT_EQ(tree->getMetaDataIndex(e), 1);
    EXPECT_EQ(tree->getMetaDataIndex(absent), -1);
    EXPECT_EQ(tree->previousMetaDataId(b), a);
    EXPECT_TRUE(tree->previousMetaDataId(a).isNil());
    EXPECT_TRUE(tree->previousMetaDataId(d).isNil());
    EXPECT_EQ(tree->nextMetaDataId(d), e);
    EXPECT_TRUE(tree->nextMetaDataId(c).isNil());
    EXPECT_TRUE(tree->nextMetaDataId(absent).isNil());
    EXPECT_EQ(tree->metaDataIdString(b), "[2/3StackTest]");
    EXPECT_EQ(tree->metaDataIdString(e), "[2/2StackTest]");
    EXPECT_EQ(tree->metaDataIdString(absent), "");
    EXPECT_EQ(tree->stackBottomMetaDataId(tree->stackId(1)), d);
    EXPECT_EQ(tree->stackTopMetaDataId(tree->stackId(0)), c);
    EXPECT_TRUE(tree->stackTopMetaDataId(absent).isNil());
    EXPECT_EQ(tree->currentMetaDataId(), c);
    EXPECT_EQ(tree->currentBottomMetaDataId(), a);

    struct Below {
        UniqueId first, second;
        bool expected;
    };
    const Below cases[] = {
        {a, c, true},  {c, a, false},     {a, a, false},     {absent, b, true},
        {b, absent, false}, {absent, absent, false}, {d, e, true}, {a, e, false},
    };
    for (const Below& below : cases)
        EXPECT_EQ(tree->isMetaDataBelow(below.first, below.second), below.expected)
            << tree->metaDataIdString(below.first) << " below " << tree->metaDataIdString(below.second);
}

TEST(EffectTree, TaintingPassesUpTheLayersStackOnly)
{
    auto tree = treeOf({"A B C", "B2 D"});
    std::vector<std::string> log;
    for (int s = 0; s < tree->countStacks(); ++s) {
        std::vector<UniqueId> ids;
        tree->stackMetaDataIds(tree->stackId(s), ids);
        for (const UniqueId& id : ids)
            static_cast<StackLayer*>(tree->findMetaData(id))->log_ = &log;
    }
    tree->taintFrames(idOf(*tree, "A"), 5, 9);
    EXPECT_EQ(log, (std::vector<std::string>{"B:taint 5..9", "C:taint 5..9"}));
    log.clear();
    tree->taintFrames(idOf(*tree, "C"), 0, 1);
    tree->taintFrames(UniqueId::createRandom(), 0, 1);
    EXPECT_TRUE(log.empty());
}

TEST(EffectTree, XmlRoundTripKeepsStacksLayersAndTheCurrentStack)
{
    auto tree = treeOf({"A B^", "C", "D_ E"});
    tree->setCurrentStack(tree->stackId(1));
    tree->setStackName(tree->stackId(2), "Grade & <fix>");
    std::unique_ptr<XMLElement> element(tree->getXML());
    ASSERT_EQ(element->getName(), "effectTree");
    ASSERT_EQ(element->getNumChildren(), 4);
    EXPECT_EQ(element->getChild(0)->getName(), "currentStack");
    EXPECT_EQ(element->getChild(0)->getValue(), tree->stackId(1).toString());
    const XMLElement* third = element->getChild(3);
    ASSERT_EQ(third->getNumChildren(), 4);
    EXPECT_EQ(third->getChild(0)->getName(), "uniqueId");
    EXPECT_EQ(third->getChild(1)->getName(), "name");
    EXPECT_EQ(third->getChild(2)->getName(), "meta");

    EffectTree read;
    read.setXML(*element);
    ASSERT_EQ(read.countStacks(), 3);
    EXPECT_EQ(read.currentStackIndex(), 1);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(read.stackId(s), tree->stackId(s));
        EXPECT_EQ(read.stackName(read.stackId(s)), tree->stackName(tree->stackId(s)));
        std::vector<UniqueId> written, back;
        tree->stackMetaDataIds(tree->stackId(s), written);
        read.stackMetaDataIds(read.stackId(s), back);
        EXPECT_EQ(back, written);
    }
    EXPECT_TRUE(read.findMetaData(idOf(read, "B"))->isOnTop());
    EXPECT_TRUE(read.findMetaData(idOf(read, "D"))->isOnBottom());
}

TEST(EffectTree, ReadsTheOlderFormAndDropsWhatItCannotHold)
{
    XMLElement element("clip");
    addLayers(element, "A B");
    element.addChild(StackLayer("G", true).getXML());
    auto* unknown = new XMLElement("meta");
    unknown->setAttribute("type", "NoSuchKind");
    element.addChild(unknown);
    element.addChild(new XMLElement("name", "not a stack"));
    auto* stack = new XMLElement("effectStack");
    stack->addChild(new XMLElement("uniqueId", "not an id"));
    addLayers(*stack, "C");
    stack->addChild(StackLayer("H", true).getXML());
    element.addChild(stack);
    // "meta" children after a stack still make the first stack.
    addLayers(element, "Z");
    element.addChild(new XMLElement("currentStack", UniqueId::createRandom().toString()));

    EffectTree tree;
    tree.setXML(element);
    ASSERT_EQ(tree.countStacks(), 2);
    EXPECT_EQ(tree.currentStackIndex(), 0);
    EXPECT_EQ(tree.stackName(tree.stackId(0)), "Stack 1");
    EXPECT_EQ(namesOf(tree), "A B Z");
    EXPECT_EQ(tree.stackName(tree.stackId(1)), "");
    EXPECT_FALSE(tree.stackId(1).isNil());
    tree.setCurrentStack(tree.stackId(1));
    EXPECT_EQ(namesOf(tree), "C");
}

TEST(EffectTree, AnElementWithoutLayersLeavesNoStack)
{
    EffectTree tree;
    tree.setMetaData(StackLayer("A"));
    tree.setXML(XMLElement("effectTree"));
    EXPECT_EQ(tree.countStacks(), 0);
    EXPECT_EQ(tree.currentStackIndex(), -1);
    EXPECT_TRUE(tree.currentStackId().isNil());
    EXPECT_EQ(tree.countMetaData(), 0);
    EXPECT_EQ(tree.getMetaData(0), nullptr);
    EXPECT_TRUE(tree.currentBottomMetaDataId().isNil());
    EXPECT_FALSE(tree.removeMetaData(UniqueId(), StackLayer::TYPE_STRING_, false));
    EXPECT_TRUE(tree.pruneMetaData("", nullptr, nullptr, nullptr).isNil());
    EffectTree copy(tree);
    EXPECT_EQ(copy.countStacks(), 0);
    tree.setMetaData(StackLayer("N"));
    EXPECT_EQ(tree.countStacks(), 1);
    EXPECT_EQ(tree.stackName(tree.currentStackId()), "Stack 1");
    EXPECT_EQ(namesOf(tree), "N");
}

TEST(EffectTree, DuplicatedStacksGetNewLayerIds)
{
    auto tree = treeOf({"A B"});
    const UniqueId source = tree->stackId(0);
    EXPECT_TRUE(tree->duplicateStack(UniqueId::createRandom()).isNil());
    EXPECT_EQ(tree->countStacks(), 1);
    const UniqueId copy = tree->duplicateStack(source);
    EXPECT_EQ(tree->currentStackId(), copy);
    EXPECT_EQ(tree->stackName(copy), "Stack 2");
    EXPECT_EQ(namesOf(*tree), "A B");
    std::vector<UniqueId> sourceIds, copyIds;
    tree->stackMetaDataIds(source, sourceIds);
    tree->stackMetaDataIds(copy, copyIds);
    ASSERT_EQ(copyIds.size(), 2u);
    EXPECT_NE(copyIds[0], sourceIds[0]);
    EXPECT_NE(copyIds[1], sourceIds[1]);
    EXPECT_EQ(tree->getMetaDataIndex(sourceIds[1]), 1);
}

TEST(EffectTree, CopiesOwnTheirLayers)
{
    auto tree = treeOf({"A B", "C"});
    tree->setCurrentStack(tree->stackId(1));
    auto copy = std::unique_ptr<EffectTree>(tree->clone());
    EXPECT_EQ(copy->currentStackId(), tree->currentStackId());
    const UniqueId a = idOf(*tree, "A");
    EXPECT_EQ(idOf(*copy, "A"), a);
    EXPECT_NE(copy->findMetaData(a), tree->findMetaData(a));
    copy.reset();
    EXPECT_EQ(static_cast<StackLayer*>(tree->findMetaData(a))->name(), "A");

    EffectTree assigned;
    assigned = *tree;
    assigned = assigned;
    EXPECT_EQ(assigned.countStacks(), 2);
    EXPECT_EQ(assigned.currentStackIndex(), 1);
    EXPECT_NE(assigned.findMetaData(a), tree->findMetaData(a));

    tree->clear(false);
    EXPECT_EQ(tree->countStacks(), 1);
    EXPECT_TRUE(tree->isEmpty());
    EXPECT_EQ(idOf(assigned, "C"), assigned.currentMetaDataId());
}

// The file form, read by readers written apart from ours.
TEST(EffectTree, XmlFileReadsBackWithIndependentReaders)
{
    auto tree = treeOf({"A B^", "C"});
    tree->setStackName(tree->stackId(1), "Grade & <fix>");
    tree->setCurrentStack(tree->stackId(1));
    const std::string path = folder->freshFolder("tree") + "/tree.xml";
    XMLDocument document;
    document.setRootElement(tree->getXML());
    ASSERT_TRUE(document.writeFile(path));

    EXPECT_EQ(IndependentXmlReader::xmllintErrors(path), "");

    const QString python = ReferencePython::find();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not available";
    const char* code = "import sys, xml.etree.ElementTree as E\n"
                       "r = E.parse(sys.argv[1]).getroot()\n"
                       "print(r.tag, len(r.attrib))\n"
                       "for c in r:\n"
                       "    print(c.tag, c.text if c.tag == 'currentStack' else '')\n"
                       "    for g in c:\n"
                       "        if g.tag == 'meta':\n"
                       "            print(' meta', g.get('type'), g.get('id'), g.get('ontop'), g.find('Note').text)\n"
                       "        else:\n"
                       "            print(' ' + g.tag, g.text)\n";
    const ReferencePython::Result read = ReferencePython::run(python, {"-c", code, QString::fromStdString(path)});
    ASSERT_TRUE(read.succeeded()) << read.err;
    const std::string expected = "effectTree 0\n"
                                 "currentStack " + tree->stackId(1).toString() + "\n"
                                 "effectStack \n"
                                 " uniqueId " + tree->stackId(0).toString() + "\n"
                                 " name Stack 1\n"
                                 " meta StackTest " + idOf(*tree, "A").toString() + " 0 A\n"
                                 " meta StackTest " + idOf(*tree, "B").toString() + " 1 B\n"
                                 "effectStack \n"
                                 " uniqueId " + tree->stackId(1).toString() + "\n"
                                 " name Grade & <fix>\n"
                                 " meta StackTest " + idOf(*tree, "C").toString() + " 0 C\n";
    EXPECT_EQ(read.out, expected);

    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    XMLParser parser;
    std::unique_ptr<XMLElement> root(parser.parse(file, 2048));
    std::fclose(file);
    ASSERT_NE(root, nullptr);
    EffectTree back;
    back.setXML(*root);
    EXPECT_EQ(back.currentStackId(), tree->stackId(1));
    EXPECT_EQ(back.stackName(back.currentStackId()), "Grade & <fix>");
    EXPECT_EQ(namesOf(back), "C");
}
