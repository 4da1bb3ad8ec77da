#include "fileio/SafeFileReplace.h"

SafeFileReplace::SafeFileReplace(const std::string& path) : replacement_(path)
{
    // A failure is logged by the replacement; the empty temporary name then
    // fails the writer's open.
    replacement_.begin();
}
