#include "utils/SequenceFileName.h"

#include "utils/ApplicationLog.h"
#include "utils/FileLocations.h"
#include "utils/KvAssert.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Frame numbers longer than this are taken for part of the name (a date, an
// id), never for a frame.
constexpr size_t kMaxFrameDigits = 9;
constexpr uint16_t kMaxPadding = 31;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string normaliseDirectory(const std::string& directory)
{
    std::string d = toForwardSlashes(directory);
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    return d;
}

// Zero-padded decimal; a negative frame keeps its sign inside the width, as
// printf's "%0*d" does ("-001" for -1 at width 4).
void appendFrame(std::string& out, int32_t frame, unsigned width)
{
    const int64_t value = frame;
    const uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof(digits), magnitude);
    const size_t count = static_cast<size_t>(result.ptr - digits);
    size_t used = count;
    if (value < 0) {
        out += '-';
        ++used;
    }
    if (width > used)
        out.append(width - used, '0');
    out.append(digits, count);
}

int byteCompare(const std::string& a, const std::string& b)
{
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string resolvedPath(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::string();
    std::string result(resolved);
    free(resolved);
    return result;
}

std::string homeFolder()
{
    if (const char* home = getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return std::string();
}

// "/" and the user's home folder are never deleted, whatever name leads there.
bool isProtectedFolder(const std::string& path)
{
    const std::string resolved = resolvedPath(path);
    if (resolved.empty())
        return false;
    if (resolved == "/")
        return true;
    const std::string home = homeFolder();
    return !home.empty() && resolvedPath(home) == resolved;
}

// The device and inode of "/" and of the home folder, which no walk may enter
// (a bind mount can bring either inside a tree).
std::vector<std::pair<dev_t, ino_t>> protectedFolders()
{
    std::vector<std::pair<dev_t, ino_t>> folders;
    struct stat status;
    if (::stat("/", &status) == 0)
        folders.emplace_back(status.st_dev, status.st_ino);
    const std::string home = homeFolder();
    if (!home.empty() && ::stat(home.c_str(), &status) == 0)
        folders.emplace_back(status.st_dev, status.st_ino);
    return folders;
}

// Deletes everything in the open folder fd (which it closes), shown as path
// in the log. Works only on the names the folder lists, relative to the
// folder itself and never through a link, so that no name (one holding a
// backslash, say) can lead anywhere else. Stops at the first failure.
bool deleteFolderContents(int fd, const std::string& path, const std::vector<std::pair<dev_t, ino_t>>& refused)
{
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* listed = ::readdir(folder);
        if (!listed)
            break;
        const std::string name = listed->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    if (errno != 0) {
        ::closedir(folder);
        return false;
    }
    std::sort(names.begin(), names.end());

    const int at = ::dirfd(folder);
    bool ok = true;
    for (const std::string& name : names) {
        const std::string childPath = path + "/" + name;
        struct stat status;
        if (::fstatat(at, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue; // gone meanwhile
            ok = false;
            break;
        }
        if (!S_ISDIR(status.st_mode)) {
            ApplicationLog::log("Deleting file " + childPath);
            if (::unlinkat(at, name.c_str(), 0) != 0) {
                ok = false;
                break;
            }
            continue;
        }
        ApplicationLog::log("Recursively deleting directory " + childPath);
        const std::pair<dev_t, ino_t> identity(status.st_dev, status.st_ino);
        bool removed = std::find(refused.begin(), refused.end(), identity) == refused.end();
        if (!removed)
            ApplicationLog::log("Refusing to delete directory " + childPath);
        if (removed) {
            const int child = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            removed = child >= 0 && deleteFolderContents(child, childPath, refused) &&
                      ::unlinkat(at, name.c_str(), AT_REMOVEDIR) == 0;
        }
        if (!removed) {
            ApplicationLog::log("Failed to delete directory " + childPath);
            ok = false;
            break;
        }
        ApplicationLog::log("Deleted directory " + childPath);
    }
    ::closedir(folder);
    return ok;
}

} // namespace

SequenceFileName::SequenceFileName() = default;

SequenceFileName::SequenceFileName(const std::string& path, bool frameDigits)
{
    setPath(path, frameDigits);
}

SequenceFileName::SequenceFileName(const std::string& directory, const std::string& baseName,
                                   const std::string& extension, int32_t frame, uint16_t padding)
    : directory_(normaliseDirectory(directory)), baseName_(baseName), extension_(extension), frame_(frame),
      padding_(padding)
{
    KV_ASSERT(padding <= kMaxPadding);
}

void SequenceFileName::setPath(const std::string& path, bool frameDigits)
{
    const std::string p = toForwardSlashes(path);
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) {
        setName(p, frameDigits);
        directory_.clear();
    } else {
        setName(p.substr(slash + 1), frameDigits);
        directory_ = slash == 0 ? std::string("/") : p.substr(0, slash);
    }
}

void SequenceFileName::setName(const std::string& listedName, bool frameDigits)
{
    std::string name = listedName;
    extension_.clear();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot + 1 < name.size()) {
        extension_ = name.substr(dot + 1);
        name.erase(dot);
    }

    separator_.clear();
    frame_ = 0;
    padding_ = 0;
    if (!name.empty()) {
        const char last = name.back();
        size_t runStart = name.size();
        if (frameDigits && isDigit(last)) {
            while (runStart > 0 && isDigit(name[runStart - 1]))
                --runStart;
        } else if (last == '#') {
            while (runStart > 0 && name[runStart - 1] == '#')
                --runStart;
        }
        const size_t runLength = name.size() - runStart;
        if (runLength > 0 && runLength <= kMaxFrameDigits) {
            if (last != '#') {
                int32_t value = 0;
                std::from_chars(name.data() + runStart, name.data() + name.size(), value);
                frame_ = value;
            }
            padding_ = static_cast<uint16_t>(runLength);
            name.erase(runStart);
            if (!name.empty() && (name.back() == '-' || name.back() == '.' || name.back() == '_')) {
                separator_.assign(1, name.back());
                name.pop_back();
            }
        }
    }
    baseName_ = name;
}

