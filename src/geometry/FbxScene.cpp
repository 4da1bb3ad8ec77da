#include "geometry/FbxScene.h"

#include "geometry/types/Matrix4.h"
#include "geometry/MatrixUtils.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <functional>
#include <map>
#include <set>

namespace {

Matrix4 toMatrix4(const aiMatrix4x4& m)
{
    // Assimp matrices are row-major and act on column vectors, like Matrix4.
    Matrix4 result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result(r, c) = m[r][c];
    return result;
}

bool subtreeHasBone(const aiNode* node, const std::set<std::string>& bones)
{
    if (bones.count(node->mName.C_Str()))
        return true;
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        if (subtreeHasBone(node->mChildren[i], bones))
            return true;
    return false;
}

const FbxNode* findByName(const FbxNode& node, const std::string& name)
{
    if (node.name() == name)
        return &node;
    for (int i = 0; i < node.childCount(); ++i)
        if (const FbxNode* found = findByName(*node.child(i), name))
            return found;
    return nullptr;
}

} // namespace

FbxScene::FbxScene() : root_(std::make_unique<FbxNode>("RootNode", FbxNode::Null))
{
}

FbxScene::~FbxScene() = default;

const FbxNode* FbxScene::findNode(const std::string& name) const
{
    return findByName(*root_, name);
}

std::unique_ptr<FbxScene> FbxScene::load(const std::string& path, std::string& error)
{
    Assimp::Importer importer;
    // Pivots folded into the node transforms, so no helper nodes come
    // between a joint and its children.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate);
    if (!scene || !scene->mRootNode) {
        error = importer.GetErrorString();
        if (error.empty())
            error = "the file holds no scene";
        return nullptr;
    }
    return fromAssimp(*scene);
}

std::unique_ptr<FbxScene> FbxScene::fromAssimp(const aiScene& scene)
{
    auto result = std::make_unique<FbxScene>();
    if (!scene.mRootNode)
        return result;

    std::set<std::string> boneNames;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh* mesh = scene.mMeshes[m];
        if (!mesh)
            continue;
        for (unsigned b = 0; b < mesh->mNumBones; ++b)
            if (mesh->mBones[b])
                boneNames.insert(mesh->mBones[b]->mName.C_Str());
    }

    struct MeshNode
    {
        const aiNode* node;
        Matrix4 global;
    };
    std::vector<MeshNode> meshNodes;

    std::function<void(const aiNode*, FbxNode&, const Matrix4&, bool)> convert =
        [&](const aiNode* source, FbxNode& target, const Matrix4& parentGlobal, bool parentIsSkeleton) {
            const Matrix4 global = mat4Mul(parentGlobal, toMatrix4(source->mTransformation));
            if (source->mNumMeshes > 0)
                meshNodes.push_back({source, global});
            for (unsigned i = 0; i < source->mNumChildren; ++i) {
                const aiNode* child = source->mChildren[i];
                if (!child)
                    continue;
                int type = FbxNode::Null;
                if (child->mNumMeshes > 0)
                    type = FbxNode::Mesh;
                else if (boneNames.count(child->mName.C_Str()) ||
                         (parentIsSkeleton && subtreeHasBone(child, boneNames)))
                    type = FbxNode::Skeleton;
                FbxNode* node = target.addChild(std::make_unique<FbxNode>(child->mName.C_Str(), type));
                convert(child, *node, global, type == FbxNode::Skeleton);
            }
        };
    convert(scene.mRootNode, *result->root_, mat4Identity(), false);

    for (const MeshNode& meshNode : meshNodes) {
        for (unsigned k = 0; k < meshNode.node->mNumMeshes; ++k) {
            const unsigned index = meshNode.node->mMeshes[k];
            if (index >= scene.mNumMeshes || !scene.mMeshes[index])
                continue;
            const aiMesh* mesh = scene.mMeshes[index];
            for (unsigned b = 0; b < mesh->mNumBones; ++b) {
                const aiBone* bone = mesh->mBones[b];
                if (!bone)
                    continue;
                FbxSkinCluster cluster;
                cluster.link = result->findNode(bone->mName.C_Str());
                for (unsigned w = 0; w < bone->mNumWeights; ++w) {
                    if (bone->mWeights[w].mVertexId >= mesh->mNumVertices)
                        continue;
                    cluster.indices.push_back(static_cast<int>(bone->mWeights[w].mVertexId));
                    cluster.weights.push_back(bone->mWeights[w].mWeight);
                }
                // The offset matrix takes mesh space into the bone's space
                // at bind time, so the bone's global bind transform is the
                // mesh's global transform after its inverse.
                const Matrix4 link = mat4Mul(meshNode.global, mat4Inverse(toMatrix4(bone->mOffsetMatrix)));
                cluster.transformMatrix = FbxAffineMatrix::fromMatrix4(meshNode.global);
                cluster.transformLinkMatrix = FbxAffineMatrix::fromMatrix4(link);
                result->clusters_.push_back(std::move(cluster));
            }
        }
    }
    return result;
}
