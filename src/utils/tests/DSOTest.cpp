#include "utils/DSO.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#ifndef KV_TEST_MODULE
#error "KV_TEST_MODULE must name the test module"
#endif

TEST(DSO, EmptyPathLoadsNothingAndReportsNoError)
{
    DSO fromText{std::string()};
    DSO fromNull(static_cast<const char*>(nullptr));
    for (DSO* dso : {&fromText, &fromNull}) {
        EXPECT_FALSE(dso->isLoaded());
        EXPECT_EQ(dso->errorCode(), 0);
        EXPECT_EQ(dso->errorString(), "");
        EXPECT_EQ(dso->getProcAddress("versionMajor"), nullptr);
        EXPECT_EQ(dso->getProcAddress(""), nullptr);
    }
}

TEST(DSO, ModuleThatDoesNotLoadGivesAReason)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kv_dso_test";
    std::filesystem::create_directories(folder);
    const std::string notAModule = (folder / "plain.so").string();
    if (FILE* f = std::fopen(notAModule.c_str(), "w")) {
        std::fputs("not a shared object\n", f);
        std::fclose(f);
    }

    for (const std::string& path : {std::string("/nonexistent/kv/module.so"), notAModule}) {
        SCOPED_TRACE(path);
        DSO dso(path);
        EXPECT_EQ(dso.path(), path);
        EXPECT_FALSE(dso.isLoaded());
        EXPECT_NE(dso.errorCode(), 0);
        EXPECT_FALSE(dso.errorString().empty());
        EXPECT_EQ(dso.getProcAddress("versionMajor"), nullptr);
    }
    std::filesystem::remove_all(folder);
}

TEST(DSO, LoadedModuleGivesItsExportsByName)
{
    DSO dso(KV_TEST_MODULE);
    ASSERT_TRUE(dso.isLoaded()) << dso.errorString();
    EXPECT_EQ(dso.errorCode(), 0);
    EXPECT_EQ(dso.errorString(), "");

    using VersionFunction = int (*)();
    auto version = reinterpret_cast<VersionFunction>(dso.getProcAddress("versionMajor"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version(), 7);

    auto* counter = static_cast<int*>(dso.getProcAddress(std::string("moduleCounter")));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(*counter, 42);

    EXPECT_EQ(dso.getProcAddress("initialiseRasterFileIO"), nullptr);
}
