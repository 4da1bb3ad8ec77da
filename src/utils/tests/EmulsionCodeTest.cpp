#include "utils/EmulsionCode.h"
#include "utils/FileLocations.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string entry(const std::string& manufacturer, const std::string& emulsion, const std::string& code,
                  const char* description = nullptr)
{
    std::string text = "<emulsionCode>";
    if (!manufacturer.empty())
        text += "<manufacturer>" + manufacturer + "</manufacturer>";
    if (!emulsion.empty())
        text += "<emulsion>" + emulsion + "</emulsion>";
    if (!code.empty())
        text += "<code>" + code + "</code>";
    if (description)
        text += std::string("<description>") + description + "</description>";
    return text + "</emulsionCode>";
}

void put(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

} // namespace

TEST(EmulsionCode, LaterFilesReplaceEntriesAndSkipWhatTheyCannotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string first = dir.path().toStdString() + "/a.xml";
    const std::string second = dir.path().toStdString() + "/b.xml";
    const std::string third = dir.path().toStdString() + "/c.xml";
    const std::string fourth = dir.path().toStdString() + "/d.xml";
    put(first, "<filmEmulsionCodes>" + entry("1", "2", "OLD", "Old stock") + entry("1", "3", "KEEP") + "<other/>"
                   + entry("1", "", "NO EMULSION") + entry("x", "4", "BAD NUMBER") + entry("1", "5", "")
                   + "</filmEmulsionCodes>");
    put(second, "<filmEmulsionCodes>" + entry("1", "2", "NEW", "New stock") + "</filmEmulsionCodes>");
    put(third, "<otherRoot>" + entry("9", "9", "WRONG ROOT") + "</otherRoot>");
    put(fourth, "<filmEmulsionCodes>" + entry("7", "7", "CUT"));

    const std::vector<EmulsionCode> codes =
        readEmulsionCodes({first, dir.path().toStdString() + "/missing.xml", second, third, fourth});
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0].manufacturer, 1);
    EXPECT_EQ(codes[0].emulsion, 3);
    EXPECT_EQ(codes[0].code, "KEEP");
    EXPECT_EQ(codes[0].description, "");
    EXPECT_EQ(codes[1].emulsion, 2);
    EXPECT_EQ(codes[1].code, "NEW");
    EXPECT_EQ(codes[1].description, "New stock");
}

TEST(EmulsionCode, ProgramWideListComesFromTheThreeFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    const std::string system = root + "/system", application = root + "/application", data = root + "/data";
    for (const std::string& folder : {system, application, data + "/kolvane", root + "/home"})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    setenv("ORBELUND_SYS_DIR", system.c_str(), 1);
    setenv("KOLVANE_APP_DIR", application.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("HOME", (root + "/home").c_str(), 1);
    FileLocations::setAppTitle("Kolvane 2026.1");
    FileLocations::clearCachedDirectories();

    put(system + "/filmEmulsionCodes.xml",
        "<filmEmulsionCodes>" + entry("1", "2", "S12", "System 1/2") + entry("1", "3", "S13", "System 1/3")
            + "</filmEmulsionCodes>");
    put(application + "/filmEmulsionCodes.xml",
        "<filmEmulsionCodes>" + entry("1", "2", "A12", "Application 1/2") + "</filmEmulsionCodes>");
    put(data + "/kolvane/filmEmulsionCodes.xml",
        "<filmEmulsionCodes>" + entry("5", "6", "U56", "User 5/6") + "</filmEmulsionCodes>");

    const std::vector<EmulsionCode>& codes = getEmulsionCodes();
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[0].code, "S13");
    EXPECT_EQ(codes[1].code, "A12");
    EXPECT_EQ(codes[2].code, "U56");
    EXPECT_EQ(getEmulsionDescription(1, 2), "Application 1/2");
    EXPECT_EQ(getEmulsionDescription(5, 6), "User 5/6");
    EXPECT_EQ(getEmulsionDescription(6, 5), "????");

    // Read once: later changes to the files are not seen.
    put(data + "/kolvane/filmEmulsionCodes.xml", "<filmEmulsionCodes/>");
    EXPECT_EQ(getEmulsionDescription(5, 6), "User 5/6");
    EXPECT_EQ(&getEmulsionCodes(), &codes);
}
