#include "fileio/RasterFileIOManager.h"

#include "fileio/RasterFileIO.h"
#include "testsupport/FileTestFolder.h"
#include "utils/SequenceFileName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

auto* const testFolder = FileTestFolder::install();

std::atomic<int> formatChecks{0};

// A format known by its name and a magic text at the start of its files.
class NamedFormat : public RasterFileIO
{
public:
    NamedFormat(const std::string& name, int prio, const std::string& magic = std::string(), int tag = 0)
        : name_(name)
        , magic_(magic)
        , tag_(tag)
    {
        priority = prio;
    }
    RasterFileIO* clone() const override { return new NamedFormat(*this); }
    std::string getName() const override { return name_; }
    std::string getDescription() const override { return name_ + " File Format"; }
    std::string getExtension() const override { return name_; }
    bool isFormatFile(const SequenceFileName&, const uint8_t* header, unsigned bytes) const override
    {
        ++formatChecks;
        return !magic_.empty() && header && bytes >= magic_.size() &&
               std::memcmp(header, magic_.data(), magic_.size()) == 0;
    }
    int tag() const { return tag_; }

private:
    std::string name_;
    std::string magic_;
    int tag_;
};

std::vector<std::string> names(const RasterFileIOManager& manager)
{
    std::vector<std::string> list;
    for (int i = 0; i < manager.getNumFormats(); ++i)
        list.push_back(manager.getFormat(i)->getName());
    return list;
}

TEST(RasterFileIOManager, registrationSortsByPriorityNewestFirst)
{
    RasterFileIOManager manager;
    for (const char* name : {"CIN", "DPX", "EXR"})
        EXPECT_TRUE(manager.registerFormat(NamedFormat(name, 100)));
    EXPECT_TRUE(manager.registerFormat(NamedFormat("png", 1000)));
    EXPECT_TRUE(manager.registerFormat(NamedFormat("bmp", 1000)));
    EXPECT_TRUE(manager.registerFormat(NamedFormat("MOD", 50)));
    EXPECT_EQ(names(manager), (std::vector<std::string>{"MOD", "EXR", "DPX", "CIN", "bmp", "png"}));
    EXPECT_EQ(manager.getFormat(6), nullptr);
    EXPECT_EQ(manager.getFormat(-1), nullptr);
}

TEST(RasterFileIOManager, sameNameReplacesUnlessRegisteredPriorityIsLower)
{
    RasterFileIOManager manager;
    manager.registerFormat(NamedFormat("CIN", 100, "", 1));
    manager.registerFormat(NamedFormat("DPX", 100, "", 1));
    manager.registerFormat(NamedFormat("EXR", 100, "", 1));

    EXPECT_FALSE(manager.registerFormat(NamedFormat("DPX", 200, "", 2)));
    EXPECT_EQ(names(manager), (std::vector<std::string>{"EXR", "DPX", "CIN"}));
    EXPECT_EQ(static_cast<NamedFormat*>(manager.getFormat(1))->tag(), 1);

    EXPECT_TRUE(manager.registerFormat(NamedFormat("DPX", 100, "", 3)));
    EXPECT_EQ(names(manager), (std::vector<std::string>{"DPX", "EXR", "CIN"}));
    EXPECT_EQ(static_cast<NamedFormat*>(manager.getFormat(0))->tag(), 3);

    // Names compare exactly when registering.
    EXPECT_TRUE(manager.registerFormat(NamedFormat("dpx", 1000)));
    EXPECT_EQ(manager.getNumFormats(), 4);
}

TEST(RasterFileIOManager, findByNameIgnoresCaseAndRemembersLast)
{
    RasterFileIOManager manager;
    manager.registerFormat(NamedFormat("DPX", 100));
    manager.registerFormat(NamedFormat("TIF", 100));
    EXPECT_EQ(manager.getLastFormat(), nullptr);

    RasterFileIO* dpx = manager.findFormat("dpx");
    ASSERT_NE(dpx, nullptr);
    EXPECT_EQ(dpx->getName(), "DPX");
    EXPECT_EQ(manager.getLastFormat(), dpx);
    EXPECT_EQ(manager.findFormat("dpx"), dpx);
    EXPECT_EQ(manager.findFormat("Dpx"), dpx);

    EXPECT_EQ(manager.findFormat("tiff"), nullptr);
    EXPECT_EQ(manager.getLastFormat(), dpx);
    EXPECT_EQ(manager.findFormat("tif")->getName(), "TIF");
    EXPECT_EQ(manager.findFormat("DPX"), dpx);
    EXPECT_EQ(manager.findFormat(""), nullptr);
}

