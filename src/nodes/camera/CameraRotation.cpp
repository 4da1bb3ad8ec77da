#include "nodes/camera/CameraRotation.h"
