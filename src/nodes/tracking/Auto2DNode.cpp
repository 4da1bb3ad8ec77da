#include "nodes/tracking/Auto2DNode.h"

#include "geometry/TextNumbers.h"
#include "metadata/MetaDataFileName.h"
#include "nodes/tracking/engine/TrackClip.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "tree/SceneObject.h"
#include "utils/ApplicationLog.h"
#include "utils/DamagedFileKeeper.h"
#include "utils/FileLocations.h"
#include "utils/DataFileReader.h"
#include "utils/DataFileWriter.h"
#include "utils/FolderContainment.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/XMLElement.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

const char* const Auto2DNode::TYPE_STRING_ = "Auto2D";

namespace {

const char kHeader[] = "#Auto2DNode\n";
// The smallest track record: name length, two flags, the colour, the id's
// length and the data-block count. Bounds a damaged track count.
constexpr uint64_t kMinTrackRecordBytes = 4 + 1 + 1 + 12 + 4 + 4;
constexpr unsigned kWriteBufferSize = 1024 * 1024;

std::mutex& backgroundRunMutex()
{
    static std::mutex mutex;
    return mutex;
}

Auto2DNode::BackgroundRun& backgroundRun()
{
    static Auto2DNode::BackgroundRun run;
    return run;
}

std::string decimal(long long value)
{
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The whole text (blanks around it allowed) as one decimal integer.
bool parseInteger(const std::string& text, long long& value)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r'))
        --end;
    if (begin < end && *begin == '+')
        ++begin;
    long long parsed = 0;
    const auto result = std::from_chars(begin, end, parsed);
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    value = parsed;
    return true;
}

bool parseInt(const std::string& text, int& value)
{
    long long parsed = 0;
    if (!parseInteger(text, parsed) || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = int(parsed);
    return true;
}

// Older files wrote frames unsigned: -1 came out as 4294967295.
bool parseFrame(const std::string& text, int& value)
{
    long long parsed = 0;
    if (!parseInteger(text, parsed) || parsed < INT32_MIN || parsed > UINT32_MAX)
        return false;
    value = int(int32_t(uint32_t(int64_t(parsed) & 0xffffffffLL)));
    return true;
}

// Several integers separated by blanks; all must be there.
bool parseInts(const std::string& text, int* values, int count)
{
    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n'))
            ++pos;
        const size_t start = pos;
        while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t' && text[pos] != '\n')
            ++pos;
        if (start == pos || !parseInt(text.substr(start, pos - start), values[i]))
            return false;
    }
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
        ++pos;
    return pos == text.size();
}

bool parseFloat(const std::string& text, float& value)
{
    float parsed = 0.0f;
    if (cScan(text, "%f", &parsed) != 1)
        return false;
    value = parsed;
    return true;
}

void addChild(XMLElement* element, const char* name, const std::string& text)
{
    element->addChild(new XMLElement(name, text));
}

// Integer ceiling of a * b / c for c > 0.
int64_t ceilQuotient(int64_t a, int64_t b, int64_t c)
{
    const int64_t n = a * b;
    return n >= 0 ? (n + c - 1) / c : n / c;
}

bool isUnset(const IntRectangle& r)
{
    return r.xmin == INT32_MIN && r.xmax == INT32_MIN && r.ymin == INT32_MIN && r.ymax == INT32_MIN;
}

} // namespace

Auto2DNode::Auto2DNode(const std::string& name)
    : TrackingTreeNode(name)
{
    setNumPorts(1, 1);
    resetParameters();
    newFileName();
    countId_ = UniqueId::createRandom();
}

Auto2DNode::Auto2DNode(const Auto2DNode& other, bool withoutData)
    : TrackingTreeNode(other, withoutData)
{
    copySettings(other);
    countId_ = other.countId_;
    if (!withoutData)
        copyTracks(other);
}

