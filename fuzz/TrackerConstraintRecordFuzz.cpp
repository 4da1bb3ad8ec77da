// The solver's tracker-constraint record (version, id, name, active, type,
// tracker count and ids): the payload behind a fixed text line is read as
// one constraint. Reads must stay inside the data and never size an
// allocation the data cannot back; a refused record leaves the constraint
// unchanged; a record that reads is written and must read again the same.

#include "FuzzSupport.h"

#include "nodes/solver/TrackerConstraint.h"
#include "utils/DataFileReader.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <string>
#include <vector>

namespace {

const char kHeader[] = "#TrackerConstraintRecord\n";

std::string bytesOf(const IOWriteBuffer& out)
{
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

bool readConstraint(const std::string& path, TrackerConstraint& constraint)
{
    DataFileReader reader;
    if (!reader.open(path, kHeader))
        kvfuzz::fail("the fixed header line was refused");
    return constraint.read(reader.buffer());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/constraint.dat";
    if (!kvfuzz::writeFile(path, kHeader + kvfuzz::text(data, size)))
        return 0;
    TrackerConstraint constraint;
    const UniqueId id = constraint.getId();
    if (!readConstraint(path, constraint)) {
        if (constraint.getId() != id || constraint.name_ != "Unnamed" || !constraint.trackerIds_.empty())
            kvfuzz::fail("a refused record changed the constraint");
        return 0;
    }
    (void)constraint.getNumRequiredTrackers();
    (void)TrackerConstraint::typeName(constraint.type_);

    IOWriteBuffer out(nullptr, 4096);
    constraint.write(out);
    const std::string again = kvfuzz::setUp() + "/again.dat";
    if (!kvfuzz::writeFile(again, kHeader + bytesOf(out)))
        return 0;
    TrackerConstraint back;
    if (!readConstraint(again, back))
        kvfuzz::fail("a written constraint does not read back");
    if (back.getId() != constraint.getId() || back.name_ != constraint.name_ || back.active_ != constraint.active_ ||
        back.type_ != constraint.type_ || back.trackerIds_ != constraint.trackerIds_)
        kvfuzz::fail("a written constraint reads back changed");
    return 0;
}

void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    TrackerConstraint c;
    c.name_ = "Constraint0001";
    c.type_ = TrackerConstraint::LINE;
    for (int i = 0; i < 3; ++i)
        c.addTracker(UniqueId::createRandom());
    IOWriteBuffer out(nullptr, 4096);
    c.write(out);
    seeds.push_back(bytesOf(out));
    TrackerConstraint empty;
    IOWriteBuffer none(nullptr, 256);
    empty.write(none);
    seeds.push_back(bytesOf(none));
}
