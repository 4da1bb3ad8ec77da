#pragma once

// A scratch folder for one test program. HOME, the XDG folders, the program's
// folder variables and the log file all point into it, so a test writes
// nothing anywhere else. Register once per program with
//     static auto* const folder = FileTestFolder::install();

#include "utils/ApplicationLog.h"
#include "utils/FileLocations.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class FileTestFolder : public ::testing::Environment {
public:
    static FileTestFolder* install()
    {
        auto* folder = new FileTestFolder;
        ::testing::AddGlobalTestEnvironment(folder);
        return folder;
    }

    static FileTestFolder& get() { return *instance(); }

    void SetUp() override
    {
        instance() = this;
        char pattern[] = "/tmp/kv-files-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        for (const char* sub : {"home", "home/Documents", "config", "data", "cache", "system", "app", "work"})
            std::filesystem::create_directories(root_ + "/" + sub);
        setenv("HOME", (root_ + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
        setenv("ORBELUND_SYS_DIR", (root_ + "/system").c_str(), 1);
        setenv("KOLVANE_APP_DIR", (root_ + "/app").c_str(), 1);
        setenv("KOLVANE_LOG_FILE", logPath().c_str(), 1);
        FileLocations::clearCachedDirectories();
        ApplicationLog::openLogFile(logPath());
    }

    void TearDown() override
    {
        ApplicationLog::closeLogFile();
        // Tests may leave folders without write permission behind.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                ::chmod(it->path().c_str(), 0755);
        }
        std::filesystem::remove_all(root_, ec);
    }

    const std::string& root() const { return root_; }
    std::string work() const { return root_ + "/work"; }
    std::string logPath() const { return root_ + "/test.log"; }

    // A fresh, empty folder below the work folder.
    std::string freshFolder(const std::string& name) const
    {
        const std::string path = work() + "/" + name;
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        return path;
    }

    std::string logText() const { return readFile(logPath()); }

    static void writeFile(const std::string& path, const std::string& content)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }

    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    static FileTestFolder*& instance()
    {
        static FileTestFolder* current = nullptr;
        return current;
    }

    std::string root_;
};