Auto2DNode::~Auto2DNode()
{
    deleteAllTrackers();
}

void Auto2DNode::copySettings(const Auto2DNode& other)
{
    channels_ = other.channels_;
    window_ = other.window_;
    search_[0] = other.search_[0];
    search_[1] = other.search_[1];
    stereo_[0] = other.stereo_[0];
    stereo_[1] = other.stereo_[1];
    candidate_ = other.candidate_;
    target_ = other.target_;
    select_ = other.select_;
    sep_ = other.sep_;
    fail_ = other.fail_;
    minLength_ = other.minLength_;
    illum_ = other.illum_;
    blur_ = other.blur_;
    consistency_ = other.consistency_;
    predict_ = other.predict_;
    spread_ = other.spread_;
    guided_ = other.guided_;
    scale_ = other.scale_;
    proxy_ = other.proxy_;
    mode_ = other.mode_;
    deform_ = other.deform_;
    back_ = other.back_;
    roi_ = other.roi_;
    startFrame_ = other.startFrame_;
    endFrame_ = other.endFrame_;
    cancelRequest_.store(other.cancelRequest_.load());
    fileName_ = other.fileName_;
    currentId_ = other.currentId_;
    newId_ = other.newId_;
    newName_ = other.newName_;
}

void Auto2DNode::copyTracks(const Auto2DNode& other)
{
    trackers_.reserve(other.trackers_.size());
    for (const UserTrack* track : other.trackers_)
        trackers_.push_back(track->clone());
    skipFrame_ = other.skipFrame_;
}

std::string Auto2DNode::nodeType() const
{
    return TYPE_STRING_;
}

std::string Auto2DNode::displayName() const
{
    return "Auto Track";
}

Auto2DNode* Auto2DNode::clone(bool light) const
{
    return new Auto2DNode(*this, light);
}

Auto2DNode* Auto2DNode::copyWithoutData() const
{
    return new Auto2DNode(*this, true);
}

Auto2DNode* Auto2DNode::duplicate() const
{
    Auto2DNode* node = new Auto2DNode(*this, false);
    node->newFileName();
    node->writeFiles();
    return node;
}

void Auto2DNode::copyFrom(const TrackingTreeNode& other)
{
    TrackingTreeNode::copyFrom(other);
    const auto* source = dynamic_cast<const Auto2DNode*>(&other);
    if (!source || source == this)
        return;
    copySettings(*source);
    deleteAllTrackers();
    copyTracks(*source);
    countId_ = source->countId_;
    writeFiles();
}

void Auto2DNode::resetParameters()
{
    channels_ = 7;
    window_ = -1;
    search_[0] = search_[1] = -1;
    stereo_[0] = stereo_[1] = -1;
    candidate_ = 60;
    target_ = 40;
    select_ = 0.2f;
    sep_ = 0;
    fail_ = 0.7f;
    minLength_ = 5;
    illum_ = false;
    blur_ = false;
    consistency_ = 1;
    predict_ = false;
    spread_ = true;
    guided_ = true;
    scale_ = 0;
    proxy_ = 0;
    mode_ = 0;
    deform_ = 0;
    back_ = true;
}

void Auto2DNode::setClipDefaults(const TrackClip& clip)
{
    if (window_ < 0 || search_[0] < 0 || search_[1] < 0 || stereo_[0] < 0 || stereo_[1] < 0) {
        const Extents extents = clip.getTrackImageExtents();
        const int64_t width = int64_t(extents.x1) - int64_t(extents.x0) + 1;
        int64_t window = std::clamp<int64_t>(ceilQuotient(width, 15, 720), 7, 21);
        if (window % 2 == 0)
            ++window;
        const int64_t search = std::clamp<int64_t>(ceilQuotient(width, 20, 720), 3, INT32_MAX);
        const int64_t stereoX = std::clamp<int64_t>(ceilQuotient(width, 100, 1920), 3, INT32_MAX);
        const int64_t stereoY = std::max<int64_t>(3, ceilQuotient(stereoX, 1, 4));
        window_ = int(window);
        search_[0] = search_[1] = int(search);
        stereo_[0] = int(stereoX);
        stereo_[1] = int(stereoY);
    }
    int first = -1;
    int last = -1;
    clip.getTrackFrameRange(first, last);
    const int64_t frames = std::max<int64_t>(3, int64_t(last) - int64_t(first) + 1);
    if (frames < minLength_)
        minLength_ = int(frames);
}

