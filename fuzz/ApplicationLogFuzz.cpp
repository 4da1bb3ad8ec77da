// ApplicationLog::readLogText on any log file: the text from the third-last
// start line on, or the whole text.

#include "FuzzSupport.h"

#include "utils/ApplicationLog.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/logs/kolvane.log";
    if (!kvfuzz::writeFile(path, data, size))
        return 0;
    (void)ApplicationLog::readLogText(path);
    return 0;
}
