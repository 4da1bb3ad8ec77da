#include "utils/SafeInputFile.h"

#include "utils/DataFileReader.h"
#include "utils/EmulsionCode.h"
#include "utils/EnvironmentFile.h"
#include "utils/FileLocations.h"
#include "utils/FormatStandardsFile.h"
#include "utils/XMLDocument.h"

#include "testsupport/FifoGuard.h"
#include "testsupport/FileTestFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

auto* const testFolder = FileTestFolder::install();

TEST(SafeInputFile, OpensRegularFilesOnlyAndNeverWaits)
{
    const std::string dir = testFolder->freshFolder("kinds");
    FileTestFolder::writeFile(dir + "/plain.txt", "12345");
    std::filesystem::create_symlink(dir + "/plain.txt", dir + "/linkToPlain");
    const std::string fifo = FifoGuard::make(dir + "/pipe.xml");
    std::filesystem::create_symlink(fifo, dir + "/linkToPipe");
    std::filesystem::create_directories(dir + "/folder");

    struct Case {
        std::string path;
        bool opens;
        int error;
        const char* reason;
    };
    const Case cases[] = {
        {dir + "/plain.txt", true, 0, ""},
        {dir + "/linkToPlain", true, 0, ""},
        {fifo, false, EINVAL, "is a named pipe, not a regular file"},
        {dir + "/linkToPipe", false, EINVAL, "is a named pipe, not a regular file"},
        {dir + "/folder", false, EISDIR, "is a folder, not a regular file"},
        {"/dev/null", false, EINVAL, "is a device, not a regular file"},
        {dir + "/missing", false, ENOENT, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SafeInputFile file;
        bool opened = false;
        int error = 0;
        ASSERT_TRUE(FifoGuard::finishes(
            [&] {
                opened = file.open(c.path);
                error = errno;
            },
            {fifo}))
            << c.path;
        EXPECT_EQ(opened, c.opens) << c.path;
        if (c.opens) {
            EXPECT_EQ(file.size(), 5);
            // Reads block again, as every reader expects.
            EXPECT_EQ(::fcntl(file.descriptor(), F_GETFL) & O_NONBLOCK, 0);
            EXPECT_TRUE(file.errorText().empty());
        } else {
            EXPECT_EQ(error, c.error) << c.path;
            EXPECT_EQ(file.errorText(), c.path + ": " + c.reason);
            EXPECT_FALSE(file.isOpen());
        }
    }

    // The stream form reads what the descriptor form opened.
    std::string error;
    FILE* stream = SafeInputFile::openStream(dir + "/plain.txt", &error);
    ASSERT_NE(stream, nullptr) << error;
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, stream), 5u);
    EXPECT_STREQ(text, "12345");
    std::fclose(stream);
    EXPECT_EQ(SafeInputFile::openStream(fifo, &error), nullptr);
    EXPECT_EQ(error, fifo + ": is a named pipe, not a regular file");
    EXPECT_TRUE(SafeInputFile::isRegularFile(dir + "/plain.txt"));
    EXPECT_FALSE(SafeInputFile::isRegularFile(fifo));
    // Extra flags reach the open.
    EXPECT_LT(SafeInputFile::openDescriptor(dir + "/linkToPlain", nullptr, O_NOFOLLOW), 0);
    EXPECT_EQ(errno, ELOOP);
}

// Each reader of this library, handed a named pipe, answers at once as for a
// file it cannot use.
TEST(SafeInputFile, ReadersRefuseNamedPipes)
{
    const std::string dir = testFolder->freshFolder("readers");
    const std::string fifo = FifoGuard::make(dir + "/formatStandards.xml");

    DataFileReader data;
    EXPECT_TRUE(FifoGuard::finishes([&] { EXPECT_FALSE(data.open(fifo, "")); }, {fifo}));
    EXPECT_EQ(data.errorString(), "Not a data file: " + fifo);

    std::string error;
    EXPECT_TRUE(FifoGuard::finishes(
        [&] {
            EXPECT_FALSE(FormatStandardsFile::read(
                {fifo}, "frameRates", [](const XMLElement&, const std::string&, std::string&) { return true; },
                error));
        },
        {fifo}));
    EXPECT_EQ(error, "Failed to read " + fifo + ": is a named pipe, not a regular file");

    EXPECT_TRUE(FifoGuard::finishes([&] { EXPECT_TRUE(readEmulsionCodes({fifo}).empty()); }, {fifo}));
    EXPECT_TRUE(FifoGuard::finishes([&] { EXPECT_EQ(XMLDocument::fileDigest(fifo), ""); }, {fifo}));

    // environment.txt is read first thing at start-up.
    const std::string user = FileLocations::getDirectory(FileLocations::LOC_USER);
    std::filesystem::create_directories(user);
    const std::string environment = FifoGuard::make(user + "environment.txt");
    EXPECT_TRUE(FifoGuard::finishes([] { readEnvironmentFile(); }, {environment}));
    std::filesystem::remove(environment);
}

} // namespace
