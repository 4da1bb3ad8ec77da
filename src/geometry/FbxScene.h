#pragma once

#include "geometry/FbxNode.h"
#include "geometry/FbxSkinCluster.h"

#include <memory>
#include <string>
#include <vector>

struct aiScene;

// An imported scene as the skeleton and mesh importers see it: the node
// tree with attribute kinds and the skin clusters of its meshes. Scenes are
// read through Assimp, which triangulates NURBS and patches on import and
// bakes geometric transforms into the vertices; a node is a skeleton node
// when a skin cluster links to it or when it lies between such nodes, a
// mesh node when it holds geometry, and a null node otherwise.
class FbxScene
{
public:
    FbxScene();
    ~FbxScene();

    FbxScene(const FbxScene&) = delete;
    FbxScene& operator=(const FbxScene&) = delete;

    // Reads a scene file; null with the reason in `error` when it cannot be
    // read.
    static std::unique_ptr<FbxScene> load(const std::string& path, std::string& error);
    // Builds the scene from one that Assimp has read.
    static std::unique_ptr<FbxScene> fromAssimp(const aiScene& scene);

    FbxNode& root() { return *root_; }
    const FbxNode& root() const { return *root_; }
    const std::vector<FbxSkinCluster>& clusters() const { return clusters_; }
    std::vector<FbxSkinCluster>& clusters() { return clusters_; }

    // The first node of that name, depth first; null when there is none.
    const FbxNode* findNode(const std::string& name) const;

private:
    std::unique_ptr<FbxNode> root_;
    std::vector<FbxSkinCluster> clusters_;
};
