#include "clips/TransitionRenderer.h"

#include "colour/ColourLUT.h"
#include "raster/ErrorRaster.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/ReferencePython.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using RasterPtr = std::unique_ptr<Raster>;

const std::vector<std::string> ALL_TYPES = {"fade",    "clockwise", "anticlockwise",  "BT wipe",          "TB wipe",
                                             "LR wipe", "RL wipe",   "vertical split", "horizontal split", "quarter split"};

const std::vector<int32_t> PIXEL_TYPES = {Pix::RGB8_, Pix::RGBA8_, Pix::A8_,  Pix::RGB16_, Pix::RGBA16_, Pix::A16_,
                                          Pix::RGBF_, Pix::RGBAF_, Pix::AF_, Pix::RGB10_, Pix::RGBA10_};

// A frame whose pixels differ from their neighbours and between the two
// sides, so that every choice of side shows. seed tells the sides apart.
RasterPtr pattern(int32_t type, const Extents& window, int seed)
{
    RasterPtr r(createRasterFromRect("side", type, window, true));
    for (int y = window.y0; y <= window.y1; ++y)
        for (int x = window.x0; x <= window.x1; ++x) {
            const int k = (x - window.x0) * 7 + (y - window.y0) * 13 + seed * 5;
            r->setRGBA(x, y, float(k % 17) / 16.0f, float((k + 3 * seed) % 11) / 10.0f, float((k / 3) % 9) / 8.0f,
                       float((k + seed) % 5) / 4.0f);
        }
    return r;
}

RasterPtr blank(int32_t type, const Extents& window)
{
    RasterPtr r(createRasterFromRect("out", type, window, true));
    r->fill(0.5f, 0.25f, 0.75f, 0.5f);
    return r;
}

std::string windowText(const Extents& e)
{
    return std::to_string(e.x0) + "," + std::to_string(e.x1) + "," + std::to_string(e.y0) + "," +
           std::to_string(e.y1);
}

// One frame to compose and what numpy makes of the same input.
struct Case
{
    std::string type;
    int frame = 0;
    int first = 0;
    int last = 49;
    Extents window{0, 7, 0, 5};
    int32_t fromType = Pix::RGBA8_;
    int32_t toType = Pix::RGBA8_;
    int32_t outType = Pix::RGBA8_;
    bool optimised = true;

    bool bytes() const
    {
        return type == "fade" && optimised && fromType == Pix::RGBA8_ && toType == Pix::RGBA8_ &&
               outType == Pix::RGBA8_;
    }
    std::string name() const
    {
        return "'" + type + "' frame " + std::to_string(frame) + " of " + std::to_string(first) + ".." +
               std::to_string(last) + " window " + windowText(window) + " from " + Pix::typeName(fromType) +
               " to " + Pix::typeName(toType) + " into " + Pix::typeName(outType) +
               (optimised ? "" : " unoptimised");
    }
};

QByteArray floats(const Raster& r)
{
    const Extents& e = r.extents();
    QByteArray out;
    for (int y = e.y0; y <= e.y1; ++y)
        for (int x = e.x0; x <= e.x1; ++x) {
            float v[4];
            r.getRGBA(x, y, v[0], v[1], v[2], v[3]);
            out.append(reinterpret_cast<const char*>(v), sizeof(v));
        }
    return out;
}

QByteArray bytesOf(const Raster& r)
{
    return QByteArray(reinterpret_cast<const char*>(r.data()), qsizetype(r.dataSize(false)));
}

