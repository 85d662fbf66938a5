#!/usr/bin/python3
"""Writes the DXF reader's fixtures with python3-ezdxf (Debian 0.18.1):

  entities_2018.dxf, entities_2018_bin.dxf  one of each simple entity kind with
      common properties, header variables and a block (ASCII and binary)
  polylines_r12.dxf  2D, 3D, polyface and polygon-mesh POLYLINEs (R12)

Run once from this folder with /usr/bin/python3; the tests read the files
and never need ezdxf. The values below are the ones the tests expect.
"""
import math
import ezdxf
from ezdxf import colors


def entities(doc):
    doc.header["$INSUNITS"] = 4
    doc.header["$INSBASE"] = (-10.5, -20.25, 0)
    doc.header["$LTSCALE"] = 2.5
    doc.header["$CLAYER"] = "Walls"
    doc.layers.add("Walls", color=3)
    doc.linetypes.add("DASHED", pattern=[0.75, 0.5, -0.25], description="Dashed __ __")

    blk = doc.blocks.new("DOOR", base_point=(1, 2, 0))
    blk.block.dxf.description = "a door leaf"
    blk.add_line((0, 0), (0, 3), dxfattribs={"layer": "Walls"})
    blk.add_arc((0, 0), 3, 0, 90)

    msp = doc.modelspace()
    msp.add_line((1, 2, 3), (4, 5, 6), dxfattribs={
        "layer": "Walls", "color": 1, "linetype": "DASHED", "lineweight": 35,
        "ltscale": 0.5, "thickness": 2.0})
    p = msp.add_point((7, 8, 9), dxfattribs={"angle": 30})
    p.dxf.true_color = colors.rgb2int((255, 128, 0))
    c = msp.add_circle((10, 20, 0), 5)
    c.transparency = 0.5
    msp.add_arc((0, 0, 0), 2, 30, 120, dxfattribs={"extrusion": (0, 0, -1), "color": 0})
    msp.add_ellipse((1, 1, 0), major_axis=(4, 0, 0), ratio=0.5, start_param=0.5, end_param=1.5)
    msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (10, 0, 1, 2, 0), (10, 10, 0, 0, 0)], format="xyseb",
                       close=True, dxfattribs={"const_width": 0, "elevation": 3})
    msp.add_open_spline([(0, 0), (1, 2), (3, 2), (4, 0)], degree=3)
    msp.add_spline(fit_points=[(0, 0), (2, 3), (5, 1), (7, 4)])
    msp.add_ray((1, 1, 0), (3, 4, 0))
    msp.add_xline((2, 2, 0), (0, 5, 0))
    msp.add_solid([(0, 0), (2, 0), (1, 2)])
    msp.add_trace([(0, 0), (2, 0), (0, 1), (2, 1)])
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 1), (0, 1, 1)], dxfattribs={"invisible": 5})
    msp.add_blockref("DOOR", (5, 5))
    psp = doc.layout("Layout1")
    psp.add_line((0, 0), (100, 50))


doc = ezdxf.new("R2018")
entities(doc)
doc.saveas("entities_2018.dxf")
doc.saveas("entities_2018_bin.dxf", fmt="bin")

r12 = ezdxf.new("R12")
msp = r12.modelspace()
msp.add_polyline2d([(2, 3, 0.5), (6, 3, 0), (6, 8, 0)], format="xyb",
                   dxfattribs={"extrusion": (0, 0, -1), "elevation": (0, 0, 1.5)})
msp.add_polyline3d([(0, 0, 0), (1, 0, 1), (1, 1, 2)], close=True)
face = msp.add_polyface()
face.append_face([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
face.append_face([(1, 0, 0), (2, 0, 0), (2, 1, 0)])
mesh = msp.add_polymesh((3, 4))
for m in range(3):
    for n in range(4):
        mesh.set_mesh_vertex((m, n), (m, n, m * n))
r12.saveas("polylines_r12.dxf")

# small.dxf (hand-written, not by this script): a compact file of every record
# kind the reader groups, for the prefix and byte-change robustness test.

# tables_2018.dxf: every table kind, a layout with a page setup, a group, the
# default scale list, a draw-order table and a multileader style.
t = ezdxf.new("R2018")
walls = t.layers.add("Walls", color=3, linetype="DASHED" if "DASHED" in t.linetypes else "Continuous")
walls.dxf.lineweight = 50
walls.dxf.plot = 0
walls.transparency = 0.5
walls.lock()
t.layers.add("Frozen").freeze()
t.linetypes.add("GAS", pattern='A,.5,-.2,["GAS",STANDARD,S=.1,U=0.0,X=-0.1,Y=-.05],-.25',
                description="Gas line ----GAS----GAS----", length=1)
t.styles.add("Notes", font="DejaVuSans.ttf").dxf.width = 0.8
ds = t.dimstyles.new("Arch")
ds.dxf.dimasz = 0.25
ds.dxf.dimtxt = 0.2
ds.dxf.dimdec = 2
t.views.new("Front", dxfattribs={"center": (10, 20), "height": 30, "width": 40})
t.ucs.new("Tilted", dxfattribs={"origin": (1, 2, 0)})
msp = t.modelspace()
a = msp.add_line((0, 0), (1, 0))
b = msp.add_line((0, 1), (1, 1))
c = msp.add_circle((0, 0), 1)
msp.set_redraw_order({a.dxf.handle: "FFF0", c.dxf.handle: "10"})
g = t.groups.new("Pair")
g.extend([a, b])
sheet = t.layouts.new("Sheet")
sheet.page_setup(size=(420, 297), margins=(10, 10, 10, 10), units="mm")
sheet.add_circle((100, 100), 20)
t.saveas("tables_2018.dxf")
