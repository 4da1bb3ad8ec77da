#include "utils/DefaultNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(DefaultNames, StartValues)
{
    EXPECT_EQ(DefaultNames::vaultRoot(), "vault:");
    EXPECT_EQ(DefaultNames::defaultExportFileFormat(), "DPX");
    EXPECT_EQ(DefaultNames::defaultExportRoot(), "project:/export");
    EXPECT_EQ(DefaultNames::sceneUnits(), "m");
    EXPECT_EQ(DefaultNames::lastProgressLine(), "");
}

TEST(DefaultNames, PreferencesReplaceExportRootAndUnits)
{
    DefaultNames::setDefaultExportRoot("/mnt/deliveries");
    DefaultNames::setSceneUnits("ft");
    EXPECT_EQ(DefaultNames::defaultExportRoot(), "/mnt/deliveries");
    EXPECT_EQ(DefaultNames::sceneUnits(), "ft");
    DefaultNames::setDefaultExportRoot("project:/export");
    DefaultNames::setSceneUnits("m");
}

TEST(DefaultNames, RepeatedProgressLinesAreTakenOnce)
{
    const struct
    {
        const char* line;
        bool taken;
    } steps[] = {{"Frame 1 of 3", true}, {"Frame 1 of 3", false}, {"Frame 2 of 3", true},
                 {"Frame 1 of 3", true}, {"", true},             {"", false}};
    for (const auto& s : steps)
        EXPECT_EQ(DefaultNames::takeProgressLine(s.line), s.taken) << s.line;

    // Many threads repeating one line: exactly one of them prints it.
    std::vector<std::thread> threads;
    std::atomic<int> taken{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i)
                if (DefaultNames::takeProgressLine("Solving"))
                    ++taken;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(taken.load(), 1);
    EXPECT_EQ(DefaultNames::lastProgressLine(), "Solving");
}
