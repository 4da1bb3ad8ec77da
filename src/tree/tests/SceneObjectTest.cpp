#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "tree/SceneObject.h"
#include "tree/SceneObjectGroup.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

UniqueId newId()
{
    return UniqueId::createRandom();
}

} // namespace

TEST(SceneObject, CopyOwnsItsOwnTrackersGroupsAndCameras)
{
    auto original = std::make_unique<SceneObject>();
    original->addTracker(new UserTrack("a", false));
    original->addTracker(new UserTrack("b", true));
    const UniqueId group = newId();
    original->setGroup("Object 1", group);
    original->addView(newId(), new Camera);
    original->addView(newId(), nullptr);

    SceneObject copy(*original);
    ASSERT_EQ(copy.getTrackers().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(copy.getTrackers()[i], original->getTrackers()[i]);
        EXPECT_EQ(copy.getTrackers()[i]->getId(), original->getTrackers()[i]->getId());
    }
    EXPECT_TRUE(copy.getTrackers()[1]->isAuto());
    ASSERT_NE(copy.getCamera(0), nullptr);
    EXPECT_NE(copy.getCamera(0), original->getCamera(0));
    EXPECT_EQ(copy.getCamera(0)->getId(), original->getCamera(0)->getId());
    EXPECT_EQ(copy.getCamera(1), nullptr);
    EXPECT_EQ(copy.getViewId(1), original->getViewId(1));

    // Changes to the copy stay in the copy.
    const UniqueId first = original->getTrackers()[0]->getId();
    EXPECT_TRUE(copy.removeTracker(first));
    EXPECT_FALSE(copy.removeTracker(first));
    copy.setGroup("Renamed", group);
    EXPECT_NE(original->findTracker(first), nullptr);
    EXPECT_EQ(original->findGroup(group)->getName(), "Object 1");

    // And the copy outlives the original.
    const UniqueId second = original->getTrackers()[1]->getId();
    original.reset();
    ASSERT_NE(copy.findTracker(second), nullptr);
    EXPECT_EQ(copy.findTracker(second)->getId(), second);
    EXPECT_EQ(copy.findGroup(group)->getName(), "Renamed");
}

TEST(SceneObject, SetGroupRenamesOrAppends)
{
    SceneObject scene;
    const UniqueId id = newId();
    SceneObjectGroup* added = scene.setGroup("Object 1", id);
    SceneObjectGroup* camera = scene.setGroup("CameraGroup", UniqueId());
    EXPECT_EQ(scene.getNumGroups(), 2);
    EXPECT_EQ(scene.setGroup("Object A", id), added);
    EXPECT_EQ(added->getName(), "Object A");
    EXPECT_EQ(scene.getNumGroups(), 2);
    EXPECT_EQ(scene.getGroup(1), camera);
    EXPECT_TRUE(camera->getId().isNil());
    EXPECT_EQ(scene.getGroup(2), nullptr);
    EXPECT_EQ(scene.getGroup(-1), nullptr);
}

TEST(SceneObject, ViewsOutOfRangeGiveNilAndNull)
{
    SceneObject scene;
    const UniqueId clip = newId();
    scene.addView(clip, new Camera);
    EXPECT_EQ(scene.getViewId(0), clip);
    for (const int view : {-1, 1, 1000}) {
        EXPECT_TRUE(scene.getViewId(view).isNil());
        EXPECT_EQ(scene.getCamera(view), nullptr);
    }
}

TEST(SceneObject, SetCameraCopiesIntoAViewOrAppendsOne)
{
    SceneObject scene;
    Camera camera;
    camera.name_ = "first";
    camera.linkedId_ = UniqueId::createRandom();
    EXPECT_FALSE(scene.setCamera(1, &camera));
    EXPECT_TRUE(scene.setCamera(0, &camera));
    ASSERT_EQ(scene.getNumViews(), 1);
    EXPECT_EQ(scene.getViewId(0), camera.linkedId_);
    ASSERT_NE(scene.getCamera(0), nullptr);
    EXPECT_NE(scene.getCamera(0), &camera);
    camera.name_ = "second";
    EXPECT_TRUE(scene.setCamera(0, &camera));
    EXPECT_EQ(scene.getCamera(0)->name_, "second");
    EXPECT_TRUE(scene.setCamera(0, nullptr));
    EXPECT_EQ(scene.getCamera(0), nullptr);
    EXPECT_EQ(scene.getNumViews(), 1);
}

TEST(SceneObject, ViewsKeepCopiesOfTheirLensModelsAndGroupsTheirMotion)
{
    SceneObject scene;
    LensModel lens;
    lens.setSqueeze(2.0);
    EXPECT_FALSE(scene.setLensModel(0, &lens));
    scene.addView(UniqueId::createRandom(), nullptr);
    EXPECT_EQ(scene.getLensModel(0), nullptr);
    EXPECT_TRUE(scene.setLensModel(0, &lens));
    ASSERT_NE(scene.getLensModel(0), nullptr);
    EXPECT_NE(scene.getLensModel(0), &lens);
    SceneObjectGroup* group = scene.setGroup("Object", UniqueId::createRandom());
    group->getTransform().setTranslation(1.0, Vector3(1, 0, 0), 4, false);
    SceneObject copy(scene);
    ASSERT_NE(copy.getLensModel(0), nullptr);
    EXPECT_NE(copy.getLensModel(0), scene.getLensModel(0));
    EXPECT_FALSE(copy.findGroup(group->getId())->getTransform().isIdentity());
    EXPECT_TRUE(scene.setLensModel(0, nullptr));
    EXPECT_EQ(scene.getLensModel(0), nullptr);
    EXPECT_NE(copy.getLensModel(0), nullptr);
}
