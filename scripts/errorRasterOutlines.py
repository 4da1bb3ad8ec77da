#!/usr/bin/python3
"""Writes src/raster/ErrorRasterOutlineData.h, the outlines of the pictures
that ErrorRaster draws in place of images that cannot be produced.

The program carries no font at run time: every letter of the pictures is
stored as closed polygons. This script makes those polygons once, from the
Open Sans faces (Debian package fonts-open-sans; a sans-serif with a
two-storey g) and the treble clef of FreeSerif (fonts-freefont-ttf), and is
not run by the build. It needs python3-fonttools:

    apt-get install python3-fonttools fonts-open-sans fonts-freefont-ttf
    /usr/bin/python3 scripts/errorRasterOutlines.py            # rewrites the header
    /usr/bin/python3 scripts/errorRasterOutlines.py --preview DIR  # also PNG previews

Picture coordinates have y pointing up. Lettering stands on a baseline at
y = 200: x-height 40 units, capitals 55, ascenders about 58.5 and descenders
to y = 180. Each picture is fitted to fixed bounds (first letter at its
start column, last letter at its end column, by one horizontal scale), its
curves are flattened into chords of about 2.4 units, and the chord counts
are tuned so that each picture, and each contour where a count is fixed
below, has a fixed number of points. Every coordinate lies on a 1/64 grid
and is written with six significant digits. Each contour repeats its first
point as its last. Within a letter the outer contour comes first, then its
holes; an i-dot (a twelve-sided polygon) comes before its stem. Outer
contours run clockwise and holes counter-clockwise (y up).
"""

import argparse
import math
import os
import struct
import sys
import zlib

from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTFont

FONT_DIR = "/usr/share/fonts/truetype"
SEMIBOLD = FONT_DIR + "/open-sans/OpenSans-Semibold.ttf"
BOLD = FONT_DIR + "/open-sans/OpenSans-Bold.ttf"
CLEF_FONT = FONT_DIR + "/freefont/FreeSerif.ttf"

BASELINE = 200.0
X_HEIGHT = 240.0
CAP_HEIGHT = 255.0
DESCENDER = 180.0
CHORD = 2.4
GRID = 64.0

# The capital A is kept exactly as it has always been drawn.
LETTER_A = [
    [(123.5, 200), (112.906, 200), (107.5, 214), (87.9219, 214), (82.8281, 200), (72.75, 200),
     (94.0781, 255.156), (101.422, 255.156), (123.5, 200)],
    [(104.328, 222), (99.9219, 234.969), (99.25, 236.906), (98.6875, 238.734), (97.8281, 242),
     (97.75, 242), (97.0781, 239.25), (96.4844, 237.359), (95.75, 235.141), (91, 222), (104.328, 222)],
]

# function name, text, face, x range, y range, total points, points per contour (or None)
PICTURES = [
    ("mediaMissingOutline", "Media Missing", BOLD, (78, 578), (180, 258.578125), 634, None),
    ("frameMissingOutline", "Frame Missing", SEMIBOLD, (78, 548), (180, 257), 598, None),
    ("letterAOutline", "A", None, None, None, 20, None),
    ("letterBOutline", "B", BOLD, (78, 115), (200, 255), 72, [41, 15, 16]),
    ("invalidTypeOutline", "Invalid Type", BOLD, (78, 504), (180, 258.828125), 400, None),
    ("incompatibleResolutionOutline", "Incompatible Resolution", SEMIBOLD, (79, 896), (180, 258.578125),
     1122, None),
    ("missingIconOutline", "Missing Icon", SEMIBOLD, (79, 490), (180, 257), 562, None),
    ("trebleClefOutline", None, None, (75, 141), (161, 336), 354, [212, 81, 40, 21]),
    ("modelOutline", "Model", SEMIBOLD, (78, 275.546875), (199, 258.75), 273, None),
    ("invalidModelOutline", "Invalid model", SEMIBOLD, (78, 517.546875), (199, 258.75), 529,
     [5, 34, 9, 60, 17, 16, 13, 5, 41, 25, 61, 57, 33, 41, 25, 57, 14, 16]),
    ("openGLErrorOutline", "OpenGL error", SEMIBOLD, (76, 523.375), (180, 255), 605,
     [66, 53, 36, 26, 57, 14, 34, 91, 7, 57, 14, 20, 20, 57, 33, 20]),
    ("scriptOutline", "Script", SEMIBOLD, (75.046875, 263.921875), (180, 257), 271,
     [78, 65, 20, 13, 5, 36, 26, 28]),
]


