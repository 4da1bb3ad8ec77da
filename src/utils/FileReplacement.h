#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

// Replaces one file in a single step once its new contents are on disk. The
// one way the program saves a file: every writer goes through it.
//
//     FileReplacement save(path);
//     if (!save.begin() || !writeTo(save.descriptor()) || !save.commit())
//         return false;
//
// begin() follows the target through symbolic links (a link is written
// through: the file it leads to is replaced, the link stays) and creates a
// temporary of a fresh name beside that file ("NAME.new." and six random
// characters) with O_CREAT|O_EXCL|O_NOFOLLOW, so no planted file or link,
// and no file of the user's, is ever opened or removed; concurrent saves of
// one file each write their own temporary. The temporary takes the target's
// permissions (and, where allowed, its owner), or 0666 less the umask for a
// new file. commit() syncs it, renames it over the target and syncs the
// folder: readers see the old file or the new one, never a part, and of
// concurrent saves the last rename wins.
//
// Any failure returns false, is logged (errorString() says why) and leaves
// the target as it was; the temporary is removed. A replacement dropped
// without commit() is abandoned. Names holding a NUL byte are refused.
class FileReplacement
{
public:
    explicit FileReplacement(const std::string& path);
    ~FileReplacement();

    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Resolves the target and creates the temporary. False when the target
    // is not a regular file (a folder, a device, a FIFO), a link leads
    // nowhere sensible, or the temporary cannot be created.
    bool begin();

    // The temporary, open for reading and writing; -1 before begin() and
    // after commit() or abandon(). Owned by this object.
    int descriptor() const { return fd_; }
    // A stream on its own duplicate of descriptor() for stdio writers; the
    // caller closes it (before commit()). Null on failure.
    FILE* openStream();

    // The path as given, the file that will be replaced, and the temporary
    // (for libraries that insist on opening a name; commit() checks that
    // the name still leads to the file created). Empty until begin().
    const std::string& path() const { return path_; }
    const std::string& targetPath() const { return target_; }
    const std::string& tempPath() const { return temp_; }
    // Whether the target existed when begin() looked.
    bool targetExisted() const { return existed_; }

    bool commit();
    // Closes and removes the temporary; the target is left alone.
    void abandon();

    const std::string& errorString() const { return error_; }

private:
    bool fail(const std::string& what, const std::string& name, int err);
    bool temporaryIsOurs() const;

    std::string path_;
    std::string target_;
    std::string temp_;
    std::string error_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool existed_ = false;
};
