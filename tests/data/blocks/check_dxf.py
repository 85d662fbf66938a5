#!/usr/bin/python3
# The independent reader's view of a DXF file the blocks tests wrote: the
# audit's verdict, handles that occur twice in the raw group codes, the
# model space's entity types and every attribute definition and attribute
# with its tag and value. One fact per line, so a test compares text.
import sys

import ezdxf

path = sys.argv[1]
doc = ezdxf.readfile(path)
auditor = doc.audit()
print("audit errors", len(auditor.errors))

seen, repeated = set(), 0
with open(path, encoding="utf-8", errors="replace") as f:
    lines = [line.strip() for line in f]
for code, value in zip(lines[0::2], lines[1::2]):
    if code in ("5", "105"):
        repeated += value in seen
        seen.add(value)
print("repeated handles", repeated)
print("model", " ".join(e.dxftype() for e in doc.modelspace()))
for block in doc.blocks:
    if block.block_record.is_any_layout:
        continue
    for e in block:
        if e.dxftype() == "ATTDEF":
            print("attdef", block.name, e.dxf.tag, e.dxf.text)
for e in doc.modelspace().query("INSERT"):
    for a in e.attribs:
        print("attrib", e.dxf.name, a.dxf.tag, a.dxf.text)
