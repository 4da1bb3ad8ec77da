#include "geometry/FbxNode.h"

FbxNode::FbxNode(std::string name, int attributeType) : name_(std::move(name)), attributeType_(attributeType)
{
}

FbxNode* FbxNode::addChild(std::unique_ptr<FbxNode> child)
{
    if (!child)
        return nullptr;
    child->parent_ = this;
    children_.push_back(std::move(child));
    return children_.back().get();
}
