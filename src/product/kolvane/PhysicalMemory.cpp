#include "product/kolvane/PhysicalMemory.h"

#include "utils/SystemHardware.h"

uint64_t getPhysicalMemory()
{
    return SystemHardware::instance().getPhysicalMemory();
}
