#include "clips/MovieRasterClip.h"

#include "clips/CorvatMovieFile.h"
#include "clips/FileRasterClip.h"
#include "clips/QuicktimeFile.h"
#include "clips/R3DFile.h"
#include "metadata/MetaData.h"
#include "raster/ErrorRaster.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/FileLocations.h"
#include "utils/FrameRate.h"
#include "utils/KvAssert.h"
#include "utils/Timecode.h"
#include "utils/XMLElement.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace {

const std::string TYPE_NAME = "MovieRasterClip";
const char* const OWN_EXTENSION = "kvmv";
// Read-only; the movie server's open options for reading.
const int READ_MODE = 0;
const int QT_READ_CODEC = -1;
const float QT_READ_QUALITY = 0.0f;
const int QT_READ_OPTIONS = 2;

bool serverReadsExtension(const std::string& extension)
{
    if (std::getenv("IGNORE_QUICKTIME_EXT_CHECK"))
        return true;
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* known : {"mov", "qt", "mp4", "m4v", "m2v", "mpg", "mpeg", "3gp", "3g2", "avi"})
        if (lower == known)
            return true;
    return false;
}

bool sameExtents(const Extents& a, const Extents& b)
{
    return a.x0 == b.x0 && a.x1 == b.x1 && a.y0 == b.y0 && a.y1 == b.y1;
}

int64_t statTime(const SharedFile& handle, int which)
{
    struct stat status = {};
    if (!handle.isOpen() || handle.fstat(status) != 0)
        return 0;
    switch (which) {
    case 0:
        return int64_t(status.st_atime);
    case 1:
        return int64_t(status.st_ctime);
    default:
        return int64_t(status.st_mtime);
    }
}

} // namespace

MovieRasterClip::MovieRasterClip() = default;

MovieRasterClip::MovieRasterClip(const SequenceFileName& file, const Raster* rasterTemplate, const std::string& name,
                                 bool create)
    : RasterClip(rasterTemplate, name), fileName_(file)
{
    open(create);
}

MovieRasterClip::MovieRasterClip(const MovieRasterClip& other) : RasterClip(other), fileName_(other.fileName_)
{
    takeReadersOf(other);
}

MovieRasterClip& MovieRasterClip::operator=(const MovieRasterClip& other)
{
    if (this == &other)
        return *this;
    if (other.movieFile_ && other.movieFile_->isModified())
        other.movieFile_->syncHeader(other.movieHandle_);
    closeAll();
    readOnly_ = false;
    RasterClip::operator=(other);
    fileName_ = other.fileName_;
    takeReadersOf(other);
    return *this;
}

MovieRasterClip::~MovieRasterClip()
{
    closeAll();
}

void MovieRasterClip::closeAll()
{
    if (movieHandle_.isOpen())
        movieHandle_.close();
    delete movieFile_;
    movieFile_ = nullptr;
    delete qtmovie_;
    qtmovie_ = nullptr;
    delete r3dmovie_;
    r3dmovie_ = nullptr;
}

void MovieRasterClip::takeReadersOf(const MovieRasterClip& other)
{
    if (other.movieFile_) {
        if (other.movieFile_->isModified())
            other.movieFile_->syncHeader(other.movieHandle_);
        movieFile_ = new CorvatMovieFile(path(), nullptr, Pix::ANY_, READ_MODE);
        int first = 0, last = -1;
        getFrameRange(first, last);
        movieFile_->frameTable().setRange(first, last);
    }
    if (other.qtmovie_)
        qtmovie_ = new QuicktimeFile(*other.qtmovie_);
    if (other.r3dmovie_)
        r3dmovie_ = new R3DFile(*other.r3dmovie_);
}

std::string MovieRasterClip::path() const
{
    return FileLocations::expandPath(fileName_.getPath(SFN_FULL_PATH));
}