void Auto2DNode::newFileName()
{
    UniqueId id;
    fileName_ = createMetaDataFileName(id);
}

void Auto2DNode::applyTrackingParameters(UserTrackData* data) const
{
    if (!data)
        return;
    // The stereo search's settings, with the light and shape compensation
    // that only the search along a track makes.
    TrackingParams params = stereoSearchParams();
    params.illum = illum_;
    params.deform = deform_;
    data->trackingParams_ = params;
    data->setSearchWindow(FloatRectangle(float(-search_[0]), float(search_[0]), float(-search_[1]), float(search_[1])),
                          true);
    const float half = float(window_) * 0.5f;
    data->setPatternWindow(FloatRectangle(-half, half, -half, half), true);
}

UserTrack* Auto2DNode::createTracker(int number, float red, float green, float blue) const
{
    auto* track = new UserTrack(cFormat("Auto%06d", number), true);
    track->pointColour_[0] = red;
    track->pointColour_[1] = green;
    track->pointColour_[2] = blue;
    return track;
}

UserTrackData* Auto2DNode::initTrackerData(UserTrack* track, const TrackClip* clip, int first, int last, double x,
                                           double y) const
{
    if (!track || !clip)
        return nullptr;
    UserTrackData* data = track->createTrackData(*clip, 1.0f, 1.0f);
    if (!data)
        return nullptr;
    applyTrackingParameters(data);
    data->setStartFrame(first);
    data->setEndFrame(last);
    data->setKey(first, 2, Point2(x, y), 1.0f, Vector3(0.0, 0.0, 0.0));
    return data;
}

int Auto2DNode::getMaxAutoNumber() const
{
    int largest = 0;
    for (const UserTrack* track : trackers_) {
        const std::string& name = track->getName();
        if (name.size() != 10 || name.compare(0, 4, "Auto") != 0)
            continue;
        int number = 0;
        if (cScan(name, "Auto%06d", &number) == 1 && number > largest)
            largest = number;
    }
    return largest;
}

UserTrack* Auto2DNode::findTracker(const std::string& name) const
{
    for (UserTrack* track : trackers_) {
        if (track->getName() == name)
            return track;
    }
    return nullptr;
}

void Auto2DNode::addTracker(UserTrack* track)
{
    if (track)
        trackers_.push_back(track);
}

void Auto2DNode::addTrackers(const std::vector<UserTrack*>& tracks)
{
    for (UserTrack* track : tracks)
        addTracker(track);
}

bool Auto2DNode::deleteTracker(const UniqueId& id)
{
    for (size_t i = 0; i < trackers_.size(); ++i) {
        if (trackers_[i]->getId() == id)
            return deleteTracker(int(i));
    }
    return false;
}

bool Auto2DNode::deleteTracker(int index)
{
    if (index < 0 || size_t(index) >= trackers_.size())
        return false;
    delete trackers_[size_t(index)];
    trackers_.erase(trackers_.begin() + index);
    return true;
}

void Auto2DNode::deleteAllTrackers()
{
    for (UserTrack* track : trackers_)
        delete track;
    std::vector<UserTrack*>().swap(trackers_);
}

bool Auto2DNode::isSkippedFrame(int frame) const
{
    return std::find(skipFrame_.begin(), skipFrame_.end(), frame) != skipFrame_.end();
}

