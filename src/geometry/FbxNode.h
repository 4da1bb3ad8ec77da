#pragma once

#include "geometry/types/Vector3.h"

#include <memory>
#include <string>
#include <vector>

// One node of an imported scene graph, as the scene reader hands it to the
// skeleton and mesh importers: a name, the kind of its attribute (numbered
// as FBX numbers node attributes) and its geometric transform, which applies
// to the node's own geometry only.
class FbxNode
{
public:
    enum AttributeType
    {
        NoAttribute = -1,
        Null = 1,
        Skeleton = 3,
        Mesh = 4,
        Nurbs = 5,
        Patch = 6
    };

    explicit FbxNode(std::string name, int attributeType = NoAttribute);

    FbxNode(const FbxNode&) = delete;
    FbxNode& operator=(const FbxNode&) = delete;

    const std::string& name() const { return name_; }
    int attributeType() const { return attributeType_; }
    void setAttributeType(int type) { attributeType_ = type; }
    bool hasAttribute() const { return attributeType_ != NoAttribute; }

    // Appends a child and returns it.
    FbxNode* addChild(std::unique_ptr<FbxNode> child);
    int childCount() const { return static_cast<int>(children_.size()); }
    FbxNode* child(int index) const { return children_[static_cast<size_t>(index)].get(); }
    FbxNode* parent() const { return parent_; }

    // The geometric transform's source set: translation, rotation (Euler
    // degrees) and scaling; zero, zero and one unless set.
    Vector3 geometricTranslation;
    Vector3 geometricRotation;
    Vector3 geometricScaling{1.0, 1.0, 1.0};

private:
    std::string name_;
    int attributeType_;
    FbxNode* parent_ = nullptr;
    std::vector<std::unique_ptr<FbxNode>> children_;
};
