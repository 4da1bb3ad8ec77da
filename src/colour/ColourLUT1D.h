#pragma once

#include "colour/ColourLUT.h"

#include <cstdint>

// The base of LUTs that treat the three channels independently, one curve
// per channel. Per channel it keeps three tables of 8-bit outputs, one per
// input depth the display conversion handles: 256 entries for 8-bit input
// (entry i is the output for i / 255), 1025 for 10-bit input (i / 1024,
// i = 0..1024) and 65536 for 16-bit input (i / 65535). Readers index them
// directly with the component.
//
// A derived kind fills the tables from its curve in the three builders; the
// base keeps, copies, frees and locks them. Within one depth a channel may
// share the table of an earlier channel; freeing and copying keep the
// sharing and handle a shared table once. Nothing here is synchronised:
// build (or lock) before several threads read.
class ColourLUT1D : public ColourLUT
{
public:
    enum Depth
    {
        DEPTH_8_ = 0,
        DEPTH_10_ = 1,
        DEPTH_16_ = 2,
        DEPTHS_ = 3
    };
    static constexpr int ENTRIES[DEPTHS_] = {256, 1025, 65536};

    ColourLUT1D();
    ColourLUT1D(const ColourLUT1D& other);
    ~ColourLUT1D() override;

    ColourLUT& operator=(const ColourLUT& other) override;
    ColourLUT1D& operator=(const ColourLUT1D& other);

    // Builds all nine tables, then keeps their pages resident; a second call
    // while locked does nothing.
    void lockTables() override;
    void unlockTables() override;
    void displayTables(DisplayConverter::Tables& tables) override;

    // Each fills the three tables of its depth unless they are current; the
    // base has no curve and does nothing.
    virtual void build8BitTables();
    virtual void build10BitTables();
    virtual void build16BitTables();
    // The three above, in that order.
    virtual void buildTables();

    // The table of a depth and channel (0 red, 1 green, 2 blue); null when
    // there is none.
    const uint8_t* table(int depth, int channel) const { return tables_[depth][channel]; }
    bool isBuilt(int depth) const { return built_[depth]; }
    bool isLocked() const { return locked_; }

protected:
    // For derived builders: the table of that depth and channel, allocated
    // when missing (a shared table is returned as it is).
    uint8_t* tableForBuild(int depth, int channel);
    // Makes a channel use another channel's table of the same depth, freeing
    // its own when nobody else uses it.
    void shareTable(int depth, int channel, int withChannel);
    void setBuilt(int depth, bool built) { built_[depth] = built; }
    // Derived setters call this whenever the curve changes; the arrays stay
    // and are refilled in place.
    void markTablesStale() { built_[0] = built_[1] = built_[2] = false; }

private:
    void releaseTables();
    void copyTables(const ColourLUT1D& other);

    bool locked_ = false;
    uint8_t* tables_[DEPTHS_][3] = {};
    bool built_[DEPTHS_] = {false, false, false};
};
