#include "utils/KvAssert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string readAll(FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    return text;
}

int checkedValue(int v)
{
    KV_ASSERT(v > 0);
    return v * 2;
}

} // namespace

TEST(KvAssert, FailedCheckIsReportedAndExecutionContinues)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    kvSetAssertionStream(&f);

    EXPECT_EQ(checkedValue(-3), -6);
    EXPECT_EQ(checkedValue(4), 8);

    const std::string text = readAll(f);
    kvSetAssertionStream(nullptr);
    std::fclose(f);

    EXPECT_NE(text.find("KvAssertTest.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find("checkedValue(int)"), std::string::npos) << text;
    EXPECT_NE(text.find(": Assertion 'v > 0' failed.\n"), std::string::npos) << text;
    // Only the failing call wrote a report.
    EXPECT_EQ(text.find("Assertion"), text.rfind("Assertion"));
}

TEST(KvAssert, ReportsAreDroppedWithoutAStream)
{
    kvSetAssertionStream(nullptr);
    EXPECT_EQ(checkedValue(-1), -2);

    FILE* none = nullptr;
    kvSetAssertionStream(&none);
    EXPECT_EQ(checkedValue(-1), -2);
    kvSetAssertionStream(nullptr);
}
