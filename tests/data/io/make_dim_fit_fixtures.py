#!/usr/bin/python3
"""Writes the fixtures of dim_fit_test.cpp with python3-ezdxf (Debian 0.18.1):

  dim_fit_r14.dxf: a release 14 file whose dimension styles give fit and
      text movement in the one variable of that release (DIMFIT, group 287):
      FIT2 2, LEADER 4, FREE 5, and Standard none; a linear dimension of
      style FIT2 whose own override is DIMFIT 4 (text moved with a leader).
      Written as a 2000 file, then the version changed to AC1014 and each
      style's DIMTMOVE (279) and DIMATFIT (289) groups replaced by DIMFIT in
      the text.

Run once from this folder with /usr/bin/python3; the tests read the files.
"""

import ezdxf

FITS = {"FIT2": 2, "LEADER": 4, "FREE": 5}

doc = ezdxf.new("R2000")
for name in FITS:
    doc.dimstyles.duplicate_entry("Standard", name)
msp = doc.modelspace()
dim = msp.add_linear_dim(base=(0, 3), p1=(0, 0), p2=(10, 0), dimstyle="FIT2", override={"dimfit": 4})
dim.render()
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
print("dimension", dim.dimension.dxf.handle)
