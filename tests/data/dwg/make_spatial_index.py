#!/usr/bin/env python3
"""Makes spatial_index_r2000.dwg: the shared corpus's mixed_r2000.dwg with its
DICTIONARYVAR class renamed SPATIAL_INDEX (the same length, in the class list's
bit stream), so that the converter's reader takes the drawing's two variable
objects for spatial indexes. Usage: make_spatial_index.py CORPUS/dwg/mixed_r2000.dwg OUT.dwg"""
import sys

OLD, NEW = b"DICTIONARYVAR", b"SPATIAL_INDEX"


def main(src, dst):
    data = bytearray(open(src, "rb").read())
    bits = len(data) * 8

    def get(pos, n):
        v = 0
        for i in range(n):
            v = (v << 1) | ((data[(pos + i) >> 3] >> (7 - ((pos + i) & 7))) & 1)
        return v

    def put(pos, n, v):
        for i in range(n):
            bit = (v >> (n - 1 - i)) & 1
            at, shift = (pos + i) >> 3, 7 - ((pos + i) & 7)
            data[at] = (data[at] & ~(1 << shift)) | (bit << shift)

    n = len(OLD) * 8
    want = int.from_bytes(OLD, "big")
    hits = [p for p in range(bits - n) if get(p, 8) == OLD[0] and get(p, n) == want]
    if len(hits) != 1:
        sys.exit(f"expected one {OLD.decode()} in the class list, found {len(hits)}")
    put(hits[0], n, int.from_bytes(NEW, "big"))
    open(dst, "wb").write(data)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
