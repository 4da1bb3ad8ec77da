#include "clips/FileRasterClip.h"

#include "fileio/MetadataMap.h"
#include "fileio/OSPath.h"
#include "fileio/PictureClaimCheck.h"
#include "fileio/RasterFileIO.h"
#include "fileio/RasterFileIOManager.h"
#include "metadata/MetaData.h"
#include "raster/ErrorRaster.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/ApplicationLog.h"
#include "utils/DirectoryScanner.h"
#include "utils/FileLocations.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

const std::string TYPE_NAME = "FileRasterClip";
const char* const TIMECODE_KEY = "smpteTimecode";
const char* const EDGECODE_KEY = "edgecode";

bool windowInside(const Extents& inner, const Extents& outer)
{
    return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

} // namespace

FileRasterClip::FileRasterClip() = default;

FileRasterClip::FileRasterClip(const SequenceFileName& file, const Raster* rasterTemplate, const RasterFileIO* format,
                               const std::string& name)
    : RasterClip(rasterTemplate), fileName_(file)
{
    setName(name);
    open(format, true);
}

FileRasterClip::FileRasterClip(const SequenceFileName& file, int first, int last, const std::string& name)
    : fileName_(file)
{
    setName(name);
    setFrameRange(first, last);
    open(nullptr, false);
}

FileRasterClip::FileRasterClip(const FileRasterClip& other)
    : RasterClip(other), fileName_(other.fileName_), fileIO_(other.fileIO_ ? other.fileIO_->clone() : nullptr)
{
}

FileRasterClip& FileRasterClip::operator=(const FileRasterClip& other)
{
    if (this == &other)
        return *this;
    setFormat(nullptr);
    RasterClip::operator=(other);
    fileName_ = other.fileName_;
    if (other.fileIO_)
        fileIO_ = other.fileIO_->clone();
    return *this;
}

FileRasterClip::~FileRasterClip()
{
    delete fileIO_;
}

bool FileRasterClip::buildFromXML(const XMLElement& element)
{
    RasterClip::buildFromXML(element);
    setFormat(nullptr);
    if (const XMLElement* name = element.findChild("filename", 0)) {
        int first = 0, last = 0;
        getFrameRange(first, last);
        fileName_.setPath(fileNameForXML(name->getValue(), false));
        // A negative first frame was written with its sign ("shot.-003.dpx"),
        // which a file name parse takes for a separator: the sign goes back
        // into the number, as wide as it was written.
        if (first < 0 && fileName_.separator_ == "-" && int64_t(fileName_.frame_) == -int64_t(first)) {
            ++fileName_.padding_;
            // What stood before the sign splits as a parse splits it.
            std::string& base = fileName_.baseName_;
            fileName_.separator_.clear();
            if (!base.empty() && (base.back() == '-' || base.back() == '.' || base.back() == '_')) {
                fileName_.separator_.assign(1, base.back());
                base.pop_back();
            }
        }
        fileName_.frame_ = first;
        if (const RasterFileIO* found = RasterFileIOManager::instance()->findFormatForFile(fileName_))
            setFormat(found->clone());
    }
    return true;
}

XMLElement* FileRasterClip::getXML() const
{
    XMLElement* element = RasterClip::getXML();
    element->addChild(new XMLElement("filename", fileNameForXML(fileName_.getPath(SFN_FULL_PATH), true)));
    return element;
}

RasterClip* FileRasterClip::clone() const
{
    return new FileRasterClip(*this);
}

const std::string& FileRasterClip::typeName() const
{
    return TYPE_NAME;
}

bool FileRasterClip::isType(const Clip* clip)
{
    return clip && clip->typeName() == TYPE_NAME;
}

void FileRasterClip::setFormat(RasterFileIO* format)
{
    delete fileIO_;
    fileIO_ = format;
}

SequenceFileName FileRasterClip::getFrameFileName(int frame) const
{
    SequenceFileName name(fileName_);
    name.frame_ = frame;
    return name;
}

