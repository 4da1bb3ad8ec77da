#include "KvVersion.h"

#include "geometry/BlasThreads.h"
#include "utils/ApplicationLog.h"
#include "utils/EnvironmentFile.h"

#include <cstdio>

int main(int, char**)
{
    // Lines written during start-up are kept for the main window's log view.
    ApplicationLog::sendLogEvent_ = true;

    // Before anything else reads the environment.
    readEnvironmentFile();
    // Loading LAPACK changes the environment for a moment: do it while the
    // program still has one thread, not on the first solve in a worker.
    openSingleThreadedLapack();

    std::printf("%s %s\n", KV_APP_NAME, KV_APP_VERSION);
    return 0;
}
