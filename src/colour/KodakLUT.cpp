#include "colour/KodakLUT.h"

#include "colour/ColourLUTTypes.h"
#include "utils/DES.h"
#include "utils/FileLocations.h"
#include "utils/FileReplacement.h"
#include "utils/SafeInputFile.h"
#include "utils/XMLElement.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// 256 grid points per axis are 16 million rows; no real film LUT comes near.
constexpr size_t kMaxInputValues = 256;
// The largest file read: far beyond any table of the size above.
constexpr off_t kMaxFileBytes = off_t(1) << 30;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// An unsigned 16-bit number as "%hu" reads it, except that values beyond 16
// bits and signs are refused rather than wrapped.
bool scanU16(const char*& at, const char* end, uint16_t& value)
{
    const char* p = at;
    while (p < end && isBlank(*p))
        ++p;
    if (p < end && *p == '+')
        ++p;
    const char* digits = p;
    uint32_t v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        v = v * 10 + uint32_t(*p - '0');
        if (v > 65535)
            return false;
        ++p;
    }
    if (p == digits)
        return false;
    value = uint16_t(v);
    at = p;
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The interval of the grid that holds x, and the weight within it.
void interval(const std::vector<uint16_t>& v, float x, size_t& lower, size_t& upper, float& weight)
{
    const size_t n = v.size();
    lower = upper = 0;
    if (x < float(v[0])) {
        lower = upper = 0;
    } else if (x > float(v[n - 1])) {
        lower = upper = n - 1;
    } else {
        for (size_t i = 0; i + 1 < n; ++i)
            if (float(v[i]) <= x && x <= float(v[i + 1])) {
                lower = i;
                upper = i + 1;
                break;
            }
    }
    // Two equal input values make an empty interval: take its lower end
    // rather than divide by zero.
    const float span = float(v[upper]) - float(v[lower]);
    weight = lower == upper || !(span > 0.0f) ? 0.0f : (x - float(v[lower])) / span;
}

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

KodakLUT::KodakLUT()
{
    setFlags(getFlags() | CONVERSION_);
    reset();
}

ColourLUT& KodakLUT::operator=(const ColourLUT& other)
{
    checkSameType(other, "KodakLUT::operator =");
    if (this == &other)
        return *this;
    if (const auto* o = dynamic_cast<const KodakLUT*>(&other)) {
        fileName_ = o->fileName_;
        encrypted_ = o->encrypted_;
        inputValues_ = o->inputValues_;
        rows_ = o->rows_;
        inputRange_ = o->inputRange_;
        outputRange_ = o->outputRange_;
    }
    ColourLUT3D::operator=(other);
    return *this;
}

KodakLUT& KodakLUT::operator=(const KodakLUT& other)
{
    operator=(static_cast<const ColourLUT&>(other));
    return *this;
}

bool KodakLUT::copyFrom(const ColourLUT& other)
{
    return copyFromSameType(other);
}

KodakLUT* KodakLUT::clone() const
{
    return new KodakLUT(*this);
}

bool KodakLUT::operator==(const ColourLUT& other) const
{
    if (this == &other)
        return true;
    const auto* o = dynamic_cast<const KodakLUT*>(&other);
    return o && type() == other.type() && fileName_.getPath() == o->fileName_.getPath()
        && encrypted_ == o->encrypted_ && inputValues_ == o->inputValues_ && rows_ == o->rows_
        && inputRange_ == o->inputRange_ && outputRange_ == o->outputRange_ && isEnabled() == other.isEnabled();
}

std::string KodakLUT::type() const
{
    return ColourLUTTypes::KODAK;
}

std::string KodakLUT::getDescription() const
{
    return "Kodak Look-up Table";
}

void KodakLUT::reset()
{
    markTablesStale();
    fileName_ = SequenceFileName();
    encrypted_ = false;
    inputValues_.clear();
    rows_.clear();
    rows_.shrink_to_fit();
    inputRange_ = outputRange_ = 0;
    setHasEffectFlag(false);
}

