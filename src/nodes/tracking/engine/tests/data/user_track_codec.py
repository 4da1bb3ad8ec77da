#!/usr/bin/python3
"""An independent reader and writer of user-track records, from the record
tables alone, for checking the program's reader and writer.

  user_track_codec.py dump IN OUT   IN holds int32 version + one track record;
                                    OUT gets the record as JSON.
  user_track_codec.py make CASE OUT OUT gets int32 version + one track record
                                    of the named case (see CASES).
"""
import json
import struct
import sys
import uuid


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.pos + size > len(self.data):
            raise ValueError("record runs past the end at byte %d" % self.pos)
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += size
        return values

    def int(self):
        return self.take("<i")[0]

    def float(self):
        return self.take("<f")[0]

    def double(self):
        return self.take("<d")[0]

    def bool(self):
        return self.take("<B")[0] == 1

    def string(self):
        n = self.int()
        if n < 0 or n > 255:
            raise ValueError("bad string length %d" % n)
        text = self.data[self.pos:self.pos + n]
        self.pos += n
        return text.decode("latin-1")

    def id(self):
        text = self.string()
        try:
            return str(uuid.UUID(text))
        except ValueError:
            return str(uuid.UUID(int=0))


def read_curve_group(r):
    """The animated-parameter form: optional -2/version/id head, then curves."""
    n = r.int()
    version = 0
    ident = None
    if n < 0:
        if n == -2:
            version = r.int()
        n = r.int()
        ident = r.id()
    curves = []
    for _ in range(n):
        count = r.int()
        keys = []
        for _ in range(count):
            ix, iy, ax, ay, ox, oy = r.take("<6f")
            flags = r.int() if version > 0 else 0
            keys.append([ax, ay, flags])
        interp = r.int()
        cin = r.double()
        cout = r.double()
        curves.append({"keys": keys, "interp": interp, "in": cin, "out": cout})
    return {"id": ident, "curves": curves}


def read_params(r, v):
    p = [r.int(), r.bool(), r.bool(), r.int(), r.float(), r.int(), r.float()]
    p.append(r.int() if v >= 5 else 5)
    p.append(r.bool() if v >= 10 else False)
    p.append(r.int() if v >= 11 else 0)
    p.append(r.int() if v >= 13 else 0)
    return p


def read_pairs(r):
    return [[r.int(), r.int()] for _ in range(r.int())]


def read_block(r, v):
    b = {"clip": r.id(), "in": r.int(), "out": r.int(), "legacy": []}
    if v <= 15:
        for _ in range(r.int()):
            frame = r.int()
            flags = r.int() if v >= 2 else 0
            score = r.float()
            b["legacy"].append([frame, flags, score] + list(r.take("<3f")))
    b["position"] = read_curve_group(r)
    if v >= 16:
        b["score"] = read_curve_group(r)
        b["adjust"] = read_curve_group(r)
    b["layers"] = [r.id() for _ in range(r.int())]
    b["params"] = read_params(r, v)
    b["search"] = list(r.take("<4f"))
    b["pattern"] = list(r.take("<4f"))
    b["offset"] = list(r.take("<2f"))
    b["hidden"] = read_pairs(r) if v >= 3 else []
    b["trimmed"] = read_pairs(r) if v >= 20 else []
    return b


def read_track(r, v):
    t = {"name": r.string(), "selected": r.bool(), "auto": r.bool()}
    t["hard"] = r.bool() if v >= 9 else True
    t["locked"] = r.bool() if v >= 4 else False
    t["group"] = r.id() if v >= 18 else str(uuid.UUID(int=0))
    t["solved"] = r.bool() if v >= 6 else False
    t["solvedPos"] = list(r.take("<3d")) if v >= 6 else [0, 0, 0]
    t["solvedUncertainty"] = list(r.take("<3d")) if v >= 21 else [0, 0, 0]
    if v >= 7:
        t["active"] = r.bool()
        t["weight"], t["distance"], t["distanceUncertainty"] = r.take("<3d")
    t["baseFrame"] = r.int() if v >= 22 else -1
    t["export"] = r.bool() if v >= 19 else True
    if v >= 8:
        t["survey"] = r.bool()
        t["surveyPos"] = list(r.take("<3d"))
        t["surveyUncertainty"] = r.double()
    if v >= 24:
        t["mocap"] = r.bool()
        t["mocapPos"] = read_curve_group(r)
    t["rigid"] = r.bool() if v >= 25 else False
    t["colour"] = list(r.take("<3f"))
    t["hasColour"] = r.bool() if v >= 27 else False
    t["pointColour"] = list(r.take("<3f")) if v >= 26 else [1, 1, 1]
    t["id"] = r.id()
    t["blocks"] = [read_block(r, v) for _ in range(r.int())]
    return t


