#pragma once

#include "utils/CountingSemaphore.h"

#include <cstdint>
#include <string>

// One operating-system handle shared by every SharedFile that opened the same
// normalised path in the same access mode. Owned by SharedFileRegistry.
struct SharedFileEntry {
    SharedFileEntry(const std::string& key, int access, int mode, int fd)
        : path(key), accessMode(access), permissionMode(mode), handle(fd)
    {
    }
    SharedFileEntry(const SharedFileEntry&) = delete;
    SharedFileEntry& operator=(const SharedFileEntry&) = delete;

    const std::string path;  // the registry key
    const int accessMode;    // open flags & 3: 0 read, 1 write, 2 read and write
    const int permissionMode;
    int32_t useCount = 1;    // guarded by the registry's mutex
    const int handle;
    // Held around each transfer, so that a seek to the end sees a size that
    // no other user is changing at that moment.
    CountingSemaphore lock{1};
};
