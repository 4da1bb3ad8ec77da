#pragma once

#include "utils/SequenceFileName.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Lists one folder. Numbered image files can be grouped into sequence
// entries, each with the ordered list of its frame ranges; every other file
// and folder stays a single entry.
class DirectoryScanner {
public:
    enum Options : uint32_t {
        SCAN_NO_DOT_NAMES = 0x1,        // skip hidden names, "." and ".." among them
        SCAN_FILES_ONLY = 0x2,          // regular files and links to them (dangling links too); no pipes,
                                        // devices or sockets
        SCAN_DIRECTORIES_ONLY = 0x4,
        SCAN_NO_FRAME_DIGITS = 0x10,    // trailing digits stay in the name ("#" runs still count)
        SCAN_SEQUENCES = 0x10000,       // group numbered files into sequence entries
        SCAN_SPLIT_GAPS = 0x20000,      // with SCAN_SEQUENCES: one entry per contiguous range
        SCAN_ALL_EXTENSIONS = 0x40000   // with SCAN_SEQUENCES: group movies and the like too
    };

    // One listed name, kept byte for byte as the folder gives it (a
    // backslash in a name is part of the name). A sequence entry's frame is
    // the first frame of its first range and its padding the smallest
    // padding among its files.
    class Entry : public SequenceFileName {
    public:
        Entry() = default;
        explicit Entry(const SequenceFileName& name) : SequenceFileName(name) {}

        // Adds one frame, keeping the ranges ascending, apart and merged.
        void addFrame(int32_t frame, uint16_t padding);

        // Inclusive (first, last) ranges; empty for entries that are not sequences.
        std::vector<std::pair<int32_t, int32_t>> frameRanges_;
        // Whether the listed name is a folder (a link to a folder counts).
        bool isDirectory_ = false;
    };

    // The folder may hold aliases and "$(NAME)" references; one trailing
    // separator is dropped ("C:\" and "/" are kept).
    explicit DirectoryScanner(const std::string& directory);

    // Replaces entries_ by the listing, sorted by name; a folder that cannot be
    // listed gives no entries. Always returns 0.
    int scan(uint32_t options);

    // First frame of the entry's first range and last frame of its last
    // range; -1 and 0 when it has none. Always true.
    bool getFrameRange(size_t index, int32_t& first, int32_t& last) const;
    bool hasFrames(size_t index) const;

    std::string directory_;
    uint32_t options_ = 0;
    std::vector<Entry> entries_;
};
