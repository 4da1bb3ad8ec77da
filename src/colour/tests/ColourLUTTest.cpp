#include "colour/ColourLUT1D.h"
#include "colour/ColourLUT3D.h"
#include "raster/PixelTypes.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"
#include "utils/XMLElement.h"
#include "utils/XMLDocument.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A lookup counter that threads may bump at once and copies may carry.
struct CallCount
{
    std::atomic<int> n {0};
    CallCount() = default;
    CallCount(const CallCount& other) : n(other.n.load()) {}
    CallCount& operator=(const CallCount& other)
    {
        n = other.n.load();
        return *this;
    }
    CallCount& operator++()
    {
        ++n;
        return *this;
    }
    operator int() const { return n.load(); }
};

// A 3D kind whose mapping is a gain, counting how often it is asked.
class GainLUT : public ColourLUT3D
{
public:
    GainLUT* clone() const override { return new GainLUT(*this); }
    bool operator==(const ColourLUT& other) const override
    {
        if (this == &other)
            return true;
        const auto* o = dynamic_cast<const GainLUT*>(&other);
        return o && o->gain_ == gain_ && o->isEnabled() == isEnabled();
    }
    std::string type() const override { return "Gain"; }
    std::string getDescription() const override { return "Gain"; }
    void reset() override { setGain(1.0f); }
    void lookup(float& r, float& g, float& b) const override
    {
        ++calls;
        r *= gain_;
        g *= gain_;
        b *= gain_;
    }
    bool copyFrom(const ColourLUT& other) override { return copyFromSameType(other); }
    bool isExportable() const override { return exportable; }
    void setGain(float gain)
    {
        gain_ = gain;
        markTablesStale();
    }

    mutable CallCount calls;
    bool exportable = true;

private:
    float gain_ = 1.0f;
};

class OtherLUT : public GainLUT
{
public:
    OtherLUT* clone() const override { return new OtherLUT(*this); }
    std::string type() const override { return "Other"; }
};

// A 1D kind: out = in squared, green and blue sharing red's tables.
class SquareLUT : public ColourLUT1D
{
public:
    SquareLUT* clone() const override { return new SquareLUT(*this); }
    bool operator==(const ColourLUT& other) const override { return this == &other; }
    std::string type() const override { return square_ ? "Square" : "Linear"; }
    std::string getDescription() const override { return "Square"; }
    void reset() override {}
    void lookup(float& r, float& g, float& b) const override
    {
        r = curve(r);
        g = curve(g);
        b = curve(b);
    }
    void build8BitTables() override { build(DEPTH_8_); }
    void build10BitTables() override { build(DEPTH_10_); }
    void build16BitTables() override { build(DEPTH_16_); }
    void setSquare(bool square)
    {
        square_ = square;
        markTablesStale();
    }

private:
    float curve(float x) const { return square_ ? x * x : x; }
    void build(int depth)
    {
        if (isBuilt(depth))
            return;
        uint8_t* t = tableForBuild(depth, 0);
        const int n = ENTRIES[depth];
        for (int i = 0; i < n; ++i)
            t[i] = uint8_t(std::lround(255.0 * curve(float(i) / float(n - 1))));
        shareTable(depth, 1, 0);
        shareTable(depth, 2, 0);
        setBuilt(depth, true);
    }
    bool square_ = true;
};

std::unique_ptr<Raster> flat(int w, int h, float r, float g, float b)
{
    std::unique_ptr<Raster> raster(createRaster("src", Pix::RGB8_, 0, w - 1, 0, h - 1, true));
    raster->fill(r, g, b);
    return raster;
}

} // namespace

