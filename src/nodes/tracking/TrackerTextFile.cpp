#include "nodes/tracking/TrackerTextFile.h"

#include "utils/ApplicationLog.h"
#include "utils/FileReplacement.h"
#include "utils/SafeInputFile.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

namespace
{

// Lines of a text or of a stream, without their LF or CR LF, at most
// MAX_LINE bytes each.
class LineSource
{
public:
    explicit LineSource(std::string_view text)
        : text_(text)
    {
    }
    explicit LineSource(FILE* stream)
        : stream_(stream)
    {
    }

    // False at the end; error() then tells whether a read failed.
    bool next(std::string& line)
    {
        line.clear();
        bool any = false;
        for (;;) {
            if (position_ == buffer().size() && !fill())
                break;
            const std::string_view rest = buffer().substr(position_);
            const size_t end = rest.find('\n');
            const std::string_view piece = rest.substr(0, end);
            if (line.size() < TrackerTextFile::MAX_LINE)
                line.append(piece.substr(0, TrackerTextFile::MAX_LINE - line.size()));
            any = true;
            if (end != std::string_view::npos) {
                position_ += end + 1;
                break;
            }
            position_ += rest.size();
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return any;
    }

    bool error() const { return error_; }

private:
    std::string_view buffer() const { return stream_ ? std::string_view(chunk_) : text_; }

    bool fill()
    {
        if (!stream_)
            return false;
        chunk_.resize(1 << 16);
        const size_t n = std::fread(chunk_.data(), 1, chunk_.size(), stream_);
        chunk_.resize(n);
        position_ = 0;
        if (n == 0 && std::ferror(stream_))
            error_ = true;
        return n > 0;
    }

    std::string_view text_;
    FILE* stream_ = nullptr;
    std::string chunk_;
    size_t position_ = 0;
    bool error_ = false;
};

// Number scanning as scanf's "%d" and "%g" do it (white space first, an
// optional sign), in the C locale whatever the program's, and refusing what
// the types cannot hold. Each returns the position after the number, or
// null.
const char* skipSpace(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f' || *p == '\r' || *p == '\n'))
        ++p;
    return p;
}

// Past the white space and one '+', which from_chars does not take; null
// for "+-".
const char* numberStart(const char* p, const char* end)
{
    p = skipSpace(p, end);
    if (p == end || *p != '+')
        return p;
    ++p;
    return p < end && *p == '-' ? nullptr : p;
}

const char* scanInt(const char* p, const char* end, int32_t& value)
{
    p = numberStart(p, end);
    if (!p)
        return nullptr;
    const auto [next, ec] = std::from_chars(p, end, value);
    return ec == std::errc() ? next : nullptr;
}

const char* scanFloat(const char* p, const char* end, float& value)
{
    p = numberStart(p, end);
    if (!p)
        return nullptr;
    float v = 0.0f;
    const auto [next, ec] = std::from_chars(p, end, v, std::chars_format::general);
    if (ec != std::errc() || !std::isfinite(v))
        return nullptr;
    value = v;
    return next;
}

bool isNameLine(const std::string& line)
{
    return line.size() >= 3 && line.front() == '"' && line.back() == '"';
}

// The name between the quotes, cut to MAX_NAME bytes without splitting a
// UTF-8 character.
std::string nameOf(const std::string& line)
{
    std::string name = line.substr(1, line.size() - 2);
    if (name.size() > TrackerTextFile::MAX_NAME) {
        size_t cut = TrackerTextFile::MAX_NAME;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return name;
}

std::vector<TrackerTextBlock> parseLines(LineSource& lines, const std::function<bool(int32_t)>& acceptsInput)
{
    std::vector<TrackerTextBlock> blocks;
    std::string line;
    while (lines.next(line)) {
        if (!isNameLine(line))
            continue;
        TrackerTextBlock block;
        block.name = nameOf(line);
        if (!lines.next(line))
            break;
        const char* end = line.data() + line.size();
        if (!scanInt(line.data(), end, block.clipNumber) || (acceptsInput && !acceptsInput(block.clipNumber)))
            continue;
        int32_t count = 0;
        if (!lines.next(line))
            break;
        end = line.data() + line.size();
        if (!scanInt(line.data(), end, count) || count <= 0)
            continue;
        for (int32_t i = 0; i < count; ++i) {
            if (!lines.next(line)) {
                block.complete = false;
                break;
            }
            end = line.data() + line.size();
            TrackerTextBlock::Frame frame;
            float x = 0.0f, y = 0.0f, score = 1.0f;
            const char* p = scanInt(line.data(), end, frame.frame);
            p = p ? scanFloat(p, end, x) : nullptr;
            p = p ? scanFloat(p, end, y) : nullptr;
            if (!p) {
                block.complete = false;
                break;
            }
            scanFloat(p, end, score);
            frame.x = x;
            frame.y = y;
            frame.score = score;
            block.frames.push_back(frame);
        }
        const bool complete = block.complete;
        blocks.push_back(std::move(block));
        if (!complete)
            break;
    }
    return blocks;
}

void appendFixed(std::string& text, double value)
{
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (ec == std::errc())
        text.append(buffer, end);
    else
        text += "nan";
}

} // namespace

std::string TrackerTextFile::withTextExtension(const std::string& path)
{
    static constexpr std::string_view suffix = ".txt";
    if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
        return path;
    return path + std::string(suffix);
}

std::string TrackerTextFile::format(const std::vector<TrackerTextBlock>& blocks)
{
    std::string text = "# \"Name\"\n# clipNumber\n# frameCount\n# frame, xpos, ypos, similarity\n";
    for (const TrackerTextBlock& block : blocks) {
        // A line feed inside a name would end the name line early; a
        // carriage return is harmless, as the closing quote follows it.
        std::string name = block.name;
        for (char& c : name)
            if (c == '\n')
                c = ' ';
        text += "\n\"" + name + "\"\n";
        text += std::to_string(block.clipNumber) + "\n";
        text += std::to_string(block.frames.size()) + "\n";
        for (const TrackerTextBlock::Frame& f : block.frames) {
            text += std::to_string(f.frame);
            for (const double v : {f.x, f.y, f.score}) {
                text += ' ';
                appendFixed(text, v);
            }
            text += '\n';
        }
    }
    return text;
}

bool TrackerTextFile::write(const std::string& path, const std::vector<TrackerTextBlock>& blocks, std::string& error)
{
    const std::string text = format(blocks);
    FileReplacement save(path);
    bool written = save.begin();
    if (written) {
        FILE* out = save.openStream();
        written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
        if (out) {
            written = std::fflush(out) == 0 && written && !std::ferror(out);
            written = std::fclose(out) == 0 && written;
        }
        written = written && save.commit();
        if (!written) {
            ApplicationLog::log("Tracker text file not written: " + path);
            save.abandon();
        }
    }
    if (!written) {
        error = "Failed to write file:\n" + path;
        return false;
    }
    return true;
}

std::vector<TrackerTextBlock> TrackerTextFile::parse(std::string_view text,
                                                     const std::function<bool(int32_t)>& acceptsInput)
{
    LineSource lines(text);
    return parseLines(lines, acceptsInput);
}

bool TrackerTextFile::read(const std::string& path, const std::function<bool(int32_t)>& acceptsInput,
                           std::vector<TrackerTextBlock>& blocks, std::string& error)
{
    std::string reason;
    FILE* in = SafeInputFile::openStream(path, &reason);
    if (!in) {
        ApplicationLog::log("Tracker text file not read: " + reason);
        error = "Failed to open file:\n" + path;
        return false;
    }
    LineSource lines(in);
    blocks = parseLines(lines, acceptsInput);
    const bool failed = lines.error();
    std::fclose(in);
    if (failed) {
        ApplicationLog::log("Tracker text file could not be read to its end: " + path);
        error = "Failed to open file:\n" + path;
        return false;
    }
    return true;
}
