#!/usr/bin/python3
"""Writes the fixtures of kept_as_given_test.cpp with python3-ezdxf (Debian
0.18.1):

  kept_extrusion_2018.dxf: entities of every kind that has an extrusion
      (group 210), on a tilted plane (0, -0.6, 0.8) and on a mirrored one
      (0, 0, -1): block references (of a block holding a circle), circles,
      arcs, texts, an MTEXT, lightweight and 2D polylines, hatches, solids,
      traces, points and lines.
  kept_hatch_figures_2018.dxf: a solid hatch of one boundary path that holds
      five closed figures, as LibreCAD writes a plate with holes: the four
      lines of a 10 x 6 rectangle, then four full circles of radius 1 inside
      it, all edges of one path.

Run once from this folder with /usr/bin/python3; the tests read the files.
"""
import ezdxf

TILTED = (0, -0.6, 0.8)
DOWN = (0, 0, -1)

doc = ezdxf.new("R2018")
blk = doc.blocks.new("B")
blk.add_circle((0, 0), 1)
blk.add_line((0, 0), (2, 0))
msp = doc.modelspace()
for layer, n in (("tilted", TILTED), ("down", DOWN)):
    a = {"layer": layer, "extrusion": n}
    msp.add_blockref("B", (0, 5, 1), dxfattribs=dict(a, rotation=30, xscale=2))
    msp.add_circle((3, 4, 1), 1.5, dxfattribs=a)
    msp.add_arc((6, 1, 1), 2, 20, 130, dxfattribs=a)
    msp.add_text("plane", dxfattribs=dict(a, insert=(1, 2, 1), height=0.5, rotation=15))
    msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (4, 0), (4, 3)], format="xyseb",
                       dxfattribs=dict(a, elevation=1, closed=True))
    msp.add_polyline2d([(1, 1), (5, 1), (5, 4)], dxfattribs=dict(a, closed=True))
    h = msp.add_hatch(color=3, dxfattribs=a)
    h.dxf.elevation = (0, 0, 1)
    h.paths.add_polyline_path([(0, 0, 0), (6, 0, 0.3), (6, 4, 0), (0, 4, 0)], is_closed=True)
    h.set_pattern_fill("ANSI31", scale=0.5, angle=20)
    msp.add_solid([(0, 0, 1), (2, 0, 1), (0, 2, 1), (2, 2, 1)], dxfattribs=a)
    msp.add_trace([(3, 0, 1), (5, 0, 1), (3, 2, 1), (5, 2, 1)], dxfattribs=a)
    msp.add_point((7, 7, 1), dxfattribs=a)
    msp.add_line((0, 0, 0), (3, 3, 0), dxfattribs=dict(a, thickness=2))
    m = msp.add_mtext("leaning", dxfattribs=dict(a, insert=(2, 6, 1), char_height=0.5))
doc.saveas("kept_extrusion_2018.dxf")
for e in msp:
    print(e.dxf.handle, e.dxftype(), e.dxf.layer)

# One edge path holding a rectangle and four circles.
doc = ezdxf.new("R2018")
msp = doc.modelspace()
h = msp.add_hatch(color=1)
path = h.paths.add_edge_path(flags=1)
corners = [(0, 0), (10, 0), (10, 6), (0, 6)]
for a, b in zip(corners, corners[1:] + corners[:1]):
    path.add_line(a, b)
for c in ((2, 2), (8, 2), (2, 4.5), (8, 4.5)):
    path.add_arc(c, 1, 0, 360)
doc.saveas("kept_hatch_figures_2018.dxf")
print("hatch", h.dxf.handle)
