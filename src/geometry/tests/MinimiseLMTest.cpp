#include "geometry/MinimiseLM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

struct Record
{
    int calls = 0;
    int stopAfter = -1; // set the flag negative on this call
    std::vector<int> flags;
    std::vector<double> xs; // data of a fitting problem
    std::vector<double> ys;
};

// Fits y = a exp(b x) + c.
int exponentialFit(void* data, int* m, int* n, const double* p, double* r, int* flag)
{
    Record& rec = *static_cast<Record*>(data);
    ++rec.calls;
    rec.flags.push_back(*flag);
    EXPECT_EQ(*n, 3);
    for (int i = 0; i < *m; ++i)
        r[i] = p[0] * std::exp(p[1] * rec.xs[size_t(i)]) + p[2] - rec.ys[size_t(i)];
    if (rec.calls == rec.stopAfter)
        *flag = -1;
    return 1;
}

Record exponentialData()
{
    Record rec;
    for (int i = 0; i < 20; ++i) {
        const double x = i * 0.1;
        rec.xs.push_back(x);
        rec.ys.push_back(2.5 * std::exp(-1.3 * x) + 0.7);
    }
    return rec;
}

TEST(MinimiseLMTest, ConvergesOnANonLinearFit)
{
    Record rec = exponentialData();
    double p[3] = {1, -0.5, 0};
    ASSERT_TRUE(minimiseLM(exponentialFit, &rec, 20, 3, p, 1e-9));
    EXPECT_NEAR(p[0], 2.5, 1e-5);
    EXPECT_NEAR(p[1], -1.3, 1e-5);
    EXPECT_NEAR(p[2], 0.7, 1e-5);
    EXPECT_LE(rec.calls, 200 * 4);
    // Jacobian evaluations are flagged 2, the rest 1.
    EXPECT_EQ(rec.flags.front(), 1);
    int twos = 0;
    for (int f : rec.flags) {
        EXPECT_TRUE(f == 1 || f == 2);
        twos += f == 2;
    }
    EXPECT_EQ(twos % 3, 0);
    EXPECT_GT(twos, 0);
}

TEST(MinimiseLMTest, RefusesFewerResidualsThanParameters)
{
    Record rec = exponentialData();
    double p[3] = {1, 2, 3};
    EXPECT_FALSE(minimiseLM(exponentialFit, &rec, 2, 3, p, 1e-9));
    EXPECT_EQ(rec.calls, 0);
    EXPECT_EQ(p[0], 1);
    // m = n runs.
    EXPECT_TRUE(minimiseLM(exponentialFit, &rec, 3, 3, p, 1e-9));
    EXPECT_GT(rec.calls, 0);
}

TEST(MinimiseLMTest, ZeroResidualsLeaveTheStartPoint)
{
    Record rec = exponentialData();
    double p[3] = {2.5, -1.3, 0.7};
    const double start[3] = {p[0], p[1], p[2]};
    ASSERT_TRUE(minimiseLM(exponentialFit, &rec, 20, 3, p, 1e-9));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p[i], start[i], 1e-12);
}

TEST(MinimiseLMTest, NegativeFlagStopsAfterThatEvaluation)
{
    Record rec = exponentialData();
    rec.stopAfter = 1;
    double p[3] = {1, -0.5, 0};
    EXPECT_TRUE(minimiseLM(exponentialFit, &rec, 20, 3, p, 1e-9));
    EXPECT_EQ(rec.calls, 1);
    EXPECT_EQ(p[0], 1);
}

TEST(MinimiseLMTest, IndependentFitsRunOnManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    std::vector<int> good(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &good] {
            for (int r = 0; r < 20; ++r) {
                Record rec = exponentialData();
                double p[3] = {1 + 0.1 * t, -0.5, 0.01 * r};
                if (minimiseLM(exponentialFit, &rec, 20, 3, p, 1e-9) && std::fabs(p[1] + 1.3) < 1e-5)
                    ++good[size_t(t)];
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int g : good)
        EXPECT_EQ(g, 20);
}

} // namespace
