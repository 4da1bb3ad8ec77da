#include "nodes/solver/TransformKeyFrames.h"

#include "geometry/Camera.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TransformKeyFramesTest, KeyTimesRoundToFramesCountedOnce)
{
    Camera camera;
    for (double t : {0.0, 1.0, 3.0, 3.3, 3.6})
        camera.setTranslation(t, Vector3(t, 0, 0), 4, false);
    // A rotation key of its own, and a damaged key far beyond any frame.
    camera.setRotation(5.0, Vector3(0, 10, 0), 4, false);
    camera.setTranslation(1e12, Vector3(), 4, false);

    EXPECT_EQ(transformKeyFrames(camera), (std::vector<int>{0, 1, 3, 4, 5}));
    // Six translation keys against one rotation key.
    EXPECT_EQ(transformKeyCount(camera), 6);
    EXPECT_TRUE(transformKeyFrames(Camera()).empty());
    EXPECT_EQ(transformKeyCount(Camera()), 0);
}

} // namespace
