#pragma once

#include "geometry/types/Extents.h"
#include "utils/UniqueLabel.h"

#include <atomic>
#include <string>
#include <vector>

class BackgroundProgressReceiver;
class Raster;
class RasterClip;
class SceneObject;
class XMLElement;

// The base of every node of the tracking tree: its name and id, the ground
// size of its scene, the mask shapes attached to it, its port counts, the
// clips and scene objects arriving at its inputs, its background run and
// its bulk data files. Headless: the editors and keyboard modules of node
// types are made by the editor libraries, which know the node types.
//
// The tree computes what arrives at a node; until it does, the inputs are
// set from outside (setNodeRasterClip, setInputSceneObject) and are not
// owned by the node.
class TrackingTreeNode : public UniqueLabel
{
public:
    explicit TrackingTreeNode(const std::string& name);
    // A copy keeps the id; light: a copy without bulk data (an undo
    // snapshot), which the node types honour for their own data.
    TrackingTreeNode(const TrackingTreeNode& other, bool light);
    TrackingTreeNode& operator=(const TrackingTreeNode&) = delete;
    ~TrackingTreeNode() override;

    // The type word of the node's class ("Auto2D", ...), stored in the
    // element's "type" attribute.
    virtual std::string nodeType() const = 0;
    // A new copy of the same type, owned by the caller.
    virtual TrackingTreeNode* clone(bool light) const = 0;

    // Copies the base settings of another node: name, ground size, port
    // counts and attached mask shapes. The id stays.
    virtual void copyFrom(const TrackingTreeNode& other);

    // The element "trackingNode" with the base's attributes and children;
    // owned by the caller. Node types add their own children.
    virtual XMLElement* getXML() const;
    // Takes the base settings from such an element; false, with the node
    // unchanged, for an element of another name or type or with a malformed
    // field.
    virtual bool setXML(const XMLElement& element);

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    float getGroundSize() const { return groundSize_; }
    void setGroundSize(float size) { groundSize_ = size; }

    // Ids of the mask shapes attached to the node, in order.
    const std::vector<UniqueId>& getMaskShapes() const { return maskShapes_; }
    void setMaskShapes(const std::vector<UniqueId>& shapes) { maskShapes_ = shapes; }

    int getNumInputs() const { return numInputs_; }
    int getNumOutputs() const { return numOutputs_; }
    void setNumPorts(int inputs, int outputs);
    // The input ports offered to editors; the base offers every input.
    virtual int numAvailableInputLabels() const;
    // Whether addInputs may grow the port counts; the base's are fixed.
    virtual bool canAddInputs() const;
    // Grows the input and output counts by n when canAddInputs allows it
    // and n is positive; false otherwise.
    bool addInputs(int n);

    // The clip of the images arriving at an input port, or null.
    RasterClip* getNodeRasterClip(int port) const;
    void setNodeRasterClip(int port, RasterClip* clip);
    // The scene object arriving at an input port, or null.
    SceneObject* getInputSceneObject(int port) const;
    void setInputSceneObject(int port, SceneObject* scene);
    // The region of interest of the images arriving at an input: the window
    // set for it, else the image window of its clip, else the unset window.
    virtual Extents getROI(int port) const;
    void setInputROI(int port, const Extents& roi);
    // The frame range of the clip at an input: the range set for it, else
    // the clip's own range; false (and -1, -1) without either.
    virtual bool getInputFrameRange(int port, int& first, int& last) const;
    void setInputFrameRange(int port, int first, int last);
    // The output scene object of a port, owned by the caller: a copy of the
    // one arriving at the input of the same number with the node's ground
    // size and the camera group "CameraGroup" (nil id); null when nothing
    // arrives there.
    virtual SceneObject* modifySceneObject(int port) const;

    // Background processing (on a worker thread, on a copy of the tree).
    // The base logs the start, keeps the receiver and resets the progress.
    virtual void runInBackground(BackgroundProgressReceiver* receiver);
    // Logs the cancel and raises the cancel flag, which the run polls.
    virtual void cancelInBackground();
    bool isBackgroundCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    // Passes the percentage, rounded to a whole number, to the receiver when
    // it differs from the last one passed.
    void setBackgroundProgress(float percentage);

    // Renders the node's output for a label and frame into a caller-owned
    // raster; false when nothing could be produced. The base renders
    // nothing: node types with an image output override it.
    virtual bool traverseForRaster(int outputLabel, int frame, Raster& raster, int mode);

    // Called whenever the node's cached outputs are dropped (a change
    // upstream or of the connections); the base does nothing.
    virtual void outputInvalidated();

    // The node's bulk data files, below "project:/metadata". The base has
    // none: each answers true at once.
    virtual bool writeFiles();
    virtual bool readFiles();
    virtual bool unlinkFiles();

    static constexpr const char* ELEMENT_NAME_ = "trackingNode";

private:
    std::string name_;
    float groundSize_ = 1.0f;
    std::vector<UniqueId> maskShapes_;
    int numInputs_ = 1;
    int numOutputs_ = 1;
    std::vector<RasterClip*> inputClips_;
    std::vector<SceneObject*> inputScenes_;
    // Set by the tree (or a test) until the tree computes them itself.
    std::vector<Extents> inputROIs_;
    std::vector<std::pair<int, int>> inputRanges_;
    BackgroundProgressReceiver* receiver_ = nullptr;
    int lastProgress_ = -1;
    std::atomic<bool> cancelled_{false};
};