bool KodakLUT::isExportable() const
{
    return !encrypted_;
}

void KodakLUT::lookup(float& red, float& green, float& blue) const
{
    if (inputValues_.empty() || rows_.empty())
        return;
    const float in[3] = {red, green, blue};
    size_t lo[3], hi[3];
    float w[3];
    for (int k = 0; k < 3; ++k) {
        // Non-finite input finds no interval and uses the first grid point.
        const float x = std::isfinite(in[k]) ? float(inputRange_) * in[k] : -1.0f;
        interval(inputValues_, x, lo[k], hi[k], w[k]);
    }
    const size_t n = inputValues_.size();
    float out[3] = {0.0f, 0.0f, 0.0f};
    for (int corner = 0; corner < 8; ++corner) {
        const size_t r = corner & 1 ? hi[0] : lo[0];
        const size_t g = corner & 2 ? hi[1] : lo[1];
        const size_t b = corner & 4 ? hi[2] : lo[2];
        const float weight = (corner & 1 ? w[0] : 1.0f - w[0]) * (corner & 2 ? w[1] : 1.0f - w[1])
            * (corner & 4 ? w[2] : 1.0f - w[2]);
        const auto& row = rows_[b + n * (g + n * r)];
        for (int k = 0; k < 3; ++k)
            out[k] += weight * float(row[k]);
    }
    // All rows are 0 when the output range is 0: black, not 0 / 0.
    const float range = outputRange_ ? float(outputRange_) : 1.0f;
    red = out[0] / range;
    green = out[1] / range;
    blue = out[2] / range;
}

XMLElement* KodakLUT::getXML() const
{
    XMLElement* element = ColourLUT3D::getXML();
    element->addChild(new XMLElement("filename", fileName_.getPath()));
    element->addChild(new XMLElement("encrypted", encrypted_ ? "true" : "false"));
    return element;
}

bool KodakLUT::setXML(const XMLElement* element)
{
    if (!ColourLUT3D::setXML(element))
        return false;
    const XMLElement* file = element->findChild("filename", 0);
    const XMLElement* encrypted = element->findChild("encrypted", 0);
    if (!file || !encrypted)
        return false;
    return readFile(SequenceFileName(file->getValue(), false), encrypted->getValue() == "true");
}

std::string KodakLUT::keyFilePath()
{
    return FileLocations::getDirectory(FileLocations::LOC_SYSTEM) + "kodakLutKey";
}

bool KodakLUT::loadKey(unsigned char key[8])
{
    const std::string path = keyFilePath();
    // The kind is checked before anything could wait on the file: a named
    // pipe in its place would otherwise stall the LUT's loading for ever.
    SafeInputFile file;
    const bool opened = file.open(path, O_NOFOLLOW);
    struct stat info {};
    char text[64] = {};
    ssize_t length = -1;
    // A key that others can read is no secret: refuse it, as ssh does.
    if (opened && ::fstat(file.descriptor(), &info) == 0 && (info.st_mode & 077) == 0)
        length = ::read(file.descriptor(), text, sizeof text - 1);
    else if (opened || errno == EINVAL || errno == EISDIR)
        std::fprintf(stderr, "Kodak LUT key file %s must be a regular file readable by its owner only; not used\n",
                     path.c_str());
    file.close();
    if (length < 16)
        return false;
    for (int i = 0; i < 8; ++i) {
        const int high = hexDigit(text[2 * i]), low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        key[i] = static_cast<unsigned char>(high * 16 + low);
    }
    for (ssize_t i = 16; i < length; ++i)
        if (!isBlank(text[i]))
            return false;
    return true;
}

bool KodakLUT::fail()
{
    inputValues_.clear();
    rows_.clear();
    rows_.shrink_to_fit();
    inputRange_ = outputRange_ = 0;
    setHasEffectFlag(false);
    markTablesStale();
    return false;
}

