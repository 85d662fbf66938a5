#!/usr/bin/python3
"""Writes a fixture of kept_as_given_test.cpp with python3-ezdxf (Debian
0.18.1):

  vertex_dimassoc_2000.dxf: a closed 2D polyline (POLYLINE with VERTEX
      records) of the rectangle (0, 0) (10, 0) (10, 6) (0, 6), a linear
      dimension of its bottom side and an aligned one of its right side,
      each bound to the polyline's vertices as a file can bind them: a
      DIMASSOC object whose point references name the VERTEX records
      (group 331) as end points (72 = 1) with no subentity marker and a
      point of (0, 0, 0). A third, linear dimension is bound to a LINE's
      start (72 = 13) and end (72 = 1) by the line's segment (73 = 2,
      91 = 0) and its points. An aligned dimension is bound the same way to
      the last two vertices of a 3D polyline (0, 20, 0) (6, 20, 2)
      (6, 26, 4), and a block holds a 2D polyline and a dimension bound to
      its last two vertices. The writer here has
      no DIMASSOC object: each is written as an XRECORD of that content and
      turned into a DIMASSOC in the text.

Run once from this folder with /usr/bin/python3; the test reads the file.
"""

import ezdxf

doc = ezdxf.new("R2000")
msp = doc.modelspace()
corners = [(0, 0), (10, 0), (10, 6), (0, 6)]
pl = msp.add_polyline2d(corners, close=True)
line = msp.add_line((20, 0), (28, 0))
linear = msp.add_linear_dim(base=(5, -3), p1=(0, 0), p2=(10, 0))
aligned = msp.add_aligned_dim(p1=(10, 0), p2=(10, 6), distance=2)
on_line = msp.add_linear_dim(base=(24, -3), p1=(20, 0), p2=(28, 0))
path = msp.add_polyline3d([(0, 20, 0), (6, 20, 2), (6, 26, 4)])
on_path = msp.add_aligned_dim(p1=(6, 20), p2=(6, 26), distance=2)

blk = doc.blocks.new("FRAME")
inner = blk.add_polyline2d([(0, 0), (4, 0), (4, 3)])
in_block = blk.add_aligned_dim(p1=(4, 0), p2=(4, 3), distance=1)
msp.add_blockref("FRAME", (40, 0))

vertices = list(pl.vertices)
inner_vertices = list(inner.vertices)
path_vertices = list(path.vertices)


def to_vertices(a, b):
    out = []
    for v in (a, b):
        out += [(1, "AcDbOsnapPointRef"), (72, 1), (331, v.dxf.handle), (73, 0), (91, 0), (40, 0.0),
                (10, (0.0, 0.0, 0.0)), (75, 0)]
    return out


def to_line(l):
    out = []
    for snap, param, p in ((13, 0.0, l.dxf.start), (1, 1.0, l.dxf.end)):
        out += [(1, "AcDbOsnapPointRef"), (72, snap), (331, l.dxf.handle), (73, 2), (91, 0), (40, param),
                (10, (p.x, p.y, p.z)), (75, 0)]
    return out


records = []
for dim, refs in ((linear, to_vertices(vertices[0], vertices[1])),
                  (aligned, to_vertices(vertices[1], vertices[2])),
                  (on_line, to_line(line)),
                  (on_path, to_vertices(path_vertices[1], path_vertices[2])),
                  (in_block, to_vertices(inner_vertices[1], inner_vertices[2]))):
    dim.render()
    d = dim.dimension
    xr = d.new_extension_dict().add_xrecord("ACAD_DIMASSOC")
    xr.reset([(330, d.dxf.handle), (90, 3), (70, 0), (71, 0)] + refs)
    records.append((xr.dxf.handle, xr.dxf.owner))
    print("dimension", d.dxf.handle, "dimassoc", xr.dxf.handle)
print("polyline", pl.dxf.handle, [v.dxf.handle for v in vertices])
print("block polyline", inner.dxf.handle, [v.dxf.handle for v in inner_vertices])
print("line", line.dxf.handle)
print("3D polyline", path.dxf.handle, [v.dxf.handle for v in path_vertices])
doc.saveas("vertex_dimassoc_2000.dxf")
text = open("vertex_dimassoc_2000.dxf", encoding="utf8").read()
for handle, owner in records:
    old = "XRECORD\n  5\n%s\n330\n%s\n100\nAcDbXrecord\n280\n1\n" % (handle, owner)
    new = "DIMASSOC\n  5\n%s\n102\n{ACAD_REACTORS\n330\n%s\n102\n}\n330\n%s\n100\nAcDbDimAssoc\n" % (handle, owner, owner)
    assert old in text
    text = text.replace(old, new)
open("vertex_dimassoc_2000.dxf", "w", encoding="utf8").write(text)