MovieRasterClip::Reader MovieRasterClip::readerInUse() const
{
    if (movieFile_ && movieFile_->isOpen())
        return OWN_;
    if (qtmovie_ && qtmovie_->valid())
        return QUICKTIME_;
    if (r3dmovie_ && r3dmovie_->isOpen())
        return R3D_;
    return NONE_;
}

bool MovieRasterClip::moviePicture(int& type, Extents& window) const
{
    switch (readerInUse()) {
    case OWN_:
        type = movieFile_->pixelType();
        window = movieFile_->extents();
        return true;
    case QUICKTIME_:
        type = qtmovie_->pixelType();
        window = qtmovie_->extents();
        return true;
    case R3D_:
        type = Pix::RGB16_;
        window = r3dmovie_->extents();
        return true;
    case NONE_:
        break;
    }
    return false;
}

void MovieRasterClip::replaceTemplate(int type, const Extents& window)
{
    const Raster* current = getRasterTemplate();
    if (current && current->pixelType() == type && sameExtents(current->extents(), window))
        return;
    std::unique_ptr<Raster> fresh(createRasterFromRect(name(), type, window, false));
    if (fresh)
        setRasterTemplate(*fresh);
}

void MovieRasterClip::setRateFromMovie(float rate)
{
    // NaN fails the comparison too and is taken as 1 with the slow rates.
    if (!(rate >= 1.0f))
        rate = 1.0f;
    if (FrameRate::instance().isStandardRate(rate)) {
        int first = 0, last = 0;
        getFrameRange(first, last);
        setTimecode(Timecode(unsigned(std::max(first, 0)), rate));
    } else {
        setFrameRate(rate);
    }
}

void MovieRasterClip::open(bool create)
{
    const std::string fullPath = path();
    if (create && !fullPath.empty() && fileName_.extension_.empty())
        fileName_.extension_ = OWN_EXTENSION;
    const Raster* description = getRasterTemplate();
    if (create && description) {
        const Extents window = description->extents();
        movieFile_ = new CorvatMovieFile(path(), &window, description->pixelType(), READ_MODE);
        return;
    }
    movieFile_ = new CorvatMovieFile(path(), nullptr, Pix::ANY_, READ_MODE);
    if (movieFile_->isOpen()) {
        setFrameRange(movieFile_->firstFrame(), movieFile_->lastFrame());
        replaceTemplate(movieFile_->pixelType(), movieFile_->extents());
        return;
    }
    delete movieFile_;
    movieFile_ = nullptr;

    if (serverReadsExtension(fileName_.extension_)) {
        qtmovie_ = new QuicktimeFile(path(), nullptr, QT_READ_CODEC, QT_READ_QUALITY, QT_READ_OPTIONS);
        if (qtmovie_->valid()) {
            int first = 0, last = -1;
            qtmovie_->getFrameRange(first, last);
            setFrameRange(first, last);
            replaceTemplate(qtmovie_->pixelType(), qtmovie_->extents());
            setRateFromMovie(qtmovie_->frameRate());
            return;
        }
        delete qtmovie_;
        qtmovie_ = nullptr;
    }

    r3dmovie_ = new R3DFile(path(), READ_MODE);
    if (r3dmovie_->isOpen()) {
        int first = 0, last = -1;
        r3dmovie_->getFrameRange(first, last);
        setFrameRange(first, last);
        replaceTemplate(Pix::RGB16_, r3dmovie_->extents());
        setRateFromMovie(r3dmovie_->frameRate());
        return;
    }
    delete r3dmovie_;
    r3dmovie_ = nullptr;
}