TEST(ColourLUT, ThumbnailFitsTheSourceAspectInto75By42)
{
    struct Case { int sw, sh, w, h; };
    for (const Case c : {Case{1920, 1080, 74, 42}, Case{1080, 1920, 23, 42}, Case{100, 10, 75, 7}, Case{75, 42, 75, 42}}) {
        int w = 0, h = 0;
        ColourLUT::thumbnailSize(c.sw, c.sh, w, h);
        EXPECT_EQ(w, c.w) << c.sw << "x" << c.sh;
        EXPECT_EQ(h, c.h) << c.sw << "x" << c.sh;
    }

    GainLUT lut;
    lut.setGain(0.5f);
    auto source = flat(1920, 1080, 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(lut.makeThumbnail(*source, true));
    ASSERT_NE(lut.getThumbnail(), nullptr);
    EXPECT_EQ(lut.getThumbnail()->width(), 74);
    EXPECT_EQ(lut.getThumbnail()->height(), 42);
    EXPECT_EQ(lut.getThumbnail()->pixelType(), Pix::RGB8_);
    // White through a gain of one half, rounded.
    EXPECT_EQ(lut.getThumbnail()->pixelAddress(10, 10)[0], 128);

    // A sliver still gets a picture, not an empty raster.
    EXPECT_TRUE(lut.makeThumbnail(*flat(1000, 1, 0, 0, 0), false));
    EXPECT_EQ(lut.getThumbnail()->height(), 1);
}

TEST(ColourLUT, ElementWritesAndReadsTheSharedChildren)
{
    GainLUT lut;
    lut.makeThumbnail(*flat(30, 20, 0.2f, 0.4f, 0.6f), false);
    std::unique_ptr<XMLElement> element(lut.getXML());
    EXPECT_EQ(element->getName(), "lut");
    EXPECT_EQ(element->getAttribute("type"), "Gain");
    EXPECT_EQ(element->findChild("name"), nullptr) << "an empty name writes no child";
    ASSERT_NE(element->findChild("enabled"), nullptr);
    EXPECT_EQ(element->findChild("enabled")->getValue(), "true");
    EXPECT_EQ(element->findChild("uniqueId")->getValue(), lut.getIdString());

    GainLUT copy;
    copy.setName("old");
    ASSERT_TRUE(copy.setXML(element.get()));
    EXPECT_EQ(copy.getName(), "");
    EXPECT_EQ(copy.getId(), lut.getId());
    ASSERT_NE(copy.getThumbnail(), nullptr);
    const Raster& a = *lut.getThumbnail();
    const Raster& b = *copy.getThumbnail();
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), size_t(a.width()) * a.height() * 4)) << "thumbnail byte for byte";

    struct Case { const char* enabled; bool expected; };
    for (const Case c : {Case{nullptr, true}, Case{"true", true}, Case{"True", false}, Case{"1", false}}) {
        XMLElement e("lut");
        e.setAttribute("type", "Gain");
        if (c.enabled)
            e.addChild(new XMLElement("enabled", c.enabled));
        GainLUT l;
        l.setEnabled(!c.expected);
        ASSERT_TRUE(l.setXML(&e));
        EXPECT_EQ(l.isEnabled(), c.expected) << (c.enabled ? c.enabled : "(missing)");
    }
}

TEST(ColourLUT, ElementsOfAnotherKindOrDamagedThumbnailsAreRefusedSafely)
{
    OtherLUT other;
    other.setName("other");
    std::unique_ptr<XMLElement> element(other.getXML());
    GainLUT lut;
    lut.setName("mine");
    const UniqueId id = lut.getId();
    EXPECT_FALSE(lut.setXML(element.get()));
    EXPECT_EQ(lut.getName(), "mine");
    EXPECT_EQ(lut.getId(), id);

    // Thumbnails that are missing a child, have silly sizes or short data.
    for (const char* xml : {
             "<lut type=\"Gain\"><thumbnail><width>4</width><image>AAAA</image></thumbnail></lut>",
             "<lut type=\"Gain\"><thumbnail><width>-4</width><height>2</height><image>AAAA</image></thumbnail></lut>",
             "<lut type=\"Gain\"><thumbnail><width>x</width><height>2</height><image>AAAA</image></thumbnail></lut>",
             "<lut type=\"Gain\"><thumbnail><width>99999999</width><height>99999999</height><image>AAAA</image></thumbnail></lut>",
         }) {
        XMLElement* parsed = nullptr;
        QString error;
        ASSERT_TRUE(xmlFromByteArray(QByteArray(xml), parsed, error)) << xml;
        std::unique_ptr<XMLElement> owner(parsed);
        GainLUT l;
        l.makeThumbnail(*flat(4, 4, 1, 1, 1), false);
        EXPECT_TRUE(l.setXML(parsed));
        EXPECT_EQ(l.getThumbnail(), nullptr) << xml;
    }
    // Base64 longer than the picture is cut to its size; shorter fills the start.
    XMLElement e("lut");
    e.setAttribute("type", "Gain");
    auto* t = new XMLElement("thumbnail");
    t->addChild(new XMLElement("width", "1"));
    t->addChild(new XMLElement("height", "1"));
    t->addChild(new XMLElement("image", QByteArray(64, char(7)).toBase64().toStdString()));
    e.addChild(t);
    GainLUT l;
    ASSERT_TRUE(l.setXML(&e));
    ASSERT_NE(l.getThumbnail(), nullptr);
    EXPECT_EQ(l.getThumbnail()->data()[0], 7);
}

