#include "geometry/LensGrid.h"

#include "geometry/CornerSearchMTParams.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/ReferencePython.h"
#include "utils/ModalProgress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Shade = std::function<int(double x, double y)>;

// An A8 image whose pixel (x, y) is the mean of 4 x 4 samples of shade over
// the pixel's square, pixel centres at whole coordinates.
std::unique_ptr<Raster> render(int width, int height, const Shade& shade)
{
    std::unique_ptr<Raster> r(createRaster("chart", Pix::A8_, 0, width - 1, 0, height - 1, true));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    sum += shade(x - 0.5 + (i + 0.5) / 4.0, y - 0.5 + (j + 0.5) / 4.0);
            *r->pixelAddress(x, y) = uint8_t((sum + 8) / 16);
        }
    }
    return r;
}

// 40-pixel squares of grey 30 and 220 meeting at the pixel boundaries
// x = 100 and y = 100 (between pixels 99 and 100).
int checker40(double x, double y)
{
    const int i = int(std::floor((std::floor(x + 0.5) - 100.0) / 40.0)) +
                  int(std::floor((std::floor(y + 0.5) - 100.0) / 40.0));
    return (i & 1) ? 220 : 30;
}

TEST(LensGridCornerSearchTest, FindsTheCornerWithSmallAndDefaultWindows)
{
    const auto image = render(400, 300, checker40);
    for (const auto& [halfW, halfH] : {std::pair{20, 20}, {-1, -1}, {30, 12}}) {
        SCOPED_TRACE(std::to_string(halfW) + ", " + std::to_string(halfH));
        Point2 out(-7, -7);
        ASSERT_TRUE(LensGrid::nearestCheckerCorner(*image, out, Point2(103, 98), halfW, halfH));
        EXPECT_EQ(out.x, std::floor(out.x));
        EXPECT_LE(std::fabs(out.x - 99.5), 1.0);
        EXPECT_LE(std::fabs(out.y - 99.5), 1.0);
    }
}

