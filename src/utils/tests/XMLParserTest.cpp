#include "utils/XMLParser.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"

namespace {

// A compact picture of a tree: name[attr=value,...]{text}(children,...).
std::string dump(const XMLElement* e)
{
    if (!e)
        return "null";
    std::string out = e->getName();
    if (!e->getAttributes().empty()) {
        out += '[';
        bool first = true;
        for (const auto& [name, value] : e->getAttributes()) {
            out += (first ? "" : ",") + name + "=" + value;
            first = false;
        }
        out += ']';
    }
    if (!e->getValue().empty())
        out += "{" + e->getValue() + "}";
    if (e->getNumChildren() > 0) {
        out += '(';
        for (int i = 0; i < e->getNumChildren(); ++i)
            out += (i ? "," : "") + dump(e->getChild(i));
        out += ')';
    }
    return out;
}

std::string parsed(const std::string& text, std::string* error = nullptr)
{
    XMLParser parser;
    std::unique_ptr<XMLElement> root(parser.parseString(text.c_str()));
    if (error)
        *error = parser.getError();
    return dump(root.get());
}

FILE* fileWith(const std::string& bytes)
{
    FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return file;
}

std::string writtenDocument(const XMLElement& root)
{
    char* buffer = nullptr;
    size_t length = 0;
    FILE* stream = open_memstream(&buffer, &length);
    XMLDocument::writeDocument(stream, &root);
    std::fclose(stream);
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

struct ProgressParser : XMLParser
{
    void reportProgress(int percent) override { reports.push_back(percent); }
    std::vector<int> reports;
};

} // namespace

TEST(XMLParser, ReadsWhatTheFormatAllows)
{
    struct Case
    {
        const char* text;
        const char* tree;
    };
    const Case cases[] = {
        {"<root/>", "root"},
        {"  \n<root a=\"1\" b='two'/>", "root[a=1,b=two]"},
        {"<r><a/><b>t</b></r>", "r(a,b{t})"},
        // prolog: declaration, comments, a document type with an internal subset
        {"<?xml version=\"1.0\"?>\n<!-- made by hand, a < b -->\n"
         "<!DOCTYPE r [\n  <!ELEMENT r (#PCDATA)>\n  <!-- inner -->\n  <!ENTITY e \"x>y\">\n]>\n<r>v</r>",
         "r{v}"},
        // comments between tags, also holding '>'
        {"<r><!-- one --><a/><!-- a > b --><b/>\n<!---->\n</r>", "r(a,b)"},
        {"<r><?pi data?><a/></r>", "r(a)"},
        // entities decoded once, left to right; others left as they stand
        {"<r a=\"&quot;&apos;&lt;&gt;&amp;\">&amp;lt; &#10; &bogus; &</r>", "r[a=\"'<>&]{&lt; &#10; &bogus; &}"},
        // white space before text is dropped, after it kept
        {"<r>  \n\t text  \n</r>", "r{text  \n}"},
        {"<r>\n    <![CDATA[  keep <&amp;>\n  lines]]>\n</r>", "r{  keep <&amp;>\n  lines}"},
        {"<r><![CDATA[a]]]]><![CDATA[>b]]></r>", "r{a]]>b}"},
        {"<r><![CDATA[]]></r>", "r"},
        {"<r><![CDATA[]]]></r>", "r{]}"},
        // unquoted values end at a blank, '/' or '>'
        {"<r a=1 b=2/>", "r[a=1,b=2]"},
        {"<r a=1>t</r>", "r[a=1]{t}"},
        {"<r a=>t</r>", "r[a=]{t}"},
        // attributes spread over lines, and white space in a close tag
        {"<r\n  a=\"1\"\n\tb=\"2\"\n/>", "r[a=1,b=2]"},
        {"<r a=\"1\"></r >", "r[a=1]"},
        // a repeated attribute: the last one wins
        {"<r a=\"1\" a=\"2\"/>", "r[a=2]"},
        // quoted values keep line feeds, '/' and '='
        {"<r a=\"x\ny/=z\"/>", "r[a=x\ny/=z]"},
        // nothing after the root is read
        {"<r/>garbage <<<", "r"},
        {"<r></r><other/>", "r"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(parsed(c.text, &error), c.tree) << c.text << "\n" << error;
    }
}

TEST(XMLParser, FailuresGiveTheirErrorText)
{
    struct Case
    {
        const char* text;
        const char* error; // exact, or a prefix when it ends in '*'
    };
    const Case cases[] = {
        {"<a><b></a>", "Expected close tag for \"b\" but got \"a\" (line 1)"},
        {"</a>", "Close tag for \"a\" without open tag (line 1)"},
        {"<a x = \"1\"/>", "Invalid attribute for tag \"a\" (line 1)"},
        {"<a x = \"1\" y=\"2\"/>", "Invalid attribute for tag \"a\" (line 1)"},
        {"<a x/>", "Invalid attribute for tag \"a\" (line 1)"},
        {"<a =\"1\"/>", "Invalid attribute for tag \"a\" (line 1)"},
        {"<a x=\"1/>", "Invalid attribute for tag \"a\" (line 1)"},
        {"<a x=1", "Malformed tag \"<a x=1\" (line 1)"},
        {"<a>text</a", "Malformed tag \"</a\" (line 1)"},
        {"<a>\n<b>\n", "Expected \"<\" but got \"\" (line 3)"},
        {"<a>\n  <b/>text</a>", "Expected \"<\" but got \"t\" (line 2)"},
        {"x", "Expected \"<\" but got \"x\" (line 1)"},
        {"", "Expected \"<\" but got \"\" (line 1)"},
        {"   \n ", "Expected \"<\" but got \"\" (line 2)"},
        {"\n\n<a>\n</b>", "Expected close tag for \"a\" but got \"b\" (line 4)"},
        {"<>", "Malformed tag \"<>\"*"},
        {"<!DOCTYPE a < b>", "*"},
        {"<!DOCTYPE a", "*"},
        {"<?xml version=\"1.0\"", "*"},
        {"<!-- never closed", "*"},
        {"<a><![CDATA[abc", "*"},
        {"<a><!-- abc", "*"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(parsed(c.text, &error), "null") << c.text;
        const std::string expected = c.error;
        if (!expected.empty() && expected.back() == '*')
            EXPECT_EQ(error.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1)) << c.text;
        else
            EXPECT_EQ(error, expected) << c.text;
        EXPECT_FALSE(error.empty()) << c.text;
    }
}

// A '>' inside a quoted value does not end the tag, whichever quote holds
// it, and whatever piece of the file the read buffer holds at the time.
TEST(XMLParser, QuotedValuesMayHoldTheTagEnd)
{
    struct Case
    {
        const char* text;
        const char* tree;
    };
    const Case cases[] = {
        {"<r a=\"x>y\"/>", "r[a=x>y]"},
        {"<r a='x>y'/>", "r[a=x>y]"},
        {"<r a=\"'>'\" b='\">\"'>t</r>", "r[a='>',b=\">\"]{t}"},
        {"<r><c a=\">>\">v</c><d b='x>'/></r>", "r(c[a=>>]{v},d[b=x>])"},
        {"<r\n a=\"1\n>\n2\"\n/>", "r[a=1\n>\n2]"},
        // a quote elsewhere in a tag opens nothing
        {"<r a=x'y>t'</r>", "r[a=x'y]{t'}"},
        // a '<' (which no value may hold) in a value is read as before
        {"<r a=\"1<2\">t</r>", "r[a=1<2]{t}"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(parsed(c.text, &error), c.tree) << c.text << "\n" << error;
        for (int bufferSize : {1, 2, 3, 5, 7, 64}) {
            FILE* file = fileWith(c.text);
            XMLParser parser;
            std::unique_ptr<XMLElement> root(parser.parse(file, bufferSize));
            EXPECT_EQ(dump(root.get()), c.tree) << c.text << " in pieces of " << bufferSize << ": "
                                                << parser.getError();
            std::fclose(file);
        }
    }

    // A value that never closes is still refused, on the line it stands on.
    const Case refused[] = {
        {"<a x=\"1>2", "Invalid attribute for tag \"a\" (line 1)"},
        {"<a\n x='1>\n2\n<b/>", "Invalid attribute for tag \"a\" (line 2)"},
    };
    for (const Case& c : refused) {
        std::string error;
        EXPECT_EQ(parsed(c.text, &error), "null") << c.text;
        EXPECT_EQ(error, c.tree) << c.text;
    }
}

TEST(XMLParser, ErrorLineNumbersIgnoreTheLocale)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 not installed";
    std::string text = "<a>";
    text.append(1233, '\n');
    text += "</b>";
    std::string error;
    parsed(text, &error);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(error, "Expected close tag for \"a\" but got \"b\" (line 1234)");
}

TEST(XMLParser, NestingIsBounded)
{
    std::string ok;
    for (int i = 0; i < XMLParser::kMaxDepth; ++i)
        ok += "<a>";
    for (int i = 0; i < XMLParser::kMaxDepth; ++i)
        ok += "</a>";
    XMLParser parser;
    std::unique_ptr<XMLElement> root(parser.parseString(ok.c_str()));
    ASSERT_NE(root, nullptr) << parser.getError();

    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    root.reset(parser.parseString(deep.c_str()));
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(parser.getError().rfind("Elements nested too deeply", 0), 0u) << parser.getError();
}

TEST(XMLParser, FileStandsAfterTheRootAndLinesContinue)
{
    const std::string text = "<?xml version=\"1.0\"?>\n\n<first>\n  <x/>\n</first>TAIL\n<second>\n</third>";
    for (int bufferSize : {1, 9, 64, 2048}) {
        FILE* file = fileWith(text);
        XMLParser parser;
        std::unique_ptr<XMLElement> first(parser.parse(file, bufferSize));
        ASSERT_NE(first, nullptr) << bufferSize << ": " << parser.getError();
        EXPECT_EQ(dump(first.get()), "first(x)");
        char tail[5] = {};
        ASSERT_EQ(std::fread(tail, 1, 4, file), 4u);
        EXPECT_STREQ(tail, "TAIL") << bufferSize;

        // The second document continues the count of the same file.
        std::unique_ptr<XMLElement> second(parser.parse(file, bufferSize));
        EXPECT_EQ(second, nullptr);
        EXPECT_EQ(parser.getError(), "Expected close tag for \"second\" but got \"third\" (line 7)") << bufferSize;
        std::fclose(file);
    }
}

TEST(XMLParser, FileAndStringAgreeForEveryBufferSize)
{
    XMLElement root("project");
    root.setAttribute("name", "shot \"A\" & 'B'");
    for (int i = 0; i < 40; ++i) {
        XMLElement* node = new XMLElement("node", i % 3 ? "value " + std::to_string(i) : "<<<&&&>>>]]>");
        node->setAttribute("id", std::to_string(i));
        node->addChild(new XMLElement("child"));
        root.addChild(node);
    }
    const std::string text = writtenDocument(root);
    const std::string expected = dump(&root);
    EXPECT_EQ(parsed(text), expected);
    for (int bufferSize : {0, 1, 10, 63, 64, 65, 100, 2048, 1 << 20}) {
        FILE* file = fileWith(text);
        XMLParser parser;
        std::unique_ptr<XMLElement> back(parser.parse(file, bufferSize));
        EXPECT_EQ(dump(back.get()), expected) << bufferSize << ": " << parser.getError();
        EXPECT_EQ(std::ftell(file), static_cast<long>(text.size()) - 1); // the root's '>' ends the read
        std::fclose(file);
    }
}

TEST(XMLParser, ReportsProgressFromZeroToHundred)
{
    std::string text = "<r>";
    for (int i = 0; i < 500; ++i)
        text += "<item n=\"" + std::to_string(i) + "\">some text</item>\n";
    text += "</r>";
    FILE* file = fileWith(text);
    ProgressParser parser;
    std::unique_ptr<XMLElement> root(parser.parse(file, 2048));
    std::fclose(file);
    ASSERT_NE(root, nullptr);
    ASSERT_GE(parser.reports.size(), 4u);
    EXPECT_EQ(parser.reports.front(), 0);
    EXPECT_EQ(parser.reports.back(), 100);
    for (size_t i = 1; i < parser.reports.size(); ++i) {
        EXPECT_LE(parser.reports[i - 1], parser.reports[i]);
        EXPECT_LE(parser.reports[i], 100);
    }
    EXPECT_GT(parser.reports[parser.reports.size() - 2], 50); // a read late in the file

    ProgressParser stringParser;
    root.reset(stringParser.parseString(text.c_str()));
    EXPECT_EQ(stringParser.reports, (std::vector<int>{0, 100}));
}

TEST(XMLParser, ParserIsReusableAfterFailure)
{
    XMLParser parser;
    EXPECT_EQ(parser.parseString("<a><b><c>"), nullptr);
    std::unique_ptr<XMLElement> root(parser.parseString("<a><b/></a>"));
    EXPECT_EQ(dump(root.get()), "a(b)");
    // The error text of the earlier failure is still there.
    EXPECT_EQ(parser.getError(), "Expected \"<\" but got \"\" (line 1)");
    EXPECT_EQ(parser.parse(nullptr, 2048), nullptr);
    EXPECT_EQ(parser.parseString(nullptr), nullptr);
}

// Cut and mutated documents must give a clean failure or a tree, never a
// crash, a hang or a leak (run under the address sanitizer to see the last).
TEST(XMLParser, SurvivesTruncatedAndMutatedInput)
{
    XMLElement root("root");
    root.setAttribute("a", "x'y\"z");
    XMLElement* group = new XMLElement("group", "text & more");
    group->addChild(new XMLElement("cdata", "<<<>>> ]]> end"));
    group->addChild(new XMLElement("empty"));
    root.addChild(group);
    const std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE root [<!ENTITY e \"v\">]>\n<!-- c -->\n"
                             + writtenDocument(root).substr(writtenDocument(root).find("\n\n") + 2);
    ASSERT_EQ(parsed(text), dump(&root));

    for (size_t length = 0; length < text.size(); ++length) {
        const std::string cut = text.substr(0, length);
        std::string error;
        if (parsed(cut, &error) == "null") {
            EXPECT_FALSE(error.empty()) << length;
        }
        FILE* file = fileWith(cut);
        XMLParser parser;
        delete parser.parse(file, 16);
        std::fclose(file);
    }

    std::mt19937 random(20240601);
    const char alphabet[] = "<>/=\"'&;![]-? \n\tCDATAa\x01\xff";
    for (int round = 0; round < 20000; ++round) {
        std::string mutated = text;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits && !mutated.empty(); ++e) {
            const size_t pos = random() % mutated.size();
            const char c = alphabet[random() % (sizeof(alphabet) - 1)];
            switch (random() % 3) {
            case 0: mutated[pos] = c; break;
            case 1: mutated.insert(pos, 1, c); break;
            default: mutated.erase(pos, 1); break;
            }
        }
        std::string error;
        if (parsed(mutated, &error) == "null") {
            EXPECT_FALSE(error.empty()) << mutated;
        }
    }
}

// Documents written by Python's xml.etree and xml.dom.minidom read back with
// the same names, attributes and texts.
TEST(XMLParser, ReadsDocumentsWrittenByPython)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 not found";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString etreePath = dir.filePath(QStringLiteral("etree.xml"));
    const QString minidomPath = dir.filePath(QStringLiteral("minidom.xml"));
    const char* script = R"PY(
import sys
import xml.etree.ElementTree as ET
from xml.dom import minidom

root = ET.Element("scene", {"name": "shot <1> & \"2\"", "fps": "23.976"})
cam = ET.SubElement(root, "camera", {"id": "cam'1"})
ET.SubElement(cam, "focal").text = "35.5"
ET.SubElement(cam, "note").text = "a < b && c > d"
ET.SubElement(root, "empty")
root.append(ET.Comment(" written by etree "))
ET.ElementTree(root).write(sys.argv[1], encoding="UTF-8", xml_declaration=True)

doc = minidom.Document()
top = doc.createElement("settings")
doc.appendChild(doc.createComment(" prolog comment "))
doc.appendChild(top)
item = doc.createElement("item")
item.setAttribute("key", "it's")
item.appendChild(doc.createCDATASection("  <raw> & 'kept'\nline two"))
top.appendChild(item)
top.appendChild(doc.createComment(" between > tags "))
label = doc.createElement("label")
label.appendChild(doc.createTextNode("caf\u00e9 & bar"))
top.appendChild(label)
with open(sys.argv[2], "wb") as f:
    f.write(doc.toprettyxml(indent="  ", encoding="UTF-8"))
)PY";
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), etreePath, minidomPath});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    auto readFile = [](const QString& path) {
        FILE* file = std::fopen(path.toUtf8().constData(), "r");
        XMLParser parser;
        std::unique_ptr<XMLElement> root(parser.parse(file, 2048));
        std::fclose(file);
        EXPECT_NE(root, nullptr) << parser.getError();
        return root;
    };

    std::unique_ptr<XMLElement> scene = readFile(etreePath);
    EXPECT_EQ(dump(scene.get()),
              "scene[fps=23.976,name=shot <1> & \"2\"](camera[id=cam'1](focal{35.5},note{a < b && c > d}),empty)");

    std::unique_ptr<XMLElement> settings = readFile(minidomPath);
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->getNumChildren(), 2);
    EXPECT_EQ(settings->getChild(0)->getAttribute("key"), "it's");
    EXPECT_EQ(settings->getChild(0)->getValue(), "  <raw> & 'kept'\nline two");
    // Bytes are passed through, not re-encoded.
    EXPECT_EQ(settings->getChild(1)->getValue(), "caf\xc3\xa9 & bar");
}
