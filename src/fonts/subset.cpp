// Font subsets for PDF embedding. Font bytes are outside input: every
// offset and length of loca, glyf and the composite records is checked
// before it is used, and the output is capped.
#include "fonts/subset.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fonts/ft_face.hpp"

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_IDS_H
#include FT_SFNT_NAMES_H
#include FT_ADVANCES_H

namespace kavrel::fonts::subset {

namespace {

std::uint16_t be16(const std::uint8_t* p) noexcept { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// The first byte is widened to 32 bits before its shift; as a plain int, a value of 0x80 or more
// would be moved into the sign bit.
std::uint32_t be32(const std::uint8_t* p) noexcept {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Overwrites two bytes in place, high byte first; the vector must already hold at + 2 bytes, as
// nothing here grows it.
void put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint16_t x) {
  v[at] = static_cast<std::uint8_t>(x >> 8);
  v[at + 1] = static_cast<std::uint8_t>(x);
}

void put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  put16(v, at, static_cast<std::uint16_t>(x >> 16));
  put16(v, at + 2, static_cast<std::uint16_t>(x));
}

void append32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.resize(v.size() + 4);
  put32(v, v.size() - 4, x);
}

// The array type admits only four characters plus the terminator, so a short tag must carry its
// blank, as "cvt " does.
constexpr FT_ULong tag_of(const char (&t)[5]) {
  return FT_MAKE_TAG(t[0], t[1], t[2], t[3]);
}

// A table of the face read through FreeType (which checks it against the
// file); nothing when absent.
std::optional<std::vector<std::uint8_t>> table(FT_Face face, FT_ULong tag) {
  // A length of zero makes FreeType report the table's size without copying, so the first call
  // sizes the buffer and the second fills it. A table that is present but empty skips the second
  // call and comes back as an empty vector, not as nothing.
  FT_ULong len = 0;
  if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &len) != 0) return std::nullopt;
  std::vector<std::uint8_t> data(len);
  if (len > 0 && FT_Load_Sfnt_Table(face, tag, 0, data.data(), &len) != 0) return std::nullopt;
  return data;
}

bool has_table(FT_Face face, FT_ULong tag) {
  FT_ULong len = 0;
  return FT_Load_Sfnt_Table(face, tag, 0, nullptr, &len) == 0;
}

// Sum of big-endian 32-bit words, wrapping modulo 2^32. A short tail counts as if padded with
// zeros, so unpadded data gives the same sum as its padded copy in the file: 00 00 00 01 80 gives
// 1 + 0x80000000 = 0x80000001.
std::uint32_t checksum(std::span<const std::uint8_t> data) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  for (; i + 4 <= data.size(); i += 4) sum += be32(data.data() + i);
  if (i < data.size()) {
    std::uint8_t last[4] = {0, 0, 0, 0};
    std::memcpy(last, data.data() + i, data.size() - i);
    sum += be32(last);
  }
  return sum;
}

Error table_error(std::string name) { return Error{Error::Kind::Table, 0, std::move(name)}; }

// The finite value, else the default.
double finite_or(double v, double d) { return std::isfinite(v) ? v : d; }

}  // namespace

std::string Error::message() const {
  switch (kind) {
    case Kind::NotEmbeddable:
      return "font may not be embedded as a subset (embedding class " + std::to_string(embedding) + ")";
    case Kind::Table:
      return "missing or unusable font table " + table;
    case Kind::TooLarge:
      return "font subset too large";
  }
  return {};
}

