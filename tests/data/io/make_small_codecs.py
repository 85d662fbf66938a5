#!/usr/bin/python3
"""Writes small_codecs.dxf: one compact record of each kind the complex-object
codecs read (image with its definition, multiline with its style,
multileaders with text and with a block and attribute, a region of two loops
as marked polylines, a table style), for the robustness test (every prefix
and many single-byte changes). Plain Python, no outside writer; run once from
this folder."""
E = []


def rec(name, *pairs):
    E.append((0, name))
    E.extend(pairs)


rec("IMAGE", (5, "40"), (100, "AcDbRasterImage"), (10, 1), (20, 2), (11, 0.01), (21, 0), (12, 0), (22, 0.01),
    (13, 64), (23, 48), (340, "70"), (70, 7), (280, 1), (281, 60), (360, "71"), (71, 2), (91, 3),
    (14, -0.5), (24, -0.5), (14, 60), (24, 1), (14, 30), (24, 40))
rec("MLINE", (5, "41"), (100, "AcDbMline"), (2, "TWO"), (340, "73"), (40, 2), (70, 1), (71, 1), (72, 2), (73, 2),
    (10, 0), (20, 0), (30, 0),
    (11, 0), (21, 0), (31, 0), (12, 1), (22, 0), (32, 0), (13, 0), (23, 1), (33, 0),
    (74, 2), (41, 1), (41, 0), (75, 0), (74, 4), (41, -1), (41, 0), (41, 2), (41, 5), (75, 0),
    (11, 10), (21, 0), (31, 0), (12, 1), (22, 0), (32, 0), (13, 0), (23, 1), (33, 0),
    (74, 2), (41, 1), (41, 0), (75, 0), (74, 2), (41, -1), (41, 0), (75, 0))
rec("MULTILEADER", (5, "42"), (100, "AcDbMLeader"), (270, 2), (300, "CONTEXT_DATA{"), (10, 12), (20, 5), (30, 0),
    (41, 0.5), (140, 0.2), (174, 2), (175, 2), (290, 1), (304, "Note"), (340, "11"), (12, 13), (22, 5), (32, 0),
    (13, 1), (23, 0), (33, 0), (171, 2), (296, 0),
    (302, "LEADER{"), (10, 10), (20, 5), (30, 0), (40, 2), (304, "LEADER_LINE{"), (10, 0), (20, 0), (30, 0),
    (10, 5), (20, 2), (30, 0), (91, 0), (305, "}"), (303, "}"), (301, "}"),
    (340, "74"), (170, 1), (291, 1), (41, 2), (42, 0.2), (172, 2))
rec("MULTILEADER", (5, "43"), (100, "AcDbMLeader"), (300, "CONTEXT_DATA{"), (296, 1), (341, "21"), (15, 20),
    (25, 20), (35, 0), (16, 2), (26, 2), (36, 2), (46, 0),
    (302, "LEADER{"), (10, 18), (20, 20), (30, 0), (304, "LEADER_LINE{"), (10, 15), (20, 15), (30, 0), (305, "}"),
    (303, "}"), (301, "}"), (340, "74"), (172, 1), (344, "21"), (330, "25"), (177, 0), (44, 0), (302, "42"))
rec("LWPOLYLINE", (5, "44"), (100, "AcDbPolyline"), (90, 3), (70, 1), (10, 0), (20, 0), (42, 0.5), (10, 4),
    (20, 0), (10, 4), (20, 4),
    (1001, "KAVREL"), (1000, "REGION"), (1002, "{"), (1070, 1), (1000, "LOOP"), (1070, 0), (1071, 3),
    (1010, 1), (1020, 1), (1030, 0), (1040, 0), (1010, 2), (1020, 1), (1030, 0), (1040, 0),
    (1010, 2), (1020, 2), (1030, 0), (1040, 0), (1002, "}"))
