#include "utils/FileCopy.h"

#include "utils/ApplicationLog.h"
#include "utils/FileLocations.h"
#include "utils/FileReplacement.h"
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
    ApplicationLog::log("Failed to copy file " + source + " to " + destination + ": " + what +
                        (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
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

    FileReplacement out(to);
    if (!out.begin())
        return failCopy(from, to, "cannot create", errno);

    // Returning before commit() lets the replacement remove its temporary.
    int32_t blockSize = SystemHardware::instance().getPageSize();
    if (blockSize <= 0)
        blockSize = 4096;
    std::vector<char> block(static_cast<size_t>(blockSize));
    for (;;) {
        const int64_t n = in.read(block.data(), blockSize);
        if (n == 0)
            break;
        if (n < 0)
            return failCopy(from, to, "read error", errno);
        for (int64_t done = 0; done < n;) {
            const ssize_t written = ::write(out.descriptor(), block.data() + done, size_t(n - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return failCopy(from, to, "write error", written < 0 ? errno : EIO);
            done += written;
        }
    }
    in.close();

    if (!out.commit())
        return failCopy(from, to, "cannot replace", 0);
    return true;
}