// Renders every case and compares it with the reference script: byte fades
// byte for byte, everything else through the output's own pixel type (the
// reference's floats set into a raster of that type, the black of a quarter
// split through the raster's own colour fill), pixels the reference marks as lying on a sweep line
// accepted from either side.
void expectMatchesReference(const std::vector<Case>& cases)
{
    const QString python = ReferencePython::find("numpy");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with numpy is not available";
    const char* dataDir = std::getenv("KV_TEST_DATA_DIR");
    ASSERT_NE(dataDir, nullptr);
    const QString script = QString::fromUtf8(dataDir) + "/transition_reference.py";

    QByteArray input;
    std::vector<RasterPtr> froms, tos, outs;
    for (const Case& c : cases) {
        froms.push_back(pattern(c.fromType, c.window, 1));
        tos.push_back(pattern(c.toType, c.window, 2));
        outs.push_back(blank(c.outType, c.window));
        TransitionRenderer::Settings settings;
        settings.type = c.type;
        settings.optimised = c.optimised;
        EXPECT_EQ(TransitionRenderer::render(*froms.back(), *tos.back(), c.frame, c.first, c.last, settings,
                                             *outs.back()),
                  -1)
            << c.name();
        const Extents& e = c.window;
        input += QByteArray::fromStdString(c.type + "|" + std::to_string(c.frame) + " " + std::to_string(c.first) +
                                           " " + std::to_string(c.last) + " " + std::to_string(e.x0) + " " +
                                           std::to_string(e.x1) + " " + std::to_string(e.y0) + " " +
                                           std::to_string(e.y1) + (c.bytes() ? " bytes\n" : " floats\n"));
        if (c.bytes())
            input += bytesOf(*froms.back()) + bytesOf(*tos.back());
        else
            input += floats(*froms.back()) + floats(*tos.back());
    }

    const ReferencePython::Result result = ReferencePython::run(python, {script}, 120000, input);
    ASSERT_TRUE(result.succeeded()) << result.err;

    size_t at = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Raster& out = *outs[i];
        const Extents& e = c.window;
        const size_t pixels = size_t(out.width()) * size_t(out.height());
        if (c.bytes()) {
            ASSERT_LE(at + pixels * 4, result.out.size()) << c.name();
            EXPECT_EQ(std::memcmp(out.data(), result.out.data() + at, pixels * 4), 0) << c.name();
            at += pixels * 4;
            continue;
        }
        ASSERT_LE(at + pixels * 20, result.out.size()) << c.name();
        std::vector<float> expected(pixels * 5);
        std::memcpy(expected.data(), result.out.data() + at, pixels * 20);
        at += pixels * 20;
        RasterPtr wanted(createRasterFromRect("wanted", c.outType, e, true));
        int mismatches = 0;
        int ties = 0;
        size_t k = 0;
        for (int y = e.y0; y <= e.y1; ++y)
            for (int x = e.x0; x <= e.x1; ++x, ++k) {
                const float* v = &expected[k * 5];
                if (v[4] == 1.0f) {
                    ++ties;
                    continue;
                }
                if (v[4] == 2.0f)
                    wanted->fill(v[0], v[1], v[2], Extents(x, x, y, y));
                else
                    wanted->setRGBA(x, y, v[0], v[1], v[2], v[3]);
                float got[4], want[4];
                out.getRGBA(x, y, got[0], got[1], got[2], got[3]);
                wanted->getRGBA(x, y, want[0], want[1], want[2], want[3]);
                for (int ch = 0; ch < 4; ++ch)
                    if (got[ch] != want[ch] && ++mismatches <= 3)
                        ADD_FAILURE() << c.name() << ": pixel (" << x << ", " << y << ") channel " << ch << " is "
                                      << got[ch] << ", numpy gives " << want[ch];
            }
        EXPECT_EQ(mismatches, 0) << c.name();
        // Ties are the odd pixel on a sweep line, never a region.
        EXPECT_LE(ties, 2 * (out.width() + out.height())) << c.name();
    }
    EXPECT_EQ(at, result.out.size());
}

// What an error picture of that kind looks like in a raster of out's layout.
RasterPtr errorPicture(const Raster& like, int kind)
{
    RasterPtr r(like.clone(false));
    r->allocate();
    ErrorRaster::render(*r, kind);
    return r;
}

bool samePixels(const Raster& a, const Raster& b, const Extents& window)
{
    for (int y = window.y0; y <= window.y1; ++y)
        for (int x = window.x0; x <= window.x1; ++x) {
            float p[4], q[4];
            a.getRGBA(x, y, p[0], p[1], p[2], p[3]);
            b.getRGBA(x, y, q[0], q[1], q[2], q[3]);
            if (std::memcmp(p, q, sizeof(p)) != 0)
                return false;
        }
    return true;
}

} // namespace

