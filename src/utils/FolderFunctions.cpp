#include "utils/FolderFunctions.h"

#include "utils/FileLocations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

std::string getCurrentDirectory()
{
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof(buffer)))
        return std::string();
    return buffer;
}

bool isDirectory(const std::string& path)
{
    const std::string expanded = FileLocations::expandPath(path);
    struct stat status;
    return ::stat(expanded.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string lastPathComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (path.size() < 2 || slash == std::string::npos)
        return std::string();
    return path.substr(slash + 1);
}

std::string parentPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (path.size() < 2 || slash == std::string::npos)
        return std::string();
    std::string parent = path.substr(0, slash);
    if (parent.empty())
        return "/";
    if (parent.size() == 2 && parent[1] == ':')
        parent += '/';
    return parent;
}