bool KodakLUT::readFile(const SequenceFileName& path, bool encrypted)
{
    markTablesStale();
    fileName_ = SequenceFileName();
    inputValues_.clear();
    rows_.clear();
    inputRange_ = outputRange_ = 0;

    const std::string expanded = FileLocations::expandPath(path.getPath());
    SafeInputFile opened;
    if (!opened.open(expanded) || opened.size() > kMaxFileBytes)
        return fail();
    const size_t size = size_t(opened.size());
    FILE* file = opened.releaseStream();
    if (!file)
        return fail();
    std::vector<unsigned char> buffer((size + 7) / 8 * 8 + 1, 0);
    const size_t got = std::fread(buffer.data(), 1, size, file);
    std::fclose(file);
    if (got != size)
        return fail();

    if (encrypted) {
        unsigned char key[8];
        if (!loadKey(key))
            return fail();
        DESContext context;
        desInit(&context);
        desSetKey(&context, key);
        desDecrypt(&context, buffer.data(), int((buffer.size() - 1) / 8));
        desClear(&context);
        std::memset(key, 0, sizeof key);
    }

    // Lines of any length: a table with many grid points has a long input
    // line, and splitting it would lose the file the writer made.
    const char* text = reinterpret_cast<const char*>(buffer.data());
    const char* end = text + std::strlen(text);
    size_t expectedRows = 0;
    for (const char* line = text; line < end;) {
        const char* newline = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        const char* lineEnd = newline ? newline : end;
        const char* next = newline ? newline + 1 : end;
        const char* last = lineEnd;
        while (last > line && isBlank(last[-1]))
            --last;
        if (last == line || *line == '#') {
            line = next;
            continue;
        }
        const char* at = line;
        if (inputValues_.empty()) {
            uint16_t value = 0;
            while (scanU16(at, last, value)) {
                if (inputValues_.size() == kMaxInputValues)
                    return fail();
                inputValues_.push_back(value);
                inputRange_ = std::max(inputRange_, value);
            }
            expectedRows = inputValues_.size() * inputValues_.size() * inputValues_.size();
            rows_.reserve(std::min(expectedRows, size / 6 + 1));
        } else {
            uint16_t r = 0, g = 0, b = 0;
            if (scanU16(at, last, r) && scanU16(at, last, g) && scanU16(at, last, b)) {
                if (rows_.size() == expectedRows)
                    return fail();
                outputRange_ = std::max({outputRange_, r, g, b});
                rows_.push_back({r, g, b});
            }
        }
        line = next;
    }
    if (inputValues_.empty() || rows_.size() != expectedRows)
        return fail();
    fileName_ = path;
    encrypted_ = encrypted;
    setHasEffectFlag(true);
    return true;
}

bool KodakLUT::writeFile(const SequenceFileName& path)
{
    const std::string expanded = FileLocations::expandPath(path.getPath());
    FileReplacement save(expanded);
    if (!save.begin())
        return false;
    FILE* file = save.openStream();
    if (!file)
        return false;

    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    std::fprintf(file, "#IDENTIFICATION: 3DMODEL-3DLUT\n");
    // Month names in English whatever the user's locale.
    std::fprintf(file, "#DATE: %02d-%s-%d %02d:%02d:%02d\n", local.tm_mday, kMonths[local.tm_mon % 12],
                 local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    std::fprintf(file, "#NUMBER OF COLUMNS: 3\n");
    std::fprintf(file, "#NUMBER OF ROWS: %d\n", int(rows_.size()));
    std::fprintf(file, "#INPUT RANGE: (0 -> %hu)\n", inputRange_);
    std::fprintf(file, "#OUTPUT RANGE: (0 -> %hu)\n", outputRange_);
    for (uint16_t v : inputValues_)
        std::fprintf(file, "%-12d", int(v));
    std::fprintf(file, "\n");
    for (const auto& row : rows_)
        std::fprintf(file, "%-12d%-12d%-12d\n", int(row[0]), int(row[1]), int(row[2]));
    std::fprintf(file, "\n");

    const bool ok = std::fflush(file) == 0;
    if (std::fclose(file) != 0 || !ok || !save.commit())
        return false;
    fileName_ = path;
    encrypted_ = false;
    return true;
}
