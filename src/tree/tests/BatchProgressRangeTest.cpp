#include "testsupport/FileTestFolder.h"
#include "tree/BatchProgressRange.h"
#include "tree/LogInfo.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

static auto* const folder = FileTestFolder::install();

namespace {

// The INFO lines logged since the log was last read, without time stamps.
std::vector<std::string> newInfoLines()
{
    static size_t seen = 0;
    const std::string text = folder->logText();
    std::istringstream lines(text.substr(std::min(seen, text.size())));
    seen = text.size();
    std::vector<std::string> found;
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("INFO: ");
        if (at != std::string::npos)
            found.push_back(line.substr(at));
    }
    return found;
}

} // namespace

TEST(BatchProgress, LogInfoPrefixesTheText)
{
    newInfoLines();
    logInfo("solve finished");
    EXPECT_EQ(newInfoLines(), std::vector<std::string>{"INFO: solve finished"});
}

TEST(BatchProgress, NestedRangesMapIntoTheirShareAndRepeatsAreDropped)
{
    resetBatchProgress();
    newInfoLines();
    reportBatchProgress(10.0f);
    {
        // Second half of the run, and its first fifth.
        BatchProgressRange half(50.0f, 100.0f);
        reportBatchProgress(0.0f);
        {
            BatchProgressRange fifth(0.0f, 20.0f);
            reportBatchProgress(50.0f);
            reportBatchProgress(50.4f); // still 55%
            reportBatchProgress(100.0f);
        }
        reportBatchProgress(20.0f); // 60% again, but the last line was 60% too
        reportBatchProgress(99.9f);
        reportBatchProgress(150.0f); // clamped
    }
    reportBatchProgress(100.0f);
    const std::vector<std::string> expected = {"INFO: Completed 10%", "INFO: Completed 50%", "INFO: Completed 55%",
                                               "INFO: Completed 60%", "INFO: Completed 99%", "INFO: Completed 100%"};
    EXPECT_EQ(newInfoLines(), expected);
}

TEST(BatchProgress, ResetStartsANewRun)
{
    resetBatchProgress();
    reportBatchProgress(100.0f);
    newInfoLines();
    reportBatchProgress(100.0f);
    EXPECT_TRUE(newInfoLines().empty());
    BatchProgressRange left(0.0f, 10.0f);
    resetBatchProgress();
    reportBatchProgress(100.0f);
    EXPECT_EQ(newInfoLines(), std::vector<std::string>{"INFO: Completed 100%"});
}