void Auto2DNode::addSkipFrame(int frame)
{
    if (!isSkippedFrame(frame))
        skipFrame_.push_back(frame);
}

void Auto2DNode::removeSkipFrame(int frame)
{
    const auto last = std::find(skipFrame_.rbegin(), skipFrame_.rend(), frame);
    if (last != skipFrame_.rend())
        skipFrame_.erase(std::next(last).base());
}

void Auto2DNode::outputInvalidated()
{
    roi_ = IntRectangle();
}

void Auto2DNode::setBackgroundRun(BackgroundRun run)
{
    std::lock_guard<std::mutex> lock(backgroundRunMutex());
    backgroundRun() = std::move(run);
}

void Auto2DNode::runInBackground(BackgroundProgressReceiver* receiver)
{
    TrackingTreeNode::runInBackground(receiver);
    BackgroundRun run;
    {
        std::lock_guard<std::mutex> lock(backgroundRunMutex());
        run = backgroundRun();
    }
    if (!run) {
        autoTrack(nullptr, nullptr, false);
        return;
    }
    run(*this);
}

void Auto2DNode::cancelInBackground()
{
    TrackingTreeNode::cancelInBackground();
    cancelRequest_.store(true);
}

XMLElement* Auto2DNode::getXML() const
{
    XMLElement* element = TrackingTreeNode::getXML();
    if (!element)
        return nullptr;
    element->setAttribute("type", nodeType());
    addChild(element, "channels", decimal(channels_));
    addChild(element, "countId", countId_.toString());
    addChild(element, "currentId", currentId_.toString());
    addChild(element, "newId", newId_.toString());
    addChild(element, "newName", newName_);
    if (window_ > 0)
        addChild(element, "window", decimal(window_));
    if (search_[0] > 0 && search_[1] > 0)
        addChild(element, "search", decimal(search_[0]) + " " + decimal(search_[1]));
    if (stereo_[0] > 0 && stereo_[1] > 0)
        addChild(element, "stereo", decimal(stereo_[0]) + " " + decimal(stereo_[1]));
    addChild(element, "illum", illum_ ? "1" : "0");
    addChild(element, "blur", blur_ ? "1" : "0");
    addChild(element, "consistency", decimal(consistency_));
    addChild(element, "predict", predict_ ? "1" : "0");
    addChild(element, "spread", spread_ ? "1" : "0");
    addChild(element, "guided", guided_ ? "1" : "0");
    addChild(element, "fail", cFormat("%g", double(fail_)));
    addChild(element, "select", cFormat("%g", double(select_)));
    addChild(element, "sep", decimal(sep_));
    addChild(element, "minLength", decimal(minLength_));
    addChild(element, "candidate", decimal(candidate_));
    addChild(element, "target", decimal(target_));
    addChild(element, "startFrame", decimal(startFrame_));
    addChild(element, "endFrame", decimal(endFrame_));
    addChild(element, "proxy", decimal(proxy_));
    addChild(element, "mode", decimal(mode_));
    addChild(element, "deform", decimal(deform_));
    addChild(element, "back", back_ ? "1" : "0");
    if (!isUnset(roi_))
        addChild(element, "roi",
                 decimal(roi_.xmin) + " " + decimal(roi_.xmax) + " " + decimal(roi_.ymin) + " " + decimal(roi_.ymax));
    addChild(element, "scale", decimal(scale_));
    addChild(element, "fileName", fileName_.getPath(SFN_FULL_PATH));
    for (int frame : skipFrame_)
        addChild(element, "skipFrame", decimal(frame));
    return element;
}

