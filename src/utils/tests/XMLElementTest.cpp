#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string written(const XMLElement& element, int indent = 0)
{
    char* buffer = nullptr;
    size_t length = 0;
    FILE* stream = open_memstream(&buffer, &length);
    EXPECT_NE(stream, nullptr);
    const bool ok = element.writeXML(stream, indent);
    std::fclose(stream);
    std::string text(buffer, length);
    std::free(buffer);
    EXPECT_TRUE(ok);
    return text;
}

// Records the order in which elements are destroyed.
struct TracedElement : XMLElement
{
    TracedElement(const std::string& name, std::vector<std::string>& log)
        : XMLElement(name), log_(log)
    {
    }
    ~TracedElement() override { log_.push_back(getName()); }
    std::vector<std::string>& log_;
};

} // namespace

TEST(XMLElement, AttributesAreUniqueAndKeptInByteOrder)
{
    XMLElement e("node");
    e.setAttribute("b", "2");
    e.setAttribute("a", "1");
    e.setAttribute("B", "upper");
    e.setAttribute("a", "one");

    EXPECT_TRUE(e.hasAttribute("a"));
    EXPECT_FALSE(e.hasAttribute("c"));
    EXPECT_EQ(e.getAttribute("a"), "one");
    EXPECT_EQ(e.getAttribute("c"), "");

    std::vector<std::string> names;
    for (const auto& entry : e.getAttributes())
        names.push_back(entry.first);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b"}));
}

TEST(XMLElement, ChildrenAreOwnedAndRemovedWithoutDeleting)
{
    XMLElement parent("p");
    XMLElement* a = new XMLElement("a");
    XMLElement* b = new XMLElement("b");
    parent.addChild(a);
    parent.addChild(nullptr);
    parent.addChild(b);
    ASSERT_EQ(parent.getNumChildren(), 2);
    EXPECT_EQ(parent.getChild(0), a);
    EXPECT_EQ(parent.getChild(1), b);
    EXPECT_EQ(parent.getChild(2), nullptr);
    EXPECT_EQ(parent.getChild(-1), nullptr);

    XMLElement stranger("a");
    EXPECT_FALSE(parent.removeChild(&stranger));
    EXPECT_FALSE(parent.removeChild(nullptr));
    EXPECT_EQ(parent.getNumChildren(), 2);

    EXPECT_TRUE(parent.removeChild(a));
    ASSERT_EQ(parent.getNumChildren(), 1);
    EXPECT_EQ(parent.getChild(0), b);
    EXPECT_FALSE(parent.removeChild(a));
    delete a; // ownership came back to us
}

TEST(XMLElement, DestroysChildrenLastFirst)
{
    std::vector<std::string> log;
    {
        TracedElement* root = new TracedElement("root", log);
        TracedElement* first = new TracedElement("first", log);
        first->addChild(new TracedElement("first.1", log));
        first->addChild(new TracedElement("first.2", log));
        root->addChild(first);
        root->addChild(new TracedElement("second", log));
        delete static_cast<XMLElement*>(root);
    }
    // Each destructor body runs before the element's own children go.
    EXPECT_EQ(log, (std::vector<std::string>{"root", "second", "first", "first.2", "first.1"}));
}

TEST(XMLElement, FindChildSearchesPreOrderToTheGivenDepth)
{
    XMLElement root("root");
    XMLElement* first = new XMLElement("first");
    XMLElement* grandchild = new XMLElement("target", "deep");
    XMLElement* greatGrandchild = new XMLElement("leaf");
    grandchild->addChild(greatGrandchild);
    first->addChild(grandchild);
    root.addChild(first);
    XMLElement* second = new XMLElement("target", "shallow");
    root.addChild(second);

    EXPECT_EQ(root.findChild("target", 0), second);
    EXPECT_EQ(root.findChild("target", 1), grandchild); // below the first child, before the second
    EXPECT_EQ(root.findChild("first"), first);
    EXPECT_EQ(root.findChild("leaf", 1), nullptr);
    EXPECT_EQ(root.findChild("leaf", 2), greatGrandchild);
    EXPECT_EQ(root.findChild("missing", 10), nullptr);
    EXPECT_EQ(root.findChild("root", 10), nullptr);
}

