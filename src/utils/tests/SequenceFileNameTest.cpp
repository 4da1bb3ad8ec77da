#include "utils/SequenceFileName.h"

#include "utils/FileLocations.h"

#include "testsupport/FileTestFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

namespace {

FileTestFolder* const testFolder = FileTestFolder::install();

struct ParseCase {
    const char* path;
    bool frameDigits;
    const char* directory;
    const char* baseName;
    const char* separator;
    int32_t frame;
    uint16_t padding;
    const char* extension;
};

const ParseCase parseCases[] = {
    {"shot_0001.dpx", true, "", "shot", "_", 1, 4, "dpx"},
    {"shot.0001.dpx", true, "", "shot", ".", 1, 4, "dpx"},
    {"shot-0001.dpx", true, "", "shot", "-", 1, 4, "dpx"},
    {"shot0042.dpx", true, "", "shot", "", 42, 4, "dpx"},
    {"0001.dpx", true, "", "", "", 1, 4, "dpx"},
    {"-0005.dpx", true, "", "", "-", 5, 4, "dpx"},        // no negative frames: "-" is a separator
    {"shot_v2_0010.exr", true, "", "shot_v2", "_", 10, 4, "exr"},
    {"a__0001.dpx", true, "", "a_", "_", 1, 4, "dpx"},    // only one separator is taken
    {"a_9.dpx", true, "", "a", "_", 9, 1, "dpx"},
    {"a_999999999.dpx", true, "", "a", "_", 999999999, 9, "dpx"},
    {"a1234567890.dpx", true, "", "a1234567890", "", 0, 0, "dpx"},  // 10 digits: no frame number
    {"plate_##.tif", true, "", "plate", "_", 0, 2, "tif"},
    {"plate_###########.tif", true, "", "plate_###########", "", 0, 0, "tif"},
    {"12#", true, "", "12", "", 0, 1, ""},
    {"archive.tar.gz", true, "", "archive.tar", "", 0, 0, "gz"},
    {"name.", true, "", "name.", "", 0, 0, ""},           // a trailing dot stays in the name
    {"shot.0001.", true, "", "shot.0001.", "", 0, 0, ""},
    {"frame123", true, "", "frame", "", 123, 3, ""},
    {".hidden", true, "", "", "", 0, 0, "hidden"},
    {"shot_0001.dpx", false, "", "shot_0001", "", 0, 0, "dpx"},
    {"shot_##.dpx", false, "", "shot", "_", 0, 2, "dpx"}, // "#" runs count without frame digits
    {"C:/a.dpx", true, "C:", "a", "", 0, 0, "dpx"},
    {"/a.dpx", true, "/", "a", "", 0, 0, "dpx"},
    {"dir\\sub\\shot_0001.dpx", true, "dir/sub", "shot", "_", 1, 4, "dpx"},
    {"/x/y/", true, "/x/y", "", "", 0, 0, ""},
    {"project:/scratch/b.0100.exr", true, "project:/scratch", "b", ".", 100, 4, "exr"},
    {"", true, "", "", "", 0, 0, ""},
};

TEST(SequenceFileName, ParsesEveryPart)
{
    for (const ParseCase& c : parseCases) {
        SCOPED_TRACE(std::string(c.path) + (c.frameDigits ? "" : " (no frame digits)"));
        // Start from a filled name: parsing must replace every part.
        SequenceFileName name("old/dir", "old", "ext", 77, 3);
        name.separator_ = "_";
        name.setPath(c.path, c.frameDigits);
        EXPECT_EQ(name.directory_, c.directory);
        EXPECT_EQ(name.baseName_, c.baseName);
        EXPECT_EQ(name.separator_, c.separator);
        EXPECT_EQ(name.frame_, c.frame);
        EXPECT_EQ(name.padding_, c.padding);
        EXPECT_EQ(name.extension_, c.extension);

        // A name in its stored form prints back as it was (the pattern for
        // "#" names), and parsing the print again gives the same parts.
        const std::string path = c.path;
        if (path.find('\\') != std::string::npos || (!path.empty() && path.back() == '/'))
            continue;
        const bool pattern = path.find('#') != std::string::npos && c.padding != 0;
        const std::string printed = name.getPath(pattern ? SFN_PATTERN_PATH : SFN_FULL_PATH);
        EXPECT_EQ(printed, path);
        const SequenceFileName again(printed, c.frameDigits);
        EXPECT_EQ(again.compare(name, SFN_FULL_PATH), 0);
        EXPECT_EQ(again.padding_, name.padding_);
    }
}

TEST(SequenceFileName, PrintsSelectedParts)
{
    struct Case {
        SequenceFileName name;
        int flags;
        const char* expected;
    };
    const Case cases[] = {
        {SequenceFileName("shot_0001.dpx"), SFN_FULL_PATH, "shot_0001.dpx"},
        {SequenceFileName("shot_0001.dpx"), SFN_PATTERN_PATH, "shot_####.dpx"},
        {SequenceFileName("shot_0001.dpx"), SFN_BASE_NAME, "shot"},
        {SequenceFileName("shot_0001.dpx"), SFN_EXTENSION, "dpx"},
        {SequenceFileName("shot_0001.dpx"), 14, "shot_0001"},
        {SequenceFileName("shot_0001.dpx"), 34, "shot.dpx"},
        {SequenceFileName("shot_0001.dpx"), 46, "shot_0001.dpx"},
        {SequenceFileName("shot_0001.dpx"), 0, ""},
        {SequenceFileName("dir/shot_0001.dpx"), SFN_FULL_PATH, "dir/shot_0001.dpx"},
        {SequenceFileName("dir/shot_0001.dpx"), SFN_PATTERN_PATH, "dir/shot_####.dpx"},
        {SequenceFileName("dir/shot_0001.dpx"), SFN_DIRECTORY, "dir"},
        {SequenceFileName("dir/shot_0001.dpx"), SFN_DIRECTORY | SFN_EXTENSION, "dir/.dpx"},
        {SequenceFileName("plate_##.tif"), SFN_FULL_PATH, "plate_00.tif"},
        {SequenceFileName("C:/a.dpx"), SFN_FULL_PATH, "C:/a.dpx"},
        {SequenceFileName("C:/a.dpx"), SFN_DIRECTORY, "C:"},
        {SequenceFileName("/a.dpx"), SFN_FULL_PATH, "/a.dpx"},
        {SequenceFileName("/a.dpx"), SFN_DIRECTORY, "/"},
        {SequenceFileName("a//b.dpx"), SFN_FULL_PATH, "a/b.dpx"},
        {SequenceFileName("a//b.dpx"), SFN_DIRECTORY, "a"},
        {SequenceFileName("/x/y/"), SFN_FULL_PATH, "/x/y"},
        {SequenceFileName("C:", "", "", 0, 0), SFN_FULL_PATH, "C:/"},
        {SequenceFileName("C:\\shots\\", "a", "dpx", 7, 3), SFN_FULL_PATH, "C:/shots/a007.dpx"},
        {SequenceFileName("/", "", "", 0, 0), SFN_FULL_PATH, "/"},
        {SequenceFileName("/", "a", "dpx", 0, 0), SFN_FULL_PATH, "/a.dpx"},
        {SequenceFileName("d", "a", "dpx", 12345, 4), SFN_FULL_PATH, "d/a12345.dpx"},
        {SequenceFileName("d", "a", "dpx", 0, 9), SFN_FULL_PATH, "d/a000000000.dpx"},
        {SequenceFileName("d", "a", "dpx", 2147483647, 4), 14, "a2147483647"},
        {SequenceFileName("d", "a", "dpx", -7, 4), 14, "a-007"},
        {SequenceFileName("d", "a", "dpx", -12345, 3), 14, "a-12345"},
        {SequenceFileName("d", "a", "dpx", 5, 0), SFN_FULL_PATH, "d/a.dpx"},
        {SequenceFileName("d", "a", "dpx", 5, 0), SFN_PATTERN_PATH, "d/a.dpx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.name.getPath(c.flags), c.expected);
    }
}

TEST(SequenceFileName, DirectoriesAreNormalised)
{
    SequenceFileName name;
    for (const auto& [given, kept] : {std::pair<const char*, const char*>{"a\\b\\", "a/b"},
                                      {"a/b///", "a/b"},
                                      {"/", "/"},
                                      {"//", "/"},
                                      {"", ""}}) {
        name.setDirectory(given);
        EXPECT_EQ(name.directory_, kept) << given;
        EXPECT_EQ(SequenceFileName(given, "x", "", 0, 0).directory_, kept) << given;
    }
    EXPECT_EQ(toForwardSlashes("a\\b/c\\\\"), "a/b/c//");
}

TEST(SequenceFileName, HasPartsNeedsEverySelectedPart)
{
    const SequenceFileName full("dir/shot_0001.dpx");
    const SequenceFileName bare("shot.dpx");
    EXPECT_TRUE(full.hasParts(SFN_FULL_PATH));
    EXPECT_TRUE(full.hasParts(SFN_PATTERN_PATH));
    EXPECT_TRUE(full.hasParts(0));
    EXPECT_FALSE(bare.hasParts(SFN_DIRECTORY));
    EXPECT_FALSE(bare.hasParts(SFN_SEPARATOR));
    EXPECT_FALSE(bare.hasParts(SFN_FRAME));
    EXPECT_FALSE(bare.hasParts(SFN_FRAME_PATTERN));
    EXPECT_TRUE(bare.hasParts(SFN_BASE_NAME | SFN_EXTENSION));
    EXPECT_FALSE(SequenceFileName("0001.dpx").hasParts(SFN_BASE_NAME));
    EXPECT_FALSE(SequenceFileName("name.").hasParts(SFN_EXTENSION));
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(SequenceFileName, ComparesSelectedParts)
{
    struct Case {
        SequenceFileName a, b;
        int flags;
        int expected;
    };
    const Case cases[] = {
        {SequenceFileName("s_0001.dpx"), SequenceFileName("s_0002.dpx"), SFN_FULL_PATH, -1},
        {SequenceFileName("s_0010.dpx"), SequenceFileName("s_9.dpx"), SFN_FULL_PATH, 1},
        {SequenceFileName("s_0001.dpx"), SequenceFileName("s_01.dpx"), SFN_FULL_PATH, 0},  // padding not compared
        {SequenceFileName("s_0001.dpx"), SequenceFileName("s.dpx"), SFN_FRAME, -1},        // numbered first
        {SequenceFileName("s.dpx"), SequenceFileName("s_0001.dpx"), SFN_FRAME, 1},
        {SequenceFileName("s.dpx"), SequenceFileName("t.exr"), SFN_FRAME, 0},
        {SequenceFileName("a/s_0001.dpx"), SequenceFileName("b/s_0001.dpx"), SFN_DIRECTORY, -1},
        {SequenceFileName("a/s_0001.dpx"), SequenceFileName("b/s_0001.dpx"), 46, 0},
        {SequenceFileName("s_0001.dpx"), SequenceFileName("s.0001.dpx"), SFN_SEPARATOR, 1},
        {SequenceFileName("s_0001.dpx"), SequenceFileName("s.0001.dpx"), SFN_PATTERN_PATH & ~SFN_SEPARATOR, 0},
        {SequenceFileName("S.dpx"), SequenceFileName("s.dpx"), SFN_BASE_NAME, -1},         // case-sensitive
        {SequenceFileName("s.dpx"), SequenceFileName("s.exr"), SFN_EXTENSION, -1},
        {SequenceFileName("s.dpx"), SequenceFileName("s.exr"), 0, 0},
        // Frames far apart: a difference would not fit 32 bits.
        {SequenceFileName("d", "s", "", 2000000000, 4), SequenceFileName("d", "s", "", -2000000000, 4), SFN_FRAME, 1},
        {SequenceFileName("d", "s", "", -2000000000, 4), SequenceFileName("d", "s", "", 2000000000, 4), SFN_FRAME, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.getPath(SFN_FULL_PATH) + " vs " + c.b.getPath(SFN_FULL_PATH));
        EXPECT_EQ(sign(c.a.compare(c.b, c.flags)), c.expected);
        EXPECT_EQ(sign(c.b.compare(c.a, c.flags)), -c.expected);
    }
}

TEST(SequenceFileName, SortsOutImageSequenceExtensions)
{
    for (const char* movie : {"mov", "MOV", "qt", "mp4", "m4v", "m2v", "mpg", "mpeg", "3gp", "3g2", "avi", "wav",
                              "pcm", "aif", "AIFF", "obj", "fbx", "xml", "txt", "Py", "kvmv"}) {
        EXPECT_FALSE(isImageSequenceExtension(movie, false)) << movie;
        EXPECT_FALSE(isImageSequenceExtension(movie, true)) << movie;
    }
    for (const char* image : {"dpx", "DPX", "exr", "tif", "tiff", "jpg", "cin", "", "movx", "m"})
        EXPECT_TRUE(isImageSequenceExtension(image, false)) << image;
    EXPECT_FALSE(isImageSequenceExtension("r3d", false));
    EXPECT_TRUE(isImageSequenceExtension("R3D", true));
}

class SequenceFileNameFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = testFolder->freshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    std::string dir_;
};

TEST_F(SequenceFileNameFiles, StatusSizeAndExistenceOfOneFile)
{
    FileTestFolder::writeFile(dir_ + "/shot_0007.dpx", "12345");
    const SequenceFileName name(dir_ + "/shot_0007.dpx");
    EXPECT_TRUE(name.exists());
    EXPECT_EQ(name.getFileSize(), 5);
    struct stat status;
    ASSERT_TRUE(name.stat(status));
    EXPECT_TRUE(S_ISREG(status.st_mode));

    const SequenceFileName missing(dir_ + "/shot_0008.dpx");
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(missing.getFileSize(), -1);
    EXPECT_FALSE(missing.stat(status));
}

TEST_F(SequenceFileNameFiles, FileOperationsExpandAliases)
{
    ASSERT_TRUE(FileLocations::setPathAlias("shots:", dir_));
    FileTestFolder::writeFile(dir_ + "/a.0001.exr", "x");
    const SequenceFileName name("shots:/a.0001.exr");
    EXPECT_TRUE(name.exists());
    EXPECT_EQ(name.getFileSize(), 1);
    EXPECT_TRUE(name.deleteFile());
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/a.0001.exr"));
    EXPECT_NE(testFolder->logText().find("Deleting file " + dir_ + "/a.0001.exr\n"), std::string::npos);

    EXPECT_TRUE(SequenceFileName("shots:/made/here/x.dpx").makeDirectory(true));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/made/here"));
    FileLocations::removePathAlias("shots:");
}

TEST_F(SequenceFileNameFiles, DeleteLogsEvenWhenItFails)
{
    const SequenceFileName missing(dir_ + "/nothing_0001.dpx");
    EXPECT_FALSE(missing.deleteFile());
    EXPECT_NE(testFolder->logText().find("Deleting file " + dir_ + "/nothing_0001.dpx\n"), std::string::npos);
    // A folder is not a file.
    std::filesystem::create_directories(dir_ + "/folder");
    EXPECT_FALSE(SequenceFileName(dir_ + "/folder").deleteFile());
    EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/folder"));
}

TEST_F(SequenceFileNameFiles, MakesDirectoriesOnlyRecursivelyWhenAsked)
{
    const SequenceFileName deep(dir_ + "/a/b/c/shot_0001.dpx");
    EXPECT_FALSE(deep.makeDirectory(false));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/a"));
    EXPECT_TRUE(deep.makeDirectory(true));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/a/b/c"));
    EXPECT_TRUE(deep.makeDirectory(false)); // already there

    // One missing level is made without the recursive flag.
    EXPECT_TRUE(SequenceFileName(dir_ + "/a/b/c/d/x.dpx").makeDirectory(false));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/a/b/c/d"));

    // An existing file of the directory's name counts as success.
    FileTestFolder::writeFile(dir_ + "/plain", "");
    EXPECT_TRUE(SequenceFileName(dir_ + "/plain/x.dpx").makeDirectory(true));
    // Below such a file nothing can be made.
    EXPECT_FALSE(SequenceFileName(dir_ + "/plain/sub/x.dpx").makeDirectory(true));
}

} // namespace

namespace {

TEST(SequenceFileName, FrameNumbersIgnoreTheUserLocale)
{
    const std::string saved = setlocale(LC_ALL, nullptr);
    if (!setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "German locale not installed";
    const SequenceFileName name("d/shot_1234567.dpx");
    const std::string printed = name.getPath(SFN_FULL_PATH);
    const SequenceFileName big("d", "s", "dpx", 123456789, 9);
    const std::string bigPrinted = big.getPath(46);
    setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(name.frame_, 1234567);
    EXPECT_EQ(printed, "d/shot_1234567.dpx");
    EXPECT_EQ(bigPrinted, "s123456789.dpx");
}

} // namespace
