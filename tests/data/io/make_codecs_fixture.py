#!/usr/bin/python3
"""Writes codecs_2018.dxf with python3-ezdxf (Debian 0.18.1): the kinds the
complex-object codecs read, each on a layer of its own name.

  IMG: an image of logo.png (IMAGEDEF 640 x 480 pixels, pixel size 0.01, centimetres),
      placed at (1, 2) with a four-point clip, brightness 60, contrast 40,
      fade 10
  ML: a multiline of the style TWO (elements at +1 red and -1, DASHED
      linetype) through (0, 0), (10, 0), (10, 5), scale 2, zero justified
  MLT: a multileader with text "Note" and two leaders
  MLB: a multileader with the block MARK (an attribute definition NUM)

Run once from this folder with /usr/bin/python3; the tests read the file and
never need ezdxf. The values below are the ones the tests expect.
"""
import ezdxf
from ezdxf.math import Vec2
from ezdxf.render import mleader

doc = ezdxf.new("R2018", setup=True)
msp = doc.modelspace()


def on(name):
    doc.layers.add(name)
    return {"layer": name}


idef = doc.add_image_def(filename="images/logo.png", size_in_pixel=(640, 480), name="LOGO")
idef.dxf.pixel_size = (0.01, 0.01)
idef.dxf.resolution_units = 2
img = msp.add_image(idef, insert=(1, 2), size_in_units=(6.4, 4.8), dxfattribs=on("IMG"))
img.dxf.brightness = 60
img.dxf.contrast = 40
img.dxf.fade = 10
img.set_boundary_path([(10, 10), (600, 10), (600, 400), (10, 400)])

style = doc.mline_styles.new("TWO")
style.dxf.description = "two lines"
style.elements.append(1.0, 1, "BYLAYER")
style.elements.append(-1.0, 256, "DASHED")
ml = msp.add_mline([(0, 0), (10, 0), (10, 5)], dxfattribs={"style_name": "TWO", "scale_factor": 2, "justification": 1, **on("ML")})

b = msp.add_multileader_mtext("Standard", dxfattribs=on("MLT"))
b.set_content("Note", char_height=0.5, alignment=mleader.TextAlignment.left)
b.add_leader_line(mleader.ConnectionSide.left, [Vec2(-5, -3)])
b.add_leader_line(mleader.ConnectionSide.left, [Vec2(-5, 2)])
b.build(insert=Vec2(20, 20))

blk = doc.blocks.new("MARK", base_point=(0, 0))
blk.add_circle((0, 0), radius=1)
blk.add_attdef("NUM", insert=(-0.5, -0.25), dxfattribs={"height": 0.5})
b = msp.add_multileader_block("Standard", dxfattribs=on("MLB"))
b.set_content(name="MARK", scale=2)
b.set_attribute("NUM", "42")
b.add_leader_line(mleader.ConnectionSide.left, [Vec2(30, 25)])
b.build(insert=Vec2(40, 30))

doc.saveas("codecs_2018.dxf")
