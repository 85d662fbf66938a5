#!/usr/bin/python3
"""Writes layer_overrides_2018.dxf with python3-ezdxf (Debian 0.18.1): a
layout with two viewports and per-viewport layer colours kept on the layers
as other programs keep them (an XRECORD in each layer's extension
dictionary):

  walls (colour 1): index colour 3 in the first viewport, true colour
      10,200,30 in the second
  doors (colour 2): index colour 5 in the first viewport
  glass (colour 4): no override

Run once from this folder with /usr/bin/python3; the tests read the file.
"""
import ezdxf

doc = ezdxf.new("R2018")
for name, color in (("walls", 1), ("doors", 2), ("glass", 4)):
    doc.layers.add(name, color=color)
msp = doc.modelspace()
msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "walls"})
msp.add_line((0, 2), (10, 2), dxfattribs={"layer": "doors"})
msp.add_line((0, 4), (10, 4), dxfattribs={"layer": "glass"})
layout = doc.layouts.get("Layout1")
vp1 = layout.add_viewport(center=(3, 3), size=(4, 4), view_center_point=(5, 2), view_height=8)
vp2 = layout.add_viewport(center=(8, 3), size=(4, 4), view_center_point=(5, 2), view_height=8)
ovr = doc.layers.get("walls").get_vp_overrides()
ovr.set_color(vp1.dxf.handle, 3)
ovr.set_rgb(vp2.dxf.handle, (10, 200, 30))
ovr.commit()
ovr = doc.layers.get("doors").get_vp_overrides()
ovr.set_color(vp1.dxf.handle, 5)
ovr.commit()
doc.saveas("layer_overrides_2018.dxf")
print("viewports", vp1.dxf.handle, vp2.dxf.handle)
