#!/usr/bin/python3
"""Writes the fixtures of kept_as_given_test.cpp with python3-ezdxf (Debian
0.18.1):

  kept_extrusion_2018.dxf: entities of every kind that has an extrusion
      (group 210), on a tilted plane (0, -0.6, 0.8) and on a mirrored one
      (0, 0, -1): block references (of a block holding a circle), circles,
      arcs, texts, an MTEXT, lightweight and 2D polylines, hatches, solids,
      traces, points, lines, splines, leaders and tolerances.
  kept_hatch_figures_2018.dxf: a solid hatch of one boundary path that holds
      five closed figures, as LibreCAD writes a plate with holes: the four
      lines of a 10 x 6 rectangle, then four full circles of radius 1 inside
      it, all edges of one path.
  kept_dimassoc_2018.dxf: a linear and an aligned dimension bound to the
      vertices of a lightweight polyline as other programs bind them: a
      DIMASSOC object in each dimension's extension dictionary whose point
      references name the polyline's segment by its subentity marker
      (group 91), the start (72 = 13) or end (72 = 1) of it, and a point of
      (0, 0, 0). The writer here has no DIMASSOC object: each is written as
      an XRECORD of that content and turned into a DIMASSOC in the text.
  kept_mleader_frame_2018.dxf: two multileaders with text, the first with
      a text frame (group 292 = 1), the second without.
  kept_decimal_comma_r14.dxf: a linear dimension of 1504.68 whose picture
      says "1504,68", in a file of release 14, which knows no decimal
      separator variable: written as a 2000 file of a style with a decimal
      comma (DIMDSEP 44), its picture rendered, then the version changed to
      AC1014 and the separator groups taken out in the text.

Run once from this folder with /usr/bin/python3; the tests read the files.
"""

import ezdxf
import ezdxf.math
import ezdxf.render.mleader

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
    msp.add_spline([(0, 0, 0), (2, 1, 0), (4, 0, 0), (6, 2, 0)], dxfattribs=a)
    msp.add_leader([(0, 0, 0), (2, 2, 0), (4, 2, 0)], dxfattribs={"layer": layer, "normal_vector": n})
    msp.new_entity("TOLERANCE", dict(a, content="{\\Fgdt;j}%%v0.5", insert=(8, 1, 0), dimstyle="Standard"))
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

# Dimensions bound to polyline vertices by subentity markers.
doc = ezdxf.new("R2018")
msp = doc.modelspace()
pl = msp.add_lwpolyline([(0, 0), (10, 0), (10, 6), (0, 6)], dxfattribs={"closed": True})
linear = msp.add_linear_dim(base=(5, -3), p1=(0, 0), p2=(10, 0))
aligned = msp.add_aligned_dim(p1=(10, 0), p2=(10, 6), distance=2)
records = []
for dim, segment in ((linear, 1), (aligned, 2)):
    dim.render()
    d = dim.dimension
    xr = d.new_extension_dict().add_xrecord("ACAD_DIMASSOC")
    tags = [(330, d.dxf.handle), (90, 3), (70, 0), (71, 0)]
    for snap, param in ((13, 0.0), (1, 1.0)):
        tags += [(1, "AcDbOsnapPointRef"), (72, snap), (331, pl.dxf.handle), (73, 1), (91, segment),
                 (40, param), (10, (0.0, 0.0, 0.0)), (75, 0)]
    xr.reset(tags)
    records.append((xr.dxf.handle, xr.dxf.owner))
    print("dimension", d.dxf.handle, "dimassoc", xr.dxf.handle)
doc.saveas("kept_dimassoc_2018.dxf")
text = open("kept_dimassoc_2018.dxf", encoding="utf8").read()
for handle, owner in records:
    old = "XRECORD\n  5\n%s\n330\n%s\n100\nAcDbXrecord\n280\n1\n" % (handle, owner)
    new = "DIMASSOC\n  5\n%s\n102\n{ACAD_REACTORS\n330\n%s\n102\n}\n330\n%s\n100\nAcDbDimAssoc\n" % (handle, owner, owner)
    assert old in text
    text = text.replace(old, new)
open("kept_dimassoc_2018.dxf", "w", encoding="utf8").write(text)

# Multileader text with and without a frame.
doc = ezdxf.new("R2018")
msp = doc.modelspace()
handles = []
for x, frame in ((0, 1), (20, 0)):
    ml = msp.add_multileader_mtext("Standard")
    ml.set_content("FRAMED" if frame else "PLAIN", char_height=0.5)
    ml.add_leader_line(ezdxf.render.mleader.ConnectionSide.left, [ezdxf.math.Vec2(x - 4, -3)])
    ml.build(insert=ezdxf.math.Vec2(x, 0))
    ml.multileader.dxf.has_text_frame = frame
    handles.append(ml.multileader.dxf.handle)
doc.saveas("kept_mleader_frame_2018.dxf")
print("multileaders", handles)

# A release 14 file whose dimension pictures show a decimal comma.
doc = ezdxf.new("R2000")
style = doc.dimstyles.duplicate_entry("Standard", "COMMA")
style.dxf.dimdsep = 44
style.dxf.dimdec = 2
msp = doc.modelspace()
dim = msp.add_linear_dim(base=(0, 5), p1=(0, 0), p2=(1504.68, 0), dimstyle="COMMA")
dim.render()
doc.saveas("kept_decimal_comma_r14.dxf")
text = open("kept_decimal_comma_r14.dxf", encoding="cp1252").read()
for old, new in (("$ACADVER\n  1\nAC1015\n", "$ACADVER\n  1\nAC1014\n"), ("  9\n$DIMDSEP\n 70\n44\n", ""),
                 ("278\n44\n", "")):
    assert old in text
    text = text.replace(old, new)
open("kept_decimal_comma_r14.dxf", "w", encoding="cp1252").write(text)
print("dimension", dim.dimension.dxf.handle)
