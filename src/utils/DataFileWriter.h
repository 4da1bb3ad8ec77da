#pragma once

#include "utils/FileReplacement.h"
#include "utils/IOWriteBuffer.h"

#include <cstdio>
#include <memory>
#include <string>

// Writes one binary data file safely through a FileReplacement: the text
// line that names the writer and the payload go to a fresh temporary beside
// NAME, which is flushed, synced to disk and then renamed over NAME. A failed
// save returns false, is logged, and leaves any earlier NAME untouched; the
// half-written temporary is removed.
//
//     DataFileWriter writer(path);
//     if (!writer.open("#TrackerMetaData\n"))
//         return false;
//     writer.buffer().putInt(count);
//     ...
//     return writer.commit();
//
// `path` is an operating-system path (stored names are expanded by the
// caller). A writer destroyed without commit() abandons the file.
class DataFileWriter
{
public:
    explicit DataFileWriter(const std::string& path);
    ~DataFileWriter();

    DataFileWriter(const DataFileWriter&) = delete;
    DataFileWriter& operator=(const DataFileWriter&) = delete;

    // Creates the temporary, writes `headerLine` (which should end in "\n") and
    // sets up the payload buffer (streaming, `bufferSize` bytes).
    bool open(const std::string& headerLine, unsigned bufferSize = 1048576);

    // The payload buffer; valid between a successful open() and commit().
    IOWriteBuffer& buffer() { return *buffer_; }

    // Writes what is buffered, syncs and renames the temporary over NAME. False
    // when any step failed (the old NAME is then untouched).
    bool commit();
    // Drops the file being written.
    void abandon();

    const std::string& path() const { return path_; }
    // The temporary being written; empty outside open() ... commit().
    std::string tempPath() const { return replacement_ ? replacement_->tempPath() : std::string(); }
    // The reason of the last failure, empty when there was none.
    const std::string& errorString() const { return error_; }

private:
    bool fail(const std::string& what, int err);

    std::string path_;
    FILE* file_ = nullptr;
    std::unique_ptr<IOWriteBuffer> buffer_;
    std::unique_ptr<FileReplacement> replacement_;
    std::string error_;
};
