#include "nodes/solver/CameraSolveNode.h"