bool Auto2DNode::setXML(const XMLElement& element)
{
    deleteAllTrackers();
    resetParameters();
    roi_ = IntRectangle();
    startFrame_ = endFrame_ = -1;
    currentId_ = UniqueId();
    newId_ = UniqueId();
    newName_ = "Unnamed";
    skipFrame_.clear();

    if (!element.hasAttribute("type") || element.getAttribute("type") != nodeType() ||
        !TrackingTreeNode::setXML(element))
        return false;

    bool readData = false;
    for (int i = 0; i < element.getNumChildren(); ++i) {
        const XMLElement* child = element.getChild(i);
        if (!child)
            continue;
        const std::string& name = child->getName();
        const std::string& text = child->getValue();
        auto flag = [&](bool& member) { member = text == "1"; };
        auto integer = [&](int& member) { parseInt(text, member); };
        auto id = [&](UniqueId& member) { member.setFromString(text); };
        if (name == "channels")
            integer(channels_);
        else if (name == "countId")
            id(countId_);
        else if (name == "currentId")
            id(currentId_);
        else if (name == "newId")
            id(newId_);
        else if (name == "newName")
            newName_ = text;
        else if (name == "window")
            integer(window_);
        else if (name == "search") {
            int values[2];
            if (parseInts(text, values, 2))
                std::copy(values, values + 2, search_);
        } else if (name == "stereo") {
            int values[2];
            if (parseInts(text, values, 2))
                std::copy(values, values + 2, stereo_);
        } else if (name == "illum")
            flag(illum_);
        else if (name == "blur")
            flag(blur_);
        else if (name == "consistency")
            integer(consistency_);
        else if (name == "predict")
            flag(predict_);
        else if (name == "spread")
            flag(spread_);
        else if (name == "guided")
            flag(guided_);
        else if (name == "fail")
            parseFloat(text, fail_);
        else if (name == "select")
            parseFloat(text, select_);
        else if (name == "sep")
            integer(sep_);
        else if (name == "minLength")
            integer(minLength_);
        else if (name == "candidate")
            integer(candidate_);
        else if (name == "target")
            integer(target_);
        else if (name == "startFrame")
            integer(startFrame_);
        else if (name == "endFrame")
            integer(endFrame_);
        else if (name == "proxy")
            integer(proxy_);
        else if (name == "mode")
            integer(mode_);
        else if (name == "deform")
            integer(deform_);
        else if (name == "back")
            flag(back_);
        else if (name == "roi") {
            int values[4];
            if (parseInts(text, values, 4))
                roi_ = IntRectangle(values[0], values[1], values[2], values[3]);
        } else if (name == "scale")
            integer(scale_);
        else if (name == "fileName") {
            const SequenceFileName stored(text, false);
            const std::string expanded = FileLocations::expandPath(stored.getPath(SFN_FULL_PATH));
            const std::string folder = FileLocations::expandPath("project:/metadata");
            if (isInsideFolder(expanded, folder)) {
                fileName_ = stored;
                readData = true;
            } else {
                newFileName();
                ApplicationLog::log("Error: " + getName() + ": the data file name \"" + text +
                                    "\" of the project lies outside project:/metadata and is not used; the node's "
                                    "tracks go to " +
                                    fileName_.getPath(SFN_FULL_PATH));
            }
        } else if (name == "skipFrame") {
            int frame = 0;
            if (parseFrame(text, frame))
                skipFrame_.push_back(frame);
        }
    }
    // The data file is read once, after the last "fileName".
    if (readData)
        readFiles();
    return true;
}

SceneObject* Auto2DNode::modifySceneObject(int port) const
{
    SceneObject* object = TrackingTreeNode::modifySceneObject(port);
    if (!object)
        return nullptr;
    if (!newId_.isNil() && currentId_ == newId_)
        object->setGroup(newName_, newId_);
    const UniqueId viewId = object->getViewId(0);
    for (const UserTrack* track : trackers_) {
        if (track->data_.empty())
            continue;
        UserTrack* copy = track->clone();
        copy->setGroup(currentId_);
        if (copy->keepTrackData(viewId))
            object->addTracker(copy);
        else
            delete copy;
    }
    return object;
}

