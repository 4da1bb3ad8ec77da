#include "prefs/ExportPrefs.h"

#include "clips/QuicktimeFile.h"
#include "fileio/RasterFileIO.h"
#include "fileio/RasterFileIOManager.h"
#include "prefs/PrefsNumbers.h"
#include "utils/XMLElement.h"

namespace {

const char kKey[] = "export";

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

std::string childText(const XMLElement* element, const char* name)
{
    const XMLElement* child = element->findChild(name, 0);
    return child ? child->getValue() : std::string();
}

// Qualities run from 0 Minimum to 5 Lossless.
bool isQuality(int32_t value)
{
    return value >= 0 && value <= 5;
}

} // namespace

const char* const ExportPrefs::kMovieFormat = "MOV";

ExportPrefs::ExportPrefs(int32_t scope) : Preferences(QString::fromLatin1(kKey), QStringLiteral("Export"), scope)
{
    setDefaults();
}

ExportPrefs::ExportPrefs(const ExportPrefs& other) = default;

ExportPrefs& ExportPrefs::operator=(const ExportPrefs& other) = default;

ExportPrefs::~ExportPrefs() = default;

QString ExportPrefs::getKey() const
{
    return QString::fromLatin1(kKey);
}

Preferences* ExportPrefs::clone() const
{
    return new ExportPrefs(*this);
}

bool ExportPrefs::operator==(const Preferences& other) const
{
    if (other.getKey() != QLatin1String(kKey))
        return false;
    const auto& o = static_cast<const ExportPrefs&>(other);
    return defaultExportDirectory_ == o.defaultExportDirectory_ && defaultFormat_ == o.defaultFormat_
        && defaultQuicktimeCodec_ == o.defaultQuicktimeCodec_ && defaultQuicktimeQuality_ == o.defaultQuicktimeQuality_
        && frameNumberPadding_ == o.frameNumberPadding_ && dpxExportAlpha_ == o.dpxExportAlpha_
        && exportSourceHeader_ == o.exportSourceHeader_ && exportInfoFile_ == o.exportInfoFile_
        && exportSequential_ == o.exportSequential_ && preserveHardLinks_ == o.preserveHardLinks_
        && defaultExportNodeFormat_ == o.defaultExportNodeFormat_ && defaultExportNodePath_ == o.defaultExportNodePath_
        && lensDefaultExportNodeFormat_ == o.lensDefaultExportNodeFormat_
        && lensDefaultExportNodePath_ == o.lensDefaultExportNodePath_;
}

bool ExportPrefs::operator!=(const Preferences& other) const
{
    return !(*this == other);
}

void ExportPrefs::setDefaults()
{
    defaultExportDirectory_ = "project:/export";
    const std::string writer = firstWritableFormat();
    if (!writer.empty())
        defaultFormat_ = writer;
    defaultQuicktimeCodec_ = 0;
    if (QuicktimeFile::supported() && !QuicktimeFile::getCodecList().empty())
        defaultQuicktimeCodec_ = QuicktimeFile::getCodecList().front().id;
    defaultQuicktimeQuality_ = 2;
    frameNumberPadding_ = 4;
    dpxExportAlpha_ = false;
    exportSourceHeader_ = false;
    exportInfoFile_ = true;
    exportSequential_ = true;
    preserveHardLinks_ = false;
    defaultExportNodeFormat_.clear();
    defaultExportNodePath_.clear();
    lensDefaultExportNodeFormat_.clear();
    lensDefaultExportNodePath_.clear();
}

std::string ExportPrefs::firstWritableFormat()
{
    RasterFileIOManager* manager = RasterFileIOManager::instance();
    const int count = manager ? manager->getNumFormats() : 0;
    for (int i = 0; i < count; ++i) {
        const RasterFileIO* format = manager->getFormat(i);
        if (format && format->canWritePixelType(0))
            return format->getName();
    }
    return std::string();
}

std::string ExportPrefs::firstRegisteredFormat()
{
    RasterFileIOManager* manager = RasterFileIOManager::instance();
    const RasterFileIO* format = manager && manager->getNumFormats() > 0 ? manager->getFormat(0) : nullptr;
    return format ? format->getName() : std::string();
}

bool ExportPrefs::moviesAvailable()
{
    return QuicktimeFile::supported() && !QuicktimeFile::getCodecList().empty();
}

std::string ExportPrefs::getEffectiveFormat() const
{
    if (defaultFormat_ != kMovieFormat || moviesAvailable())
        return defaultFormat_;
    std::string image = firstWritableFormat();
    if (image.empty())
        image = firstRegisteredFormat();
    return image.empty() ? defaultFormat_ : image;
}

std::string ExportPrefs::codecText(int32_t code)
{
    std::string text;
    const auto bits = static_cast<uint32_t>(code);
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((bits >> shift) & 0xFF);
        if (c == '\0')
            break;
        text += c;
    }
    return text;
}

