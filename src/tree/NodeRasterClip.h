#pragma once

#include "clips/RasterClip.h"

#include <cstdint>
#include <string>

class Raster;
class TrackingTreeNode;
class XMLElement;

// The image output of one tracking-tree node, seen as a clip: viewers and
// exports read a node's result frame by frame through it. Frames come from
// the node; everything else a clip describes (range, validity, rate, name,
// timecodes, source attributes) comes from a private copy of the node's
// input clip, adjusted for field separation, retiming and the node's in and
// out points. The copy is a snapshot: the node builds a new clip when its
// input changes.
//
// The node is not owned and may be absent (a clip read from XML alone): its
// frames then read as zero. Node raster clips have no writable frames and no
// entry in the clip factory; buildFromXML only refills an existing one.
class NodeRasterClip : public RasterClip
{
public:
    // The project's clip with an id, or null; the project store sits above
    // the tracking tree and installs it while a project is open.
    using ProjectClipSource = RasterClip* (*)(const UniqueId& id);
    static void setProjectClipSource(ProjectClipSource source);

    // The input clip must not be null (a failed check leaves the clip
    // without a source). The clip takes the source's name.
    NodeRasterClip(const RasterClip* input, const Raster* rasterTemplate, TrackingTreeNode* node, int inputLabel,
                   const std::string& name, bool fieldSeparation, int inPoint, int outPoint, bool retimed);
    NodeRasterClip(const NodeRasterClip& other);
    NodeRasterClip& operator=(const NodeRasterClip&) = delete;
    ~NodeRasterClip() override;

    static const std::string& typeWord();
    static bool isType(const Clip* clip);

    bool buildFromXML(const XMLElement& element) override;
    NodeRasterClip* clone() const override;
    const std::string& typeName() const override;
    using RasterClip::getFrameRange;
    void getFrameRange(int& first, int& last) const override;
    bool frameValid(int frame) const override;
    float frameRate() const override;
    Timecode timecodeAt(int frame, bool fromMedia) const override;
    EdgeCode edgecodeAt(int frame, bool fromMedia) const override;
    std::string name() const override;
    XMLElement* getXML() const override;
    std::string getSourceMaterial() const override;
    AttributeMap getSourceAttributes(int frame) const override;
    bool readRaster(int frame, Raster& raster, int flags) override;
    bool writeRaster(int frame, const Raster& raster, int flags, const AttributeMap& attributes) override;

    const RasterClip* sourceClip() const { return sourceClip_; }
    TrackingTreeNode* node() const { return node_; }
    int inputLabel() const { return inputLabel_; }
    bool fieldSeparation() const { return fieldSeparation_; }
    bool retimed() const { return retimed_; }
    int inPoint() const { return inPoint_; }
    int outPoint() const { return outPoint_; }
    const std::string& nameExtension() const { return nameExtension_; }
    void setNameExtension(const std::string& extension) { nameExtension_ = extension; }
    // Serve every frame from in point to out point, inside the source's
    // range or not.
    bool outOfRange() const { return outOfRange_; }
    void setOutOfRange(bool outOfRange) { outOfRange_ = outOfRange; }

private:
    void takeSource(RasterClip* source);

    RasterClip* sourceClip_ = nullptr;
    TrackingTreeNode* node_ = nullptr;
    int32_t inputLabel_ = 0;
    bool outOfRange_ = false;
    bool fieldSeparation_ = false;
    bool retimed_ = false;
    int32_t inPoint_ = -1;
    int32_t outPoint_ = -1;
    std::string nameExtension_;
};
