#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

struct SharedFileEntry;

// A file object with its own read and write position. All SharedFile objects
// that open the same file for reading share one operating-system handle;
// each open for writing has its own (see SharedFileRegistry). Every transfer
// is positioned, so users on different threads never disturb one another.
// One object is used by one thread at a time.
//
// Failures follow the C library: -1 with errno set (EBADF when not open).
class SharedFile {
public:
    // The program's open flags. The values are fixed (stored callers pass
    // 0, 2, 0x102 and 0x301); they are not the operating system's O_* values.
    enum OpenFlags {
        READ_ONLY = 0,
        WRITE_ONLY = 1,
        READ_WRITE = 2,
        CREATE = 0x100,    // accepted; creation follows from the other flags
        TRUNCATE = 0x200   // with WRITE_ONLY: create or empty; with READ_WRITE: empty an existing file
    };

    SharedFile();
    // A copy shares the other's handle and starts at its position.
    SharedFile(const SharedFile& other);
    SharedFile& operator=(const SharedFile& other);
    ~SharedFile();

    // Releases a previous file, then opens path exactly as named, or shares
    // the handle of a reader of the same file. The position is
    // not reset. The permission mode is kept for reference; new files get
    // 0666 less the umask. A folder does not open.
    bool open(const std::string& path, int flags, int permissionMode = 0666);
    // -1 when not open (errno untouched), else 0.
    int close();
    bool isOpen() const { return entry_ != nullptr; }

    // Transfers at the object's position and advances it by what was moved.
    // 0 at the end of the file; a short count or -1 means failure.
    int64_t read(void* buffer, int64_t count);
    int64_t write(const void* buffer, int64_t count);
    // The same at offset; the position does not move.
    int64_t readAt(void* buffer, int64_t count, int64_t offset) const;
    int64_t writeAt(const void* buffer, int64_t count, int64_t offset);

    // origin 0: from the start, 1: from the position, 2: from the end of the
    // file. Returns the new position; -1 with EINVAL for another origin or a
    // position before the start.
    int64_t seek(int64_t offset, int origin);
    int64_t position() const { return position_; }

    // Fills size (64 bits), link count and the access, modification and
    // creation times (where the file system keeps none, the status change
    // time) from the shared handle; sets the inode number to 0 and leaves the
    // other fields as they were.
    int fstat(struct stat& status) const;
    // Sets the file's length (needs write access).
    int truncate(int64_t length);
    // Writes the file's data through to the disk.
    int sync();

    // The shared operating-system handle, -1 when closed.
    int handle() const;

private:
    void release();

    SharedFileEntry* entry_ = nullptr;
    int64_t position_ = 0;
};
