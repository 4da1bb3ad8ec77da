#pragma once

#include "colour/ColourLUT.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The base of the LUT kinds applied through tables sampled on a
// 16 x 16 x 16 grid of the unit cube: a kind defines lookup() once, and image
// paths, viewers, exports and scopes read the tables instead of calling it
// per pixel. Grid index i stands for i / 15; the entry of (r, g, b) is
// (b * 16 + g) * 16 + r, red fastest.
//
// Tables are built on first use and rebuilt after a kind marks them stale
// (markTablesStale) whenever a setting that changes lookup() changes. A
// table is built once under the LUT's own lock, so worker threads that ask
// for it at the same moment get one complete table; settings are still only
// changed while nobody reads (the GUI thread edits, workers read).
class ColourLUT3D : public ColourLUT
{
public:
    static constexpr int GRID = 16;
    static constexpr int ENTRIES = GRID * GRID * GRID;

    ColourLUT3D();
    ColourLUT3D(const ColourLUT3D& other);
    ~ColourLUT3D() override;

    ColourLUT& operator=(const ColourLUT& other) override;
    ColourLUT3D& operator=(const ColourLUT3D& other);

    void lockTables() override;
    void unlockTables() override;
    void displayTables(DisplayConverter::Tables& tables) override;

    // Fill a table from lookup() unless it is current.
    virtual void buildTable8();
    virtual void buildTable16();
    virtual void buildTableFloat();

    // Four bytes per entry: red, green, blue 0..255; the fourth is unused.
    const uint8_t* table8()
    {
        buildTable8();
        return table8_;
    }
    // The same cube under the name the display conversion uses.
    const uint8_t* cube8() { return table8(); }
    // Four values per entry: red, green, blue 0..65535, then 65535.
    const uint16_t* table16()
    {
        buildTable16();
        return table16_;
    }
    // Three floats per entry, exactly as lookup() returned them.
    const float* tableFloat()
    {
        buildTableFloat();
        return tableFloat_;
    }
    bool isTable8Built() const { return built8_.load(std::memory_order_acquire); }
    bool isTable16Built() const { return built16_.load(std::memory_order_acquire); }
    bool isTableFloatBuilt() const { return builtFloat_.load(std::memory_order_acquire); }
    bool isLocked() const { return locked_; }

    // Writes the 8-bit table as the program's ".kvl" text LUT through a
    // temporary file. False, writing nothing, when the kind may not be
    // exported or the file cannot be written.
    bool exportLUT(const std::string& path);

protected:
    // Kinds call this whenever a setting that changes lookup() changes.
    void markTablesStale()
    {
        built8_.store(false, std::memory_order_release);
        built16_.store(false, std::memory_order_release);
        builtFloat_.store(false, std::memory_order_release);
    }

private:
    void copyTablesFrom(const ColourLUT3D& other);

    bool locked_ = false;
    uint8_t* table8_ = nullptr;
    uint16_t* table16_ = nullptr;
    float* tableFloat_ = nullptr;
    std::atomic<bool> built8_ {false};
    std::atomic<bool> built16_ {false};
    std::atomic<bool> builtFloat_ {false};
    // Held while a table is filled; never copied.
    std::mutex buildMutex_;
};
