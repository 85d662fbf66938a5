#!/usr/bin/python3
"""Writes hatch_metric.dxf: a 100 x 100 square hatched with ANSI33 as a metric
drawing stores it (the pattern lines in millimetres, scale 1), beside one whose
stored lines are the inch ones at scale 25.4. Both must draw alike. Run once
from this folder with /usr/bin/python3 (python3-ezdxf 0.18.1, Debian)."""
import ezdxf

INCH_ANSI33 = [
    [45.0, (0.0, 0.0), (-0.1767766952966369, 0.1767766952966369), []],
    [45.0, (0.1767766952966369, 0.0), (-0.1767766952966369, 0.1767766952966369), [0.125, -0.0625]],
]


def scaled(lines, s):
    return [[a, (o[0] * s, o[1] * s), (d[0] * s, d[1] * s), [x * s for x in dashes]] for a, o, d, dashes in lines]


doc = ezdxf.new("R2018")
doc.header["$MEASUREMENT"] = 1
doc.header["$INSUNITS"] = 4
msp = doc.modelspace()
for layer, x, lines, scale in (("metric", 0, scaled(INCH_ANSI33, 25.4), 1.0),
                               ("inch_scaled", 200, scaled(INCH_ANSI33, 25.4), 25.4)):
    h = msp.add_hatch(color=1, dxfattribs={"layer": layer})
    h.set_pattern_fill("ANSI33", scale=1.0, definition=lines)
    h.dxf.pattern_scale = scale
    h.paths.add_polyline_path([(x, 0), (x + 100, 0), (x + 100, 100), (x, 100)], is_closed=True)
doc.saveas("hatch_metric.dxf")
