// The file clip's element in project files: the input is parsed as a
// document and its root read into a file clip. The stored file name is
// moved under a folder that does not exist, so that no input makes the
// clip open a real file (a pipe would block the run); what remains is the
// reading of the name and the range. The clip must end up without files,
// name its first frame's file, and write an element that reads back to the
// same name and range.

#include "FuzzSupport.h"

#include "clips/FileRasterClip.h"
#include "utils/XMLElement.h"

#include <memory>
#include <string>

namespace {

const char* const MISSING_FOLDER = "/kv-fuzz-no-such-folder/";

// The text with every folder separator made harmless, under the missing
// folder; a leading "./" stays, so project-relative names are read too.
std::string confined(const std::string& text)
{
    std::string name = text;
    for (char& c : name)
        if (c == '/' || c == '\\')
            c = '_';
    return MISSING_FOLDER + name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    const std::unique_ptr<XMLElement> root = kvfuzz::xmlRoot(kvfuzz::text(data, size));
    if (!root)
        return 0;
    if (XMLElement* name = root->findChild("filename", 0))
        name->setValue(confined(name->getValue()));

    FileRasterClip clip;
    clip.buildFromXML(*root);
    if (clip.valid() || clip.frameValid(0))
        kvfuzz::fail("a clip over a missing folder found files");
    int first = 0;
    int last = 0;
    clip.getFrameRange(first, last);
    const SequenceFileName file = clip.getFileName();
    if (root->findChild("filename", 0) && file.frame_ != first)
        kvfuzz::fail("the file name does not hold the first frame");
    (void)clip.getFrameFileName(last).getPath();

    const std::unique_ptr<XMLElement> written(clip.getXML());
    FileRasterClip back;
    back.buildFromXML(*written);
    int backFirst = 0;
    int backLast = 0;
    back.getFrameRange(backFirst, backLast);
    if (backFirst != first || backLast != last)
        kvfuzz::fail("the written range does not read back");
    if (back.getFileName().getPath() != file.getPath())
        kvfuzz::fail("the written file name does not read back");
    return 0;
}
