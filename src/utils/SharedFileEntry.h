#pragma once

#include "utils/CountingSemaphore.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

// One operating-system handle: shared by every SharedFile that reads the
// same file, or held by one writer and its copies. Owned by
// SharedFileRegistry.
struct SharedFileEntry {
    SharedFileEntry(const std::string& name, dev_t dev, ino_t ino, int access, int mode, int fd)
        : path(name), device(dev), inode(ino), accessMode(access), permissionMode(mode), handle(fd)
    {
    }
    SharedFileEntry(const SharedFileEntry&) = delete;
    SharedFileEntry& operator=(const SharedFileEntry&) = delete;

    const std::string path;  // as the first user named it, for messages
    const dev_t device;      // what readers share by
    const ino_t inode;
    const int accessMode;    // open flags & 3: 0 read, 1 write, 2 read and write
    const int permissionMode;
    int32_t useCount = 1;    // guarded by the registry's mutex
    const int handle;
    // Held around each transfer, so that a seek to the end sees a size that
    // no other user is changing at that moment.
    CountingSemaphore lock{1};
};
