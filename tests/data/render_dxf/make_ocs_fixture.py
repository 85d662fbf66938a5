#!/usr/bin/python3
"""Writes ocs_kinds.dxf and ocs_kinds.txt: every planar kind that carries an
extrusion, once with (0, 0, -1) and once tilted, and the world extents of each
as python3-ezdxf 0.18.1 (Debian) works them out from its own object
coordinate rules. Run once from this folder with /usr/bin/python3."""
import math

import ezdxf
from ezdxf import bbox
from ezdxf.math import Matrix44, OCS, Vec3

DOWN = (0, 0, -1)
TILT = Vec3(0.35, -0.25, 0.9).normalize()
doc = ezdxf.new("R2018")
msp = doc.modelspace()
blk = doc.blocks.new("OCSBLK")
blk.add_lwpolyline([(0, 0), (3, 0), (3, 1)])
blk.add_line((0, 0), (0, 2))

cases = []


def add(name, ext, make):
    e = make(ext)
    e.dxf.layer = name
    cases.append((name, e))


for tag, ext in (("down", DOWN), ("tilt", TILT)):
    ocs = OCS(ext)
    add(f"lwpoly_{tag}", ext, lambda n: msp.add_lwpolyline(
        [(10, 10, 0, 0, 0.5), (16, 10), (16, 14), (10, 14)], format="xyseb", close=True,
        dxfattribs={"extrusion": n, "elevation": 2}))
    add(f"poly2d_{tag}", ext, lambda n: msp.add_polyline2d(
        [(20, 10), (26, 10), (26, 14)], dxfattribs={"extrusion": n, "elevation": (0, 0, 2)}))
    add(f"circle_{tag}", ext, lambda n: msp.add_circle((5, 30), 2, dxfattribs={"extrusion": n}))
    add(f"arc_{tag}", ext, lambda n: msp.add_arc((15, 30), 3, 10, 100, dxfattribs={"extrusion": n}))
    add(f"solid_{tag}", ext, lambda n: msp.add_solid(
        [(30, 30), (34, 30), (30, 33), (34, 34)], dxfattribs={"extrusion": n}))
    add(f"trace_{tag}", ext, lambda n: msp.add_trace(
        [(40, 30), (44, 30), (40, 32), (44, 33)], dxfattribs={"extrusion": n}))
    add(f"insert_{tag}", ext, lambda n: msp.add_blockref(
        "OCSBLK", (50, 30), dxfattribs={"extrusion": n, "rotation": 20}))
    # An ellipse keeps world center and axis; its extrusion orients the minor axis.
    major = ocs.to_wcs((3, 0, 0))
    centre = ocs.to_wcs((60, 30, 0))
    add(f"ellipse_{tag}", ext, lambda n: msp.add_ellipse(
        centre, major, 0.5, 0.3, 2.5, dxfattribs={"extrusion": n}))

    def hatch(n):
        h = msp.add_hatch(color=3, dxfattribs={"extrusion": n, "elevation": (0, 0, 1)})
        h.paths.add_polyline_path([(70, 30), (76, 30), (76, 33)], is_closed=True)
        return h
    add(f"hatch_{tag}", ext, hatch)

doc.saveas("ocs_kinds.dxf")
with open("ocs_kinds.txt", "w") as out:
    out.write("# layer min_x min_y max_x max_y (world extents by python3-ezdxf)\n")
    for name, e in cases:
        box = bbox.extents([e], flatten=0.001)
        out.write(f"{name} {box.extmin.x:.4f} {box.extmin.y:.4f} {box.extmax.x:.4f} {box.extmax.y:.4f}\n")