TEST(TransitionRendererTest, EveryTypeMatchesNumpyOverItsFrames)
{
    // Even and odd sides, origins below and above zero, and frames from the
    // first to the last, so every sweep passes each quadrant.
    const std::vector<Extents> windows = {{0, 7, 0, 5}, {-3, 8, 2, 10}, {5, 15, -4, 2}, {-20, 19, -12, 11}};
    std::vector<Case> cases;
    for (const std::string& type : ALL_TYPES)
        for (const Extents& window : windows)
            for (int frame : {0, 7, 12, 24, 25, 33, 40, 49}) {
                Case c;
                c.type = type;
                c.frame = frame;
                c.window = window;
                cases.push_back(c);
            }
    // A range that starts elsewhere than 0 and has a single frame.
    for (const std::string& type : ALL_TYPES) {
        Case c;
        c.type = type;
        c.first = 100;
        c.last = 111;
        c.frame = 104;
        c.window = {-3, 8, 2, 10};
        cases.push_back(c);
        c.first = c.last = c.frame = 7;
        cases.push_back(c);
    }
    expectMatchesReference(cases);
}

TEST(TransitionRendererTest, SweepsMatchNumpyOnWideFrames)
{
    // Wide rows are settled span by span rather than pixel by pixel: the
    // sweep line must land on the same pixel either way, in every octant,
    // on rows through the centre and on frames only a few rows high.
    const std::vector<Extents> windows = {{-150, 150, -101, 101}, {0, 639, 0, 479}, {7, 1006, -1, 1}, {0, 2, 0, 700}};
    std::vector<Case> cases;
    for (const char* type : {"clockwise", "anticlockwise"})
        for (const Extents& window : windows)
            for (int frame : {0, 5, 6, 12, 13, 18, 24, 25, 31, 37, 38, 44, 49}) {
                Case c;
                c.type = type;
                c.frame = frame;
                c.window = window;
                cases.push_back(c);
            }
    expectMatchesReference(cases);
}

TEST(TransitionRendererTest, EveryPixelTypeMatchesNumpy)
{
    std::vector<Case> cases;
    for (int32_t type : PIXEL_TYPES)
        for (const char* kind : {"fade", "anticlockwise", "RL wipe", "quarter split"})
            for (bool optimised : {true, false}) {
                Case c;
                c.type = kind;
                c.frame = 19;
                c.window = {-3, 8, 2, 10};
                c.fromType = c.toType = c.outType = type;
                c.optimised = optimised;
                cases.push_back(c);
            }
    // Working rasters of the neighbours' depth around a frame of the
    // transition's own template type, as a mixed sequence gives them.
    const struct
    {
        int32_t from, to, out;
    } mixed[] = {
        {Pix::RGBA16_, Pix::RGBA16_, Pix::RGB8_}, {Pix::RGBA8_, Pix::RGBAF_, Pix::RGBA8_},
        {Pix::RGBAF_, Pix::RGBA10_, Pix::RGBA16_}, {Pix::RGBA8_, Pix::RGBA8_, Pix::RGBAF_},
        {Pix::RGB8_, Pix::RGBA8_, Pix::RGBA8_},
    };
    for (const auto& m : mixed)
        for (const std::string& kind : ALL_TYPES) {
            Case c;
            c.type = kind;
            c.frame = 30;
            c.window = {0, 9, 0, 6};
            c.fromType = m.from;
            c.toType = m.to;
            c.outType = m.out;
            cases.push_back(c);
        }
    expectMatchesReference(cases);
}

TEST(TransitionRendererTest, ByteFadeMatchesNumpyOnLargeFrame)
{
    // Long enough for the vector loop and its tail, at the frames where
    // the weights are most lopsided.
    std::vector<Case> cases;
    for (int frame : {0, 1, 25, 48, 49}) {
        Case c;
        c.type = "fade";
        c.frame = frame;
        c.window = {10, 266, -7, 30};
        cases.push_back(c);
    }
    expectMatchesReference(cases);
}

TEST(TransitionRendererTest, LeftToRightWipeOfFiftyFramesOnFullWidth)
{
    const Extents window{0, 2047, 0, 0};
    RasterPtr from(createRasterFromRect("from", Pix::RGBA8_, window, true));
    RasterPtr to(createRasterFromRect("to", Pix::RGBA8_, window, true));
    RasterPtr out(createRasterFromRect("out", Pix::RGBA8_, window, true));
    from->fill(1.0f, 0.0f, 0.0f);
    to->fill(0.0f, 0.0f, 1.0f);
    TransitionRenderer::Settings settings;
    settings.type = "LR wipe";
    const struct
    {
        int frame;
        int lastToColumn;
    } cases[] = {{0, 40}, {49, 2007}};
    for (const auto& c : cases) {
        TransitionRenderer::render(*from, *to, c.frame, 0, 49, settings, *out);
        float r, g, b;
        out->getRGB(c.lastToColumn, 0, r, g, b);
        EXPECT_EQ(b, 1.0f) << "frame " << c.frame;
        out->getRGB(c.lastToColumn + 1, 0, r, g, b);
        EXPECT_EQ(r, 1.0f) << "frame " << c.frame;
        out->getRGB(0, 0, r, g, b);
        EXPECT_EQ(b, 1.0f) << "frame " << c.frame;
    }
}

