// How every image format of the program replaces a file: planted links and
// the user's files beside it, permissions, links as targets, hostile names
// and concurrent writers.

#include "fileio/RasterFileIO.h"
#include "fileio/RasterFileIOManager.h"

#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/ConcurrentSaves.h"
#include "testsupport/FileTestFolder.h"
#include "utils/SequenceFileName.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

auto* const testFolder = FileTestFolder::install();

constexpr int kWidth = 48;
constexpr int kHeight = 32;

// A raster whose bytes that carry nothing (the fourth of an RGB8 pixel)
// are zero, so that rasters compare bytewise.
std::unique_ptr<Raster> blankRaster(int type)
{
    std::unique_ptr<Raster> raster(createRaster("picture", type, 0, kWidth - 1, 0, kHeight - 1, true));
    for (int y = 0; y < kHeight; ++y)
        std::memset(raster->pixelAddress(0, y), 0, size_t(kWidth) * size_t(raster->pixelSize()));
    return raster;
}

// One of the program's formats that writes, with the type it writes from
// and two pictures that read back differently.
struct Format
{
    std::unique_ptr<RasterFileIO> io;
    int type = Pix::INVALID_;
    std::unique_ptr<Raster> pictures[2];

    std::string name() const { return io->getName(); }
    std::string file(const std::string& folder, const std::string& base) const
    {
        return folder + "/" + base + "." + io->getExtension();
    }
    bool write(const std::string& path, int picture) const
    {
        const Raster& raster = *pictures[picture];
        return io->writeRaster(SequenceFileName(path), raster, 0, kWidth - 1, 0, kHeight - 1, MetadataMap());
    }
    std::unique_ptr<Raster> read(const std::string& path) const
    {
        std::unique_ptr<Raster> raster = blankRaster(type);
        if (!io->readRaster(SequenceFileName(path), *raster, 0, kWidth - 1, 0, kHeight - 1, 0, 0))
            return nullptr;
        return raster;
    }
};

bool samePixels(const Raster& a, const Raster& b)
{
    const size_t rowBytes = size_t(kWidth) * size_t(a.pixelSize());
    for (int y = 0; y < kHeight; ++y)
        if (std::memcmp(a.pixelAddress(0, y), b.pixelAddress(0, y), rowBytes) != 0)
            return false;
    return true;
}

// Every program format that writes. The pictures are what each format gives
// back for two flat colours, so lossy formats compare exactly too.
std::vector<Format> writingFormats()
{
    std::vector<Format> formats;
    const std::string folder = testFolder->freshFolder("probe");
    RasterFileIOManager* manager = RasterFileIOManager::instance();
    for (int i = 0; i < manager->getNumFormats(); ++i) {
        const RasterFileIO* shared = manager->getFormat(i);
        if (shared->priority != 100)
            continue;
        Format format;
        format.io.reset(shared->clone());
        format.type = format.io->getWritePixelType(Pix::RGB8_);
        if (format.type == Pix::INVALID_)
            continue;
        bool writes = true;
        for (int p = 0; p < 2 && writes; ++p) {
            format.pictures[p] = blankRaster(format.type);
            format.pictures[p]->fill(p == 0 ? 0.25f : 0.75f, 0.5f, p == 0 ? 0.75f : 0.125f);
            const std::string probe = format.file(folder, "probe" + std::to_string(p));
            writes = format.write(probe, p);
            std::unique_ptr<Raster> back = writes ? format.read(probe) : nullptr;
            if (back)
                format.pictures[p] = std::move(back);
            writes = writes && format.pictures[p] != nullptr;
        }
        if (writes && !samePixels(*format.pictures[0], *format.pictures[1]))
            formats.push_back(std::move(format));
    }
    return formats;
}

const std::vector<Format>& formats()
{
    static const std::vector<Format> list = writingFormats();
    return list;
}

