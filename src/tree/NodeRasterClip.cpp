#include "tree/NodeRasterClip.h"

#include "clips/ClipTypeNames.h"
#include "raster/Raster.h"
#include "tree/TrackingTreeNode.h"
#include "utils/KvAssert.h"
#include "utils/ScanInt.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<NodeRasterClip::ProjectClipSource> projectClipSource{nullptr};

const XMLElement* child(const XMLElement& element, const char* name)
{
    return element.findChild(name, 0);
}

void readInt(const XMLElement& element, const char* name, int32_t& member)
{
    if (const XMLElement* c = child(element, name)) {
        int value = 0;
        if (scanInt(c->getValue().c_str(), value))
            member = value;
    }
}

// Flags are written "1" or "0"; any other text ("true" included) is false.
void readFlag(const XMLElement& element, const char* name, bool& member)
{
    if (const XMLElement* c = child(element, name))
        member = c->getValue() == "1";
}

const char* flagText(bool value)
{
    return value ? "1" : "0";
}

} // namespace

void NodeRasterClip::setProjectClipSource(ProjectClipSource source)
{
    projectClipSource.store(source);
}

NodeRasterClip::NodeRasterClip(const RasterClip* input, const Raster* rasterTemplate, TrackingTreeNode* node,
                               int inputLabel, const std::string& name, bool fieldSeparation, int inPoint,
                               int outPoint, bool retimed)
    : RasterClip(rasterTemplate, name, 0), node_(node), inputLabel_(inputLabel), fieldSeparation_(fieldSeparation),
      retimed_(retimed), inPoint_(inPoint), outPoint_(outPoint)
{
    KV_ASSERT(input != nullptr);
    if (input) {
        takeSource(input->clone());
        setName(sourceClip_->name());
    }
}

NodeRasterClip::NodeRasterClip(const NodeRasterClip& other)
    : RasterClip(other), node_(other.node_), inputLabel_(other.inputLabel_), outOfRange_(other.outOfRange_),
      fieldSeparation_(other.fieldSeparation_), retimed_(other.retimed_), inPoint_(other.inPoint_),
      outPoint_(other.outPoint_), nameExtension_(other.nameExtension_)
{
    // The base copy points at the other clip's source; ours is our own.
    setSourceClip(nullptr);
    takeSource(other.sourceClip_ ? other.sourceClip_->clone() : nullptr);
}

NodeRasterClip::~NodeRasterClip()
{
    takeSource(nullptr);
}

void NodeRasterClip::takeSource(RasterClip* source)
{
    delete sourceClip_;
    sourceClip_ = source;
    // The node's clip stands for the footage clip: tracks made on the node's
    // output are keyed by the footage's id.
    setSourceClip(source);
}

const std::string& NodeRasterClip::typeWord()
{
    return ClipTypeNames::nodeRasterClip();
}

bool NodeRasterClip::isType(const Clip* clip)
{
    return clip && clip->typeName() == typeWord();
}

const std::string& NodeRasterClip::typeName() const
{
    return typeWord();
}

NodeRasterClip* NodeRasterClip::clone() const
{
    return new NodeRasterClip(*this);
}

void NodeRasterClip::getFrameRange(int& first, int& last) const
{
    first = last = 0;
    if (outOfRange_) {
        first = inPoint_;
        last = outPoint_;
        return;
    }
    if (!sourceClip_)
        return;
    sourceClip_->getFrameRange(first, last);
    if (fieldSeparation_) {
        // Two fields per source frame; held to the int range rather than
        // wrapping for a source that reaches past half of it.
        first = int(std::clamp<int64_t>(int64_t(first) * 2, INT32_MIN, INT32_MAX));
        last = int(std::clamp<int64_t>(int64_t(last) * 2, INT32_MIN, INT32_MAX));
    }
    if (inPoint_ >= 0) {
        first = retimed_ ? inPoint_ : std::max(inPoint_, first);
        if (outPoint_ >= inPoint_)
            last = retimed_ ? std::max(outPoint_, first) : std::min(last, outPoint_);
    }
}

