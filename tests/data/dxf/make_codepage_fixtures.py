#!/usr/bin/python3
"""Writes the code-page fixtures: one small R12 drawing per code page, saved
by python3-ezdxf (Debian package) in that code page, holding one TEXT whose
value the tests know. Run once from this folder with /usr/bin/python3; the
test run itself does not need ezdxf.
"""
import ezdxf

# (file name, $DWGCODEPAGE, Python encoding, text)
FIXTURES = [
    ("cp_ansi_1251.dxf", "ANSI_1251", "cp1251", "Привет, мир й"),
    ("cp_ansi_1252.dxf", "ANSI_1252", "cp1252", "Café – 25 €"),
    ("cp_ansi_1253.dxf", "ANSI_1253", "cp1253", "Καλημέρα"),
    ("cp_ansi_932.dxf", "ANSI_932", "cp932", "日本語のテキスト"),
    ("cp_ansi_936.dxf", "ANSI_936", "gbk", "中文文本"),
    ("cp_ansi_949.dxf", "ANSI_949", "cp949", "한국어 텍스트"),
    ("cp_ansi_950.dxf", "ANSI_950", "cp950", "繁體中文"),
]


def main():
    for name, page, encoding, text in FIXTURES:
        doc = ezdxf.new("R12")
        doc.encoding = encoding  # also sets $DWGCODEPAGE
        doc.modelspace().add_text(text)
        doc.saveas(name)
        raw = open(name, "rb").read()
        assert text.encode(encoding) in raw, name
        assert b"$DWGCODEPAGE\n  3\n" + page.encode() in raw, name


if __name__ == "__main__":
    main()
