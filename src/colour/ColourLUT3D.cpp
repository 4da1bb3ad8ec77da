#include "colour/ColourLUT3D.h"

#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kTable8Bytes = size_t(ColourLUT3D::ENTRIES) * 4;
constexpr size_t kTable16Values = size_t(ColourLUT3D::ENTRIES) * 4;
constexpr size_t kTableFloatValues = size_t(ColourLUT3D::ENTRIES) * 3;

// floor(max * clamp(x, 0, 1) + 0.5); NaN lands on 0.
int quantise(float x, int max)
{
    if (!(x > 0.0f))
        return 0;
    if (x > 1.0f)
        x = 1.0f;
    const double v = std::floor(double(max) * double(x) + 0.5);
    return std::clamp(int(v), 0, max);
}

template <class F>
void sampleGrid(const ColourLUT3D& lut, F&& store)
{
    int entry = 0;
    for (int b = 0; b < ColourLUT3D::GRID; ++b)
        for (int g = 0; g < ColourLUT3D::GRID; ++g)
            for (int r = 0; r < ColourLUT3D::GRID; ++r, ++entry) {
                float red = float(r) / 15.0f, green = float(g) / 15.0f, blue = float(b) / 15.0f;
                lut.lookup(red, green, blue);
                store(entry, red, green, blue);
            }
}

} // namespace

ColourLUT3D::ColourLUT3D()
    : ColourLUT(THREE_D_)
{
}

ColourLUT3D::ColourLUT3D(const ColourLUT3D& other)
    : ColourLUT(other)
{
    copyTablesFrom(other);
}

ColourLUT3D::~ColourLUT3D()
{
    unlockTables();
    delete[] table8_;
    delete[] table16_;
    delete[] tableFloat_;
}

ColourLUT& ColourLUT3D::operator=(const ColourLUT& other)
{
    checkSameType(other, "ColourLUT3D::operator =");
    if (this == &other)
        return *this;
    if (const auto* other3D = dynamic_cast<const ColourLUT3D*>(&other)) {
        ColourLUT::operator=(other);
        copyTablesFrom(*other3D);
    } else {
        ColourLUT::operator=(other);
    }
    return *this;
}

ColourLUT3D& ColourLUT3D::operator=(const ColourLUT3D& other)
{
    operator=(static_cast<const ColourLUT&>(other));
    return *this;
}

void ColourLUT3D::copyTablesFrom(const ColourLUT3D& other)
{
    // A locked target's pages are unlocked before its table is overwritten,
    // so that no page stays pinned for a table that no longer exists.
    unlockTables();
    if (other.table8_) {
        if (!table8_)
            table8_ = new uint8_t[kTable8Bytes]();
        std::memcpy(table8_, other.table8_, kTable8Bytes);
    }
    if (other.table16_) {
        if (!table16_)
            table16_ = new uint16_t[kTable16Values]();
        std::memcpy(table16_, other.table16_, kTable16Values * sizeof(uint16_t));
    }
    if (other.tableFloat_) {
        if (!tableFloat_)
            tableFloat_ = new float[kTableFloatValues]();
        std::memcpy(tableFloat_, other.tableFloat_, kTableFloatValues * sizeof(float));
    }
    built8_.store(other.built8_.load());
    built16_.store(other.built16_.load());
    builtFloat_.store(other.builtFloat_.load());
    locked_ = false;
}

void ColourLUT3D::buildTable8()
{
    if (built8_.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(buildMutex_);
    if (built8_.load(std::memory_order_relaxed))
        return;
    if (!table8_)
        table8_ = new uint8_t[kTable8Bytes]();
    uint8_t* table = table8_;
    sampleGrid(*this, [table](int entry, float r, float g, float b) {
        uint8_t* e = table + size_t(entry) * 4;
        e[0] = uint8_t(quantise(r, 255));
        e[1] = uint8_t(quantise(g, 255));
        e[2] = uint8_t(quantise(b, 255));
    });
    built8_.store(true, std::memory_order_release);
}

void ColourLUT3D::buildTable16()
{
    if (built16_.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(buildMutex_);
    if (built16_.load(std::memory_order_relaxed))
        return;
    if (!table16_)
        table16_ = new uint16_t[kTable16Values]();
    uint16_t* table = table16_;
    sampleGrid(*this, [table](int entry, float r, float g, float b) {
        uint16_t* e = table + size_t(entry) * 4;
        e[0] = uint16_t(quantise(r, 65535));
        e[1] = uint16_t(quantise(g, 65535));
        e[2] = uint16_t(quantise(b, 65535));
        e[3] = 65535;
    });
    built16_.store(true, std::memory_order_release);
}

void ColourLUT3D::buildTableFloat()
{
    if (builtFloat_.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(buildMutex_);
    if (builtFloat_.load(std::memory_order_relaxed))
        return;
    if (!tableFloat_)
        tableFloat_ = new float[kTableFloatValues]();
    float* table = tableFloat_;
    sampleGrid(*this, [table](int entry, float r, float g, float b) {
        float* e = table + size_t(entry) * 3;
        e[0] = r;
        e[1] = g;
        e[2] = b;
    });
    builtFloat_.store(true, std::memory_order_release);
}

void ColourLUT3D::lockTables()
{
    if (locked_)
        return;
    buildTable8();
    // Playback must not page the cube out; a refused lock only costs speed.
    (void)mlock(table8_, kTable8Bytes);
    locked_ = true;
}

void ColourLUT3D::unlockTables()
{
    if (!locked_)
        return;
    if (table8_)
        (void)munlock(table8_, kTable8Bytes);
    locked_ = false;
}

bool ColourLUT3D::exportLUT(const std::string& path)
{
    if (!isExportable())
        return false;
    const uint8_t* table = table8();
    std::string cube;
    cube.reserve(size_t(ENTRIES) * 19);
    char line[64];
    for (int r = 0; r < GRID; ++r)
        for (int g = 0; g < GRID; ++g)
            for (int b = 0; b < GRID; ++b) {
                const uint8_t* e = table + size_t((b * GRID + g) * GRID + r) * 4;
                std::snprintf(line, sizeof line, "      %4d%4d%4d\n", int(e[0]), int(e[1]), int(e[2]));
                cube += line;
            }
    auto* root = new XMLElement("lut");
    root->setAttribute("type", "ascii");
    root->addChild(new XMLElement("maximum", "255"));
    root->addChild(new XMLElement("size", "16"));
    root->addChild(new XMLElement("cube", cube));
    XMLDocument document;
    document.setRootElement(root);
    return document.writeFile(path);
}

void ColourLUT3D::displayTables(DisplayConverter::Tables& tables)
{
    tables.kind = DisplayConverter::Tables::THREE_D_;
    tables.cube8 = cube8();
}