class Writer:
    def __init__(self):
        self.out = bytearray()

    def put(self, fmt, *values):
        self.out += struct.pack(fmt, *values)

    def int(self, v):
        self.put("<i", v)

    def bool(self, v):
        self.put("<B", 1 if v else 0)

    def string(self, text):
        data = text.encode("latin-1") if isinstance(text, str) else text
        self.int(len(data))
        self.out += data

    def id(self, text):
        self.string(text)


def write_curve_group(w, curves, new_form=True, ident=None):
    """curves: one list of (frame, value, flags) keys per component."""
    if new_form:
        w.int(-2)
        w.int(1)
        w.int(len(curves))
        w.id(ident or str(uuid.uuid4()))
    else:
        w.int(len(curves))
    for keys in curves:
        w.int(len(keys))
        for frame, value, flags in keys:
            w.put("<6f", frame, value, frame, value, frame, value)
            if new_form:
                w.int(flags)
        w.int(0)
        first = keys[0][0] if keys else 0
        last = keys[-1][0] if keys else 0
        w.put("<2d", first, last)


def write_params(w, v, p):
    w.int(p[0]); w.bool(p[1]); w.bool(p[2]); w.int(p[3]); w.put("<f", p[4]); w.int(p[5]); w.put("<f", p[6])
    if v >= 5:
        w.int(p[7])
    if v >= 10:
        w.bool(p[8])
    if v >= 11:
        w.int(p[9])
    if v >= 13:
        w.int(p[10])


def write_block(w, v, b):
    w.id(b["clip"])
    w.int(b["in"])
    w.int(b["out"])
    if v <= 15:
        w.int(len(b.get("legacy", [])))
        for frame, flags, score, r, g, bl in b.get("legacy", []):
            w.int(frame)
            if v >= 2:
                w.int(flags)
            w.put("<4f", score, r, g, bl)
    pos = b["position"]
    write_curve_group(w, [[(f, x, fl) for f, x, y, fl in pos], [(f, y, fl) for f, x, y, fl in pos]], v >= 16)
    if v >= 16:
        write_curve_group(w, [[(f, s, 0) for f, s in b.get("score", [])]])
        write_curve_group(w, [[], [], []])
    layers = b.get("layers", [])
    w.int(b.get("layerCount", len(layers)))
    for layer in layers:
        w.id(layer)
    write_params(w, v, b.get("params", [3, True, False, 2, 0.5, 1, 0.25, 9, True, 1, 6]))
    w.put("<4f", *b.get("search", [-40, 40, -30, 30]))
    w.put("<4f", *b.get("pattern", [-10, 10, -8, 8]))
    w.put("<2f", *b.get("offset", [1.5, -2.25]))
    if v >= 3:
        hidden = b.get("hidden", [])
        w.int(b.get("hiddenCount", len(hidden)))
        for pair in hidden:
            w.put("<2i", *pair)
    if v >= 20:
        trimmed = b.get("trimmed", [])
        w.int(len(trimmed))
        for pair in trimmed:
            w.put("<2i", *pair)


TRACK_ID = "0b7e4c3a-1111-4a2b-9c3d-00000000beef"
CLIP_A = "7f6e5d4c-2222-4b3a-8d2c-0000000000aa"
CLIP_B = "7f6e5d4c-2222-4b3a-8d2c-0000000000bb"
LAYER = "7f6e5d4c-2222-4b3a-8d2c-0000000000cc"


