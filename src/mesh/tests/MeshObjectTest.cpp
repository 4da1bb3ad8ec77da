#include "mesh/MeshObject.h"

#include "geometry/MatrixUtils.h"

#include "testsupport/AssertionCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(MeshObjectTest, BonesJoinTheirParentAndTheListFollowsOnRequest)
{
    MeshObject mesh;
    MeshObjectBone* hip = mesh.addBone(nullptr);
    MeshObjectBone* knee = mesh.addBone(hip);
    MeshObjectBone* toe = mesh.addBone(knee);
    MeshObjectBone* other = mesh.addBone(nullptr);
    MeshObjectBone* thigh = mesh.addBone(hip);
    EXPECT_TRUE(mesh.bones().empty()) << "the list waits for updateBoneList";
    ASSERT_EQ(mesh.rootBones().size(), 2u);
    EXPECT_EQ(knee->parent(), hip);
    EXPECT_EQ(hip->parent(), nullptr);
    EXPECT_EQ(hip->children().size(), 2u);

    mesh.updateBoneList();
    EXPECT_EQ(mesh.bones(), std::vector<MeshObjectBone*>({hip, knee, toe, thigh, other}));
    EXPECT_EQ(hip->name_, "unnamed");
    EXPECT_FALSE(hip->visible_);
    EXPECT_EQ(hip->baseMatrix_, mat4Identity());
    EXPECT_EQ(hip->linkMode_, 0);
}

TEST(MeshObjectTest, IndexWeightsNeedListsOfEqualLength)
{
    MeshObjectBone bone;
    bone.setIndexWeights({1, 5}, {0.5, 0.25});
    EXPECT_EQ(bone.indices(), std::vector<int>({1, 5}));
    EXPECT_EQ(bone.weights(), std::vector<double>({0.5, 0.25}));
    AssertionCapture capture;
    bone.setIndexWeights({1}, {0.5, 0.25});
    EXPECT_EQ(capture.reports(), 1);
    EXPECT_EQ(bone.indices().size(), 2u);
}

} // namespace