# --- outlines as segments -------------------------------------------------

class Contour:
    """One closed contour in font units: a start point and segments, each
    ('L', end) or ('Q', control, end). fixed_points, when set, replaces the
    flattening (the i-dots)."""

    def __init__(self, start):
        self.start = start
        self.segments = []
        self.fixed_points = None
        self.k = []  # chords per segment

    def points_font(self):
        pts = [self.start]
        for seg in self.segments:
            pts.append(seg[-1])
        return pts


def contours_of(glyph_set, glyph_name, offset_x):
    pen = DecomposingRecordingPen(glyph_set)
    glyph_set[glyph_name].draw(pen)
    result = []
    current = None
    last = None
    for op, args in pen.value:
        if op == "moveTo":
            current = Contour((args[0][0] + offset_x, args[0][1]))
            last = current.start
        elif op == "lineTo":
            p = (args[0][0] + offset_x, args[0][1])
            if p != last:
                current.segments.append(("L", p))
            last = p
        elif op == "qCurveTo":
            pts = [(x + offset_x, y) for x, y in args]
            if pts[-1] is None:
                raise RuntimeError("contour without on-curve points")
            controls, end = pts[:-1], pts[-1]
            for i, c in enumerate(controls):
                if i + 1 < len(controls):
                    n = controls[i + 1]
                    e = ((c[0] + n[0]) / 2.0, (c[1] + n[1]) / 2.0)
                else:
                    e = end
                current.segments.append(("Q", c, e))
                last = e
        elif op == "closePath" or op == "endPath":
            if last != current.start:
                current.segments.append(("L", current.start))
            result.append(simplify(current))
            current = None
        else:
            raise RuntimeError("unexpected pen operation " + op)
    return result


def simplify(contour):
    """Drops on-curve points that lie on a straight line between two line
    segments: a straight stroke is one edge however long."""
    changed = True
    while changed:
        changed = False
        segs = contour.segments
        n = len(segs)
        for i in range(n):
            a, b = segs[i], segs[(i + 1) % n]
            if a[0] != "L" or b[0] != "L" or n <= 3:
                continue
            p0 = segs[i - 1][-1] if i > 0 else contour.start
            p1, p2 = a[1], b[1]
            cross = (p1[0] - p0[0]) * (p2[1] - p1[1]) - (p1[1] - p0[1]) * (p2[0] - p1[0])
            if abs(cross) < 1e-9:
                if i + 1 == n:
                    contour.start = p0  # the joint was the start point
                del segs[i]
                changed = True
                break
    return contour


def signed_area(pts):
    a = 0.0
    for i in range(len(pts) - 1):
        a += pts[i][0] * pts[i + 1][1] - pts[i + 1][0] * pts[i][1]
    return a / 2.0


def inside(pt, pts):
    x, y = pt
    c = False
    for i in range(len(pts) - 1):
        (x1, y1), (x2, y2) = pts[i], pts[i + 1]
        if (y1 > y) != (y2 > y):
            xc = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
            if xc > x:
                c = not c
    return c


# --- mapping from font units to picture units -------------------------------

class Mapping:
    def __init__(self, sx, x_from, x_to, y_below, y_above):
        self.sx, self.x_from, self.x_to = sx, x_from, x_to
        self.y_below = y_below  # scale below the baseline
        self.y_above = y_above  # [(font y, picture y)] from the baseline up

    def map(self, p):
        x = self.x_to + (p[0] - self.x_from) * self.sx
        fy = p[1]
        if fy <= 0:
            y = BASELINE + fy * self.y_below
        else:
            anchors = self.y_above
            for i in range(1, len(anchors)):
                if fy <= anchors[i][0] or i == len(anchors) - 1:
                    (f0, y0), (f1, y1) = anchors[i - 1], anchors[i]
                    y = y0 + (fy - f0) * (y1 - y0) / (f1 - f0)
                    break
        return (x, y)


