// Faces of font files through FreeType: per-thread handles, the faces of a
// file, name records, character-map and GSUB queries, name normalisation.
#include "fonts/ttf.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include "base/utf8.hpp"
#include "fonts/ft_face.hpp"

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_IDS_H
#include FT_SFNT_NAMES_H
#include FT_OUTLINE_H

namespace kavrel::fonts::ttf {

namespace detail {
namespace {

// FreeType reads the upper 16 bits of a face index as a named instance.
constexpr std::uint32_t kMaxFaceIndex = 0xFFFF;
// Slots per thread; each one can keep a font's bytes alive after its other holders have dropped
// them.
constexpr std::size_t kThreadFaces = 8;

// Tries the OS/2 cap height, then the top of the glyph for 'H', then 0.72 of the ascender, and
// settles for 1. With 2048 units per em the scale is 1000/2048, so a cap height of 1434 gives
// about 700. Each result is at least 1, so callers can divide by it.
double reference_height(FT_Face face, double scale) {
  const auto accept = [](double v) { return std::isfinite(v) && v > 0; };
  // The sCapHeight field exists from OS/2 version 2 on, and FreeType uses version 0xFFFF to mark a
  // missing table.
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF && os2->version >= 2) {
    const double cap = os2->sCapHeight * scale;
    if (accept(cap)) return std::max(cap, 1.0);
  }
  if (const FT_UInt h = FT_Get_Char_Index(face, 'H'); h != 0) {
    // FT_LOAD_NO_SCALE leaves the outline in font units, which is what scale expects.
    if (FT_Load_Glyph(face, h, FT_LOAD_NO_SCALE) == 0 &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0) {
      FT_BBox box;
      FT_Outline_Get_CBox(&face->glyph->outline, &box);
      const double top = static_cast<double>(box.yMax) * scale;
      if (accept(top)) return std::max(top, 1.0);
    }
  }
  const double asc = 0.72 * (face->ascender * scale);
  if (accept(asc)) return std::max(asc, 1.0);
  return 1.0;
}

// A small round-robin cache of open faces with a FreeType library of its own, one per thread, so
// no lock is needed around FreeType calls. Failed opens take a slot too, with ok false, so asking
// again for a bad face does not parse it again while the slot lasts.
struct ThreadFaces {
  struct Entry {
    FontBytes data;  // keeps the bytes FreeType reads alive
    std::uint32_t index = 0;
    OpenFace open;
    bool ok = false;
  };

  FT_Library lib = nullptr;
  std::array<Entry, kThreadFaces> entries;
  std::size_t next = 0;  // slot replaced on the next miss

  ThreadFaces() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~ThreadFaces() {
    // Faces belong to the library, so they are closed before it.
    for (Entry& e : entries)
      if (e.open.face) FT_Done_Face(e.open.face);
    if (lib) FT_Done_FreeType(lib);
  }
  ThreadFaces(const ThreadFaces&) = delete;
  ThreadFaces& operator=(const ThreadFaces&) = delete;

  // The returned pointer refers into a slot. It is good on this thread only, and until enough
  // misses bring next round to that slot again, so callers fetch it anew rather than keep it.
  const OpenFace* get(const FontBytes& data, std::uint32_t index) {
    for (const Entry& e : entries)
      if (e.data.get() == data.get() && e.index == index) return e.ok ? &e.open : nullptr;
    Entry& e = entries[next];
    next = (next + 1) % entries.size();
    // The old face is closed before the assignment below drops its data, since FreeType may still
    // read those bytes until then.
    if (e.open.face) FT_Done_Face(e.open.face);
    e = Entry{data, index, OpenFace{}, false};
    FT_Face face = nullptr;
    if (!lib || index > kMaxFaceIndex || data->empty() ||
        FT_New_Memory_Face(lib, data->data(), static_cast<FT_Long>(data->size()),
                           static_cast<FT_Long>(index), &face) != 0) {
      return nullptr;
    }
    // Stored before the format test so that a rejected face is still closed when its slot is
    // reused or the thread ends.
    e.open.face = face;
    if (!FT_IS_SFNT(face) || !FT_IS_SCALABLE(face)) return nullptr;
    e.open.scale = 1000.0 / std::max<double>(face->units_per_EM, 1.0);
    e.open.ref_height = reference_height(face, e.open.scale);
    e.ok = true;
    return &e.open;
  }
};

ThreadFaces& thread_faces() {
  thread_local ThreadFaces faces;
  return faces;
}

}  // namespace

const OpenFace* open_face(const FontBytes& data, std::uint32_t index) {
  if (!data) return nullptr;
  return thread_faces().get(data, index);
}

FT_Library thread_library() { return thread_faces().lib; }

}  // namespace detail

// [SECTION] Faces of a file

namespace {

std::uint32_t be32(const std::uint8_t* p) noexcept {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

std::uint16_t be16(const std::uint8_t* p) noexcept {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// Opens and closes one face without touching the thread's face slots.
bool face_opens(const FontBytes& data, std::uint32_t index) {
  FT_Library lib = detail::thread_library();
  if (!lib) return false;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, data->data(), static_cast<FT_Long>(data->size()),
                         static_cast<FT_Long>(index), &face) != 0)
    return false;
  const bool ok = FT_IS_SFNT(face) && FT_IS_SCALABLE(face);
  FT_Done_Face(face);
  return ok;
}

}  // namespace