void MovieRasterClip::openLikeXML()
{
    movieFile_ = new CorvatMovieFile(path(), nullptr, Pix::ANY_, READ_MODE);
    if (movieFile_->isOpen()) {
        int first = 0, last = -1;
        getFrameRange(first, last);
        movieFile_->frameTable().setRange(first, last);
        return;
    }
    delete movieFile_;
    movieFile_ = nullptr;
    qtmovie_ = new QuicktimeFile(path(), nullptr, QT_READ_CODEC, QT_READ_QUALITY, QT_READ_OPTIONS);
    if (qtmovie_->valid())
        return;
    delete qtmovie_;
    qtmovie_ = nullptr;
    r3dmovie_ = new R3DFile(path(), READ_MODE);
    if (r3dmovie_->isOpen())
        return;
    delete r3dmovie_;
    r3dmovie_ = nullptr;
}

bool MovieRasterClip::ensureHandle()
{
    if (!movieFile_ || !movieFile_->isOpen())
        return false;
    if (movieHandle_.isOpen())
        return true;
    if (movieFile_->openHandle(movieHandle_, SharedFile::READ_WRITE | SharedFile::CREATE, 0666))
        return true;
    readOnly_ = true;
    return movieFile_->openHandle(movieHandle_, SharedFile::READ_ONLY, 0666);
}

int MovieRasterClip::modeFromFlags(int flags) const
{
    if (flags & READ_MODE_1_)
        return 1;
    if (flags & READ_MODE_2_)
        return 2;
    return 0;
}

bool MovieRasterClip::buildFromXML(const XMLElement& element)
{
    RasterClip::buildFromXML(element);
    closeAll();
    if (const XMLElement* name = element.findChild("filename", 0)) {
        fileName_.setPath(fileNameForXML(name->getValue(), false));
        openLikeXML();
    }
    return true;
}

XMLElement* MovieRasterClip::getXML() const
{
    XMLElement* element = RasterClip::getXML();
    element->addChild(new XMLElement("filename", fileNameForXML(fileName_.getPath(SFN_FULL_PATH), true)));
    return element;
}

RasterClip* MovieRasterClip::clone() const
{
    return new MovieRasterClip(*this);
}

const std::string& MovieRasterClip::typeName() const
{
    return TYPE_NAME;
}

bool MovieRasterClip::isType(const Clip* clip)
{
    return clip && clip->typeName() == TYPE_NAME;
}

bool MovieRasterClip::frameValid(int frame) const
{
    switch (readerInUse()) {
    case OWN_:
        return movieFile_->frameValid(frame);
    case QUICKTIME_:
        return qtmovie_->frameValid(frame);
    case R3D_:
        return r3dmovie_->frameValid(frame);
    case NONE_:
        break;
    }
    return false;
}

bool MovieRasterClip::rasterMemorySize(const Raster& raster, int& bytes) const
{
    if (readerInUse() == OWN_) {
        bytes = movieFile_->frameBytes(0);
        return true;
    }
    return RasterClip::rasterMemorySize(raster, bytes);
}

bool MovieRasterClip::valid() const
{
    return readerInUse() != NONE_;
}

bool MovieRasterClip::empty() const
{
    if (qtmovie_ || r3dmovie_)
        return false;
    if (!movieFile_)
        return true;
    return movieFile_->isEmpty();
}

Raster* MovieRasterClip::rasterTemplate(int frame) const
{
    int type = Pix::ANY_;
    Extents window;
    if (moviePicture(type, window))
        return createRasterFromRect(name(), type, window, false);
    return RasterClip::rasterTemplate(frame);
}

int MovieRasterClip::pixelType() const
{
    int type = Pix::ANY_;
    Extents window;
    if (moviePicture(type, window))
        return type;
    return RasterClip::pixelType();
}

SequenceFileName MovieRasterClip::getFileName() const
{
    return fileName_;
}

bool MovieRasterClip::setFileName(const SequenceFileName& file)
{
    RasterClip::setFileName(file);
    if (!getPreProcInfo().renders.empty())
        return true;
    closeAll();
    fileName_ = file;
    openLikeXML();
    return true;
}

