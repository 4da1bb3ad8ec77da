#include "colour/ColourLUT.h"

#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <QByteArray>

#include <charconv>
#include <cstring>

namespace {

// Thumbnails are tiny; the cap only keeps a damaged element from asking for
// a huge allocation.
constexpr int kMaxThumbnailSide = 4096;

Raster* copyRaster(const Raster* raster)
{
    return raster ? raster->clone(true) : nullptr;
}

bool parseSide(const std::string& text, int& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    while (first != last && (*first == ' ' || *first == '\t' || *first == '\n' || *first == '\r'))
        ++first;
    if (first != last && *first == '+')
        ++first;
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr != first;
}

const XMLElement* directChild(const XMLElement* element, const char* name)
{
    return element->findChild(name, 0);
}

} // namespace

ColourLUT::ColourLUT(int32_t dimensionality)
    : dimensionality_(dimensionality)
{
}

ColourLUT::ColourLUT(const ColourLUT& other)
    : UniqueLabel(other),
      dimensionality_(other.dimensionality_),
      priority_(other.priority_),
      enabled_(other.enabled_),
      hasEffect_(other.hasEffect_),
      name_(other.name_),
      flags_(other.flags_),
      thumbnail_(copyRaster(other.thumbnail_))
{
}

ColourLUT::~ColourLUT()
{
    delete thumbnail_;
}

ColourLUT& ColourLUT::operator=(const ColourLUT& other)
{
    if (this == &other)
        return *this;
    UniqueLabel::operator=(other);
    dimensionality_ = other.dimensionality_;
    priority_ = other.priority_;
    enabled_ = other.enabled_;
    hasEffect_ = other.hasEffect_;
    name_ = other.name_;
    flags_ = other.flags_;
    Raster* copy = copyRaster(other.thumbnail_);
    delete thumbnail_;
    thumbnail_ = copy;
    return *this;
}

bool ColourLUT::copyFrom(const ColourLUT& other)
{
    *this = other;
    return true;
}

bool ColourLUT::copyFromSameType(const ColourLUT& other)
{
    if (type() != other.type())
        return false;
    *this = other;
    return true;
}

void ColourLUT::checkSameType(const ColourLUT& other, const char* function) const
{
    if (type() != other.type())
        kvAssertionFailed(__FILE__, __LINE__, function, "this->type() == other.type()");
}

bool ColourLUT::operator!=(const ColourLUT& other) const
{
    return !(*this == other);
}

void ColourLUT::setName(const std::string& name)
{
    name_ = name;
}

void ColourLUT::setEnabled(bool enabled)
{
    enabled_ = enabled;
}

bool ColourLUT::isEnabled() const
{
    return enabled_;
}

bool ColourLUT::hasEffect() const
{
    return hasEffect_;
}

bool ColourLUT::isInternal() const
{
    return (flags_ & INTERNAL_) != 0;
}

int32_t ColourLUT::getFlags() const
{
    return flags_;
}

bool ColourLUT::isExportable() const
{
    return true;
}

void ColourLUT::thumbnailSize(int sourceWidth, int sourceHeight, int& width, int& height)
{
    // 64-bit products: a 4-gigapixel-wide source must not wrap the test.
    const int64_t sw = sourceWidth, sh = sourceHeight;
    if (sw <= 0 || sh <= 0) {
        width = height = 0;
        return;
    }
    if (75 * sh < sw * 42) {
        width = 75;
        height = int(75 * sh / sw);
    } else {
        width = int(sw * 42 / sh);
        height = 42;
    }
}

bool ColourLUT::makeThumbnail(const Raster& source, bool applyLUT)
{
    int width = 0, height = 0;
    thumbnailSize(source.width(), source.height(), width, height);
    // A sliver of a source (say 1000 x 1) rounds a side to 0: keep one row
    // or column rather than a raster without pixels.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (!thumbnail_ || thumbnail_->width() != width || thumbnail_->height() != height
        || thumbnail_->extents().x0 != 0 || thumbnail_->extents().y0 != 0) {
        delete thumbnail_;
        thumbnail_ = createRaster("thumbnail", Pix::RGB8_, 0, width - 1, 0, height - 1, true);
    }
    if (!thumbnail_ || !thumbnail_->hasPixels() || !source.hasPixels())
        return true;
    thumbnail_->copyRect(source, source.extents(), thumbnail_->extents());
    if (applyLUT) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                float r, g, b;
                thumbnail_->getRGB(x, y, r, g, b);
                lookup(r, g, b);
                thumbnail_->setRGB(x, y, r, g, b);
            }
    }
    return true;
}

const Raster* ColourLUT::getThumbnail() const
{
    return thumbnail_;
}

void ColourLUT::clearThumbnail()
{
    delete thumbnail_;
    thumbnail_ = nullptr;
}

XMLElement* ColourLUT::getXML() const
{
    auto* element = new XMLElement("lut");
    element->setAttribute("type", type());
    if (!name_.empty())
        element->addChild(new XMLElement("name", name_));
    element->addChild(new XMLElement("enabled", enabled_ ? "true" : "false"));
    element->addChild(new XMLElement("uniqueId", getIdString()));
    if (thumbnail_ && thumbnail_->hasPixels()) {
        auto* thumbnail = new XMLElement("thumbnail");
        thumbnail->addChild(new XMLElement("width", std::to_string(thumbnail_->width())));
        thumbnail->addChild(new XMLElement("height", std::to_string(thumbnail_->height())));
        const qsizetype bytes = qsizetype(thumbnail_->width()) * thumbnail_->height() * 4;
        const QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(thumbnail_->data()), bytes);
        thumbnail->addChild(new XMLElement("image", raw.toBase64().toStdString()));
        element->addChild(thumbnail);
    }
    return element;
}

bool ColourLUT::checkXML(const XMLElement* element) const
{
    return element && element->getName() == "lut" && element->hasAttribute("type")
        && element->getAttribute("type") == type();
}

bool ColourLUT::setXML(const XMLElement* element)
{
    if (!checkXML(element))
        return false;
    const XMLElement* enabled = directChild(element, "enabled");
    enabled_ = !enabled || enabled->getValue() == "true";
    const XMLElement* name = directChild(element, "name");
    name_ = name ? name->getValue() : std::string();
    if (const XMLElement* id = directChild(element, "uniqueId"))
        setIdFromString(id->getValue());

    clearThumbnail();
    const XMLElement* thumbnail = directChild(element, "thumbnail");
    if (!thumbnail)
        return true;
    const XMLElement* w = directChild(thumbnail, "width");
    const XMLElement* h = directChild(thumbnail, "height");
    const XMLElement* image = directChild(thumbnail, "image");
    int width = 0, height = 0;
    if (!w || !h || !image || !parseSide(w->getValue(), width) || !parseSide(h->getValue(), height))
        return true;
    if (width <= 0 || height <= 0 || width > kMaxThumbnailSide || height > kMaxThumbnailSide)
        return true;
    thumbnail_ = createRaster("thumbnail", Pix::RGB8_, 0, width - 1, 0, height - 1, true);
    if (!thumbnail_ || !thumbnail_->hasPixels())
        return true;
    const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(image->getValue()));
    const size_t capacity = size_t(width) * size_t(height) * 4;
    std::memcpy(thumbnail_->data(), decoded.constData(), std::min(capacity, size_t(decoded.size())));
    return true;
}

void ColourLUT::lockTables()
{
}

void ColourLUT::unlockTables()
{
}

void ColourLUT::displayTables(DisplayConverter::Tables&)
{
}

QWidget* ColourLUT::createEditor(QWidget*)
{
    return nullptr;
}
