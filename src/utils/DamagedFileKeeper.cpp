#include "utils/DamagedFileKeeper.h"

#include "utils/ApplicationLog.h"
#include "utils/PathNameCheck.h"
#include "utils/SafeInputFile.h"
#include "utils/XMLElement.h"
#include "utils/XMLParser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

const char* const kMarker = ".damaged-";

// Why the file cannot be loaded; empty when it loads (or is not there, or is
// no regular file, which holds no settings to keep).
std::string problemWith(const std::string& path, const std::string& rootTag)
{
    SafeInputFile opened;
    if (!opened.open(path)) {
        if (errno == ENOENT || errno == ENOTDIR || errno == EISDIR || errno == EINVAL)
            return std::string();
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    FILE* file = opened.releaseStream();
    if (!file)
        return std::string("cannot be read: ") + std::strerror(errno);
    XMLParser parser;
    std::unique_ptr<XMLElement> root(parser.parse(file, 2048));
    std::fclose(file);
    if (!root)
        return "is not well-formed XML (" + parser.getError() + ")";
    if (root->getName() != rootTag)
        return "holds <" + root->getName() + "> instead of <" + rootTag + ">";
    return std::string();
}

std::string timeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// Renames from to to unless to exists; false with errno otherwise.
bool renameWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the no-replace rename: a hard link never replaces.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        errno = error;
        return false;
    }
    return true;
}

// Renames path to the first free kept name; logs either way.
bool moveAside(const std::string& path, const std::string& problem, const std::string& consequence,
               std::string* keptPath)
{
    const std::string base = path + kMarker + timeStamp();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string kept = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (renameWithoutReplacing(path, kept)) {
            ApplicationLog::log("Warning: " + path + " " + problem + "; it is kept as " + kept + consequence);
            if (keptPath)
                *keptPath = kept;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    ApplicationLog::log("Failed to keep " + path + ", which " + problem + ": " + std::strerror(errno) +
                        "; it is not overwritten");
    return false;
}

} // namespace

bool DamagedFileKeeper::keepIfDamaged(const std::string& path, const std::string& rootTag)
{
    const std::string problem = problemWith(path, rootTag);
    if (problem.empty())
        return true;
    return moveAside(path, problem, " and a new file is written in its place", nullptr);
}

bool DamagedFileKeeper::keep(const std::string& path, const std::string& problem, std::string* keptPath)
{
    if (!checkPathName(path))
        return false;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        ApplicationLog::log("Failed to keep " + path + ", which " + problem + ": " + std::strerror(errno) +
                            "; it is not overwritten");
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        ApplicationLog::log("Failed to keep " + path + ", which " + problem +
                            ": it is not a regular file; it is not overwritten");
        return false;
    }
    return moveAside(path, problem, std::string(), keptPath);
}

bool DamagedFileKeeper::isKeptCopy(const std::string& name)
{
    return name.find(kMarker) != std::string::npos;
}