std::vector<Face> faces(const FontBytes& data) {
  std::vector<Face> out;
  if (!data || data->size() < 12) return out;
  const std::uint8_t* p = data->data();
  if (p[0] == 't' && p[1] == 't' && p[2] == 'c' && p[3] == 'f') {
    // The count follows the tag and version, and the 4-byte offsets start at byte 12: a count of 5
    // needs 32 bytes. A count that does not fit gives no faces. The sum is done in 64 bits so that
    // a huge count cannot wrap.
    std::uint64_t n = be32(p + 8);
    if (12 + 4 * n > data->size()) n = 0;
    n = std::min<std::uint64_t>(n, 32);
    // Faces that do not open are left out, but the others keep their index in the collection, so a
    // position in the result may differ from face_index.
    for (std::uint32_t i = 0; i < n; ++i)
      if (face_opens(data, i)) out.push_back(Face{data, i});
    return out;
  }
  if (face_opens(data, 0)) out.push_back(Face{data, 0});
  return out;
}

// [SECTION] Names

namespace {

std::string decode_utf16be(const FT_Byte* s, FT_UInt len) {
  std::string out;
  // A trailing odd byte is ignored.
  for (FT_UInt i = 0; i + 1 < len; i += 2) {
    char32_t u = static_cast<char32_t>((s[i] << 8) | s[i + 1]);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < len) {
      const char32_t lo = static_cast<char32_t>((s[i + 2] << 8) | s[i + 3]);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    utf8_append(out, u);  // a lone surrogate becomes U+FFFD
  }
  return out;
}

std::string decode_mac_roman(const FT_Byte* s, FT_UInt len) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* conv = ucnv_open("macintosh", &err);
  if (U_FAILURE(err)) return {};
  icu::UnicodeString u(reinterpret_cast<const char*>(s), static_cast<int32_t>(len), conv, err);
  ucnv_close(conv);
  if (U_FAILURE(err)) return {};
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Record strings carry a length and no terminator. Other encodings give an empty string, which
// names() still lists.
std::string decode_name(const FT_SfntName& n) {
  if (!n.string) return {};
  if (n.platform_id == TT_PLATFORM_APPLE_UNICODE) return decode_utf16be(n.string, n.string_len);
  if (n.platform_id == TT_PLATFORM_MICROSOFT &&
      (n.encoding_id == TT_MS_ID_SYMBOL_CS || n.encoding_id == TT_MS_ID_UNICODE_CS ||
       n.encoding_id == TT_MS_ID_UCS_4))
    return decode_utf16be(n.string, n.string_len);
  if (n.platform_id == TT_PLATFORM_MACINTOSH && n.encoding_id == TT_MAC_ID_ROMAN)
    return decode_mac_roman(n.string, n.string_len);
  return {};
}

}  // namespace

std::vector<std::string> Face::names() const {
  std::vector<std::string> out;
  const detail::OpenFace* of = detail::open_face(data, face_index);
  if (!of) return out;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(of->face);
  // One pass over the records per name id gives the promised order, whatever order the font stores
  // them in.
  for (const FT_UShort id : {TT_NAME_ID_FONT_FAMILY, TT_NAME_ID_TYPOGRAPHIC_FAMILY,
                             TT_NAME_ID_FULL_NAME}) {
    for (FT_UInt i = 0; i < count; ++i) {
      FT_SfntName rec;
      if (FT_Get_Sfnt_Name(of->face, i, &rec) != 0 || rec.name_id != id) continue;
      out.push_back(norm(decode_name(rec)));
    }
  }
  return out;
}

std::string norm(std::string_view name) {
  std::string kept;
  kept.reserve(name.size());
  // Dropping single bytes cannot split a character, as these ASCII values never occur inside a
  // multi-byte UTF-8 sequence. "DejaVu Sans-Bold" ends up as "dejavusansbold".
  for (const char c : name)
    if (c != ' ' && c != '-' && c != '_') kept.push_back(c);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(kept.data(),
                                                                      static_cast<int32_t>(kept.size())));
  // The root locale keeps the keys independent of the user's language; under Turkish rules "I"
  // would lower to a dotless i.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// [SECTION] Character map and GSUB

bool Face::has_glyph(char32_t c) const {
  const detail::OpenFace* of = detail::open_face(data, face_index);
  if (!of || c > 0x10FFFF || !of->face->charmap) return false;
  return FT_Get_Char_Index(of->face, c) != 0;
}

bool Face::has_joining_features() const {
  const detail::OpenFace* of = detail::open_face(data, face_index);
  if (!of) return false;
  constexpr FT_ULong kGsub = FT_MAKE_TAG('G', 'S', 'U', 'B');
  FT_ULong len = 0;
  // With a null buffer and length 0, FreeType only reports the table's size. The 10 bytes cover
  // the GSUB header, whose feature list offset is at byte 6.
  if (FT_Load_Sfnt_Table(of->face, kGsub, 0, nullptr, &len) != 0 || len < 10) return false;
  std::vector<std::uint8_t> t(len);
  if (FT_Load_Sfnt_Table(of->face, kGsub, 0, t.data(), &len) != 0) return false;
  const std::size_t off = be16(t.data() + 6);
  if (off == 0 || off > t.size() || t.size() - off < 2) return false;
  const std::size_t n = be16(t.data() + off);
  // The list is a 2-byte count and then 6-byte records, a 4-byte tag and an offset, so 3 features
  // need 20 bytes. Testing this once keeps every read in the loop inside the table.
  if (2 + 6 * n > t.size() - off) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* r = t.data() + off + 2 + 6 * i;
    const std::string_view tag(reinterpret_cast<const char*>(r), 4);
    if (tag == "init" || tag == "medi" || tag == "fina") return true;
  }
  return false;
}

}  // namespace kavrel::fonts::ttf
