#include "colour/TruelightLUT.h"

#include "colour/ColourLUTTypes.h"
#include "utils/FileLocations.h"
#include "utils/SafeInputFile.h"
#include "utils/XMLElement.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Real cube files are a few megabytes; anything this large is not one.
constexpr off_t kMaxFileBytes = off_t(1) << 30;
// Words longer than this are outside the format: the file is refused.
constexpr size_t kMaxWord = 63;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Reads the file's words and numbers as the C stream functions would, but
// over a string of its own, so no word can overrun a buffer.
class Scanner
{
public:
    explicit Scanner(std::string text) : text_(std::move(text)) {}

    bool atEnd() const { return at_ >= text_.size(); }
    void skipBlanks()
    {
        while (at_ < text_.size() && isBlank(text_[at_]))
            ++at_;
    }
    // "#", blanks, then a word. Nothing is consumed when the next
    // non-blank character is not "#".
    bool hashWord(std::string& word, bool& tooLong)
    {
        skipBlanks();
        if (at_ >= text_.size() || text_[at_] != '#')
            return false;
        ++at_;
        skipBlanks();
        return plainWord(word, tooLong);
    }
    bool plainWord(std::string& word, bool& tooLong)
    {
        skipBlanks();
        const size_t start = at_;
        while (at_ < text_.size() && !isBlank(text_[at_]))
            ++at_;
        word.assign(text_, start, at_ - start);
        tooLong = word.size() > kMaxWord;
        return !word.empty();
    }
    // The rest of the current line, at most `limit` characters kept.
    std::string restOfLine(size_t limit)
    {
        const size_t start = at_;
        while (at_ < text_.size() && text_[at_] != '\n')
            ++at_;
        std::string line = text_.substr(start, std::min(limit, at_ - start));
        if (at_ < text_.size())
            ++at_;
        return line;
    }
    // A number; 0 and nothing consumed when none parses here.
    template <class T>
    T number()
    {
        skipBlanks();
        const char* first = text_.data() + at_;
        const char* last = text_.data() + text_.size();
        if (first < last && *first == '+')
            ++first;
        T value {};
        const auto result = std::from_chars(first, last, value);
        if (result.ec != std::errc() || result.ptr == first)
            return T {};
        at_ = size_t(result.ptr - text_.data());
        return value;
    }
    void skipHashAndBlanks()
    {
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == '#')
            ++at_;
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t'))
            ++at_;
    }

private:
    std::string text_;
    size_t at_ = 0;
};

bool readAll(const std::string& path, std::string& text)
{
    SafeInputFile opened;
    if (!opened.open(path) || opened.size() > kMaxFileBytes)
        return false;
    text.resize(size_t(opened.size()));
    FILE* file = opened.releaseStream();
    if (!file)
        return false;
    const size_t got = text.empty() ? 0 : std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    text.resize(got);
    return true;
}

} // namespace

TruelightLUT::TruelightLUT()
{
    setFlags(getFlags() | CONVERSION_);
    reset();
}

ColourLUT& TruelightLUT::operator=(const ColourLUT& other)
{
    checkSameType(other, "TruelightLUT::operator =");
    if (this == &other)
        return *this;
    if (const auto* o = dynamic_cast<const TruelightLUT*>(&other)) {
        fileName_ = o->fileName_;
        iDims_ = o->iDims_;
        lutLength_ = o->lutLength_;
        oDims_ = o->oDims_;
        std::copy(o->width_, o->width_ + 3, width_);
        inputLUT_ = o->inputLUT_;
        cube_ = o->cube_;
    }
    ColourLUT3D::operator=(other);
    return *this;
}

TruelightLUT& TruelightLUT::operator=(const TruelightLUT& other)
{
    operator=(static_cast<const ColourLUT&>(other));
    return *this;
}

bool TruelightLUT::copyFrom(const ColourLUT& other)
{
    return copyFromSameType(other);
}

TruelightLUT* TruelightLUT::clone() const
{
    return new TruelightLUT(*this);
}

