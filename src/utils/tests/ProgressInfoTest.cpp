#include "utils/ProgressInfo.h"

#include "utils/KvAssert.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// Values a task announced, in order.
struct Recorder
{
    explicit Recorder(ProgressInfo* task)
    {
        QObject::connect(task, &ProgressInfo::progressUpdated, [this](int v) { values.push_back(v); });
    }
    std::vector<int> values;
};

} // namespace

// The sub-tasks' shares are summed in whole units of weight, so the root
// shows 50 here, not the 62 of an exact weighted mean.
TEST(ProgressInfoTest, WeightedSubTasksRollUpInWholeUnits)
{
    ProgressInfo root("Overall", 0, 100);
    auto* light = new ProgressInfo("Effect", "Rendering grade", 0, 10, &root, 1);
    auto* heavy = new ProgressInfo(0, 10, &root, 3);
    EXPECT_EQ(root.getChild(0), light);
    EXPECT_EQ(root.getChild(1), heavy);
    EXPECT_EQ(root.getChild(2), nullptr);
    EXPECT_EQ(light->getDescription(), "Rendering grade");

    EXPECT_EQ(root.getProgress(), 0);
    light->setProgress(10);
    EXPECT_EQ(root.getProgress(), 25);
    heavy->setProgress(5);
    EXPECT_EQ(root.getProgress(), 50);
    EXPECT_FLOAT_EQ(root.getPercentage(), 50.0f);
    heavy->setProgress(10);
    EXPECT_EQ(root.getProgress(), 100);
}

// A sub-task outside its range counts for none or all of its weight; inside
// it counts in whole units of its weight.
TEST(ProgressInfoTest, SubTaskOutsideItsRangeIsClamped)
{
    struct Case
    {
        int value;
        int expectedRoot;
    };
    const Case cases[] = {{-50, 0}, {0, 0}, {4, 0}, {5, 25}, {10, 50}, {1000, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ProgressInfo root(0, 100);
        auto* a = new ProgressInfo(0, 10, &root, 2);
        new ProgressInfo(0, 10, &root, 2);
        a->setProgress(c.value);
        EXPECT_EQ(root.getProgress(), c.expectedRoot);
    }
    // A root with its own offset range.
    ProgressInfo root(-200, -100);
    auto* a = new ProgressInfo(100, 110, &root, 2);
    a->setProgress(105);
    EXPECT_EQ(root.getProgress(), -150);
    EXPECT_FLOAT_EQ(root.getPercentage(), 50.0f);
}

// One set on a leaf announces, in the calling thread, the new value of every
// task from the leaf up to the root; an unchanged value announces nothing.
TEST(ProgressInfoTest, ChangesAnnounceEveryTaskUpToTheRoot)
{
    ProgressInfo root(0, 1000);
    auto* middle = new ProgressInfo(0, 100, &root, 100);
    new ProgressInfo(0, 100, &root, 100);
    auto* leaf = new ProgressInfo(0, 4, middle, 100);

    Recorder atLeaf(leaf), atMiddle(middle), atRoot(&root);
    leaf->setProgress(1);
    leaf->setProgress(1);
    EXPECT_EQ(atLeaf.values, std::vector<int>{1});
    EXPECT_EQ(atMiddle.values, std::vector<int>{25});
    EXPECT_EQ(atRoot.values, std::vector<int>{125});
    leaf->setProgress(4);
    EXPECT_EQ(atRoot.values, (std::vector<int>{125, 500}));
}

TEST(ProgressInfoTest, TaskWithSubTasksIgnoresItsOwnProgress)
{
    ProgressInfo root(0, 100);
    new ProgressInfo(0, 10, &root, 1);
    Recorder recorder(&root);
    testing::internal::CaptureStderr();
    root.setProgress(40);
    root.setProgress(40);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Warning: setProgress() ignored due to sub-tasks\n"
                   "Warning: setProgress() ignored due to sub-tasks\n");
    EXPECT_EQ(root.getProgress(), 0);
    EXPECT_TRUE(recorder.values.empty());
}

