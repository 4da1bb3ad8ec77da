#include "nodes/solver/BatchSolveProgress.h"
#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/SolveAbort.h"
#include "nodes/solver/SolveProgress.h"
#include "testsupport/FileTestFolder.h"
#include "tree/BatchProgressRange.h"

#include <gtest/gtest.h>

static auto* const folder = FileTestFolder::install();

namespace {

class FakeProgress : public SolveProgress
{
public:
    void setProgress(int step, int total, bool quiet) override
    {
        steps.push_back(step);
        totals.push_back(total);
        lastQuiet = quiet;
    }
    bool wasCancelled() const override { return cancelled; }
    std::vector<int> steps, totals;
    bool lastQuiet = false;
    bool cancelled = false;
};

} // namespace

TEST(SolveHooks, AbortComesFromTheProgressOrTheBackgroundFlag)
{
    CameraSolveNode node("n");
    FakeProgress progress;
    struct Case {
        bool cancelled, flag, background;
        bool withProgress;
        bool aborted;
    };
    const Case cases[] = {
        {false, false, false, true, false}, {true, false, false, true, true},   {false, true, false, true, false},
        {false, true, true, true, true},    {false, true, true, false, true},   {true, false, false, false, false},
        {false, false, true, false, false},
    };
    for (const Case& c : cases) {
        progress.cancelled = c.cancelled;
        node.setAbortRequested(c.flag);
        EXPECT_EQ(isSolveAborted(&node, c.withProgress ? &progress : nullptr, c.background), c.aborted)
            << c.cancelled << c.flag << c.background << c.withProgress;
    }
    EXPECT_FALSE(isSolveAborted(nullptr, nullptr, true));
}

TEST(SolveHooks, ProgressGoesToTheInterfaceOrNowhere)
{
    FakeProgress progress;
    updateSolveProgress(&progress, 40, true);
    updateSolveProgress(nullptr, 50, false);
    EXPECT_EQ(progress.steps, std::vector<int>{40});
    EXPECT_EQ(progress.totals, std::vector<int>{100});
    EXPECT_TRUE(progress.lastQuiet);
}

TEST(SolveHooks, BatchProgressWritesCompletedLines)
{
    resetBatchProgress();
    BatchSolveProgress batch;
    batch.setProgress(1, 4, false);
    batch.setProgress(1, 4, false);
    batch.setProgress(3, 4, false);
    batch.setProgress(3, 0, false); // no total: nothing
    EXPECT_FALSE(batch.wasCancelled());
    const std::string log = folder->logText();
    EXPECT_NE(log.find("INFO: Completed 25%"), std::string::npos);
    EXPECT_NE(log.find("INFO: Completed 75%"), std::string::npos);
    EXPECT_EQ(log.find("INFO: Completed 25%"), log.rfind("INFO: Completed 25%"));
}
