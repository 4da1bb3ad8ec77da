#include "nodes/tracking/AutoTrackMTParams.h"