TEST(ProgressInfoTest, CancellationReachesEveryDescendant)
{
    ProgressInfo root(0, 100);
    auto* a = new ProgressInfo(0, 10, &root, 1);
    auto* a1 = new ProgressInfo(0, 10, a, 1);
    auto* b = new ProgressInfo(0, 10, &root, 1);
    EXPECT_FALSE(a1->isCancelled());

    root.setCancelled(true);
    for (ProgressInfo* task : {&root, a, a1, b})
        EXPECT_TRUE(task->isCancelled());
    // Created after the cancel: starts cancelled.
    auto* late = new ProgressInfo(0, 10, b, 1);
    EXPECT_TRUE(late->isCancelled());

    a->setCancelled(false);
    EXPECT_FALSE(a1->isCancelled());
    EXPECT_TRUE(b->isCancelled());
}

// Sub-tasks go with their parent, last first; one deleted on its own leaves
// its parent's list.
TEST(ProgressInfoTest, SubTasksAreDestroyedWithTheirParent)
{
    std::vector<int> destroyed;
    auto* root = new ProgressInfo(0, 100);
    for (int i = 0; i < 3; ++i) {
        auto* child = new ProgressInfo(0, 10, root, 1);
        QObject::connect(child, &QObject::destroyed, [&destroyed, i] { destroyed.push_back(i); });
    }
    delete root->getChild(1);
    EXPECT_EQ(root->childCount(), 2);
    root->getChild(1)->setProgress(10);
    EXPECT_EQ(root->getProgress(), 50);
    delete root;
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 0}));
}

// Ranges and weights with no defined share give a value, never a trap.
TEST(ProgressInfoTest, DegenerateRangesAndWeights)
{
    FILE* reports = std::tmpfile();
    kvSetAssertionStream(&reports);
    {
        ProgressInfo empty(5, 5);
        EXPECT_EQ(empty.getProgress(), 5);
        EXPECT_EQ(empty.getPercentage(), 100.0f);

        ProgressInfo root(0, 100);
        auto* zero = new ProgressInfo(0, 10, &root, 0);
        zero->setProgress(10);
        EXPECT_EQ(root.getProgress(), 0);

        ProgressInfo wide(-2147483647 - 1, 2147483647);
        auto* child = new ProgressInfo(0, 2, &wide, 1);
        child->setProgress(2);
        EXPECT_EQ(wide.getProgress(), 2147483647);
    }
    kvSetAssertionStream(nullptr);
    std::rewind(reports);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof(line), reports), nullptr);
    EXPECT_NE(std::string(line).find("Assertion 'weight_ > 0' failed."), std::string::npos) << line;
    std::fclose(reports);
}

// A worker thread sets its own sub-task while a dialog in the GUI thread
// follows the root: the roll-up runs in the worker, the dialog's slot runs
// queued in the GUI thread and ends on the final value.
TEST(ProgressInfoTest, WorkerProgressReachesTheGuiThreadQueued)
{
    int argc = 1;
    char name[] = "ProgressInfoTest";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    ProgressInfo root("Overall", 0, 100);
    auto* part = new ProgressInfo(0, 1000, &root, 1);
    QObject dialog;
    std::vector<int> shown;
    bool allInGuiThread = true;
    QObject::connect(&root, &ProgressInfo::progressUpdated, &dialog, [&](int v) {
        shown.push_back(v);
        allInGuiThread = allInGuiThread && QThread::currentThread() == app.thread();
    });

    std::thread worker([part] {
        for (int i = 1; i <= 1000; ++i) {
            if (part->isCancelled())
                return;
            part->setProgress(i);
        }
    });
    worker.join();
    QElapsedTimer timer;
    timer.start();
    while ((shown.empty() || shown.back() != 100) && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), 100);
    EXPECT_TRUE(allInGuiThread);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
}
