#include "utils/FileCopy.h"

#include "utils/FileLocations.h"
#include "utils/SharedFile.h"
#include "utils/SharedFileRegistry.h"

#include "testsupport/FileTestFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

FileTestFolder* const testFolder = FileTestFolder::install();

class FileCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = testFolder->freshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        logStart_ = testFolder->logText().size();
    }
    void TearDown() override { EXPECT_EQ(sharedFileRegistry.entryCount(), 0u) << "a handle was left open"; }

    static std::string pattern(size_t size)
    {
        std::string s(size, '\0');
        for (size_t i = 0; i < size; ++i)
            s[i] = char((i * 31 + i / 4093) & 0xff);
        return s;
    }

    bool logHas(const std::string& text) const
    {
        return testFolder->logText().find(text, logStart_) != std::string::npos;
    }

    std::string dir_;
    size_t logStart_ = 0;
};

TEST_F(FileCopyTest, CopiesWholeFilesOfAnySize)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    for (const size_t size : {size_t(0), size_t(1), size_t(page), size_t(page) * 3 + 17, size_t(1) << 20}) {
        SCOPED_TRACE(size);
        const std::string content = pattern(size);
        FileTestFolder::writeFile(dir_ + "/source", content);
        ASSERT_TRUE(copyFile(dir_ + "/source", dir_ + "/copy", false));
        EXPECT_EQ(FileTestFolder::readFile(dir_ + "/copy"), content);
        EXPECT_FALSE(fs::exists(dir_ + "/copy.new"));
    }
}

TEST_F(FileCopyTest, ReplacesAnExistingDestinationAndCopiesAFileOntoItself)
{
    FileTestFolder::writeFile(dir_ + "/source", "new content");
    FileTestFolder::writeFile(dir_ + "/dest", "a much longer old content");
    ASSERT_TRUE(copyFile(dir_ + "/source", dir_ + "/dest", false));
    EXPECT_EQ(FileTestFolder::readFile(dir_ + "/dest"), "new content");

    // Emptying the destination first would lose the data here.
    ASSERT_TRUE(copyFile(dir_ + "/source", dir_ + "/./source", false));
    EXPECT_EQ(FileTestFolder::readFile(dir_ + "/source"), "new content");
}

TEST_F(FileCopyTest, MissingSourceOrFolder)
{
    EXPECT_FALSE(copyFile(dir_ + "/missing", dir_ + "/copy", false));
    EXPECT_FALSE(fs::exists(dir_ + "/copy"));
    EXPECT_FALSE(fs::exists(dir_ + "/copy.new"));

    FileTestFolder::writeFile(dir_ + "/source", "s");
    EXPECT_FALSE(copyFile(dir_ + "/source", dir_ + "/new/folder/copy", false));
    EXPECT_FALSE(fs::exists(dir_ + "/new"));
    EXPECT_TRUE(copyFile(dir_ + "/source", dir_ + "/new/folder/copy", true));
    EXPECT_EQ(FileTestFolder::readFile(dir_ + "/new/folder/copy"), "s");

    // Folders are neither copied nor overwritten.
    EXPECT_FALSE(copyFile(dir_ + "/new", dir_ + "/copy", false));
    EXPECT_FALSE(fs::exists(dir_ + "/copy"));
    fs::create_directories(dir_ + "/target/inside");
    EXPECT_FALSE(copyFile(dir_ + "/source", dir_ + "/target", false));
    EXPECT_TRUE(fs::is_directory(dir_ + "/target/inside"));
    EXPECT_FALSE(fs::exists(dir_ + "/target.new"));
    EXPECT_TRUE(logHas("Failed to copy file " + dir_ + "/source to " + dir_ + "/target"));
}

TEST_F(FileCopyTest, StoredPathsAreExpanded)
{
    FileLocations::setPathAlias("media:", dir_);
    FileTestFolder::writeFile(dir_ + "/side.xml", "<x/>");
    EXPECT_TRUE(copyFile("media:/side.xml", "media:/copies/side.xml", true));
    FileLocations::removePathAlias("media:");
    EXPECT_EQ(FileTestFolder::readFile(dir_ + "/copies/side.xml"), "<x/>");
}

TEST_F(FileCopyTest, AFailedWriteKeepsTheOldDestination)
{
    // Limit the size of files this process may write, so that the copy's
    // writes fail part-way (EFBIG) as on a full disk.
    const std::string content = pattern(3 << 20);
    FileTestFolder::writeFile(dir_ + "/source", content);
    FileTestFolder::writeFile(dir_ + "/dest", "precious old version");

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool copied = copyFile(dir_ + "/source", dir_ + "/dest", false);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(copied);
    EXPECT_EQ(FileTestFolder::readFile(dir_ + "/dest"), "precious old version");
    EXPECT_FALSE(fs::exists(dir_ + "/dest.new"));
    EXPECT_TRUE(logHas("Failed to copy file " + dir_ + "/source to " + dir_ + "/dest: write error"));
}

TEST_F(FileCopyTest, OtherReadersOfTheSourceKeepTheirPlace)
{
    const std::string content = pattern(100000);
    FileTestFolder::writeFile(dir_ + "/source", content);
    SharedFile reader;
    ASSERT_TRUE(reader.open(dir_ + "/source", SharedFile::READ_ONLY));
    char head[10];
    ASSERT_EQ(reader.read(head, 10), 10);
    ASSERT_TRUE(copyFile(dir_ + "/source", dir_ + "/copy", false));
    char next[10];
    ASSERT_EQ(reader.read(next, 10), 10);
    EXPECT_EQ(std::string(next, 10), content.substr(10, 10));
    reader.close();
    EXPECT_EQ(FileTestFolder::readFile(dir_ + "/copy"), content);
}

} // namespace
