#include "fileio/TIFFHandle.h"

#include "utils/SafeInputFile.h"

#include <tiffio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace
{

// Largest single allocation libtiff may make for one file.
constexpr tmsize_t MAX_LIBTIFF_ALLOCATION = tmsize_t(256) << 20;

bool showMessages()
{
    return std::getenv("RASTERFILEIO_TIFF_SHOW_ERRORS") != nullptr;
}

std::string format(const char* fmt, va_list ap)
{
    char text[1024];
    std::vsnprintf(text, sizeof(text), fmt ? fmt : "", ap);
    return text;
}

int errorHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    if (user)
        static_cast<TIFFHandle*>(user)->reportError(module, format(fmt, ap));
    return 1; // handled: the process-wide handler is not called
}

int warningHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    if (user)
        static_cast<TIFFHandle*>(user)->reportWarning(module, format(fmt, ap));
    return 1;
}

} // namespace

TIFFHandle::~TIFFHandle()
{
    close();
}

bool TIFFHandle::open(const std::string& path, const char* mode)
{
    return openWith(-1, path, mode);
}

bool TIFFHandle::openDescriptor(int fd, const std::string& name, const char* mode)
{
    if (fd < 0)
        return false;
    return openWith(fd, name, mode);
}

bool TIFFHandle::openWith(int fd, const std::string& path, const char* mode)
{
    close();
    errors_ = 0;
    lastError_.clear();
    writing_ = mode && (mode[0] == 'w' || mode[0] == 'a');
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, errorHandler, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, warningHandler, this);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, MAX_LIBTIFF_ALLOCATION);
    if (fd < 0 && !writing_) {
        // Read through a descriptor that was checked to be a regular file:
        // libtiff would open a named pipe by name and wait on it for ever.
        fd = SafeInputFile::openDescriptor(path, &lastError_);
        if (fd < 0)
            ++errors_;
    }
    if (fd >= 0)
        tiff_ = TIFFFdOpenExt(fd, path.c_str(), mode, options);
    else if (writing_)
        tiff_ = TIFFOpenExt(path.c_str(), mode, options);
    TIFFOpenOptionsFree(options);
    if (!tiff_ && fd >= 0)
        ::close(fd);
    return tiff_ != nullptr;
}

bool TIFFHandle::close()
{
    if (!tiff_)
        return errors_ == 0;
    if (writing_ && TIFFFlush(tiff_) != 1)
        ++errors_;
    TIFFClose(tiff_);
    tiff_ = nullptr;
    return errors_ == 0;
}

void TIFFHandle::reportError(const char* module, const std::string& message)
{
    ++errors_;
    lastError_ = message;
    if (showMessages())
        std::fprintf(stderr, "%s: %s\n", module ? module : "TIFF", message.c_str());
}

void TIFFHandle::reportWarning(const char* module, const std::string& message)
{
    if (showMessages())
        std::fprintf(stderr, "%s: Warning, %s\n", module ? module : "TIFF", message.c_str());
}