def quad_point(p0, c, p1, t):
    u = 1.0 - t
    return (u * u * p0[0] + 2 * u * t * c[0] + t * t * p1[0], u * u * p0[1] + 2 * u * t * c[1] + t * t * p1[1])


def segment_length(mapping, p0, seg):
    if seg[0] == "L":
        a, b = mapping.map(p0), mapping.map(seg[1])
        return math.hypot(b[0] - a[0], b[1] - a[1])
    total = 0.0
    prev = mapping.map(p0)
    for i in range(1, 33):
        q = mapping.map(quad_point(p0, seg[1], seg[2], i / 32.0))
        total += math.hypot(q[0] - prev[0], q[1] - prev[1])
        prev = q
    return total


def flatten(contour, mapping):
    if contour.fixed_points is not None:
        return list(contour.fixed_points)
    pts = [mapping.map(contour.start)]
    p0 = contour.start
    for seg, k in zip(contour.segments, contour.k):
        if seg[0] == "Q":
            for i in range(1, k):
                pts.append(mapping.map(quad_point(p0, seg[1], seg[2], i / float(k))))
        pts.append(mapping.map(seg[-1]))
        p0 = seg[-1]
    return pts


def count_points(contour):
    if contour.fixed_points is not None:
        return len(contour.fixed_points)
    return 1 + sum(contour.k)


def tune_chords(contours, mapping, target):
    """Sets the chords per curve so that the contours together have target
    points: first by one chord length for all, then one chord at a time
    where the chords are longest (to add) or shortest (to take away)."""
    curves = []
    for c in contours:
        if c.fixed_points is not None:
            continue
        c.k = [1] * len(c.segments)
        p0 = c.start
        for i, seg in enumerate(c.segments):
            if seg[0] == "Q":
                curves.append((c, i, segment_length(mapping, p0, seg)))
            p0 = seg[-1]

    def total():
        return sum(count_points(c) for c in contours)

    def apply(chord):
        for c, i, length in curves:
            c.k[i] = max(1, int(round(length / chord)))

    if not curves:
        return total()
    lo, hi = 0.05, 100.0
    for _ in range(60):
        mid = math.sqrt(lo * hi)
        apply(mid)
        if total() > target:
            lo = mid
        else:
            hi = mid
    apply(hi)
    while total() < target:
        c, i, length = max(curves, key=lambda e: e[2] / e[0].k[e[1]])
        c.k[i] += 1
    while total() > target:
        candidates = [e for e in curves if e[0].k[e[1]] > 1]
        if not candidates:
            break
        c, i, length = min(candidates, key=lambda e: e[2] / (e[0].k[e[1]] - 1))
        c.k[i] -= 1
    return total()


# --- pictures ---------------------------------------------------------------

def dot_polygon(cx, cy, radius):
    pts = []
    for k in range(12):
        a = math.radians(30.0 * k)
        pts.append((cx + radius * math.sin(a), cy + radius * math.cos(a)))
    pts.append(pts[0])
    return pts


def order_glyph(contours):
    """Outer contours first (top first, so an i-dot precedes its stem), each
    followed by its holes, top first; outer clockwise, holes anticlockwise."""
    rough = [c.points_font() + [c.start] for c in contours]
    depth = []
    for i, pts in enumerate(rough):
        d = sum(1 for j, other in enumerate(rough) if j != i and inside(pts[0], other))
        depth.append(d)
    outers = sorted([i for i in range(len(contours)) if depth[i] % 2 == 0],
                    key=lambda i: -max(p[1] for p in rough[i]))
    ordered = []
    used = set()
    for o in outers:
        ordered.append((contours[o], False))
        used.add(o)
        holes = [i for i in range(len(contours))
                 if depth[i] % 2 == 1 and i not in used and inside(rough[i][0], rough[o])]
        for h in sorted(holes, key=lambda i: -max(p[1] for p in rough[i])):
            ordered.append((contours[h], True))
            used.add(h)
    if len(used) != len(contours):
        raise RuntimeError("contour nesting not understood")
    return ordered


