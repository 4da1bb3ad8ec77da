// Timecode labels and the "timecode" element. The input's lines are labels
// read at the common rates (and at odd ones), the labels that work out a
// sequence's or an edit's rate, and, as a whole, a "timecode" element. A
// label that a rate accepts prints back the same, separators aside.

#include "FuzzSupport.h"

#include "utils/Timecode.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <vector>

namespace {

unsigned number(const std::string& text)
{
    unsigned value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string withColons(std::string text)
{
    std::replace(text.begin(), text.end(), ';', ':');
    return text;
}

void exercise(Timecode tc)
{
    unsigned short h = 0, m = 0, s = 0, f = 0;
    tc.getHMSF(h, m, s, f);
    (void)tc.toString();
    (void)tc.getFrameRate();
    tc++;
    tc--;
    tc.setHMSF(h, m, s, f);
    (void)tc.toString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    const std::string text = kvfuzz::text(data, size);
    std::vector<std::string> lines = kvfuzz::lines(text, 6);
    lines.resize(6);

    for (float fps : {23.976f, 24.0f, 25.0f, 29.97f, 30.0f, 50.0f, 59.94f, 60.0f, 0.0f, 1.0f, 1e9f, -5.0f}) {
        for (const std::string& line : lines) {
            (void)Timecode::isValidText(line);
            Timecode tc(line, fps);
            exercise(tc);
            // Real clock time at 23.98 and 59.94 is not the label's inverse.
            const bool exactRate = fps == 24.0f || fps == 25.0f || fps == 29.97f || fps == 30.0f || fps == 50.0f ||
                                   fps == 60.0f;
            if (exactRate && tc.isValid(line) && withColons(tc.toString()) != withColons(line))
                kvfuzz::fail("a valid label does not print back the same");
        }
    }
    exercise(Timecode(number(lines[4]), number(lines[5]) % 128, int(number(lines[3]) % 2)));
    exercise(Timecode::fromFrameTimecodes(number(lines[4]), lines[0], number(lines[5]), lines[1]));
    exercise(Timecode::fromEditTimecodes(lines[0], lines[1], lines[2], lines[3]));

    const std::unique_ptr<XMLElement> root = kvfuzz::xmlRoot(text);
    if (root) {
        Timecode tc;
        if (tc.setXML(*root)) {
            exercise(tc);
            std::unique_ptr<XMLElement> stored(tc.getXML());
            Timecode again;
            if (!again.setXML(*stored) || again != tc)
                kvfuzz::fail("a timecode changed on its way through its element");
        }
    }
    return 0;
}