std::set<std::string> folderNames(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

bool isLink(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

mode_t modeOf(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

// The file reads back as the picture.
::testing::AssertionResult holds(const Format& format, const std::string& path, int picture)
{
    std::unique_ptr<Raster> back = format.read(path);
    if (!back)
        return ::testing::AssertionFailure() << path << " does not read";
    if (!samePixels(*back, *format.pictures[picture]))
        return ::testing::AssertionFailure() << path << " does not hold picture " << picture;
    return ::testing::AssertionSuccess();
}

TEST(RasterFileSave, theProgramsFormatsAreCovered)
{
    std::set<std::string> names;
    for (const Format& format : formats())
        names.insert(format.name());
    for (const char* name : {"DPX", "TIF", "SGI", "EXR", "TGA", "JPG", "CIN"})
        EXPECT_EQ(names.count(name), 1u) << name;
}

TEST(RasterFileSave, plantedLinksUsersFilesModesAndLinkedTargets)
{
    for (const Format& format : formats()) {
        SCOPED_TRACE(format.name());
        const std::string folder = testFolder->freshFolder("save-" + format.name());

        // NAME.new planted as a link to a decoy: neither followed nor moved.
        const std::string target = format.file(folder, "shot");
        ASSERT_TRUE(format.write(target, 0));
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        FileTestFolder::writeFile(folder + "/decoy", "decoy");
        ASSERT_EQ(::symlink("decoy", (target + ".new").c_str()), 0);
        EXPECT_TRUE(format.write(target, 1));
        EXPECT_EQ(FileTestFolder::readFile(folder + "/decoy"), "decoy");
        EXPECT_FALSE(isLink(target));
        EXPECT_TRUE(isLink(target + ".new"));
        EXPECT_TRUE(holds(format, target, 1));
        EXPECT_EQ(modeOf(target), 0600u);

        // The user's own file called NAME.new stays.
        const std::string own = format.file(folder, "own");
        FileTestFolder::writeFile(own + ".new", "mine");
        EXPECT_TRUE(format.write(own, 0));
        EXPECT_EQ(FileTestFolder::readFile(own + ".new"), "mine");
        EXPECT_TRUE(holds(format, own, 0));

        // A target that is a link is written through.
        const std::string real = format.file(folder, "real");
        const std::string link = format.file(folder, "link");
        ASSERT_TRUE(format.write(real, 0));
        ASSERT_EQ(::symlink(fs::path(real).filename().c_str(), link.c_str()), 0);
        EXPECT_TRUE(format.write(link, 1));
        EXPECT_TRUE(isLink(link));
        EXPECT_TRUE(holds(format, real, 1));

        EXPECT_EQ(folderNames(folder).size(), 7u) << "a temporary was left behind";
    }
}

TEST(RasterFileSave, namesHoldingANulAreRefused)
{
    for (const Format& format : formats()) {
        SCOPED_TRACE(format.name());
        const std::string folder = testFolder->freshFolder("nul-" + format.name());
        const std::string named = folder + "/nul.dpx";
        FileTestFolder::writeFile(named, "kept");
        const std::string withNul = named + std::string(1, '\0') + "x." + format.io->getExtension();
        EXPECT_FALSE(format.write(withNul, 0));
        EXPECT_EQ(FileTestFolder::readFile(named), "kept");
        EXPECT_EQ(folderNames(folder), (std::set<std::string>{"nul.dpx"}));
    }
    EXPECT_NE(testFolder->logText().find("holds a NUL byte"), std::string::npos);
}

// Two writers of different pictures into one file: each read finds one
// picture whole, and the last save wins.
void concurrentSaves(ConcurrentSaves::Kind kind, int rounds)
{
    for (const Format& format : formats()) {
        SCOPED_TRACE(format.name());
        // OpenEXR's worker threads are not there in a forked child.
        if (kind == ConcurrentSaves::PROCESSES && format.name() == "EXR")
            continue;
        const std::string folder = testFolder->freshFolder("concurrent-" + format.name());
        const std::string target = format.file(folder, "frame");
        ASSERT_TRUE(format.write(target, 0));
        // Each writer thread works on its own copy of the format.
        std::unique_ptr<RasterFileIO> own[2] = {std::unique_ptr<RasterFileIO>(format.io->clone()),
                                                 std::unique_ptr<RasterFileIO>(format.io->clone())};
        const auto save = [&](int writer, int) {
            return own[writer]->writeRaster(SequenceFileName(target), *format.pictures[writer], 0, kWidth - 1, 0,
                                            kHeight - 1, MetadataMap());
        };
        const auto check = [&]() -> std::string {
            std::unique_ptr<Raster> back = format.read(target);
            if (!back)
                return "a read failed";
            if (!samePixels(*back, *format.pictures[0]) && !samePixels(*back, *format.pictures[1]))
                return "a read holds neither picture";
            return std::string();
        };
        const ConcurrentSaves result = ConcurrentSaves::run(kind, rounds, save, check);
        EXPECT_EQ(result.failedSaves, 0);
        EXPECT_EQ(result.badReads, 0) << result.firstBad << " (" << result.reads << " reads)";
        EXPECT_EQ(folderNames(folder), (std::set<std::string>{"frame." + format.io->getExtension()}));
    }
}

TEST(RasterFileSave, concurrentSavesFromTwoThreadsAreEachWhole)
{
    concurrentSaves(ConcurrentSaves::THREADS, 60);
}

TEST(RasterFileSave, concurrentSavesFromTwoProcessesAreEachWhole)
{
    concurrentSaves(ConcurrentSaves::PROCESSES, 60);
}

} // namespace