def build_text(name, text, face, x_range, y_range, total, per_contour):
    font = TTFont(face)
    cmap = font.getBestCmap()
    glyph_set = font.getGlyphSet()
    hmtx = font["hmtx"]
    os2 = font["OS/2"]
    x_height, cap = os2.sxHeight, os2.sCapHeight

    letters = []  # (char, [(contour, is_hole)])
    pen_x = 0
    for ch in text:
        g = cmap[ord(ch)]
        if ch != " ":
            letters.append((ch, order_glyph(contours_of(glyph_set, g, pen_x))))
        pen_x += hmtx[g][0]

    all_font = [p for _, cs in letters for c, _ in cs for p in c.points_font()]
    dots = set()
    for ch, cs in letters:
        if ch == "i":
            dots.add(id(cs[0][0]))
    glyph_font = [p for _, cs in letters for c, _ in cs if id(c) not in dots for p in c.points_font()]

    fx_min = min(p[0] for p in all_font)
    fx_max = max(p[0] for p in all_font)
    sx = (x_range[1] - x_range[0]) / (fx_max - fx_min)
    fy_min = min(p[1] for p in glyph_font)
    fy_max = max(p[1] for p in glyph_font)
    y_below = (BASELINE - y_range[0]) / (-fy_min) if fy_min < 0 else 1.0
    anchors = [(0.0, BASELINE), (x_height, X_HEIGHT)]
    if fy_max > cap + 40:
        anchors += [(cap, CAP_HEIGHT), (fy_max, y_range[1])]  # an ascender sets the top
    elif y_range[1] < CAP_HEIGHT + 1.5:
        anchors += [(fy_max, y_range[1])]  # a capital's overshoot sets the top
    else:
        anchors += [(cap, CAP_HEIGHT)]  # an i-dot sets the top
    mapping = Mapping(sx, fx_min, x_range[0], y_below, anchors)

    bold = face == BOLD
    for ch, cs in letters:
        if ch == "i":
            dot = cs[0][0]
            xs = [mapping.map(p)[0] for p in dot.points_font()]
            r = 6.0 if bold else 5.0
            dot.fixed_points = dot_polygon((min(xs) + max(xs)) / 2.0, 252.0, r)

    contours = [(c, hole) for _, cs in letters for c, hole in cs]
    return finish(name, contours, mapping, total, per_contour,
                  [(ch, len(cs)) for ch, cs in letters])


def build_clef(name, x_range, y_range, total, per_contour):
    font = TTFont(CLEF_FONT)
    glyph_set = font.getGlyphSet()
    cs = order_glyph(contours_of(glyph_set, font.getBestCmap()[0x1D11E], 0))
    outer = [c for c, hole in cs if not hole]
    holes = sorted([c for c, hole in cs if hole], key=lambda c: -abs(signed_area(c.points_font() + [c.start])))
    cs = [(outer[0], False)] + [(h, True) for h in holes]
    pts = [p for c, _ in cs for p in c.points_font()]
    fx0, fx1 = min(p[0] for p in pts), max(p[0] for p in pts)
    fy0, fy1 = min(p[1] for p in pts), max(p[1] for p in pts)
    sy = (y_range[1] - y_range[0]) / (fy1 - fy0)
    # Picture y is linear in font y here: one "above" segment spanning all.
    mapping = Mapping((x_range[1] - x_range[0]) / (fx1 - fx0), fx0, x_range[0], 0.0,
                      [(fy0, y_range[0]), (fy1, y_range[1])])
    mapping.y_below = None
    mapping.map = lambda p, m=mapping: (m.x_to + (p[0] - m.x_from) * m.sx, y_range[0] + (p[1] - fy0) * sy)
    return finish(name, cs, mapping, total, per_contour, [("clef", len(cs))])


def finish(name, contours, mapping, total, per_contour, letters):
    plain = [c for c, _ in contours]
    if per_contour is not None:
        if len(per_contour) != len(plain):
            raise RuntimeError("%s: %d contours, expected %d" % (name, len(plain), len(per_contour)))
        for c, n in zip(plain, per_contour):
            tune_chords([c], mapping, n)
        got = sum(count_points(c) for c in plain)
        if got != total:
            # Contours without curves keep their corners; the curves of the
            # others make up the difference.
            tune_chords(plain, mapping, total)
    else:
        tune_chords(plain, mapping, total)

    out = []
    for c, hole in contours:
        pts = [snap(p) for p in flatten(c, mapping)]
        if pts[0] != pts[-1]:
            raise RuntimeError("%s: contour not closed" % name)
        area = signed_area(pts)
        if (area > 0) != hole:
            pts = [pts[0]] + pts[-2:0:-1] + [pts[0]]
        out.append(pts)
    return out, letters


