#include "colour/GenericLUT.h"

#include "colour/ColourLUTTypes.h"
#include "utils/FileLocations.h"
#include "utils/SafeInputFile.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A decimal integer as scanf's "%d" takes it (blanks, a sign, digits), but
// without its undefined overflow: values beyond 32 bits fail. Advances `at`
// past what it read.
bool scanInt(const std::string& text, size_t& at, int64_t& value)
{
    size_t i = at;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const size_t digits = i;
    int64_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = v * 10 + (text[i] - '0');
        if (v > int64_t(INT32_MAX) + 1)
            return false;
        ++i;
    }
    if (i == digits)
        return false;
    v = negative ? -v : v;
    if (v > INT32_MAX)
        return false;
    value = v;
    at = i;
    return true;
}

// An unsigned decimal no larger than `limit`; false for signs, blanks only,
// trailing junk or anything larger.
bool scanUnsigned(const std::string& text, uint64_t limit, uint64_t& value)
{
    size_t at = 0;
    int64_t v = 0;
    if (!scanInt(text, at, v) || v < 0 || uint64_t(v) > limit)
        return false;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    if (at != text.size())
        return false;
    value = uint64_t(v);
    return true;
}

} // namespace

GenericLUT::GenericLUT()
{
    setFlags(getFlags() | CONVERSION_);
    reset();
}

ColourLUT& GenericLUT::operator=(const ColourLUT& other)
{
    checkSameType(other, "GenericLUT::operator =");
    if (this == &other)
        return *this;
    if (const auto* generic = dynamic_cast<const GenericLUT*>(&other)) {
        fileName_ = generic->fileName_;
        size_ = generic->size_;
        entries_ = generic->entries_;
        maximum_ = generic->maximum_;
    }
    ColourLUT3D::operator=(other);
    return *this;
}

GenericLUT& GenericLUT::operator=(const GenericLUT& other)
{
    operator=(static_cast<const ColourLUT&>(other));
    return *this;
}

bool GenericLUT::copyFrom(const ColourLUT& other)
{
    return copyFromSameType(other);
}

GenericLUT* GenericLUT::clone() const
{
    return new GenericLUT(*this);
}

bool GenericLUT::operator==(const ColourLUT& other) const
{
    if (this == &other)
        return true;
    const auto* o = dynamic_cast<const GenericLUT*>(&other);
    return o && type() == other.type() && fileName_.getPath() == o->fileName_.getPath() && size_ == o->size_
        && entries_ == o->entries_ && maximum_ == o->maximum_ && isEnabled() == other.isEnabled();
}

std::string GenericLUT::type() const
{
    return ColourLUTTypes::GENERIC;
}

std::string GenericLUT::getDescription() const
{
    return "Generic Look-up Table";
}

void GenericLUT::reset()
{
    markTablesStale();
    fileName_ = SequenceFileName();
    size_ = 0;
    entries_.clear();
    entries_.shrink_to_fit();
    maximum_ = 0;
    setHasEffectFlag(false);
}

void GenericLUT::lookup(float& red, float& green, float& blue) const
{
    // A maximum of 0 is refused by readFile, so a loaded table never divides
    // by it; an empty one passes colours through.
    if (size_ == 0 || entries_.empty() || maximum_ == 0)
        return;
    const float last = float(size_ - 1);
    float in[3] = {red, green, blue};
    size_t lo[3], hi[3];
    float w[3];
    for (int k = 0; k < 3; ++k) {
        // Non-finite input would make the index casts undefined: treat it as 0.
        const float p = std::isfinite(in[k]) ? last * in[k] : 0.0f;
        lo[k] = size_t(std::clamp(p, 0.0f, last));
        hi[k] = size_t(std::clamp(p + 1.0f, 0.0f, last));
        w[k] = p - std::trunc(p);
    }
    const size_t n = size_;
    auto entry = [&](size_t r, size_t g, size_t b) -> const std::array<uint16_t, 3>& {
        return entries_[b + n * (g + n * r)];
    };
    float out[3] = {0.0f, 0.0f, 0.0f};
    for (int corner = 0; corner < 8; ++corner) {
        const size_t r = corner & 1 ? hi[0] : lo[0];
        const size_t g = corner & 2 ? hi[1] : lo[1];
        const size_t b = corner & 4 ? hi[2] : lo[2];
        const float weight = (corner & 1 ? w[0] : 1.0f - w[0]) * (corner & 2 ? w[1] : 1.0f - w[1])
            * (corner & 4 ? w[2] : 1.0f - w[2]);
        const auto& e = entry(r, g, b);
        for (int k = 0; k < 3; ++k)
            out[k] += weight * float(e[k]);
    }
    red = out[0] / float(maximum_);
    green = out[1] / float(maximum_);
    blue = out[2] / float(maximum_);
}

