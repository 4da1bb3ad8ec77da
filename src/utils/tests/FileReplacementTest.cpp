#include "utils/FileReplacement.h"

#include "utils/DataFileWriter.h"
#include "utils/FileCopy.h"
#include "utils/FileLocations.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"

#include "testsupport/FileTestFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

auto* const testFolder = FileTestFolder::install();

std::set<std::string> folderNames(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

mode_t modeOf(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

bool isLink(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Every way the program saves a file, each writing a text that names the
// writer and the round, so that what lands can be told apart.
struct Writer {
    const char* name;
    std::function<bool(const std::string& path, const std::string& text)> save;
};

const std::vector<Writer>& writers()
{
    static const std::vector<Writer> list = {
        {"replacement",
         [](const std::string& path, const std::string& text) {
             FileReplacement save(path);
             return save.begin() && ::write(save.descriptor(), text.data(), text.size()) == ssize_t(text.size()) &&
                    save.commit();
         }},
        {"xml",
         [](const std::string& path, const std::string& text) {
             XMLDocument document;
             document.setRootElement(new XMLElement("root", text));
             return document.writeFile(path);
         }},
        {"data file",
         [](const std::string& path, const std::string& text) {
             DataFileWriter writer(path);
             if (!writer.open("#Test\n"))
                 return false;
             writer.buffer().putString(text);
             return writer.commit();
         }},
        {"copy",
         [](const std::string& path, const std::string& text) {
             // Kept apart from the target's folder, whose listing is checked.
             const std::string source = testFolder->work() + "/copy-source";
             FileTestFolder::writeFile(source, text);
             const bool copied = copyFile(source, path, false);
             fs::remove(source);
             return copied;
         }},
    };
    return list;
}

class FileReplacementTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testFolder->freshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

TEST_F(FileReplacementTest, APlantedTemporaryLinkIsNeverFollowed)
{
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        const std::string folder = testFolder->freshFolder(std::string("planted-") + writer.name);
        const std::string target = folder + "/prefs.xml";
        const std::string decoy = folder + "/decoy";
        FileTestFolder::writeFile(target, "old");
        FileTestFolder::writeFile(decoy, "decoy");
        ASSERT_EQ(::symlink(decoy.c_str(), (target + ".new").c_str()), 0);

        ASSERT_TRUE(writer.save(target, "fresh text"));
        EXPECT_EQ(FileTestFolder::readFile(decoy), "decoy");
        EXPECT_FALSE(isLink(target));
        EXPECT_NE(FileTestFolder::readFile(target).find("fresh text"), std::string::npos);
        EXPECT_TRUE(isLink(target + ".new"));
        EXPECT_EQ(folderNames(folder), (std::set<std::string>{"prefs.xml", "prefs.xml.new", "decoy"}));
    }
}

TEST_F(FileReplacementTest, KeepsTheUsersFilesModesAndLinks)
{
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        const std::string folder = testFolder->freshFolder(std::string("keeps-") + writer.name);

        // A file of the user's that happens to be called NAME.new.
        FileTestFolder::writeFile(folder + "/notes.txt.new", "mine");
        ASSERT_TRUE(writer.save(folder + "/notes.txt", "first"));
        EXPECT_EQ(FileTestFolder::readFile(folder + "/notes.txt.new"), "mine");

        // A private file stays private.
        FileTestFolder::writeFile(folder + "/private", "secret");
        ASSERT_EQ(::chmod((folder + "/private").c_str(), 0600), 0);
        ASSERT_TRUE(writer.save(folder + "/private", "still secret"));
        EXPECT_EQ(modeOf(folder + "/private"), 0600u);
        ASSERT_EQ(::chmod((folder + "/private").c_str(), 0640), 0);
        ASSERT_TRUE(writer.save(folder + "/private", "shared with the group"));
        EXPECT_EQ(modeOf(folder + "/private"), 0640u);

        // A target that is a link (relative, through a second link) is
        // written through: the file it leads to takes the new contents.
        fs::create_directory(folder + "/real");
        FileTestFolder::writeFile(folder + "/real/settings", "old");
        ASSERT_EQ(::chmod((folder + "/real/settings").c_str(), 0604), 0);
        ASSERT_EQ(::symlink("real/settings", (folder + "/hop").c_str()), 0);
        ASSERT_EQ(::symlink("hop", (folder + "/settings").c_str()), 0);
        ASSERT_TRUE(writer.save(folder + "/settings", "through the link"));
        EXPECT_TRUE(isLink(folder + "/settings"));
        EXPECT_TRUE(isLink(folder + "/hop"));
        EXPECT_NE(FileTestFolder::readFile(folder + "/real/settings").find("through the link"), std::string::npos);
        EXPECT_EQ(modeOf(folder + "/real/settings"), 0604u);

        // A link to a file not there yet creates that file.
        ASSERT_EQ(::symlink("real/later", (folder + "/later").c_str()), 0);
        ASSERT_TRUE(writer.save(folder + "/later", "created"));
        EXPECT_TRUE(isLink(folder + "/later"));
        EXPECT_NE(FileTestFolder::readFile(folder + "/real/later").find("created"), std::string::npos);

        EXPECT_EQ(folderNames(folder),
                  (std::set<std::string>{"notes.txt", "notes.txt.new", "private", "real", "hop", "settings", "later"}));
        EXPECT_EQ(folderNames(folder + "/real"), (std::set<std::string>{"settings", "later"}));
    }
}

TEST_F(FileReplacementTest, NewFilesTakeTheUmaskDefault)
{
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        const mode_t previous = ::umask(mask);
        const std::string target = path("fresh-" + std::to_string(mask));
        FileReplacement save(target);
        const bool saved = save.begin() && save.commit();
        ::umask(previous);
        ASSERT_TRUE(saved);
        EXPECT_EQ(modeOf(target), 0666u & ~mask) << std::oct << mask;
    }
}