TEST(RasterFileIOManager, findByContentReadsTheFirstBytes)
{
    RasterFileIOManager manager;
    manager.registerFormat(NamedFormat("AAA", 100, "AAAA"));
    manager.registerFormat(NamedFormat("BBB", 100, "BB"));
    // Both accept "BBBB..."; the list order decides.
    manager.registerFormat(NamedFormat("ANY", 1000, "BB"));

    const std::string folder = testFolder->freshFolder("content");
    FileTestFolder::writeFile(folder + "/a.img", "AAAA and more");
    FileTestFolder::writeFile(folder + "/b.img", "BBBB");
    FileTestFolder::writeFile(folder + "/c.img", "CCCC");
    FileTestFolder::writeFile(folder + "/empty.img", "");

    RasterFileIO* a = manager.findFormatForFile(SequenceFileName(folder + "/a.img"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getName(), "AAA");
    EXPECT_EQ(manager.getLastFormat(), a);
    EXPECT_EQ(manager.findFormatForFile(SequenceFileName(folder + "/b.img"))->getName(), "BBB");
    EXPECT_EQ(manager.findFormatForFile(SequenceFileName(folder + "/c.img")), nullptr);
    EXPECT_EQ(manager.getLastFormat()->getName(), "BBB");

    // Nothing to read: no format is even asked.
    formatChecks = 0;
    EXPECT_EQ(manager.findFormatForFile(SequenceFileName(folder + "/empty.img")), nullptr);
    EXPECT_EQ(manager.findFormatForFile(SequenceFileName(folder + "/missing.img")), nullptr);
    EXPECT_EQ(manager.findFormatForFile(SequenceFileName(folder)), nullptr);
    EXPECT_EQ(formatChecks.load(), 0);
}

TEST(RasterFileIOManager, lookupsFromManyThreadsAgree)
{
    RasterFileIOManager manager;
    const char* list[] = {"CIN", "DPX", "EXR", "IFF", "HDR", "JPG", "SGI", "TGA", "TIF"};
    for (const char* name : list)
        manager.registerFormat(NamedFormat(name, 100));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const char* name = list[(i + t) % 9];
                RasterFileIO* format = manager.findFormat(name);
                if (!format || format->getName() != name)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace

namespace
{

TEST(RasterFileIOManagerInstance, builtInFormatsInTheirFixedOrder)
{
    RasterFileIOManager* manager = RasterFileIOManager::instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(RasterFileIOManager::instance(), manager);
    std::vector<std::string> program;
    for (int i = 0; i < manager->getNumFormats(); ++i) {
        RasterFileIO* format = manager->getFormat(i);
        if (format->priority == 100) {
            program.push_back(format->getName());
        } else {
            EXPECT_EQ(format->priority, 1000) << format->getName();
        }
        if (i > 0) {
            EXPECT_LE(manager->getFormat(i - 1)->priority, format->priority);
        }
    }
    // Reverse order of registration.
    EXPECT_EQ(program, (std::vector<std::string>{"TIF", "TGA", "SGI", "JPG", "HDR", "IFF", "EXR", "DPX", "CIN"}));
    // The toolkit's formats never repeat one of the program's.
    for (int i = int(program.size()); i < manager->getNumFormats(); ++i)
        EXPECT_EQ(std::find(program.begin(), program.end(), manager->getFormat(i)->getName()), program.end());

    RasterFileIO* dpx = manager->findFormat("dpx");
    ASSERT_NE(dpx, nullptr);
    EXPECT_EQ(dpx->getName(), "DPX");
    EXPECT_EQ(manager->findFormat("dpx"), dpx);
    EXPECT_EQ(manager->findFormat("tiff"), nullptr);
    ASSERT_NE(manager->findFormat("tif"), nullptr);
    EXPECT_EQ(manager->findFormat("tif")->getExtension(), "tiff");

    // A DPX file is known by its content whatever it is called.
    const std::string folder = testFolder->freshFolder("builtin");
    FileTestFolder::writeFile(folder + "/frame.0001.png", "SDPX" + std::string(2044, '\0'));
    RasterFileIO* found = manager->findFormatForFile(SequenceFileName(folder + "/frame.0001.png"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getName(), "DPX");
    EXPECT_EQ(manager->getLastFormat(), found);
}

} // namespace
