#include "utils/DirectoryList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QTemporaryDir>

#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

TEST(DirectoryList, StoresOneFolderPerKey)
{
    DirectoryList list;
    EXPECT_EQ(list.getDirectory("projectPath"), "");
    list.setDirectory("projectPath", "/shows/a");
    list.setDirectory("projectPath", "/shows/b");
    list.setDirectory("lensPath", "/lenses");
    EXPECT_EQ(list.getDirectory("projectPath"), "/shows/b");
    EXPECT_EQ(list.getDirectory("lensPath"), "/lenses");
    EXPECT_EQ(list.getDirectory("cachePath"), "");
}

TEST(DirectoryList, EmptyListGivesNoElement)
{
    DirectoryList list;
    EXPECT_EQ(list.getXML(), nullptr);
    list.setDirectory("projectPath", "/x");
    EXPECT_TRUE(list.setXML(XMLElement("directoryList")));
    EXPECT_EQ(list.getDirectory("projectPath"), "");
    EXPECT_EQ(list.getXML(), nullptr);
}

TEST(DirectoryList, ElementListsKeysInOrder)
{
    DirectoryList list;
    list.setDirectory("b", "/two");
    list.setDirectory("a", "/one & <more>");
    std::unique_ptr<XMLElement> element(list.getXML());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->getName(), "directoryList");
    EXPECT_TRUE(element->getAttributes().empty());
    ASSERT_EQ(element->getNumChildren(), 2);
    EXPECT_EQ(element->getChild(0)->getName(), "a");
    EXPECT_EQ(element->getChild(0)->getValue(), "/one & <more>");
    EXPECT_EQ(element->getChild(1)->getName(), "b");
}

TEST(DirectoryList, ReadingReplacesTheWholeList)
{
    DirectoryList list;
    list.setDirectory("stale", "/old");

    XMLElement other("directories");
    other.addChild(new XMLElement("projectPath", "/p"));
    EXPECT_FALSE(list.setXML(other));
    EXPECT_EQ(list.getDirectory("stale"), "");
    EXPECT_EQ(list.getDirectory("projectPath"), "");

    XMLElement element("directoryList");
    element.addChild(new XMLElement("lensPath", "/first"));
    element.addChild(new XMLElement("projectPath", "/p"));
    element.addChild(new XMLElement("lensPath", "/second"));
    EXPECT_TRUE(list.setXML(element));
    EXPECT_EQ(list.getDirectory("lensPath"), "/second");
    EXPECT_EQ(list.getDirectory("projectPath"), "/p");
}

TEST(DirectoryList, SurvivesTheFileRoundTrip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("directoryList.xml")).toStdString();

    DirectoryList saved;
    saved.setDirectory("projectPath", "/shows/caf\xc3\xa9 \"night\"");
    saved.setDirectory("trackerPath", "/data/trackers");
    XMLDocument document;
    document.setRootElement(saved.getXML());
    ASSERT_TRUE(document.writeFile(path));

    FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    XMLParser parser;
    std::unique_ptr<XMLElement> root(parser.parse(file, 2048));
    std::fclose(file);
    ASSERT_NE(root, nullptr) << parser.getError();

    DirectoryList loaded;
    ASSERT_TRUE(loaded.setXML(*root));
    EXPECT_EQ(loaded.getDirectory("projectPath"), "/shows/caf\xc3\xa9 \"night\"");
    EXPECT_EQ(loaded.getDirectory("trackerPath"), "/data/trackers");
}
