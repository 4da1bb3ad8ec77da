#include "mesh/MeshObjectVertex.h"

#include "geometry/Camera.h"
#include "geometry/LensModel.h"

#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

void MeshObjectVertex::Pin::write(IOWriteBuffer& buffer) const
{
    buffer.putUniqueId(viewId);
    buffer.putInt(frame);
    buffer.putPoint2(position.x, position.y);
}

bool MeshObjectVertex::Pin::read(IOReadBuffer& buffer, int version)
{
    Pin pin;
    if (version >= 10)
        pin.viewId = buffer.getUniqueId();
    pin.frame = buffer.getInt();
    buffer.getPoint2(pin.position);
    if (buffer.failed())
        return false;
    *this = pin;
    return true;
}

void MeshObjectVertex::Link::write(IOWriteBuffer& buffer) const
{
    buffer.putInt(formatVersion);
    buffer.putUniqueId(id);
    buffer.putInt(kind);
    for (int i : index)
        buffer.putInt(i);
}

bool MeshObjectVertex::Link::read(IOReadBuffer& buffer, int version)
{
    if (version < 14) {
        *this = Link();
        index[0] = index[1] = index[2] = -1;
        return true;
    }
    const int format = buffer.getInt();
    if (buffer.failed() || format != formatVersion)
        return false;
    Link link;
    link.id = buffer.getUniqueId();
    link.kind = buffer.getInt();
    for (int& i : link.index)
        i = buffer.getInt();
    if (buffer.failed())
        return false;
    *this = link;
    return true;
}

void MeshObjectVertex::Link::vertexRemoved(int v)
{
    if (kind != 0 && kind != 4 && (index[0] == v || index[1] == v || index[2] == v)) {
        id = UniqueId();
        kind = 0;
        return;
    }
    for (int& i : index)
        if (i > v)
            --i;
}

void MeshObjectVertex::Pin::undistort(const Camera& camera, const LensModel& lens, const IntRectangle& undistortedRect,
                                      const IntRectangle& distortedRect)
{
    const double focal = camera.getFocalLength(frame, Camera::FOCAL_MM);
    position = lens.inverseTransformPoint(frame, focal, undistortedRect, distortedRect, position);
}
