#include "utils/MultiThreader.h"

#include "utils/MultiThreaderParam.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// The debug level is read once, on first use, so it is set before any test
// of this program runs.
static const bool debugLevelSet = [] {
    setenv("MULTI_THREADER_DEBUG_LEVEL", "2", 1);
    setenv("MULTI_THREADER_NUM_THREADS", "4", 1);
    return true;
}();

namespace {

struct Trace
{
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
};

class TraceParam : public MultiThreaderParam
{
public:
    Trace* trace = nullptr;
    MultiThreaderParam* clone() const override { return new TraceParam(*this); }
};

void note(MultiThreaderParam* p, const std::string& what)
{
    auto* param = static_cast<TraceParam*>(p);
    param->trace->events.push_back(what);
    param->trace->threads.push_back(std::this_thread::get_id());
}

} // namespace

TEST(MultiThreaderDebug, RunsEveryPortionInOrderOnTheCaller)
{
    ASSERT_TRUE(debugLevelSet);
    EXPECT_EQ(getMultiThreaderDebugLevel(), 2);

    MultiThreader threader(0, 0);
    threader.setCallback([](int index, MultiThreaderParam* p) { note(p, std::to_string(index)); },
                         [](MultiThreaderParam* p) { note(p, "begin"); },
                         [](MultiThreaderParam* p) { note(p, "end"); });
    Trace trace;
    TraceParam param;
    param.trace = &trace;
    ASSERT_TRUE(threader.run(0, 5, &param));

    // 0..5 in four contiguous portions: 0, 1-2, 3, 4-5.
    const std::vector<std::string> expected = {"begin", "0", "end", "begin", "1", "2", "end",
                                               "begin", "3", "end", "begin", "4", "5", "end"};
    EXPECT_EQ(trace.events, expected);
    for (const auto& id : trace.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(threader.getRunThreads(), 4);
    EXPECT_EQ(MultiThreader::poolSize(), 0) << "no worker is created";
}
