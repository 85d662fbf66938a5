#!/usr/bin/python3
"""Writes the fixtures of dim_fit_test.cpp with python3-ezdxf (Debian 0.18.1):

  dim_fit_r14.dxf: a release 14 file whose dimension styles give fit and
      text movement in the one variable of that release (DIMFIT, group 287):
      FIT2 2, LEADER 4, FREE 5, and Standard none, each with text 0.18 high,
      arrows 0.18 and a gap of 0.09; a linear dimension of style FIT2 whose
      own override is DIMFIT 4 (text moved with a leader), and a narrow one
      (0.4) of style LEADER whose text its picture shows moved above the
      dimension line, with the text's point (group 11) at the near side of
      the text and no user-placed flag (group 70 bit 128), as the real files
      of another program give such a dimension.
      Written as a 2000 file, then the version changed to AC1014 and each
      style's DIMTMOVE (279) and DIMATFIT (289) groups replaced by DIMFIT in
      the text.

Run once from this folder with /usr/bin/python3; the tests read the files.
"""

import ezdxf

FITS = {"FIT2": 2, "LEADER": 4, "FREE": 5}

doc = ezdxf.new("R2000")
for name in FITS:
    s = doc.dimstyles.duplicate_entry("Standard", name)
    s.dxf.dimtxt = 0.18
    s.dxf.dimasz = 0.18
    s.dxf.dimgap = 0.09
    s.dxf.dimexe = 0.18
    s.dxf.dimexo = 0.0625
msp = doc.modelspace()
dim = msp.add_linear_dim(base=(0, 3), p1=(0, 0), p2=(10, 0), dimstyle="FIT2", override={"dimfit": 4})
dim.render()
moved = msp.add_linear_dim(base=(20, 3), p1=(20, 0), p2=(20.4, 0), dimstyle="LEADER")
moved.set_location((20.83, 3.41), leader=True)
moved.render()
moved.dimension.dxf.dimtype = 32
moved.dimension.dxf.text_midpoint = (20.47, 3.41)
doc.saveas("dim_fit_r14.dxf")
text = open("dim_fit_r14.dxf", encoding="cp1252").read()
old = "$ACADVER\n  1\nAC1015\n"
assert old in text
text = text.replace(old, "$ACADVER\n  1\nAC1014\n")
parts = text.split("  0\nDIMSTYLE\n")
for i in range(1, len(parts)):
    name = parts[i].split("\n  2\n", 1)[1].split("\n", 1)[0]
    assert "279\n0\n" in parts[i] and "289\n3\n" in parts[i]
    fit = "287\n%d\n" % FITS[name] if name in FITS else ""
    parts[i] = parts[i].replace("279\n0\n", fit, 1).replace("289\n3\n", "", 1)
text = "  0\nDIMSTYLE\n".join(parts)
open("dim_fit_r14.dxf", "w", encoding="cp1252").write(text)
print("dimensions", dim.dimension.dxf.handle, moved.dimension.dxf.handle)
