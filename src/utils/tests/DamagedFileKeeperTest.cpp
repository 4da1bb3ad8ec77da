#include "utils/DamagedFileKeeper.h"

#include "testsupport/FileTestFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

auto* const testFolder = FileTestFolder::install();

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DamagedFileKeeperKeep, MovesTheFileAsideUnderAKeptNameAndLogsIt)
{
    const std::string folder = testFolder->freshFolder("keep");
    const std::string path = folder + "/tracks.meta";
    FileTestFolder::writeFile(path, "damaged bytes");

    std::string kept;
    ASSERT_TRUE(DamagedFileKeeper::keep(path, "holds a broken record", &kept));

    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(FileTestFolder::readFile(kept), "damaged bytes");
    EXPECT_TRUE(DamagedFileKeeper::isKeptCopy(fs::path(kept).filename().string()));
    EXPECT_EQ(kept.rfind(path + ".damaged-", 0), 0u);
    const std::string log = testFolder->logText();
    EXPECT_NE(log.find(path + " holds a broken record; it is kept as " + kept), std::string::npos);
}

TEST(DamagedFileKeeperKeep, NeverReplacesAnEarlierKeptCopy)
{
    const std::string folder = testFolder->freshFolder("twice");
    const std::string path = folder + "/tracks.meta";
    std::vector<std::string> kept(3);
    for (int i = 0; i < 3; ++i) {
        FileTestFolder::writeFile(path, "copy " + std::to_string(i));
        ASSERT_TRUE(DamagedFileKeeper::keep(path, "is damaged", &kept[i]));
    }
    // Within one second all three share a time stamp; each still has its own name.
    EXPECT_NE(kept[0], kept[1]);
    EXPECT_NE(kept[1], kept[2]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FileTestFolder::readFile(kept[i]), "copy " + std::to_string(i));
    EXPECT_EQ(namesIn(folder).size(), 3u);
}

TEST(DamagedFileKeeperKeep, NothingToKeepIsSuccessButAFolderOrLinkIsRefused)
{
    const std::string folder = testFolder->freshFolder("refuse");
    EXPECT_TRUE(DamagedFileKeeper::keep(folder + "/missing.meta"));
    EXPECT_TRUE(namesIn(folder).empty());

    fs::create_directory(folder + "/sub");
    EXPECT_FALSE(DamagedFileKeeper::keep(folder + "/sub"));
    EXPECT_TRUE(fs::is_directory(folder + "/sub"));

    FileTestFolder::writeFile(folder + "/target", "x");
    fs::create_symlink(folder + "/target", folder + "/link");
    EXPECT_FALSE(DamagedFileKeeper::keep(folder + "/link"));
    EXPECT_TRUE(fs::is_symlink(folder + "/link"));
    EXPECT_NE(testFolder->logText().find("Failed to keep " + folder + "/sub"), std::string::npos);
}

TEST(DamagedFileKeeperKeep, AFolderThatRefusesTheRenameLeavesTheFileAndFails)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root renames in read-only folders";
    const std::string folder = testFolder->freshFolder("readonly");
    const std::string path = folder + "/tracks.meta";
    FileTestFolder::writeFile(path, "only copy");
    ::chmod(folder.c_str(), 0555);
    EXPECT_FALSE(DamagedFileKeeper::keep(path));
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(FileTestFolder::readFile(path), "only copy");
}

} // namespace
