#include "utils/FileReplacement.h"

#include "utils/ApplicationLog.h"
#include "utils/PathNameCheck.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

namespace {

// As the kernel allows when it resolves a name itself.
constexpr int kMaxLinkHops = 40;
constexpr int kMaxNameAttempts = 100;
constexpr size_t kRandomLength = 6;
const char kTempMark[] = ".new.";

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return path.substr(0, slash + 1);
}

// Follows symbolic links from path to the name of the file they end at
// (which need not exist yet). errno is set when false.
bool resolveLinks(const std::string& path, std::string& resolved, struct stat& status, bool& exists)
{
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        if (::lstat(current.c_str(), &status) != 0) {
            if (errno != ENOENT)
                return false;
            resolved = current;
            exists = false;
            return true;
        }
        if (!S_ISLNK(status.st_mode)) {
            resolved = current;
            exists = true;
            return true;
        }
        std::vector<char> buffer(size_t(status.st_size > 0 ? status.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (size_t(n) >= buffer.size()) { // grew meanwhile
            errno = ENAMETOOLONG;
            return false;
        }
        std::string link(buffer.data(), size_t(n));
        current = link.empty() || link[0] == '/' ? link : folderOf(current) + link;
    }
    errno = ELOOP;
    return false;
}

std::string randomName()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomLength];
    if (::getrandom(bytes, sizeof(bytes), 0) != ssize_t(sizeof(bytes))) {
        // Uniqueness rests on O_EXCL; the randomness only spares retries.
        std::random_device device;
        for (unsigned char& b : bytes)
            b = (unsigned char)device();
    }
    std::string name;
    for (const unsigned char b : bytes)
        name += alphabet[b % (sizeof(alphabet) - 1)];
    return name;
}

// Makes a completed rename survive a crash of the machine; a folder that
// cannot be synced (some network file systems) is no reason to call the
// save failed.
void syncFolder(const std::string& folder)
{
    const std::string name = folder.empty() ? std::string(".") : folder;
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

FileReplacement::FileReplacement(const std::string& path) : path_(path)
{
}

FileReplacement::~FileReplacement()
{
    abandon();
}

bool FileReplacement::fail(const std::string& what, const std::string& name, int err)
{
    error_ = what + " " + name;
    if (err != 0)
        error_ += std::string(": ") + std::strerror(err);
    ApplicationLog::log("ERROR: " + error_ + "; " + (target_.empty() ? path_ : target_) + " left unchanged");
    abandon();
    return false;
}

bool FileReplacement::temporaryIsOurs() const
{
    struct stat named;
    return !temp_.empty() && ::lstat(temp_.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
           named.st_dev == device_ && named.st_ino == inode_;
}

bool FileReplacement::begin()
{
    abandon();
    error_.clear();
    target_.clear();
    temp_.clear();
    existed_ = false;
    if (path_.empty()) {
        error_ = "No file name given";
        ApplicationLog::log("ERROR: " + error_);
        return false;
    }
    if (!checkPathName(path_)) {
        error_ = "File name holds a NUL byte";
        return false;
    }

    struct stat status;
    std::string resolved;
    if (!resolveLinks(path_, resolved, status, existed_))
        return fail("Unable to resolve", path_, errno);
    target_ = resolved;
    // A named pipe or a socket holds no data to keep: the save replaces it as
    // it would a missing file (the rename never opens it). Folders and
    // devices are refused.
    if (existed_ && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)))
        existed_ = false;
    if (existed_ && !S_ISREG(status.st_mode))
        return fail("Not a regular file:", target_, 0);

    const std::string folder = folderOf(target_);
    std::string base = target_.substr(folder.size());
    if (base.empty())
        return fail("No file name in", target_, 0);
    const size_t room = NAME_MAX - (sizeof(kTempMark) - 1) - kRandomLength;
    if (base.size() > room)
        base.resize(room);

    // A new file gets what any program's new file gets (0666 less the
    // umask); a replaced one is never readable by more people on the way.
    const mode_t createMode = existed_ ? 0600 : 0666;
    const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = -1;
    std::string name;
    for (int attempt = 0; attempt < kMaxNameAttempts && fd < 0; ++attempt) {
        name = folder + base + kTempMark + randomName();
        do {
            fd = ::open(name.c_str(), flags, createMode);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST)
            return fail("Unable to create a temporary for", target_, errno);
    }
    if (fd < 0)
        return fail("Unable to create a temporary for", target_, EEXIST);
    fd_ = fd;
    temp_ = name;

    struct stat created;
    if (::fstat(fd_, &created) != 0)
        return fail("Unable to examine", temp_, errno);
    device_ = created.st_dev;
    inode_ = created.st_ino;
    if (existed_) {
        // The owner first: changing it clears set-id bits that the mode
        // then restores. Only root may give a file away, so that attempt may
        // fail without harm.
        if (created.st_uid != status.st_uid || created.st_gid != status.st_gid)
            (void)::fchown(fd_, status.st_uid, status.st_gid);
        if (::fchmod(fd_, status.st_mode & 07777) != 0)
            return fail("Unable to set the permissions of", temp_, errno);
    }
    return true;
}

FILE* FileReplacement::openStream()
{
    if (fd_ < 0) {
        errno = EBADF;
        return nullptr;
    }
    const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return nullptr;
    FILE* stream = ::fdopen(copy, "wb");
    if (!stream)
        ::close(copy);
    return stream;
}

bool FileReplacement::commit()
{
    if (fd_ < 0) {
        error_ = "No temporary open for " + (target_.empty() ? path_ : target_);
        return false;
    }
    if (::fsync(fd_) != 0)
        return fail("Unable to sync", temp_, errno);
    if (!temporaryIsOurs())
        return fail("Temporary was replaced by another file:", temp_, 0);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp_.c_str());
        return fail("Unable to close", temp_, err);
    }
    // rename replaces the old file in one step: there is no moment in which
    // neither file holds complete contents under the name.
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp_.c_str());
        return fail("Unable to rename " + temp_ + " to", target_, err);
    }
    temp_.clear();
    syncFolder(folderOf(target_));
    return true;
}

void FileReplacement::abandon()
{
    if (fd_ >= 0) {
        // Only the file created here is removed, never one put in its place.
        if (temporaryIsOurs())
            ::unlink(temp_.c_str());
        ::close(fd_);
        fd_ = -1;
    }
    // A library that opens tempPath() by name must not create it anew.
    temp_.clear();
}
