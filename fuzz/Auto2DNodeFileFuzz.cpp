// The auto-track node's data file: the payload behind the "#Auto2DNode"
// line is read as the node's tracks. Reads must stay inside the file and
// never size an allocation the file cannot back; a file that does not read
// whole keeps the tracks read before the damage and is moved aside at once,
// so the node's next save cannot replace it; a file that reads is written
// again and must read back with the same tracks.

#include "FuzzSupport.h"

#include "nodes/tracking/Auto2DNode.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "utils/FileLocations.h"
#include "utils/IOWriteBuffer.h"
#include "utils/UniqueId.h"
#include "utils/XMLElement.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kHeader[] = "#Auto2DNode\n";

std::string payload(int version, const std::vector<UserTrack*>& tracks)
{
    IOWriteBuffer out(nullptr, 4096);
    out.putInt(version);
    out.putInt(0);
    out.putInt(0);
    out.putInt(int32_t(tracks.size()));
    for (const UserTrack* track : tracks)
        track->write(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// The node that reads, pointed at its data file through its XML.
std::unique_ptr<Auto2DNode> readNode(const std::string& storedName)
{
    Auto2DNode prototype("fuzz");
    std::unique_ptr<XMLElement> element(prototype.getXML());
    for (int i = 0; i < element->getNumChildren(); ++i) {
        if (element->getChild(i)->getName() == "fileName")
            element->getChild(i)->setValue(storedName);
    }
    auto node = std::make_unique<Auto2DNode>("fuzz");
    if (!node->setXML(*element))
        kvfuzz::fail("a node element of the node's own type was refused");
    return node;
}

} // namespace

void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    std::vector<UserTrack*> tracks;
    for (int i = 0; i < 3; ++i) {
        auto* track = new UserTrack("Auto00000" + std::to_string(i + 1), true);
        track->pointColour_[0] = 0.25f * float(i);
        tracks.push_back(track);
    }
    seeds.push_back(payload(27, tracks));
    seeds.push_back(payload(1, {}));
    seeds.push_back(payload(27, {}));
    for (UserTrack* track : tracks)
        delete track;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string root = kvfuzz::setUp() + "/project";
    FileLocations::setPathAlias("project:", root);
    const std::string stored = "project:/metadata/f/u/fuzz.meta";
    const std::string path = FileLocations::expandPath(stored);
    std::error_code error;
    std::filesystem::remove_all(root, error);
    if (!kvfuzz::writeFile(path, kHeader + kvfuzz::text(data, size)))
        return 0;

    std::unique_ptr<Auto2DNode> node = readNode(stored);
    const size_t read = node->getTrackers().size();
    if (read > size / 26)
        kvfuzz::fail("more tracks were read than the file can hold");
    struct stat status {};
    const bool stillThere = ::stat(path.c_str(), &status) == 0;
    const bool sameName = node->getFileName().getPath() == stored;
    if (!stillThere) {
        // Damaged: it must have been kept aside under a kept name.
        bool kept = false;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
            kept = kept || entry.path().filename().string().rfind("fuzz.meta.damaged-", 0) == 0;
        if (!kept)
            kvfuzz::fail("a damaged data file disappeared");
    } else if (!sameName) {
        return 0; // damaged and not movable: the node moved to a new name
    }
    if (read == 0)
        return 0;

    if (!node->writeFiles())
        kvfuzz::fail("tracks that were read could not be written again");
    std::unique_ptr<Auto2DNode> back = readNode(node->getFileName().getPath());
    if (back->getTrackers().size() != read)
        kvfuzz::fail("written tracks do not read back");
    for (size_t i = 0; i < read; ++i) {
        if (back->getTrackers()[i]->getId() != node->getTrackers()[i]->getId() ||
            back->getTrackers()[i]->getName() != node->getTrackers()[i]->getName())
            kvfuzz::fail("a written track reads back as another track");
    }
    return 0;
}
