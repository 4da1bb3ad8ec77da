// The film emulsion list (filmEmulsionCodes.xml). Whatever the file holds,
// the list keeps at most one entry per manufacturer and emulsion, and a
// second copy of the same file changes nothing, since each of its entries
// replaces its twin.

#include "FuzzSupport.h"

#include "utils/EmulsionCode.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

bool sameList(const std::vector<EmulsionCode>& a, const std::vector<EmulsionCode>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].manufacturer != b[i].manufacturer || a[i].emulsion != b[i].emulsion || a[i].code != b[i].code ||
            a[i].description != b[i].description)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/emulsions/filmEmulsionCodes.xml";
    if (!kvfuzz::writeFile(path, data, size))
        return 0;

    const std::vector<EmulsionCode> once = readEmulsionCodes({path});
    std::set<std::pair<short, short>> keys;
    for (const EmulsionCode& code : once) {
        if (!keys.insert({code.manufacturer, code.emulsion}).second)
            kvfuzz::fail("two entries for one manufacturer and emulsion");
    }
    if (!sameList(once, readEmulsionCodes({path, path})))
        kvfuzz::fail("reading the same file twice changed the list");
    (void)readEmulsionCodes({path, kvfuzz::setUp() + "/emulsions/missing.xml"});
    return 0;
}
