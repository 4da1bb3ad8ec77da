#include "mesh/MeshObjectBoneIndexedPoint.h"

#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

void MeshObjectBoneIndexedPoint::write(IOWriteBuffer& buffer) const
{
    buffer.putInt(index);
    buffer.putPoint3(point.x, point.y, point.z);
}

bool MeshObjectBoneIndexedPoint::read(IOReadBuffer& buffer)
{
    MeshObjectBoneIndexedPoint p;
    p.index = buffer.getInt();
    buffer.getPoint3(p.point);
    if (buffer.failed())
        return false;
    *this = p;
    return true;
}