Raster* FileRasterClip::templateFromHeader(const SequenceFileName& file) const
{
    if (!fileIO_)
        return nullptr;
    int channels = 0, pixelType = 0, bitDepth = 0, x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    if (!fileIO_->readInfo(file, channels, pixelType, bitDepth, x0, x1, y0, y1))
        return nullptr;
    const Extents window(x0, x1, y0, y1);
    // The header's claim is held against the file's size before anything of
    // that size is allocated from the template.
    if (!Raster::validWindow(window) || Raster::dataSize(pixelType, window, false) == 0 ||
        !pictureClaimPlausible(window.width(), window.height(), osPath(file), fileIO_->maxPixelsPerByte())) {
        ApplicationLog::log("Image size or pixel type out of range in " + file.getPath(SFN_FULL_PATH));
        return nullptr;
    }
    return createRasterFromRect(fileName_.baseName_, pixelType, window, false);
}

bool FileRasterClip::findSequenceOnDisk()
{
    // The folder scanner groups files by base name and extension alone;
    // here the separator parts a sequence too (plate.0101.exr and
    // plate_0101.exr are two), so the files are grouped afresh.
    DirectoryScanner scanner(fileName_.directory_);
    scanner.scan(DirectoryScanner::SCAN_FILES_ONLY);
    const SequenceFileName wanted(fileName_.getPath(SFN_FULL_PATH));
    struct Group {
        std::string separator;
        bool numbered = false;
        uint16_t padding = 0;
        int32_t first = 0;
        int32_t last = 0;
    };
    std::vector<Group> groups;
    for (const DirectoryScanner::Entry& entry : scanner.entries_) {
        // A name put together by hand ("shot_" with no separator) is
        // compared as the folder lists its file.
        if (entry.baseName_ != wanted.baseName_ || entry.extension_ != wanted.extension_)
            continue;
        const bool numbered = entry.padding_ != 0;
        auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
            return g.numbered == numbered && g.separator == entry.separator_;
        });
        if (group == groups.end()) {
            groups.push_back({entry.separator_, numbered, entry.padding_, entry.frame_, entry.frame_});
            continue;
        }
        group->padding = std::min(group->padding, entry.padding_);
        group->first = std::min(group->first, entry.frame_);
        group->last = std::max(group->last, entry.frame_);
    }
    // Folders list their names in no particular order: the first sequence
    // in byte order of its name wins, whatever the file system.
    const auto chosen = std::min_element(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        if (a.separator != b.separator)
            return a.separator < b.separator;
        return !a.numbered && b.numbered;
    });
    if (chosen == groups.end())
        return false;
    fileName_.padding_ = chosen->padding;
    if (chosen->padding == 0)
        Clip::setFrameRange(1, 1);
    else
        Clip::setFrameRange(chosen->first, chosen->last);
    return true;
}

void FileRasterClip::open(const RasterFileIO* format, bool create)
{
    if (getRasterTemplate() && create) {
        const RasterFileIO* chosen = format;
        RasterFileIOManager* manager = RasterFileIOManager::instance();
        if (!chosen)
            chosen = manager->findFormat(fileName_.extension_);
        if (!chosen)
            chosen = manager->getLastFormat();
        if (chosen)
            setFormat(chosen->clone());
        return;
    }

    int first = 0, last = 0;
    getFrameRange(first, last);
    if (last < first) {
        if (!findSequenceOnDisk())
            return;
        getFrameRange(first, last);
    }
    fileName_.frame_ = first;

    if (format) {
        if (format->isFormatFile(fileName_, nullptr, 0))
            setFormat(format->clone());
    } else if (const RasterFileIO* found = RasterFileIOManager::instance()->findFormatForFile(fileName_)) {
        setFormat(found->clone());
    }

    if (!getRasterTemplate() && fileIO_) {
        std::unique_ptr<Raster> description(templateFromHeader(fileName_));
        if (description)
            setRasterTemplate(*description);
    }
    if (!getRasterTemplate()) {
        setFormat(nullptr);
        return;
    }
    readHeaderCodes();
}

void FileRasterClip::readHeaderCodes()
{
    int first = 0, last = 0;
    getFrameRange(first, last);
    if (fileIO_->hasMetadata(EDGECODE_KEY)) {
        const EdgeCode code = EdgeCode::fromFrames(
            first, fileIO_->getMetadataValue(getFrameFileName(first), EDGECODE_KEY), first + 1,
            fileIO_->getMetadataValue(getFrameFileName(first + 1), EDGECODE_KEY), last,
            fileIO_->getMetadataValue(getFrameFileName(last), EDGECODE_KEY));
        if (code.footLength > 0 && code.frameLength > 0)
            setEdgecode(code);
    }
    // Time code labels count from frame 0; a sequence numbered below it
    // has no place for a label.
    if (fileIO_->hasMetadata(TIMECODE_KEY) && first >= 0) {
        const Timecode code = Timecode::fromFrameTimecodes(
            unsigned(first), fileIO_->getMetadataValue(getFrameFileName(first), TIMECODE_KEY), unsigned(last),
            fileIO_->getMetadataValue(getFrameFileName(last), TIMECODE_KEY));
        if (timecodeValid(code))
            setTimecode(code);
    }
    MetadataMap attributes = fileIO_->getMetadataKeys();
    fileIO_->getMetadata(fileName_, attributes);
    setSourceAttributes(AttributeMap(attributes.begin(), attributes.end()));
}

