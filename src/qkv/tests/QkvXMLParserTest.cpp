#include "qkv/QkvXMLParser.h"
#include "utils/XMLElement.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

QCoreApplication& app()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's run-time folder goes to a private temporary one, not /tmp.
    static QTemporaryDir runtimeDir;
    qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    static int argc = 1;
    static char name[] = "QkvXMLParserTest";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own globals go away at exit before a static
    // application object would, and its teardown would then crash.
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    return *application;
}

std::vector<int> values(const QSignalSpy& spy)
{
    std::vector<int> out;
    for (const QList<QVariant>& arguments : spy)
        out.push_back(arguments.at(0).toInt());
    return out;
}

// A document big enough to need many refills of a 2048-byte buffer.
std::string bigDocument()
{
    std::string text = "<?xml version=\"1.0\"?>\n<Results>\n";
    for (int i = 0; i < 2000; ++i)
        text += "  <Frame index=\"" + std::to_string(i) + "\">rendered</Frame>\n";
    text += "</Results>\n";
    return text;
}

} // namespace

TEST(QkvXMLParser, RepeatedPercentagesAreEmittedOnce)
{
    app();
    QkvXMLParser parser;
    QSignalSpy spy(&parser, &QkvXMLParser::progress);
    for (int percent : {0, 0, 37, 37, 100})
        parser.reportProgress(percent);
    EXPECT_EQ(values(spy), (std::vector<int>{0, 37, 100}));

    // The last value survives into the next parse: 0 differs from 100 and is
    // reported again, a further 100 is not.
    spy.clear();
    for (int percent : {0, 100, 100})
        parser.reportProgress(percent);
    EXPECT_EQ(values(spy), (std::vector<int>{0, 100}));
    spy.clear();
    parser.reportProgress(100);
    EXPECT_TRUE(spy.isEmpty());
}

TEST(QkvXMLParser, ParsingAFileReportsRisingProgressToTheEnd)
{
    app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("results.xml").toStdString();
    const std::string text = bigDocument();
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), out), text.size());
        std::fclose(out);
    }

    QkvXMLParser parser;
    QSignalSpy spy(&parser, &QkvXMLParser::progress);
    FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::unique_ptr<XMLElement> root(parser.parse(in, 2048));
    std::fclose(in);
    ASSERT_TRUE(root) << parser.getError();
    EXPECT_EQ(root->getName(), "Results");

    const std::vector<int> seen = values(spy);
    ASSERT_GE(seen.size(), 10u) << "a file of many buffers reports along the way";
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LT(seen[i - 1], seen[i]) << "at report " << i;

    // A second parse with the same object starts again at 0.
    spy.clear();
    std::unique_ptr<XMLElement> again(parser.parseString("<A/>"));
    ASSERT_TRUE(again);
    EXPECT_EQ(values(spy), (std::vector<int>{0, 100}));
}

TEST(QkvXMLParser, FailedParseStillEndsAt100)
{
    app();
    QkvXMLParser parser;
    QSignalSpy spy(&parser, &QkvXMLParser::progress);
    std::unique_ptr<XMLElement> root(parser.parseString("<A><B></A>"));
    EXPECT_FALSE(root);
    EXPECT_FALSE(parser.getError().empty());
    EXPECT_EQ(values(spy), (std::vector<int>{0, 100}));
}

TEST(QkvXMLParser, MetaObjectCastYieldsTheParserPart)
{
    app();
    QkvXMLParser parser;
    QObject* object = &parser;
    void* part = object->qt_metacast("XMLParser");
    EXPECT_EQ(part, static_cast<void*>(static_cast<XMLParser*>(&parser)));
    EXPECT_EQ(object->qt_metacast("NoSuchClass"), nullptr);
}
