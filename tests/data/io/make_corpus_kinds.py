#!/usr/bin/python3
"""Writes corpus_kinds.txt: what python3-ezdxf (Debian 0.18.1), an independent
reader, reads from the hatches, texts, MTEXTs, inserts and dimensions of a few
files of the shared corpus (../shared/corpus/dxf, or $KAVREL_CORPUS_DIR/dxf).

One line per entity: file, handle, type, then the values, separated by '|'.
Numbers are written with repr (shortest round trip). Run once from this
folder; the test compares the reader's values with these lines when the
corpus is there.
"""
import math
import os
import sys

import ezdxf

FILES = ["e-hatches_1.dxf", "e-hatches_2.dxf", "e-text_alignments.dxf", "e-multi_insert_with_attribs.dxf",
         "e-mtext_columns_R2018.dxf", "e-dimension_in_block.dxf", "a-sample_AC1032_ascii.dxf"]
corpus = os.path.join(os.environ.get("KAVREL_CORPUS_DIR", "../../../../../shared/corpus"), "dxf")


def num(x):
    return repr(float(x))


def pt(p):
    return ",".join(num(c) for c in p)


out = []
for name in FILES:
    doc = ezdxf.readfile(os.path.join(corpus, name))
    for e in doc.modelspace():
        t = e.dxftype()
        if e.dxf.hasattr("extrusion") and e.dxf.extrusion.z < 0:
            continue  # mirrored: the reader brings these to world space
        v = None
        if t == "HATCH":
            v = [e.dxf.pattern_name.upper(), str(int(e.dxf.solid_fill)), str(len(e.paths)), num(e.dxf.pattern_scale),
                 num(math.radians(e.dxf.pattern_angle))]
        elif t == "TEXT":
            v = [e.dxf.text, pt(e.dxf.insert), num(e.dxf.height), str(e.dxf.halign), str(e.dxf.valign),
                 num(math.radians(e.dxf.rotation))]
        elif t == "MTEXT":
            v = [pt(e.dxf.insert), num(e.dxf.char_height), num(e.dxf.get("width", 0)),
                 str(e.dxf.attachment_point), str(e.columns.count if e.has_columns else 0)]
        elif t == "INSERT":
            v = [e.dxf.name, pt(e.dxf.insert), num(e.dxf.xscale), num(e.dxf.yscale), num(math.radians(e.dxf.rotation)),
                 str(len(e.attribs)), str(e.dxf.column_count), str(e.dxf.row_count)]
        elif t == "DIMENSION":
            v = [str(e.dxf.dimtype), pt(e.dxf.defpoint), pt(e.dxf.text_midpoint), e.dxf.dimstyle]
        if v is not None:
            out.append("|".join([name, e.dxf.handle, t] + v))

with open("corpus_kinds.txt", "w", encoding="utf-8") as f:
    f.write("\n".join(out) + "\n")
print(len(out), "lines", file=sys.stderr)
