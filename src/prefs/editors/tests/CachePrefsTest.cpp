#include "prefs/CachePrefs.h"
#include "prefs/editors/CachePrefsEditor.h"

#include "qkv/QkvPushButton.h"
#include "testsupport/widgets/TestApplication.h"
#include "utils/SystemHardware.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr uint64_t MiB = uint64_t(1) << 20;
constexpr uint64_t GiB = uint64_t(1) << 30;

std::string xmlText(const XMLElement& element)
{
    FILE* file = std::tmpfile();
    EXPECT_TRUE(element.writeXML(file, 0));
    std::string text(std::ftell(file), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
    std::fclose(file);
    return text;
}

std::unique_ptr<XMLElement> parse(const std::string& text)
{
    XMLParser parser;
    return std::unique_ptr<XMLElement>(parser.parseString(text.c_str()));
}

// A group whose per-effect map holds the types the effect manager would list.
class EffectCachePrefs : public CachePrefs
{
public:
    EffectCachePrefs() : CachePrefs(Preferences::USER, PER_EFFECT_DISK_CACHE)
    {
        diskCache_["Noise Removal"] = false;
        diskCache_["Retime-Flow"] = false;
    }
};

class CachePrefsTest : public ::testing::Test
{
protected:
    void SetUp() override { CachePrefs::setMaxCacheSize(16 * GiB); }
    void TearDown() override
    {
        CachePrefs::setMaxCacheSize(0);
        CachePrefsEditor::cacheUsedBytes_ = nullptr;
        CachePrefsEditor::cacheMaxBytes_ = nullptr;
        CachePrefsEditor::clearRasterCache_ = nullptr;
    }
};

uint64_t usedBytes = 0;
int clears = 0;

uint64_t fakeUsed()
{
    return usedBytes;
}

uint64_t fakeMax()
{
    return 4 * GiB;
}

void fakeClear()
{
    ++clears;
    usedBytes = 0;
}

} // namespace

TEST_F(CachePrefsTest, SizeStaysBetweenTheFloorAndTheCeiling)
{
    // 8 GiB of memory: 2048 MiB by default, at most 7782 MiB.
    EXPECT_EQ(CachePrefs::defaultCacheSizeFor(8 * GiB), 2048 * MiB);
    EXPECT_EQ(CachePrefs::maxCacheSizeFor(8 * GiB), 7782 * MiB);
    EXPECT_EQ(CachePrefs::maxCacheSizeFor(8 * GiB + MiB - 1), 7782 * MiB);

    CachePrefs::setMaxCacheSize(CachePrefs::maxCacheSizeFor(8 * GiB));
    CachePrefs prefs(Preferences::USER, 0);
    struct Case
    {
        uint64_t asked, stored;
    };
    for (const Case& c : {Case{2048 * MiB, 2048 * MiB}, Case{64 * MiB, 128 * MiB}, Case{0, 128 * MiB},
                          Case{7782 * MiB, 7782 * MiB}, Case{8 * GiB, 7782 * MiB}, Case{~uint64_t(0), 7782 * MiB}}) {
        prefs.setCacheSize(c.asked);
        EXPECT_EQ(prefs.getCacheSize(), c.stored) << c.asked;
    }
    // Without a ceiling, or one below the floor, the floor wins.
    for (uint64_t ceiling : {uint64_t(0), 100 * MiB}) {
        CachePrefs::setMaxCacheSize(ceiling);
        prefs.setCacheSize(2 * GiB);
        EXPECT_EQ(prefs.getCacheSize(), 128 * MiB);
    }
}

TEST_F(CachePrefsTest, DefaultsFollowThisMachinesMemory)
{
    const uint64_t memory = SystemHardware::instance().getPhysicalMemory();
    CachePrefs::setMaxCacheSize(CachePrefs::maxCacheSizeFor(memory));
    CachePrefs prefs(Preferences::USER, 0);
    const uint64_t quarter = CachePrefs::defaultCacheSizeFor(memory);
    EXPECT_EQ(prefs.getCacheSize(), std::max(128 * MiB, std::min(quarter, CachePrefs::maxCacheSizeFor(memory))));
    EXPECT_EQ(prefs.getKey(), "cache");
    EXPECT_EQ(prefs.getName(), "Cache");
    EXPECT_TRUE(prefs.getDiskCacheMap().empty());
}

TEST_F(CachePrefsTest, WritesTheSizeAsByteText)
{
    CachePrefs prefs(Preferences::USER, 0);
    prefs.setCacheSize(2 * GiB);
    EXPECT_EQ(xmlText(*std::unique_ptr<XMLElement>(prefs.getXML())), "<cache>\n    <cacheSize>2 Gb</cacheSize>\n</cache>\n");

    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    prefs.setCacheSize(GiB + GiB / 2);
    std::unique_ptr<XMLElement> element(prefs.getXML());
    EXPECT_EQ(element->findChild("cacheSize")->getValue(), "1.50 Gb");
    CachePrefs read(Preferences::USER, 0);
    read.setXML(element.get());
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(read.getCacheSize(), GiB + GiB / 2);
}