void SequenceFileName::setDirectory(const std::string& directory)
{
    directory_ = normaliseDirectory(directory);
}

std::string SequenceFileName::getPath(int flags) const
{
    std::string s;
    const bool besidesDirectory = (flags & ~SFN_DIRECTORY) != 0;
    if (flags & SFN_DIRECTORY) {
        s = directory_;
        const bool hasName = !baseName_.empty() || !separator_.empty() || padding_ != 0 || !extension_.empty();
        if (besidesDirectory && !s.empty() && s.back() != '/' && hasName)
            s += '/';
        if (besidesDirectory && s.size() == 2 && s[1] == ':')
            s += '/';
    }
    if (flags & SFN_BASE_NAME)
        s += baseName_;
    if (flags & SFN_SEPARATOR)
        s += separator_;
    if ((flags & SFN_FRAME) && padding_ != 0)
        appendFrame(s, frame_, padding_);
    else if ((flags & SFN_FRAME_PATTERN) && padding_ != 0)
        s.append(padding_, '#');
    if ((flags & SFN_EXTENSION) && !extension_.empty()) {
        if ((flags & ~SFN_EXTENSION) != 0)
            s += '.';
        s += extension_;
    }
    if ((flags == 0 || flags == SFN_DIRECTORY) && s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

bool SequenceFileName::hasParts(int flags) const
{
    if ((flags & SFN_DIRECTORY) && directory_.empty())
        return false;
    if ((flags & SFN_BASE_NAME) && baseName_.empty())
        return false;
    if ((flags & SFN_SEPARATOR) && separator_.empty())
        return false;
    if ((flags & (SFN_FRAME | SFN_FRAME_PATTERN)) && padding_ == 0)
        return false;
    if ((flags & SFN_EXTENSION) && extension_.empty())
        return false;
    return true;
}

int SequenceFileName::compare(const SequenceFileName& other, int flags) const
{
    int c = 0;
    if ((flags & SFN_DIRECTORY) && (c = byteCompare(directory_, other.directory_)) != 0)
        return c;
    if ((flags & SFN_BASE_NAME) && (c = byteCompare(baseName_, other.baseName_)) != 0)
        return c;
    if ((flags & SFN_SEPARATOR) && (c = byteCompare(separator_, other.separator_)) != 0)
        return c;
    if (flags & SFN_FRAME) {
        const bool mine = padding_ != 0;
        const bool theirs = other.padding_ != 0;
        if (mine != theirs)
            return mine ? -1 : 1;
        // Sign only: a difference of two frames may not fit 32 bits.
        if (mine && frame_ != other.frame_)
            return frame_ < other.frame_ ? -1 : 1;
    }
    if ((flags & SFN_EXTENSION) && (c = byteCompare(extension_, other.extension_)) != 0)
        return c;
    return 0;
}

bool SequenceFileName::exists() const
{
    struct stat status;
    return stat(status);
}

bool SequenceFileName::stat(struct stat& status) const
{
    const std::string path = FileLocations::expandPath(getPath(SFN_FULL_PATH));
    return ::stat(path.c_str(), &status) == 0;
}

int64_t SequenceFileName::getFileSize() const
{
    struct stat status;
    if (!stat(status))
        return -1;
    return static_cast<int64_t>(status.st_size);
}

bool SequenceFileName::deleteFile() const
{
    const std::string path = FileLocations::expandPath(getPath(SFN_FULL_PATH));
    ApplicationLog::log("Deleting file " + path);
    return ::unlink(path.c_str()) == 0;
}

bool SequenceFileName::makeDirectory(bool recursive) const
{
    const std::string printed = getPath(SFN_DIRECTORY);
    const std::string path = FileLocations::expandPath(printed);
    struct stat status;
    if (::stat(path.c_str(), &status) == 0)
        return true;
    if (recursive) {
        const size_t slash = printed.rfind('/');
        if (slash != std::string::npos) {
            const SequenceFileName parent(printed.substr(0, slash), std::string(), std::string(), 0, 0);
            parent.makeDirectory(true);
        }
    }
    return ::mkdir(path.c_str(), 0777) == 0;
}

bool SequenceFileName::deleteDirectory(bool recursive) const
{
    const std::string stored = getPath(SFN_FULL_PATH);
    const std::string path = FileLocations::expandPath(stored);
    ApplicationLog::log((recursive ? "Recursively deleting directory " : "Deleting directory ") + path);

    const auto fail = [&path]() {
        ApplicationLog::log("Failed to delete directory " + path);
        return false;
    };

    const std::string target = withoutTrailingSlashes(path);
    struct stat status;
    if (::lstat(target.c_str(), &status) != 0)
        return fail();
    // A link that stands for a folder is removed as a link: what it points
    // to belongs to someone else.
    if (S_ISLNK(status.st_mode)) {
        if (::unlink(target.c_str()) != 0)
            return fail();
        ApplicationLog::log("Deleted directory " + path);
        return true;
    }
    if (isProtectedFolder(target)) {
        ApplicationLog::log("Refusing to delete directory " + path);
        return fail();
    }

    if (recursive) {
        const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || !deleteFolderContents(fd, target, protectedFolders()))
            return fail();
    }

    if (::rmdir(target.c_str()) != 0)
        return fail();
    ApplicationLog::log("Deleted directory " + path);
    return true;
}

bool isImageSequenceExtension(const std::string& extension, bool r3dIsImage)
{
    static const char* const notImages[] = {"mov", "qt",  "mp4", "m4v", "m2v", "mpg", "mpeg", "3gp", "3g2",
                                            "avi", "wav", "pcm", "aif", "aiff", "obj", "fbx", "xml", "txt",
                                            "py",  "kvmv"};
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    if (lower == "r3d")
        return r3dIsImage;
    for (const char* e : notImages)
        if (lower == e)
            return false;
    return true;
}

std::string toForwardSlashes(const std::string& text)
{
    std::string s = text;
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}
