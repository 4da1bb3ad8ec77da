#include "utils/FileCopy.h"

#include "utils/ApplicationLog.h"
#include "utils/FileLocations.h"
#include "utils/SequenceFileName.h"
#include "utils/SharedFile.h"
#include "utils/SystemHardware.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool failCopy(const std::string& source, const std::string& destination, const char* what, int error)
{
    ApplicationLog::log("Failed to copy file " + source + " to " + destination + ": " + what + ": " +
                        std::strerror(error));
    return false;
}

} // namespace

bool copyFile(const std::string& source, const std::string& destination, bool makeDirectory)
{
    const std::string from = FileLocations::expandPath(source);
    const std::string to = FileLocations::expandPath(destination);

    if (makeDirectory) {
        SequenceFileName target(to);
        target.makeDirectory(true);
    }

    SharedFile in;
    if (!in.open(from, SharedFile::READ_ONLY, 0666))
        return false;

    const std::string temporary = to + ".new";
    SharedFile out;
    if (!out.open(temporary, SharedFile::WRITE_ONLY | SharedFile::CREATE | SharedFile::TRUNCATE, 0666))
        return failCopy(from, to, "cannot create", errno);

    const auto abandon = [&](const char* what, int error) {
        out.close();
        ::unlink(temporary.c_str());
        return failCopy(from, to, what, error);
    };

    int32_t blockSize = SystemHardware::instance().getPageSize();
    if (blockSize <= 0)
        blockSize = 4096;
    std::vector<char> block(static_cast<size_t>(blockSize));
    for (;;) {
        const int64_t n = in.read(block.data(), blockSize);
        if (n == 0)
            break;
        if (n < 0)
            return abandon("read error", errno);
        errno = 0;
        const int64_t written = out.write(block.data(), n);
        if (written != n)
            return abandon("write error", errno ? errno : EIO);
    }
    in.close();

    if (out.sync() != 0)
        return abandon("sync error", errno);
    out.close();
    if (::rename(temporary.c_str(), to.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failCopy(from, to, "rename error", error);
    }
    return true;
}
