#include "fileio/RasterFileIO.h"
#include "fileio/RasterFileIOManager.h"

#include "testsupport/FifoGuard.h"
#include "testsupport/FileTestFolder.h"
#include "utils/FileLocations.h"
#include "utils/SequenceFileName.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

// The module libraries are built beside this program (see CMakeLists.txt);
// the test copies them into the plug-in folders before the manager exists.

namespace
{

auto* const testFolder = FileTestFolder::install();

void copyModule(const std::string& name, const std::string& folder, const std::string& as)
{
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(KV_TEST_MODULE_DIR) + "/" + name, folder + "/" + as,
                               std::filesystem::copy_options::overwrite_existing);
}

TEST(RasterFileIOModules, loadsGoodModulesAndReportsTheRest)
{
    const std::string system = FileLocations::getDirectory(FileLocations::LOC_SYSTEM_PLUGINS);
    const std::string application = FileLocations::getDirectory(FileLocations::LOC_APPLICATION_PLUGINS);
    ASSERT_EQ(system, testFolder->root() + "/system/plugins/");
    ASSERT_EQ(application, testFolder->root() + "/app/plugins/");

    copyModule("libkvtest_module_good.so", system, "good.so");
    copyModule("libkvtest_module_v11.so", system, "incompatible.so");
    copyModule("libkvtest_module_noexports.so", system, "colourlut.so");
    copyModule("libkvtest_module_failing.so", system, "failing.so");
    // Only "*.so" files are modules: a good module under another name is left alone.
    copyModule("libkvtest_module_second.so", system, "second.so.disabled");
    FileTestFolder::writeFile(system + "/broken.so", "not a library");
    copyModule("libkvtest_module_second.so", application, "second.so");
    // The current folder is never searched.
    copyModule("libkvtest_module_good.so", testFolder->work(), "current.so");
    std::filesystem::current_path(testFolder->work());

    testing::internal::CaptureStderr();
    RasterFileIOManager* manager = RasterFileIOManager::instance();
    const std::string messages = testing::internal::GetCapturedStderr();

    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(RasterFileIOManager::instance(), manager);
    EXPECT_EQ(manager->getNumModules(), 2);
    ASSERT_NE(manager->findFormat("mod"), nullptr);
    EXPECT_EQ(manager->findFormat("MOD")->getDescription(), "Module MOD File Format");
    EXPECT_NE(manager->findFormat("MOD2"), nullptr);
    // Module formats of priority 100 come before the built-in ones.
    EXPECT_EQ(manager->getFormat(0)->getName(), "MOD2");
    EXPECT_EQ(manager->getFormat(1)->getName(), "MOD");

    EXPECT_NE(messages.find("RasterFileIO module \"" + system + "good.so\" loaded\n"), std::string::npos)
        << messages;
    EXPECT_NE(messages.find("RasterFileIO module \"" + application + "second.so\" loaded\n"), std::string::npos)
        << messages;
    EXPECT_NE(messages.find("RasterFileIO module \"" + system + "incompatible.so\" has incompatible version: 1.1.7\n"),
              std::string::npos)
        << messages;
    EXPECT_NE(messages.find("RasterFileIO module \"" + system + "failing.so\" failed to initialise\n"),
              std::string::npos)
        << messages;
    EXPECT_NE(messages.find("DSO error: "), std::string::npos) << messages;
    EXPECT_NE(messages.find("broken.so"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("colourlut.so"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("current.so"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("disabled"), std::string::npos) << messages;
    // The incompatible module never registered its format.
    EXPECT_EQ(manager->findFormat("V11"), nullptr);
    EXPECT_EQ(manager->findFormat("FAIL"), nullptr);

    // A module format recognises its files through the manager.
    FileTestFolder::writeFile(testFolder->work() + "/picture.mod", "MOD: data");
    RasterFileIO* found = manager->findFormatForFile(SequenceFileName(testFolder->work() + "/picture.mod"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getName(), "MOD");
}

TEST(RasterFileIOModules, refusesModulesThatOthersCouldHavePutThere)
{
    ASSERT_NE(RasterFileIOManager::instance(), nullptr);
    const std::string base = testFolder->freshFolder("hostile");
    const std::string root = base + "/plugins";
    std::filesystem::create_directories(root);
    ::chmod(root.c_str(), 0755);
    copyModule("libkvtest_module_good.so", root, "open.so");
    ::chmod((root + "/open.so").c_str(), 0777);
    copyModule("libkvtest_module_good.so", base + "/elsewhere", "target.so");
    ::chmod((base + "/elsewhere/target.so").c_str(), 0775);
    std::filesystem::create_symlink(base + "/elsewhere/target.so", root + "/link.so");
    // Opening a named pipe as a module would stall the start-up.
    const std::string pipe = FifoGuard::make(root + "/wait.so");

    RasterFileIOManager manager;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(FifoGuard::finishes([&] { manager.loadModules(root + "/"); }, {pipe}));
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager.getNumModules(), 0);
    for (const std::string& expected :
         {"RasterFileIO module \"" + root + "/open.so\" is writable by others; not loaded\n",
          "RasterFileIO module \"" + root + "/link.so\" is writable by others; not loaded\n"})
        EXPECT_NE(messages.find(expected), std::string::npos) << messages;

    // A private module in a folder that group members may write is refused too.
    const std::string shared = base + "/shared";
    copyModule("libkvtest_module_good.so", shared, "good.so");
    ::chmod((shared + "/good.so").c_str(), 0755);
    ::chmod(shared.c_str(), 0775);
    testing::internal::CaptureStderr();
    manager.loadModules(shared);
    messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager.getNumModules(), 0);
    EXPECT_NE(messages.find("RasterFileIO module \"" + shared + "/good.so\" lies in folder \"" + shared +
                            "\", which is writable by others; not loaded\n"),
              std::string::npos)
        << messages;
}

} // namespace