def snap(p):
    return tuple(float("%.6g" % (round(v * GRID) / GRID)) for v in p)


def fmt(v):
    return "%.6g" % v


# --- output -----------------------------------------------------------------

def describe(name, outline):
    pts = [p for c in outline for p in c]
    return "%s: %d contours, %d points, x %s to %s, y %s to %s" % (
        name, len(outline), len(pts), fmt(min(p[0] for p in pts)), fmt(max(p[0] for p in pts)),
        fmt(min(p[1] for p in pts)), fmt(max(p[1] for p in pts)))


def write_header(path, pictures):
    lines = [
        "// Generated by scripts/errorRasterOutlines.py; do not edit.",
        "//",
        "// The outlines of the ErrorRaster pictures: for each picture one table",
        "// of x, y pairs per contour (y up, first point repeated as the last),",
        "// then the picture's list of contours. Included by ErrorRaster.cpp only.",
        "#pragma once",
        "",
        "namespace ErrorRasterOutlineData",
        "{",
        "",
        "struct Contour",
        "{",
        "    int count;         // points",
        "    const double* xy;  // 2 x count values",
        "};",
        "",
    ]
    for name, outline in pictures:
        lines.append("// " + describe(name, outline))
        for i, contour in enumerate(outline):
            lines.append("inline constexpr double %s_%d[] = {" % (name, i))
            row = []
            for x, y in contour:
                row.append("%s, %s," % (fmt(x), fmt(y)))
                if len(row) == 6:
                    lines.append("    " + " ".join(row))
                    row = []
            if row:
                lines.append("    " + " ".join(row))
            lines.append("};")
        lines.append("inline constexpr Contour %s[] = {" % name)
        for i, contour in enumerate(outline):
            lines.append("    {%d, %s_%d}," % (len(contour), name, i))
        lines.append("};")
        lines.append("")
    lines.append("} // namespace ErrorRasterOutlineData")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def write_preview(path, outline, scale=4):
    pts = [p for c in outline for p in c]
    x0, x1 = min(p[0] for p in pts), max(p[0] for p in pts)
    y0, y1 = min(p[1] for p in pts), max(p[1] for p in pts)
    w, h = int((x1 - x0) * scale) + 9, int((y1 - y0) * scale) + 9
    rows = []
    for r in range(h):
        y = y1 + 4.0 / scale - (r + 0.5) / scale
        xs = []
        for c in outline:
            for i in range(len(c) - 1):
                (ax, ay), (bx, by) = c[i], c[i + 1]
                if (ay > y) != (by > y):
                    xs.append((ax + (y - ay) * (bx - ax) / (by - ay) - x0) * scale + 4)
        xs.sort()
        row = bytearray(w)
        for i in range(0, len(xs) - 1, 2):
            for col in range(max(0, int(math.ceil(xs[i] - 0.5))), min(w, int(math.ceil(xs[i + 1] - 0.5)))):
                row[col] = 255
        rows.append(b"\0" + bytes(row))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xffffffff)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--output", default=os.path.join(here, "..", "src", "raster", "ErrorRasterOutlineData.h"))
    parser.add_argument("--preview", metavar="DIR", help="also write one PNG per picture into DIR")
    args = parser.parse_args()

    pictures = []
    for name, text, face, x_range, y_range, total, per_contour in PICTURES:
        if name == "letterAOutline":
            outline, letters = [list(c) for c in LETTER_A], [("A", 2)]
        elif text is None:
            outline, letters = build_clef(name, x_range, y_range, total, per_contour)
        else:
            outline, letters = build_text(name, text, face, x_range, y_range, total, per_contour)
        pictures.append((name, outline))
        print(describe(name, outline), "|", " ".join("%s %d" % l for l in letters))
        if per_contour is not None:
            got = [len(c) for c in outline]
            if got != per_contour:
                print("    points per contour %s" % got)
        if args.preview:
            os.makedirs(args.preview, exist_ok=True)
            write_preview(os.path.join(args.preview, name + ".png"), outline)
    write_header(os.path.normpath(args.output), pictures)


if __name__ == "__main__":
    sys.exit(main())
