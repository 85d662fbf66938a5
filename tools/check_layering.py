#!/usr/bin/env python3
"""Checks that each module's sources include only the modules below it.

The modules are layered ui -> commands -> engine -> io -> render -> doc, fonts;
io -> dxf, dwg; dwg -> color; constraints -> doc; doc -> geom, color -> base.
A module may include any module below it, directly or through others, and
nothing else.
libs/velko-ui knows nothing of the program, and only src/ui (and the
program itself) may see the window shell, the GUI toolkit or OpenGL.

Usage: check_layering.py <source root>. Prints every include that breaks the
order and exits with 1 when there is one.
"""

import pathlib
import re
import sys

# Each module and the modules it may include directly; what those may include
# is allowed too.
DIRECT = {
    "base": [],
    "geom": ["base"],
    "color": ["base"],
    "doc": ["geom", "color"],
    "constraints": ["doc"],
    "fonts": ["geom", "color"],
    "dxf": ["base"],
    "dwg": ["color"],
    "render": ["doc", "fonts"],
    "io": ["render", "dxf", "dwg"],
    "engine": ["io", "constraints"],
    "commands": ["engine"],
    "ui": ["commands", "velko"],
    "velko": [],
}

# Headers of the window shell, the GUI toolkit and OpenGL.
GUI_HEADER = re.compile(r"#\s*include\s*<(SDL|imgui|epoxy/|GL/)")
INCLUDE = re.compile(r'#\s*include\s*"([A-Za-z_]+)/')
SOURCE_SUFFIXES = {".cpp", ".hpp", ".h", ".inc"}


def allowed(module):
    """The modules `module` may include: itself and everything below it."""
    seen = {module}
    todo = list(DIRECT[module])
    while todo:
        m = todo.pop()
        if m not in seen:
            seen.add(m)
            todo.extend(DIRECT[m])
    return seen


def sources(folder):
    return sorted(p for p in folder.rglob("*") if p.suffix in SOURCE_SUFFIXES and p.is_file())


def check(root):
    faults = []
    folders = {m: root / "src" / m for m in DIRECT if m != "velko"}
    folders["velko"] = root / "libs" / "velko-ui"
    missing = [m for m, f in folders.items() if not f.is_dir()]
    if missing:
        return [f"no folder for module {m}: {folders[m]}" for m in missing]
    # Folders under src/ the table does not know would go unchecked.
    for child in sorted((root / "src").iterdir()):
        if child.is_dir() and child.name not in DIRECT:
            faults.append(f"src/{child.name}: a module the layering check does not know; add it to DIRECT")
    known = set(DIRECT)
    for module, folder in folders.items():
        ok = allowed(module)
        for path in sources(folder):
            rel = path.relative_to(root)
            for n, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                m = INCLUDE.search(line)
                if m and m.group(1) in known and m.group(1) not in ok:
                    faults.append(f"{rel}:{n}: {module} includes {m.group(1)}, which is not below it")
                if module not in ("ui", "velko") and GUI_HEADER.search(line):
                    faults.append(f"{rel}:{n}: {module} includes a GUI or OpenGL header; only ui may")
    return faults


def main():
    if len(sys.argv) != 2:
        print("usage: check_layering.py <source root>", file=sys.stderr)
        return 2
    faults = check(pathlib.Path(sys.argv[1]))
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} include(s) break the module order")
        return 1
    print("every module includes only the modules below it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