TEST(ColourLUT, CopyFromRefusesAnotherKindAndAssignmentReportsIt)
{
    GainLUT gain;
    gain.setName("gain");
    OtherLUT other;
    other.setName("other");
    EXPECT_FALSE(gain.copyFrom(other));
    EXPECT_EQ(gain.getName(), "gain");

    AssertionCapture capture;
    static_cast<ColourLUT&>(gain) = other;
    EXPECT_NE(capture.text().find("ColourLUT3D::operator =: Assertion 'this->type() == other.type()' failed."),
              std::string::npos)
        << capture.text();
    EXPECT_EQ(gain.getName(), "other") << "the assignment goes on";
}

TEST(ColourLUT3D, TablesSampleTheGridAndRebuildOnlyWhenStale)
{
    GainLUT lut;
    const uint8_t* t8 = lut.table8();
    for (int i = 0; i < 16; ++i) {
        const uint8_t* e = t8 + size_t((i * 16 + i) * 16 + i) * 4;
        EXPECT_EQ(e[0], i * 17);
        EXPECT_EQ(e[1], i * 17);
        EXPECT_EQ(e[2], i * 17);
    }
    // Red varies fastest.
    EXPECT_EQ(t8[4 * 1 + 0], 17);
    EXPECT_EQ(t8[4 * 16 + 1], 17);
    EXPECT_EQ(t8[4 * 256 + 2], 17);
    EXPECT_EQ(lut.calls, 4096);
    lut.table8();
    EXPECT_EQ(lut.calls, 4096) << "a current table is not rebuilt";

    lut.setGain(2.0f);
    const uint8_t* again = lut.table8();
    EXPECT_EQ(lut.calls, 8192);
    const size_t top = size_t((15 * 16 + 15) * 16 + 15);
    EXPECT_EQ(again[top * 4], 255) << "over-range is clamped in the integer tables";
    EXPECT_EQ(lut.table16()[top * 4 + 0], 65535);
    EXPECT_EQ(lut.table16()[top * 4 + 3], 65535);
    EXPECT_FLOAT_EQ(lut.tableFloat()[top * 3], 2.0f) << "and kept raw in the float table";

    lut.setGain(-1.0f);
    EXPECT_EQ(lut.table8()[top * 4], 0);
    lut.setGain(std::nanf(""));
    EXPECT_EQ(lut.table8()[top * 4], 0) << "NaN stores 0";
}

TEST(ColourLUT3D, ThreadsAskingAtOnceShareOneBuild)
{
    GainLUT lut;
    lut.setGain(0.75f);
    std::vector<std::thread> threads;
    std::vector<const uint8_t*> seen(8, nullptr);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&lut, &seen, i] { seen[size_t(i)] = lut.table8(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(lut.calls, 4096) << "built once";
    for (const uint8_t* table : seen)
        EXPECT_EQ(table, seen[0]);
    EXPECT_EQ(seen[0][4 * 4095], 191);
}

TEST(ColourLUT3D, CopiesOwnTheirTablesAndAreNotLocked)
{
    GainLUT source;
    source.setGain(0.5f);
    source.lockTables();
    EXPECT_TRUE(source.isLocked());
    source.lockTables();
    EXPECT_TRUE(source.isLocked());

    GainLUT target;
    target = source;
    EXPECT_FALSE(target.isLocked());
    EXPECT_TRUE(target.isTable8Built());
    const int before = target.calls;
    const uint8_t* t = target.table8();
    EXPECT_EQ(target.calls, before) << "copied, not rebuilt";
    EXPECT_NE(t, source.table8());
    EXPECT_EQ(0, std::memcmp(t, source.table8(), 4096 * 4));

    std::unique_ptr<ColourLUT> clone(source.clone());
    EXPECT_FALSE(static_cast<ColourLUT3D&>(*clone).isLocked());
    source.unlockTables();
    EXPECT_FALSE(source.isLocked());
    source.unlockTables();
}

TEST(ColourLUT3D, ExportWritesTheCubeBlueFastest)
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/look.kvl").toStdString();
    GainLUT lut;
    ASSERT_TRUE(lut.exportLUT(path));
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<lut type=\"ascii\">")) << text.left(200).constData();
    EXPECT_TRUE(text.contains("<maximum>255</maximum>"));
    EXPECT_TRUE(text.contains("<size>16</size>"));
    // The first line is (0, 0, 0), the second blue index 1, the last white.
    EXPECT_TRUE(text.contains("         0   0   0\n         0   0  17\n")) << text.mid(text.indexOf("<cube>"), 120).constData();
    EXPECT_TRUE(text.contains("       255 255 255"));
    EXPECT_EQ(text.count("\n       "), 4096 - 1);

    lut.exportable = false;
    const std::string refused = (dir.path() + "/refused.kvl").toStdString();
    EXPECT_FALSE(lut.exportLUT(refused));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(refused)));
}