int32_t ExportPrefs::codecFromText(const std::string& text)
{
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i) {
        const uint32_t byte = i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
        code |= byte << (24 - 8 * i);
    }
    return static_cast<int32_t>(code);
}

XMLElement* ExportPrefs::getXML() const
{
    XMLElement* element = Preferences::getXML();
    element->addChild(new XMLElement("defaultExportDirectory", defaultExportDirectory_));
    element->addChild(new XMLElement("defaultFormat", defaultFormat_));
    if (defaultFormat_ == kMovieFormat) {
        element->addChild(new XMLElement("defaultQuicktimeCodec", codecText(defaultQuicktimeCodec_)));
        element->addChild(new XMLElement("defaultQuicktimeQuality", PrefsNumbers::formatInt(defaultQuicktimeQuality_)));
    }
    element->addChild(new XMLElement("frameNumberPadding", PrefsNumbers::formatInt(int64_t(frameNumberPadding_))));
    element->addChild(new XMLElement("dpxExportAlpha", boolText(dpxExportAlpha_)));
    element->addChild(new XMLElement("exportSourceHeader", boolText(exportSourceHeader_)));
    element->addChild(new XMLElement("exportInfoFile", boolText(exportInfoFile_)));
    element->addChild(new XMLElement("exportSequential", boolText(exportSequential_)));
    element->addChild(new XMLElement("preserveHardLinks", boolText(preserveHardLinks_)));
    element->addChild(new XMLElement("defaultExportNodeFormat", defaultExportNodeFormat_));
    element->addChild(new XMLElement("defaultExportNodePath", defaultExportNodePath_));
    element->addChild(new XMLElement("lensDefaultExportNodeFormat", lensDefaultExportNodeFormat_));
    element->addChild(new XMLElement("lensDefaultExportNodePath", lensDefaultExportNodePath_));
    return element;
}

void ExportPrefs::setXML(const XMLElement* element)
{
    if (!element || element->getName() != kKey)
        return;
    setDefaults();

    if (const XMLElement* child = element->findChild("defaultExportDirectory", 0))
        defaultExportDirectory_ = child->getValue();
    if (const XMLElement* child = element->findChild("defaultFormat", 0))
        defaultFormat_ = child->getValue();

    defaultQuicktimeCodec_ = 0;
    defaultQuicktimeQuality_ = 2;
    // A movie choice is read when a movie server offers codecs, and also
    // when this machine has no movie server at all: the stored choice (and
    // its codec and quality) then survives a save made here, and exports use
    // getEffectiveFormat. A server that answers without a single codec makes
    // the movie format unusable, and it is replaced like an unknown format.
    const bool movie = defaultFormat_ == kMovieFormat;
    if (movie && (moviesAvailable() || !QuicktimeFile::supported())) {
        if (const XMLElement* child = element->findChild("defaultQuicktimeCodec", 0))
            defaultQuicktimeCodec_ = codecFromText(child->getValue());
        if (const XMLElement* child = element->findChild("defaultQuicktimeQuality", 0)) {
            int32_t quality = 2;
            if (PrefsNumbers::readInt(child->getValue(), quality) && isQuality(quality))
                defaultQuicktimeQuality_ = quality;
        }
    } else if (!RasterFileIOManager::instance()->findFormat(defaultFormat_)) {
        // Without any registered format there is nothing to replace it with.
        const std::string first = firstRegisteredFormat();
        if (!first.empty())
            defaultFormat_ = first;
    }

    if (const XMLElement* child = element->findChild("frameNumberPadding", 0)) {
        int32_t padding = 4;
        frameNumberPadding_ = PrefsNumbers::readUnsigned(child->getValue(), padding) ? uint32_t(padding) : 4u;
    }

    auto presentAndTrue = [element](const char* name) {
        const XMLElement* child = element->findChild(name, 0);
        return child && child->getValue() == "true";
    };
    auto absentOrTrue = [element](const char* name) {
        const XMLElement* child = element->findChild(name, 0);
        return !child || child->getValue() == "true";
    };
    dpxExportAlpha_ = presentAndTrue("dpxExportAlpha");
    exportSourceHeader_ = presentAndTrue("exportSourceHeader");
    exportInfoFile_ = absentOrTrue("exportInfoFile");
    exportSequential_ = absentOrTrue("exportSequential");
    preserveHardLinks_ = absentOrTrue("preserveHardLinks");

    defaultExportNodeFormat_ = childText(element, "defaultExportNodeFormat");
    defaultExportNodePath_ = childText(element, "defaultExportNodePath");
    lensDefaultExportNodeFormat_ = childText(element, "lensDefaultExportNodeFormat");
    lensDefaultExportNodePath_ = childText(element, "lensDefaultExportNodePath");
}
