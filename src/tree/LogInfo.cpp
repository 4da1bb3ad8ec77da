#include "tree/LogInfo.h"

#include "utils/ApplicationLog.h"

void logInfo(const std::string& text)
{
    ApplicationLog::log("INFO: " + text);
}
