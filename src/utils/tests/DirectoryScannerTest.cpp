#include "utils/DirectoryScanner.h"

#include "utils/FileLocations.h"
#include "utils/FolderFunctions.h"

#include "testsupport/FileTestFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

namespace fs = std::filesystem;

namespace {

FileTestFolder* const testFolder = FileTestFolder::install();

using Ranges = std::vector<std::pair<int32_t, int32_t>>;

class DirectoryScannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = testFolder->freshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        logStart_ = testFolder->logText().size();
    }

    // Whether this test has written line to the log.
    bool logHas(const std::string& line) const
    {
        return testFolder->logText().find(line, logStart_) != std::string::npos;
    }

    void touch(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            FileTestFolder::writeFile(dir_ + "/" + name, name);
    }

    // Each entry as "<pattern path without folder>" plus its ranges.
    static std::vector<std::string> describe(const DirectoryScanner& scanner)
    {
        std::vector<std::string> out;
        for (const auto& e : scanner.entries_) {
            std::string text = e.getPath(SFN_PATTERN_PATH & ~SFN_DIRECTORY);
            for (const auto& [first, last] : e.frameRanges_)
                text += " [" + std::to_string(first) + "," + std::to_string(last) + "]";
            out.push_back(text);
        }
        return out;
    }

    std::string dir_;
    size_t logStart_ = 0;
};

TEST_F(DirectoryScannerTest, GroupsNumberedFilesIntoSequencesWithGaps)
{
    touch({"a_0001.dpx", "a_0002.dpx", "a_0003.dpx", "a_0005.dpx"});
    DirectoryScanner scanner(dir_);
    EXPECT_EQ(scanner.scan(0x10002), 0);
    ASSERT_EQ(scanner.entries_.size(), 1u);
    const DirectoryScanner::Entry& e = scanner.entries_[0];
    EXPECT_EQ(e.directory_, dir_);
    EXPECT_EQ(e.baseName_, "a");
    EXPECT_EQ(e.separator_, "_");
    EXPECT_EQ(e.frame_, 1);
    EXPECT_EQ(e.padding_, 4);
    EXPECT_EQ(e.extension_, "dpx");
    EXPECT_EQ(e.frameRanges_, (Ranges{{1, 3}, {5, 5}}));
    int32_t first = 0, last = 0;
    EXPECT_TRUE(scanner.getFrameRange(0, first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 5);
    EXPECT_TRUE(scanner.hasFrames(0));

    EXPECT_EQ(scanner.scan(0x30002), 0);
    EXPECT_EQ(scanner.options_, 0x30002u);
    EXPECT_EQ(describe(scanner), (std::vector<std::string>{"a_####.dpx [1,3]", "a_####.dpx [5,5]"}));
    EXPECT_EQ(scanner.entries_[1].frame_, 5);

    // Without grouping every file is its own numbered entry.
    EXPECT_EQ(scanner.scan(DirectoryScanner::SCAN_FILES_ONLY), 0);
    ASSERT_EQ(scanner.entries_.size(), 4u);
    EXPECT_EQ(scanner.entries_[3].getPath(46), "a_0005.dpx");
    EXPECT_FALSE(scanner.hasFrames(3));
    EXPECT_TRUE(scanner.getFrameRange(3, first, last));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, 0);
}

