#!/usr/bin/python3
"""Writes fixtures of drawn_as_drawn_test.cpp with python3-ezdxf (Debian
0.18.1):

  pline_some_widths_2018.dxf: two LWPOLYLINEs with widths on some spans.
      Layer MIXED: (0, 0) (10, 0) (10, 5) (0, 5), start and end width 1 on
      the second vertex only, so that only the span (10, 0)-(10, 5) is
      wide. Layer LATE: (20, 0) (30, 0) (30, 5), widths 1 and 2 on the last
      vertex only, which starts no span; written with groups 40/41 on that
      vertex alone.
  dim_group12_2018.dxf: a LINE (0, 0)-(10, 0) and its linear dimension
      (dimension line at y = 3), whose picture block ezdxf drew; then every
      entity of the picture is moved by (+20, +20) and the DIMENSION given
      group 12 = (-20, -20), which puts the picture back on the line, as
      plans of release 12 write their dimensions.
  dim_r12_header.dxf: a release 12 file with a LINE (0, 0)-(10, 0) and its
      linear dimension (dimension line at y = 3). The DIMENSION names no
      style (no group 3) and the DIMSTYLE table holds no STANDARD record;
      the header's dimension variables say what drew the picture:
      $DIMSE1 1, $DIMSE2 1 (no extension lines), $DIMBLK ARCHTICK,
      $DIMTAD 1 (text above the line), $DIMEXO 0.5, $DIMASZ 0.5,
      $DIMTXT 0.5, $DIMGAP 0.1, $DIMSTYLE PLAN, the others those of the
      style PLAN. The picture was drawn by ezdxf with those values (style
      PLAN), then group 3 and the other styles were taken out.

Run once from this folder with /usr/bin/python3; the test reads the files.
"""

import ezdxf


def mixed_widths():
    doc = ezdxf.new("R2018")
    msp = doc.modelspace()
    # (x, y, start width, end width, bulge)
    msp.add_lwpolyline(
        [(0, 0, 0, 0, 0), (10, 0, 1, 1, 0), (10, 5, 0, 0, 0), (0, 5, 0, 0, 0)],
        format="xyseb",
        dxfattribs={"layer": "MIXED"},
    )
    msp.add_lwpolyline(
        [(20, 0, 0, 0, 0), (30, 0, 0, 0, 0), (30, 5, 1, 2, 0)],
        format="xyseb",
        dxfattribs={"layer": "LATE"},
    )
    doc.saveas("pline_some_widths_2018.dxf")


def late_width_groups_on_last_vertex_only(path):
    # ezdxf writes 40/41 on every vertex: the LATE polyline keeps them on its
    # last vertex alone, as the files that show the fault have them.
    with open(path) as f:
        lines = f.read().split("\n")
    out = []
    i = 0
    in_late = False
    vertex = -1
    while i + 1 < len(lines):
        code, value = lines[i], lines[i + 1]
        c = code.strip()
        if c == "0":
            in_late = False
            vertex = -1
        if c == "8" and value == "LATE":
            in_late = True
        if in_late and c == "10":
            vertex += 1
        if in_late and c in ("40", "41") and vertex < 2:
            i += 2
            continue
        out += [code, value]
        i += 2
    out += lines[i:]
    with open(path, "w") as f:
        f.write("\n".join(out))


def group12():
    doc = ezdxf.new("R2018", setup=True)
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0))
    dim = msp.add_linear_dim(base=(5, 3), p1=(0, 0), p2=(10, 0), dimstyle="EZDXF")
    dim.render()
    block = dim.dimension.get_geometry_block()
    for e in block:
        e.translate(20, 20, 0)
    dim.dimension.dxf.insert = (-20, -20, 0)
    doc.saveas("dim_group12_2018.dxf")


HEADER_VARS = {
    "$DIMSE1": 1,
    "$DIMSE2": 1,
    "$DIMBLK": "ARCHTICK",
    "$DIMTAD": 1,
    "$DIMEXO": 0.5,
    "$DIMASZ": 0.5,
    "$DIMTXT": 0.5,
    "$DIMGAP": 0.1,
    "$DIMSTYLE": "PLAN",
}


def r12_header():
    doc = ezdxf.new("R12", setup=True)
    style = doc.dimstyles.new("PLAN")
    style.dxf.dimse1 = 1
    style.dxf.dimse2 = 1
    style.dxf.dimblk = "ARCHTICK"
    style.dxf.dimtad = 1
    style.dxf.dimexo = 0.5
    style.dxf.dimexe = 0.18
    style.dxf.dimasz = 0.5
    style.dxf.dimtxt = 0.5
    style.dxf.dimgap = 0.1
    style.dxf.dimtsz = 0
    # The header holds the variables that drew the picture: the style's.
    for var in list(doc.header.varnames()):
        name = var[1:].lower()
        if var.startswith("$DIM") and style.dxf.is_supported(name):
            value = style.dxf.get(name)
            if value is None:
                value = style.dxf.get_default(name)
            if value is not None:
                doc.header[var] = value
    for name, value in HEADER_VARS.items():
        doc.header[name] = value
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0))
    dim = msp.add_linear_dim(base=(5, 3), p1=(0, 0), p2=(10, 0), dimstyle="PLAN")
    dim.render()
    doc.saveas("dim_r12_header.dxf")
    strip_r12_styles("dim_r12_header.dxf")


def strip_r12_styles(path):
    """Takes every DIMSTYLE record but PLAN out of the table, and group 3
    out of the DIMENSION records, as the plans have them."""
    with open(path) as f:
        lines = f.read().split("\n")
    pairs = [(lines[i], lines[i + 1]) for i in range(0, len(lines) - 1, 2)]
    rest = lines[len(pairs) * 2 :]
    out = []
    record = []
    in_dimstyle_table = False

    def flush():
        if not record:
            return
        kind = record[0][1]
        name = next((v for c, v in record if c.strip() == "2"), "")
        if kind == "DIMSTYLE" and in_dimstyle_table and name != "PLAN":
            return
        if kind == "DIMENSION":
            out.extend(p for p in record if p[0].strip() != "3")
            return
        out.extend(record)

    for code, value in pairs:
        if code.strip() == "0":
            flush()
            record = []
            if value == "TABLE":
                in_dimstyle_table = False
        if code.strip() == "2" and record and record[0][1] == "TABLE" and value == "DIMSTYLE":
            in_dimstyle_table = True
        record.append((code, value))
    flush()
    text = []
    for code, value in out:
        text += [code, value]
    with open(path, "w") as f:
        f.write("\n".join(text + rest))


mixed_widths()
late_width_groups_on_last_vertex_only("pline_some_widths_2018.dxf")
group12()
r12_header()
