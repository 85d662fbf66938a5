#!/usr/bin/python3
"""Writes ocs_text.dxf and ocs_text.txt: MTEXT and a dimension in tilted
planes, and what python3-ezdxf 0.18.1 (Debian) says of them: the plan view of
each text's own axes (origin, x axis, y axis seen from above), the world
extents of the dimension, and the world corners of a table's frame in a
tilted plane. Run once from this folder with /usr/bin/python3."""
import math

import ezdxf
from ezdxf import bbox
from ezdxf.math import OCS, UCS, Vec3

TILT = Vec3(0.35, -0.25, 0.9).normalize()
TILT_DOWN = Vec3(0.3, 0.2, -0.9).normalize()
doc = ezdxf.new("R2018")
msp = doc.modelspace()
out = ["# mtext layer: origin x y, plan of the unit x axis, plan of the unit y axis",
       "# layer min_x min_y max_x max_y (world extents by python3-ezdxf)"]

for name, ext, angle in (("mtext_tilt", TILT, 25.0), ("mtext_tiltdown", TILT_DOWN, -40.0)):
    ocs = OCS(ext)
    direction = ocs.to_wcs(Vec3.from_deg_angle(angle))
    m = msp.add_mtext("Tilted\\Ptext", dxfattribs={
        "layer": name, "extrusion": ext, "insert": ocs.to_wcs((10, 50, 2)),
        "char_height": 2.5, "attachment_point": 1, "text_direction": direction})
    u = m.ucs()
    o, ux, uy = u.origin, u.ux, u.uy
    out.append(f"mtext {name} {o.x:.6f} {o.y:.6f} {ux.x:.6f} {ux.y:.6f} {uy.x:.6f} {uy.y:.6f}")

# A dimension drawn in a tilted user system: its picture block holds world
# coordinates; the extents are those of its lines and arrows (text left out).
ucs = UCS(origin=(5, -5, 3), ux=Vec3(1, 0.2, -0.3), uz=TILT)
dim = msp.add_linear_dim(base=(0, 6), p1=(0, 0), p2=(12, 0), dimstyle="EZDXF",
                         dxfattribs={"layer": "dim_tilt"})
dim.render(ucs=ucs)
parts = [e for e in dim.dimension.virtual_entities() if e.dxftype() not in ("MTEXT", "TEXT")]
box = bbox.extents(parts, flatten=0.001)
out.append(f"dim_tilt {box.extmin.x:.4f} {box.extmin.y:.4f} {box.extmax.x:.4f} {box.extmax.y:.4f}")

# A table is a block reference: its corner (10) and its cells lie in its own
# plane; a 20 x 8 frame at (40, 60) at elevation 1.5.
ocs = OCS(TILT)
corners = [ocs.to_wcs(p) for p in ((40, 60, 1.5), (60, 60, 1.5), (60, 52, 1.5), (40, 52, 1.5))]
xs = [p.x for p in corners]
ys = [p.y for p in corners]
out.append(f"table_tilt {min(xs):.4f} {min(ys):.4f} {max(xs):.4f} {max(ys):.4f}")

doc.saveas("ocs_text.dxf")
with open("ocs_text.txt", "w") as f:
    f.write("\n".join(out) + "\n")