TEST(TransitionRendererTest, SweepsStartAtTwelveOClockInTheirDirection)
{
    // Rows count upward: the pixel just right of straight up is the first to
    // turn over clockwise, the one just left of it anticlockwise.
    const Extents window{0, 100, 0, 100};
    RasterPtr from(createRasterFromRect("from", Pix::RGBA8_, window, true));
    RasterPtr to(createRasterFromRect("to", Pix::RGBA8_, window, true));
    RasterPtr out(createRasterFromRect("out", Pix::RGBA8_, window, true));
    from->fill(1.0f, 0.0f, 0.0f);
    to->fill(0.0f, 0.0f, 1.0f);
    const struct
    {
        const char* type;
        int x;
        bool showsTo;
    } cases[] = {
        {"clockwise", 52, true}, {"clockwise", 48, false}, {"anticlockwise", 48, true}, {"anticlockwise", 52, false},
    };
    for (const auto& c : cases) {
        TransitionRenderer::Settings settings;
        settings.type = c.type;
        TransitionRenderer::render(*from, *to, 2, 0, 49, settings, *out);
        float r, g, b;
        out->getRGB(c.x, 95, r, g, b);
        EXPECT_EQ(b == 1.0f, c.showsTo) << c.type << " x " << c.x;
        // The opposite side, six o'clock, is still the from frame.
        out->getRGB(c.x, 5, r, g, b);
        EXPECT_EQ(r, 1.0f) << c.type << " x " << c.x;
    }
}

TEST(TransitionRendererTest, SplitsShowTheSamePictureOnEveryFrame)
{
    const Extents window{-2, 10, 3, 11};
    RasterPtr from = pattern(Pix::RGBA8_, window, 1);
    RasterPtr to = pattern(Pix::RGBA8_, window, 2);
    for (const char* type : {"vertical split", "horizontal split", "quarter split"}) {
        TransitionRenderer::Settings settings;
        settings.type = type;
        RasterPtr firstFrame = blank(Pix::RGBA8_, window);
        TransitionRenderer::render(*from, *to, 0, 0, 49, settings, *firstFrame);
        for (int frame : {1, 24, 49}) {
            RasterPtr out = blank(Pix::RGBA8_, window);
            TransitionRenderer::render(*from, *to, frame, 0, 49, settings, *out);
            EXPECT_EQ(bytesOf(*out), bytesOf(*firstFrame)) << type << " frame " << frame;
        }
    }
}

TEST(TransitionRendererTest, WindowsThatDisagreeGiveTheResolutionPictureAndNothingElse)
{
    // The caller's raster must match the sides as much as the sides each
    // other: the sides are read at the caller's coordinates.
    const Extents sides{0, 15, 0, 11};
    const struct
    {
        const char* what;
        Extents from, to, out;
    } cases[] = {
        {"sides differ", sides, {0, 15, 0, 12}, sides},
        {"sides shifted", sides, {1, 16, 0, 11}, sides},
        {"out larger", sides, sides, {0, 31, 0, 23}},
        {"out smaller", sides, sides, {0, 7, 0, 5}},
        {"out shifted", sides, sides, {-4, 11, 2, 13}},
        {"out taller only", sides, sides, {0, 15, 0, 40}},
    };
    for (const auto& c : cases)
        for (const std::string& type : ALL_TYPES) {
            RasterPtr from = pattern(Pix::RGBA8_, c.from, 1);
            RasterPtr to = pattern(Pix::RGBA8_, c.to, 2);
            RasterPtr out = blank(Pix::RGBA8_, c.out);
            TransitionRenderer::Settings settings;
            settings.type = type;
            settings.sourceIndicator = true;
            EXPECT_EQ(TransitionRenderer::render(*from, *to, 10, 0, 49, settings, *out),
                      ErrorRaster::INCOMPATIBLE_RESOLUTION_)
                << c.what << " " << type;
            // The whole picture, with no indicator square over it.
            EXPECT_TRUE(samePixels(*out, *errorPicture(*out, ErrorRaster::INCOMPATIBLE_RESOLUTION_), c.out))
                << c.what << " " << type;
        }
}

