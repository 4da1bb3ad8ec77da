#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

struct SharedFileEntry;

// Process-wide table of the handles that SharedFile objects share, each
// closed when its last user lets go. A path is opened exactly as named (a
// name may hold a backslash; ".." is the system's to resolve, through any
// link before it). Readers of one file share a handle: the same file is the
// same device and inode, however its path is spelt. Every open for writing
// gets a handle of its own, so a writer never writes through another
// writer's handle. Only SharedFile calls open, close and addUser.
class SharedFileRegistry {
public:
    SharedFileRegistry() = default;
    // Closes, with a warning on standard error, every handle still in use.
    ~SharedFileRegistry();
    SharedFileRegistry(const SharedFileRegistry&) = delete;
    SharedFileRegistry& operator=(const SharedFileRegistry&) = delete;

    // The entry of path for the access mode of flags (SharedFile::OpenFlags),
    // opened now or (for reading) shared; null with errno set on failure
    // (EINVAL for an empty path or one holding a NUL byte).
    SharedFileEntry* open(const std::string& path, int flags, int mode);
    // Takes one user away; the last one closes the handle.
    void close(SharedFileEntry* entry);
    // One more user of an entry already held.
    void addUser(SharedFileEntry* entry);

    // How many handles are open.
    size_t entryCount() const;

private:
    mutable std::mutex mutex_;
    std::vector<SharedFileEntry*> entries_;
};

extern SharedFileRegistry sharedFileRegistry;
