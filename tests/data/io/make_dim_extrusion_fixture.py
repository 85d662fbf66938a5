#!/usr/bin/python3
"""Writes kept_dim_extrusion_2018.dxf for kept_as_given_test.cpp with
python3-ezdxf (Debian 0.18.1): on a tilted plane (0, -0.6, 0.8) and on a
mirrored one (0, 0, -1), a linear dimension, a radius dimension (pictures
rendered) and a multiline of three vertices, each with that extrusion
(group 210).

Run once from this folder with /usr/bin/python3; the tests read the file.
"""

import ezdxf

doc = ezdxf.new("R2018")
msp = doc.modelspace()
for layer, n in (("tilted", (0, -0.6, 0.8)), ("down", (0, 0, -1))):
    a = {"layer": layer, "extrusion": n}
    msp.add_linear_dim(base=(2, 3), p1=(0, 0), p2=(6, 0), dxfattribs=a).render()
    msp.add_radius_dim(center=(10, 0), radius=2, angle=30, dxfattribs=a).render()
    msp.add_mline([(0, 10), (5, 10), (5, 14)], dxfattribs=a)
doc.saveas("kept_dim_extrusion_2018.dxf")
for e in msp:
    print(e.dxf.handle, e.dxftype(), e.dxf.layer)
