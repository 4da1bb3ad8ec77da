#pragma once

#include <string>

typedef struct tiff TIFF;

// One libtiff file with its own error and warning handlers, so that what
// libtiff reports about this file is seen here and nowhere else (the
// process-wide handlers of libtiff are never touched). The messages are
// written to the standard error stream only when RASTERFILEIO_TIFF_SHOW_ERRORS
// is set; either way an error marks the handle as failed. Allocations
// inside libtiff are capped so that a damaged header cannot ask for
// gigabytes. The file is closed when the handle goes.
class TIFFHandle
{
public:
    TIFFHandle() = default;
    ~TIFFHandle();

    TIFFHandle(const TIFFHandle&) = delete;
    TIFFHandle& operator=(const TIFFHandle&) = delete;

    // Opens path (an operating-system path) in libtiff's mode ("r", "w").
    // False when libtiff cannot open it.
    bool open(const std::string& path, const char* mode);
    // The same on an open descriptor, which the handle then owns (closed
    // with the file, also when the open fails); name is for messages.
    bool openDescriptor(int fd, const std::string& name, const char* mode);
    // Flushes a file being written and closes it. False when libtiff reported
    // an error at any time since open.
    bool close();

    TIFF* get() const { return tiff_; }
    // Whether libtiff reported an error since open.
    bool failed() const { return errors_ != 0; }
    // libtiff's most recent error message, empty when none.
    const std::string& lastError() const { return lastError_; }

    // Called by libtiff through the per-handle handlers.
    void reportError(const char* module, const std::string& message);
    void reportWarning(const char* module, const std::string& message);

private:
    bool openWith(int fd, const std::string& path, const char* mode);

    TIFF* tiff_ = nullptr;
    bool writing_ = false;
    int errors_ = 0;
    std::string lastError_;
};
