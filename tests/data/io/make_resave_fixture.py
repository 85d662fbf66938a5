#!/usr/bin/python3
"""Writes resave_dim_2018.dxf with python3-ezdxf (Debian 0.18.1), for the
test that a drawing saved, opened and saved again gives the same bytes:
one linear dimension whose picture ezdxf draws, with the architectural tick
arrowheads, which ezdxf draws as a block "_ARCHTICK" of its own that the
picture inserts, beside a line.

Run once from this folder with /usr/bin/python3; the tests read the file and
never need ezdxf.
"""
import ezdxf


def main():
    doc = ezdxf.new("R2018")
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0))
    dim = msp.add_linear_dim(base=(3, 2), p1=(0, 0), p2=(10, 0), dimstyle="Standard",
                             override={"dimblk": ezdxf.ARROWS.architectural_tick})
    dim.render()
    doc.saveas("resave_dim_2018.dxf")


if __name__ == "__main__":
    main()
