#include "utils/KvAssert.h"

#include <atomic>

namespace {
std::atomic<FILE**> assertionStream{nullptr};
}

void kvSetAssertionStream(FILE** stream)
{
    assertionStream.store(stream);
}

void kvAssertionFailed(const char* file, int line, const char* function, const char* expression)
{
    FILE** stream = assertionStream.load();
    if (!stream || !*stream)
        return;
    std::fprintf(*stream, "%s:%i: %s: Assertion '%s' failed.\n", file, line, function, expression);
    std::fflush(*stream);
}
