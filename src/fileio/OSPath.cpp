#include "fileio/OSPath.h"

#include "utils/FileLocations.h"
#include "utils/SequenceFileName.h"

std::string osPath(const SequenceFileName& file)
{
    return FileLocations::expandPath(file.getPath(SFN_FULL_PATH));
}
