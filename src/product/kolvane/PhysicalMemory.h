#pragma once

#include <cstdint>

// The machine's physical memory in bytes (page size times physical pages,
// within the process's memory limit where one is set), from the shared
// system-hardware record, which the first call creates. The main window
// derives the raster cache's ceiling from it.
uint64_t getPhysicalMemory();