XMLElement* GenericLUT::getXML() const
{
    XMLElement* element = ColourLUT3D::getXML();
    element->addChild(new XMLElement("filename", fileName_.getPath()));
    return element;
}

bool GenericLUT::setXML(const XMLElement* element)
{
    if (!ColourLUT3D::setXML(element))
        return false;
    const XMLElement* file = element->findChild("filename", 0);
    if (!file)
        return false;
    return readFile(SequenceFileName(file->getValue(), false));
}

bool GenericLUT::fail()
{
    entries_.clear();
    entries_.shrink_to_fit();
    maximum_ = 0;
    fileName_ = SequenceFileName();
    setHasEffectFlag(false);
    markTablesStale();
    return false;
}

bool GenericLUT::readFile(const SequenceFileName& path)
{
    reset();
    const std::string expanded = FileLocations::expandPath(path.getPath());
    // A project may name a pipe or a device; only a regular file is read.
    FILE* file = SafeInputFile::openStream(expanded);
    if (!file)
        return fail();
    XMLParser parser;
    std::unique_ptr<XMLElement> root(parser.parse(file, 2048));
    std::fclose(file);
    if (!root)
        return fail();

    if (root->getName() == "lut" && root->hasAttribute("type") && root->getAttribute("type") == "ascii") {
        maximum_ = 255;
        if (const XMLElement* maximum = root->findChild("maximum", 0)) {
            uint64_t value = 0;
            if (scanUnsigned(maximum->getValue(), 65535, value))
                maximum_ = uint16_t(value);
        }
        uint64_t size = 0;
        if (const XMLElement* sizeElement = root->findChild("size", 0))
            if (!scanUnsigned(sizeElement->getValue(), UINT32_MAX, size))
                size = 0;
        size_ = uint32_t(size);
        if (size_ > MAX_SIZE)
            return fail();
        if (const XMLElement* cube = root->findChild("cube", 0)) {
            const std::string& text = cube->getValue();
            const size_t count = size_t(size_) * size_ * size_;
            // Each triple takes at least five characters ("0 0 0"): a
            // shorter text cannot hold the table, so nothing is reserved for it.
            if (count <= text.size() / 5 + 1)
                entries_.reserve(count);
            size_t at = 0;
            for (size_t i = 0; i < count; ++i) {
                int64_t r = 0, g = 0, b = 0;
                size_t next = at;
                if (!scanInt(text, next, r) || !scanInt(text, next, g) || !scanInt(text, next, b))
                    break;
                at = next;
                for (int64_t v : {r, g, b})
                    if (v > int64_t(maximum_))
                        maximum_ = uint16_t(v);
                entries_.push_back({uint16_t(r), uint16_t(g), uint16_t(b)});
            }
        }
    }
    if (entries_.size() != size_t(size_) * size_ * size_)
        return fail();
    if (size_ == 0)
        return fail();
    // A table whose values and maximum are all 0 would divide by 0.
    if (maximum_ == 0)
        return fail();
    fileName_ = path;
    setHasEffectFlag(true);
    markTablesStale();
    return true;
}
