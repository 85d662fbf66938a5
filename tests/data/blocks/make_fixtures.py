#!/usr/bin/python3
# Writes door.dxf, the drawing that the blocks tests insert as a block: a
# drawing from another writer, with its own insertion base point, a layer,
# a named nested block and an anonymous one. Run once; the output is
# committed so the tests need no outside tool.
import ezdxf

doc = ezdxf.new("R2000", setup=False)
doc.header["$INSBASE"] = (2, 3, 0)
doc.layers.add("WALLS", color=1)
window = doc.blocks.new(name="WINDOW")
window.add_line((0, 0), (1, 0))
anon = doc.blocks.new_anonymous_block()  # *U1
anon.add_circle((0, 0), 0.5)
msp = doc.modelspace()
msp.add_line((2, 3), (6, 3), dxfattribs={"layer": "WALLS"})
msp.add_line((6, 3), (6, 7), dxfattribs={"layer": "WALLS"})
msp.add_blockref("WINDOW", (3, 3))
msp.add_blockref(anon.name, (5, 5))
doc.saveas("door.dxf")