TEST_F(DirectoryScannerTest, GroupingRules)
{
    struct Case {
        std::vector<const char*> files;
        uint32_t options;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // Mixed padding groups under the smallest padding.
        {{"a_9.dpx", "a_10.dpx"}, 0x10002, {"a_#.dpx [9,10]"}},
        {{"a_001.dpx", "a_0002.dpx", "a_00003.dpx"}, 0x10002, {"a_###.dpx [1,3]"}},
        // Separators are not compared when grouping.
        {{"b-0001.exr", "b-0002.exr", "b.0003.exr"}, 0x10002, {"b-####.exr [1,3]"}},
        // Extension and base name are.
        {{"a_0001.dpx", "a_0002.exr", "ab_0003.dpx"}, 0x10002,
         {"a_####.dpx [1,1]", "a_####.exr [2,2]", "ab_####.dpx [3,3]"}},
        // Movies and other non-image files stay whole, unless every extension is grouped.
        {{"movie_001.mov", "movie_002.mov"}, 0x10002, {"movie_001.mov", "movie_002.mov"}},
        {{"movie_001.mov", "movie_002.mov"}, 0x50002, {"movie_###.mov [1,2]"}},
        {{"clip_001.r3d", "clip_002.r3d"}, 0x10002, {"clip_###.r3d [1,2]"}},
        // "#" placeholders in a non-image name are part of that name.
        {{"notes_##.txt"}, 0x10002, {"notes_##.txt"}},
        // Without frame digits numbered files are plain names.
        {{"s_0001.dpx", "s_0002.dpx"}, 0x10013, {"s_0001.dpx", "s_0002.dpx"}},
        // Sorted by base name, separator, numbered before unnumbered, frame,
        // extension; a plain file after a sequence of the same name.
        {{"z.dpx", "b_0002.dpx", "b_0001.dpx", "b.dpx", "a_10.tif", "a_9.tif", "a_0100.exr", "b"}, 0x10002,
         {"a_#.tif [9,10]", "a_####.exr [100,100]", "b", "b.dpx", "b_####.dpx [1,2]", "z.dpx"}},
        // Huge frame numbers and split gaps.
        {{"h_999999999.dpx", "h_999999997.dpx", "h_000000001.dpx"}, 0x30002,
         {"h_#########.dpx [1,1]", "h_#########.dpx [999999997,999999997]",
          "h_#########.dpx [999999999,999999999]"}},
        // Names without a number, and numbers without a name.
        {{"0001.dpx", "0002.dpx", "README"}, 0x10002, {"####.dpx [1,2]", "README"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::string trace;
        for (const char* f : c.files) {
            FileTestFolder::writeFile(dir_ + "/" + f, "");
            trace += std::string(f) + " ";
        }
        SCOPED_TRACE(trace);
        DirectoryScanner scanner(dir_);
        scanner.scan(c.options);
        EXPECT_EQ(describe(scanner), c.expected);
    }
}

TEST_F(DirectoryScannerTest, MovieNamesKeepTheirDigitsInTheBaseName)
{
    touch({"movie_001.mov"});
    DirectoryScanner scanner(dir_);
    scanner.scan(0x10002);
    ASSERT_EQ(scanner.entries_.size(), 1u);
    EXPECT_EQ(scanner.entries_[0].baseName_, "movie_001");
    EXPECT_EQ(scanner.entries_[0].padding_, 0);
    EXPECT_TRUE(scanner.entries_[0].separator_.empty());
    EXPECT_TRUE(scanner.entries_[0].exists());
}

TEST_F(DirectoryScannerTest, FiltersDotNamesFilesAndFolders)
{
    touch({"shot_0001.dpx", ".hidden", ".bashrc.old", ".x_0001.dpx", "plain"});
    fs::create_directories(dir_ + "/sub");
    fs::create_directories(dir_ + "/.git");
    fs::create_directories(dir_ + "/outside");
    fs::create_symlink(dir_ + "/outside", dir_ + "/linkToFolder");
    fs::create_symlink(dir_ + "/shot_0001.dpx", dir_ + "/linkToFile");
    fs::create_symlink(dir_ + "/gone", dir_ + "/dangling");

    const auto names = [&](uint32_t options) {
        DirectoryScanner scanner(dir_);
        scanner.scan(options);
        std::set<std::string> found;
        for (const auto& e : scanner.entries_)
            found.insert(e.getPath(SFN_PATTERN_PATH & ~SFN_DIRECTORY));
        return found;
    };
    using Names = std::set<std::string>;
    EXPECT_EQ(names(0), (Names{".", "..", ".hidden", ".bashrc.old", ".x_####.dpx", "shot_####.dpx", "plain", "sub",
                               ".git", "outside", "linkToFolder", "linkToFile", "dangling"}));
    EXPECT_EQ(names(0x1), (Names{"shot_####.dpx", "plain", "sub", "outside", "linkToFolder", "linkToFile",
                                 "dangling"}));
    EXPECT_EQ(names(0x3), (Names{"shot_####.dpx", "plain", "linkToFile", "dangling"}));
    EXPECT_EQ(names(0x5), (Names{"sub", "outside", "linkToFolder"}));
    EXPECT_EQ(names(0x4), (Names{".", "..", "sub", ".git", "outside", "linkToFolder"}));

    DirectoryScanner scanner(dir_);
    scanner.scan(0x5);
    for (const auto& e : scanner.entries_)
        EXPECT_TRUE(e.isDirectory_) << e.baseName_;
}

TEST_F(DirectoryScannerTest, EmptyAndUnreadableFolders)
{
    DirectoryScanner scanner(dir_);
    scanner.scan(0);
    EXPECT_EQ(scanner.entries_.size(), 2u); // "." and ".."
    EXPECT_EQ(scanner.scan(DirectoryScanner::SCAN_NO_DOT_NAMES), 0);
    EXPECT_TRUE(scanner.entries_.empty());

    touch({"a.dpx"});
    scanner.scan(0x3);
    ASSERT_EQ(scanner.entries_.size(), 1u);
    DirectoryScanner missing(dir_ + "/missing");
    EXPECT_EQ(missing.scan(0x3), 0);
    EXPECT_TRUE(missing.entries_.empty());
    DirectoryScanner file(dir_ + "/a.dpx");
    EXPECT_EQ(file.scan(0x3), 0);
    EXPECT_TRUE(file.entries_.empty());
    // A rescan replaces what an earlier scan found.
    scanner.entries_.push_back(DirectoryScanner::Entry());
    fs::remove(dir_ + "/a.dpx");
    scanner.scan(0x3);
    EXPECT_TRUE(scanner.entries_.empty());
}

TEST_F(DirectoryScannerTest, FolderNamesLoseOneTrailingSeparator)
{
    for (const auto& [given, kept] : {std::pair<const char*, const char*>{"abc\\", "abc"},
                                      {"abc/", "abc"},
                                      {"C:\\", "C:\\"},
                                      {"C:/", "C:/"},
                                      {"a\\", "a\\"},
                                      {"/", "/"},
                                      {"abc\\\\", "abc\\"}})
        EXPECT_EQ(DirectoryScanner(given).directory_, kept) << given;

    touch({"x_0001.dpx"});
    DirectoryScanner scanner(dir_ + "/");
    scanner.scan(0x10003);
    ASSERT_EQ(scanner.entries_.size(), 1u);
    EXPECT_EQ(scanner.entries_[0].getPath(SFN_FULL_PATH), dir_ + "/x_0001.dpx");
}

TEST_F(DirectoryScannerTest, ScansThroughAliases)
{
    touch({"p_0001.exr", "p_0002.exr"});
    FileLocations::setPathAlias("plates:", dir_);
    DirectoryScanner scanner("plates:/");
    scanner.scan(0x10003);
    FileLocations::removePathAlias("plates:");
    ASSERT_EQ(scanner.entries_.size(), 1u);
    // The entries keep the stored form of the folder.
    EXPECT_EQ(scanner.entries_[0].getPath(SFN_PATTERN_PATH), "plates:/p_####.exr");
    EXPECT_EQ(scanner.entries_[0].frameRanges_, (Ranges{{1, 2}}));
}

TEST_F(DirectoryScannerTest, NamesStayExactlyAsTheFolderGivesThem)
{
    touch({"x\\shot.dpx", "a\\", "plain_0001.dpx"});
    fs::create_directories(dir_ + "/sub\\dir");
    FileTestFolder::writeFile(dir_ + "/sub\\dir/inner.txt", "i");
    ASSERT_EQ(::mkfifo((dir_ + "/pipe").c_str(), 0600), 0);

    const auto paths = [](const std::string& folder, uint32_t options) {
        DirectoryScanner scanner(folder);
        scanner.scan(options);
        std::set<std::string> found;
        for (const auto& e : scanner.entries_) {
            found.insert(e.getPath(SFN_FULL_PATH));
            EXPECT_TRUE(fs::exists(fs::symlink_status(e.getPath(SFN_FULL_PATH)))) << e.getPath(SFN_FULL_PATH);
        }
        return found;
    };
    using Paths = std::set<std::string>;
    EXPECT_EQ(paths(dir_, 0x1), (Paths{dir_ + "/x\\shot.dpx", dir_ + "/a\\", dir_ + "/plain_0001.dpx",
                                       dir_ + "/sub\\dir", dir_ + "/pipe"}));
    // A named pipe is no file: a reader would wait on it for ever.
    EXPECT_EQ(paths(dir_, 0x3), (Paths{dir_ + "/x\\shot.dpx", dir_ + "/a\\", dir_ + "/plain_0001.dpx"}));
    EXPECT_EQ(paths(dir_ + "/sub\\dir", 0x3), (Paths{dir_ + "/sub\\dir/inner.txt"}));
}

TEST(DirectoryScannerEntry, AddFrameKeepsRangesSortedApartAndMerged)
{
    struct Case {
        std::vector<int32_t> frames;
        Ranges expected;
    };
    const Case cases[] = {
        {{3, 1, 2}, {{1, 3}}},
        {{1, 3, 2}, {{1, 3}}},
        {{5, 1, 3}, {{1, 1}, {3, 3}, {5, 5}}},
        {{1, 5, 3, 4, 2}, {{1, 5}}},
        {{10, 20, 30, 21, 29, 22}, {{10, 10}, {20, 22}, {29, 30}}},
        {{10, 20, 30, 19, 11}, {{10, 11}, {19, 20}, {30, 30}}},
        {{10, 20, 15, 15, 10, 20}, {{10, 10}, {15, 15}, {20, 20}}},
        {{-5, -3, -4}, {{-5, -3}}},
        {{2147483647, 2147483646, -2147483647 - 1}, {{-2147483647 - 1, -2147483647 - 1}, {2147483646, 2147483647}}},
    };
    for (const Case& c : cases) {
        DirectoryScanner::Entry entry(SequenceFileName("d", "a", "dpx", 0, 4));
        for (int32_t f : c.frames)
            entry.addFrame(f, 4);
        EXPECT_EQ(entry.frameRanges_, c.expected);
        EXPECT_EQ(entry.frame_, c.expected.front().first);
    }

    // Random orders against the ranges read off a sorted set.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        DirectoryScanner::Entry entry(SequenceFileName("d", "a", "dpx", 0, 4));
        std::set<int32_t> frames;
        const int count = 1 + int(random() % 40);
        for (int i = 0; i < count; ++i) {
            const int32_t f = int32_t(random() % 60);
            frames.insert(f);
            entry.addFrame(f, uint16_t(1 + random() % 6));
        }
        Ranges expected;
        for (int32_t f : frames) {
            if (!expected.empty() && expected.back().second + 1 == f)
                expected.back().second = f;
            else
                expected.emplace_back(f, f);
        }
        ASSERT_EQ(entry.frameRanges_, expected) << "round " << round;
    }

    DirectoryScanner::Entry entry(SequenceFileName("d", "a", "dpx", 0, 6));
    entry.addFrame(1, 4);
    entry.addFrame(2, 5);
    EXPECT_EQ(entry.padding_, 4);
}

TEST(FolderFunctions, PathComponents)
{
    struct Case {
        const char* path;
        const char* last;
        const char* parent;
    };
    const Case cases[] = {
        {"C:/x", "x", "C:/"},
        {"a/b/c.dpx", "c.dpx", "a/b"},
        {"a/b/", "", "a/b"},
        {"/x", "x", "/"},
        {"x", "", ""},
        {"/", "", ""},
        {"", "", ""},
        {"a\\b", "", ""}, // backslashes do not count
        {"a\\b/c", "c", "a\\b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(parentPath(c.path), c.parent) << c.path;
    }
}

TEST_F(DirectoryScannerTest, IsDirectoryAndCurrentDirectory)
{
    touch({"file"});
    fs::create_symlink(dir_, dir_ + "/self");
    EXPECT_TRUE(isDirectory(dir_));
    EXPECT_TRUE(isDirectory(dir_ + "/self"));
    EXPECT_FALSE(isDirectory(dir_ + "/file"));
    EXPECT_FALSE(isDirectory(dir_ + "/missing"));
    FileLocations::setPathAlias("here:", dir_);
    EXPECT_TRUE(isDirectory("here:"));
    FileLocations::removePathAlias("here:");

    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    EXPECT_EQ(getCurrentDirectory(), fs::canonical(dir_).string());
    fs::current_path(before);
}

// Deleting folders.

std::string logOf(const std::string& text, const std::string& path) { return text + path + "\n"; }

TEST_F(DirectoryScannerTest, DeletesATreeRecursively)
{
    touch({"a_0001.dpx", "a_0002.dpx", "plate_##.tif", "plate_00.tif", ".hidden", "name.", "notes_#.txt"});
    fs::create_directories(dir_ + "/sub/deeper/.cache");
    FileTestFolder::writeFile(dir_ + "/sub/deeper/x_0001.exr", "x");
    FileTestFolder::writeFile(dir_ + "/sub/deeper/.cache/y", "y");
    fs::create_directories(dir_ + "/empty");

    const std::string top = dir_ + "/sub";
    // Not recursive: a folder with content stays.
    EXPECT_FALSE(SequenceFileName(top).deleteDirectory(false));
    EXPECT_TRUE(logHas(logOf("Deleting directory ", top)));
    EXPECT_TRUE(logHas(logOf("Failed to delete directory ", top)));
    EXPECT_TRUE(fs::exists(top + "/deeper/x_0001.exr"));

    EXPECT_TRUE(SequenceFileName(dir_ + "/empty").deleteDirectory(false));
    EXPECT_FALSE(fs::exists(dir_ + "/empty"));

    EXPECT_TRUE(SequenceFileName(dir_).deleteDirectory(true));
    EXPECT_FALSE(fs::exists(dir_));
    EXPECT_TRUE(logHas(logOf("Recursively deleting directory ", dir_)));
    EXPECT_TRUE(logHas(logOf("Recursively deleting directory ", top + "/deeper")));
    EXPECT_TRUE(logHas(logOf("Deleting file ", dir_ + "/plate_##.tif")));
    EXPECT_TRUE(logHas(logOf("Deleted directory ", dir_)));
}

TEST_F(DirectoryScannerTest, DeletingNeverFollowsSymbolicLinks)
{
    const std::string outside = testFolder->freshFolder("keepMe");
    FileTestFolder::writeFile(outside + "/precious.dpx", "data");
    fs::create_directories(dir_ + "/tree");
    fs::create_directory_symlink(outside, dir_ + "/tree/linkToFolder");
    fs::create_symlink(outside + "/precious.dpx", dir_ + "/tree/linkToFile");

    EXPECT_TRUE(SequenceFileName(dir_ + "/tree").deleteDirectory(true));
    EXPECT_FALSE(fs::exists(dir_ + "/tree"));
    EXPECT_EQ(FileTestFolder::readFile(outside + "/precious.dpx"), "data");

    // A link named as the folder to delete goes; its target stays whole.
    fs::create_directory_symlink(outside, dir_ + "/alias");
    EXPECT_TRUE(SequenceFileName(dir_ + "/alias").deleteDirectory(true));
    EXPECT_FALSE(fs::is_symlink(dir_ + "/alias"));
    EXPECT_EQ(FileTestFolder::readFile(outside + "/precious.dpx"), "data");
}

TEST_F(DirectoryScannerTest, DeletingWorksOnTheListedNamesThemselves)
{
    // Read as paths, "a\\" names the folder itself and "x\\shot.dpx" a file
    // in a folder "x"; both are plain names here.
    FileTestFolder::writeFile(dir_ + "/keep.txt", "k");
    const std::string tree = dir_ + "/tree";
    fs::create_directories(tree + "/x");
    fs::create_directories(tree + "/sub\\");
    FileTestFolder::writeFile(tree + "/a\\", "a");
    FileTestFolder::writeFile(tree + "/x\\shot.dpx", "s");
    FileTestFolder::writeFile(tree + "/x/shot.dpx", "t");
    FileTestFolder::writeFile(tree + "/sub\\/..\\keep.txt", "u");
    ASSERT_EQ(::mkfifo((tree + "/pipe").c_str(), 0600), 0);

    EXPECT_TRUE(SequenceFileName(tree).deleteDirectory(true));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(FileTestFolder::readFile(dir_ + "/keep.txt"), "k");
    EXPECT_TRUE(logHas(logOf("Deleting file ", tree + "/a\\")));
    EXPECT_TRUE(logHas(logOf("Deleting file ", tree + "/x\\shot.dpx")));
    EXPECT_TRUE(logHas(logOf("Recursively deleting directory ", tree + "/sub\\")));
    EXPECT_TRUE(logHas(logOf("Deleted directory ", tree)));
}

TEST_F(DirectoryScannerTest, RefusesTheHomeFolder)
{
    const std::string home = getenv("HOME");
    FileTestFolder::writeFile(home + "/keep.txt", "k");
    fs::create_directory_symlink(home, dir_ + "/toHome");
    EXPECT_FALSE(SequenceFileName(home).deleteDirectory(true));
    EXPECT_FALSE(SequenceFileName(home + "/").deleteDirectory(true));
    EXPECT_FALSE(SequenceFileName(dir_ + "/../../home").deleteDirectory(true));
    EXPECT_TRUE(fs::exists(home + "/keep.txt"));
    EXPECT_TRUE(logHas(logOf("Failed to delete directory ", home)));
}

// Runs check in a child process that has dropped root rights, so that
// permissions hold and a mistake cannot damage the machine. Returns false when
// that is not possible here.
bool runWithoutRoot(const std::function<bool()>& check, bool& result)
{
    if (::geteuid() != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 3)
        return false;
    result = WEXITSTATUS(status) == 0;
    return true;
}

TEST_F(DirectoryScannerTest, RefusesTheRootFolder)
{
    bool refused = false;
    if (!runWithoutRoot([] { return !SequenceFileName("/").deleteDirectory(true) &&
                                    !SequenceFileName("/tmp/..").deleteDirectory(true); },
                        refused))
        GTEST_SKIP() << "needs to drop root rights";
    EXPECT_TRUE(refused);
    EXPECT_TRUE(logHas("Refusing to delete directory /\n"));
    EXPECT_FALSE(logHas("Deleting file /"));
}

TEST_F(DirectoryScannerTest, AFailurePartWayStopsAndIsLoggedOnTheWayUp)
{
    // The tree belongs to the user that deletes it; one folder inside is
    // read-only, so the file in it cannot go.
    ::chmod(testFolder->root().c_str(), 0755);
    ::chmod(testFolder->work().c_str(), 0755);
    ::chmod(dir_.c_str(), 0777);
    const std::string top = dir_ + "/top";
    const auto build = [top] {
        fs::create_directories(top + "/sub/locked");
        FileTestFolder::writeFile(top + "/a.txt", "a");
        FileTestFolder::writeFile(top + "/sub/locked/file.dpx", "f");
        ::chmod((top + "/sub/locked").c_str(), 0555);
        return fs::exists(top + "/sub/locked/file.dpx");
    };
    const auto remove = [top] { return !SequenceFileName(top).deleteDirectory(true); };

    bool failed = false;
    if (!runWithoutRoot([&] { return build() && remove(); }, failed)) {
        if (::geteuid() == 0)
            GTEST_SKIP() << "needs to drop root rights";
        ASSERT_TRUE(build());
        failed = remove();
    }
    EXPECT_TRUE(failed);
    EXPECT_TRUE(fs::exists(top + "/sub/locked/file.dpx"));
    EXPECT_FALSE(fs::exists(top + "/a.txt")); // listed before the failure
    EXPECT_TRUE(logHas(logOf("Failed to delete directory ", top + "/sub/locked")));
    EXPECT_TRUE(logHas(logOf("Failed to delete directory ", top + "/sub")));
    EXPECT_TRUE(logHas(logOf("Failed to delete directory ", top)));
}

} // namespace
