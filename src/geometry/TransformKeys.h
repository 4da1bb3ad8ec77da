#pragma once

#include "geometry/types/Matrix4.h"
#include "geometry/types/Vector3.h"

#include <functional>
#include <map>
#include <vector>

class BezierAnimParam;
class BezierParam;
class IOReadBuffer;

// Key bookkeeping shared by the rigid and the non-rigid transforms: flag
// queries over a channel's component curves and the edits that treat the
// three curves of a 3-D channel as one path. Free functions over
// BezierAnimParam; they take no locks.
namespace TransformKeys {

// Tolerance of the flag queries (frames rounded to single precision).
inline constexpr double kFlagTolerance = 1e-6;
// Tolerance of key lookup, removal and the setters.
inline constexpr double kKeyTolerance = 1e-4;

int keyCount(const BezierAnimParam& channel, unsigned component = 0);
double keyFrame(const BezierAnimParam& channel, int key, unsigned component = 0);
unsigned keyFlags(const BezierAnimParam& channel, int key, unsigned component);

// The OR of the flags of the keys at the frame (rounded to single
// precision, matched within 1e-6) in every component.
unsigned flagsAt(const BezierAnimParam& channel, double frame);
// The flags of the key at the frame in one component; 0 without a key.
unsigned componentFlagsAt(const BezierAnimParam& channel, unsigned component, double frame);
// ORs into flags[f - from] the flags of every key, in every component,
// whose frame rounds to f in [from, from + flags.size()).
void orRoundedFlags(const BezierAnimParam& channel, int from, std::vector<int>& flags);
// The same for a range of any length: only frames that receive flags are
// stored.
void orRoundedFlags(const BezierAnimParam& channel, int from, int to, std::map<int, unsigned>& flags);
// The same queries over the channels a transform's parts select.
unsigned flagsAt(const std::vector<const BezierAnimParam*>& channels, double frame);
// True when any channel has a key at the frame in its first component.
bool isKeyAt(const std::vector<const BezierAnimParam*>& channels, double frame);
// The flags of every whole frame from `from` to `to` (to >= from), in order.
std::vector<int> fetchFlags(const std::vector<const BezierAnimParam*>& channels, int from, int to);
// The whole frames from `from` to `to` whose flags share a bit with mask,
// ascending; only frames that hold keys are visited.
std::vector<int> keyFramesIn(const std::vector<const BezierAnimParam*>& channels, int from, int to, unsigned mask);
// Removes the key at the frame from every channel; a negative frame removes
// all their keys.
void removeKeys(const std::vector<BezierAnimParam*>& channels, double frame);
// Recomputes the automatic handles of the key at the frame and of its two
// neighbours, in every component that has a key there.
void recalculateHandlesAt(BezierAnimParam& channel, double frame);

// Whole frames next to a key of any component of the channels (the frames
// at which a flag query can find a key), ascending and without repeats.
std::vector<double> keyedWholeFrames(const std::vector<const BezierAnimParam*>& channels);
// The first frame below `frame`, down to `limit`, whose flags (from
// flagsOf) share a bit with mask; -1 when none does. Only the frames next
// to keys are tried, so a far in point costs nothing.
int findPreviousFrame(int frame, unsigned mask, double limit, const std::vector<double>& candidates,
                      const std::function<unsigned(double)>& flagsOf);
// The same upwards to `limit`.
int findNextFrame(int frame, unsigned mask, double limit, const std::vector<double>& candidates,
                  const std::function<unsigned(double)>& flagsOf);

// Component values of a channel at a frame, whatever its kind. A component
// without keys reads `unkeyed`: the identity of what the channel holds (1
// for a scale), as an empty curve alone would read 0.
Vector3 vectorAt(const BezierAnimParam& channel, double frame, const Vector3& unkeyed = Vector3());
double floatAt(const BezierAnimParam& channel, double frame, double unkeyed = 0.0);

// Brings the components of a three-curve channel onto common whole frames.
void rationalize(BezierAnimParam& param);
// Maps the values and handle ends of a three-curve channel through m
// (rationalizing it first when the key counts differ).
void transformPoints(BezierAnimParam& param, const Matrix4& m);
// Moves every key by offset frames into an empty copy; keys that would land
// before frame 0 are dropped.
void shiftChannel(BezierAnimParam& channel, int offset);
// Three passes of 0.5 C(x) + 0.25 C(x - 1) + 0.25 C(x + 1) over the inner
// keys, keyed with flags 2 and protect mask 8.
void smoothChannel(BezierAnimParam& channel);

// Reads a channel's binary form and checks that it kept its component
// count; false when the data ran short or the count changed.
bool readChannel(BezierAnimParam& channel, IOReadBuffer& buffer);

} // namespace TransformKeys
