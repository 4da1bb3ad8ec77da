#pragma once

#include "utils/UniqueId.h"

#include <cstdint>
#include <vector>

class IOReadBuffer;
class IOWriteBuffer;

// A depth layer of the mask editor. So far it holds only its super-pixel
// frame records and their part of the layer's binary side file.
class DepthLayer
{
public:
    // One super-pixel frame record. In the file it is its version (1), its
    // value and its two identifiers, 88 bytes in all; the entries are
    // rebuilt, not stored.
    class SuperPixelFrame
    {
    public:
        struct Entry
        {
            unsigned char value = 0;
            float x = 0.0f;
            float y = 0.0f;
        };

        static constexpr int32_t version = 1;
        // Version, value and two empty strings: the least a record can take.
        static constexpr uint64_t minStoredBytes = 16;

        // A record with fresh identifiers; copies keep them.
        explicit SuperPixelFrame(int32_t value = -1);

        // Appends the record; it cannot fail.
        void write(IOWriteBuffer& out) const;
        // Reads a record back. A newer version is read the same way; it is
        // handed back in `storedVersion`, or, without one, logged as a
        // warning. False when the data ran short or was damaged.
        bool read(IOReadBuffer& in, int32_t* storedVersion = nullptr);

        // -1 in every record the program makes.
        int32_t value_ = -1;
        UniqueId firstId_;
        UniqueId secondId_;
        std::vector<Entry> entries_;
    };

    // Puts the number of records, then every record in order.
    void write(IOWriteBuffer& out) const;
    // Replaces the records with those read back. A damaged count is refused
    // before anything is allocated; false, with the records unchanged, when
    // the data ran short or was damaged.
    bool read(IOReadBuffer& in);

    std::vector<SuperPixelFrame> superPixelFrames_;
};
