#pragma once

// A triangle of a mesh object: three vertex indices in order, its own
// texture coordinates (one (u, v) pair per corner) and its group.
class MeshObjectTri
{
public:
    static constexpr int NO_GROUP_ = -1;

    MeshObjectTri() = default;
    MeshObjectTri(int a, int b, int c) : vertex{a, b, c} {}

    // 0, 1 or 2 for the corner that uses the vertex; -1 when none does.
    int indexOf(int v) const
    {
        for (int k = 0; k < 3; ++k)
            if (vertex[k] == v)
                return k;
        return -1;
    }

    int vertex[3] = {0, 0, 0};
    float uv[3][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
    int group = NO_GROUP_;
};
