#include "utils/ModuleFileCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool ownedByUserOrRoot(const struct stat& status)
{
    return status.st_uid == ::geteuid() || status.st_uid == 0;
}

std::string resolvedPath(const std::string& path, std::string& reason)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        reason = std::string("cannot be resolved: ") + std::strerror(errno);
        return std::string();
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// "/", "/a", "/a/b" for "/a/b" (the path itself included).
std::vector<std::string> foldersDownTo(const std::string& path)
{
    std::vector<std::string> folders{"/"};
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (slash > 0 && path[slash - 1] != '/')
            folders.push_back(path.substr(0, slash));
    if (path.size() > 1 && path.back() != '/')
        folders.push_back(path);
    return folders;
}

std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

bool isWithin(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return true;
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// A sticky folder (strict false only) may be writable by others: they can add
// entries to it but not rename or remove ours.
bool folderIsSafe(const std::string& folder, bool strict, std::string& reason)
{
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        reason = "lies in folder \"" + folder + "\", which cannot be read: " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        reason = "lies in \"" + folder + "\", which is not a folder";
        return false;
    }
    if (!ownedByUserOrRoot(status)) {
        reason = "lies in folder \"" + folder + "\", which is owned by another user";
        return false;
    }
    const bool writable = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (writable && (strict || !(status.st_mode & S_ISVTX))) {
        reason = "lies in folder \"" + folder + "\", which is writable by others";
        return false;
    }
    return true;
}

// Folders of path down to (and including) path: strict from root down.
bool chainIsSafe(const std::string& path, const std::string& root, std::string& reason)
{
    for (const std::string& folder : foldersDownTo(path))
        if (!folderIsSafe(folder, isWithin(folder, root), reason))
            return false;
    return true;
}

} // namespace

bool ModuleFileCheck::mayLoad(const std::string& root, const std::string& path, std::string& resolved,
                              std::string& reason)
{
    resolved.clear();
    reason.clear();
    std::string listedRoot = root;
    while (listedRoot.size() > 1 && listedRoot.back() == '/')
        listedRoot.pop_back();
    if (listedRoot.empty() || listedRoot[0] != '/' || path.empty() || path[0] != '/') {
        reason = "is not an absolute path";
        return false;
    }
    if (!isWithin(path, listedRoot) || path == listedRoot) {
        reason = "lies outside the plug-ins folder \"" + listedRoot + "\"";
        return false;
    }
    const std::string realRoot = resolvedPath(listedRoot, reason);
    if (realRoot.empty())
        return false;
    const std::string realFile = resolvedPath(path, reason);
    if (realFile.empty())
        return false;

    // The path as listed (each link along it lives in one of these folders),
    // then where the links lead.
    if (!chainIsSafe(parentOf(path), listedRoot, reason) || !chainIsSafe(realRoot, realRoot, reason) ||
        !chainIsSafe(parentOf(realFile), realRoot, reason))
        return false;

    struct stat status {};
    if (::stat(realFile.c_str(), &status) != 0) {
        reason = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = "is not a regular file";
        return false;
    }
    if (!ownedByUserOrRoot(status)) {
        reason = "is owned by another user";
        return false;
    }
    if (status.st_mode & (S_IWGRP | S_IWOTH)) {
        reason = "is writable by others";
        return false;
    }
    resolved = realFile;
    return true;
}