TEST(LensGridCornerSearchTest, NoCornerGivesFalseAndLeavesTheOutputAlone)
{
    struct Case
    {
        const char* what;
        Shade shade;
        Point2 guess;
        int half;
    };
    const Case cases[] = {
        {"uniform", [](double, double) { return 128; }, Point2(100, 100), 20},
        {"low contrast", [](double x, double y) { return checker40(x, y) == 220 ? 105 : 100; }, Point2(100, 100), 20},
        {"one edge", [](double x, double) { return x < 99.5 ? 30 : 220; }, Point2(100, 100), 20},
        {"fine stripes",
         [](double x, double) { return (int(std::floor((std::floor(x + 0.5)) / 2.0)) & 1) ? 220 : 30; },
         Point2(100, 100), 20},
        {"fine stripes, large rings",
         [](double x, double) { return (int(std::floor((std::floor(x + 0.5)) / 2.0)) & 1) ? 220 : 30; },
         Point2(100, 100), -1},
        {"window at the image corner", checker40, Point2(0, 0), 1},
        {"window outside the image", checker40, Point2(-500, 900), 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = render(240, 200, c.shade);
        Point2 out(-7, -7);
        EXPECT_FALSE(LensGrid::nearestCheckerCorner(*image, out, c.guess, c.half, c.half));
        EXPECT_EQ(out, Point2(-7, -7));
    }
}

// The score of one row: zero away from corners, high at an ideal one.
TEST(LensGridCornerSearchTest, ScoreRowIsHighOnlyAtTheJunction)
{
    const auto image = render(200, 200, checker40);
    std::unique_ptr<Raster> score(createRaster("corner", Pix::A8_, 20, 180, 100, 100, true));
    score->fill(0.0f);
    CornerSearchMTParams params;
    params.xFirst = 20;
    params.xLast = 180;
    params.minRadius = 4;
    params.maxRadius = 8;
    params.source = image.get();
    params.corner = score.get();
    LensGrid::cornerSearchMT(100, &params);
    int best = 0, bestX = -1;
    for (int x = 20; x <= 180; ++x) {
        const int s = *score->pixelAddress(x, 100);
        // Squares meet every 40 pixels; the score fades within a few pixels.
        int away = 1000;
        for (int junction = 20; junction <= 180; junction += 40)
            away = std::min({away, std::abs(x - junction), std::abs(x - (junction - 1))});
        if (away > 4) {
            EXPECT_EQ(s, 0) << x;
        }
        if (s > best) {
            best = s;
            bestX = x;
        }
    }
    EXPECT_GT(best, 200);
    EXPECT_TRUE(bestX % 40 == 20 || bestX % 40 == 19) << bestX;
    EXPECT_GT(std::max(*score->pixelAddress(99, 100), *score->pixelAddress(100, 100)), 200);
}

// Two mirror-image corners at equal distance from the guess: the first in
// scan order (the smaller x on a row, the smaller y in a column) wins.
TEST(LensGridCornerSearchTest, EqualWeightedScoresGoToTheFirstInScanOrder)
{
    // Squares of 20 with boundaries at 70 and 90, folded about pixel 100.
    const auto folded = [](double u, double v) {
        const int i = int(std::floor((std::floor(u + 0.5) - 90.0) / 20.0)) +
                      int(std::floor((std::floor(v + 0.5) - 100.0) / 20.0));
        return (i & 1) ? 220 : 30;
    };
    const auto mirroredX = render(200, 200, [&](double x, double y) { return folded(std::min(x, 200.0 - x), y); });
    Point2 out;
    ASSERT_TRUE(LensGrid::nearestCheckerCorner(*mirroredX, out, Point2(100, 100), 40, 40));
    EXPECT_LT(out.x, 100.0);
    // The transposed picture: the corners lie above and below the guess.
    const auto transposed = render(200, 200, [&](double x, double y) { return folded(std::min(y, 200.0 - y), x); });
    ASSERT_TRUE(LensGrid::nearestCheckerCorner(*transposed, out, Point2(100, 100), 40, 40));
    EXPECT_LT(out.y, 100.0);
}

// A chart of (cols + 1) x (rows + 1) squares seen through a homography from
// chart units (one square = 1, inner corner (c, r) at (c + 1, r + 1)) to
// pixels, on a white page.
struct Chart
{
    int cols = 8, rows = 6;
    double h[9] = {38.0, 6.0, 95.0, -4.0, 36.0, 70.0, 0.0002, 0.0003, 1.0};

    Point2 map(double u, double v) const
    {
        const double w = h[6] * u + h[7] * v + h[8];
        return Point2((h[0] * u + h[1] * v + h[2]) / w, (h[3] * u + h[4] * v + h[5]) / w);
    }
    Point2 unmap(double x, double y) const
    {
        // Inverse of a 3x3 by its adjugate.
        const double a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7], l = h[8];
        const double inv[9] = {e * l - f * k, c * k - b * l, b * f - c * e, f * g - d * l, a * l - c * g,
                               c * d - a * f, d * k - e * g, b * g - a * k, a * e - b * d};
        const double w = inv[6] * x + inv[7] * y + inv[8];
        return Point2((inv[0] * x + inv[1] * y + inv[2]) / w, (inv[3] * x + inv[4] * y + inv[5]) / w);
    }
    int shade(double x, double y) const
    {
        const Point2 p = unmap(x, y);
        if (p.x < 0 || p.y < 0 || p.x >= cols + 1 || p.y >= rows + 1)
            return 220;
        return ((int(std::floor(p.x)) + int(std::floor(p.y))) & 1) ? 220 : 30;
    }
    Point2 corner(int c, int r) const { return map(c + 1, r + 1); }
};

