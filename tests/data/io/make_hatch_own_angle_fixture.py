#!/usr/bin/env python3
"""Writes hatch_own_angle_2018.dxf: hatches with angles and scales of their own
whose pattern lines were turned and scaled the way another program turns
them, so their last digits are not the ones a reader's own turn would give.
Numbers are written in the shortest form that reads back (no exponent, a
".0" on whole numbers), the form the writer uses, so a save can be compared byte for byte.
Run: python3 make_hatch_own_angle_fixture.py > hatch_own_angle_2018.dxf"""
import math

# (pattern name, lines as in a pattern file: angle, base x, base y, offset x, offset y, dashes)
MINE = ("MINE", [(45, 0, 0, 0, 3.175, [3.175, -1.5875]),
                 (117.5, 0.1, 0.7, 1.2345678901234567, -3.1749999999864964, [-0.30000000000000004]),
                 (15, -12.345678901234567, 2.2, 0.3, 0.6, []),
                 (300.1, 5, 7, 1e-3, 10, [])])
ANSI31 = ("ANSI31", [(45, 0, 0, 0, 3.175, [])])
HATCHES = [(MINE, 0, 1), (MINE, 30, 2.5), (MINE, 45, 0.3), (MINE, 137.3, 17), (ANSI31, 30, 2.5), (ANSI31, 137.3, 17)]


def num(v):
    # A turn leaves dust where a number is nothing (cos 90°): it is taken as
    # 0, as the exponent the dust needs is not the writer's form.
    if abs(v) < 1e-12:
        return "0.0"
    r = repr(float(v))
    assert "e" not in r, r
    return r


def turn(x, y, deg):
    c = complex(x, y) * complex(math.cos(math.radians(deg)), math.sin(math.radians(deg)))
    return c.real, c.imag


out = []


def g(code, value):
    out.append(f"{code:>3}\n{value}\n")


g(0, "SECTION"); g(2, "HEADER"); g(9, "$ACADVER"); g(1, "AC1032"); g(0, "ENDSEC")
g(0, "SECTION"); g(2, "ENTITIES")
for k, ((name, lines), angle, scale) in enumerate(HATCHES):
    g(0, "HATCH"); g(5, format(0x80 + k, "X")); g(100, "AcDbEntity"); g(8, "0"); g(100, "AcDbHatch")
    g(10, 0); g(20, 0); g(30, 0); g(210, 0); g(220, 0); g(230, 1)
    g(2, name); g(70, 0); g(71, 0); g(91, 1); g(92, 2); g(72, 0); g(73, 1); g(93, 4)
    for x, y in [(0, 0), (100, 0), (100, 100), (0, 100)]:
        g(10, x + 200 * k); g(20, y)
    g(97, 0); g(75, 0); g(76, 1); g(52, num(angle)); g(41, num(scale)); g(77, 0); g(78, len(lines))
    for a, bx, by, dx, dy, dashes in lines:
        base = turn(bx * scale, by * scale, angle)
        off = turn(dx * scale, dy * scale, a + angle)
        g(53, num(a + angle)); g(43, num(base[0])); g(44, num(base[1]))
        g(45, num(off[0])); g(46, num(off[1])); g(79, len(dashes))
        for d in dashes:
            g(49, num(d * scale))
    g(98, 0)
g(0, "ENDSEC"); g(0, "EOF")
print("".join(out), end="")
