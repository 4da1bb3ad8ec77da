#include "fileio/SafeFileReplace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace
{

// Makes the rename itself durable; a folder that cannot be synced (some
// network file systems) is no reason to call the save failed.
void syncParentFolder(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

SafeFileReplace::SafeFileReplace(const std::string& path)
    : path_(path)
    , tempPath_(path + ".new")
{
}

SafeFileReplace::~SafeFileReplace()
{
    if (!done_)
        abandon();
}

bool SafeFileReplace::commit()
{
    if (done_)
        return false;
    const int fd = ::open(tempPath_.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0;
    if (ok) {
        ok = ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
    }
    if (ok)
        ok = std::rename(tempPath_.c_str(), path_.c_str()) == 0;
    if (!ok) {
        abandon();
        return false;
    }
    done_ = true;
    syncParentFolder(path_);
    return true;
}

void SafeFileReplace::abandon()
{
    ::unlink(tempPath_.c_str());
    done_ = true;
}
