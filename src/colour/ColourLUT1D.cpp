#include "colour/ColourLUT1D.h"

#include <sys/mman.h>

#include <cstring>

ColourLUT1D::ColourLUT1D()
    : ColourLUT(ONE_D_)
{
}

ColourLUT1D::ColourLUT1D(const ColourLUT1D& other)
    : ColourLUT(other)
{
    copyTables(other);
}

ColourLUT1D::~ColourLUT1D()
{
    releaseTables();
}

ColourLUT& ColourLUT1D::operator=(const ColourLUT& other)
{
    checkSameType(other, "ColourLUT1D::operator =");
    if (this == &other)
        return *this;
    ColourLUT::operator=(other);
    if (const auto* other1D = dynamic_cast<const ColourLUT1D*>(&other))
        copyTables(*other1D);
    return *this;
}

ColourLUT1D& ColourLUT1D::operator=(const ColourLUT1D& other)
{
    operator=(static_cast<const ColourLUT&>(other));
    return *this;
}

void ColourLUT1D::releaseTables()
{
    unlockTables();
    for (int channel = 0; channel < 3; ++channel)
        for (int depth = 0; depth < DEPTHS_; ++depth) {
            uint8_t* table = tables_[depth][channel];
            if (!table)
                continue;
            for (int later = channel + 1; later < 3; ++later)
                if (tables_[depth][later] == table)
                    tables_[depth][later] = nullptr;
            delete[] table;
            tables_[depth][channel] = nullptr;
        }
    markTablesStale();
}

void ColourLUT1D::copyTables(const ColourLUT1D& other)
{
    releaseTables();
    for (int channel = 0; channel < 3; ++channel)
        for (int depth = 0; depth < DEPTHS_; ++depth) {
            const uint8_t* source = other.tables_[depth][channel];
            if (!source || tables_[depth][channel])
                continue;
            auto* copy = new uint8_t[ENTRIES[depth]];
            std::memcpy(copy, source, size_t(ENTRIES[depth]));
            tables_[depth][channel] = copy;
            for (int later = channel + 1; later < 3; ++later)
                if (other.tables_[depth][later] == source)
                    tables_[depth][later] = copy;
        }
    for (int depth = 0; depth < DEPTHS_; ++depth)
        built_[depth] = other.built_[depth];
}

void ColourLUT1D::lockTables()
{
    if (locked_)
        return;
    buildTables();
    // Playback must not page the tables out; a refused lock only costs speed.
    for (int depth = 0; depth < DEPTHS_; ++depth)
        for (int channel = 0; channel < 3; ++channel)
            if (tables_[depth][channel])
                (void)mlock(tables_[depth][channel], size_t(ENTRIES[depth]));
    locked_ = true;
}

void ColourLUT1D::unlockTables()
{
    if (!locked_)
        return;
    for (int depth = 0; depth < DEPTHS_; ++depth)
        for (int channel = 0; channel < 3; ++channel)
            if (tables_[depth][channel])
                (void)munlock(tables_[depth][channel], size_t(ENTRIES[depth]));
    locked_ = false;
}

void ColourLUT1D::build8BitTables()
{
}

void ColourLUT1D::build10BitTables()
{
}

void ColourLUT1D::build16BitTables()
{
}

void ColourLUT1D::buildTables()
{
    build8BitTables();
    build10BitTables();
    build16BitTables();
}

uint8_t* ColourLUT1D::tableForBuild(int depth, int channel)
{
    if (!tables_[depth][channel])
        tables_[depth][channel] = new uint8_t[ENTRIES[depth]]();
    return tables_[depth][channel];
}

void ColourLUT1D::shareTable(int depth, int channel, int withChannel)
{
    uint8_t* own = tables_[depth][channel];
    uint8_t* shared = tableForBuild(depth, withChannel);
    if (own == shared)
        return;
    tables_[depth][channel] = shared;
    bool stillUsed = false;
    for (int c = 0; c < 3; ++c)
        stillUsed = stillUsed || tables_[depth][c] == own;
    if (own && !stillUsed) {
        if (locked_)
            (void)munlock(own, size_t(ENTRIES[depth]));
        delete[] own;
    }
}

void ColourLUT1D::displayTables(DisplayConverter::Tables& tables)
{
    tables.kind = DisplayConverter::Tables::ONE_D_;
    for (int k = 0; k < 3; ++k) {
        tables.table8[k] = table(DEPTH_8_, k);
        tables.table10[k] = table(DEPTH_10_, k);
        tables.table16[k] = table(DEPTH_16_, k);
    }
}