bool FileRasterClip::readFormat()
{
    if (!fileIO_) {
        const RasterFileIO* found = RasterFileIOManager::instance()->findFormatForFile(fileName_);
        if (!found)
            return false;
        setFormat(found->clone());
    }
    std::unique_ptr<Raster> description(templateFromHeader(fileName_));
    if (!description)
        return false;
    setRasterTemplate(*description);
    return true;
}

void FileRasterClip::setFrameRange(int first, int last)
{
    Clip::setFrameRange(first, last);
    fileName_.frame_ = first;
}

bool FileRasterClip::frameValid(int frame) const
{
    return fileIO_ && fileIO_->isFormatFile(getFrameFileName(frame), nullptr, 0);
}

Timecode FileRasterClip::timecodeAt(int frame, bool fromMedia) const
{
    if (fromMedia && fileIO_ && fileIO_->hasMetadata(TIMECODE_KEY))
        return Timecode(fileIO_->getMetadataValue(getFrameFileName(frame), TIMECODE_KEY), frameRate());
    return Clip::timecodeAt(frame, fromMedia);
}

EdgeCode FileRasterClip::edgecodeAt(int frame, bool fromMedia) const
{
    if (fromMedia && fileIO_ && fileIO_->hasMetadata(EDGECODE_KEY))
        return EdgeCode(fileIO_->getMetadataValue(getFrameFileName(frame), EDGECODE_KEY), edgecode_.footLength,
                        edgecode_.frameLength);
    return Clip::edgecodeAt(frame, fromMedia);
}

void FileRasterClip::setName(const std::string& name)
{
    if (!name.empty()) {
        Clip::setName(name);
        return;
    }
    if (!fileName_.baseName_.empty()) {
        Clip::setName(fileName_.baseName_);
        return;
    }
    std::string folder = FileLocations::expandPath(fileName_.directory_);
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    if (folder.empty() || folder.back() == ':') {
        Clip::setName(std::string());
        return;
    }
    const size_t slash = folder.find_last_of("/\\");
    Clip::setName(slash == std::string::npos ? folder : folder.substr(slash + 1));
}

bool FileRasterClip::valid() const
{
    return fileIO_ != nullptr;
}

bool FileRasterClip::empty() const
{
    int first = 0, last = 0;
    getFrameRange(first, last);
    for (int64_t frame = first; frame <= last; ++frame)
        if (frameValid(int(frame)))
            return false;
    return true;
}

Raster* FileRasterClip::rasterTemplate(int frame) const
{
    if (Raster* description = templateFromHeader(getFrameFileName(frame)))
        return description;
    return RasterClip::rasterTemplate(frame);
}

SequenceFileName FileRasterClip::getFileName() const
{
    return fileName_;
}

bool FileRasterClip::setFileName(const SequenceFileName& file)
{
    RasterClip::setFileName(file);
    setFormat(nullptr);
    int first = 0, last = 0;
    getFrameRange(first, last);
    fileName_ = file;
    fileName_.frame_ = first;
    if (const RasterFileIO* found = RasterFileIOManager::instance()->findFormatForFile(fileName_))
        setFormat(found->clone());
    return true;
}

RasterClip::AttributeMap FileRasterClip::getSourceAttributes(int frame) const
{
    AttributeMap attributes = RasterClip::getSourceAttributes(frame);
    if (frame >= 0 && fileIO_) {
        MetadataMap values(attributes.begin(), attributes.end());
        fileIO_->getMetadata(getFrameFileName(frame), values);
        attributes = AttributeMap(values.begin(), values.end());
    }
    return attributes;
}

bool FileRasterClip::reserveFrames(int first, int last)
{
    extendFrameRange(first);
    extendFrameRange(last);
    return true;
}

