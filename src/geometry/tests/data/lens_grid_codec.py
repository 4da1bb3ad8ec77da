#!/usr/bin/env python3
"""An independent codec of the lens-grid binary record, for the tests.

    lens_grid_codec.py decode RECORD            prints the record as JSON
    lens_grid_codec.py encode VERSION JSON OUT  writes a record of VERSION

Layout (little-endian): int32 version; int32 vertex count V; V times four
float32 (grid x, grid y, position x, position y), three bytes (active,
placed, found) and a float64 weight; int32 row count R; R times an int32
count n and n int32 vertex indices; from version 2 the int32 design columns
and rows; from version 3 the int32 column before, column after, row before,
row after.
"""

import json
import struct
import sys


def decode(data):
    pos = 0

    def take(fmt):
        nonlocal pos
        values = struct.unpack_from("<" + fmt, data, pos)
        pos += struct.calcsize("<" + fmt)
        return values

    (version,) = take("i")
    (count,) = take("i")
    vertices = []
    for _ in range(count):
        gx, gy, px, py = take("4f")
        active, placed, found = take("3B")
        (weight,) = take("d")
        vertices.append({"grid": [gx, gy], "pos": [px, py], "active": active, "placed": placed,
                         "found": found, "weight": weight})
    (nrows,) = take("i")
    rows = []
    for _ in range(nrows):
        (n,) = take("i")
        rows.append(list(take("%di" % n)))
    out = {"version": version, "vertices": vertices, "rows": rows}
    if version >= 2:
        out["design"] = list(take("2i"))
    if version >= 3:
        out["bounds"] = list(take("4i"))
    out["trailing"] = len(data) - pos
    return out


def encode(version, grid):
    parts = [struct.pack("<ii", version, len(grid["vertices"]))]
    for v in grid["vertices"]:
        parts.append(struct.pack("<4f", *v["grid"], *v["pos"]))
        parts.append(struct.pack("<3B", v["active"], v["placed"], v["found"]))
        parts.append(struct.pack("<d", v["weight"]))
    parts.append(struct.pack("<i", len(grid["rows"])))
    for row in grid["rows"]:
        parts.append(struct.pack("<i%di" % len(row), len(row), *row))
    if version >= 2:
        parts.append(struct.pack("<2i", *grid["design"]))
    if version >= 3:
        parts.append(struct.pack("<4i", *grid["bounds"]))
    return b"".join(parts)


def main():
    if sys.argv[1] == "decode":
        with open(sys.argv[2], "rb") as f:
            print(json.dumps(decode(f.read())))
    else:
        with open(sys.argv[3]) as f:
            grid = json.load(f)
        with open(sys.argv[4], "wb") as f:
            f.write(encode(int(sys.argv[2]), grid))


if __name__ == "__main__":
    main()
