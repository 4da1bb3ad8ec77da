#include "utils/DataFileReader.h"
#include "utils/DataFileWriter.h"

#include "utils/ApplicationLog.h"
#include "utils/UniqueId.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <csignal>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

bool exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

const std::string trackHeader = "#TrackerMetaData\n";

// A small track file in the way the program's own files are laid out: a
// count, then per track a name, an identifier, a point count and points.
struct Track
{
    std::string name;
    UniqueId id;
    std::vector<std::array<double, 3>> points;
};

bool saveTracks(const std::string& path, const std::vector<Track>& tracks, unsigned bufferSize = 1048576)
{
    DataFileWriter writer(path);
    if (!writer.open(trackHeader, bufferSize))
        return false;
    IOWriteBuffer& out = writer.buffer();
    out.putInt(int32_t(tracks.size()));
    for (const Track& t : tracks) {
        out.putString(t.name);
        out.putUniqueId(t.id);
        out.putInt(int32_t(t.points.size()));
        for (const auto& p : t.points)
            out.putPoint3(p[0], p[1], p[2]);
    }
    return writer.commit();
}

bool loadTracks(const std::string& path, std::vector<Track>& tracks, std::string* error = nullptr)
{
    tracks.clear();
    DataFileReader reader;
    if (!reader.open(path, trackHeader)) {
        if (error)
            *error = reader.errorString();
        return false;
    }
    IOReadBuffer& in = reader.buffer();
    const int32_t count = in.getCount(4 + 4 + 4);
    for (int32_t i = 0; i < count && !in.failed(); ++i) {
        Track t;
        t.name = in.getString();
        t.id = in.getUniqueId();
        const int32_t points = in.getCount(24);
        for (int32_t k = 0; k < points; ++k)
            t.points.push_back(in.getPoint3());
        tracks.push_back(std::move(t));
    }
    const bool ok = reader.finish() && in.remaining() == 0;
    if (error)
        *error = reader.errorString();
    return ok;
}

std::vector<Track> sampleTracks()
{
    std::vector<Track> tracks;
    for (int i = 0; i < 3; ++i) {
        Track t;
        t.name = "track" + std::to_string(i);
        t.id = UniqueId::createRandom();
        for (int k = 0; k < 2 + i; ++k)
            t.points.push_back({i + k * 0.5, -k * 1.0, 1e-3 * k});
        tracks.push_back(t);
    }
    return tracks;
}

bool sameTracks(const std::vector<Track>& a, const std::vector<Track>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].id != b[i].id || a[i].points != b[i].points)
            return false;
    return true;
}

class DataFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        logFile_ = dir_.filePath("test.log").toStdString();
        ApplicationLog::openLogFile(logFile_);
    }
    void TearDown() override { ApplicationLog::closeLogFile(); }

    std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }

    QTemporaryDir dir_;
    std::string logFile_;
};

} // namespace

TEST_F(DataFileTest, SavedFileReadsBack)
{
    const std::string file = path("tracks.dat");
    const auto tracks = sampleTracks();
    ASSERT_TRUE(saveTracks(file, tracks));
    EXPECT_FALSE(exists(file + ".new"));
    EXPECT_EQ(readAll(file).substr(0, trackHeader.size()), trackHeader);

    std::vector<Track> loaded;
    std::string error;
    ASSERT_TRUE(loadTracks(file, loaded, &error)) << error;
    EXPECT_TRUE(sameTracks(tracks, loaded));
}

// A save that fails half-way (here: the file size limit, as a full disk
// would) reports failure, logs it, and leaves the previous file as it was.
TEST_F(DataFileTest, FailedSaveKeepsTheOldFile)
{
    const std::string file = path("tracks.dat");
    ASSERT_TRUE(saveTracks(file, sampleTracks()));
    const std::string before = readAll(file);

    std::vector<Track> big(1);
    big[0].name = "big";
    big[0].points.assign(200000, {1.0, 2.0, 3.0}); // 4.8 MB

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved1 = saveTracks(file, big);
    const bool saved2 = saveTracks(file, big, 8 * 1024 * 1024); // one write at the end
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved1);
    EXPECT_FALSE(saved2);
    EXPECT_EQ(readAll(file), before);
    EXPECT_FALSE(exists(file + ".new"));
    const std::string log = readAll(logFile_);
    EXPECT_NE(log.find("ERROR: Unable to write " + file + ".new"), std::string::npos) << log;
}

TEST_F(DataFileTest, UncommittedWriterLeavesNoTrace)
{
    const std::string file = path("tracks.dat");
    writeAll(file, "old contents");
    std::string temporary;
    {
        DataFileWriter writer(file);
        ASSERT_TRUE(writer.open(trackHeader));
        writer.buffer().putInt(1);
        temporary = writer.tempPath();
        EXPECT_TRUE(exists(temporary));
    }
    EXPECT_FALSE(exists(temporary));
    EXPECT_EQ(readAll(file), "old contents");

    DataFileWriter nowhere(path("missing-folder/tracks.dat"));
    EXPECT_FALSE(nowhere.open(trackHeader));
    EXPECT_FALSE(nowhere.errorString().empty());
}

// Files that are not what the reader expects are refused with a reason
// before any payload is read.
TEST_F(DataFileTest, ForeignFilesAreRefused)
{
    struct Case
    {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        {"other writer", "#OpticalFlowNode\n\1\0\0\0"},
        {"no line feed", "#TrackerMetaData"},
        {"empty", ""},
        {"overlong line", "#" + std::string(300, 'x') + "\n"},
        {"NUL in line", std::string("#Tracker\0MetaData\n", 18)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("foreign.dat");
        writeAll(file, c.contents);
        std::vector<Track> tracks;
        std::string error;
        EXPECT_FALSE(loadTracks(file, tracks, &error));
        EXPECT_FALSE(error.empty());
    }
    std::vector<Track> tracks;
    std::string error;
    EXPECT_FALSE(loadTracks(path("does-not-exist.dat"), tracks, &error));
    EXPECT_NE(error.find("Unable to open"), std::string::npos);
    EXPECT_FALSE(loadTracks(dir_.path().toStdString(), tracks, &error));
}

// Every truncation of a valid file is refused; random damage never crashes
// the reader or makes it allocate by a damaged count.
TEST_F(DataFileTest, TruncatedAndDamagedFilesFailCleanly)
{
    const std::string file = path("tracks.dat");
    const auto tracks = sampleTracks();
    ASSERT_TRUE(saveTracks(file, tracks));
    const std::string good = readAll(file);
    const std::string damaged = path("damaged.dat");

    for (size_t length = 0; length < good.size(); ++length) {
        writeAll(damaged, good.substr(0, length));
        std::vector<Track> loaded;
        EXPECT_FALSE(loadTracks(damaged, loaded)) << "length " << length;
    }

    std::mt19937 random(20240611);
    int readBack = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = good;
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i) {
            const size_t at = trackHeader.size() + random() % (bytes.size() - trackHeader.size());
            bytes[at] = char(random() % 256);
        }
        writeAll(damaged, bytes);
        std::vector<Track> loaded;
        if (loadTracks(damaged, loaded))
            ++readBack;
        size_t points = 0;
        for (const Track& t : loaded)
            points += t.points.size();
        EXPECT_LE(points * 24, bytes.size());
    }
    // Damage inside point values or names still reads; damaged counts and
    // lengths do not. Both kinds must have occurred.
    EXPECT_GT(readBack, 0);
    EXPECT_LT(readBack, 2000);
}
