#pragma once

#include "geometry/Plane.h"
#include "geometry/Ray3.h"
#include "geometry/types/Vector3.h"
#include "utils/UniqueLabel.h"

#include <string>
#include <vector>

class IOReadBuffer;
class IOWriteBuffer;

// A set of trackers that must lie on one point, line or plane in 3-D. The
// node keeps them in its constraint list and its data file; the solver
// fills the tracker indices of the active ones for a solve and fits the
// targets.
class TrackerConstraint : public UniqueLabel
{
public:
    enum Type { POINT = 0, LINE = 1, PLANE = 2 };
    // The version of the data-file record written.
    static constexpr int RECORD_VERSION = 1;
    // More trackers than any tracking run makes: a larger count in a record
    // is damage.
    static constexpr int MAX_TRACKERS = 10000000;

    // "Unnamed", active, a plane, no trackers, targets unset.
    TrackerConstraint();
    // A deep copy that keeps the id.
    TrackerConstraint(const TrackerConstraint& other) = default;
    TrackerConstraint& operator=(const TrackerConstraint& other) = default;
    // Reads a record (see read()); a damaged one leaves the default
    // constraint and the buffer failed.
    explicit TrackerConstraint(IOReadBuffer& buffer);
    ~TrackerConstraint() override;

    // The record: version, id, name, active, type, tracker count, ids.
    void write(IOWriteBuffer& buffer) const;
    // Reads a record whatever its version value. False, with the constraint
    // unchanged and the buffer failed, when it ran short or held a count
    // the remaining bytes cannot hold.
    bool read(IOReadBuffer& buffer);

    // Trackers that define the target: point 1, line 2, plane 3; 0 (and a
    // failed check) for any other type.
    int getNumRequiredTrackers() const;
    // Usable in a solve: more tracker indices than the required count.
    bool isUsable() const;
    // "Point", "Line", "Plane" or "Unknown".
    static std::string typeName(int type);

    bool hasTracker(const UniqueId& id) const;
    // Appends the id unless it is held already.
    void addTracker(const UniqueId& id);
    // Removes the first equal id; false when there is none.
    bool removeTracker(const UniqueId& id);

    std::string name_ = "Unnamed";
    bool active_ = true;
    int type_ = PLANE;
    // The trackers held, in the order they were added.
    std::vector<UniqueId> trackerIds_;
    // Not stored: positions in the solve's tracker list of the trackers that
    // take part in the solve under way.
    std::vector<int> trackerIndices_;
    Vector3 targetPoint_;
    Ray3 targetLine_{Vector3(), Vector3()};
    Plane targetPlane_;
};
