#include "utils/FileLocations.h"

#include "KvVersion.h"
#include "utils/KvAssert.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Taken before any test changes it.
const std::string initialTitle = FileLocations::appTitle();

class FileLocationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        homePath_ = home_.path().toStdString();
        setenv("HOME", homePath_.c_str(), 1);
        setenv("XDG_DATA_HOME", (homePath_ + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (homePath_ + "/config").c_str(), 1);
        for (const char* name : {"ORBELUND_SYS_DIR", "KOLVANE_APP_DIR", "FOO-BAR_APP_DIR", "FOO_BAR_APP_DIR",
                                 "KVT_UNSET", "KVT_A", "KVT_B", "KVT_SELF"})
            unsetenv(name);
        reset();
    }

    void TearDown() override { reset(); }

    static void reset()
    {
        FileLocations::setAppTitle(initialTitle);
        FileLocations::clearCachedDirectories();
        FileLocations::clearFileTranslations();
        FileLocations::clearPathTranslators();
        for (const char* alias : {"project:", "cache:", "render:", "vault:", "x:", "y:", "z:"})
            while (FileLocations::removePathAlias(alias)) {
            }
    }

    QTemporaryDir home_;
    std::string homePath_;
};

} // namespace

TEST_F(FileLocationsTest, DefaultTitleIsNameAndVersionWithoutItsLastComponent)
{
    const std::string version = KV_APP_VERSION;
    EXPECT_EQ(initialTitle, std::string(KV_APP_NAME) + " " + version.substr(0, version.rfind('.')));
    EXPECT_EQ(FileLocations::appTitleLower(), "kolvane " + version.substr(0, version.rfind('.')));
    EXPECT_EQ(FileLocations::userDir(), homePath_ + "/data/kolvane/");
    EXPECT_EQ(FileLocations::documentsDir(), homePath_ + "/Documents/");
}

TEST_F(FileLocationsTest, SystemFolderFromTheEnvironmentEndsWithSeparatorAndIsCached)
{
    EXPECT_EQ(FileLocations::systemDir(), "/opt/The Orbelund/");
    EXPECT_EQ(FileLocations::appDir(), "/opt/The Orbelund/" + initialTitle + "/");

    // The default is not cached: a variable set afterwards counts.
    setenv("ORBELUND_SYS_DIR", "/apps", 1);
    EXPECT_EQ(FileLocations::systemDir(), "/apps/");
    EXPECT_EQ(FileLocations::appDir(), "/apps/" + initialTitle + "/");

    // Cached until asked to forget.
    setenv("ORBELUND_SYS_DIR", "/elsewhere/", 1);
    EXPECT_EQ(FileLocations::systemDir(), "/apps/");
    FileLocations::clearCachedDirectories();
    EXPECT_EQ(FileLocations::systemDir(), "/elsewhere/");
}

TEST_F(FileLocationsTest, ApplicationFolderVariableTriesTheDashedNameFirst)
{
    FileLocations::setAppTitle("Foo-Bar 1.0");
    setenv("FOO_BAR_APP_DIR", "/underscore", 1);
    EXPECT_EQ(FileLocations::appDir(), "/underscore/");

    FileLocations::clearCachedDirectories();
    setenv("FOO-BAR_APP_DIR", "/dashed/", 1);
    EXPECT_EQ(FileLocations::appDir(), "/dashed/");
    EXPECT_EQ(FileLocations::userDir(), homePath_ + "/data/foo-bar/");

    unsetenv("FOO-BAR_APP_DIR");
    unsetenv("FOO_BAR_APP_DIR");
}

TEST_F(FileLocationsTest, EmptyTitleIsReportedAndTheFolderStillComputed)
{
    FILE* report = std::tmpfile();
    ASSERT_NE(report, nullptr);
    kvSetAssertionStream(&report);
    FileLocations::setAppTitle("");
    setenv("ORBELUND_SYS_DIR", "/sys", 1);
    // The system folder followed by the (empty) title and a separator.
    EXPECT_EQ(FileLocations::appDir(), "/sys//");
    kvSetAssertionStream(nullptr);

    std::rewind(report);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, report), nullptr);
    std::fclose(report);
    EXPECT_NE(std::string(line).find("Assertion 'appTitle_!=\"\"' failed."), std::string::npos) << line;
}