// The grid's four middle vertices moved onto the chart, as the user does.
LensGrid placedGrid(const Chart& chart, const Extents& window)
{
    LensGrid grid(chart.cols, chart.rows);
    for (int r = chart.rows / 2 - 1; r <= chart.rows / 2; ++r)
        for (int c = chart.cols / 2 - 1; c <= chart.cols / 2; ++c) {
            const Point2 p = chart.corner(c, r);
            grid.moveVertex(grid.getVertexIndex(r, c), window, Point2(std::round(p.x), std::round(p.y)));
        }
    return grid;
}

std::vector<Point2> openCvCorners(const Raster& image, int cols, int rows)
{
    std::vector<Point2> out;
    const QString python = ReferencePython::find("numpy, cv2");
    EXPECT_FALSE(python.isEmpty()) << "python3 with OpenCV is needed";
    if (python.isEmpty())
        return out;
    QTemporaryDir dir;
    const std::string path = dir.filePath("chart.pgm").toStdString();
    {
        std::ofstream pgm(path, std::ios::binary);
        pgm << "P5\n" << image.width() << " " << image.height() << "\n255\n";
        for (int y = 0; y < image.height(); ++y)
            pgm.write(reinterpret_cast<const char*>(image.pixelAddress(0, y)), image.width());
    }
    const QString code = QStringLiteral(
        "import cv2, json, sys\n"
        "img = cv2.imread(sys.argv[1], cv2.IMREAD_GRAYSCALE)\n"
        "ok, c = cv2.findChessboardCorners(img, (int(sys.argv[2]), int(sys.argv[3])))\n"
        "assert ok, 'no chessboard'\n"
        "c = cv2.cornerSubPix(img, c, (5, 5), (-1, -1), (cv2.TERM_CRITERIA_EPS + cv2.TERM_CRITERIA_MAX_ITER, 40, 1e-3))\n"
        "print(json.dumps(c.reshape(-1, 2).tolist()))\n");
    const auto run = ReferencePython::run(
        python, {"-c", code, QString::fromStdString(path), QString::number(cols), QString::number(rows)});
    EXPECT_TRUE(run.succeeded()) << run.err;
    for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array())
        out.emplace_back(v.toArray()[0].toDouble(), v.toArray()[1].toDouble());
    return out;
}

TEST(LensGridCornerSearchTest, GridGrowsOverTheWholeChartAsOpenCvFindsIt)
{
    const Chart chart;
    const auto image = render(640, 480, [&](double x, double y) { return chart.shade(x, y); });
    const Extents window = image->extents();
    LensGrid grid = placedGrid(chart, window);
    grid.updateVertices(*image);

    const std::vector<Point2> peer = openCvCorners(*image, chart.cols, chart.rows);
    ASSERT_EQ(int(peer.size()), chart.cols * chart.rows);
    EXPECT_EQ(grid.getNumActiveVertices(), chart.cols * chart.rows);
    for (int r = 0; r < chart.rows; ++r) {
        for (int c = 0; c < chart.cols; ++c) {
            SCOPED_TRACE(std::to_string(r) + ", " + std::to_string(c));
            const LensGridVertex& v = grid.getVertex(r, c);
            EXPECT_TRUE(v.active);
            EXPECT_TRUE(v.placed || v.found);
            const Point2 ours = grid.getVertexPos(grid.getVertexIndex(r, c), window);
            const Point2 truth = chart.corner(c, r);
            EXPECT_LE(std::hypot(ours.x - truth.x, ours.y - truth.y), 1.5);
            double nearest = 1e9;
            for (const Point2& p : peer)
                nearest = std::min(nearest, std::hypot(ours.x - p.x, ours.y - p.y));
            EXPECT_LE(nearest, 1.5);
        }
    }
}

