#include "tree/TrackingTreeNode.h"

#include "tree/BackgroundProgressReceiver.h"
#include "clips/RasterClip.h"
#include "tree/SceneObject.h"
#include "utils/ApplicationLog.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// More ports than any node type has: a larger count is a damaged element.
constexpr int MAX_PORTS = 64;

std::string numberText(float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

template <class T>
bool parseNumber(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

} // namespace

TrackingTreeNode::TrackingTreeNode(const std::string& name) : name_(name) {}

TrackingTreeNode::TrackingTreeNode(const TrackingTreeNode& other, bool)
    : UniqueLabel(other),
      name_(other.name_),
      groundSize_(other.groundSize_),
      maskShapes_(other.maskShapes_),
      numInputs_(other.numInputs_),
      numOutputs_(other.numOutputs_),
      inputClips_(other.inputClips_),
      inputScenes_(other.inputScenes_),
      inputROIs_(other.inputROIs_),
      inputRanges_(other.inputRanges_)
{
}

TrackingTreeNode::~TrackingTreeNode() = default;

void TrackingTreeNode::copyFrom(const TrackingTreeNode& other)
{
    name_ = other.name_;
    groundSize_ = other.groundSize_;
    maskShapes_ = other.maskShapes_;
    setNumPorts(other.numInputs_, other.numOutputs_);
}

XMLElement* TrackingTreeNode::getXML() const
{
    auto* element = new XMLElement(ELEMENT_NAME_);
    element->setAttribute("type", nodeType());
    element->setAttribute("id", getIdString());
    element->setAttribute("name", name_);
    element->addChild(new XMLElement("groundSize", numberText(groundSize_)));
    element->addChild(new XMLElement("inputs", std::to_string(numInputs_)));
    element->addChild(new XMLElement("outputs", std::to_string(numOutputs_)));
    for (const UniqueId& shape : maskShapes_)
        element->addChild(new XMLElement("maskShape", shape.toString()));
    return element;
}

bool TrackingTreeNode::setXML(const XMLElement& element)
{
    const std::string where = "Tracking node element";
    if (element.getName() != ELEMENT_NAME_ || element.getAttribute("type") != nodeType()) {
        ApplicationLog::log(where + " of type \"" + element.getAttribute("type") + "\" refused by a node of type \"" +
                            nodeType() + "\"");
        return false;
    }
    // Everything is read into locals first, so a refused element changes
    // nothing.
    UniqueId id;
    if (id.setFromString(element.getAttribute("id")) != 0) {
        ApplicationLog::log(where + ": bad id \"" + element.getAttribute("id") + "\"");
        return false;
    }
    float groundSize = groundSize_;
    int inputs = numInputs_;
    int outputs = numOutputs_;
    std::vector<UniqueId> shapes;
    for (int i = 0; i < element.getNumChildren(); ++i) {
        const XMLElement* child = element.getChild(i);
        const std::string& name = child->getName();
        const std::string& text = child->getValue();
        bool good = true;
        if (name == "groundSize") {
            good = parseNumber(text, groundSize) && std::isfinite(groundSize);
        } else if (name == "inputs") {
            good = parseNumber(text, inputs) && inputs >= 0 && inputs <= MAX_PORTS;
        } else if (name == "outputs") {
            good = parseNumber(text, outputs) && outputs >= 0 && outputs <= MAX_PORTS;
        } else if (name == "maskShape") {
            UniqueId shape;
            good = shape.setFromString(text) == 0;
            shapes.push_back(shape);
        }
        if (!good) {
            ApplicationLog::log(where + ": bad " + name + " \"" + text + "\"");
            return false;
        }
    }
    setId(id);
    name_ = element.getAttribute("name");
    groundSize_ = groundSize;
    maskShapes_ = std::move(shapes);
    setNumPorts(inputs, outputs);
    return true;
}

void TrackingTreeNode::setNumPorts(int inputs, int outputs)
{
    numInputs_ = inputs;
    numOutputs_ = outputs;
    inputClips_.resize(size_t(std::max(inputs, 0)), nullptr);
    inputScenes_.resize(size_t(std::max(inputs, 0)), nullptr);
    inputROIs_.resize(size_t(std::max(inputs, 0)), Extents());
    inputRanges_.resize(size_t(std::max(inputs, 0)), std::pair<int, int>(-1, -1));
}

bool TrackingTreeNode::canAddInputs() const
{
    return false;
}

bool TrackingTreeNode::addInputs(int n)
{
    if (n <= 0 || !canAddInputs() || numInputs_ + n > MAX_PORTS)
        return false;
    setNumPorts(numInputs_ + n, numOutputs_ + n);
    return true;
}

Extents TrackingTreeNode::getROI(int port) const
{
    if (port < 0 || port >= numInputs_)
        return Extents();
    if (size_t(port) < inputROIs_.size() && inputROIs_[size_t(port)].x0 != INT32_MIN)
        return inputROIs_[size_t(port)];
    if (const RasterClip* clip = getNodeRasterClip(port))
        return clip->getTrackImageExtents();
    return Extents();
}

void TrackingTreeNode::setInputROI(int port, const Extents& roi)
{
    if (port < 0 || port >= numInputs_)
        return;
    inputROIs_.resize(size_t(numInputs_), Extents());
    inputROIs_[size_t(port)] = roi;
}

bool TrackingTreeNode::getInputFrameRange(int port, int& first, int& last) const
{
    first = last = -1;
    if (port < 0 || port >= numInputs_)
        return false;
    if (size_t(port) < inputRanges_.size() && inputRanges_[size_t(port)].first >= 0) {
        first = inputRanges_[size_t(port)].first;
        last = inputRanges_[size_t(port)].second;
        return true;
    }
    if (const RasterClip* clip = getNodeRasterClip(port)) {
        clip->getFrameRange(first, last);
        return first >= 0 && last >= first;
    }
    return false;
}

void TrackingTreeNode::setInputFrameRange(int port, int first, int last)
{
    if (port < 0 || port >= numInputs_)
        return;
    inputRanges_.resize(size_t(numInputs_), std::pair<int, int>(-1, -1));
    inputRanges_[size_t(port)] = (first >= 0 && last >= first) ? std::pair<int, int>(first, last)
                                                                 : std::pair<int, int>(-1, -1);
}

int TrackingTreeNode::numAvailableInputLabels() const
{
    return numInputs_;
}

RasterClip* TrackingTreeNode::getNodeRasterClip(int port) const
{
    if (port < 0 || port >= int(inputClips_.size()))
        return nullptr;
    return inputClips_[size_t(port)];
}

void TrackingTreeNode::setNodeRasterClip(int port, RasterClip* clip)
{
    if (port < 0 || port >= numInputs_)
        return;
    inputClips_.resize(size_t(numInputs_), nullptr);
    inputClips_[size_t(port)] = clip;
}

SceneObject* TrackingTreeNode::getInputSceneObject(int port) const
{
    if (port < 0 || port >= int(inputScenes_.size()))
        return nullptr;
    return inputScenes_[size_t(port)];
}

void TrackingTreeNode::setInputSceneObject(int port, SceneObject* scene)
{
    if (port < 0 || port >= numInputs_)
        return;
    inputScenes_.resize(size_t(numInputs_), nullptr);
    inputScenes_[size_t(port)] = scene;
}

SceneObject* TrackingTreeNode::modifySceneObject(int port) const
{
    const SceneObject* input = getInputSceneObject(port);
    if (!input)
        return nullptr;
    auto* output = new SceneObject(*input);
    output->setGroundSize(groundSize_);
    output->setGroup("CameraGroup", UniqueId());
    return output;
}

void TrackingTreeNode::runInBackground(BackgroundProgressReceiver* receiver)
{
    ApplicationLog::log("Running [" + name_ + "] in background");
    receiver_ = receiver;
    lastProgress_ = -1;
    cancelled_.store(false, std::memory_order_release);
}

void TrackingTreeNode::cancelInBackground()
{
    ApplicationLog::log("Cancelling [" + name_ + "] in background");
    cancelled_.store(true, std::memory_order_release);
}

void TrackingTreeNode::setBackgroundProgress(float percentage)
{
    if (!std::isfinite(percentage))
        return;
    const int rounded = int(std::lround(std::clamp(percentage, 0.0f, 100.0f)));
    if (rounded == lastProgress_)
        return;
    lastProgress_ = rounded;
    if (receiver_)
        receiver_->backgroundProgress(this, rounded);
}

bool TrackingTreeNode::traverseForRaster(int, int, Raster&, int)
{
    return false;
}

void TrackingTreeNode::outputInvalidated() {}

bool TrackingTreeNode::writeFiles()
{
    return true;
}

bool TrackingTreeNode::readFiles()
{
    return true;
}

bool TrackingTreeNode::unlinkFiles()
{
    return true;
}