TEST(XMLElement, CopiesAreDeepAndIndependent)
{
    XMLElement source("src", "text");
    source.setAttribute("k", "v");
    XMLElement* child = new XMLElement("child", "c");
    child->addChild(new XMLElement("grandchild"));
    source.addChild(child);

    XMLElement copy(source);
    ASSERT_EQ(copy.getNumChildren(), 1);
    EXPECT_NE(copy.getChild(0), child);
    child->setValue("changed");
    child->getChild(0)->setAttribute("x", "1");
    EXPECT_EQ(copy.getChild(0)->getValue(), "c");
    EXPECT_FALSE(copy.getChild(0)->getChild(0)->hasAttribute("x"));
    EXPECT_EQ(written(copy), "<src k=\"v\">text<child>c<grandchild/>\n    </child>\n</src>\n");

    XMLElement target("other");
    target.addChild(new XMLElement("old"));
    target = source;
    EXPECT_EQ(written(target), written(source));

    target = target;
    EXPECT_EQ(written(target), written(source));
}

TEST(XMLElement, AssignmentFromOwnDescendantCopiesBeforeDeleting)
{
    XMLElement root("root");
    XMLElement* child = new XMLElement("child", "kept");
    child->setAttribute("a", "1");
    child->addChild(new XMLElement("grandchild"));
    root.addChild(child);

    root = *child;
    EXPECT_EQ(written(root), "<child a=\"1\">kept<grandchild/>\n</child>\n");
}

TEST(XMLElement, WriterProducesTheFixedLayout)
{
    struct Case
    {
        const char* what;
        XMLElement element;
        int indent;
        const char* expected;
    };
    auto with = [](XMLElement e, std::initializer_list<std::pair<const char*, const char*>> attributes) {
        for (const auto& [name, value] : attributes)
            e.setAttribute(name, value);
        return e;
    };
    const std::vector<Case> cases = {
        {"empty", XMLElement("name"), 0, "<name/>\n"},
        {"empty, indented", XMLElement("name"), 3, "   <name/>\n"},
        {"attributes in byte order", with(XMLElement("name"), {{"b", "2"}, {"a", "1"}}), 0,
         "<name a=\"1\" b=\"2\"/>\n"},
        {"text", with(XMLElement("name", "text"), {{"a", "1"}}), 4, "    <name a=\"1\">text</name>\n"},
        {"escaped attribute", with(XMLElement("n"), {{"q", "\"it's\" <&>"}}), 0,
         "<n q=\"&quot;it&apos;s&quot; &lt;&amp;&gt;\"/>\n"},
        {"five specials inline", XMLElement("v", "<a> & 'b'"), 0, "<v>&lt;a&gt; &amp; &apos;b&apos;</v>\n"},
        {"six specials as CDATA", XMLElement("v", "  <a> && \"b\""), 0,
         "<v>\n    <![CDATA[  <a> && \"b\"]]>\n</v>\n"},
        {"CDATA indented", XMLElement("v", "<<<>>>"), 2, "  <v>\n      <![CDATA[<<<>>>]]>\n</v>\n"},
        {"CDATA holding its terminator", XMLElement("v", "x]]>y<<<<<"), 0,
         "<v>\n    <![CDATA[x]]]]><![CDATA[>y<<<<<]]>\n</v>\n"},
        {"text with spaces and line feeds", XMLElement("v", "a b\nc "), 0, "<v>a b\nc </v>\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.element, c.indent), c.expected) << c.what;
}

TEST(XMLElement, WriterNestsChildren)
{
    XMLElement root("root");
    root.setAttribute("version", "2");
    XMLElement* plain = new XMLElement("plain", "1.5");
    XMLElement* group = new XMLElement("group");
    group->addChild(new XMLElement("empty"));
    group->addChild(new XMLElement("cdata", "<<<>>>"));
    XMLElement* mixed = new XMLElement("mixed", "note");
    mixed->addChild(new XMLElement("a"));
    mixed->addChild(new XMLElement("b", "x"));
    root.addChild(plain);
    root.addChild(group);
    root.addChild(mixed);

    EXPECT_EQ(written(root),
              "<root version=\"2\">\n"
              "    <plain>1.5</plain>\n"
              "    <group>\n"
              "        <empty/>\n"
              "        <cdata>\n"
              "            <![CDATA[<<<>>>]]>\n"
              "</cdata>\n"
              "    </group>\n"
              "    <mixed>note<a/>\n"
              "        <b>x</b>\n"
              "    </mixed>\n"
              "</root>\n");
}

TEST(XMLElement, WriteFailureIsReported)
{
    XMLElement root("root", "text");
    root.addChild(new XMLElement("child"));
    FILE* readOnly = std::fopen("/dev/null", "r");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(root.writeXML(readOnly, 0));
    std::fclose(readOnly);
    EXPECT_FALSE(root.writeXML(nullptr, 0));
}
