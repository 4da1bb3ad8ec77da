#include "utils/SafeInputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "is a folder, not a regular file";
    if (S_ISFIFO(mode))
        return "is a named pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a regular file";
    if (S_ISSOCK(mode))
        return "is a socket, not a regular file";
    return "is not a regular file";
}

} // namespace

SafeInputFile::SafeInputFile(const std::string& path, int extraFlags)
{
    open(path, extraFlags);
}

SafeInputFile::~SafeInputFile()
{
    close();
}

bool SafeInputFile::open(const std::string& path, int extraFlags)
{
    close();
    errorText_.clear();
    const auto fail = [this, &path](int error, const std::string& reason) {
        errorText_ = path + ": " + reason;
        errno = error;
        return false;
    };
    if (path.empty())
        return fail(ENOENT, std::strerror(ENOENT));

    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | extraFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        return fail(error, std::strerror(error));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error, std::strerror(error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(status.st_mode) ? EISDIR : EINVAL, kindOf(status.st_mode));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error, std::strerror(error));
    }
    fd_ = fd;
    size_ = int64_t(status.st_size);
    return true;
}

void SafeInputFile::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

int SafeInputFile::release()
{
    const int fd = fd_;
    fd_ = -1;
    size_ = 0;
    return fd;
}

FILE* SafeInputFile::releaseStream()
{
    if (fd_ < 0)
        return nullptr;
    FILE* stream = ::fdopen(fd_, "rb");
    if (!stream) {
        const int error = errno;
        close();
        errno = error;
        return nullptr;
    }
    fd_ = -1;
    size_ = 0;
    return stream;
}

int SafeInputFile::openDescriptor(const std::string& path, std::string* errorText, int extraFlags)
{
    SafeInputFile file;
    if (!file.open(path, extraFlags)) {
        const int error = errno;
        if (errorText)
            *errorText = file.errorText();
        errno = error;
        return -1;
    }
    return file.release();
}

FILE* SafeInputFile::openStream(const std::string& path, std::string* errorText)
{
    SafeInputFile file;
    FILE* stream = file.open(path) ? file.releaseStream() : nullptr;
    if (!stream) {
        const int error = errno;
        if (errorText)
            *errorText = file.isOpen() || file.errorText().empty() ? path + ": " + std::strerror(error)
                                                                  : file.errorText();
        errno = error;
    }
    return stream;
}

bool SafeInputFile::isRegularFile(const std::string& path, std::string* errorText)
{
    SafeInputFile file;
    const bool ok = file.open(path);
    if (!ok && errorText) {
        const int error = errno;
        *errorText = file.errorText();
        errno = error;
    }
    return ok;
}