rec("LWPOLYLINE", (5, "45"), (100, "AcDbPolyline"), (90, 3), (70, 1), (10, 1), (20, 1), (10, 2), (20, 1), (10, 2),
    (20, 2), (1001, "KAVREL"), (1000, "REGIONPART"))
out = [(0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1032"), (9, "$HANDSEED"), (5, "80"), (0, "ENDSEC"),
       (0, "SECTION"), (2, "TABLES"), (0, "TABLE"), (2, "STYLE"), (0, "STYLE"), (5, "11"), (2, "Notes"), (70, 0),
       (40, 0), (0, "ENDTAB"), (0, "TABLE"), (2, "BLOCK_RECORD"), (0, "BLOCK_RECORD"), (5, "21"), (2, "MARK"),
       (0, "ENDTAB"), (0, "ENDSEC"),
       (0, "SECTION"), (2, "BLOCKS"), (0, "BLOCK"), (5, "20"), (330, "21"), (2, "MARK"), (70, 0), (10, 0), (20, 0),
       (30, 0), (0, "CIRCLE"), (5, "24"), (10, 0), (20, 0), (40, 1), (0, "ATTDEF"), (5, "25"), (10, -0.5),
       (20, -0.25), (40, 0.5), (1, ""), (2, "NUM"), (70, 0), (0, "ENDBLK"), (5, "26"), (0, "ENDSEC"),
       (0, "SECTION"), (2, "ENTITIES")] + E + [(0, "ENDSEC"),
       (0, "SECTION"), (2, "OBJECTS"), (0, "DICTIONARY"), (5, "C"), (3, "ACAD_IMAGE_DICT"), (350, "72"),
       (3, "ACAD_MLINESTYLE"), (350, "75"), (3, "ACAD_MLEADERSTYLE"), (350, "76"), (3, "ACAD_TABLESTYLE"), (350, "77"),
       (0, "IMAGEDEF"), (5, "70"), (100, "AcDbRasterImageDef"), (1, "logo.png"), (10, 64), (20, 48), (11, 0.1),
       (21, 0.1), (281, 2),
       (0, "IMAGEDEF_REACTOR"), (5, "71"), (330, "40"),
       (0, "DICTIONARY"), (5, "72"), (3, "LOGO"), (350, "70"),
       (0, "DICTIONARY"), (5, "75"), (3, "TWO"), (350, "73"),
       (0, "MLINESTYLE"), (5, "73"), (100, "AcDbMlineStyle"), (2, "TWO"), (70, 1), (3, "two"), (62, 3), (51, 90),
       (52, 90), (71, 2), (49, 1), (62, 1), (6, "BYLAYER"), (49, -1), (62, 256), (6, "DASHED"),
       (0, "DICTIONARY"), (5, "76"), (3, "Callout"), (350, "74"),
       (0, "MLEADERSTYLE"), (5, "74"), (100, "AcDbMLeaderStyle"), (44, 0.2), (45, 0.5), (42, 0.1), (43, 2),
       (0, "DICTIONARY"), (5, "77"), (3, "Plain"), (350, "78"),
       (0, "TABLESTYLE"), (5, "78"), (100, "AcDbTableStyle"), (40, 0.1), (41, 0.1), (280, 1), (281, 0),
       (7, "Notes"), (140, 0.3), (170, 5), (62, 1), (63, 3), (283, 1), (274, -1), (284, 1), (64, 2),
       (7, "Standard"), (140, 0.3), (7, "Standard"), (140, 0.5),
       (1001, "KAVREL"), (1000, "CELLSTYLES"), (1000, '{"v":1,"styles":[{"name":"Money","format":"decimal"}]}'),
       (0, "ENDSEC"), (0, "EOF")]


def fmt(v):
    if isinstance(v, float):
        r = repr(v)
        return r[:-2] if r.endswith(".0") else r
    return str(v)


with open("small_codecs.dxf", "w") as f:
    for c, v in out:
        f.write(f"{c}\n{fmt(v)}\n")