TEST(TransitionRendererTest, SideWithoutPixelsGivesItsMissingPicture)
{
    const Extents window{0, 15, 0, 11};
    RasterPtr filled = pattern(Pix::RGBA8_, window, 1);
    RasterPtr empty(createRasterFromRect("empty", Pix::RGBA8_, window, false));
    const struct
    {
        const Raster* from;
        const Raster* to;
        int kind;
    } cases[] = {{empty.get(), filled.get(), ErrorRaster::SOURCE_A_}, {filled.get(), empty.get(), ErrorRaster::SOURCE_B_}};
    for (const auto& c : cases) {
        RasterPtr out = blank(Pix::RGBA8_, window);
        TransitionRenderer::Settings settings;
        settings.type = "fade";
        EXPECT_EQ(TransitionRenderer::render(*c.from, *c.to, 3, 0, 49, settings, *out), c.kind);
        EXPECT_TRUE(samePixels(*out, *errorPicture(*out, c.kind), window)) << c.kind;
    }
}

TEST(TransitionRendererTest, UnknownTypeGivesItsPictureUnderTheIndicator)
{
    const Extents window{-5, 34, 10, 29};
    RasterPtr from = pattern(Pix::RGBA8_, window, 1);
    RasterPtr to = pattern(Pix::RGBA8_, window, 2);
    for (const char* type : {"", "Fade", "fade ", "dissolve", "quarter  split"}) {
        RasterPtr out = blank(Pix::RGBA8_, window);
        TransitionRenderer::Settings settings;
        settings.type = type;
        settings.sourceIndicator = true;
        EXPECT_EQ(TransitionRenderer::render(*from, *to, 3, 0, 49, settings, *out), ErrorRaster::INVALID_TYPE_)
            << type;
        RasterPtr wanted = errorPicture(*out, ErrorRaster::INVALID_TYPE_);
        TransitionRenderer::drawSourceIndicator(*wanted, false);
        EXPECT_EQ(bytesOf(*out), bytesOf(*wanted)) << type;
        float r, g, b, a;
        out->getRGBA(-5, 10, r, g, b, a);
        EXPECT_EQ(b, 1.0f) << type;
    }
}

TEST(TransitionRendererTest, IndicatorCoversTheFirstTenthFromTheOrigin)
{
    const struct
    {
        Extents window;
        bool offline;
        int lastX, lastY;
    } cases[] = {
        {{0, 99, 0, 49}, false, 9, 4},
        {{0, 99, 0, 49}, true, 9, 4},
        {{-10, 10, 5, 25}, true, -8, 7},
        {{3, 5, 3, 5}, false, 3, 3},
    };
    for (const auto& c : cases) {
        const Extents& e = c.window;
        for (int32_t type : {Pix::RGBA8_, Pix::RGB16_, Pix::RGBAF_}) {
            RasterPtr raster(createRasterFromRect("frame", type, e, true));
            raster->fill(0.0f, 1.0f, 0.0f, 0.25f);
            TransitionRenderer::drawSourceIndicator(*raster, c.offline);
            for (int y = e.y0; y <= e.y1; ++y)
                for (int x = e.x0; x <= e.x1; ++x) {
                    float r, g, b, a;
                    raster->getRGBA(x, y, r, g, b, a);
                    const bool inside = x <= c.lastX && y <= c.lastY;
                    if (inside) {
                        EXPECT_EQ(r, c.offline ? 1.0f : 0.0f) << x << "," << y;
                        EXPECT_EQ(g, 0.0f) << x << "," << y;
                        EXPECT_EQ(b, c.offline ? 0.0f : 1.0f) << x << "," << y;
                        EXPECT_EQ(a, 1.0f) << x << "," << y;
                    } else {
                        EXPECT_EQ(g, 1.0f) << x << "," << y;
                    }
                }
        }
    }
}

