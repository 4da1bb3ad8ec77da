#include "utils/SharedFile.h"

#include "utils/SequenceFileName.h"
#include "utils/SharedFileEntry.h"
#include "utils/SharedFileRegistry.h"

#include "testsupport/FileTestFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

FileTestFolder* const testFolder = FileTestFolder::install();

class SharedFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = testFolder->freshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        entriesBefore_ = sharedFileRegistry.entryCount();
    }
    void TearDown() override { EXPECT_EQ(sharedFileRegistry.entryCount(), entriesBefore_) << "a handle was left open"; }

    std::string file(const std::string& name, const std::string& content)
    {
        const std::string path = dir_ + "/" + name;
        FileTestFolder::writeFile(path, content);
        return path;
    }

    static std::string readSome(SharedFile& f, int64_t count)
    {
        std::string out(size_t(count), '\0');
        const int64_t n = f.read(out.data(), count);
        out.resize(n > 0 ? size_t(n) : 0);
        return out;
    }

    static bool handleIsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

    std::string dir_;
    size_t entriesBefore_ = 0;
};

TEST_F(SharedFileTest, ReadersShareOneHandleAndKeepTheirOwnPositions)
{
    const std::string path = file("digits.bin", "0123456789");
    SharedFile a, b, c;
    ASSERT_TRUE(a.open(path, SharedFile::READ_ONLY));
    ASSERT_TRUE(b.open(path, SharedFile::READ_ONLY));
    ASSERT_TRUE(c.open(dir_ + "/./digits.bin", SharedFile::READ_ONLY));
    EXPECT_EQ(a.handle(), b.handle());
    EXPECT_EQ(a.handle(), c.handle());
    EXPECT_EQ(sharedFileRegistry.entryCount(), entriesBefore_ + 1);
    const int fd = a.handle();

    EXPECT_EQ(readSome(a, 3), "012");
    EXPECT_EQ(readSome(b, 5), "01234");
    EXPECT_EQ(readSome(a, 3), "345");
    EXPECT_EQ(c.seek(8, 0), 8);
    EXPECT_EQ(readSome(c, 5), "89"); // short at the end
    EXPECT_EQ(a.position(), 6);
    EXPECT_EQ(b.position(), 5);
    EXPECT_EQ(c.position(), 10);

    EXPECT_EQ(a.close(), 0);
    EXPECT_EQ(c.close(), 0);
    EXPECT_TRUE(handleIsOpen(fd));
    EXPECT_EQ(readSome(b, 100), "56789");
    EXPECT_EQ(b.close(), 0);
    EXPECT_FALSE(handleIsOpen(fd));
}

TEST_F(SharedFileTest, AccessModesGetTheirOwnHandles)
{
    const std::string path = file("modes.bin", "abc");
    SharedFile reader, updater, writer;
    ASSERT_TRUE(reader.open(path, SharedFile::READ_ONLY));
    ASSERT_TRUE(updater.open(path, SharedFile::READ_WRITE));
    ASSERT_TRUE(writer.open(path, SharedFile::WRITE_ONLY));
    EXPECT_NE(reader.handle(), updater.handle());
    EXPECT_NE(updater.handle(), writer.handle());
    EXPECT_EQ(sharedFileRegistry.entryCount(), entriesBefore_ + 3);

    // A reader cannot write, a writer cannot read.
    EXPECT_EQ(reader.write("x", 1), -1);
    char c;
    EXPECT_EQ(writer.read(&c, 1), -1);
    EXPECT_EQ(updater.write("X", 1), 1);
    EXPECT_EQ(readSome(reader, 3), "Xbc");
}

TEST_F(SharedFileTest, CopiesShareTheHandleAndStartAtTheSamePosition)
{
    const std::string path = file("copy.bin", "abcdef");
    SharedFile a;
    ASSERT_TRUE(a.open(path, SharedFile::READ_ONLY));
    EXPECT_EQ(readSome(a, 2), "ab");
    SharedFile b(a);
    SharedFile c;
    c = a;
    c = c; // assigning itself changes nothing
    EXPECT_EQ(readSome(b, 2), "cd");
    EXPECT_EQ(readSome(c, 4), "cdef");
    EXPECT_EQ(readSome(a, 1), "c");
    a.close();
    b.close();
    EXPECT_EQ(sharedFileRegistry.entryCount(), entriesBefore_ + 1);
    EXPECT_TRUE(c.isOpen());

    // Assigning a closed object closes.
    c = SharedFile();
    EXPECT_FALSE(c.isOpen());
}