RasterClip::AttributeMap MovieRasterClip::getSourceAttributes(int frame) const
{
    AttributeMap attributes = RasterClip::getSourceAttributes(frame);
    const std::string source = getSourceMaterial();
    if (!isQuicktime() && !isR3D() && !source.empty()) {
        // An own-format movie made from image files describes each frame
        // with the attributes of the matching file.
        FileRasterClip files(SequenceFileName(source, true), frame, frame, std::string());
        if (files.fileFormat())
            for (const auto& [key, value] : files.getSourceAttributes(frame))
                attributes[key] = value;
    }
    if (isR3D()) {
        std::map<std::string, std::string> values;
        r3dmovie_->getMetadata(values, frame);
        for (const auto& [key, value] : values)
            attributes[key] = value;
    }
    return attributes;
}

void MovieRasterClip::refresh()
{
    switch (readerInUse()) {
    case QUICKTIME_:
        qtmovie_->refresh();
        return;
    case R3D_:
        return;
    case OWN_:
        movieFile_->refreshHeader();
        return;
    case NONE_:
        break;
    }
    delete movieFile_;
    movieFile_ = nullptr;
    open(false);
}

void MovieRasterClip::sync()
{
    if (movieFile_ && movieFile_->isOpen() && movieFile_->isModified())
        movieFile_->syncHeader(movieHandle_);
}

bool MovieRasterClip::reserveFrames(int first, int last)
{
    if (readOnly_ || !ensureHandle() || readOnly_)
        return false;
    if (movieFile_->reserveFrames(first, last, movieHandle_) != CorvatMovieFile::OK_)
        return false;
    extendFrameRange(first);
    extendFrameRange(last);
    return true;
}

bool MovieRasterClip::removeFrames(int first, int last)
{
    if (readOnly_ || !movieFile_ || !movieFile_->isOpen())
        return false;
    movieFile_->removeFrames(first, last);
    setFrameRange(movieFile_->firstFrame(), movieFile_->lastFrame());
    return true;
}

bool MovieRasterClip::readRaster(int frame, Raster& raster, int flags)
{
    const Reader reader = readerInUse();
    if (reader == NONE_) {
        ErrorRaster::render(raster, ErrorRaster::MEDIA_MISSING_);
        return false;
    }
    bool cached = false;
    if (!(flags & READ_UNPROCESSED_)) {
        for (int index = currentMetaDataLayer(); index >= 0 && !cached; --index) {
            const MetaData* layer = getMetaData(index);
            cached = layer && layer->isCached(frame);
        }
    }
    // A layer that caches the frame supplies it through the layers below.
    if (cached) {
        applyMetaData(frame, raster, flags, UniqueId());
        if (flags & READ_CINEON_TO_LINEAR_)
            raster.logToLinear();
        return true;
    }
    int type = Pix::ANY_;
    Extents window;
    moviePicture(type, window);
    std::unique_ptr<Raster> temporary;
    const bool ownFormat = reader == OWN_;
    if (!sameExtents(window, raster.extents()) || (ownFormat && type != raster.pixelType()))
        temporary.reset(createRasterFromRect("temporary read raster", ownFormat ? type : raster.pixelType(), window,
                                             true));
    Raster* target = temporary ? temporary.get() : &raster;
    bool read = false;
    if (target->hasPixels() || target->allocate()) {
        switch (reader) {
        case OWN_:
            read = movieFile_->frameValid(frame) && ensureHandle() &&
                   movieFile_->readFrame(frame, modeFromFlags(flags), target->data(), movieHandle_) == 0;
            break;
        case QUICKTIME_:
            read = qtmovie_->frameValid(frame) && qtmovie_->readRaster(frame, *target);
            break;
        case R3D_:
            read = r3dmovie_->frameValid(frame) && r3dmovie_->readRaster(frame, *target);
            break;
        case NONE_:
            break;
        }
    }
    if (!read) {
        ErrorRaster::render(raster, ErrorRaster::FRAME_MISSING_);
        if (flags & READ_STOP_ON_FAILURE_) {
            if (flags & READ_CINEON_TO_LINEAR_)
                raster.logToLinear();
            return false;
        }
    } else if (temporary) {
        const Extents& wanted = raster.extents();
        const Extents& held = temporary->extents();
        if (wanted.x0 >= held.x0 && wanted.x1 <= held.x1 && wanted.y0 >= held.y0 && wanted.y1 <= held.y1)
            raster.copyRect(*temporary, wanted, wanted);
    }
    temporary.reset();
    applyMetaData(frame, raster, flags, UniqueId());
    if (flags & READ_CINEON_TO_LINEAR_)
        raster.logToLinear();
    return read;
}

