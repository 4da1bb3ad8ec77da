#include "metadata/MetaDataFileName.h"

#include "utils/FileLocations.h"

#include <sys/stat.h>

SequenceFileName metaDataFileName(const UniqueId& id)
{
    const std::string text = id.toString();
    const std::string directory = "project:/metadata/" + text.substr(0, 1) + "/" + text.substr(1, 1);
    return SequenceFileName(directory, text, "meta", 0, 0);
}

SequenceFileName createMetaDataFileName(UniqueId& id, const std::function<UniqueId()>& newId)
{
    for (;;) {
        id = newId();
        SequenceFileName name = metaDataFileName(id);
        // lstat, not exists(): a dangling link in the project folder is a
        // name that is taken all the same.
        struct stat status;
        if (::lstat(FileLocations::expandPath(name.getPath(SFN_FULL_PATH)).c_str(), &status) != 0)
            return name;
    }
}
