#include "fileio/EXRDescriptorStream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

EXRDescriptorStream::EXRDescriptorStream(int fd, const char* name) : Imf::OStream(name), fd_(fd)
{
}

void EXRDescriptorStream::write(const char c[], int n)
{
    int done = 0;
    while (done < n) {
        const ssize_t written = ::pwrite(fd_, c + done, size_t(n - done), off_t(position_));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            failed_ = true;
            const int err = written < 0 ? errno : EIO;
            throw std::runtime_error(std::string("Unable to write ") + fileName() + ": " + std::strerror(err));
        }
        done += int(written);
        position_ += uint64_t(written);
    }
}
