// The generated code-page tables (see gen_codepage_tables.py).
#pragma once

namespace kavrel::dxf::detail {

// Tables of 128 code points, one for each byte from 0x80 to 0xFF, so the index is the byte minus
// 0x80: byte 0xC0 is entry 64. ASCII bytes have no entry.
extern const char32_t kWindows874[128];
extern const char32_t kWindows1250[128];
extern const char32_t kWindows1251[128];
extern const char32_t kWindows1252[128];
extern const char32_t kWindows1253[128];
extern const char32_t kWindows1254[128];
extern const char32_t kWindows1255[128];
extern const char32_t kWindows1256[128];
extern const char32_t kWindows1257[128];
extern const char32_t kWindows1258[128];
extern const char32_t kIso8859_2[128];
extern const char32_t kIso8859_3[128];
extern const char32_t kIso8859_4[128];
extern const char32_t kIso8859_5[128];
extern const char32_t kIso8859_6[128];
extern const char32_t kIso8859_7[128];
extern const char32_t kIso8859_8[128];
extern const char32_t kIbm866[128];
// The last table for an Encoding member; ShiftJis, Gbk, Big5 and EucKr have none here, as 128
// entries cannot cover two-byte characters.
extern const char32_t kMacintosh[128];
// The DosTable pages; dos_table returns a bare pointer, which does not carry the bound of 128.
extern const char32_t kCp437[128];
extern const char32_t kCp850[128];
extern const char32_t kCp852[128];

}  // namespace kavrel::dxf::detail