std::uint8_t embedding(const ttf::Face& face) {
  const ttf::detail::OpenFace* of = ttf::detail::open_face(face.data, face.face_index);
  if (!of) return kEmbedNotTrueType;
  FT_Face f = of->face;
  if (!has_table(f, tag_of("glyf")) || !has_table(f, tag_of("loca")) || !has_table(f, tag_of("head")))
    return kEmbedNotTrueType;
  const std::optional<std::vector<std::uint8_t>> os2 = table(f, tag_of("OS/2"));
  // The embedding bits are the two bytes at offset 8, hence the minimum of 10 bytes. A font
  // without them counts as allowed.
  if (!os2 || os2->size() < 10) return kEmbedAllowed;
  const std::uint16_t fs_type = be16(os2->data() + 8);
  // The order of the tests decides when several bits are set: 0x0202 reports bitmap only, and
  // 0x0102 reports restricted rather than no subsetting. Restricted needs the low four bits to be
  // exactly 2, so 0x0006 does not match.
  if (fs_type & 0x0200) return kEmbedBitmapOnly;
  if ((fs_type & 0x000F) == 2) return kEmbedRestricted;
  if (fs_type & 0x0100) return kEmbedNoSubsetting;
  return kEmbedAllowed;
}

// Needs one entry more than there are glyphs, since a glyph ends where the next begins. Short
// entries hold half the offset. Each result is capped at the glyf length, so a caller slicing glyf
// only has to compare two neighbours: a short entry of 16 means byte 32, but becomes 20 when glyf
// has 20 bytes.
std::optional<std::vector<std::uint32_t>> loca_offsets(std::span<const std::uint8_t> loca, bool long_format,
                                                       std::size_t glyph_count, std::size_t glyf_length) {
  const std::size_t entry = long_format ? 4 : 2;
  if (loca.size() / entry < glyph_count + 1) return std::nullopt;
  std::vector<std::uint32_t> out(glyph_count + 1);
  const auto limit = static_cast<std::uint64_t>(glyf_length);
  for (std::size_t i = 0; i <= glyph_count; ++i) {
    const std::uint64_t off = long_format ? std::uint64_t{be32(loca.data() + 4 * i)}
                                          : std::uint64_t{be16(loca.data() + 2 * i)} * 2;
    out[i] = static_cast<std::uint32_t>(std::min(off, limit));
  }
  return out;
}

