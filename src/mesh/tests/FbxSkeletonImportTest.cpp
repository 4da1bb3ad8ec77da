#include "mesh/FbxSkeletonImport.h"

#include "geometry/FbxNode.h"
#include "geometry/FbxScene.h"
#include "geometry/MatrixUtils.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshObjectBone.h"

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

FbxNode* add(FbxNode& parent, const char* name, int type)
{
    return parent.addChild(std::make_unique<FbxNode>(name, type));
}

FbxAffineMatrix translation(double x, double y, double z)
{
    return FbxAffineMatrix::fromTRS(Vector3(x, y, z), Vector3(), Vector3(1, 1, 1));
}

void expectMatrixNear(const Matrix4& a, const Matrix4& b, double tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

TEST(FbxSkeletonImportTest, SkeletonWalkStopsAtMeshesAndRestartsBelowNulls)
{
    FbxNode root("RootNode", FbxNode::Null);
    FbxNode* mesh = add(root, "Body", FbxNode::Mesh);
    add(*mesh, "HiddenJoint", FbxNode::Skeleton);
    FbxNode* group = add(root, "Group", FbxNode::Null);
    FbxNode* first = add(*group, "FirstHip", FbxNode::Skeleton);
    add(*first, "FirstKnee", FbxNode::Skeleton);
    FbxNode* second = add(*group, "SecondHip", FbxNode::Skeleton);
    FbxNode* knee = add(*second, "SecondKnee", FbxNode::Skeleton);
    FbxNode* plain = add(*knee, "NoAttribute", FbxNode::NoAttribute);
    add(*plain, "BelowPlain", FbxNode::Skeleton);

    FbxSkeletonImport import;
    EXPECT_EQ(import.root(), nullptr);
    for (int i = 0; i < root.childCount(); ++i)
        import.buildSkeletonTree(*root.child(i), nullptr);

    // The second hierarchy under the null node replaced the first as root.
    ASSERT_NE(import.root(), nullptr);
    EXPECT_EQ(import.root()->node_, second);
    ASSERT_EQ(import.root()->children_.size(), 1u);
    EXPECT_EQ(import.root()->children_[0]->node_, knee);
    EXPECT_TRUE(import.root()->children_[0]->children_.empty()) << "a node without attribute ends the walk";
    EXPECT_EQ(FbxSkeletonImport::findBoneRecord(import.root(), knee), import.root()->children_[0].get());
    EXPECT_EQ(FbxSkeletonImport::findBoneRecord(import.root(), first), nullptr);
    EXPECT_EQ(FbxSkeletonImport::findBoneRecord(import.root(), mesh->child(0)), nullptr)
        << "a joint below a mesh is not found";
    EXPECT_EQ(FbxSkeletonImport::findBoneRecord(nullptr, knee), nullptr);
}

TEST(FbxSkeletonImportTest, BoneLocalTransformIsRelativeToTheParentBindWithoutScale)
{
    FbxNode root("RootNode", FbxNode::Null);
    FbxNode* hip = add(root, "Hip", FbxNode::Skeleton);
    FbxNode* knee = add(*hip, "Knee", FbxNode::Skeleton);
    FbxSkeletonImport import;
    import.buildSkeletonTree(*hip, nullptr);
    FbxBoneRecord* hipRecord = FbxSkeletonImport::findBoneRecord(import.root(), hip);
    FbxBoneRecord* kneeRecord = FbxSkeletonImport::findBoneRecord(import.root(), knee);
    ASSERT_TRUE(hipRecord && kneeRecord);
    EXPECT_FALSE(hipRecord->hasCluster_);
    EXPECT_EQ(hipRecord->linkMode_, 1);

    hipRecord->bindMatrix_ = translation(0, 1, 0);
    // The knee's bind pose: three units up, turned about z and scaled by 2.
    kneeRecord->bindMatrix_ = FbxAffineMatrix::fromTRS(Vector3(0, 3, 0), Vector3(0, 0, 90), Vector3(2, 2, 2));

    Matrix4 expected = mat4Identity();
    expected(1, 3) = 1.0;
    expectMatrixNear(FbxSkeletonImport::boneLocalTransform(*hipRecord, nullptr), expected, 1e-12);

    Matrix4 turned = mat4Identity();
    turned(0, 0) = 0.0;
    turned(0, 1) = -1.0;
    turned(1, 0) = 1.0;
    turned(1, 1) = 0.0;
    turned(1, 3) = 2.0;
    expectMatrixNear(FbxSkeletonImport::boneLocalTransform(*kneeRecord, hipRecord), turned, 1e-12);

    EXPECT_EQ(FbxSkeletonImport::boneLinkMode(0), 2);
    EXPECT_EQ(FbxSkeletonImport::boneLinkMode(1), 1);
    EXPECT_EQ(FbxSkeletonImport::boneLinkMode(2), 3);
    EXPECT_EQ(FbxSkeletonImport::boneLinkMode(7), 1);

    const int indices[2] = {4, 7};
    const double weights[2] = {0.25, 0.75};
    hipRecord->setWeights(2, indices, weights);
    EXPECT_EQ(hipRecord->indices_, std::vector<int>({4, 7}));
    EXPECT_EQ(hipRecord->weights_, std::vector<double>({0.25, 0.75}));
    hipRecord->setWeights(-1, indices, weights);
    EXPECT_TRUE(hipRecord->indices_.empty());
}

TEST(FbxSkeletonImportTest, MatricesAreTransposedAndGeometricTransformsBuiltInOrder)
{
    FbxAffineMatrix m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = i;
    const Matrix4 t = FbxSkeletonImport::fbxMatrixToMatrix4(m);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(t(i, j), m(j, i));

    FbxNode node("Geometry", FbxNode::Mesh);
    node.geometricTranslation = Vector3(1, 2, 3);
    node.geometricRotation = Vector3(0, 0, 90);
    node.geometricScaling = Vector3(2, 2, 2);
    // Scaled first, then turned, then moved: (1, 0, 0) goes to (0, 2, 0)
    // and then to (1, 4, 3).
    const Matrix4 g = FbxSkeletonImport::fbxMatrixToMatrix4(FbxSkeletonImport::getGeometricTransform(node));
    const Vector3 p = mat4TransformPoint(Vector3(1, 0, 0), g);
    EXPECT_NEAR(p.x, 1.0, 1e-12);
    EXPECT_NEAR(p.y, 4.0, 1e-12);
    EXPECT_NEAR(p.z, 3.0, 1e-12);
}

// A one-triangle mesh skinned to a two-joint leg below a null node.
aiScene* makeSkinnedScene()
{
    auto* scene = new aiScene;
    scene->mRootNode = new aiNode("RootNode");
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1];
    scene->mMaterials[0] = new aiMaterial;
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh*[1];
    auto* mesh = new aiMesh;
    scene->mMeshes[0] = mesh;
    mesh->mName = "BodyMesh";
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = 3;
    mesh->mVertices = new aiVector3D[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->mNumFaces = 1;
    mesh->mFaces = new aiFace[1];
    mesh->mFaces[0].mNumIndices = 3;
    mesh->mFaces[0].mIndices = new unsigned[3]{0, 1, 2};
    mesh->mNumBones = 2;
    mesh->mBones = new aiBone*[2];
    for (unsigned b = 0; b < 2; ++b) {
        auto* bone = new aiBone;
        bone->mName = b ? "Knee" : "Hip";
        bone->mNumWeights = 2;
        bone->mWeights = new aiVertexWeight[2];
        bone->mWeights[0] = aiVertexWeight(b, 0.75f);
        bone->mWeights[1] = aiVertexWeight(2, 0.25f);
        aiMatrix4x4::Translation(aiVector3D(0, -static_cast<float>(b + 1), 0), bone->mOffsetMatrix);
        mesh->mBones[b] = bone;
    }
    auto* body = new aiNode("Body");
    body->mNumMeshes = 1;
    body->mMeshes = new unsigned[1]{0};
    auto* armature = new aiNode("Armature");
    auto* hip = new aiNode("Hip");
    auto* knee = new aiNode("Knee");
    aiMatrix4x4::Translation(aiVector3D(0, 1, 0), hip->mTransformation);
    aiMatrix4x4::Translation(aiVector3D(0, 1, 0), knee->mTransformation);
    hip->addChildren(1, &knee);
    armature->addChildren(1, &hip);
    aiNode* children[2] = {body, armature};
    scene->mRootNode->addChildren(2, children);
    return scene;
}

TEST(FbxSkeletonImportTest, SceneWrittenByAssimpFillsTheBoneRecords)
{
    std::unique_ptr<aiScene> source(makeSkinnedScene());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("leg.fbx").toStdString();
    Assimp::Exporter exporter;
    ASSERT_EQ(exporter.Export(source.get(), "fbxa", path), AI_SUCCESS) << exporter.GetErrorString();

    std::string error;
    std::unique_ptr<FbxScene> scene = FbxScene::load(path, error);
    ASSERT_TRUE(scene) << error;
    const FbxNode* body = scene->findNode("Body");
    const FbxNode* armature = scene->findNode("Armature");
    const FbxNode* hip = scene->findNode("Hip");
    const FbxNode* knee = scene->findNode("Knee");
    ASSERT_TRUE(body && armature && hip && knee);
    EXPECT_EQ(body->attributeType(), FbxNode::Mesh);
    EXPECT_EQ(armature->attributeType(), FbxNode::Null);
    EXPECT_EQ(hip->attributeType(), FbxNode::Skeleton);
    EXPECT_EQ(knee->attributeType(), FbxNode::Skeleton);
    ASSERT_EQ(scene->clusters().size(), 2u);

    FbxSkeletonImport import;
    EXPECT_EQ(import.convertNurbsAndPatches(scene->root()), 0);
    import.prepareVertexCaches(*scene);
    for (int i = 0; i < scene->root().childCount(); ++i)
        import.buildSkeletonTree(*scene->root().child(i), nullptr);
    ASSERT_NE(import.root(), nullptr);
    EXPECT_EQ(import.root()->node_, hip);
    EXPECT_EQ(import.applyClusters(*scene), 2);

    const FbxBoneRecord* hipRecord = import.root();
    EXPECT_TRUE(hipRecord->hasCluster_);
    EXPECT_EQ(hipRecord->indices_, std::vector<int>({0, 2}));
    EXPECT_NEAR(hipRecord->weights_[0], 0.75, 1e-6);
    ASSERT_EQ(hipRecord->children_.size(), 1u);
    const FbxBoneRecord* kneeRecord = hipRecord->children_[0].get();
    EXPECT_EQ(kneeRecord->node_, knee);
    EXPECT_TRUE(kneeRecord->hasCluster_);
    EXPECT_NEAR(FbxSkeletonImport::boneLocalTransform(*hipRecord, nullptr)(1, 3), 1.0, 1e-5);
    EXPECT_NEAR(FbxSkeletonImport::boneLocalTransform(*kneeRecord, hipRecord)(1, 3), 1.0, 1e-5);
    EXPECT_NEAR(kneeRecord->bindMatrix_.translation().y, 2.0, 1e-5);

    MeshObject mesh;
    import.createBones(mesh, nullptr, *import.root(), nullptr);
    mesh.updateBoneList();
    ASSERT_EQ(mesh.bones().size(), 2u);
    const MeshObjectBone& hipBone = *mesh.bones()[0];
    const MeshObjectBone& kneeBone = *mesh.bones()[1];
    EXPECT_EQ(hipBone.name_, "Hip");
    EXPECT_TRUE(hipBone.visible_);
    EXPECT_EQ(hipBone.indices(), std::vector<int>({0, 2}));
    EXPECT_EQ(kneeBone.name_, "Knee");
    EXPECT_EQ(kneeBone.parent(), &hipBone);
    EXPECT_NEAR(kneeBone.baseMatrix_(1, 3), 1.0, 1e-5);
    EXPECT_NEAR(kneeBone.bindMatrix_(1, 3), 2.0, 1e-5) << "the bone's global bind pose";
    EXPECT_NEAR(kneeBone.meshBindMatrix_(1, 3), 0.0, 1e-5) << "the mesh's bind pose";
    EXPECT_EQ(kneeBone.linkMode_, 2);
}

TEST(FbxSkeletonImportTest, JointsWithoutClustersPassTheirChildrenUp)
{
    FbxNode root("RootNode", FbxNode::Null);
    FbxNode* hip = add(root, "Hip", FbxNode::Skeleton);
    FbxNode* thigh = add(*hip, "Thigh", FbxNode::Skeleton);
    FbxNode* knee = add(*thigh, "Knee", FbxNode::Skeleton);
    FbxNode* toe = add(*knee, "Toe", FbxNode::Skeleton);
    FbxSkeletonImport import;
    import.buildSkeletonTree(*hip, nullptr);
    FbxBoneRecord* hipRecord = FbxSkeletonImport::findBoneRecord(import.root(), hip);
    FbxBoneRecord* kneeRecord = FbxSkeletonImport::findBoneRecord(import.root(), knee);
    ASSERT_TRUE(FbxSkeletonImport::findBoneRecord(import.root(), toe));
    hipRecord->hasCluster_ = true;
    hipRecord->bindMatrix_ = translation(0, 1, 0);
    kneeRecord->hasCluster_ = true;
    kneeRecord->linkMode_ = 2;
    kneeRecord->bindMatrix_ = FbxAffineMatrix::fromTRS(Vector3(0, 3, 0), Vector3(), Vector3(2, 2, 2));
    kneeRecord->matrix1_ = translation(7, 0, 0);

    MeshObject mesh;
    import.createBones(mesh, nullptr, *import.root(), nullptr);
    ASSERT_EQ(mesh.rootBones().size(), 1u);
    const MeshObjectBone& hipBone = *mesh.rootBones()[0];
    ASSERT_EQ(hipBone.children().size(), 1u) << "the thigh makes no bone, the toe neither";
    const MeshObjectBone& kneeBone = *hipBone.children()[0];
    EXPECT_EQ(kneeBone.name_, "Knee");
    EXPECT_EQ(kneeBone.linkMode_, 3);
    EXPECT_TRUE(kneeBone.children().empty());
    Matrix4 expected = mat4Identity();
    expected(1, 3) = 2.0;
    expectMatrixNear(kneeBone.baseMatrix_, expected, 1e-12);
    EXPECT_EQ(kneeBone.bindMatrix_(0, 3), 7.0);
}

TEST(FbxSkeletonImportTest, UnreadableFilesGiveAReason)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("broken.fbx").toStdString();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("Kaydara FBX Binary  \0garbage", f);
    std::fclose(f);
    std::string error;
    EXPECT_EQ(FbxScene::load(path, error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(FbxScene::load(dir.filePath("missing.fbx").toStdString(), error), nullptr);
}

} // namespace
