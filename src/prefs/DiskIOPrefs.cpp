#include "prefs/DiskIOPrefs.h"

#include "prefs/PrefsNumbers.h"
#include "utils/ByteSize.h"
#include "utils/XMLElement.h"

#include <limits>
#include <regex>

namespace {

const char kKey[] = "diskio";

// A byte size as parseByteSize reads it: a non-negative number (a fraction
// and an exponent allowed), optional blanks, then optionally a unit whose
// first letter is one of K M G T P E in either case or a lower-case "b".
// "4 B", "abc" and "-1 Mb" are not sizes.
bool isByteSizeText(const std::string& text)
{
    static const std::regex form(R"(\s*\+?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*([KMGTPEkmgtpe]\S*|b\S*)?\s*)");
    return std::regex_match(text, form);
}

std::string byteSizeText(uint32_t bytes)
{
    return formatByteSize(bytes).toStdString();
}

// A stored size that does not read keeps the old value; one beyond the
// 32-bit field is held at its largest value rather than wrapped.
void readByteSize(const XMLElement* child, uint32_t& value)
{
    if (!child || !isByteSizeText(child->getValue()))
        return;
    const uint64_t bytes = parseByteSize(QString::fromStdString(child->getValue()));
    value = bytes > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                         : static_cast<uint32_t>(bytes);
}

void readCount(const XMLElement* child, uint32_t& value)
{
    int32_t count = 0;
    if (child && PrefsNumbers::readUnsigned(child->getValue(), count))
        value = static_cast<uint32_t>(count);
}

} // namespace

DiskIOPrefs::DiskIOPrefs(int32_t scope, int32_t defaultNumPreload)
    : Preferences(QString::fromLatin1(kKey), QStringLiteral("Disk I/O"), scope), defaultNumPreload_(defaultNumPreload)
{
    setDefaults();
}

DiskIOPrefs::DiskIOPrefs(const DiskIOPrefs& other) = default;

DiskIOPrefs& DiskIOPrefs::operator=(const DiskIOPrefs& other) = default;

DiskIOPrefs::~DiskIOPrefs() = default;

QString DiskIOPrefs::getKey() const
{
    return QString::fromLatin1(kKey);
}

Preferences* DiskIOPrefs::clone() const
{
    return new DiskIOPrefs(*this);
}

bool DiskIOPrefs::operator==(const Preferences& other) const
{
    if (other.getKey() != getKey())
        return false;
    const auto& o = static_cast<const DiskIOPrefs&>(other);
    return directIO_ == o.directIO_ && readChunkSize_ == o.readChunkSize_ && writeChunkSize_ == o.writeChunkSize_
        && numPreload_ == o.numPreload_ && numReadThreads_ == o.numReadThreads_;
}

bool DiskIOPrefs::operator!=(const Preferences& other) const
{
    return !(*this == other);
}

void DiskIOPrefs::setDefaults()
{
    directIO_ = true;
    readChunkSize_ = 4194304;
    writeChunkSize_ = 4194304;
    numPreload_ = static_cast<uint32_t>(defaultNumPreload_);
    numReadThreads_ = 1;
}

XMLElement* DiskIOPrefs::getXML() const
{
    XMLElement* element = Preferences::getXML();
    element->addChild(new XMLElement("directIO", directIO_ ? "true" : "false"));
    element->addChild(new XMLElement("readChunkSize", byteSizeText(readChunkSize_)));
    element->addChild(new XMLElement("writeChunkSize", byteSizeText(writeChunkSize_)));
    element->addChild(new XMLElement("numPreload", PrefsNumbers::formatInt(numPreload_)));
    element->addChild(new XMLElement("numReadThreads", PrefsNumbers::formatInt(numReadThreads_)));
    return element;
}

void DiskIOPrefs::setXML(const XMLElement* element)
{
    if (!element || element->getName() != kKey)
        return;
    if (const XMLElement* child = element->findChild("directIO"))
        directIO_ = child->getValue() == "true";
    readByteSize(element->findChild("readChunkSize"), readChunkSize_);
    readByteSize(element->findChild("writeChunkSize"), writeChunkSize_);
    readCount(element->findChild("numPreload"), numPreload_);
    readCount(element->findChild("numReadThreads"), numReadThreads_);
}

uint32_t DiskIOPrefs::roundChunkSize(uint64_t bytes)
{
    if (bytes < kChunkStep)
        return kChunkStep;
    if (bytes >= kMaxChunkSize)
        return kMaxChunkSize;
    return static_cast<uint32_t>((bytes + (kChunkStep - 1)) & ~uint64_t(kChunkStep - 1));
}

void DiskIOPrefs::setReadChunkSize(uint64_t bytes)
{
    readChunkSize_ = roundChunkSize(bytes);
}

void DiskIOPrefs::setWriteChunkSize(uint64_t bytes)
{
    writeChunkSize_ = roundChunkSize(bytes);
}
