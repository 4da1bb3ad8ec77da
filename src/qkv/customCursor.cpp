#include "qkv/customCursor.h"

#include <QBitmap>
#include <QImage>

#include <cmath>
#include <vector>

namespace {

// Black outline ('#') and white fill ('.') of the small cursors; blanks are
// transparent. Each row is 16 pixels.
const char* const kHandRows[16] = {
    "       ##       ",
    "   ## #..###    ",
    "  #..##..#..#   ",
    "  #..##..#..# # ",
    "   #..#..#..##.#",
    "   #..#..#..#..#",
    " ## #.......#..#",
    "#..##..........#",
    "#...#.........# ",
    " #............# ",
    "  #...........# ",
    "  #..........#  ",
    "   #.........#  ",
    "    #.......#   ",
    "     #......#   ",
    "     ########   ",
};

const char* const kZoomRows[16] = {
    "     #####      ",
    "   ##.....##    ",
    "  #.........#   ",
    "  #....#....#   ",
    " #.....#.....#  ",
    " #...#####...#  ",
    " #.....#.....#  ",
    "  #....#....#   ",
    "  #.........##  ",
    "   ##.....##..# ",
    "     #####.#...#",
    "          #....#",
    "           #...#",
    "            #..#",
    "             ## ",
    "                ",
};

// A cursor picture as two bit planes: set bits of `picture` are drawn black,
// set bits of `mask` are opaque (white where the picture is clear).
struct Planes {
    int size = 0;
    std::vector<bool> picture;
    std::vector<bool> mask;

    explicit Planes(int side) : size(side), picture(side * side, false), mask(side * side, false) {}
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < size && y < size; }
    bool maskAt(int x, int y) const { return inside(x, y) && mask[y * size + x]; }
};

// X bitmap order: rows padded to whole bytes, the lowest bit is the leftmost
// pixel.
QBitmap toBitmap(const Planes& planes, const std::vector<bool>& bits)
{
    const int bytesPerRow = (planes.size + 7) / 8;
    std::vector<uchar> data(static_cast<size_t>(bytesPerRow) * planes.size, 0);
    for (int y = 0; y < planes.size; ++y) {
        for (int x = 0; x < planes.size; ++x) {
            if (bits[y * planes.size + x])
                data[y * bytesPerRow + x / 8] |= static_cast<uchar>(1u << (x % 8));
        }
    }
    return QBitmap::fromData(QSize(planes.size, planes.size), data.data(), QImage::Format_MonoLSB);
}

QCursor toCursor(const Planes& planes, int hotX, int hotY)
{
    return QCursor(toBitmap(planes, planes.picture), toBitmap(planes, planes.mask), hotX, hotY);
}

Planes fromRows(const char* const* rows, int side)
{
    Planes planes(side);
    for (int y = 0; y < side; ++y) {
        const char* row = rows[y];
        for (int x = 0; x < side && row[x]; ++x) {
            const bool outline = row[x] == '#';
            const bool fill = row[x] == '.';
            planes.picture[y * side + x] = outline;
            planes.mask[y * side + x] = outline || fill;
        }
    }
    return planes;
}

// The outline of a filled shape: its pixels that touch the outside.
void outlineFromMask(Planes& planes)
{
    for (int y = 0; y < planes.size; ++y) {
        for (int x = 0; x < planes.size; ++x) {
            if (!planes.maskAt(x, y))
                continue;
            planes.picture[y * planes.size + x] = !planes.maskAt(x - 1, y) || !planes.maskAt(x + 1, y)
                || !planes.maskAt(x, y - 1) || !planes.maskAt(x, y + 1);
        }
    }
}

// An eyedropper lying on the diagonal, its tip at the lower left corner: a
// thin glass tube, a collar and the rubber bulb towards the upper right.
Planes eyedropper()
{
    const int side = 32;
    Planes planes(side);
    const double root2 = std::sqrt(2.0);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Along the axis from the tip (1, 31) and across it.
            const double along = ((x - 1) - (y - 31)) / root2;
            const double across = std::fabs(((x - 1) + (y - 31)) / root2);
            bool in = false;
            if (along >= -0.5 && along <= 22.0)
                in = across <= 1.0 + along * 0.06;
            else if (along > 22.0 && along <= 25.5)
                in = across <= 4.2;
            else if (along > 25.5 && along <= 40.0)
                in = across <= 2.9;
            planes.mask[y * side + x] = in;
        }
    }
    outlineFromMask(planes);
    return planes;
}

// A one-pixel cross-hair with a gap round the centre and a centre dot; the
// mask widens every line by a pixel on each side so it shows on any
// background.
Planes crossHair()
{
    const int side = 32;
    const int centre = 15;
    const int gap = 4;
    Planes planes(side);
    auto set = [&planes](int x, int y) {
        if (planes.inside(x, y))
            planes.picture[y * planes.size + x] = true;
    };
    for (int i = 0; i < side; ++i) {
        if (std::abs(i - centre) <= gap)
            continue;
        set(i, centre);
        set(centre, i);
    }
    set(centre, centre);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = planes.inside(x + dx, y + dy) && planes.picture[(y + dy) * side + x + dx];
            planes.mask[y * side + x] = near;
        }
    }
    return planes;
}

const QCursor* cursorTable()
{
    // Deliberately never freed: cursors hold platform pixmaps that must not
    // be released after the application object is gone.
    static const QCursor* table = new QCursor[4]{
        toCursor(fromRows(kHandRows, 16), 7, 5),
        toCursor(fromRows(kZoomRows, 16), 7, 5),
        toCursor(eyedropper(), 1, 31),
        toCursor(crossHair(), 15, 15),
    };
    return table;
}

} // namespace

QCursor customCursor(unsigned int index)
{
    if (index > 3)
        return QCursor(Qt::ArrowCursor);
    return cursorTable()[index];
}
