#include "project/Project.h"

#include <gtest/gtest.h>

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
