#include "prefs/CachePrefs.h"

#include "utils/ByteSize.h"
#include "utils/SystemHardware.h"
#include "utils/XMLElement.h"

#include <QRegularExpression>

#include <algorithm>

std::atomic<uint64_t> CachePrefs::maxCacheSize_{0};

namespace {

// Tags cannot hold blanks, and the names are stored without hyphens too.
std::string tagFor(const std::string& typeName)
{
    std::string tag;
    for (char c : typeName) {
        if (c != '-' && c != ' ')
            tag += c;
    }
    return tag;
}

// The forms parseByteSize understands: a non-negative number, then optional
// blanks and a unit whose first letter counts. Anything else is damage, and
// the size read before it is kept.
bool isByteSizeText(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*\\+?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*([KMGTPEkmgtpeb]\\S*)?\\s*$"));
    return form.match(text).hasMatch();
}

} // namespace

CachePrefs::CachePrefs(int32_t scope, int32_t editorOptions)
    : Preferences(QString::fromLatin1(KEY), QStringLiteral("Cache"), scope), editorOptions_(editorOptions)
{
    CachePrefs::setDefaults();
}

CachePrefs::CachePrefs(const CachePrefs& other) = default;

CachePrefs& CachePrefs::operator=(const CachePrefs& other)
{
    if (this == &other)
        return *this;
    Preferences::operator=(other);
    diskCache_ = other.diskCache_;
    cacheSize_ = other.cacheSize_;
    editorOptions_ = other.editorOptions_;
    return *this;
}

QString CachePrefs::getKey() const
{
    return QString::fromLatin1(KEY);
}

CachePrefs::~CachePrefs() = default;

Preferences* CachePrefs::clone() const
{
    return new CachePrefs(*this);
}

bool CachePrefs::operator==(const Preferences& other) const
{
    if (other.getKey() != getKey())
        return false;
    const auto* o = dynamic_cast<const CachePrefs*>(&other);
    if (!o || cacheSize_ != o->cacheSize_)
        return false;
    for (const auto& [name, on] : diskCache_) {
        const auto found = o->diskCache_.find(name);
        if (found == o->diskCache_.end() || found->second != on)
            return false;
    }
    return true;
}

bool CachePrefs::operator!=(const Preferences& other) const
{
    return !(*this == other);
}

void CachePrefs::setDefaults()
{
    setCacheSize(defaultCacheSizeFor(SystemHardware::instance().getPhysicalMemory()));
    for (auto& entry : diskCache_)
        entry.second = false;
}

XMLElement* CachePrefs::getXML() const
{
    XMLElement* element = Preferences::getXML();
    element->addChild(new XMLElement("cacheSize", formatByteSize(cacheSize_).toStdString()));
    if (!diskCache_.empty()) {
        // Every type counts as enabled, as the effect manager reports a type
        // it holds no flag for.
        auto* disk = new XMLElement("diskCache");
        for (const auto& [name, on] : diskCache_)
            disk->addChild(new XMLElement(tagFor(name), on ? "true" : "false"));
        element->addChild(disk);
    }
    return element;
}

void CachePrefs::setXML(const XMLElement* element)
{
    if (!element || element->getName() != KEY)
        return;
    if (const XMLElement* child = element->findChild("cacheSize")) {
        const QString text = QString::fromStdString(child->getValue());
        if (isByteSizeText(text))
            setCacheSize(parseByteSize(text));
    }
    if (const XMLElement* disk = element->findChild("diskCache")) {
        for (auto& [name, on] : diskCache_) {
            if (const XMLElement* child = disk->findChild(tagFor(name)))
                on = child->getValue() == "true";
        }
    }
}

void CachePrefs::setCacheSize(uint64_t bytes)
{
    cacheSize_ = std::max(MIN_CACHE_SIZE, std::min(bytes, getMaxCacheSize()));
}

bool CachePrefs::getDiskCache(const std::string& typeName) const
{
    const auto found = diskCache_.find(typeName);
    return found != diskCache_.end() && found->second;
}

bool CachePrefs::setDiskCache(const std::string& typeName, bool on)
{
    const auto found = diskCache_.find(typeName);
    if (found == diskCache_.end())
        return false;
    found->second = on;
    return true;
}

void CachePrefs::setMaxCacheSize(uint64_t bytes)
{
    maxCacheSize_.store(bytes);
}

uint64_t CachePrefs::getMaxCacheSize()
{
    return maxCacheSize_.load();
}

uint64_t CachePrefs::maxCacheSizeFor(uint64_t physicalMemory)
{
    return ((physicalMemory >> 20) * 95 / 100) << 20;
}

uint64_t CachePrefs::defaultCacheSizeFor(uint64_t physicalMemory)
{
    return (physicalMemory >> 22) << 20;
}
