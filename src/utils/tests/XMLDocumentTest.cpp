#include "utils/XMLDocument.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "testsupport/ConcurrentSaves.h"
#include "testsupport/FileTestFolder.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

namespace {

// Keeps the log of failed saves out of the user's folders.
auto* const testFolder = FileTestFolder::install();

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n\n";

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

bool exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::string documentText(const XMLDocument& document)
{
    char* buffer = nullptr;
    size_t length = 0;
    FILE* stream = open_memstream(&buffer, &length);
    EXPECT_TRUE(document.write(stream));
    std::fclose(stream);
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

// A tree with every shape the writer knows: attributes that need escaping,
// inline text, CDATA (also holding "]]>"), text next to children, nesting.
XMLElement* richTree()
{
    XMLElement* root = new XMLElement("project", "notes before the nodes");
    root->setAttribute("name", "shot \"12\" isn't <final> & done");
    root->setAttribute("fps", "23.976");
    XMLElement* node = new XMLElement("node", "trailing blanks   ");
    node->setAttribute("id", "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    node->addChild(new XMLElement("script", "if (a < b && c > d) { s = \"x\"; }"));
    node->addChild(new XMLElement("tricky", "a]]>b <<<>>>"));
    node->addChild(new XMLElement("empty"));
    root->addChild(node);
    XMLElement* group = new XMLElement("group");
    group->addChild(new XMLElement("path", "/footage/caf\xc3\xa9/plate.####.exr"));
    root->addChild(group);
    return root;
}

} // namespace

TEST(XMLDocument, WritesTheDeclarationThenTheRoot)
{
    XMLDocument document;
    EXPECT_EQ(documentText(document), kDeclaration);
    XMLElement* root = new XMLElement("root");
    root->addChild(new XMLElement("child", "1"));
    document.setRootElement(root);
    EXPECT_EQ(document.getRootElement(), root);
    EXPECT_EQ(documentText(document), kDeclaration + "<root>\n    <child>1</child>\n</root>\n");
}

TEST(XMLDocument, WriteReadWriteGivesTheSameBytes)
{
    XMLDocument document;
    document.setRootElement(richTree());
    const std::string first = documentText(document);

    for (int generation = 0; generation < 3; ++generation) {
        XMLParser parser;
        XMLElement* back = parser.parseString(first.c_str());
        ASSERT_NE(back, nullptr) << parser.getError();
        XMLDocument again;
        again.setRootElement(back);
        EXPECT_EQ(documentText(again), first) << "generation " << generation;
    }
}

class XMLDocumentFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("settings.xml")).toStdString();
    }
    QTemporaryDir dir_;
    std::string path_;
};

TEST_F(XMLDocumentFile, SavesNewFileWithoutLeavingTemporary)
{
    XMLDocument document;
    document.setRootElement(new XMLElement("root", "v"));
    ASSERT_TRUE(document.writeFile(path_));
    EXPECT_EQ(readFile(path_), kDeclaration + "<root>v</root>\n");
    EXPECT_FALSE(exists(path_ + ".new"));

    // A file called NAME.new is the user's (or planted): never touched.
    writeBytes(path_ + ".new", "stale");
    document.setRootElement(new XMLElement("root", "w"));
    ASSERT_TRUE(document.writeFile(path_));
    EXPECT_EQ(readFile(path_), kDeclaration + "<root>w</root>\n");
    EXPECT_EQ(readFile(path_ + ".new"), "stale");
}

TEST_F(XMLDocumentFile, UnchangedDocumentLeavesFileUntouched)
{
    XMLDocument document;
    document.setRootElement(richTree());
    ASSERT_TRUE(document.writeFile(path_));

    // Age the file, then save what was read back from it.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), old, 0), 0);
    struct stat before;
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);

    FILE* file = std::fopen(path_.c_str(), "r");
    XMLParser parser;
    XMLElement* back = parser.parse(file, 2048);
    std::fclose(file);
    ASSERT_NE(back, nullptr) << parser.getError();
    XMLDocument reread;
    reread.setRootElement(back);
    ASSERT_TRUE(reread.writeFile(path_));

    struct stat after;
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(exists(path_ + ".new"));

    // A change replaces the file, keeping its permissions.
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    back->setAttribute("fps", "25");
    ASSERT_TRUE(reread.writeFile(path_));
    EXPECT_NE(readFile(path_).find("fps=\"25\""), std::string::npos);
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_NE(after.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    EXPECT_FALSE(exists(path_ + ".new"));
}