bool FileRasterClip::removeFrames(int first, int last)
{
    bool all = true;
    for (int64_t frame = first; frame <= last; ++frame)
        if (!getFrameFileName(int(frame)).deleteFile())
            all = false;
    return all;
}

bool FileRasterClip::readRaster(int frame, Raster& raster, int flags)
{
    if (!fileIO_) {
        ErrorRaster::render(raster, ErrorRaster::MEDIA_MISSING_);
        return false;
    }
    bool cached = false;
    bool read = true;
    if (!(flags & READ_UNPROCESSED_)) {
        for (int index = currentMetaDataLayer(); index >= 0 && !cached; --index) {
            const MetaData* layer = getMetaData(index);
            cached = layer && layer->isCached(frame);
        }
    }
    if (!cached) {
        if (!raster.hasPixels() && !raster.allocate())
            return false;
        const SequenceFileName file = getFrameFileName(frame);
        // Files count from the picture's corner; only the part of the
        // window the picture covers is read, the rest is cleared.
        Extents window = raster.extents();
        Extents picture = window;
        if (const Raster* description = getRasterTemplate()) {
            picture = description->extents();
            if (!windowInside(window, picture)) {
                raster.clear();
                window = Extents(std::max(window.x0, picture.x0), std::min(window.x1, picture.x1),
                                 std::max(window.y0, picture.y0), std::min(window.y1, picture.y1));
            }
        }
        const int fileX = window.x0 - picture.x0;
        const int fileY = window.y0 - picture.y0;
        read = false;
        if (window.x0 > window.x1 || window.y0 > window.y1) {
            // Nothing of the picture falls in the window.
            read = frameValid(frame);
        } else if (fileIO_->canReadPixelType(raster.pixelType())) {
            read = fileIO_->readRaster(file, raster, window.x0, window.x1, window.y0, window.y1, fileX, fileY);
        } else {
            const int readable = fileIO_->getReadPixelType(raster.pixelType());
            std::unique_ptr<Raster> temporary(
                readable == Pix::INVALID_ ? nullptr
                                          : createRasterFromRect("temporary read raster", readable, window, true));
            if (temporary && temporary->hasPixels()) {
                read = fileIO_->readRaster(file, *temporary, window.x0, window.x1, window.y0, window.y1, fileX, fileY);
                if (read)
                    raster.copyFrom(*temporary);
            }
        }
        if (!read) {
            ApplicationLog::log("Unable to read frame " + std::to_string(frame) + " from " +
                                file.getPath(SFN_FULL_PATH));
            ErrorRaster::render(raster, ErrorRaster::FRAME_MISSING_);
            if (flags & READ_STOP_ON_FAILURE_) {
                if (flags & READ_CINEON_TO_LINEAR_)
                    raster.logToLinear();
                return false;
            }
        }
    }
    // An unprocessed read leaves the layers to the read manager.
    if (!(flags & READ_UNPROCESSED_))
        applyMetaData(frame, raster, flags, UniqueId());
    if (flags & READ_CINEON_TO_LINEAR_)
        raster.logToLinear();
    return read;
}

bool FileRasterClip::writeRaster(int frame, const Raster& raster, int flags, const AttributeMap& attributes)
{
    if (!fileIO_)
        return RasterClip::writeRaster(frame, raster, flags, AttributeMap());
    const MetadataMap header(attributes.begin(), attributes.end());
    const Extents& window = raster.extents();
    const SequenceFileName file = getFrameFileName(frame);
    if (fileIO_->canWritePixelType(raster.pixelType()))
        return fileIO_->writeRaster(file, raster, window.x0, window.x1, window.y0, window.y1, header);
    const int writable = fileIO_->getWritePixelType(raster.pixelType());
    if (writable == Pix::INVALID_)
        return false;
    std::unique_ptr<Raster> temporary(createRasterFromRect("temporary write raster", writable, window, true));
    if (!temporary || !temporary->hasPixels())
        return false;
    temporary->copyFrom(raster);
    return fileIO_->writeRaster(file, *temporary, window.x0, window.x1, window.y0, window.y1, header);
}

bool FileRasterClip::readScaledRaster(int frame, Raster& raster, bool keepAspect)
{
    if (!fileIO_) {
        ErrorRaster::render(raster, ErrorRaster::MEDIA_MISSING_);
        return false;
    }
    return fileIO_->readScaledRaster(getFrameFileName(frame), raster, keepAspect);
}
