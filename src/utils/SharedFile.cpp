#include "utils/SharedFile.h"

#include "utils/SemaphoreLocker.h"
#include "utils/SharedFileEntry.h"
#include "utils/SharedFileRegistry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Moves count bytes at offset under the entry's lock, transfer(done) moving
// the next part after done bytes. Returns what was moved (0 at the end of the
// file), or -1 with errno when nothing could be.
template <typename Transfer>
int64_t positionedTransfer(SharedFileEntry* entry, int64_t count, int64_t offset, Transfer transfer)
{
    if (count < 0 || offset < 0) {
        errno = EINVAL;
        return -1;
    }
    SemaphoreLocker locker(entry->lock);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = transfer(done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? done : -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

int64_t positionedRead(SharedFileEntry* entry, void* buffer, int64_t count, int64_t offset)
{
    auto* bytes = static_cast<char*>(buffer);
    return positionedTransfer(entry, count, offset, [&](int64_t done) {
        return ::pread(entry->handle, bytes + done, size_t(count - done), off_t(offset + done));
    });
}

int64_t positionedWrite(SharedFileEntry* entry, const void* buffer, int64_t count, int64_t offset)
{
    const auto* bytes = static_cast<const char*>(buffer);
    return positionedTransfer(entry, count, offset, [&](int64_t done) {
        return ::pwrite(entry->handle, bytes + done, size_t(count - done), off_t(offset + done));
    });
}

} // namespace

SharedFile::SharedFile() = default;

SharedFile::SharedFile(const SharedFile& other) : entry_(other.entry_), position_(other.position_)
{
    sharedFileRegistry.addUser(entry_);
}

SharedFile& SharedFile::operator=(const SharedFile& other)
{
    if (this != &other) {
        release();
        entry_ = other.entry_;
        sharedFileRegistry.addUser(entry_);
        position_ = other.position_;
    }
    return *this;
}

SharedFile::~SharedFile()
{
    release();
}

void SharedFile::release()
{
    SharedFileEntry* entry = entry_;
    entry_ = nullptr;
    sharedFileRegistry.close(entry);
}

bool SharedFile::open(const std::string& path, int flags, int permissionMode)
{
    release();
    entry_ = sharedFileRegistry.open(path, flags, permissionMode);
    return entry_ != nullptr;
}

int SharedFile::close()
{
    if (!entry_)
        return -1;
    release();
    return 0;
}

int64_t SharedFile::read(void* buffer, int64_t count)
{
    const int64_t n = readAt(buffer, count, position_);
    if (n > 0)
        position_ += n;
    return n;
}

int64_t SharedFile::write(const void* buffer, int64_t count)
{
    const int64_t n = writeAt(buffer, count, position_);
    if (n > 0)
        position_ += n;
    return n;
}

int64_t SharedFile::readAt(void* buffer, int64_t count, int64_t offset) const
{
    if (!entry_) {
        errno = EBADF;
        return -1;
    }
    return positionedRead(entry_, buffer, count, offset);
}

int64_t SharedFile::writeAt(const void* buffer, int64_t count, int64_t offset)
{
    if (!entry_) {
        errno = EBADF;
        return -1;
    }
    return positionedWrite(entry_, buffer, count, offset);
}

int64_t SharedFile::seek(int64_t offset, int origin)
{
    if (!entry_) {
        errno = EBADF;
        return -1;
    }
    int64_t base = 0;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = position_; break;
    case 2: {
        SemaphoreLocker locker(entry_->lock);
        struct stat status;
        if (::fstat(entry_->handle, &status) != 0)
            return -1;
        base = status.st_size;
        break;
    }
    default: errno = EINVAL; return -1;
    }
    if (__builtin_add_overflow(base, offset, &base) || base < 0) {
        errno = EINVAL;
        return -1;
    }
    position_ = base;
    return position_;
}

int SharedFile::fstat(struct stat& status) const
{
    if (!entry_) {
        errno = EBADF;
        return -1;
    }
    struct stat own;
    if (::fstat(entry_->handle, &own) != 0)
        return -1;
    status.st_size = own.st_size;
    status.st_nlink = own.st_nlink;
    status.st_atim = own.st_atim;
    status.st_mtim = own.st_mtim;
    status.st_ctim = own.st_ctim;
    struct statx extended;
    if (::statx(entry_->handle, "", AT_EMPTY_PATH, STATX_BTIME, &extended) == 0 &&
        (extended.stx_mask & STATX_BTIME)) {
        status.st_ctim.tv_sec = extended.stx_btime.tv_sec;
        status.st_ctim.tv_nsec = extended.stx_btime.tv_nsec;
    }
    status.st_ino = 0;
    return 0;
}

int SharedFile::truncate(int64_t length)
{
    if (!entry_) {
        errno = EBADF;
        return -1;
    }
    SemaphoreLocker locker(entry_->lock);
    int rv;
    do {
        rv = ::ftruncate(entry_->handle, off_t(length));
    } while (rv != 0 && errno == EINTR);
    return rv;
}

int SharedFile::sync()
{
    if (!entry_) {
        errno = EBADF;
        return -1;
    }
    return ::fsync(entry_->handle);
}

int SharedFile::handle() const
{
    return entry_ ? entry_->handle : -1;
}
