#pragma once

#include "utils/UniqueId.h"

// One row of an item tree as its owner sees it: the row's data pointer and
// unique id, and whether the row is selected.
struct QkvItemTreeState
{
    void* data = nullptr;
    UniqueId id;
    bool selected = false;
};
