// PDF fonts: the faces and glyphs a document's texts use, each face subset to
// its glyphs and embedded as a Type0 font over a CIDFontType2 descendant with
// widths, a descriptor and a ToUnicode map.
#include <fmt/format.h>

#include <iterator>
#include <set>

#include "io/plot/pdf.hpp"

namespace kavrel::io {

namespace pdf_fonts {

// A text whose primitive index lies past the page's list, whose glyph is 0 or whose font is null
// is left out, so it neither adds a glyph nor registers a face in `Fonts::collect`.
bool usable(const render::PlotText& t, std::size_t prim_count) noexcept {
  return t.prim < prim_count && t.glyph != 0 && t.font != nullptr;
}

// Hashes the PostScript name and then the glyph ids with 64-bit FNV-1a. The glyph map is ordered,
// so the same face with the same glyphs yields the same tag on every run, while another glyph set
// normally yields a different one.
std::string subset_tag(const Font& font) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  const auto eat = [&h](std::uint8_t b) {
    h ^= b;
    h *= 0x100000001B3ull;
  };
  for (const char c : font.info.postscript_name) eat(static_cast<std::uint8_t>(c));
  for (const auto& [glyph, ch] : font.glyphs) {
    eat(static_cast<std::uint8_t>(glyph >> 8));
    eat(static_cast<std::uint8_t>(glyph & 0xFF));
  }
  std::string tag;
  // Letter i comes from the hash shifted right by 8*i bits, modulo 26. A hash of 27 would give
  // "BAAAAA": 27 % 26 is 1, and every later shift leaves 0.
  for (int i = 0; i < 6; ++i) tag.push_back(static_cast<char>('A' + (h >> (8 * i)) % 26));
  return tag;
}

// Maps each glyph id, written as a two-byte code, to the UTF-16 text a reader copies or searches
// for.
std::string cmap_text(const Font& font) {
  std::string out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 "
      "begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  auto it = font.glyphs.begin();
  std::size_t left = font.glyphs.size();
  while (left > 0) {
    // A bfchar block may hold at most 100 entries, so 250 glyphs are written as blocks of 100, 100
    // and 50. The iterator carries on across blocks.
    const std::size_t block = std::min<std::size_t>(left, 100);
    fmt::format_to(std::back_inserter(out), "{} beginbfchar\n", block);
    for (std::size_t k = 0; k < block; ++k, ++it) {
      fmt::format_to(std::back_inserter(out), "<{:04X}> <", it->first);
      std::uint32_t c = it->second;
      // Code points above the basic plane need a surrogate pair. For U+1F600 the remainder is
      // F600, whose top bits give D83D and low ten bits DE00.
      if (c >= 0x10000 && c <= 0x10FFFF) {
        c -= 0x10000;
        fmt::format_to(std::back_inserter(out), "{:04X}{:04X}", 0xD800 + (c >> 10), 0xDC00 + (c & 0x3FF));
      } else {
        // Not a scalar value above the basic plane: the replacement character.
        fmt::format_to(std::back_inserter(out), "{:04X}", c > 0xFFFF ? 0xFFFDu : c);
      }
      out.append(">\n");
    }
    out.append("endbfchar\n");
    left -= block;
  }
  out.append("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
  return out;
}

// Appends five objects in fixed order: font file m, descriptor m+1, descendant m+2, ToUnicode m+3,
// Type0 font m+4. Object numbers are 1-based positions in `objects`, so a push added or moved here
// breaks the references. The returned number is that of the Type0 font.
std::size_t write_font(std::vector<std::string>& objects, const Font& font, bool compress) {
  const std::size_t m = objects.size() + 1;
  const std::string base = subset_tag(font) + "+" + font.info.postscript_name;
  const std::string_view data(reinterpret_cast<const char*>(font.subset.data()), font.subset.size());
  // Length1 is the size of the font program before compression, so it is taken from the subset and
  // not from the stream.
  objects.push_back(pdf::stream(data, compress, fmt::format(" /Length1 {}", font.subset.size())));
  const fonts::subset::Info& in = font.info;
  objects.push_back(fmt::format(
      "<< /Type /FontDescriptor /FontName /{} /Flags 4 /FontBBox [{} {} {} {}] /Ascent {} /Descent {} /CapHeight {} "
      "/ItalicAngle {} /StemV 80 /FontFile2 {} 0 R >>",
      base, pdf::num(in.x_min), pdf::num(in.y_min), pdf::num(in.x_max), pdf::num(in.y_max), pdf::num(in.ascent),
      pdf::num(in.descent), pdf::num(in.cap_height), pdf::num(in.italic_angle), m));
  std::string widths;
  // Each width is keyed by glyph id. Identity-H and the Identity CIDToGIDMap make code, CID and
  // glyph id the same number, which relies on the subset keeping the face's own ids.
  for (const auto& [glyph, ch] : font.glyphs) {
    fmt::format_to(std::back_inserter(widths), "{} [", glyph);
    pdf::num(fonts::subset::advance(font.face, glyph), widths);
    widths.append("] ");
  }
  while (!widths.empty() && widths.back() == ' ') widths.pop_back();
  objects.push_back(fmt::format(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /{} /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
      "/Supplement 0 >> /FontDescriptor {} 0 R /CIDToGIDMap /Identity /DW 1000 /W [{}] >>",
      base, m + 1, widths));
  objects.push_back(pdf::stream(cmap_text(font), compress, ""));
  const std::size_t descendant = m + 2;
  objects.push_back(fmt::format(
      "<< /Type /Font /Subtype /Type0 /BaseFont /{} /Encoding /Identity-H /DescendantFonts [{}] /ToUnicode {} 0 R >>",
      base, pdf::refs(std::span<const std::size_t>(&descendant, 1)), m + 3));
  return m + 4;
}

}  // namespace pdf_fonts

Fonts Fonts::collect(std::span<const SheetPage> pages) {
  struct Seen {
    fonts::ttf::Face face;
    std::map<std::uint16_t, std::uint32_t> glyphs;
  };
  std::vector<Seen> faces;
  // Faces are told apart by the address of the font data plus the face index, so equal data held
  // at two addresses counts as two faces.
  std::map<std::pair<const void*, std::uint32_t>, std::size_t> seen_at;
  for (const SheetPage& page : pages) {
    for (const render::PlotText& t : page.list.texts) {
      if (!pdf_fonts::usable(t, page.list.prims.size())) continue;
      const auto key = std::make_pair(static_cast<const void*>(t.font.get()), t.face);
      auto it = seen_at.find(key);
      if (it == seen_at.end()) {
        it = seen_at.emplace(key, faces.size()).first;
        faces.push_back({fonts::ttf::Face{t.font, t.face}, {}});
      }
      faces[it->second].glyphs.emplace(t.glyph, t.ch);  // the first code point wins
    }
  }
  Fonts out;
  std::size_t total = 0;
  for (Seen& s : faces) {
    const auto key = std::make_pair(static_cast<const void*>(s.face.data.get()), s.face.face_index);
    // Holding the data keeps its address from being reused while `index` still has it as a key.
    out.held.push_back(s.face.data);
    // The entry starts out empty and is filled only once the face is embedded. A face stopped by
    // the count limit, the byte limit or a failed subset or info call therefore stays listed
    // without a font.
    out.index[key] = std::nullopt;
    if (out.fonts.size() >= kMaxPdfFonts) continue;
    std::set<std::uint16_t> ids;
    for (const auto& [g, ch] : s.glyphs) ids.insert(g);
    auto sub = fonts::subset::subset(s.face, ids);
    // A subset that would pass the byte limit is skipped, but the loop goes on, so a smaller face
    // later may still fit.
    if (!sub || total + sub->size() > kMaxPdfFontBytes) continue;
    auto info = fonts::subset::info(s.face);
    if (!info) continue;
    total += sub->size();
    // The index is read before the push, when the size equals the position the new font will take.
    out.index[key] = out.fonts.size();
    out.fonts.push_back(Font{std::move(*sub), std::move(*info), s.face, std::move(s.glyphs)});
  }
  return out;
}

// Gives nothing both for a face never collected and for one collected but not embedded, so callers
// need a single check for text that has no font.
std::optional<std::size_t> Fonts::font_of(const render::PlotText& text) const {
  const auto it = index.find({static_cast<const void*>(text.font.get()), text.face});
  if (it == index.end()) return std::nullopt;
  return it->second;
}

}  // namespace kavrel::io
