// Builds small TrueType files in memory for the special cases that installed
// fonts do not show (no cap height, no 'H', no GSUB, collection headers).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fonts/shaped.hpp"

namespace kavrel::fonts::test {

struct TinyGlyph {
  char32_t ch = 0;  // 0: not in the character map
  std::uint16_t advance = 500;
  // Closed polygons of on-curve points, in font units.
  std::vector<std::vector<std::pair<int, int>>> contours;
  // When not empty, the glyph is a composite of these glyphs (no contours).
  std::vector<std::uint16_t> components = {};
};

struct TinyFont {
  std::uint16_t units_per_em = 1000;
  std::int16_t ascender = 800;
  std::int16_t descender = -200;
  std::optional<std::int16_t> cap_height;  // adds an OS/2 table (version 2)
  std::optional<std::vector<std::uint8_t>> gsub;
  std::optional<std::string> family;  // adds a name table (Windows, UTF-16BE)
  std::vector<TinyGlyph> glyphs;      // glyph 0 (.notdef) is added in front
  bool short_loca = false;
  std::optional<std::uint16_t> fs_type;  // adds an OS/2 table (version 2)
  std::optional<std::string> postscript_name;  // name ID 6 (Windows, UTF-16BE)
  bool hmtx = true;
  // Further tables copied as they are ("cvt ", "fpgm", "prep", ...).
  std::map<std::string, std::vector<std::uint8_t>> extra;
};

class Bytes {
 public:
  void u8(unsigned v) { b_.push_back(static_cast<std::uint8_t>(v)); }
  void u16(unsigned v) { u8(v >> 8); u8(v); }
  void i16(int v) { u16(static_cast<std::uint16_t>(v)); }
  void u32(std::uint32_t v) { u16(v >> 16); u16(v & 0xFFFF); }
  void tag(const char* t) { for (int i = 0; i < 4; ++i) u8(static_cast<unsigned char>(t[i])); }
  void zeros(std::size_t n) { b_.insert(b_.end(), n, 0); }
  void append(const std::vector<std::uint8_t>& v) { b_.insert(b_.end(), v.begin(), v.end()); }
  void pad4() { while (b_.size() % 4) u8(0); }
  std::size_t size() const { return b_.size(); }
  std::vector<std::uint8_t>& vec() { return b_; }

