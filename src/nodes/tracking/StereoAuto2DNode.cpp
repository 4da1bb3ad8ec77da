#include "nodes/tracking/StereoAuto2DNode.h"

const char* const StereoAuto2DNode::TYPE_STRING_ = "StereoAuto2D";

StereoAuto2DNode::StereoAuto2DNode(const std::string& name)
    : Auto2DNode(name)
{
    setNumPorts(2, 2);
}

StereoAuto2DNode::StereoAuto2DNode(const StereoAuto2DNode& other, bool withoutData)
    : Auto2DNode(other, withoutData)
{
}

std::string StereoAuto2DNode::nodeType() const
{
    return TYPE_STRING_;
}

std::string StereoAuto2DNode::displayName() const
{
    return "Stereo Auto Track";
}

StereoAuto2DNode* StereoAuto2DNode::clone(bool light) const
{
    return new StereoAuto2DNode(*this, light);
}

StereoAuto2DNode* StereoAuto2DNode::copyWithoutData() const
{
    return new StereoAuto2DNode(*this, true);
}

StereoAuto2DNode* StereoAuto2DNode::duplicate() const
{
    auto* node = new StereoAuto2DNode(*this, false);
    node->newFileName();
    node->writeFiles();
    return node;
}
