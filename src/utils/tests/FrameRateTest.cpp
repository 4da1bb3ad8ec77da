#include "utils/FrameRate.h"
#include "utils/Timecode.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// A frame-rate list read from one file of the given entries.
class FrameRateList : public ::testing::Test
{
protected:
    void load(const std::string& entries)
    {
        ASSERT_TRUE(dir_.isValid());
        const std::string path = dir_.path().toStdString() + "/formatStandards.xml";
        std::ofstream(path) << "<root><frameRates>" << entries << "</frameRates></root>\n";
        rates_ = std::make_unique<FrameRate>(std::vector<std::string>{path});
    }

    static std::string entry(const char* name, int fps, bool dropFrame)
    {
        return std::string("<frameRate><name>") + name + "</name><fps>" + std::to_string(fps) + "</fps>"
               + (dropFrame ? "<dropFrame>true</dropFrame>" : "") + "</frameRate>";
    }

    QTemporaryDir dir_;
    std::unique_ptr<FrameRate> rates_;
};

} // namespace

TEST_F(FrameRateList, RateLookupsUseAToleranceOfFiveThousandths)
{
    load(entry("25", 25, false) + entry("29.97", 30, true) + entry("30", 30, false) + entry("23.976", 24, true));
    FrameRate& rates = *rates_;

    struct Case
    {
        float fps;
        bool standard;
        int index;
        const char* name;
    } cases[] = {
        {29.97f, true, 1, "29.97"},
        {29.974f, true, 1, "29.97"},
        // 29.975f - 29.97f is 0.0050011 in float.
        {29.975f, false, -1, "Not supported"},
        {29.98f, false, -1, "Not supported"},
        {29.965f, true, 1, "29.97"},
        {25.0f, true, 0, "25"},
        {24.996f, true, 0, "25"},
        {23.976f, true, 3, "23.976"},
        {24.0f, false, -1, "Not supported"},
        {30.0f, true, 2, "30"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rates.isStandardRate(c.fps), c.standard) << c.fps;
        EXPECT_EQ(rates.indexOf(c.fps), c.index) << c.fps;
        EXPECT_EQ(rates.getName(c.fps), c.name) << c.fps;
    }

    EXPECT_FLOAT_EQ(rates.getFps("29.97"), 29.97f);
    EXPECT_FLOAT_EQ(rates.getFps("23.976"), 23.98f);
    EXPECT_FLOAT_EQ(rates.getFps("25"), 25.0f);
    EXPECT_EQ(rates.getFps("24"), -1.0f);
    EXPECT_EQ(rates.getFps("29.97 "), -1.0f);
}

TEST_F(FrameRateList, TimecodesAreSupportedOnlyWithTheirDropFrameSetting)
{
    load(entry("29.97", 30, true) + entry("25", 25, false));
    EXPECT_TRUE(rates_->isSupported(Timecode(0u, 30u, 0)));
    EXPECT_FALSE(rates_->isSupported(Timecode(0u, 30u, 1)));
    EXPECT_TRUE(rates_->isSupported(Timecode(0u, 25u, 1)));
    EXPECT_FALSE(rates_->isSupported(Timecode(0u, 25u, 0)));
    // A plain entry wants the flag to be exactly 1.
    EXPECT_FALSE(rates_->isSupported(Timecode(0u, 25u, 2)));
    EXPECT_FALSE(rates_->isSupported(Timecode()));

    load(entry("30", 30, false));
    EXPECT_FALSE(rates_->isSupported(Timecode(0u, 30u, 0)));
    EXPECT_TRUE(rates_->isSupported(Timecode(0u, 30u, 1)));
}

TEST_F(FrameRateList, AddedRatesAreAppendedAndAnnounced)
{
    load(entry("25", 25, false));
    std::vector<FrameRate::Info> announced;
    QObject::connect(rates_.get(), &FrameRate::newFrameRate,
                     [&announced](const FrameRate::Info& info) { announced.push_back(info); });

    ASSERT_EQ(rates_->readFrameRates().size(), 1);
    rates_->addFrameRate({"12.5", 12, false, 12.5f});
    ASSERT_EQ(rates_->readFrameRates().size(), 2);
    EXPECT_EQ(rates_->indexOf(12.5f), 1);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].name, "12.5");
    EXPECT_FLOAT_EQ(announced[0].frameRate, 12.5f);
}

TEST(FrameRate, EffectiveRates)
{
    EXPECT_FLOAT_EQ(FrameRate::effectiveRate(30, true), 29.97f);
    EXPECT_FLOAT_EQ(FrameRate::effectiveRate(24, true), 23.98f);
    EXPECT_FLOAT_EQ(FrameRate::effectiveRate(60, true), 59.94f);
    EXPECT_FLOAT_EQ(FrameRate::effectiveRate(30, false), 30.0f);
    EXPECT_FLOAT_EQ(FrameRate::effectiveRate(25, true), 25.0f);
}
