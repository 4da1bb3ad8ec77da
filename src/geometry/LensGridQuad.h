#pragma once

#include "utils/KvAssert.h"

// One cell of a lens grid: its present row and column and its four vertex
// indices round the cell, (r, c), (r, c+1), (r+1, c+1), (r+1, c).
struct LensGridQuad
{
    int row = 0;
    int col = 0;
    int index[4] = {0, 0, 0, 0};

    // Out of range is reported and gives -1.
    int getIndex(int i) const
    {
        KV_ASSERT(i >= 0 && i < 4);
        return i >= 0 && i < 4 ? index[i] : -1;
    }
};