TEST(ColourLUT1D, CopiesKeepSharedTablesShared)
{
    SquareLUT lut;
    lut.buildTables();
    for (int depth = 0; depth < 3; ++depth) {
        EXPECT_EQ(lut.table(depth, 1), lut.table(depth, 0));
        EXPECT_EQ(lut.table(depth, 2), lut.table(depth, 0));
    }
    EXPECT_EQ(lut.table(ColourLUT1D::DEPTH_8_, 0)[255], 255);
    EXPECT_EQ(lut.table(ColourLUT1D::DEPTH_10_, 0)[512], 64) << "0.5 squared";
    EXPECT_EQ(lut.table(ColourLUT1D::DEPTH_10_, 0)[1024], 255) << "the 1025th entry is filled";

    {
        SquareLUT copy(lut);
        for (int depth = 0; depth < 3; ++depth) {
            EXPECT_NE(copy.table(depth, 0), lut.table(depth, 0));
            EXPECT_EQ(copy.table(depth, 1), copy.table(depth, 0));
            EXPECT_EQ(copy.table(depth, 2), copy.table(depth, 0));
            EXPECT_TRUE(copy.isBuilt(depth));
        }
        // Changing the copy's curve refills all 1025 entries in place.
        const uint8_t* before = copy.table(ColourLUT1D::DEPTH_10_, 0);
        copy.setSquare(false);
        copy.build10BitTables();
        EXPECT_EQ(copy.table(ColourLUT1D::DEPTH_10_, 0), before);
        EXPECT_EQ(copy.table(ColourLUT1D::DEPTH_10_, 0)[512], 128);
        EXPECT_EQ(copy.table(ColourLUT1D::DEPTH_10_, 0)[1024], 255);
    }
    // The copy freed its own arrays once each; the original is untouched.
    EXPECT_EQ(lut.table(ColourLUT1D::DEPTH_10_, 0)[512], 64);
}

TEST(ColourLUT1D, LockingBuildsEverythingAndAssignmentUnlocks)
{
    SquareLUT target;
    target.lockTables();
    EXPECT_TRUE(target.isLocked());
    for (int depth = 0; depth < 3; ++depth)
        EXPECT_TRUE(target.isBuilt(depth));
    target.lockTables();
    EXPECT_TRUE(target.isLocked());

    SquareLUT source;
    source.build8BitTables();
    target = source;
    EXPECT_FALSE(target.isLocked());
    EXPECT_TRUE(target.isBuilt(ColourLUT1D::DEPTH_8_));
    EXPECT_FALSE(target.isBuilt(ColourLUT1D::DEPTH_16_));
    EXPECT_EQ(target.table(ColourLUT1D::DEPTH_16_, 0), nullptr);

    const uint8_t* own = target.table(ColourLUT1D::DEPTH_8_, 0);
    target = target;
    EXPECT_EQ(target.table(ColourLUT1D::DEPTH_8_, 0), own) << "self-assignment changes nothing";

    SquareLUT linear;
    linear.setSquare(false);
    AssertionCapture capture;
    target = linear;
    EXPECT_EQ(capture.reports(), 1);
    EXPECT_NE(capture.text().find("ColourLUT1D::operator ="), std::string::npos);
    target.unlockTables();
    EXPECT_FALSE(target.isLocked());
}