TEST_F(CachePrefsTest, ReadingTakesUnderstoodSizesAndKeepsTheOldOneOtherwise)
{
    const uint64_t old = 3 * GiB + 5 * MiB;
    struct Case
    {
        const char* text;
        uint64_t expected;
    };
    const Case cases[] = {
        {"1.50 Gb", 1610612736},
        {"3 GB", 3 * GiB}, // only the first letter of the unit counts
        {"300mb", 300 * MiB},
        {"2048 Mb", 2 * GiB},
        {"512", 128 * MiB}, // bytes, raised to the floor
        {"0 b", 128 * MiB},
        {"1 Tb", 16 * GiB}, // lowered to the ceiling
        {"12 xb", old},
        {"3 B", old},
        {"-1 Gb", old},
        {"Gb", old},
        {"", old},
        {"abc", old},
        {"1,5 Gb", old},
    };
    for (const Case& c : cases) {
        CachePrefs prefs(Preferences::USER, 0);
        prefs.setCacheSize(old);
        prefs.setXML(parse(std::string("<cache><cacheSize>") + c.text + "</cacheSize></cache>").get());
        EXPECT_EQ(prefs.getCacheSize(), c.expected) << c.text;
    }

    CachePrefs prefs(Preferences::USER, 0);
    prefs.setCacheSize(old);
    prefs.setXML(parse("<cache/>").get());
    prefs.setXML(parse("<general><cacheSize>1 Gb</cacheSize></general>").get());
    EXPECT_EQ(prefs.getCacheSize(), old);
}

TEST_F(CachePrefsTest, PerEffectSwitchesUseTagsWithoutBlanksOrHyphens)
{
    EffectCachePrefs prefs;
    EXPECT_FALSE(prefs.setDiskCache("Grain", true));
    EXPECT_FALSE(prefs.getDiskCache("Grain"));
    EXPECT_TRUE(prefs.setDiskCache("Retime-Flow", true));
    prefs.setCacheSize(GiB);
    EXPECT_EQ(xmlText(*std::unique_ptr<XMLElement>(prefs.getXML())),
              "<cache>\n"
              "    <cacheSize>1 Gb</cacheSize>\n"
              "    <diskCache>\n"
              "        <NoiseRemoval>false</NoiseRemoval>\n"
              "        <RetimeFlow>true</RetimeFlow>\n"
              "    </diskCache>\n"
              "</cache>\n");

    EffectCachePrefs read;
    read.setXML(parse("<cache><diskCache><NoiseRemoval>true</NoiseRemoval><Grain>true</Grain>"
                      "<RetimeFlow>yes</RetimeFlow></diskCache></cache>")
                    .get());
    EXPECT_TRUE(read.getDiskCache("Noise Removal"));
    EXPECT_FALSE(read.getDiskCache("Retime-Flow"));
    EXPECT_FALSE(read.getDiskCache("Grain"));
    EXPECT_EQ(read.getDiskCacheMap().size(), 2u);

    // A name the other group lacks makes them differ; the options do not.
    CachePrefs plain(Preferences::USER, 0);
    EffectCachePrefs effects;
    EXPECT_TRUE(effects != plain);
    EXPECT_TRUE(plain == effects);
    CachePrefs other(Preferences::SYSTEM, 1);
    EXPECT_TRUE(plain == other);
    std::unique_ptr<Preferences> copy(prefs.clone());
    EXPECT_TRUE(*copy == prefs);
    prefs.setDefaults();
    EXPECT_FALSE(prefs.getDiskCache("Retime-Flow"));
}

TEST_F(CachePrefsTest, PageEditsTheSizeAndEmptiesTheCache)
{
    testApplication();
    CachePrefs prefs(Preferences::USER, 0);
    prefs.setCacheSize(2 * GiB);
    {
        CachePrefsEditor page(&prefs, nullptr);
        EXPECT_EQ(page.sizeEdit()->text(), "2 Gb");
        EXPECT_FALSE(page.clearButton()->isEnabled());
        EXPECT_FALSE(page.usageBar()->isEnabled());
    }

    CachePrefsEditor::cacheUsedBytes_ = fakeUsed;
    CachePrefsEditor::cacheMaxBytes_ = fakeMax;
    CachePrefsEditor::clearRasterCache_ = fakeClear;
    usedBytes = GiB;
    clears = 0;
    CachePrefsEditor page(&prefs, nullptr);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(page.usageBar()->value(), 25);

    page.sizeEdit()->selectAll();
    QTest::keyClicks(page.sizeEdit(), "64 Mb");
    EXPECT_EQ(page.sizeEdit()->text(), "64 Mb");
    EXPECT_EQ(page.editPrefs()->getCacheSize(), 128 * MiB);
    EXPECT_EQ(prefs.getCacheSize(), 2 * GiB);

    QTest::mouseClick(page.clearButton(), Qt::LeftButton);
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(page.usageBar()->value(), 0);
    EXPECT_EQ(page.sizeEdit()->text(), "128 Mb");

    page.apply();
    EXPECT_EQ(prefs.getCacheSize(), 128 * MiB);
    prefs.setCacheSize(3 * GiB);
    page.revert();
    EXPECT_EQ(page.sizeEdit()->text(), "3 Gb");
    EXPECT_TRUE(*page.editPrefs() == prefs);
}
