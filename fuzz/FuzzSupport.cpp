#include "FuzzSupport.h"

#include "utils/ApplicationLog.h"
#include "utils/FileLocations.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace kvfuzz {
namespace {

std::string root;

void removeRoot()
{
    ApplicationLog::closeLogFile();
    if (root.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

void makeFolder(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
}

std::string folder(const std::string& name)
{
    const std::string path = setUp() + "/" + name + "/";
    makeFolder(path);
    return path;
}

} // namespace

const std::string& setUp()
{
    static const bool done = [] {
        // Memory-backed when the machine has it: an input is a few file
        // operations, and on a disk file system they take most of the time.
        const char* tmp = std::getenv("TMPDIR");
        std::string base = tmp && *tmp ? tmp : "/tmp";
        if (!(tmp && *tmp) && ::access("/dev/shm", W_OK | X_OK) == 0)
            base = "/dev/shm";
        std::string pattern = base + "/kv-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            fail("cannot create the scratch folder");
        root = pattern;
        std::atexit(removeRoot);

        for (const char* sub : {"home/Documents", "config", "data", "cache", "state", "runtime", "system", "app"})
            makeFolder(root + "/" + sub);
        ::chmod((root + "/runtime").c_str(), 0700);
        const std::pair<const char*, const char*> variables[] = {
            {"HOME", "home"},         {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
            {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"}, {"XDG_RUNTIME_DIR", "runtime"},
            {"ORBELUND_SYS_DIR", "system"}, {"KOLVANE_APP_DIR", "app"}};
        for (const auto& [name, sub] : variables)
            ::setenv(name, (root + "/" + sub).c_str(), 1);
        ::setenv("KOLVANE_LOG_FILE", "/dev/null", 1);
        ::unsetenv("XDG_DATA_DIRS");
        ::unsetenv("XDG_CONFIG_DIRS");

        // Folders are cached on first use: fill the caches now, from the
        // variables above, so that an input that changes the environment
        // cannot move them.
        FileLocations::clearCachedDirectories();
        for (int location : {FileLocations::LOC_DOCUMENTS, FileLocations::LOC_USER, FileLocations::LOC_SYSTEM,
                             FileLocations::LOC_APPLICATION})
            FileLocations::getDirectory(location);
        ApplicationLog::openLogFile("/dev/null");
        return true;
    }();
    (void)done;
    return root;
}

std::string systemFolder()
{
    return folder("system");
}

std::string applicationFolder()
{
    return folder("app");
}

std::string userFolder()
{
    const std::string path = FileLocations::getDirectory(FileLocations::LOC_USER);
    if (path.empty() || path.compare(0, setUp().size(), root) != 0)
        fail("the user folder lies outside the scratch folder");
    makeFolder(path);
    return path;
}

bool writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    if (path.compare(0, setUp().size(), root) != 0)
        fail("a fuzz input was to be written outside the scratch folder");
    makeFolder(std::filesystem::path(path).parent_path().string());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += size_t(n);
    }
    return ::close(fd) == 0;
}

bool writeFile(const std::string& path, const std::string& text)
{
    return writeFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string text(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

std::unique_ptr<XMLElement> xmlRoot(const std::string& text)
{
    XMLParser parser;
    return std::unique_ptr<XMLElement>(parser.parseString(text.c_str()));
}

std::vector<std::string> lines(const std::string& text, size_t maxLines)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size() && out.size() + 1 < maxLines) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos)
            break;
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start <= text.size())
        out.push_back(text.substr(start));
    return out;
}

void fail(const char* what)
{
    std::fprintf(stderr, "ERROR: fuzz check failed: %s\n", what);
    std::fflush(stderr);
    // abort() skips the exit handlers that would remove the scratch folder.
    removeRoot();
    std::abort();
}

EnvironmentSnapshot::EnvironmentSnapshot()
{
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals)
            variables_[std::string(*entry, size_t(equals - *entry))] = equals + 1;
    }
}

void EnvironmentSnapshot::restore() const
{
    std::vector<std::string> added;
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (!equals)
            continue;
        const std::string name(*entry, size_t(equals - *entry));
        if (!variables_.count(name))
            added.push_back(name);
    }
    for (const std::string& name : added)
        ::unsetenv(name.c_str());
    for (const auto& [name, value] : variables_) {
        const char* now = std::getenv(name.c_str());
        if (!now || value != now)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
}

} // namespace kvfuzz
