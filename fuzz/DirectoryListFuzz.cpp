// The remembered dialog folders (directoryList.xml): any document read into
// the list, then the list's own XML read back into a second list, which must
// hold the same folders.

#include "FuzzSupport.h"

#include "utils/DirectoryList.h"
#include "utils/XMLElement.h"

#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    const std::unique_ptr<XMLElement> root = kvfuzz::xmlRoot(kvfuzz::text(data, size));
    if (!root)
        return 0;

    DirectoryList list;
    list.setDirectory("projectPath", "/kept/only/without/a/list");
    const bool accepted = list.setXML(*root);
    if (accepted != (root->getName() == "directoryList"))
        kvfuzz::fail("setXML accepted an element by another name, or refused the right one");
    std::unique_ptr<XMLElement> stored(list.getXML());
    if (!accepted)
        return 0;

    DirectoryList again;
    if (stored && !again.setXML(*stored))
        kvfuzz::fail("the list's own element was refused");
    for (int i = 0; i < root->getNumChildren(); ++i) {
        const std::string& key = root->getChild(i)->getName();
        if (list.getDirectory(key) != again.getDirectory(key))
            kvfuzz::fail("a folder changed on its way through the list's XML");
    }
    return 0;
}
