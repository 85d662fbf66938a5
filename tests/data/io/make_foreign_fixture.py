#!/usr/bin/python3
"""Writes foreign_2018.dxf with python3-ezdxf (Debian 0.18.1): records the
program does not model, for the kept-record tests.

  - a LINE with extended data of the application MYAPP (a nested list, a
    handle reference to the layer "Walls") and an extension dictionary that
    holds an XRECORD;
  - a layer "Walls" with a colour-book colour (420 and 430) and MYAPP data;
  - a custom dictionary "MY_DICT" under the named object dictionary holding
    an XRECORD and a nested dictionary;
  - an entity of a type no reader knows ("MYENTITY", class "MyEntity") between
    two LINEs of model space, with MYAPP data and a reference to the first
    LINE, and a CLASS record for it.

Run once from this folder with /usr/bin/python3; the tests read the file and
never need ezdxf.
"""
import ezdxf

doc = ezdxf.new("R2018")
doc.appids.new("MYAPP")
walls = doc.layers.add("Walls", color=3)
walls.dxf.true_color = 0x123456
walls.set_xdata("MYAPP", [(1000, "layer data"), (1070, 7)])

msp = doc.modelspace()
line = msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "Walls"})
line.set_xdata("MYAPP", [(1000, "hello"), (1002, "{"), (1040, 2.5), (1005, walls.dxf.handle),
                         (1002, "}"), (1071, 123456)])
xd = line.new_extension_dict()
xr = xd.add_xrecord("MY_XREC")
xr.reset([(1, "kept text"), (40, 1.25), (90, 42)])
msp.add_line((0, 5), (10, 5))

root = doc.rootdict
mine = root.add_new_dict("MY_DICT")
rec = mine.add_xrecord("ENTRY1")
rec.reset([(1, "first"), (70, 3)])
inner = mine.add_new_dict("INNER")
rec2 = inner.add_xrecord("DEEP")
rec2.reset([(1, "deep"), (330, walls.dxf.handle)])

doc.saveas("foreign_2018.dxf")

# The unknown entity and its class are added to the text ezdxf wrote (ezdxf
# writes only the entity types it knows).
first_line = line.dxf.handle
with open("foreign_2018.dxf", encoding="utf-8") as f:
    lines = f.read().split("\n")

def insert_before(lines, start, marker_pairs, new_pairs):
    """Inserts tag pairs before the first pair at or after start equal to marker."""
    i = start
    while i + 1 < len(lines):
        if (lines[i].strip(), lines[i + 1].strip()) == marker_pairs:
            flat = []
            for c, v in new_pairs:
                flat += [str(c).rjust(3), v]
            lines[i:i] = flat
            return i
        i += 2
    raise SystemExit("marker not found: %r" % (marker_pairs,))

ms_record = None
for i in range(0, len(lines) - 5, 2):
    if lines[i].strip() == "0" and lines[i + 1].strip() == "BLOCK_RECORD":
        j = i + 2
        name = None
        handle = None
        while lines[j].strip() != "0":
            if lines[j].strip() == "2" and name is None:
                name = lines[j + 1].strip()
            if lines[j].strip() == "5" and handle is None:
                handle = lines[j + 1].strip()
            j += 2
        if name == "*Model_Space":
            ms_record = handle
            break

# A handle above everything ezdxf used; the seed is raised to match.
seed_at = lines.index("$HANDSEED")
seed = int(lines[seed_at + 2].strip(), 16)
unknown_handle = "%X" % seed
lines[seed_at + 2] = "%X" % (seed + 1)

second = None
for i in range(0, len(lines) - 1, 2):
    if lines[i].strip() == "0" and lines[i + 1].strip() == "LINE":
        j = i + 2
        while lines[j].strip() != "5":
            j += 2
        if lines[j + 1].strip() != first_line:
            second = i
            break
lines[second:second] = [
    "  0", "MYENTITY", "  5", unknown_handle, "330", ms_record, "100", "AcDbEntity", "  8", "Walls",
    "100", "AcDbMyEntity", " 10", "1.5", " 20", "2.5", " 30", "0.0", " 40", "3.25", " 90", "17",
    "  1", "custom text", "340", first_line,
    "1001", "MYAPP", "1000", "on the unknown entity",
]
classes_at = next(i for i in range(0, len(lines) - 3, 2)
                  if lines[i].strip() == "0" and lines[i + 1] == "SECTION" and lines[i + 3] == "CLASSES")
insert_before(lines, classes_at, ("0", "ENDSEC"), [
    (0, "CLASS"), (1, "MYENTITY"), (2, "MyEntity"), (3, "MyApplication"), (90, "0"), (91, "1"),
    (280, "0"), (281, "1"),
])
with open("foreign_2018.dxf", "w", encoding="utf-8") as f:
    f.write("\n".join(lines))

d = ezdxf.readfile("foreign_2018.dxf")
a = d.audit()
print("audit:", "clean" if not a.has_errors else [e.message for e in a.errors])