bool NodeRasterClip::frameValid(int frame) const
{
    if (outOfRange_)
        return true;
    if (!sourceClip_)
        return false;
    if (retimed_)
        return true;
    return sourceClip_->frameValid(fieldSeparation_ ? frame / 2 : frame);
}

float NodeRasterClip::frameRate() const
{
    return sourceClip_ ? sourceClip_->frameRate() : RasterClip::frameRate();
}

Timecode NodeRasterClip::timecodeAt(int frame, bool fromMedia) const
{
    return sourceClip_ ? sourceClip_->timecodeAt(frame, fromMedia) : RasterClip::timecodeAt(frame, fromMedia);
}

EdgeCode NodeRasterClip::edgecodeAt(int frame, bool fromMedia) const
{
    return sourceClip_ ? sourceClip_->edgecodeAt(frame, fromMedia) : RasterClip::edgecodeAt(frame, fromMedia);
}

std::string NodeRasterClip::name() const
{
    return sourceClip_ ? sourceClip_->name() + nameExtension_ : std::string("Unknown source clip");
}

std::string NodeRasterClip::getSourceMaterial() const
{
    return sourceClip_ ? sourceClip_->getSourceMaterial() : RasterClip::getSourceMaterial();
}

RasterClip::AttributeMap NodeRasterClip::getSourceAttributes(int frame) const
{
    // A retimed output frame matches no one source frame.
    if (!sourceClip_ || retimed_)
        return {};
    if (fieldSeparation_ && frame >= 0)
        frame /= 2;
    if (outOfRange_) {
        int first = 0;
        int last = -1;
        sourceClip_->getFrameRange(first, last);
        if (frame < first)
            frame = first;
        else if (frame > last)
            frame = last;
    }
    return sourceClip_->getSourceAttributes(frame);
}

bool NodeRasterClip::readRaster(int frame, Raster& raster, int flags)
{
    if (node_)
        return node_->traverseForRaster(inputLabel_, frame, raster, flags);
    raster.fill(0.0f, 0.0f, 0.0f, 0.0f);
    return false;
}

bool NodeRasterClip::writeRaster(int, const Raster&, int, const AttributeMap&)
{
    return false;
}

XMLElement* NodeRasterClip::getXML() const
{
    XMLElement* element = RasterClip::getXML();
    if (sourceClip_)
        element->addChild(new XMLElement("id", sourceClip_->getIdString()));
    element->addChild(new XMLElement("inputLabel", std::to_string(inputLabel_)));
    element->addChild(new XMLElement("fieldSeparation", flagText(fieldSeparation_)));
    element->addChild(new XMLElement("retimed", flagText(retimed_)));
    element->addChild(new XMLElement("inPoint", std::to_string(inPoint_)));
    element->addChild(new XMLElement("outPoint", std::to_string(outPoint_)));
    element->addChild(new XMLElement("nameExtension", nameExtension_));
    element->addChild(new XMLElement("outOfRange", flagText(outOfRange_)));
    return element;
}

bool NodeRasterClip::buildFromXML(const XMLElement& element)
{
    takeSource(nullptr);
    inputLabel_ = 0;
    fieldSeparation_ = false;
    retimed_ = false;
    inPoint_ = -1;
    outPoint_ = -1;
    nameExtension_.clear();
    outOfRange_ = false;

    const bool ok = RasterClip::buildFromXML(element);

    // Without the source's id the rest describes nothing and stays reset.
    const XMLElement* id = child(element, "id");
    if (!id)
        return ok;
    UniqueId sourceId;
    if (sourceId.setFromString(id->getValue()) == 0) {
        const ProjectClipSource lookUp = projectClipSource.load();
        if (const RasterClip* source = lookUp ? lookUp(sourceId) : nullptr)
            takeSource(source->clone());
    }
    readInt(element, "inputLabel", inputLabel_);
    readInt(element, "inPoint", inPoint_);
    readInt(element, "outPoint", outPoint_);
    readFlag(element, "fieldSeparation", fieldSeparation_);
    readFlag(element, "retimed", retimed_);
    readFlag(element, "outOfRange", outOfRange_);
    if (const XMLElement* c = child(element, "nameExtension"))
        nameExtension_ = c->getValue();
    return ok;
}
