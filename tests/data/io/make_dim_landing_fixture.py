#!/usr/bin/python3
"""Writes dim_landing_2018.dxf for dim_fit_test.cpp with python3-ezdxf
(Debian 0.18.1): radius and diameter dimensions whose level text
(DIMTOH 1) stands outside above the line (DIMTAD 1), leaders sloping right
and left, text 0.18 high, arrows 0.18, gap 0.09; pictures rendered by ezdxf,
whose landings run under the text.

Run once from this folder with /usr/bin/python3; the tests read the file.
"""

import ezdxf

doc = ezdxf.new("R2018")
s = doc.dimstyles.duplicate_entry("Standard", "ABOVE")
for k, v in (("dimtxt", 0.18), ("dimasz", 0.18), ("dimgap", 0.09), ("dimtad", 1), ("dimtoh", 1), ("dimtih", 0),
             ("dimcen", 0), ("dimdec", 2)):
    s.dxf.set(k, v)
msp = doc.modelspace()
handles = []
for x, angle in ((0, 30), (10, 150)):
    r = msp.add_radius_dim(center=(x, 0), radius=2, angle=angle, dimstyle="ABOVE")
    r.render()
    d = msp.add_diameter_dim(center=(x, 10), radius=2, angle=angle, dimstyle="ABOVE")
    d.render()
    handles += [r.dimension.dxf.handle, d.dimension.dxf.handle]
doc.saveas("dim_landing_2018.dxf")
print("dimensions", handles)
