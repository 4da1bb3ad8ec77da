#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Opens a file that a user, a project or a setting named, for reading, without
// ever waiting on something that is not a file. The open itself does not
// block (a named pipe would otherwise wait for a writer forever), fstat must
// call what was opened a regular file, and only then are reads made blocking
// again. A folder, a named pipe, a device or a socket is refused with an
// error text that names the path; nothing is read from it.
class SafeInputFile
{
public:
    SafeInputFile() = default;
    // Opens at once; see open().
    explicit SafeInputFile(const std::string& path, int extraFlags = 0);
    ~SafeInputFile();

    SafeInputFile(const SafeInputFile&) = delete;
    SafeInputFile& operator=(const SafeInputFile&) = delete;

    // Opens path (an operating-system path) read-only and close-on-exec;
    // extraFlags are added to the open (O_NOFOLLOW for instance). False with
    // errno and errorText() set when the path cannot be opened or is not a
    // regular file (errno EISDIR for a folder, EINVAL for anything else).
    bool open(const std::string& path, int extraFlags = 0);
    void close();

    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    // The size fstat gave at the open.
    int64_t size() const { return size_; }

    // Hands the descriptor to the caller, who closes it; this object is then
    // closed. -1 when nothing is open.
    int release();
    // Hands the file to the caller as a binary stdio stream, which the caller
    // closes with fclose; null (and closed) when nothing is open or fdopen
    // fails.
    FILE* releaseStream();

    // Why the last open failed: "<path>: <reason>"; empty after a success.
    const std::string& errorText() const { return errorText_; }

    // One-call forms of the above; errorText, when given, receives the
    // reason of a failure.
    static int openDescriptor(const std::string& path, std::string* errorText = nullptr, int extraFlags = 0);
    static FILE* openStream(const std::string& path, std::string* errorText = nullptr);
    // Opens the path as above and closes it again: for libraries that insist
    // on opening by name themselves (they still open after the check, so use
    // a descriptor or stream wherever the library takes one).
    static bool isRegularFile(const std::string& path, std::string* errorText = nullptr);

private:
    int fd_ = -1;
    int64_t size_ = 0;
    std::string errorText_;
};
