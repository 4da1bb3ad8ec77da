#pragma once

#include "geometry/types/IntRectangle.h"
#include "geometry/types/Point2.h"
#include "geometry/types/Vector3.h"
#include "utils/UniqueId.h"

#include <vector>

class Camera;
class LensModel;
class IOReadBuffer;
class IOWriteBuffer;

// A vertex of a mesh object: its position in the mesh's own coordinates,
// the triangles that use it, and the records a vertex keeps: its pins to
// image positions and its link.
class MeshObjectVertex
{
public:
    Vector3 position;
    Vector3 normal;
    // Indices of the triangles that use the vertex, so neighbours are found
    // without searching every triangle.
    std::vector<int> triangles;

    // The vertex pinned to an image position in one view.
    struct Pin
    {
        int frame = -1;
        Point2 position;
        // The view the position belongs to; the mesh picks pins by it when
        // it applies a camera's lens.
        UniqueId viewId;

        // Moves the position from the distorted image into the undistorted
        // one: the lens's inverse mapping at the pin's frame, with the
        // camera's focal length there in millimetres; the windows are handed
        // to the lens in this order.
        void undistort(const Camera& camera, const LensModel& lens, const IntRectangle& undistortedRect,
                       const IntRectangle& distortedRect);

        // The view id as text, int32 frame, the position as two floats.
        void write(IOWriteBuffer& buffer) const;
        // Data-file versions below 10 carry no view id (it stays nil).
        // False when the record runs past the data.
        bool read(IOReadBuffer& buffer, int version);
    };

    // What the vertex is linked to. Kinds 0 and 4 do not use the indices.
    struct Link
    {
        static constexpr int formatVersion = 1;

        UniqueId id;
        int kind = 0;
        int index[3] = {0, 0, 0};

        // int32 format version 1, the id as text, int32 kind, three int32
        // indices.
        void write(IOWriteBuffer& buffer) const;
        // Vertex data older than version 14 carry no link: the link becomes
        // (nil, 0, -1, -1, -1) and nothing is read. False when the record
        // runs past the data or has a format version other than 1, which
        // this reader does not know.
        bool read(IOReadBuffer& buffer, int version);
        // The owning mesh removed vertex v: a link of a kind that uses its
        // indices and refers to v is cleared to (nil, 0); otherwise indices
        // above v move down by one.
        void vertexRemoved(int v);
    };

    // Where the user pinned the vertex in the views, in order.
    std::vector<Pin> pins;
    // The target the vertex must sit on: kind 1 a vertex, 2 an edge, 3 a
    // face of the object named by the id, 4 the ground plane.
    Link target;
};
