#include "flow/CPUHandler.h"

CPUHandler::~CPUHandler() = default;

CPUHandler* createCPUHandler(FlowFrame*, int, int, const Extents&, int)
{
    return nullptr;
}
