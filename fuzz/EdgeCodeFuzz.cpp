// Film edge codes: texts with any foot and frame lengths, frame steps, the
// lengths worked out from three frames, and the "edgecode" element. A valid
// text prints back as itself once its blanks are laid out the usual way.

#include "FuzzSupport.h"

#include "utils/EdgeCode.h"
#include "utils/XMLElement.h"

#include <charconv>
#include <memory>
#include <string>
#include <vector>

namespace {

int number(const std::string& text)
{
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string digitsOnly(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    const std::string text = kvfuzz::text(data, size);
    std::vector<std::string> lines = kvfuzz::lines(text, 8);
    lines.resize(8);
    const int frames = number(lines[3]);
    const short footLength = short(number(lines[4]));
    const short frameLength = short(number(lines[5]));

    for (const std::string& line : lines) {
        for (const auto& [foot, frame] : {std::pair<short, short>{64, 4}, {80, 5}, {footLength, frameLength}}) {
            const EdgeCode code(line, foot, frame);
            (void)code.toString();
            (void)(code + frames);
            (void)(code - frames);
            (void)(code + 1);
            if (EdgeCode::isValidText(line) && digitsOnly(code.toString()) != digitsOnly(line))
                kvfuzz::fail("a valid edge code does not print back the same");
        }
    }
    const EdgeCode derived =
        EdgeCode::fromFrames(frames, lines[0], number(lines[6]), lines[1], number(lines[7]), lines[2]);
    (void)(derived + frames).toString();

    const std::unique_ptr<XMLElement> root = kvfuzz::xmlRoot(text);
    if (root) {
        EdgeCode code;
        if (code.setXML(*root)) {
            (void)(code + frames).toString();
            std::unique_ptr<XMLElement> stored(code.getXML());
            EdgeCode again;
            if (!again.setXML(*stored) || again != code)
                kvfuzz::fail("an edge code changed on its way through its element");
        }
    }
    return 0;
}
