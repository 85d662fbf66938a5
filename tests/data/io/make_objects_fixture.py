# objects_2018.dxf: written by python3-ezdxf for the reader's tests of the
# VPORT table with tiled arrangements, a linetype with a shape, a
# multileader style, named views of model and paper space, coordinate systems
# with turned axes, and groups with their descriptions and flags.
import ezdxf

d = ezdxf.new("R2018")
# Two tiles of the shown arrangement and one saved arrangement "Two".
vp = d.viewports
for e in list(vp):
    vp.delete_config(e.dxf.name)
left = vp.new("*Active")
left.dxf.lower_left = (0, 0)
left.dxf.upper_right = (0.5, 1)
left.dxf.center = (10, 20)
left.dxf.height = 30
left.dxf.aspect_ratio = 0.8
left.dxf.snap_spacing = (2, 2)
left.dxf.grid_spacing = (4, 4)
right = vp.new("*Active")
right.dxf.lower_left = (0.5, 0)
right.dxf.upper_right = (1, 1)
right.dxf.center = (50, 60)
right.dxf.height = 70
right.dxf.aspect_ratio = 0.8
two = vp.new("Two")
two.dxf.lower_left = (0, 0)
two.dxf.upper_right = (1, 1)
two.dxf.center = (1, 2)
two.dxf.height = 3
two.dxf.aspect_ratio = 1.5
# A shape element of a shape file.
d.styles.add_shx("ltypeshp.shx")
d.linetypes.add("FENCE", pattern='A,.25,-.1,[132,ltypeshp.shx,x=-.1,s=.1],-.1,1',
                description="Fence ----0-----0----", length=1.45)
# A multileader style of its own.
ms = d.mleader_styles.new("Callout")
ms.dxf.arrow_head_size = 0.5
ms.dxf.char_height = 0.35
ms.dxf.landing_gap_size = 0.1
ms.dxf.dogleg_length = 1.25
# A group that is not selectable, with a description.
msp = d.modelspace()
a = msp.add_line((0, 0), (1, 0))
b = msp.add_circle((0, 0), 2)
g = d.groups.new("Kept", description="two things", selectable=False)
g.extend([b, a])
# An unnamed group, selectable, without a description.
u = d.groups.new()
u.extend([a])
# Named views: model space with a twist; paper space (flag 1) with the
# program's layout and layer-snapshot pairs; a twist past a full turn the
# other way; one of width 0, which is not kept.
d.appids.new("KAVREL")
d.views.new("Front", dxfattribs={"center": (10, 20), "height": 30, "width": 40, "view_twist": 30})
sheet = d.views.new("Sheet", dxfattribs={"flags": 1, "center": (5, 4), "height": 8, "width": 11})
sheet.set_xdata("KAVREL", [(1000, "LAYERSTATE"), (1000, "Plan only"), (1000, "LAYOUT"), (1000, "Layout1")])
d.views.new("Back", dxfattribs={"flags": 1, "center": (-1, -2), "height": 3, "width": 4, "view_twist": -450})
d.views.new("Flat", dxfattribs={"height": 3, "width": 0})
# Coordinate systems with turned axes.
d.ucs.new("Tilted", dxfattribs={"origin": (1, 2, 3), "xaxis": (0.6, 0.8, 0), "yaxis": (-0.8, 0.6, 0)})
d.ucs.new("Side", dxfattribs={"origin": (0, 0, 0), "xaxis": (0, 1, 0), "yaxis": (0, 0, 1)})
d.saveas("objects_2018.dxf")