bool TruelightLUT::operator==(const ColourLUT& other) const
{
    if (this == &other)
        return true;
    if (type() != other.type())
        return false;
    const auto* o = dynamic_cast<const TruelightLUT*>(&other);
    if (!o)
        return false;
    return fileName_.getPath() == o->fileName_.getPath() && iDims_ == o->iDims_ && lutLength_ == o->lutLength_
        && oDims_ == o->oDims_ && std::equal(width_, width_ + 3, o->width_) && inputLUT_ == o->inputLUT_
        && cube_ == o->cube_ && other.isEnabled() == isEnabled();
}

std::string TruelightLUT::type() const
{
    return ColourLUTTypes::TRUELIGHT;
}

std::string TruelightLUT::getDescription() const
{
    return "Truelight Look-up Table";
}

void TruelightLUT::reset()
{
    markTablesStale();
    fileName_ = SequenceFileName();
    iDims_ = lutLength_ = oDims_ = 0;
    width_[0] = width_[1] = width_[2] = 0;
    inputLUT_.clear();
    inputLUT_.shrink_to_fit();
    cube_.clear();
    cube_.shrink_to_fit();
    setHasEffectFlag(false);
}

bool TruelightLUT::isExportable() const
{
    return false;
}

bool TruelightLUT::load(const SequenceFileName& file)
{
    reset();
    const bool ok = readFile(FileLocations::expandPath(file.getPath()));
    if (!ok) {
        inputLUT_.clear();
        cube_.clear();
    }
    setHasEffectFlag(ok);
    if (ok)
        fileName_ = file;
    markTablesStale();
    return ok;
}

bool TruelightLUT::readFile(const std::string& path)
{
    std::string text;
    if (!readAll(path, text))
        return false;
    Scanner in(std::move(text));
    in.skipHashAndBlanks();
    const std::string first = in.restOfLine(255);
    if (first.compare(0, 14, "Truelight Cube") != 0 || in.atEnd())
        return false;

    bool headerOpen = true;
    bool headerClosed = false;
    bool haveInput = false;
    bool haveCube = false;
    std::string word;
    bool tooLong = false;
    while (true) {
        in.skipBlanks();
        if (in.atEnd())
            break;
        if (!in.hashWord(word, tooLong)) {
            if (!in.plainWord(word, tooLong))
                break;
            if (tooLong)
                return false;
            std::printf("Error parsing file: token: \"%s\"\n", word.c_str());
            continue;
        }
        if (tooLong)
            return false;
        if (headerOpen) {
            if (word == "lutLength") {
                lutLength_ = in.number<int>();
                continue;
            }
            if (word == "iDims") {
                iDims_ = in.number<int>();
                continue;
            }
            if (word == "oDims") {
                oDims_ = in.number<int>();
                continue;
            }
            if (word == "width") {
                for (int& w : width_)
                    w = in.number<int>();
                continue;
            }
            if (word == "InputLUT" || word == "Cube") {
                headerOpen = false;
                headerClosed = true;
            } else {
                std::fprintf(stderr, "Error parsing file: token \"%s\"\n", word.c_str());
                continue;
            }
        }
        if (word == "InputLUT" && !haveInput) {
            // Sizes from the file are checked before anything is allocated.
            const int64_t count = int64_t(lutLength_) * int64_t(iDims_);
            if (lutLength_ < 0 || iDims_ < 0 || iDims_ > MAX_DIMS || count > MAX_CURVE_VALUES)
                return false;
            inputLUT_.assign(size_t(count), 0.0f);
            for (float& v : inputLUT_)
                v = in.number<float>();
            haveInput = !inputLUT_.empty();
            continue;
        }
        if (word == "Cube" && !haveCube) {
            for (int w : width_)
                if (w < 0 || w > MAX_WIDTH)
                    return false;
            if (oDims_ < 0 || oDims_ > MAX_DIMS)
                return false;
            const int64_t count = int64_t(width_[0]) * width_[1] * width_[2] * oDims_;
            cube_.assign(size_t(count), 0.0f);
            for (float& v : cube_)
                v = in.number<float>();
            haveCube = !cube_.empty();
            continue;
        }
        if ((haveInput || haveCube) && word == "end")
            break;
        std::fprintf(stderr, "Error parsing file: token \"%s\"\n", word.c_str());
    }
    return headerClosed && (haveInput || haveCube);
}

