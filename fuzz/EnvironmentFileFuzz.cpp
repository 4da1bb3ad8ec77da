// environment.txt in the application folder, read into the process
// environment. What one input sets is taken out again before the next, so
// inputs cannot steer one another (or the folders of the run).

#include "FuzzSupport.h"

#include "utils/EnvironmentFile.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    static const kvfuzz::EnvironmentSnapshot environment;
    const std::string path = kvfuzz::applicationFolder() + "environment.txt";
    if (!kvfuzz::writeFile(path, data, size))
        return 0;

    readEnvironmentFile();

    // A value is the text between the first and a second "=", trimmed.
    const char* probe = std::getenv("KV_FUZZ_PROBE");
    if (probe && (*probe == ' ' || *probe == '\t'))
        kvfuzz::fail("a value was set untrimmed");

    environment.restore();
    return 0;
}
