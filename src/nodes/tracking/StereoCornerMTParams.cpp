#include "nodes/tracking/StereoCornerMTParams.h"