bool MovieRasterClip::writeRaster(int frame, const Raster& raster, int flags, const AttributeMap&)
{
    if (readOnly_)
        return false;
    const Reader reader = readerInUse();
    if (reader == NONE_)
        return RasterClip::writeRaster(frame, raster, flags, AttributeMap());
    // The handle decides write protection before anything is transferred.
    if (reader == OWN_ && (!ensureHandle() || readOnly_))
        return false;
    int type = Pix::ANY_;
    Extents window;
    moviePicture(type, window);
    std::unique_ptr<Raster> temporary;
    if (type != raster.pixelType() || !sameExtents(window, raster.extents())) {
        temporary.reset(createRasterFromRect("temporary write raster", type, window, true));
        if (temporary && temporary->hasPixels()) {
            const Extents& given = raster.extents();
            if (window.x0 >= given.x0 && window.x1 <= given.x1 && window.y0 >= given.y0 && window.y1 <= given.y1)
                temporary->copyRect(raster, window, window);
        }
    }
    const Raster* source = temporary ? temporary.get() : &raster;
    bool written = false;
    if (!temporary || temporary->hasPixels()) {
        switch (reader) {
        case OWN_:
            written = movieFile_->writeFrame(frame, modeFromFlags(flags), source->data(), movieHandle_) == 0;
            break;
        case QUICKTIME_:
            written = qtmovie_->writeRaster(frame, *source);
            break;
        case R3D_:
        case NONE_:
            break;
        }
    }
    temporary.reset();
    extendFrameRange(frame);
    return written;
}

int64_t MovieRasterClip::accessTime(int) const
{
    if (r3dmovie_)
        return r3dmovie_->accessTime();
    if (qtmovie_)
        return qtmovie_->accessTime();
    return statTime(movieHandle_, 0);
}

int64_t MovieRasterClip::createTime(int) const
{
    if (r3dmovie_)
        return r3dmovie_->createTime();
    if (qtmovie_)
        return qtmovie_->createTime();
    return statTime(movieHandle_, 1);
}

int64_t MovieRasterClip::modifyTime(int) const
{
    if (r3dmovie_)
        return r3dmovie_->modifyTime();
    if (qtmovie_)
        return qtmovie_->modifyTime();
    return statTime(movieHandle_, 2);
}

bool MovieRasterClip::recreate()
{
    if (valid())
        return false;
    KV_ASSERT((qtmovie_ == NULL) && (r3dmovie_ == NULL));
    delete movieFile_;
    movieFile_ = nullptr;
    if (const Raster* description = getRasterTemplate()) {
        const Extents window = description->extents();
        movieFile_ = new CorvatMovieFile(path(), &window, description->pixelType(), READ_MODE);
    }
    int first = 0, last = -1;
    getFrameRange(first, last);
    reserveFrames(first, last);
    return true;
}

bool MovieRasterClip::isQuicktime() const
{
    return qtmovie_ && qtmovie_->valid();
}

int MovieRasterClip::getQuicktimeCodec() const
{
    return isQuicktime() ? qtmovie_->codec() : 0;
}

bool MovieRasterClip::isR3D() const
{
    return r3dmovie_ && r3dmovie_->isOpen();
}