// Writes the tables in the order given, so the caller sorts them by tag first. The directory's
// space is reserved up front and its records are filled in as each table is appended.
std::vector<std::uint8_t> sfnt(std::span<const Table> tables) {
  const auto n = static_cast<std::uint16_t>(tables.size());
  // e ends as the base-2 logarithm of n, rounded down. For 9 tables e is 3, the search range 16 *
  // 8 = 128 and the range shift 144 - 128 = 16.
  std::uint16_t e = 0;
  while (n > 0 && (2u << e) <= n) ++e;
  const std::uint16_t search = static_cast<std::uint16_t>(16u << e);
  std::vector<std::uint8_t> out(12 + 16 * tables.size(), 0);
  put32(out, 0, 0x00010000);
  put16(out, 4, n);
  put16(out, 6, n == 0 ? 0 : search);
  put16(out, 8, e);
  put16(out, 10, static_cast<std::uint16_t>(n == 0 ? 0 : 16 * n - search));
  std::size_t head_at = 0;
  bool has_head = false;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const Table& t = tables[i];
    const std::size_t rec = 12 + 16 * i;
    // Always a multiple of four: the directory's size is one, and each table is padded after it is
    // appended. The record keeps the length without padding.
    const std::size_t offset = out.size();
    std::memcpy(out.data() + rec, t.tag.data(), 4);
    put32(out, rec + 4, checksum(t.data));
    put32(out, rec + 8, static_cast<std::uint32_t>(offset));
    put32(out, rec + 12, static_cast<std::uint32_t>(t.data.size()));
    out.insert(out.end(), t.data.begin(), t.data.end());
    out.resize((out.size() + 3) / 4 * 4, 0);
    // The adjustment field fills bytes 8 to 11 of head, so a shorter table is left alone.
    if (std::memcmp(t.tag.data(), "head", 4) == 0 && t.data.size() >= 12) {
      has_head = true;
      head_at = offset;
    }
  }
  if (has_head) {
    // The field must be zero while the whole file is summed; the value then stored brings the
    // file's total to 0xB1B0AFBA. This has to come last, after all records and tables are in
    // place.
    put32(out, head_at + 8, 0);
    put32(out, head_at + 8, 0xB1B0AFBAu - checksum(out));
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, Error> subset(const ttf::Face& face, const std::set<std::uint16_t>& glyphs) {
  if (const std::uint8_t cls = embedding(face); cls != kEmbedAllowed)
    return std::unexpected(Error{Error::Kind::NotEmbeddable, cls, {}});
  const ttf::detail::OpenFace* of = ttf::detail::open_face(face.data, face.face_index);
  if (!of) return std::unexpected(table_error("font"));
  FT_Face f = of->face;
  std::optional<std::vector<std::uint8_t>> head = table(f, tag_of("head"));
  // 54 bytes cover the reads and writes below at offsets 8 and 50.
  if (!head || head->size() < 54) return std::unexpected(table_error("head"));
  const std::optional<std::vector<std::uint8_t>> maxp = table(f, tag_of("maxp"));
  if (!maxp) return std::unexpected(table_error("maxp"));
  const std::optional<std::vector<std::uint8_t>> glyf = table(f, tag_of("glyf"));
  if (!glyf) return std::unexpected(table_error("glyf"));
  const std::optional<std::vector<std::uint8_t>> loca = table(f, tag_of("loca"));
  if (!loca) return std::unexpected(table_error("loca"));
  if (maxp->size() < 6) return std::unexpected(table_error("maxp"));
  const std::size_t count = be16(maxp->data() + 4);
  const bool long_loca = be16(head->data() + 50) != 0;
  const std::optional<std::vector<std::uint32_t>> offsets = loca_offsets(*loca, long_loca, count, glyf->size());
  if (!offsets) return std::unexpected(table_error("loca"));

  // The bytes of glyph g: empty when its offsets run backwards.
  const auto data_of = [&](std::size_t g) -> std::span<const std::uint8_t> {
    const std::uint32_t a = (*offsets)[g];
    const std::uint32_t b = (*offsets)[g + 1];
    if (b <= a) return {};
    return std::span<const std::uint8_t>(glyf->data() + a, b - a);
  };

  // Glyph closure over composite components.
  std::vector<bool> kept(count, false);
  // Glyph 0, the missing-glyph shape, is kept even when the caller asks for nothing.
  std::vector<std::uint16_t> work{0};
  for (const std::uint16_t g : glyphs)
    if (g < count) work.push_back(g);
  while (!work.empty()) {
    const std::uint16_t g = work.back();
    work.pop_back();
    // Skipping glyphs already kept ends the walk when composites refer to each other in a circle.
    // The range test also covers glyph 0 in a font with no glyphs.
    if (g >= count || kept[g]) continue;
    kept[g] = true;
    const std::span<const std::uint8_t> d = data_of(g);
    // A negative contour count marks a composite; other glyphs name no components.
    if (d.size() < 2 || static_cast<std::int16_t>(be16(d.data())) >= 0) continue;
    // Component records start after the contour count and the four bounds, two bytes each.
    std::size_t pos = 10;
    for (int n = 0; n < 256; ++n) {
      // pos may have stepped past the end, so it is compared first; otherwise the unsigned
      // subtraction would wrap to a huge value.
      if (pos > d.size() || d.size() - pos < 4) break;
      const std::uint16_t flags = be16(d.data() + pos);
      const std::uint16_t component = be16(d.data() + pos + 2);
      if (component < count && !kept[component]) work.push_back(component);
      // A record is flags and glyph id (4 bytes), two arguments as bytes or words (2 or 4), then
      // an optional scale, x and y scale, or 2x2 matrix (2, 4 or 8). Flags 0x0063 give 8 + 4 = 12
      // bytes, and bit 0x0020 says another record follows.
      std::size_t len = (flags & 0x0001) ? 8 : 6;
      if (flags & 0x0008) {
        len += 2;
      } else if (flags & 0x0040) {
        len += 4;
      } else if (flags & 0x0080) {
        len += 8;
      }
      pos += len;
      if (!(flags & 0x0020)) break;
    }
  }

  // New glyf and loca: ids unchanged, glyphs not kept left empty.
  std::vector<std::uint8_t> new_glyf;
  std::vector<std::uint8_t> new_loca;
  new_loca.reserve(4 * (count + 1));
  for (std::size_t g = 0; g < count; ++g) {
    // Written before the skip tests so that each glyph id has an entry; a dropped glyph starts
    // where the next one does and so has length zero.
    append32(new_loca, static_cast<std::uint32_t>(new_glyf.size()));
    if (!kept[g]) continue;
    const std::span<const std::uint8_t> d = data_of(g);
    if (d.empty()) continue;
    // The 3 allows for the padding added below.
    if (new_glyf.size() + d.size() + 3 > kMaxBytes) return std::unexpected(Error{Error::Kind::TooLarge, 0, {}});
    // Composites can be copied unchanged because the component ids inside them still hold.
    new_glyf.insert(new_glyf.end(), d.begin(), d.end());
    new_glyf.resize((new_glyf.size() + 3) / 4 * 4, 0);
  }
  append32(new_loca, static_cast<std::uint32_t>(new_glyf.size()));

  // Cleared so that the directory checksum sfnt() takes of head is computed with a zero
  // adjustment. The format field is set to 1 because the new loca has four-byte entries, whatever
  // the source used.
  put32(*head, 8, 0);
  put16(*head, 50, 1);

  const auto named = [](const char (&t)[5], std::vector<std::uint8_t> data) {
    Table out;
    std::memcpy(out.tag.data(), t, 4);
    out.data = std::move(data);
    return out;
  };
  std::vector<Table> tables;
  tables.push_back(named("glyf", std::move(new_glyf)));
  tables.push_back(named("head", std::move(*head)));
  tables.push_back(named("loca", std::move(new_loca)));
  tables.push_back(named("maxp", *maxp));
  bool hhea = false;
  bool hmtx = false;
  // Copied whole: with glyph ids unchanged, the metrics still line up. The hinting tables may be
  // absent, but hhea and hmtx are required below.
  for (const char (*tag)[5] : {&"cvt ", &"fpgm", &"hhea", &"hmtx", &"prep"}) {
    std::optional<std::vector<std::uint8_t>> t = table(f, tag_of(*tag));
    if (!t) continue;
    hhea |= std::strcmp(*tag, "hhea") == 0;
    hmtx |= std::strcmp(*tag, "hmtx") == 0;
    tables.push_back(named(*tag, std::move(*t)));
  }
  if (!hhea || !hmtx) return std::unexpected(table_error("hhea/hmtx"));
  std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) {
    return std::memcmp(a.tag.data(), b.tag.data(), 4) < 0;
  });
  // The same size sfnt() will produce, worked out before anything is assembled: six tables take 12
  // + 96 = 108 bytes of directory plus their padded data.
  std::size_t total = 12 + 16 * tables.size();
  for (const Table& t : tables) total += (t.data.size() + 3) / 4 * 4;
  if (total > kMaxBytes) return std::unexpected(Error{Error::Kind::TooLarge, 0, {}});
  return sfnt(tables);
}