def write_track(v, blocks, name="old track", block_count=None):
    w = Writer()
    w.int(v)
    w.string(name)
    w.bool(True)   # selected
    w.bool(False)  # auto
    if v >= 9:
        w.bool(False)
    if v >= 4:
        w.bool(True)
    if v >= 18:
        w.id(LAYER)
    if v >= 6:
        w.bool(True)
        w.put("<3d", 1.0, 2.0, 3.0)
    if v >= 21:
        w.put("<3d", 0.1, 0.2, 0.3)
    if v >= 7:
        w.bool(True)
        w.put("<3d", 0.5, 12.0, 0.75)
    if v >= 22:
        w.int(17)
    if v >= 19:
        w.bool(False)
    if v >= 8:
        w.bool(True)
        w.put("<3d", 4.0, 5.0, 6.0)
        w.put("<d", 0.125)
    if v >= 24:
        w.bool(True)
        write_curve_group(w, [[(3, 1.0, 2)], [(3, 2.0, 2)], [(3, 3.0, 2)]])
    if v >= 25:
        w.bool(True)
    w.put("<3f", 0.25, 0.5, 0.75)
    if v >= 27:
        w.bool(True)
    if v >= 26:
        w.put("<3f", 0.0, 0.5, 1.0)
    w.id(TRACK_ID)
    w.int(len(blocks) if block_count is None else block_count)
    for b in blocks:
        write_block(w, v, b)
    return bytes(w.out)


def plain_block(clip=CLIP_A, **extra):
    b = {"clip": clip, "in": 2, "out": 40, "position": [(12, 100.0, 50.0, 4), (13, 101.0, 51.0, 2)],
         "score": [(12, 0.5)], "layers": [LAYER], "hidden": [[-1, 4], [30, -1]], "trimmed": [[6, 7]]}
    b.update(extra)
    return b


def long_name_record():
    data = bytearray(write_track(27, [plain_block()]))
    # The name's length field follows the version; claim 300 bytes.
    struct.pack_into("<i", data, 4, 300)
    return bytes(data)


CASES = {
    # Versions before later fields existed.
    "v8": lambda: write_track(8, [plain_block(position=[(12, 100.0, 50.0, 0)], legacy=[])]),
    "v15": lambda: write_track(15, [plain_block(position=[(12, 100.0, 50.0, 0), (14, 102.0, 52.0, 0)],
                                                legacy=[(12, 0, 0.9, 0.0, 0.0, 0.0),
                                                        (14, 2, 0.8, 0.1, 0.2, 0.3)])]),
    "v20": lambda: write_track(20, [plain_block()]),
    "v27": lambda: write_track(27, [plain_block(), plain_block(clip=CLIP_B)]),
    # A block without a range between two good ones.
    "skip": lambda: write_track(27, [plain_block(), plain_block(clip=CLIP_B, **{"in": -1}),
                                     plain_block(clip=CLIP_B)]),
    "absurd-range": lambda: write_track(27, [plain_block(), plain_block(clip=CLIP_B, **{"out": 2000000000})]),
    # Damage: every case keeps the first block and the track's name.
    "bad-block-count": lambda: write_track(27, [plain_block()], block_count=1 << 30),
    "bad-layer-count": lambda: write_track(27, [plain_block(), plain_block(clip=CLIP_B, layerCount=-7)]),
    "bad-hidden-count": lambda: write_track(27, [plain_block(), plain_block(clip=CLIP_B, hiddenCount=1 << 28)]),
    "absurd-truncated": lambda: write_track(27, [plain_block(),
                                                 plain_block(clip=CLIP_B, **{"out": 2000000000})])[:-20],
    "truncated": lambda: write_track(27, [plain_block(), plain_block(clip=CLIP_B)])[:-20],
    "long-name": long_name_record,
    "v28": lambda: struct.pack("<i", 28) + write_track(27, [plain_block()])[4:],
}


def main():
    if sys.argv[1] == "dump":
        data = open(sys.argv[2], "rb").read()
        r = Reader(data)
        v = r.int()
        track = read_track(r, v)
        track["version"] = v
        track["unread"] = len(data) - r.pos
        with open(sys.argv[3], "w") as out:
            json.dump(track, out)
    elif sys.argv[1] == "make":
        with open(sys.argv[3], "wb") as out:
            out.write(CASES[sys.argv[2]]())
    else:
        sys.exit("unknown command")


if __name__ == "__main__":
    main()