TEST(TransitionRendererTest, RendersIntoARasterWithoutPixels)
{
    const Extents window{0, 9, 0, 9};
    RasterPtr from = pattern(Pix::RGBA8_, window, 1);
    RasterPtr to = pattern(Pix::RGBA8_, window, 2);
    RasterPtr out(createRasterFromRect("out", Pix::RGBA8_, window, false));
    TransitionRenderer::Settings settings;
    settings.type = "TB wipe";
    EXPECT_EQ(TransitionRenderer::render(*from, *to, 3, 0, 9, settings, *out), -1);
    ASSERT_TRUE(out->hasPixels());
    // t = 10 * 7/11: rows below it are the from side.
    EXPECT_EQ(std::memcmp(out->rowAddress(6), from->rowAddress(6), 40), 0);
    EXPECT_EQ(std::memcmp(out->rowAddress(7), to->rowAddress(7), 40), 0);
}

TEST(TransitionRendererTest, MixStaysWithinZeroAndOne)
{
    const struct
    {
        int frame, first, last;
        float mix;
        bool assertion;
    } cases[] = {
        {0, 0, 49, 1.0f / 51.0f, false},
        {49, 0, 49, 50.0f / 51.0f, false},
        {104, 100, 111, 5.0f / 13.0f, false},
        {7, 7, 7, 0.5f, false},
        // Outside the range: the nearest end.
        {-3, 0, 49, 1.0f / 51.0f, false},
        {60, 0, 49, 50.0f / 51.0f, false},
        {INT_MAX, INT_MIN, INT_MAX, float(int64_t(1) << 32) / float((int64_t(1) << 32) + 1), false},
        // An empty range is one frame, never a division by zero.
        {5, 10, 8, 0.5f, true},
        {0, 1, -1, 0.5f, true},
    };
    for (const auto& c : cases) {
        AssertionCapture capture;
        const float m = TransitionRenderer::mix(c.frame, c.first, c.last);
        EXPECT_EQ(m, c.mix) << c.frame << " of " << c.first << ".." << c.last;
        EXPECT_EQ(capture.reports() > 0, c.assertion) << c.frame << " of " << c.first << ".." << c.last;
    }
}

TEST(TransitionRendererTest, FrameOutsideTheRangeNeverOverflowsTheByteFade)
{
    const Extents window{0, 31, 0, 3};
    RasterPtr from(createRasterFromRect("from", Pix::RGBA8_, window, true));
    RasterPtr to(createRasterFromRect("to", Pix::RGBA8_, window, true));
    from->fill(1.0f, 1.0f, 1.0f, 1.0f);
    to->fill(1.0f, 1.0f, 1.0f, 1.0f);
    TransitionRenderer::Settings settings;
    settings.type = "fade";
    for (int frame : {-1000, 49, 1000, INT_MAX}) {
        RasterPtr out = blank(Pix::RGBA8_, window);
        TransitionRenderer::render(*from, *to, frame, 0, 49, settings, *out);
        for (uint64_t i = 0; i < out->dataSize(false); ++i)
            ASSERT_GE(out->data()[i], 254) << "frame " << frame << " byte " << i;
    }
}