// [SECTION] Facts

double advance(const ttf::Face& face, std::uint16_t glyph) {
  const ttf::detail::OpenFace* of = ttf::detail::open_face(face.data, face.face_index);
  if (!of) return 0.0;
  FT_Fixed adv = 0;
  // The advance is read in unscaled font units and then multiplied by the face's scale. Failure
  // gives 0.0, which a caller cannot tell from a zero-width glyph.
  if (glyph >= of->face->num_glyphs || FT_Get_Advance(of->face, glyph, FT_LOAD_NO_SCALE, &adv) != 0) return 0.0;
  const double v = static_cast<double>(adv) * of->scale;
  return std::isfinite(v) ? v : 0.0;
}

namespace {

// The characters A-Z, a-z, 0-9 and '-' of a name record, at most 63.
std::string postscript_chars(const FT_SfntName& n) {
  std::string out;
  // These platforms store two-byte characters, high byte first. Only those with a zero high byte
  // are considered, so 00 41 00 2D gives "A-" while 01 41 is dropped. An odd last byte is ignored.
  const bool wide = n.platform_id == TT_PLATFORM_MICROSOFT || n.platform_id == TT_PLATFORM_APPLE_UNICODE;
  const FT_UInt step = wide ? 2 : 1;
  for (FT_UInt i = 0; i + step <= n.string_len && out.size() < 63; i += step) {
    if (wide && n.string[i] != 0) continue;
    const char c = static_cast<char>(n.string[i + step - 1]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') out.push_back(c);
  }
  return out;
}

bool is_english(const FT_SfntName& n) {
  // The low ten bits are the primary language, so 0x0409 and 0x0809 both count as English.
  return (n.platform_id == TT_PLATFORM_MICROSOFT && (n.language_id & 0x3FF) == 0x09) ||
         (n.platform_id == TT_PLATFORM_MACINTOSH && n.language_id == TT_MAC_LANGID_ENGLISH);
}

}  // namespace

std::optional<Info> info(const ttf::Face& face) {
  const ttf::detail::OpenFace* of = ttf::detail::open_face(face.data, face.face_index);
  if (!of) return std::nullopt;
  FT_Face f = of->face;
  const double k = of->scale;
  Info out;
  if (f->bbox.xMin == 0 && f->bbox.yMin == 0 && f->bbox.xMax == 0 && f->bbox.yMax == 0) {
    out.x_min = 0;
    out.y_min = -250;
    out.x_max = 1000;
    out.y_max = 1000;
  } else {
    out.x_min = finite_or(static_cast<double>(f->bbox.xMin) * k, 0.0);
    out.y_min = finite_or(static_cast<double>(f->bbox.yMin) * k, 0.0);
    out.x_max = finite_or(static_cast<double>(f->bbox.xMax) * k, 0.0);
    out.y_max = finite_or(static_cast<double>(f->bbox.yMax) * k, 0.0);
  }
  out.ascent = finite_or(static_cast<double>(f->ascender) * k, 0.0);
  out.descent = finite_or(static_cast<double>(f->descender) * k, 0.0);
  // An estimate, 648 for an ascent of 900, that stays unless the OS/2 table gives a height.
  // FreeType marks a missing table with version 0xFFFF, and the field exists only from version 2
  // on.
  out.cap_height = 0.72 * out.ascent;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF && os2->version >= 2 && os2->sCapHeight != 0)
    out.cap_height = static_cast<double>(os2->sCapHeight) * k;
  // The angle is 16.16 fixed point: -786432 becomes -12 degrees.
  if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST)))
    out.italic_angle = finite_or(static_cast<double>(post->italicAngle) / 65536.0, 0.0);

  std::optional<FT_SfntName> first;
  std::optional<FT_SfntName> english;
  const FT_UInt names = FT_Get_Sfnt_Name_Count(f);
  // Keeps the first PostScript name of any language and the first English one, which is preferred.
  for (FT_UInt i = 0; i < names; ++i) {
    FT_SfntName rec;
    if (FT_Get_Sfnt_Name(f, i, &rec) != 0 || rec.name_id != TT_NAME_ID_PS_NAME) continue;
    if (!first) first = rec;
    if (!english && is_english(rec)) english = rec;
  }
  if (english) {
    out.postscript_name = postscript_chars(*english);
  } else if (first) {
    out.postscript_name = postscript_chars(*first);
  }
  // Also reached when the chosen name has no permitted character; the result is therefore never
  // empty.
  if (out.postscript_name.empty()) out.postscript_name = "Font";
  return out;
}

}  // namespace kavrel::fonts::subset
