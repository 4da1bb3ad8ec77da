#pragma once

#include "mesh/MeshObjectUVTri.h"
#include "mesh/ProjectedTriangle.h"
#include "utils/UndoObject.h"
#include "utils/UniqueId.h"
#include "utils/UniqueLabel.h"

#include <string>
#include <utility>
#include <vector>

class IOReadBuffer;
class IOWriteBuffer;
class MeshObject;
class ProgressInfo;
struct Matrix3;
struct Matrix3x4;
struct Quaternion;
struct Vector3;

// The texture layout of one mesh object: one UV triangle per mesh triangle,
// gathered into groups that do not overlap in UV space, with a display
// colour per group. The UV editor edits it in place; the texture extraction
// reads triangle i for mesh triangle i.
class MeshObjectUVMap : public UndoObject, public UniqueLabel
{
public:
    enum Projection { Custom = 0, Planar = 1, Cuboid = 2, Cylinder = 3, Sphere = 4, Camera = 5 };

    struct RGB
    {
        double red = 0.0;
        double green = 0.0;
        double blue = 0.0;
        bool operator==(const RGB&) const = default;
    };

    static const char* getProjectionName(int kind);
    // Whether the kind places its projection by a position and orientation.
    static bool usesProjectionTransform(int kind);

    // Empty (Custom, nil mesh id) with a fresh id.
    MeshObjectUVMap();
    MeshObjectUVMap(const MeshObjectUVMap&) = default;
    MeshObjectUVMap& operator=(const MeshObjectUVMap&) = default;
    // Reads the record; a record that fails to read leaves an empty map
    // (check with the read below when the outcome matters).
    explicit MeshObjectUVMap(IOReadBuffer& buffer);
    ~MeshObjectUVMap() override;

    MeshObjectUVMap* clone() const override;

    // Builds the layout of the mesh: projects every triangle by the kind
    // (the camera matrix for Camera, position and orientation for the placed
    // kinds), normalises, grows non-overlapping groups and packs them. False,
    // map untouched, for an unknown kind or an empty mesh; false too when
    // the grouping is cancelled through progress, the map then keeping the
    // stored UVs and the groups made so far. Progress (may be null) counts
    // placed triangles against the triangle count.
    bool generate(int kind, const MeshObject& mesh, int frame, const Matrix3x4& cameraMatrix, const Vector3& position,
                  const Quaternion& orientation, ProgressInfo* progress = nullptr);
    // Scales the projected points into the unit square with the origin
    // inside the box, and makes them the map's triangles, ungrouped.
    void storeUVs(const MeshObject& obj, const std::vector<ProjectedTriangle>& proj);
    static void boundTriangleUVs(const std::vector<ProjectedTriangle>& proj, Point2& min, Point2& max);
    // Grows groups from the largest UV triangle out through shared vertices.
    // False when cancelled.
    bool buildGroups(const MeshObject& mesh, const std::vector<ProjectedTriangle>& proj,
                     ProgressInfo* progress = nullptr);
    // Whether triangle t can join group g without overlapping it in UV.
    bool canAddToGroup(const MeshObject& mesh, int t, int g) const;
    // Lays the groups out in rows in the unit square and recolours them.
    void packGroups();

    // Fits every UV into 0.01 to 0.99 (the longer side only when keepAspect).
    void fitUVs(bool keepAspect);
    // UV box of group g's corners (g < 0: every triangle), widened by margin
    // when margin > 0. False, outputs untouched, when the group is empty.
    bool getGroupBounds(int g, Point2& min, Point2& max, double margin) const;
    void transformGroup(int g, const Matrix3& m);
    void translateGroup(int g, const Point2& offset);
    void scaleGroup(int g, double sx, double sy);
    void scaleGroup(int g, double s) { scaleGroup(g, s, s); }
    // Clockwise by angle degrees about centre, as the UV window shows v down.
    void rotateGroup(int g, double angle, const Point2& centre);
    void moveVertex(int tri, int vertex, const Point2& offset);
    double calcUVArea(int tidx) const;
    // Colours are added lazily, seeded by the old count, so existing groups
    // keep theirs when more are asked for.
    RGB getGroupRGB(int groupIdx);
    // The group of the triangle under the point (tri receives it); 0 when
    // none or when it is ungrouped.
    int pickTriangle(const Point2& point, int& tri, double tolerance) const;
    void findNearestVertex(const Point2& point, int& tri, int& corner, double maxDist) const;
    void findVerticesNear(const Point2& point, double radius, std::vector<std::pair<int, int>>& out) const;

    // Version 1 record: projection, mesh id, triangles (UVs as floats),
    // colours (doubles).
    void write(IOWriteBuffer& buffer) const;
    // False, map unchanged, when the record is damaged or runs past the
    // data. A read map gets a fresh id.
    bool read(IOReadBuffer& buffer);

    int projection_ = Custom;
    UniqueId meshId_;
    std::vector<MeshObjectUVTri> triangles_;
    std::vector<RGB> groupRGB_;

protected:
    // Recolours entries from..end of groupRGB_ from a generator seeded with
    // seed, three draws per entry, so colours are light and repeatable.
    void colourGroups(size_t from, unsigned seed);
};
