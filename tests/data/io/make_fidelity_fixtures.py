#!/usr/bin/python3
"""Writes the small fixtures of the DXF fidelity tests with python3-ezdxf
(Debian 0.18.1):

  fid_stable_2018.dxf  a linear dimension whose style uses the architectural
      tick, a line and a text: opened and saved twice, nothing may change
  fid_text_flags_2000.dxf  TEXT mirrored in X (71 = 2), upside down (4), both
  fid_pline_widths_2000.dxf  a 2D POLYLINE with default widths 40/41 and one
      vertex with its own widths
  fid_mtext_columns_2000.dxf  MTEXT in three static columns, which a file
      before 2018 keeps as three MTEXTs linked to the first
  fid_small_2000.dxf, fid_small_2000_bin.dxf  a handful of entities, for the
      sweeps over cut and changed bytes

Run once from this folder with /usr/bin/python3; the tests read the files
and never need ezdxf. The values below are the ones the tests expect.
"""
import ezdxf


def stable():
    doc = ezdxf.new("R2018", setup=True)
    ds = doc.dimstyles.new("Tick")
    ds.dxf.dimblk = "ARCHTICK"
    ds.dxf.dimasz = 0.25
    ds.dxf.dimtxt = 0.25
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0))
    msp.add_text("ten", dxfattribs={"height": 0.5, "insert": (2, 1)})
    dim = msp.add_linear_dim(base=(0, 2), p1=(0, 0), p2=(10, 0), dimstyle="Tick")
    dim.render()
    doc.saveas("fid_stable_2018.dxf")


def text_flags():
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    for i, flag in enumerate((0, 2, 4, 6)):
        msp.add_text("Flag%d" % flag, dxfattribs={"height": 1.0, "insert": (0, i * 3),
                                                    "text_generation_flag": flag})
    doc.saveas("fid_text_flags_2000.dxf")


def pline_widths():
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    p = msp.add_polyline2d([(0, 0), (10, 0), (10, 10)],
                           dxfattribs={"default_start_width": 0.5, "default_end_width": 1.5})
    v = p.vertices[1]
    v.dxf.start_width = 2.0
    v.dxf.end_width = 3.0
    doc.saveas("fid_pline_widths_2000.dxf")


def small():
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_line((0, 0), (1, 1))
    msp.add_circle((2, 2), 1)
    msp.add_arc((3, 3), 1, 0, 90)
    msp.add_text("abc", dxfattribs={"insert": (4, 4), "height": 1})
    msp.add_lwpolyline([(0, 0), (1, 0), (1, 1)])
    msp.add_point((5, 5))
    doc.saveas("fid_small_2000.dxf")
    doc.saveas("fid_small_2000_bin.dxf", fmt="bin")


def mtext_columns():
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_mtext_static_columns(["first column", "second column", "third column"],
                                 width=10, gutter_width=1, height=20,
                                 dxfattribs={"char_height": 0.5, "insert": (0, 0)})
    doc.saveas("fid_mtext_columns_2000.dxf")


stable()
mtext_columns()
text_flags()
pline_widths()
small()
