#include "utils/EnvironmentFile.h"

#include "utils/FileLocations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class EnvironmentFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        root = root_.path().toStdString();
        systemDir = root + "/system/";
        appDir = root + "/app/";
        userDir = root + "/data/kolvane/";
        for (const std::string& d : {systemDir, appDir, userDir})
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(d)));
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("ORBELUND_SYS_DIR", systemDir.c_str(), 1);
        setenv("KOLVANE_APP_DIR", appDir.c_str(), 1);
        FileLocations::clearCachedDirectories();
        for (const char* name : names)
            unsetenv(name);
    }

    void TearDown() override
    {
        for (const char* name : names)
            unsetenv(name);
        unsetenv("ORBELUND_SYS_DIR");
        unsetenv("KOLVANE_APP_DIR");
        FileLocations::clearCachedDirectories();
    }

    static void write(const std::string& folder, const std::string& text)
    {
        std::ofstream out(folder + "environment.txt", std::ios::binary);
        out << text;
    }

    static std::string value(const char* name)
    {
        const char* v = std::getenv(name);
        return v ? v : "<unset>";
    }

    static constexpr const char* names[] = {"KVE_KEY", "KVE_A", "KVE_B", "KVE_C", "KVE_D", "KVE_TAB", "KVE_LONG",
                                            "KVE_TAIL", "KVE_SHELL", "KVE_LAYER", "KVE_SYS", "KVE_APP", "KVE_LAST"};

    QTemporaryDir root_;
    std::string root, systemDir, appDir, userDir;
};

} // namespace

TEST_F(EnvironmentFileTest, LinesGiveNameAndValue)
{
    const std::string longValue(2000, 'v');
    write(userDir,
          "KVE_KEY = some value\n"
          "KVE_A=B=C\n"
          "KVE_B=\n"
          "KVE_C\n"
          "=orphan\n"
          "  \t KVE_TAB\t=\t spaced out \t\r\n"
          "KVE_LONG=" + longValue + "KVE_TAIL=cut\n"
          "KVE_SHELL=$(touch " + root + "/ran) `touch " + root + "/ran`; $HOME\n"
          "KVE_LAST=no line end");
    setenv("KVE_D", "kept", 1);
    write(systemDir, "KVE_D=\n");

    readEnvironmentFile();

    EXPECT_EQ(value("KVE_KEY"), "some value");
    EXPECT_EQ(value("KVE_A"), "B");
    EXPECT_EQ(value("KVE_B"), "<unset>");
    EXPECT_EQ(value("KVE_C"), "<unset>");
    EXPECT_EQ(value("KVE_D"), "kept");
    EXPECT_EQ(value("KVE_TAB"), "spaced out");
    // A long line is one setting, not several pieces.
    EXPECT_EQ(value("KVE_LONG"), longValue + "KVE_TAIL");
    EXPECT_EQ(value("KVE_TAIL"), "<unset>");
    // Values are data: nothing in them is run or expanded.
    EXPECT_EQ(value("KVE_SHELL"), "$(touch " + root + "/ran) `touch " + root + "/ran`; $HOME");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(root + "/ran")));
    EXPECT_EQ(value("KVE_LAST"), "no line end");
}

TEST_F(EnvironmentFileTest, UserWinsOverApplicationWhichWinsOverSystem)
{
    write(systemDir, "KVE_LAYER=system\nKVE_SYS=s\nKVE_APP=system\n");
    write(appDir, "KVE_LAYER=application\nKVE_APP=application\n");
    write(userDir, "KVE_LAYER=user\n");

    readEnvironmentFile();

    EXPECT_EQ(value("KVE_LAYER"), "user");
    EXPECT_EQ(value("KVE_APP"), "application");
    EXPECT_EQ(value("KVE_SYS"), "s");
}

TEST_F(EnvironmentFileTest, MissingAndUnreadableFilesArePassedOver)
{
    // Only the application folder has a file; the user's "file" is a folder.
    write(appDir, "KVE_APP=here\n");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(userDir + "environment.txt")));

    readEnvironmentFile();

    EXPECT_EQ(value("KVE_APP"), "here");
}

TEST_F(EnvironmentFileTest, BinaryGarbageDoesNotStopLaterLines)
{
    std::string junk;
    for (int i = 0; i < 4096; ++i)
        junk += static_cast<char>((i * 131 + 7) % 256);
    write(userDir, junk + "\nKVE_LAST=after junk\n");

    readEnvironmentFile();

    EXPECT_EQ(value("KVE_LAST"), "after junk");
}
