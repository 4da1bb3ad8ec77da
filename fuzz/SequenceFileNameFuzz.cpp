// Numbered sequence file names parsed from any text: every part printed in
// every combination, compared with a second name, and the printed path
// parsed again, which must name the same file (printing is the parse's
// normal form). No file is touched.

#include "FuzzSupport.h"

#include "utils/SequenceFileName.h"

#include <string>
#include <vector>

namespace {

// "a//b" and "a/b" name the same file, as do "a/" and "a"; the parse keeps
// a doubled "/" in the folder and the printer may fold one away.
std::string singleSlashes(const std::string& path)
{
    std::string out;
    for (char c : path)
        if (c != '/' || out.empty() || out.back() != '/')
            out += c;
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    std::vector<std::string> lines = kvfuzz::lines(kvfuzz::text(data, size), 3);
    lines.resize(3);

    for (bool frameDigits : {true, false}) {
        SequenceFileName name(lines[0], frameDigits);
        SequenceFileName other(lines[1], frameDigits);
        for (int flags = 0; flags < 64; ++flags) {
            (void)name.getPath(flags);
            (void)name.hasParts(flags);
            const int order = name.compare(other, flags);
            const int reverse = other.compare(name, flags);
            if ((order < 0) != (reverse > 0) || (order == 0) != (reverse == 0))
                kvfuzz::fail("compare is not antisymmetric");
        }
        (void)isImageSequenceExtension(name.extension_, frameDigits);

        const std::string printed = name.getPath(SFN_FULL_PATH);
        // A "#" run read as a frame pattern prints as the digits of frame 0.
        if (printed.find('#') == std::string::npos &&
            singleSlashes(SequenceFileName(printed, frameDigits).getPath(SFN_FULL_PATH)) != singleSlashes(printed))
            kvfuzz::fail("a printed path parses to another path");

        // A name built from parts, with the frame and padding from the text.
        const int32_t frame = lines[2].empty() ? -1 : int32_t(static_cast<unsigned char>(lines[2][0])) - 100;
        const uint16_t padding = lines[2].size() < 2 ? 0 : static_cast<unsigned char>(lines[2][1]) % 32;
        SequenceFileName built(lines[1], lines[0], name.extension_, frame, padding);
        (void)built.getPath(SFN_PATTERN_PATH);
        (void)built.getPath(SFN_FULL_PATH);
        built.setDirectory(lines[2]);
        (void)built.getPath(SFN_FULL_PATH);
    }
    return 0;
}
