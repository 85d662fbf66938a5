#!/usr/bin/python3
"""Writes the fixtures of kept_on_save_test.cpp with python3-ezdxf (Debian
0.18.1):

  kept_wipeout_2018.dxf: a WIPEOUT given by two corners (boundary type 1,
      the rectangular form), 4 x 2 at (10, 20), over a line.
  kept_vp_overrides_2018.dxf: a layout with two viewports and per-viewport
      layer overrides of every kind kept on the layers as other programs keep
      them (XRECORDs in each layer's extension dictionary):
        walls: colour 3, lineweight 0.50 mm, linetype DASHED and
            transparency 0.5 in the first viewport; lineweight 0.13 mm in
            the second
        doors: linetype DASHED in the second viewport only
  kept_tilted_attribs_2018.dxf: a block reference on a tilted plane
      (extrusion 0, -0.6, 0.8) with two attributes on the same plane.
  kept_decimal_comma_2018.dxf: two linear dimensions of 1504.68 written
      with a decimal comma: one by its style COMMA (DIMDSEP 44), one by a
      per-dimension override of the Standard style; pictures rendered.

Run once from this folder with /usr/bin/python3; the tests read the files.
"""
import ezdxf

# A rectangular wipeout.
doc = ezdxf.new("R2018")
msp = doc.modelspace()
msp.add_line((8, 21), (16, 21))
wo = msp.add_wipeout([(10, 20), (14, 22)])
wo.set_boundary_path([(-0.5, -0.5), (0.5, 0.5)])
doc.saveas("kept_wipeout_2018.dxf")
print("wipeout", wo.dxf.handle, wo.dxf.clipping_boundary_type, wo.boundary_path)

# Per-viewport layer overrides of every kind.
doc = ezdxf.new("R2018", setup=["linetypes"])
for name, color in (("walls", 1), ("doors", 2)):
    doc.layers.add(name, color=color)
msp = doc.modelspace()
msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "walls"})
msp.add_line((0, 2), (10, 2), dxfattribs={"layer": "doors"})
layout = doc.layouts.get("Layout1")
vp1 = layout.add_viewport(center=(3, 3), size=(4, 4), view_center_point=(5, 1), view_height=8)
vp2 = layout.add_viewport(center=(8, 3), size=(4, 4), view_center_point=(5, 1), view_height=8)
ovr = doc.layers.get("walls").get_vp_overrides()
ovr.set_color(vp1.dxf.handle, 3)
ovr.set_lineweight(vp1.dxf.handle, 50)
ovr.set_linetype(vp1.dxf.handle, "DASHED")
ovr.set_transparency(vp1.dxf.handle, 0.5)
ovr.set_lineweight(vp2.dxf.handle, 13)
ovr.commit()
ovr = doc.layers.get("doors").get_vp_overrides()
ovr.set_linetype(vp2.dxf.handle, "DASHED")
ovr.commit()
doc.saveas("kept_vp_overrides_2018.dxf")
print("viewports", vp1.dxf.handle, vp2.dxf.handle)

# Attributes on a tilted plane.
doc = ezdxf.new("R2018")
blk = doc.blocks.new("TAG")
blk.add_circle((0, 0), 1)
blk.add_attdef("NAME", (0, 1.5), dxfattribs={"height": 0.5})
blk.add_attdef("CODE", (0, -2), dxfattribs={"height": 0.5})
msp = doc.modelspace()
n = (0, -0.6, 0.8)
ref = msp.add_blockref("TAG", (5, 4, 3), dxfattribs={"extrusion": n})
for tag, value, at in (("NAME", "pump", (5, 5.5, 3)), ("CODE", "P-7", (5, 2, 3))):
    a = ref.add_attrib(tag, value, at, dxfattribs={"height": 0.5, "extrusion": n})
doc.saveas("kept_tilted_attribs_2018.dxf")
print("insert", ref.dxf.handle, [a.dxf.handle for a in ref.attribs])


# Dimensions written with a decimal comma.
doc = ezdxf.new("R2018")
style = doc.dimstyles.duplicate_entry("Standard", "COMMA")
style.dxf.dimdsep = 44
style.dxf.dimdec = 2
msp = doc.modelspace()
by_style = msp.add_linear_dim(base=(0, 5), p1=(0, 0), p2=(1504.68, 0), dimstyle="COMMA")
by_style.render()
by_override = msp.add_linear_dim(base=(0, 25), p1=(0, 20), p2=(1504.68, 20),
                                 override={"dimdsep": 44, "dimdec": 2})
by_override.render()
doc.saveas("kept_decimal_comma_2018.dxf")
print("dimensions", by_style.dimension.dxf.handle, by_override.dimension.dxf.handle)
