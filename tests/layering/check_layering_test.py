#!/usr/bin/env python3
"""Cases for tools/check_layering.py on small trees: the engine may not see
the command families above it, the families and the interface may see what
is below them."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools"))
import check_layering  # noqa: E402


def tree(root, files):
    for m in check_layering.DIRECT:
        folder = root / "libs" / "velko-ui" if m == "velko" else root / "src" / m
        folder.mkdir(parents=True, exist_ok=True)
    for rel, text in files.items():
        (root / rel).write_text(text, encoding="utf-8")


class Layering(unittest.TestCase):
    def faults(self, files):
        with tempfile.TemporaryDirectory() as d:
            root = pathlib.Path(d)
            tree(root, files)
            return check_layering.check(root)

    def test_cases(self):
        cases = [
            ("src/engine/session.cpp", '#include "commands/draw/draw.hpp"\n', "engine includes commands"),
            ("src/io/read.cpp", '#include "commands/file/file.hpp"\n', "io includes commands"),
            ("src/commands/draw.cpp", '#include "ui/app/app.hpp"\n', "commands includes ui"),
            ("src/commands/draw.cpp", '#include "engine/session.hpp"\n#include "io/io.hpp"\n', None),
            ("src/ui/menu.cpp", '#include "commands/draw/draw.hpp"\n#include "engine/session.hpp"\n', None),
        ]
        for path, text, fault in cases:
            with self.subTest(path=path, text=text):
                found = self.faults({path: text})
                if fault is None:
                    self.assertEqual(found, [])
                else:
                    self.assertEqual(len(found), 1, found)
                    self.assertIn(fault, found[0])


if __name__ == "__main__":
    unittest.main()
