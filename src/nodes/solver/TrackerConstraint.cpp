#include "nodes/solver/TrackerConstraint.h"

#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/KvAssert.h"

#include <algorithm>

TrackerConstraint::TrackerConstraint() = default;

TrackerConstraint::TrackerConstraint(IOReadBuffer& buffer)
{
    read(buffer);
}

TrackerConstraint::~TrackerConstraint() = default;

void TrackerConstraint::write(IOWriteBuffer& buffer) const
{
    buffer.putInt(RECORD_VERSION);
    buffer.putUniqueId(getId());
    buffer.putString(name_);
    buffer.putBool(active_);
    buffer.putInt(type_);
    buffer.putInt(int32_t(trackerIds_.size()));
    for (const UniqueId& id : trackerIds_)
        buffer.putUniqueId(id);
}

bool TrackerConstraint::read(IOReadBuffer& buffer)
{
    buffer.getInt(); // the version: every version so far has the same fields
    const UniqueId id = buffer.getUniqueId();
    std::string name = buffer.getString();
    const bool active = buffer.getBool();
    const int type = buffer.getInt();
    // Each id is at least its length byte.
    const int32_t count = buffer.getCount(1);
    if (buffer.failed() || count < 0 || count > MAX_TRACKERS) {
        buffer.markFailed();
        return false;
    }
    std::vector<UniqueId> ids;
    ids.reserve(size_t(count));
    for (int32_t i = 0; i < count && !buffer.failed(); ++i)
        ids.push_back(buffer.getUniqueId());
    if (buffer.failed())
        return false;
    setId(id);
    name_ = std::move(name);
    active_ = active;
    type_ = type;
    trackerIds_ = std::move(ids);
    trackerIndices_.clear();
    return true;
}

int TrackerConstraint::getNumRequiredTrackers() const
{
    switch (type_) {
    case POINT:
        return 1;
    case LINE:
        return 2;
    case PLANE:
        return 3;
    default:
        KV_ASSERT(false);
        return 0;
    }
}

bool TrackerConstraint::isUsable() const
{
    const int required = getNumRequiredTrackers();
    return required > 0 && int(trackerIndices_.size()) > required;
}

std::string TrackerConstraint::typeName(int type)
{
    switch (type) {
    case POINT:
        return "Point";
    case LINE:
        return "Line";
    case PLANE:
        return "Plane";
    default:
        return "Unknown";
    }
}

bool TrackerConstraint::hasTracker(const UniqueId& id) const
{
    return std::find(trackerIds_.begin(), trackerIds_.end(), id) != trackerIds_.end();
}

void TrackerConstraint::addTracker(const UniqueId& id)
{
    if (!hasTracker(id))
        trackerIds_.push_back(id);
}

bool TrackerConstraint::removeTracker(const UniqueId& id)
{
    const auto it = std::find(trackerIds_.begin(), trackerIds_.end(), id);
    if (it == trackerIds_.end())
        return false;
    trackerIds_.erase(it);
    return true;
}
