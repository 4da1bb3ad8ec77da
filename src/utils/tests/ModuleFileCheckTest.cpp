#include "utils/ModuleFileCheck.h"

#include "testsupport/FifoGuard.h"
#include "testsupport/FileTestFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

auto* const testFolder = FileTestFolder::install();

struct Verdict {
    bool allowed;
    std::string resolved;
    std::string reason;
};

Verdict check(const std::string& root, const std::string& path)
{
    Verdict verdict;
    verdict.allowed = ModuleFileCheck::mayLoad(root, path, verdict.resolved, verdict.reason);
    return verdict;
}

void makeModule(const std::string& path, mode_t mode = 0755)
{
    fs::create_directories(fs::path(path).parent_path());
    FileTestFolder::writeFile(path, "module");
    ::chmod(path.c_str(), mode);
}

// Each case builds a plug-ins folder below a folder of its own and names the
// module to check; the folders above the test folder are the machine's own.
TEST(ModuleFileCheck, RefusesWhatAnyoneElseCouldHavePutThere)
{
    struct Case {
        const char* name;
        std::function<std::string(const std::string& base, const std::string& root)> build;
        std::string reason; // empty: allowed
    };
    const Case cases[] = {
        {"owned and private", [](const std::string&, const std::string& root) {
             makeModule(root + "/good.so");
             return root + "/good.so";
         }, ""},
        {"group-writable file", [](const std::string&, const std::string& root) {
             makeModule(root + "/shared.so", 0775);
             return root + "/shared.so";
         }, "is writable by others"},
        {"world-writable file", [](const std::string&, const std::string& root) {
             makeModule(root + "/open.so", 0757);
             return root + "/open.so";
         }, "is writable by others"},
        {"link to a writable file", [](const std::string& base, const std::string& root) {
             makeModule(base + "/elsewhere/open.so", 0777);
             fs::create_symlink(base + "/elsewhere/open.so", root + "/link.so");
             return root + "/link.so";
         }, "is writable by others"},
        {"named pipe", [](const std::string&, const std::string& root) {
             return FifoGuard::make(root + "/wait.so");
         }, "is not a regular file"},
        {"writable plug-ins folder", [](const std::string&, const std::string& root) {
             makeModule(root + "/good.so");
             ::chmod(root.c_str(), 0775);
             return root + "/good.so";
         }, "which is writable by others"},
        {"sticky plug-ins folder", [](const std::string&, const std::string& root) {
             makeModule(root + "/good.so");
             ::chmod(root.c_str(), 01777);
             return root + "/good.so";
         }, "which is writable by others"},
        {"writable sub-folder", [](const std::string&, const std::string& root) {
             makeModule(root + "/sub/deeper/good.so");
             ::chmod((root + "/sub").c_str(), 0777);
             return root + "/sub/deeper/good.so";
         }, "lies in folder"},
        {"link to a writable folder", [](const std::string& base, const std::string& root) {
             makeModule(base + "/open/good.so");
             ::chmod((base + "/open").c_str(), 0777);
             fs::create_directory_symlink(base + "/open", root + "/linked");
             return root + "/linked/good.so";
         }, "which is writable by others"},
        {"link to a private file in a writable folder", [](const std::string& base, const std::string& root) {
             makeModule(base + "/open/good.so");
             ::chmod((base + "/open").c_str(), 0777);
             fs::create_symlink(base + "/open/good.so", root + "/good.so");
             return root + "/good.so";
         }, "which is writable by others"},
        {"writable folder above the plug-ins folder", [](const std::string& base, const std::string& root) {
             makeModule(root + "/good.so");
             ::chmod(base.c_str(), 0775);
             return root + "/good.so";
         }, "which is writable by others"},
        {"sticky folder above the plug-ins folder", [](const std::string& base, const std::string& root) {
             makeModule(root + "/good.so");
             ::chmod(base.c_str(), 01777);
             return root + "/good.so";
         }, ""},
        {"module outside the plug-ins folder", [](const std::string& base, const std::string&) {
             makeModule(base + "/stray.so");
             return base + "/stray.so";
         }, "lies outside the plug-ins folder"},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string base = testFolder->freshFolder("case" + std::to_string(index++));
        ::chmod(base.c_str(), 0755);
        const std::string root = base + "/plugins";
        fs::create_directories(root);
        ::chmod(root.c_str(), 0755);
        const std::string module = c.build(base, root);
        Verdict verdict;
        // A named pipe must never be opened on the way.
        ASSERT_TRUE(FifoGuard::finishes([&] { verdict = check(root + "/", module); }, {module})) << c.name;
        if (c.reason.empty()) {
            EXPECT_TRUE(verdict.allowed) << c.name << ": " << verdict.reason;
            EXPECT_EQ(verdict.resolved, fs::canonical(module).string()) << c.name;
        } else {
            EXPECT_FALSE(verdict.allowed) << c.name;
            EXPECT_NE(verdict.reason.find(c.reason), std::string::npos) << c.name << ": " << verdict.reason;
            EXPECT_TRUE(verdict.resolved.empty()) << c.name;
        }
        ::chmod(base.c_str(), 0755);
    }
}

} // namespace
