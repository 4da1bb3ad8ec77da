#include "project/Project.h"
#include "clips/Clip.h"
#include "clips/RasterClip.h"
#include "testsupport/AssertionCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

TEST(Project, CurrentProjectFollowsTheInstance)
{
    {
        Project project;
        EXPECT_EQ(Project::currentProject(), &project);
    }
    EXPECT_EQ(Project::currentProject(), nullptr);
}

TEST(Project, InUseMarksAreExclusiveAndRemovedByTheirOwner)
{
    Project project;
    int changes = 0;
    QObject::connect(&project, &Project::inUseChanged, [&] { ++changes; });
    const UniqueId clip = UniqueId::createRandom();
    const UniqueId other = UniqueId::createRandom();

    EXPECT_FALSE(project.isClipInUse(clip, nullptr, false));
    EXPECT_TRUE(project.setClipInUse(clip, true, "Export", 1, 0));
    EXPECT_FALSE(project.setClipInUse(clip, true, "Batch", 1, 1)); // already held
    EXPECT_FALSE(project.isClipInUse(other));

    Project::ClipInUse record;
    ASSERT_TRUE(project.isClipInUse(clip, &record, false));
    EXPECT_EQ(record.id_, clip);
    EXPECT_EQ(record.by_, "Export");
    EXPECT_EQ(record.value_, 1);
    EXPECT_EQ(record.eachSequenceClip_, 0);

    EXPECT_FALSE(project.setClipInUse(clip, false, "Batch", 1, 0)); // not Batch's mark
    EXPECT_TRUE(project.isClipInUse(clip));
    EXPECT_TRUE(project.setClipInUse(clip, false, "Export", 1, 0));
    EXPECT_FALSE(project.isClipInUse(clip));
    EXPECT_FALSE(project.setClipInUse(clip, false, "Export", 1, 0));
    EXPECT_EQ(changes, 2);
}

TEST(Project, InUseMarksCanBeQueriedFromWorkerThreads)
{
    Project project;
    const UniqueId clip = UniqueId::createRandom();
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i)
            project.isClipInUse(clip);
    });
    for (int i = 0; i < 1000; ++i) {
        project.setClipInUse(clip, true, "Automation", 0, 1);
        project.setClipInUse(clip, false, "Automation", 0, 1);
    }
    reader.join();
    EXPECT_FALSE(project.isClipInUse(clip));
}

TEST(Project, NewClipsTakeTheDefaultFrameRateWhileItExists)
{
    const struct
    {
        Timecode rate;
        float frameRate;
        bool dropFrame;
    } cases[] = {{Timecode(0, 24, 1), 24.0f, false}, {Timecode(0, 30, 0), 29.97f, true},
                 {Timecode(0, 25, 1), 25.0f, false}, {Timecode(0, 60, 0), 59.94f, true}};
    for (const auto& c : cases) {
        Project project;
        EXPECT_EQ(project.getDefaultFrameRate(), Timecode(0, 24, 1));
        project.setDefaultFrameRate(c.rate);
        Clip clip("new");
        EXPECT_FLOAT_EQ(clip.frameRate(), c.frameRate);
        EXPECT_EQ(clip.dropFrame(), c.dropFrame);
    }
    // With the project gone, clips fall back to their own default.
    EXPECT_EQ(Clip::defaultFrameRateSource(), nullptr);
    Clip orphan("orphan");
    EXPECT_FLOAT_EQ(orphan.frameRate(), 24.0f);
}

TEST(Project, ClipsWithoutDescriptionTakeTheDefaultPixelAspect)
{
    {
        Project project;
        RasterClip clip;
        EXPECT_EQ(clip.getPixelAspect(), 1.0f);
        project.setDefaultPixelAspectRatio(2.0f);
        EXPECT_EQ(clip.getPixelAspect(), 2.0f);
        AssertionCapture capture;
        project.setDefaultPixelAspectRatio(0.0f);
        project.setDefaultPixelAspectRatio(std::nanf(""));
        EXPECT_EQ(capture.reports(), 2);
        EXPECT_EQ(project.getDefaultPixelAspectRatio(), 2.0f);
    }
    RasterClip orphan;
    EXPECT_EQ(orphan.getPixelAspect(), 1.0f);
}
