#pragma once

#include "geometry/types/Vector3.h"

class IOReadBuffer;
class IOWriteBuffer;

// A 3-D point of a bone with the index it belongs to (MeshObjectBone's
// IndexedPoint).
struct MeshObjectBoneIndexedPoint
{
    int index = -1;
    Vector3 point;

    // int32 index, then x, y, z as doubles.
    void write(IOWriteBuffer& buffer) const;
    // False, and the point unchanged, when the record runs past the data.
    bool read(IOReadBuffer& buffer);
};