TEST_F(FileReplacementTest, FailuresLeaveTheTargetAndNoTemporary)
{
    const std::string target = path("kept");
    FileTestFolder::writeFile(target, "old");
    const size_t logStart = testFolder->logText().size();

    // Dropped without commit.
    {
        FileReplacement save(target);
        ASSERT_TRUE(save.begin());
        EXPECT_EQ(::write(save.descriptor(), "new", 3), 3);
        EXPECT_TRUE(fs::exists(save.tempPath()));
    }
    EXPECT_EQ(FileTestFolder::readFile(target), "old");
    EXPECT_EQ(folderNames(dir_), (std::set<std::string>{"kept"}));

    // Targets that are folders or devices, or lie nowhere.
    fs::create_directory(path("folder"));
    ASSERT_EQ(::symlink("/dev/null", path("device").c_str()), 0);
    ASSERT_EQ(::symlink("loop", path("loop").c_str()), 0);
    for (const std::string& name : {path("folder"), path("device"), path("loop"), path("missing/x"), std::string()}) {
        SCOPED_TRACE(name);
        FileReplacement save(name);
        EXPECT_FALSE(save.begin());
        EXPECT_FALSE(save.errorString().empty());
        EXPECT_EQ(save.descriptor(), -1);
        EXPECT_TRUE(save.tempPath().empty());
        EXPECT_FALSE(save.commit());
    }
    EXPECT_EQ(folderNames(dir_), (std::set<std::string>{"kept", "folder", "device", "loop"}));
    EXPECT_NE(testFolder->logText().find("Not a regular file: /dev/null", logStart), std::string::npos);

    // A named pipe holds nothing to keep: the save replaces it, never opening it.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    FileReplacement overPipe(path("fifo"));
    ASSERT_TRUE(overPipe.begin());
    EXPECT_FALSE(overPipe.targetExisted());
    EXPECT_EQ(::write(overPipe.descriptor(), "new", 3), 3);
    EXPECT_TRUE(overPipe.commit());
    EXPECT_TRUE(fs::is_regular_file(path("fifo")));
    EXPECT_EQ(FileTestFolder::readFile(path("fifo")), "new");
}

TEST_F(FileReplacementTest, ATemporarySwappedBeforeTheCommitIsNeitherRenamedNorRemoved)
{
    const std::string target = path("target");
    FileTestFolder::writeFile(target, "old");
    FileTestFolder::writeFile(path("intruder"), "planted");

    FileReplacement save(target);
    ASSERT_TRUE(save.begin());
    ASSERT_EQ(::write(save.descriptor(), "new", 3), 3);
    const std::string temporary = save.tempPath();
    ASSERT_EQ(::rename(path("intruder").c_str(), temporary.c_str()), 0);
    EXPECT_FALSE(save.commit());
    EXPECT_EQ(FileTestFolder::readFile(target), "old");
    EXPECT_EQ(FileTestFolder::readFile(temporary), "planted");
}

TEST_F(FileReplacementTest, LongNamesGetATemporaryThatFits)
{
    const std::string target = path(std::string(NAME_MAX, 'n'));
    FileReplacement save(target);
    ASSERT_TRUE(save.begin()) << save.errorString();
    EXPECT_LE(fs::path(save.tempPath()).filename().string().size(), size_t(NAME_MAX));
    EXPECT_EQ(::write(save.descriptor(), "x", 1), 1);
    ASSERT_TRUE(save.commit());
    EXPECT_EQ(FileTestFolder::readFile(target), "x");
    EXPECT_EQ(folderNames(dir_).size(), 1u);
}

TEST_F(FileReplacementTest, NamesHoldingANulAreRefused)
{
    const std::string named = path("a.xml");
    FileTestFolder::writeFile(named, "old");
    const std::string withNul = named + std::string(1, '\0') + "x";
    const size_t logStart = testFolder->logText().size();

    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        EXPECT_FALSE(writer.save(withNul, "new"));
        EXPECT_EQ(FileTestFolder::readFile(named), "old");
    }
    EXPECT_EQ(FileLocations::expandPath(withNul), "");
    EXPECT_EQ(folderNames(dir_), (std::set<std::string>{"a.xml"}));
    EXPECT_NE(testFolder->logText().find("a.xml\\0x\": it holds a NUL byte", logStart), std::string::npos);
}

} // namespace