TEST_F(XMLDocumentFile, FailedSaveKeepsTheOldFile)
{
    XMLDocument document;
    document.setRootElement(new XMLElement("root"));
    EXPECT_FALSE(document.writeFile(dir_.filePath(QStringLiteral("missing/settings.xml")).toStdString()));
    EXPECT_FALSE(document.writeFile(""));

    // A document larger than the process may write: the write fails part way.
    XMLElement* big = new XMLElement("root");
    for (int i = 0; i < 2000; ++i)
        big->addChild(new XMLElement("entry", std::string(40, 'x')));
    document.setRootElement(big);
    const std::string oldText = kDeclaration + "<root>old</root>\n";
    writeBytes(path_, oldText);
    const std::string fresh = dir_.filePath(QStringLiteral("fresh.xml")).toStdString();

    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 16384;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool replaced = document.writeFile(path_);
    const bool created = document.writeFile(fresh);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(replaced);
    EXPECT_EQ(readFile(path_), oldText);
    EXPECT_FALSE(exists(path_ + ".new"));
    EXPECT_FALSE(created);
    EXPECT_FALSE(exists(fresh)); // no half-written file under the name
    EXPECT_FALSE(exists(fresh + ".new"));

    EXPECT_TRUE(document.writeFile(path_));
    EXPECT_GT(readFile(path_).size(), 16384u);
}

TEST_F(XMLDocumentFile, SavedFileReadsBackInPython)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 not found";
    XMLDocument document;
    document.setRootElement(richTree());
    ASSERT_TRUE(document.writeFile(path_));

    // Every element as name, sorted attributes, stripped text (CDATA sections
    // joined, or the text nodes when there is none), one per line.
    const char* script = R"PY(
import sys
from xml.dom import minidom
def walk(e, depth, out):
    cdata = "".join(c.data for c in e.childNodes if c.nodeType == c.CDATA_SECTION_NODE)
    text = cdata if cdata else "".join(c.data for c in e.childNodes if c.nodeType == c.TEXT_NODE)
    attrs = ",".join("%s=%s" % kv for kv in sorted(e.attributes.items()))
    out.append("%s%s[%s]{%s}" % ("." * depth, e.tagName, attrs, text.strip()))
    for c in e.childNodes:
        if c.nodeType == c.ELEMENT_NODE:
            walk(c, depth + 1, out)
out = []
walk(minidom.parse(sys.argv[1]).documentElement, 0, out)
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)PY";
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), QString::fromStdString(path_)});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput().toStdString(),
              "project[fps=23.976,name=shot \"12\" isn't <final> & done]{notes before the nodes}\n"
              ".node[id=6ba7b810-9dad-11d1-80b4-00c04fd430c8]{trailing blanks}\n"
              "..script[]{if (a < b && c > d) { s = \"x\"; }}\n"
              "..tricky[]{a]]>b <<<>>>}\n"
              "..empty[]{}\n"
              ".group[]{}\n"
              "..path[]{/footage/caf\xc3\xa9/plate.####.exr}\n");
}

