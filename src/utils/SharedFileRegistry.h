#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

struct SharedFileEntry;

// Process-wide table of the handles that SharedFile objects share: one entry
// per normalised path and access mode, closed when its last user lets go.
// Only SharedFile calls open, close and addUser.
class SharedFileRegistry {
public:
    SharedFileRegistry() = default;
    // Closes, with a warning on standard error, every handle still in use.
    ~SharedFileRegistry();
    SharedFileRegistry(const SharedFileRegistry&) = delete;
    SharedFileRegistry& operator=(const SharedFileRegistry&) = delete;

    // The entry of path for the access mode of flags (SharedFile::OpenFlags),
    // opened now or shared; null with errno set on failure.
    SharedFileEntry* open(const std::string& path, int flags, int mode);
    // Takes one user away; the last one closes the handle.
    void close(SharedFileEntry* entry);
    // One more user of an entry already held.
    void addUser(SharedFileEntry* entry);

    // How many handles are open.
    size_t entryCount() const;

    // The registry key: absolute, "/" only, no "//", "/./" or "/x/../".
    // Empty (errno EINVAL) when the path cannot be made absolute or is too long.
    static std::string normalisePath(const std::string& path);

private:
    mutable std::mutex mutex_;
    std::vector<SharedFileEntry*> entries_;
};

extern SharedFileRegistry sharedFileRegistry;
