#include "utils/DirectoryScanner.h"

#include "utils/ApplicationLog.h"
#include "utils/FileLocations.h"
#include "utils/KvAssert.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

enum class Kind { File, Folder, Special };

// Links count as what they lead to. Named pipes, devices and sockets are
// neither files nor folders: a reader that opened one as a file would wait
// for ever or never reach its end.
Kind kindOf(const std::string& path, unsigned char direntType)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return direntType == DT_DIR ? Kind::Folder : Kind::File;
    if (S_ISLNK(status.st_mode) && ::stat(path.c_str(), &status) != 0)
        return Kind::File; // a dangling link is listed like a file
    if (S_ISDIR(status.st_mode))
        return Kind::Folder;
    return S_ISREG(status.st_mode) ? Kind::File : Kind::Special;
}

// The listed name up to its extension: the whole name for files that do not
// take part in sequences, exactly as it stands on disk (also for "#" runs).
std::string nameWithoutExtension(const std::string& listed, const SequenceFileName& parsed)
{
    if (parsed.extension_.empty())
        return listed;
    return listed.substr(0, listed.size() - parsed.extension_.size() - 1);
}

int32_t firstFrame(const DirectoryScanner::Entry& entry)
{
    return entry.frameRanges_.empty() ? -1 : entry.frameRanges_.front().first;
}

} // namespace

void DirectoryScanner::Entry::addFrame(int32_t frame, uint16_t padding)
{
    padding_ = std::min(padding_, padding);
    auto& r = frameRanges_;
    const int64_t f = frame;
    if (r.empty()) {
        r.emplace_back(frame, frame);
    } else if (f + 1 == r.front().first) {
        r.front().first = frame;
    } else if (f == int64_t(r.back().second) + 1) {
        r.back().second = frame;
    } else if (f < r.front().first) {
        r.insert(r.begin(), {frame, frame});
    } else if (f > r.back().second) {
        r.emplace_back(frame, frame);
    } else {
        for (size_t i = r.size(); i-- > 0;) {
            if (f >= r[i].first && f <= r[i].second)
                break;
            if (f == int64_t(r[i].second) + 1) {
                r[i].second = frame;
                if (i + 1 < r.size() && int64_t(r[i + 1].first) == f + 1) {
                    r[i].second = r[i + 1].second;
                    r.erase(r.begin() + long(i) + 1);
                }
                break;
            }
            if (f + 1 == r[i].first) {
                r[i].first = frame;
                if (i > 0 && int64_t(r[i - 1].second) == f - 1) {
                    r[i - 1].second = r[i].second;
                    r.erase(r.begin() + long(i));
                }
                break;
            }
            if (f > r[i].second && i + 1 < r.size() && f < r[i + 1].first) {
                r.insert(r.begin() + long(i) + 1, {frame, frame});
                break;
            }
        }
    }
    frame_ = r.front().first;
}

DirectoryScanner::DirectoryScanner(const std::string& directory) : directory_(directory)
{
    const size_t n = directory_.size();
    if (n > 2 && (directory_[n - 1] == '\\' || directory_[n - 1] == '/') && directory_[n - 2] != ':')
        directory_.pop_back();
}

int DirectoryScanner::scan(uint32_t options)
{
    entries_.clear();
    options_ = options;

    const std::string folder = FileLocations::expandPath(directory_);
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (!dir)
        return 0;
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    const bool frameDigits = !(options & SCAN_NO_FRAME_DIGITS);
    std::string entryFolder = directory_;
    while (entryFolder.size() > 1 && entryFolder.back() == '/')
        entryFolder.pop_back();

    for (;;) {
        errno = 0;
        const dirent* listed = ::readdir(dir);
        if (!listed) {
            if (errno != 0)
                ApplicationLog::log("Warning: listing of " + folder + " broke off: " + std::strerror(errno));
            break;
        }
        const std::string name = listed->d_name;

        // Names stay exactly as the folder gives them: a backslash is part of
        // a name, never a separator.
        Entry entry;
        entry.setName(name, frameDigits);
        entry.directory_ = entryFolder;
        const Kind kind = kindOf(prefix + name, listed->d_type);
        entry.isDirectory_ = kind == Kind::Folder;

        // Hidden names are those that start with a dot, ".bashrc" as well as
        // ".hidden.0001.dpx"; "." and ".." are among them.
        if ((options & SCAN_NO_DOT_NAMES) && !name.empty() && name[0] == '.')
            continue;
        if ((options & SCAN_FILES_ONLY) && kind != Kind::File)
            continue;
        if ((options & SCAN_DIRECTORIES_ONLY) && !entry.isDirectory_)
            continue;

        const bool imageKind = isImageSequenceExtension(entry.extension_, true);
        if ((options & SCAN_SEQUENCES) && entry.padding_ != 0 && ((options & SCAN_ALL_EXTENSIONS) || imageKind)) {
            Entry* group = nullptr;
            for (Entry& e : entries_) {
                if (e.padding_ != 0 && e.directory_ == entry.directory_ && e.baseName_ == entry.baseName_ &&
                    e.extension_ == entry.extension_) {
                    group = &e;
                    break;
                }
            }
            if (!group) {
                entries_.push_back(entry);
                group = &entries_.back();
            }
            group->addFrame(entry.frame_, entry.padding_);
            continue;
        }
        if (!imageKind) {
            entry.baseName_ = nameWithoutExtension(name, entry);
            entry.separator_.clear();
            entry.frame_ = 0;
            entry.padding_ = 0;
        }
        entries_.push_back(entry);
    }
    ::closedir(dir);

    if ((options & SCAN_SEQUENCES) && (options & SCAN_SPLIT_GAPS)) {
        std::vector<Entry> pieces;
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->frameRanges_.size() <= 1) {
                ++it;
                continue;
            }
            for (const auto& range : it->frameRanges_) {
                Entry piece(*it);
                piece.frameRanges_.assign(1, range);
                piece.frame_ = range.first;
                pieces.push_back(piece);
            }
            it = entries_.erase(it);
        }
        entries_.insert(entries_.end(), pieces.begin(), pieces.end());
    }

    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        const int c = a.compare(b, SFN_FULL_PATH);
        if (c != 0)
            return c < 0;
        return uint32_t(firstFrame(a)) < uint32_t(firstFrame(b));
    });
    return 0;
}

bool DirectoryScanner::getFrameRange(size_t index, int32_t& first, int32_t& last) const
{
    first = -1;
    last = 0;
    KV_ASSERT(index < entries_.size());
    if (index >= entries_.size())
        return false;
    const Entry& entry = entries_[index];
    if (!entry.frameRanges_.empty()) {
        first = entry.frameRanges_.front().first;
        last = entry.frameRanges_.back().second;
    }
    return true;
}

bool DirectoryScanner::hasFrames(size_t index) const
{
    KV_ASSERT(index < entries_.size());
    return index < entries_.size() && !entries_[index].frameRanges_.empty();
}
