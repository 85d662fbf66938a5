#!/usr/bin/python3
"""Writes roundtrip_2018.dxf and roundtrip_r2000.dxf with python3-ezdxf
(Debian 0.18.1), for the read-write-read tests of what a save must keep or
leave out:

  - an INSERT on layer "PARTS" whose attributes sit on layers of their own:
    "NOTES", and "0" given explicitly; the block's definitions are on
    layer "0";
  - a linear dimension with extension lines obliqued by 30 degrees and a
    dimension-style override (DIMASZ 0.25), an aligned dimension obliqued
    by 75 degrees;
  - an external reference "PLAN" (plan.dxf) and symbols that depend on it:
    the layer "PLAN|WALLS", the linetype "PLAN|DASH", the text style
    "PLAN|TXT", the dimension style "PLAN|DS" and the block "PLAN|DOOR",
    beside the ordinary layer "KEEP".

Run once from this folder with /usr/bin/python3; the tests read the files and
never need ezdxf.
"""
import ezdxf


def build(version, path):
    doc = ezdxf.new(version)
    doc.layers.add("PARTS", color=4)
    doc.layers.add("NOTES", color=2)
    doc.layers.add("KEEP", color=5)

    blk = doc.blocks.new("TAGGED")
    blk.add_line((0, 0), (2, 0))
    blk.add_attdef("NAME", (0, 0.5), "dflt", height=0.25, dxfattribs={"layer": "0"})
    blk.add_attdef("CODE", (0, 1), "c", height=0.25, dxfattribs={"layer": "0"})
    msp = doc.modelspace()
    ins = msp.add_blockref("TAGGED", (5, 5), dxfattribs={"layer": "PARTS"})
    ins.add_attrib("NAME", "on notes", (5, 5.5), dxfattribs={"height": 0.25, "layer": "NOTES"})
    ins.add_attrib("CODE", "on zero", (5, 6), dxfattribs={"height": 0.25, "layer": "0"})

    d = msp.add_linear_dim(base=(0, 3), p1=(0, 0), p2=(6, 0), angle=0, override={"dimasz": 0.25},
                           dxfattribs={"layer": "KEEP"})
    d.dimension.dxf.oblique_angle = 30
    d.render()
    a = msp.add_aligned_dim(p1=(0, 0), p2=(4, 3), distance=1, dxfattribs={"layer": "KEEP"})
    a.dimension.dxf.oblique_angle = 75
    a.render()

    doc.add_xref_def("plan.dxf", "PLAN")
    doc.layers.add("PLAN|WALLS", color=1)
    doc.linetypes.add("PLAN|DASH", pattern=[0.5, 0.25, -0.25])
    doc.styles.add("PLAN|TXT", font="txt")
    doc.dimstyles.new("PLAN|DS")
    door = doc.blocks.new("PLAN|DOOR")
    door.add_line((0, 0), (1, 1))
    msp.add_line((0, 0), (1, 0), dxfattribs={"layer": "KEEP"})

    doc.saveas(path)
    a = ezdxf.readfile(path).audit()
    print(path, "audit:", "clean" if not a.has_errors else [e.message for e in a.errors])


build("R2018", "roundtrip_2018.dxf")
build("R2000", "roundtrip_r2000.dxf")
