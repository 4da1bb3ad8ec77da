#pragma once

#include "nodes/tracking/TrackerTextBlock.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The plain-text form in which trackers leave and enter the program: four
// comment lines, then per tracker and node input an empty line, the name in
// double quotes, the input number (from 1), the number n of frame lines and
// n lines "frame x y score" (x, y and score with six decimals). Lines end
// with LF when written; LF and CR LF are read. Numbers never follow the
// locale.
class TrackerTextFile
{
public:
    // Longer names are cut to this many bytes (at a character boundary).
    static constexpr size_t MAX_NAME = 207;
    // Lines are read up to this many bytes; the rest of a longer line is
    // passed over.
    static constexpr size_t MAX_LINE = 65536;

    // The path with ".txt" appended unless it already ends so (in that case).
    static std::string withTextExtension(const std::string& path);

    // The whole text of a file holding the blocks in order.
    static std::string format(const std::vector<TrackerTextBlock>& blocks);
    // Replaces the file at path (through a temporary: a failed write leaves
    // the old file as it was). False with error "Failed to write file:\n"
    // and the path when it cannot be written.
    static bool write(const std::string& path, const std::vector<TrackerTextBlock>& blocks, std::string& error);

    // The blocks of a text. A block begins at a name line (a line of at
    // least three characters that begins and ends with a double quote);
    // every other line outside a block is passed over. A block whose input
    // number is not a number or is refused by acceptsInput, or whose count
    // is not a number above 0, is left out and reading goes on after that
    // line. Reading ends at the end of the text, or at a frame line that
    // holds neither four nor three numbers (three: score 1); the block being
    // read then keeps the frames read before and is marked incomplete.
    static std::vector<TrackerTextBlock> parse(std::string_view text,
                                               const std::function<bool(int32_t)>& acceptsInput);
    // The same for a file; false with error "Failed to open file:\n" and
    // the path when it cannot be opened or read.
    static bool read(const std::string& path, const std::function<bool(int32_t)>& acceptsInput,
                     std::vector<TrackerTextBlock>& blocks, std::string& error);
};