TEST_F(SharedFileTest, OpenFlagsDecideCreationAndTruncation)
{
    struct Case {
        int flags;
        bool existsBefore;
        bool opens;
        const char* contentAfter; // null: no file
    };
    const Case cases[] = {
        {0, true, true, "old"},
        {0, false, false, nullptr},
        {0x200, true, true, "old"},     // read-only never empties
        {1, true, true, "old"},
        {1, false, true, ""},
        {0x101, false, true, ""},
        {0x301, true, true, ""},
        {0x301, false, true, ""},
        {0x201, true, true, ""},
        {2, true, true, "old"},
        {2, false, true, ""},           // created on the second attempt
        {0x102, false, true, ""},
        {0x202, true, true, ""},
        {0x202, false, true, ""},
        {0x302, true, true, ""},
        {3, true, false, "old"},
        {0x103, false, false, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flags " << std::hex << c.flags << (c.existsBefore ? " existing" : " missing"));
        const std::string path = dir_ + "/f" + std::to_string(n++);
        if (c.existsBefore)
            FileTestFolder::writeFile(path, "old");
        SharedFile f;
        EXPECT_EQ(f.open(path, c.flags, 0666), c.opens);
        EXPECT_EQ(f.isOpen(), c.opens);
        f.close();
        if (c.contentAfter)
            EXPECT_EQ(FileTestFolder::readFile(path), c.contentAfter);
        else
            EXPECT_FALSE(fs::exists(path));
    }

    SharedFile f;
    EXPECT_FALSE(f.open(dir_, SharedFile::READ_ONLY)); // a folder is no file
    EXPECT_FALSE(f.open("", SharedFile::READ_ONLY));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(f.open(dir_ + "/missing/x", SharedFile::WRITE_ONLY));
}

TEST_F(SharedFileTest, ReopeningReleasesTheOldFileButKeepsThePosition)
{
    const std::string one = file("one", "111111");
    const std::string two = file("two", "222222");
    SharedFile f;
    ASSERT_TRUE(f.open(one, 0));
    EXPECT_EQ(readSome(f, 2), "11");
    ASSERT_TRUE(f.open(two, 0));
    EXPECT_EQ(sharedFileRegistry.entryCount(), entriesBefore_ + 1);
    EXPECT_EQ(f.position(), 2);
    EXPECT_EQ(readSome(f, 10), "2222");
}

TEST_F(SharedFileTest, ClosedObjectsReportBadDescriptor)
{
    SharedFile f;
    char buffer[4];
    struct stat status;
    errno = 0;
    EXPECT_EQ(f.read(buffer, 4), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(f.write(buffer, 4), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(f.readAt(buffer, 4, 0), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(f.seek(0, 0), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(f.fstat(status), -1);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(f.truncate(0), -1);
    EXPECT_EQ(errno, EBADF);

    ASSERT_TRUE(f.open(file("x", "x"), 0));
    EXPECT_EQ(f.close(), 0);
    errno = 1234;
    EXPECT_EQ(f.close(), -1);
    EXPECT_EQ(errno, 1234); // close leaves errno alone
}

TEST_F(SharedFileTest, SeekOrigins)
{
    SharedFile f;
    ASSERT_TRUE(f.open(file("seek", "0123456789"), 0));
    EXPECT_EQ(f.seek(4, 0), 4);
    EXPECT_EQ(f.seek(3, 1), 7);
    EXPECT_EQ(f.seek(-2, 1), 5);
    EXPECT_EQ(f.seek(-3, 2), 7);
    EXPECT_EQ(readSome(f, 1), "7");
    EXPECT_EQ(f.seek(20, 2), 30); // past the end is allowed
    errno = 0;
    EXPECT_EQ(f.seek(0, 3), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(f.seek(-1, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(f.position(), 30);

    // Reading at or past the end gives 0 and leaves the position.
    char c;
    EXPECT_EQ(f.read(&c, 1), 0);
    EXPECT_EQ(f.position(), 30);
    EXPECT_EQ(f.seek(10, 0), 10);
    EXPECT_EQ(f.read(&c, 1), 0);
    EXPECT_EQ(f.position(), 10);
}

TEST_F(SharedFileTest, WritersKeepTheirOwnPositionsToo)
{
    const std::string path = dir_ + "/written";
    SharedFile a, b;
    ASSERT_TRUE(a.open(path, 0x102));
    ASSERT_TRUE(b.open(path, 0x102));
    EXPECT_EQ(a.write("AAAA", 4), 4);
    EXPECT_EQ(b.seek(8, 0), 8);
    EXPECT_EQ(b.write("BB", 2), 2);
    EXPECT_EQ(a.write("aa", 2), 2);
    EXPECT_EQ(a.writeAt("--", 2, 6), 2);
    EXPECT_EQ(a.position(), 6);
    char buffer[10];
    EXPECT_EQ(b.readAt(buffer, 10, 0), 10);
    EXPECT_EQ(std::string(buffer, 10), std::string("AAAAaa--BB"));
    EXPECT_EQ(b.position(), 10);
}

TEST_F(SharedFileTest, StatusAndTruncate)
{
    const std::string path = file("status", "0123456789");
    SharedFile f;
    ASSERT_TRUE(f.open(path, SharedFile::READ_WRITE));
    struct stat status;
    std::memset(&status, 0x5a, sizeof(status));
    const auto mode = status.st_mode;
    ASSERT_EQ(f.fstat(status), 0);
    struct stat real;
    ASSERT_EQ(::stat(path.c_str(), &real), 0);
    EXPECT_EQ(status.st_size, 10);
    EXPECT_EQ(status.st_nlink, real.st_nlink);
    EXPECT_EQ(status.st_mtime, real.st_mtime);
    EXPECT_EQ(status.st_atime, real.st_atime);
    EXPECT_EQ(status.st_ino, 0u);
    EXPECT_EQ(status.st_mode, mode); // other fields stay as they were

    EXPECT_EQ(f.truncate(4), 0);
    EXPECT_EQ(FileTestFolder::readFile(path), "0123");
    EXPECT_EQ(f.truncate(6), 0);
    EXPECT_EQ(FileTestFolder::readFile(path), std::string("0123\0\0", 6));
    EXPECT_EQ(f.seek(0, 2), 6);

    SharedFile reader;
    ASSERT_TRUE(reader.open(path, SharedFile::READ_ONLY));
    EXPECT_EQ(reader.truncate(0), -1);
    EXPECT_EQ(fs::file_size(path), 6u);
    EXPECT_EQ(reader.sync(), 0);
}

TEST_F(SharedFileTest, FilesBeyondFourGigabytes)
{
    const std::string path = dir_ + "/sparse.bin";
    const int64_t size = 5LL << 30;
    const int64_t marker = (9LL << 29) + 3; // 4.5 GiB and a bit
    SharedFile f;
    ASSERT_TRUE(f.open(path, 0x102));
    ASSERT_EQ(f.truncate(size), 0);
    EXPECT_EQ(f.writeAt("far", 3, marker), 3);

    struct stat status;
    ASSERT_EQ(f.fstat(status), 0);
    EXPECT_EQ(status.st_size, size);
    EXPECT_EQ(f.seek(0, 2), size);
    EXPECT_EQ(f.seek(-10, 2), size - 10);

    SharedFile g;
    ASSERT_TRUE(g.open(path, 0));
    EXPECT_EQ(g.seek(marker - 1, 0), marker - 1);
    EXPECT_EQ(readSome(g, 5), std::string("\0far\0", 5));
    EXPECT_EQ(g.position(), marker + 4);
    EXPECT_EQ(SequenceFileName(path).getFileSize(), size);

    EXPECT_EQ(f.truncate(marker + 1), 0);
    EXPECT_EQ(g.seek(0, 2), marker + 1);
    f.close();
    g.close();
    fs::remove(path);
}

TEST_F(SharedFileTest, ThreadsReadOneFileThroughOneHandle)
{
    std::string content(1 << 20, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char((i * 7 + i / 251) & 0xff);
    const std::string path = file("threads.bin", content);

    // Every thread has its own object; all share one handle.
    std::vector<SharedFile> files(8);
    for (SharedFile& f : files) {
        ASSERT_TRUE(f.open(path, SharedFile::READ_ONLY));
        EXPECT_EQ(f.handle(), files[0].handle());
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            SharedFile& f = files[size_t(t)];
            std::mt19937 random{unsigned(t)};
            std::vector<char> buffer(4096);
            for (int i = 0; i < 500; ++i) {
                const int64_t offset = random() % (content.size() - buffer.size());
                const bool positioned = (i & 1) != 0;
                int64_t n;
                if (positioned) {
                    n = f.readAt(buffer.data(), int64_t(buffer.size()), offset);
                } else {
                    f.seek(offset, 0);
                    n = f.read(buffer.data(), int64_t(buffer.size()));
                }
                if (n != int64_t(buffer.size()) || std::memcmp(buffer.data(), content.data() + offset, buffer.size()) != 0)
                    ++mismatches;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(SharedFileTest, PathsAreOpenedExactlyAsNamed)
{
    // A backslash is part of a name on this system, not a separator.
    file("a\\b.dpx", "backslash");
    fs::create_directory(dir_ + "/a");
    file("a/b.dpx", "slash");
    // ".." after a link leads where the system resolves it: beside the
    // link's target, not beside the link.
    fs::create_directories(dir_ + "/real/deep");
    fs::create_directory(dir_ + "/sub");
    ASSERT_EQ(::symlink("../real/deep", (dir_ + "/sub/link").c_str()), 0);
    file("real/x.dpx", "beside the target");
    file("sub/x.dpx", "beside the link");

    struct Case {
        std::string path, content;
    };
    const Case cases[] = {
        {dir_ + "/a\\b.dpx", "backslash"},
        {dir_ + "/a/b.dpx", "slash"},
        {dir_ + "/sub/link/../x.dpx", "beside the target"},
        {dir_ + "/sub/x.dpx", "beside the link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (const int flags : {int(SharedFile::READ_ONLY), int(SharedFile::READ_WRITE)}) {
            SharedFile f;
            ASSERT_TRUE(f.open(c.path, flags));
            EXPECT_EQ(readSome(f, 100), c.content);
        }
    }

    // A writer creates exactly the name given.
    SharedFile w;
    ASSERT_TRUE(w.open(dir_ + "/sub/link/../made\\here", 0x301));
    EXPECT_EQ(w.write("w", 1), 1);
    w.close();
    EXPECT_EQ(FileTestFolder::readFile(dir_ + "/real/made\\here"), "w");
    EXPECT_FALSE(fs::exists(dir_ + "/sub/made\\here"));
    EXPECT_FALSE(fs::exists(dir_ + "/real/made/here"));

    // The system would stop reading the name at a NUL: refused.
    SharedFile f;
    errno = 0;
    EXPECT_FALSE(f.open(dir_ + "/a/b.dpx" + std::string(1, '\0') + "x", SharedFile::READ_ONLY));
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(SharedFileTest, ReadersShareByFileWhateverTheName)
{
    const std::string path = file("shared.bin", "shared");
    file("twin.bin", "shared");
    fs::create_directory(dir_ + "/sub");
    ASSERT_EQ(::symlink("shared.bin", (dir_ + "/alias").c_str()), 0);
    ASSERT_EQ(::link(path.c_str(), (dir_ + "/hard").c_str()), 0);

    SharedFile first;
    ASSERT_TRUE(first.open(path, SharedFile::READ_ONLY));
    for (const std::string& name : {dir_ + "/alias", dir_ + "/hard", dir_ + "/sub/../shared.bin", dir_ + "//./shared.bin"}) {
        SharedFile other;
        ASSERT_TRUE(other.open(name, SharedFile::READ_ONLY)) << name;
        EXPECT_EQ(other.handle(), first.handle()) << name;
    }
    SharedFile twin;
    ASSERT_TRUE(twin.open(dir_ + "/twin.bin", SharedFile::READ_ONLY));
    EXPECT_NE(twin.handle(), first.handle());

    // Once the name leads to a new file (a save renames one over it), a new
    // reader reads that file; the earlier reader keeps the one it opened.
    file("replacement", "replaced");
    ASSERT_EQ(::rename((dir_ + "/replacement").c_str(), path.c_str()), 0);
    SharedFile later;
    ASSERT_TRUE(later.open(path, SharedFile::READ_ONLY));
    EXPECT_NE(later.handle(), first.handle());
    EXPECT_EQ(readSome(later, 100), "replaced");
    EXPECT_EQ(readSome(first, 100), "shared");
    EXPECT_EQ(sharedFileRegistry.entryCount(), entriesBefore_ + 3);
}

TEST_F(SharedFileTest, EveryWriterHasAHandleOfItsOwn)
{
    const std::string path = dir_ + "/written";
    for (const int flags : {0x301, 0x102, int(SharedFile::WRITE_ONLY), int(SharedFile::READ_WRITE)}) {
        SCOPED_TRACE(flags);
        SharedFile a, b;
        ASSERT_TRUE(a.open(path, flags));
        ASSERT_TRUE(b.open(dir_ + "/./written", flags));
        EXPECT_NE(a.handle(), b.handle());
        EXPECT_EQ(sharedFileRegistry.entryCount(), entriesBefore_ + 2);
        // A copy is the same writer: it shares the handle.
        SharedFile c(a);
        EXPECT_EQ(c.handle(), a.handle());
    }
}

TEST(SharedFileRegistry, WarnsAboutHandlesLeftOpenAtTheEnd)
{
    const std::string path = FileTestFolder::get().freshFolder("registry") + "/left.bin";
    FileTestFolder::writeFile(path, "x");
    int fd = -1;
    ::testing::internal::CaptureStderr();
    {
        SharedFileRegistry registry;
        SharedFileEntry* entry = registry.open(path, 0, 0666);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(registry.open(path, 0, 0666), entry);
        EXPECT_EQ(entry->useCount, 2);
        fd = entry->handle;
        registry.close(entry);
        EXPECT_EQ(registry.entryCount(), 1u);
    }
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("Warning: File descriptor for \"" + path + "\" still in use\n"), std::string::npos);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

} // namespace