TEST_F(FileLocationsTest, LocationCodesNameBaseFolderAndResourceFolder)
{
    setenv("ORBELUND_SYS_DIR", "/s", 1);
    setenv("KOLVANE_APP_DIR", "/a", 1);
    const std::string user = homePath_ + "/data/kolvane/";

    struct Case
    {
        int code;
        std::string folder;
    };
    const Case cases[] = {
        {FileLocations::LOC_DOCUMENTS, homePath_ + "/Documents/"},
        {FileLocations::LOC_USER, user},
        {FileLocations::LOC_SYSTEM, "/s/"},
        {FileLocations::LOC_APPLICATION, "/a/"},
        {4, "/s/preferences/"},
        {5, "/a/preferences/"},
        {6, user + "preferences/"},
        {9, user + "clip_templates/"},
        {10, "/s/safe_grids/"},
        {13, "/s/plugins/"},
        {14, "/a/plugins/"},
        {15, "/s/effects_stacks/"},
        {17, user + "effects_stacks/"},
        {18, "/s/devices/"},
        {19, "/a/devices/"},
        {20, "/s/test_objects/"},
        {25, user + "primitives/"},
        {27, "/a/macros/"},
        {31, user + "exports/"},
        {32, "/s/nodes/"},
        {35, "/s/camera_presets/"},
        {36, "/a/camera_presets/"},
        {37, user + "camera_presets/"},
        {38, ""},
        {-1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileLocations::getDirectory(c.code), c.folder) << "code " << c.code;

    // Every code from 4 to 37 names a resource folder below a base folder.
    for (int code = 4; code <= 37; ++code) {
        const std::string folder = FileLocations::getDirectory(code);
        const bool below = folder.rfind("/s/", 0) == 0 || folder.rfind("/a/", 0) == 0 || folder.rfind(user, 0) == 0;
        EXPECT_TRUE(below && folder.size() > 4 && folder.back() == '/') << code << " " << folder;
    }
}

TEST_F(FileLocationsTest, EnvironmentReferences)
{
    setenv("KVT_A", "/data", 1);
    setenv("KVT_B", "$(KVT_A)/b", 1);
    setenv("KVT_SELF", "x$(KVT_SELF)", 1);
    setenv("KVT_LOOP", "$(KVT_LOOP)", 1);

    struct Case
    {
        const char* path;
        const char* expanded;
    };
    const Case cases[] = {
        {"$(KVT_UNSET)/x", "$(KVT_UNSET)/x"},
        {"$()/x", "$()/x"},
        {"$(KVT_A/x", "$(KVT_A/x"},
        {"$(KVT_A)/x", "/data/x"},
        {"/top/$(KVT_A)/$(KVT_A)", "/top//data//data"},
        {"$(KVT_B)/c", "/data/b/c"},
        {"$(KVT_A)$(KVT_A", "/data$(KVT_A"},
        {"$(KVT_UNSET)$(KVT_A)", "$(KVT_UNSET)/data"},
        {"plain/path", "plain/path"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileLocations::expandPath(c.path), c.expanded) << c.path;

    // A variable that names itself must not expand forever.
    const std::string self = FileLocations::expandPath("$(KVT_SELF)");
    EXPECT_EQ(self.find("x"), 0u);
    EXPECT_LT(self.size(), 100000u);
    EXPECT_EQ(FileLocations::expandPath("$(KVT_LOOP)/y"), "$(KVT_LOOP)/y");
    unsetenv("KVT_LOOP");
}

TEST_F(FileLocationsTest, AliasesExpandAndChosenPathsGoBack)
{
    FileLocations::setPathAlias("project:", "/jobs/shot1");
    EXPECT_EQ(FileLocations::expandPath("project:/scratch/a.dpx"), "/jobs/shot1/scratch/a.dpx");
    EXPECT_EQ(FileLocations::unexpandPath("/jobs/shot1/render/b.tif"), "project:/render/b.tif");
    EXPECT_EQ(FileLocations::unexpandPath("/other/b.tif"), "/other/b.tif");

    // A name without its closing parenthesis still gets its alias.
    EXPECT_EQ(FileLocations::expandPath("project:/$(KVT_A"), "/jobs/shot1/$(KVT_A");

    // A reference may lead to an alias.
    setenv("KVT_A", "project:", 1);
    EXPECT_EQ(FileLocations::expandPath("$(KVT_A)/x"), "/jobs/shot1/x");
}

TEST_F(FileLocationsTest, TranslationLeadsToAliasAndToAFurtherTranslation)
{
    FileLocations::setFileTranslation("X:", "project:/x");
    FileLocations::setPathAlias("project:", "/jobs");
    FileLocations::setFileTranslation("/jobs", "/mnt/jobs");
    EXPECT_EQ(FileLocations::expandPath("X:/a.exr"), "/mnt/jobs/x/a.exr");

    // Reverse: aliases first, then translations, one pass.
    EXPECT_EQ(FileLocations::unexpandPath("/jobs/a"), "project:/a");
    EXPECT_EQ(FileLocations::unexpandPath("/mnt/jobs/a"), "/jobs/a");
}

TEST_F(FileLocationsTest, ReplacementThatStartsWithItsPrefixIsAppliedOnce)
{
    FileLocations::setFileTranslation("/shows", "/shows/archive");
    EXPECT_EQ(FileLocations::expandPath("/shows/a/b.dpx"), "/shows/archive/a/b.dpx");

    // An empty prefix matches every path, once.
    FileLocations::clearFileTranslations();
    FileLocations::setFileTranslation("", "/mnt/");
    EXPECT_EQ(FileLocations::expandPath("a/b"), "/mnt/a/b");
    EXPECT_EQ(FileLocations::expandPath("/c"), "/mnt//c");
}

TEST_F(FileLocationsTest, PairSetAgainKeepsItsPositionAndTakesTheNewValue)
{
    FileLocations::setPathAlias("x:", "/old");
    FileLocations::setPathAlias("y:", "/p/q");
    FileLocations::setPathAlias("x:", "/p");
    // x: is still first, so its folder is taken back before y:'s.
    EXPECT_EQ(FileLocations::unexpandPath("/p/q/f"), "x:/q/f");
    EXPECT_EQ(FileLocations::expandPath("x:/f"), "/p/f");

    EXPECT_TRUE(FileLocations::removePathAlias("x:"));
    EXPECT_FALSE(FileLocations::removePathAlias("x:"));
    EXPECT_EQ(FileLocations::unexpandPath("/p/q/f"), "y:/f");
    EXPECT_EQ(FileLocations::expandPath("x:/f"), "x:/f");
}

TEST_F(FileLocationsTest, PathTranslatorsRunInOrderAfterTheTables)
{
    FileLocations::setPathAlias("vault:", "/vault");
    FileLocations::addPathTranslator([](const std::string& p) { return p + ".1"; });
    FileLocations::addPathTranslator([](const std::string& p) { return "[" + p + "]"; });
    EXPECT_EQ(FileLocations::expandPath("vault:/a"), "[/vault/a.1]");
    // Not used on the way back.
    EXPECT_EQ(FileLocations::unexpandPath("/vault/a"), "vault:/a");
}

TEST_F(FileLocationsTest, TablesMayChangeWhileOtherThreadsExpand)
{
    FileLocations::setPathAlias("project:", "/jobs/a");
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                const std::string p = FileLocations::expandPath("project:/f");
                if (p != "/jobs/a/f" && p != "/jobs/b/f" && p != "project:/f")
                    ++bad;
            }
        });
    for (int i = 0; i < 2000; ++i) {
        FileLocations::setPathAlias("project:", (i % 2) ? "/jobs/a" : "/jobs/b");
        if (i % 100 == 0) {
            FileLocations::removePathAlias("project:");
            FileLocations::setPathAlias("project:", "/jobs/a");
        }
    }
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}
