#!/usr/bin/python3
# The independent reader's view of a host drawing the external-reference
# tests saved: the audit's verdict, each external-reference block with its
# flags and path, every table record or block whose name holds "|", and the
# block names the model space inserts. One fact per line.
import sys

import ezdxf

doc = ezdxf.readfile(sys.argv[1])
print("audit errors", len(doc.audit().errors))
for block in doc.blocks:
    record = block.block_record
    if record.is_any_layout:
        continue
    head = block.block
    if head.dxf.flags & 4:
        print("xref", block.name, "flags", head.dxf.flags, "path", head.dxf.xref_path, "entities", len(block))
for table in (doc.layers, doc.linetypes, doc.styles, doc.dimstyles):
    for entry in table:
        if "|" in entry.dxf.name:
            print("dependent record", entry.dxf.name)
for block in doc.blocks:
    if "|" in block.name:
        print("dependent block", block.name)
print("model inserts", " ".join(sorted(e.dxf.name for e in doc.modelspace().query("INSERT"))))