void TruelightLUT::lookup(float& red, float& green, float& blue) const
{
    // Three values per entry are read; a file whose entries are narrower
    // (iDims or oDims below 3) has that stage left out rather than read past.
    const bool input = lutLength_ > 0 && inputLUT_.size() >= size_t(lutLength_) * 3;
    const size_t cells = size_t(std::max(width_[0], 0)) * size_t(std::max(width_[1], 0)) * size_t(std::max(width_[2], 0));
    const bool cube = cells > 0 && cube_.size() >= cells * 3;
    if (!input && !cube)
        return;

    const float in[3] = {red, green, blue};
    float coordinate[3];
    for (int k = 0; k < 3; ++k) {
        if (input) {
            double x = in[k];
            x = x > 0.0 ? std::min(x, 1.0) : 0.0; // NaN lands on 0
            const float v = float(double(lutLength_ - 1) * x);
            const int i = int(v);
            const int j = std::min(i + 1, lutLength_ - 1);
            const float f = v - float(i);
            coordinate[k] = f * inputLUT_[size_t(j) * 3 + k] + (1.0f - f) * inputLUT_[size_t(i) * 3 + k];
        } else {
            coordinate[k] = float(width_[k] - 1) * in[k];
        }
    }
    if (!cube) {
        red = coordinate[0];
        green = coordinate[1];
        blue = coordinate[2];
        return;
    }

    int lo[3], hi[3];
    float f[3];
    for (int k = 0; k < 3; ++k) {
        const float top = float(width_[k] - 1);
        const float c = coordinate[k] > 0.0f ? std::min(coordinate[k], top) : 0.0f;
        lo[k] = int(c);
        hi[k] = std::min(lo[k] + 1, width_[k] - 1);
        f[k] = c - float(lo[k]);
    }
    auto at = [&](int r, int g, int b, int channel) {
        return cube_[((size_t(b) * size_t(width_[1]) + size_t(g)) * size_t(width_[0]) + size_t(r)) * 3 + size_t(channel)];
    };
    // Axis order by fraction, largest first, ties as the format's reader
    // resolves them.
    int order[3];
    const float fr = f[0], fg = f[1], fb = f[2];
    if (fr > fg) {
        if (fg > fb) {
            order[0] = 0, order[1] = 1, order[2] = 2;
        } else if (fb >= fr) {
            order[0] = 2, order[1] = 0, order[2] = 1;
        } else {
            order[0] = 0, order[1] = 2, order[2] = 1;
        }
    } else {
        if (fb > fg) {
            order[0] = 2, order[1] = 1, order[2] = 0;
        } else if (fr >= fb) {
            order[0] = 1, order[1] = 0, order[2] = 2;
        } else {
            order[0] = 1, order[1] = 2, order[2] = 0;
        }
    }
    float out[3];
    for (int channel = 0; channel < 3; ++channel) {
        int index[3] = {lo[0], lo[1], lo[2]};
        float corners[4];
        corners[0] = at(index[0], index[1], index[2], channel);
        for (int step = 0; step < 3; ++step) {
            index[order[step]] = hi[order[step]];
            corners[step + 1] = at(index[0], index[1], index[2], channel);
        }
        const float f1 = f[order[0]], f2 = f[order[1]], f3 = f[order[2]];
        out[channel] = (1.0f - f1) * corners[0] + (f1 - f2) * corners[1] + (f2 - f3) * corners[2] + f3 * corners[3];
    }
    red = out[0];
    green = out[1];
    blue = out[2];
}

XMLElement* TruelightLUT::getXML() const
{
    XMLElement* element = ColourLUT3D::getXML();
    element->addChild(new XMLElement("filename", fileName_.getPath()));
    return element;
}

bool TruelightLUT::setXML(const XMLElement* element)
{
    if (!ColourLUT3D::setXML(element))
        return false;
    const XMLElement* file = element->findChild("filename", 0);
    if (!file)
        return false;
    return load(SequenceFileName(file->getValue(), false));
}