TEST(XMLDocument, LeadingBlanksSurviveOnlyInCData)
{
    // Inline text loses its leading white space on reading; a value with
    // enough special characters to go into CDATA keeps it.
    XMLElement root("root");
    root.addChild(new XMLElement("inline", "  x & y"));
    root.addChild(new XMLElement("cdata", "  <<<>>> "));
    QByteArray bytes;
    QString error;
    ASSERT_TRUE(xmlToByteArray(root, bytes, error));
    XMLElement* back = nullptr;
    ASSERT_TRUE(xmlFromByteArray(bytes, back, error));
    std::unique_ptr<XMLElement> owned(back);
    EXPECT_EQ(back->findChild("inline")->getValue(), "x & y");
    EXPECT_EQ(back->findChild("cdata")->getValue(), "  <<<>>> ");

    // From then on the tree is stable.
    QByteArray again;
    ASSERT_TRUE(xmlToByteArray(*back, again, error));
    XMLElement* third = nullptr;
    ASSERT_TRUE(xmlFromByteArray(again, third, error));
    std::unique_ptr<XMLElement> ownedThird(third);
    QByteArray last;
    ASSERT_TRUE(xmlToByteArray(*third, last, error));
    EXPECT_EQ(last, again);
}

TEST(XMLDocument, ByteArraysHoldWholeDocuments)
{
    std::unique_ptr<XMLElement> tree(richTree());
    QByteArray bytes;
    QString error;
    ASSERT_TRUE(xmlToByteArray(*tree, bytes, error));
    XMLDocument document;
    document.setRootElement(new XMLElement(*tree));
    EXPECT_EQ(bytes.toStdString(), documentText(document));

    XMLElement* back = nullptr;
    ASSERT_TRUE(xmlFromByteArray(bytes, back, error));
    std::unique_ptr<XMLElement> owned(back);
    QByteArray again;
    ASSERT_TRUE(xmlToByteArray(*back, again, error));
    EXPECT_EQ(again, bytes);

    for (const char* bad : {"", "<root>", "<a></b>", "not xml"}) {
        back = reinterpret_cast<XMLElement*>(&document); // must be reset
        error.clear();
        EXPECT_FALSE(xmlFromByteArray(QByteArray(bad), back, error)) << bad;
        EXPECT_EQ(back, nullptr);
        EXPECT_EQ(error, QStringLiteral("Failed to parse byte array"));
    }
}

TEST(XMLDocument, FileDigestIsLowerCaseMd5)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("abc")).toStdString();
    writeBytes(path, "abc");
    EXPECT_EQ(XMLDocument::fileDigest(path), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(XMLDocument::fileDigest(path + ".missing"), "");
}

// Two documents of different lengths saved into one file by two threads, or
// two processes, at once: every read finds one of them whole, never one
// with the other's bytes appended or mixed in.
TEST_F(XMLDocumentFile, ConcurrentSavesLeaveOneWholeDocument)
{
    std::string texts[2];
    std::unique_ptr<XMLDocument> documents[2];
    for (int w = 0; w < 2; ++w) {
        XMLElement* root = new XMLElement("root");
        for (int i = 0; i < (w == 0 ? 40 : 400); ++i)
            root->addChild(new XMLElement("entry", std::string(size_t(30 + w), char('a' + w))));
        documents[w] = std::make_unique<XMLDocument>();
        documents[w]->setRootElement(root);
        texts[w] = documentText(*documents[w]);
    }
    ASSERT_TRUE(documents[0]->writeFile(path_));
    const auto check = [&]() -> std::string {
        const std::string text = readFile(path_);
        if (text == texts[0] || text == texts[1])
            return std::string();
        return "a read of " + std::to_string(text.size()) + " bytes is neither document";
    };
    for (const auto kind : {ConcurrentSaves::THREADS, ConcurrentSaves::PROCESSES}) {
        SCOPED_TRACE(kind == ConcurrentSaves::THREADS ? "threads" : "processes");
        const ConcurrentSaves result = ConcurrentSaves::run(
            kind, 200, [&](int writer, int) { return documents[writer]->writeFile(path_); }, check);
        EXPECT_EQ(result.failedSaves, 0);
        EXPECT_EQ(result.badReads, 0) << result.firstBad << " (" << result.reads << " reads)";
        EXPECT_GT(result.reads, 1);
    }
    const QStringList left = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(left, QStringList{QStringLiteral("settings.xml")});
}