 private:
  std::vector<std::uint8_t> b_;
};

inline std::vector<std::uint8_t> build_font(const TinyFont& f) {
  std::vector<TinyGlyph> glyphs{TinyGlyph{0, 500, {}}};
  glyphs.insert(glyphs.end(), f.glyphs.begin(), f.glyphs.end());
  const auto n = static_cast<std::uint16_t>(glyphs.size());

  Bytes glyf;
  std::vector<std::uint32_t> loca{0};
  for (const TinyGlyph& g : glyphs) {
    if (!g.components.empty()) {
      glyf.i16(-1);
      glyf.zeros(8);
      for (std::size_t i = 0; i < g.components.size(); ++i) {
        const bool more = i + 1 < g.components.size();
        glyf.u16(0x0001 | 0x0002 | (more ? 0x0020 : 0));  // word args, xy values
        glyf.u16(g.components[i]);
        glyf.i16(0);
        glyf.i16(0);
      }
      glyf.pad4();
    } else if (!g.contours.empty()) {
      int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
      std::size_t points = 0;
      for (const auto& c : g.contours)
        for (auto [x, y] : c) {
          x0 = std::min(x0, x); y0 = std::min(y0, y); x1 = std::max(x1, x); y1 = std::max(y1, y);
          ++points;
        }
      glyf.i16(static_cast<int>(g.contours.size()));
      glyf.i16(x0); glyf.i16(y0); glyf.i16(x1); glyf.i16(y1);
      std::size_t end = 0;
      for (const auto& c : g.contours) {
        end += c.size();
        glyf.u16(static_cast<unsigned>(end - 1));
      }
      glyf.u16(0);  // no instructions
      for (std::size_t i = 0; i < points; ++i) glyf.u8(1);  // on curve, 16-bit deltas
      int px = 0;
      for (const auto& c : g.contours)
        for (auto [x, y] : c) { glyf.i16(x - px); px = x; }
      int py = 0;
      for (const auto& c : g.contours)
        for (auto [x, y] : c) { glyf.i16(y - py); py = y; }
      glyf.pad4();
    }
    loca.push_back(static_cast<std::uint32_t>(glyf.size()));
  }

  std::map<std::string, std::vector<std::uint8_t>> tables;
  {
    Bytes t;
    t.u32(0x00010000); t.u32(0x00010000); t.u32(0); t.u32(0x5F0F3CF5);
    t.u16(0); t.u16(f.units_per_em); t.zeros(16);
    t.i16(0); t.i16(f.descender); t.i16(f.units_per_em); t.i16(f.ascender);
    t.u16(0); t.u16(8); t.i16(2); t.i16(f.short_loca ? 0 : 1); t.i16(0);
    tables["head"] = t.vec();
  }
  {
    Bytes t;
    t.u32(0x00010000); t.i16(f.ascender); t.i16(f.descender); t.i16(0);
    t.u16(1000); t.i16(0); t.i16(0); t.i16(1000); t.i16(1); t.i16(0); t.i16(0);
    t.zeros(8); t.i16(0); t.u16(n);
    tables["hhea"] = t.vec();
  }
  {
    Bytes t;
    t.u32(0x00010000); t.u16(n); t.u16(64); t.u16(8); t.u16(0); t.u16(0); t.u16(2);
    t.zeros(18);
    tables["maxp"] = t.vec();
  }
  if (f.hmtx) {
    Bytes t;
    for (const TinyGlyph& g : glyphs) { t.u16(g.advance); t.i16(0); }
    tables["hmtx"] = t.vec();
  }
  {
    Bytes t;
    for (std::uint32_t v : loca) {
      if (f.short_loca) t.u16(v / 2); else t.u32(v);
    }
    tables["loca"] = t.vec();
  }
  tables["glyf"] = glyf.size() ? glyf.vec() : std::vector<std::uint8_t>{0, 0, 0, 0};
  {
    std::vector<std::pair<char32_t, std::uint16_t>> map;
    for (std::uint16_t i = 0; i < n; ++i)
      if (glyphs[i].ch) map.push_back({glyphs[i].ch, i});
    std::sort(map.begin(), map.end());
    Bytes t;
    t.u16(0); t.u16(1); t.u16(3); t.u16(10); t.u32(12);
    t.u16(12); t.u16(0); t.u32(static_cast<std::uint32_t>(16 + 12 * map.size())); t.u32(0);
    t.u32(static_cast<std::uint32_t>(map.size()));
    for (auto [c, gid] : map) { t.u32(c); t.u32(c); t.u32(gid); }
    tables["cmap"] = t.vec();
  }
  if (f.cap_height || f.fs_type) {
    Bytes t;
    t.u16(2); t.i16(500); t.u16(400); t.u16(5); t.u16(f.fs_type.value_or(0));
    t.zeros(20); t.i16(0); t.zeros(10); t.zeros(16); t.tag("NONE");
    t.u16(0x40); t.u16(0x20); t.u16(0x7E);
    t.i16(f.ascender); t.i16(f.descender); t.i16(0); t.u16(f.ascender); t.u16(-f.descender);
    t.zeros(8); t.i16(0); t.i16(f.cap_height.value_or(0)); t.u16(0); t.u16(0x20); t.u16(1);
    tables["OS/2"] = t.vec();
  }
  if (f.gsub) tables["GSUB"] = *f.gsub;
  if (f.family || f.postscript_name) {
    std::vector<std::pair<unsigned, std::string>> records;
    if (f.family) records.emplace_back(1, *f.family);
    if (f.postscript_name) records.emplace_back(6, *f.postscript_name);
    Bytes strings;
    Bytes t;
    t.u16(0); t.u16(static_cast<unsigned>(records.size()));
    t.u16(static_cast<unsigned>(6 + 12 * records.size()));
    for (const auto& [id, text] : records) {
      const std::size_t at = strings.size();
      for (char c : text) strings.u16(static_cast<unsigned char>(c));
      t.u16(3); t.u16(1); t.u16(0x409); t.u16(id);
      t.u16(static_cast<unsigned>(strings.size() - at)); t.u16(static_cast<unsigned>(at));
    }
    t.append(strings.vec());
    tables["name"] = t.vec();
  }
  for (const auto& [tag, data] : f.extra) tables[tag] = data;

  Bytes out;
  const auto count = static_cast<std::uint16_t>(tables.size());
  out.u32(0x00010000); out.u16(count); out.u16(16); out.u16(0); out.u16(count * 16 - 16);
  std::size_t offset = 12 + 16 * tables.size();
  std::vector<std::size_t> offsets;
  for (const auto& [tag, data] : tables) {  // std::map keeps tags sorted
    out.tag(tag.c_str()); out.u32(0);
    out.u32(static_cast<std::uint32_t>(offset)); out.u32(static_cast<std::uint32_t>(data.size()));
    offset += (data.size() + 3) / 4 * 4;
  }
  for (const auto& [tag, data] : tables) { out.append(data); out.pad4(); }
  return std::move(out.vec());
}

// A GSUB table whose feature list holds the given tags (no lookups).
inline std::vector<std::uint8_t> gsub_with_features(const std::vector<std::string>& tags,
                                                    std::optional<std::uint16_t> claimed = {}) {
  Bytes t;
  t.u32(0x00010000); t.u16(0); t.u16(10); t.u16(0);
  t.u16(claimed.value_or(static_cast<std::uint16_t>(tags.size())));
  for (const std::string& tag : tags) { t.tag(tag.c_str()); t.u16(0); }
  return std::move(t.vec());
}

// A collection header claiming `claimed` faces, every offset pointing at one
// copy of the font placed after the offsets actually written.
// FreeType wants at least 16 bytes of file per claimed face: `pad` adds zeros.
inline std::vector<std::uint8_t> build_collection(const std::vector<std::uint8_t>& font,
                                                  std::uint32_t claimed, std::uint32_t written,
                                                  std::size_t pad = 0) {
  Bytes out;
  out.tag("ttcf"); out.u32(0x00010000); out.u32(claimed);
  const std::uint32_t font_at = 12 + 4 * written;
  for (std::uint32_t i = 0; i < written; ++i) out.u32(font_at);
  // Table offsets in the font are relative to the file: shift them.
  std::vector<std::uint8_t> moved = font;
  const unsigned tables = (moved[4] << 8) | moved[5];
  for (unsigned i = 0; i < tables; ++i) {
    std::uint8_t* p = moved.data() + 12 + 16 * i + 8;
    std::uint32_t off = (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    off += font_at;
    p[0] = off >> 24; p[1] = off >> 16; p[2] = off >> 8; p[3] = off;
  }
  out.append(moved);
  out.zeros(pad);
  return std::move(out.vec());
}

inline FontBytes share(std::vector<std::uint8_t> v) {
  return std::make_shared<const FontFile>(std::move(v));
}

// A copy of a font's bytes in a buffer of its own: another font to every cache.
inline FontBytes share(const FontFile& f) { return share({f.begin(), f.end()}); }

}  // namespace kavrel::fonts::test