std::string Auto2DNode::dataFilePath(const char* action) const
{
    const std::string stored = fileName_.getPath(SFN_FULL_PATH);
    const std::string expanded = FileLocations::expandPath(stored);
    if (isInsideFolder(expanded, FileLocations::expandPath("project:/metadata")))
        return expanded;
    ApplicationLog::log("Error: " + getName() + ": not " + action + " the data file " + stored +
                        ", which lies outside project:/metadata");
    return std::string();
}

bool Auto2DNode::writeFiles()
{
    if (trackers_.empty()) {
        unlinkFiles();
        return !fileName_.exists();
    }
    std::string path = dataFilePath("writing");
    if (path.empty()) {
        newFileName();
        path = dataFilePath("writing");
        if (path.empty())
            return false;
    }
    const std::string failed = "Error: " + getName() + ": cannot write the data file " + path + ": ";
    if (!fileName_.makeDirectory(true)) {
        ApplicationLog::log(failed + "its folder cannot be made (" + std::strerror(errno) + ")");
        return false;
    }
    DataFileWriter writer(path);
    if (writer.open(kHeader, kWriteBufferSize)) {
        IOWriteBuffer& buffer = writer.buffer();
        buffer.putInt(FILE_VERSION_);
        buffer.putInt(0);
        buffer.putInt(0);
        buffer.putInt(int32_t(trackers_.size()));
        for (const UserTrack* track : trackers_)
            track->write(buffer);
        if (writer.commit())
            return true;
    }
    ApplicationLog::log(failed + writer.errorString());
    return false;
}

void Auto2DNode::keepDamagedFile(const std::string& path, const std::string& problem)
{
    ApplicationLog::log("Error: " + getName() + ": the data file " + path + " " + problem + "; " +
                        decimal(static_cast<long long>(trackers_.size())) + " tracks read before it are kept");
    if (!DamagedFileKeeper::keep(path, problem)) {
        newFileName();
        ApplicationLog::log(getName() + ": the node's tracks go to " + fileName_.getPath(SFN_FULL_PATH));
    }
}

bool Auto2DNode::readFiles()
{
    deleteAllTrackers();
    const std::string path = dataFilePath("reading");
    if (path.empty())
        return false;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 && errno == ENOENT)
        return false;
    std::string problem;
    {
        DataFileReader reader;
        if (!reader.open(path, kHeader)) {
            problem = "cannot be read (" + reader.errorString() + ")";
        } else {
            IOReadBuffer& buffer = reader.buffer();
            const int32_t version = buffer.getInt();
            buffer.getInt();
            buffer.getInt();
            if (buffer.failed())
                problem = "ends inside its header";
            else if (version > FILE_VERSION_ || version < 0)
                problem = "has version " + decimal(version) + ", which this program cannot read (newest " +
                          decimal(FILE_VERSION_) + ")";
            int32_t count = 0;
            if (problem.empty()) {
                count = buffer.getCount(kMinTrackRecordBytes);
                if (count < 0)
                    problem = "holds a track count larger than the file";
            }
            for (int32_t i = 0; problem.empty() && i < count; ++i) {
                std::string recordError;
                auto track = std::make_unique<UserTrack>(buffer, version, &recordError);
                if (buffer.failed()) {
                    problem = "holds a broken record of track " + decimal(i + 1) + " of " + decimal(count) + " (" +
                              recordError + ")";
                    break;
                }
                trackers_.push_back(track.release());
            }
        }
    }
    if (!problem.empty()) {
        keepDamagedFile(path, problem);
        return false;
    }
    return true;
}

bool Auto2DNode::unlinkFiles()
{
    const std::string path = dataFilePath("deleting");
    if (path.empty())
        return false;
    const bool deleted = SequenceFileName(path, false).deleteFile();
    ApplicationLog::log("unlink " + getName() + " [" + path + "] = " + (deleted ? "1" : "0"));
    return deleted;
}
