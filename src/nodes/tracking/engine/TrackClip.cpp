#include "nodes/tracking/engine/TrackClip.h"

TrackClip::~TrackClip() = default;
