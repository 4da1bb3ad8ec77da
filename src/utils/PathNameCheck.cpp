#include "utils/PathNameCheck.h"

#include "utils/ApplicationLog.h"

#include <cerrno>

bool checkPathName(const std::string& path)
{
    if (path.find('\0') == std::string::npos)
        return true;
    std::string shown;
    shown.reserve(path.size() + 8);
    for (const char c : path) {
        if (c == '\0')
            shown += "\\0";
        else
            shown += c;
    }
    ApplicationLog::log("ERROR: Refused the file name \"" + shown + "\": it holds a NUL byte");
    errno = EINVAL;
    return false;
}
