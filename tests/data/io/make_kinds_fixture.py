#!/usr/bin/python3
"""Writes kinds_2018.dxf with python3-ezdxf (Debian 0.18.1): one or more of
each entity kind the reader builds beyond simple geometry. Every entity sits
on a layer of its own name, so the test finds it without knowing handles.

  hatches: a solid polyline path with an island, an edge path of a line, a
      circular arc, an elliptic arc and a spline; a user pattern; a gradient
  helix; texts with every alignment; an attribute definition; inserts with
      attributes and an array; MTEXT with static and dynamic columns;
  dimensions (linear, aligned, angular, 3-point angular, diameter, radius,
      ordinate, arc length); a leader; a tolerance; a viewport; a wipeout

Run once from this folder with /usr/bin/python3; the tests read the file and
never need ezdxf. The values below are the ones the tests expect.
"""
import ezdxf
from ezdxf.math import Vec3

doc = ezdxf.new("R2018", setup=True)
msp = doc.modelspace()


def on(name):
    doc.layers.add(name)
    return {"layer": name}


h = msp.add_hatch(color=1, dxfattribs=on("H_SOLID"))
h.paths.add_polyline_path([(0, 0), (10, 0), (10, 10), (0, 10)], is_closed=True, flags=1)
h.paths.add_polyline_path([(2, 2, 0.5), (4, 2, 0), (4, 4, 0)], is_closed=True, flags=16)

h = msp.add_hatch(dxfattribs=on("H_EDGES"))
h.set_pattern_fill("ANSI31", scale=2, angle=15)
p = h.paths.add_edge_path(flags=1)
p.add_line((0, 0), (10, 0))
p.add_arc((10, 5), radius=5, start_angle=-90, end_angle=90, ccw=True)
p.add_ellipse((5, 10), major_axis=(5, 0), ratio=0.5, start_angle=0, end_angle=180, ccw=True)
p.add_spline(control_points=[(0, 10), (-2, 7), (-2, 3), (0, 0)], knot_values=[0, 0, 0, 0, 1, 1, 1, 1], degree=3)

h = msp.add_hatch(dxfattribs=on("H_USER"))
h.set_pattern_fill("MYPAT", definition=[[45, (0, 0), (0, 0.5), [1, -0.5]]], scale=1, angle=0)
h.paths.add_polyline_path([(0, 0), (5, 0), (5, 5)], is_closed=True)

h = msp.add_hatch(dxfattribs=on("H_GRAD"))
h.set_gradient((255, 0, 0), (0, 0, 255), rotation=30, name="CYLINDER")
h.paths.add_polyline_path([(0, 0), (5, 0), (5, 5)], is_closed=True)

msp.add_helix(radius=5, pitch=2, turns=3, dxfattribs=on("HELIX"))

aligns = ["LEFT", "CENTER", "RIGHT", "ALIGNED", "MIDDLE", "FIT", "TOP_LEFT", "TOP_CENTER", "TOP_RIGHT",
          "MIDDLE_LEFT", "MIDDLE_CENTER", "MIDDLE_RIGHT", "BOTTOM_LEFT", "BOTTOM_CENTER", "BOTTOM_RIGHT"]
for i, a in enumerate(aligns):
    t = msp.add_text(a, height=0.5, rotation=10, dxfattribs=on("T_" + a))
    t.set_placement((i, 1), (i + 3, 1), align=ezdxf.enums.TextEntityAlignment[a])

blk = doc.blocks.new("TAGGED")
blk.add_line((0, 0), (1, 1))
blk.add_attdef("NAME", (0, 0), "dflt", height=0.25, dxfattribs={"prompt": "Name?", "flags": 1, "layer": "0"})
ins = msp.add_blockref("TAGGED", (5, 5), dxfattribs=on("INS_ATTR"))
ins.add_attrib("NAME", "value one", (5, 5), dxfattribs={"height": 0.25, "color": 3})
arr = msp.add_blockref("TAGGED", (0, 20), dxfattribs=on("INS_ARRAY"))
arr.grid(size=(3, 4), spacing=(2, 1.5))

m = msp.add_mtext_static_columns(["first", "second", "third"], width=4, gutter_width=0.5, height=6,
                                  dxfattribs=on("MT_STATIC"))
m = msp.add_mtext_dynamic_manual_height_columns("a b c", width=3, gutter_width=0.25, heights=[2, 5, 3],
                                                dxfattribs=on("MT_DYN"))
msp.add_mtext("tab\there^caret\nnext", dxfattribs=dict(on("MT_PLAIN"), char_height=0.3, width=12,
                                                       attachment_point=5, rotation=30))

d = msp.add_linear_dim(base=(0, 3), p1=(0, 0), p2=(6, 0), angle=0, dxfattribs=on("D_LINEAR"))
d.render()
msp.add_aligned_dim(p1=(0, 0), p2=(4, 3), distance=1, dxfattribs=on("D_ALIGNED")).render()
msp.add_angular_dim_2l(base=(5, 5), line1=((0, 0), (10, 0)), line2=((0, 0), (10, 10)),
                       dxfattribs=on("D_ANGULAR")).render()
msp.add_angular_dim_3p(base=(5, 5), center=(0, 0), p1=(10, 0), p2=(0, 10), dxfattribs=on("D_ANG3P")).render()
msp.add_diameter_dim(center=(0, 0), radius=3, angle=45, dxfattribs=on("D_DIAMETER")).render()
msp.add_radius_dim(center=(0, 0), radius=3, angle=30, dxfattribs=on("D_RADIUS")).render()
msp.add_ordinate_x_dim(feature_location=(4, 2), offset=(0, 3), dxfattribs=on("D_ORD_X")).render()
msp.add_ordinate_y_dim(feature_location=(4, 2), offset=(3, 0), dxfattribs=on("D_ORD_Y")).render()
msp.add_arc_dim_3p(base=(5, 5), center=(0, 0), p1=(4, 0), p2=(0, 4), dxfattribs=on("D_ARC")).render()

msp.add_leader([(0, 0), (2, 2), (4, 2)], dxfattribs=on("LEADER"))
tol = msp.new_entity("TOLERANCE", dxfattribs=dict(on("TOLERANCE"), insert=(1, 2), content="{\\Fgdt;j}%%v0.1",
                                                  extrusion=(0, 0, 1), x_axis_vector=(0, 1, 0)))

psp = doc.layout("Layout1")
psp.add_viewport(center=(100, 80), size=(120, 90), view_center_point=(10, 20), view_height=40,
                 dxfattribs=on("VIEWPORT"))
msp.add_wipeout([(0, 0), (4, 0), (4, 2), (0, 2)], dxfattribs=on("WIPEOUT"))

doc.saveas("kinds_2018.dxf")
