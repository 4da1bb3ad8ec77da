#include "utils/SharedFileRegistry.h"

#include "utils/PathNameCheck.h"
#include "utils/SafeInputFile.h"
#include "utils/SharedFile.h"
#include "utils/SharedFileEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

SharedFileRegistry sharedFileRegistry;

namespace {

// Set once the process-wide registry is gone, so that SharedFile objects
// destroyed later in the exit sequence do not touch it.
std::atomic<bool> registryDestroyed{false};

int openHandle(const std::string& path, int flags)
{
    int access = 0;
    switch (flags & 3) {
    case SharedFile::READ_ONLY: access = O_RDONLY; break;
    case SharedFile::WRITE_ONLY: access = O_WRONLY; break;
    case SharedFile::READ_WRITE: access = O_RDWR; break;
    default: errno = EINVAL; return -1;
    }
    if ((flags & 3) == SharedFile::READ_ONLY) {
        // Readers only ever read regular files: a named pipe would block the
        // open until a writer came, a device would never end.
        int fd = SafeInputFile::openDescriptor(path);
        if (fd < 0 && errno != EISDIR && errno != EINVAL)
            fd = SafeInputFile::openDescriptor(path); // a file being replaced at that moment
        if (fd >= 0)
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        return fd;
    }
    int creation = 0;
    bool createOnRetry = false;
    switch (flags & 0x203) {
    case SharedFile::TRUNCATE | SharedFile::WRITE_ONLY: creation = O_CREAT | O_TRUNC; break;
    case SharedFile::WRITE_ONLY: creation = O_CREAT; break;
    case SharedFile::TRUNCATE | SharedFile::READ_WRITE: creation = O_TRUNC; createOnRetry = true; break;
    case SharedFile::READ_WRITE: creation = 0; createOnRetry = true; break;
    default: errno = EINVAL; return -1;
    }
    const int base = access | O_CLOEXEC;
    int fd = ::open(path.c_str(), base | creation, 0666);
    if (fd < 0) {
        // A read-and-write open of a missing file creates it; anything else
        // gets one more try (a file being replaced at that moment).
        const int retry = createOnRetry ? (O_CREAT | O_EXCL) : creation;
        do {
            fd = ::open(path.c_str(), base | retry, 0666);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0)
        return -1;
    struct stat status;
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        const int reason = S_ISDIR(status.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = reason;
        return -1;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

} // namespace

SharedFileRegistry::~SharedFileRegistry()
{
    std::lock_guard<std::mutex> guard(mutex_);
    for (SharedFileEntry* entry : entries_) {
        std::fprintf(stderr, "Warning: File descriptor for \"%s\" still in use\n", entry->path.c_str());
        ::close(entry->handle);
        delete entry;
    }
    entries_.clear();
    if (this == &sharedFileRegistry)
        registryDestroyed = true;
}

SharedFileEntry* SharedFileRegistry::open(const std::string& path, int flags, int mode)
{
    if (path.empty() || !checkPathName(path)) {
        errno = EINVAL;
        return nullptr;
    }
    const int access = flags & 3;
    const bool reading = access == SharedFile::READ_ONLY;
    const auto findReader = [this](dev_t device, ino_t inode) -> SharedFileEntry* {
        for (SharedFileEntry* entry : entries_) {
            if (entry->accessMode == SharedFile::READ_ONLY && entry->device == device && entry->inode == inode) {
                ++entry->useCount;
                return entry;
            }
        }
        return nullptr;
    };

    struct stat status;
    if (reading && ::stat(path.c_str(), &status) == 0) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (SharedFileEntry* entry = findReader(status.st_dev, status.st_ino))
            return entry;
    }
    const int fd = openHandle(path, flags);
    if (fd < 0)
        return nullptr;
    // The file opened decides, should the name have changed hands since.
    if (::fstat(fd, &status) != 0) {
        const int reason = errno;
        ::close(fd);
        errno = reason;
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    if (reading) {
        if (SharedFileEntry* entry = findReader(status.st_dev, status.st_ino)) {
            ::close(fd);
            return entry;
        }
    }
    auto* entry = new SharedFileEntry(path, status.st_dev, status.st_ino, access, mode, fd);
    entries_.push_back(entry);
    return entry;
}

void SharedFileRegistry::close(SharedFileEntry* entry)
{
    if (!entry)
        return;
    if (this == &sharedFileRegistry && registryDestroyed)
        return;
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto it = std::find(entries_.begin(), entries_.end(), entry);
        if (it != entries_.end()) {
            found = true;
            if (--entry->useCount <= 0) {
                ::close(entry->handle);
                entries_.erase(it);
                delete entry;
            }
        }
    }
    if (!found)
        std::fprintf(stderr, "Warning: Closing \"%s\" file descriptor info does not exist\n", entry->path.c_str());
}

void SharedFileRegistry::addUser(SharedFileEntry* entry)
{
    if (!entry)
        return;
    std::lock_guard<std::mutex> guard(mutex_);
    ++entry->useCount;
}

size_t SharedFileRegistry::entryCount() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return entries_.size();
}