// Columns added beyond the chart are predicted off the page or the picture:
// they end inactive but found, and a later call leaves them where they are.
TEST(LensGridCornerSearchTest, VerticesOffThePictureEndInactiveAndAreNotSearchedAgain)
{
    Chart chart;
    chart.h[2] = -150.0; // the chart's left part lies off the picture
    const auto image = render(640, 480, [&](double x, double y) { return chart.shade(x, y); });
    const Extents window = image->extents();
    LensGrid grid = placedGrid(chart, window);
    grid.updateVertices(*image);

    int predictedOff = 0;
    for (int r = 0; r < chart.rows; ++r) {
        for (int c = 0; c < chart.cols; ++c) {
            const LensGridVertex& v = grid.getVertex(r, c);
            const Point2 truth = chart.corner(c, r);
            if (truth.x < -1.0) {
                EXPECT_FALSE(v.active) << r << ", " << c;
                predictedOff += v.found ? 1 : 0;
            } else if (truth.x > 10.0) {
                EXPECT_TRUE(v.active && (v.found || v.placed)) << r << ", " << c;
            }
        }
    }
    EXPECT_GT(predictedOff, 0);

    std::vector<Point2> before;
    for (int i = 0; i < grid.getNumVertices(); ++i)
        before.push_back(grid.getVertex(i).pos);
    grid.updateVertices(*image);
    for (int i = 0; i < grid.getNumVertices(); ++i)
        EXPECT_EQ(grid.getVertex(i).pos, before[size_t(i)]) << i;
}

TEST(LensGridCornerSearchTest, FreshGridWithoutPlacedVerticesIsLeftAlone)
{
    const Chart chart;
    const auto image = render(320, 240, [&](double x, double y) { return chart.shade(x * 2, y * 2); });
    LensGrid grid(chart.cols, chart.rows);
    grid.updateVertices(*image);
    EXPECT_EQ(grid.getNumActiveVertices(), 4);
    for (int i = 0; i < grid.getNumVertices(); ++i)
        EXPECT_FALSE(grid.getVertex(i).found);
}

// The window the user sees, standing in for the dialog: it cancels at the
// first stored vertex.
class CancellingProgress : public ModalProgress
{
public:
    static inline ModalProgress::Options seen;
    static inline std::vector<int> values;
    void setProgress(int value, int maxEventTimeMs, bool quiet) override
    {
        values.push_back(value);
        EXPECT_EQ(maxEventTimeMs, 100);
        EXPECT_FALSE(quiet);
    }
    bool wasCancelled() const override { return true; }
};

TEST(LensGridCornerSearchTest, CancellingKeepsTheStoredVertexAndSkipsTheRangeCheck)
{
    const Chart chart;
    const auto image = render(640, 480, [&](double x, double y) { return chart.shade(x, y); });
    LensGrid grid = placedGrid(chart, image->extents());
    ModalProgress::setFactory([](const ModalProgress::Options& o) -> std::unique_ptr<ModalProgress> {
        CancellingProgress::seen = o;
        return std::make_unique<CancellingProgress>();
    });
    grid.updateVertices(*image);
    ModalProgress::setFactory(nullptr);

    EXPECT_EQ(CancellingProgress::seen.label.toStdString(), "Searching for grid...");
    EXPECT_EQ(CancellingProgress::seen.cancelText.toStdString(), "Abort");
    EXPECT_EQ(CancellingProgress::seen.objectName.toStdString(), "progress");
    EXPECT_EQ(CancellingProgress::seen.totalSteps, chart.cols * chart.rows);
    EXPECT_EQ(CancellingProgress::seen.minimumDurationMs, 1000);
    EXPECT_EQ(CancellingProgress::values, std::vector<int>{0});
    int found = 0;
    for (int i = 0; i < grid.getNumVertices(); ++i)
        found += grid.getVertex(i).found ? 1 : 0;
    EXPECT_EQ(found, 1);
    // No range check ran: the activity of a fresh grid is untouched.
    EXPECT_EQ(grid.getNumActiveVertices(), 4);
}

} // namespace