TEST(TransitionRendererTest, SourceFramesFollowAndPrecedeTheEntriesAndHold)
{
    // From side: an entry showing clip frames 10..(10 + 30) starting at map
    // position 100; the transition's frames continue after its last one.
    const struct
    {
        int frame, start, end, offset, clipLast, want;
    } outgoing[] = {
        {0, 100, 130, 10, 200, 41},
        {9, 100, 130, 10, 200, 50},
        {9, 100, 130, 10, 45, 45},  // the clip ends early: its last frame holds
        {0, 0, 0, 0, 0, 0},
        {INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
    };
    for (const auto& c : outgoing)
        EXPECT_EQ(TransitionRenderer::fromSourceFrame(c.frame, c.start, c.end, c.offset, c.clipLast), c.want)
            << c.frame << " " << c.start << " " << c.end << " " << c.offset << " " << c.clipLast;

    // To side: a 20-frame transition before an entry that starts at clip
    // frame 50 shows frames 30..49.
    const struct
    {
        int frame, offset, length, clipFirst, want;
    } incoming[] = {
        {0, 50, 20, 0, 30},
        {19, 50, 20, 0, 49},
        {0, 50, 20, 40, 40}, // the clip starts late: its first frame holds
        {5, 10, 20, 1, 1},
        {INT_MIN, INT_MIN, INT_MAX, INT_MIN, INT_MIN},
    };
    for (const auto& c : incoming)
        EXPECT_EQ(TransitionRenderer::toSourceFrame(c.frame, c.offset, c.length, c.clipFirst), c.want)
            << c.frame << " " << c.offset << " " << c.length << " " << c.clipFirst;
}

TEST(TransitionRendererTest, WorkingRasterTakesTheNeighboursWindowAtItsDepth)
{
    const Extents old{0, 119, 0, 89};
    const Extents full{0, 2047, 0, 1555};
    const struct
    {
        int32_t templateType;
        Extents window;
        bool replaced;
        int32_t wantType;
    } cases[] = {
        {Pix::RGB8_, full, true, Pix::RGBA8_},    {Pix::RGB16_, full, true, Pix::RGBA16_},
        {Pix::RGBF_, full, true, Pix::RGBAF_},    {Pix::RGB10_, full, true, Pix::RGBA10_},
        {Pix::A8_, full, true, Pix::RGBA8_},      {Pix::AF_, {-4, 5, 10, 20}, true, Pix::RGBAF_},
        {Pix::RGBA16_, old, false, Pix::RGB8_},
    };
    for (const auto& c : cases) {
        Raster* working = createRasterFromRect("working", Pix::RGB8_, old, true);
        RasterPtr templ(createRasterFromRect("neighbour", c.templateType, c.window, false));
        EXPECT_EQ(TransitionRenderer::adoptFormat(working, *templ), c.replaced) << Pix::typeName(c.templateType);
        ASSERT_NE(working, nullptr);
        EXPECT_EQ(working->pixelType(), c.wantType) << Pix::typeName(c.templateType);
        EXPECT_EQ(windowText(working->extents()), windowText(c.window));
        EXPECT_TRUE(working->hasPixels());
        EXPECT_EQ(working->name(), c.replaced ? "neighbour" : "working");
        delete working;
    }
    // No working raster yet: one is made.
    Raster* none = nullptr;
    RasterPtr templ(createRasterFromRect("neighbour", Pix::RGBA16_, old, false));
    EXPECT_TRUE(TransitionRenderer::adoptFormat(none, *templ));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->pixelType(), Pix::RGBA16_);
    delete none;
}

namespace {

// Inverts colours; its two switches are what decides whether it applies.
class InvertingLUT : public ColourLUT
{
public:
    InvertingLUT() : ColourLUT(ONE_D_) {}
    void setInEffect(bool on) { setHasEffectFlag(on); }
    ColourLUT* clone() const override { return new InvertingLUT(*this); }
    bool operator==(const ColourLUT& other) const override { return other.type() == type(); }
    std::string type() const override { return "inverting"; }
    std::string getDescription() const override { return "inverts"; }
    void reset() override {}
    void lookup(float& red, float& green, float& blue) const override
    {
        red = 1.0f - red;
        green = 1.0f - green;
        blue = 1.0f - blue;
    }
};

} // namespace

TEST(TransitionRendererTest, ColourLUTAppliesOnlyWhenEnabledAndInEffect)
{
    const Extents window{-2, 5, 1, 4};
    const struct
    {
        bool present, enabled, inEffect, applied;
    } cases[] = {
        {true, true, true, true},
        {true, false, true, false},
        {true, true, false, false},
        {false, true, true, false},
    };
    for (const auto& c : cases) {
        RasterPtr original = pattern(Pix::RGBAF_, window, 3);
        RasterPtr raster(original->clone(true));
        InvertingLUT lut;
        lut.setEnabled(c.enabled);
        lut.setInEffect(c.inEffect);
        TransitionRenderer::applyColourLUT(*raster, c.present ? &lut : nullptr);
        for (int y = window.y0; y <= window.y1; ++y)
            for (int x = window.x0; x <= window.x1; ++x) {
                float p[4], q[4];
                original->getRGBA(x, y, p[0], p[1], p[2], p[3]);
                raster->getRGBA(x, y, q[0], q[1], q[2], q[3]);
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_EQ(q[ch], c.applied ? 1.0f - p[ch] : p[ch]) << x << "," << y << " channel " << ch;
                EXPECT_EQ(q[3], p[3]) << "alpha is kept";
            }
    }
}
