// Font subsets for PDF embedding: glyph closure over composites, the table
// set and file layout, embedding permissions, face facts, and hostile font
// bytes (bad loca offsets, composite loops, random damage).
#include "fonts/subset.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "test_fonts.hpp"
#include "tiny_font.hpp"

namespace kavrel::fonts {
namespace {
namespace KAVREL_UNITY_ID {

// Font files store numbers high byte first. Each byte is widened to uint32_t before the shift,
// since a promoted int could not hold a first byte of 0x80 or more moved up 24 bits. Bytes 00 01
// 00 02 give 65538.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// A table of a single-font file by its directory: nothing when absent.
std::optional<std::span<const std::uint8_t>> find_table(const std::vector<std::uint8_t>& font, const char* tag) {
  // The table count sits at byte 4 of the header. The 16-byte records start at byte 12 and hold
  // the tag, then the checksum at +4, the offset at +8 and the length at +12.
  const std::size_t n = be16(font.data() + 4);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* rec = font.data() + 12 + 16 * i;
    // Offset and length are used without a check, so the font must be well formed. The span is a
    // view into the vector and is valid only while that vector lives and keeps its buffer.
    if (std::memcmp(rec, tag, 4) == 0) return std::span<const std::uint8_t>(font.data() + be32(rec + 8), be32(rec + 12));
  }
  return std::nullopt;
}

// Lists the tags in directory order, so comparing with a sorted list also checks the order of the
// records.
std::vector<std::string> tags(const std::vector<std::uint8_t>& font) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < be16(font.data() + 4); ++i)
    out.emplace_back(reinterpret_cast<const char*>(font.data() + 12 + 16 * i), 4);
  return out;
}

// One square contour with the given side and no components.
test::TinyGlyph box(int size) { return test::TinyGlyph{0, 600, {{{0, 0}, {size, 0}, {size, size}, {0, size}}}, {}}; }

// Nine glyphs after .notdef; glyph 5 is a composite of glyphs 7 and 9.
test::TinyFont composite_font() {
  test::TinyFont f;
  f.cap_height = 700;
  // Glyph 0 is not in this vector, so glyphs[i - 1] is glyph i. The sides run from 110 to 190, all
  // different, so an outline stored under the wrong id shows up in a comparison.
  for (int i = 1; i <= 9; ++i) f.glyphs.push_back(box(100 + 10 * i));
  f.glyphs[4].contours.clear();
  f.glyphs[4].components = {7, 9};
  return f;
}

ttf::Face face_of(std::vector<std::uint8_t> bytes) { return ttf::Face{test::share(std::move(bytes)), 0}; }

// Glyph ids whose data is not empty in a subset's loca.
std::vector<std::size_t> non_empty_glyphs(const std::vector<std::uint8_t>& font) {
  // Reads 4-byte entries, so it suits only fonts with long offsets, which is what the subsets here
  // have. Glyph g lies between entries g and g + 1, and equal or falling entries count as empty.
  const auto loca = find_table(font, "loca");
  std::vector<std::size_t> out;
  for (std::size_t g = 0; g + 1 < loca->size() / 4; ++g)
    if (be32(loca->data() + 4 * (g + 1)) > be32(loca->data() + 4 * g)) out.push_back(g);
  return out;
}

// Compares contours and advance under the same glyph id in both faces, which relies on a subset
// keeping the original ids. A failing ASSERT leaves only this helper; the calling test goes on.
void expect_same_outline(const ttf::Face& a, const ttf::Face& b, std::uint32_t g) {
  const ttf::OutlineRef oa = ttf::outline(a, ttf::GlyphKey::glyph(g));
  const ttf::OutlineRef ob = ttf::outline(b, ttf::GlyphKey::glyph(g));
  ASSERT_TRUE(ob->face) << "subset does not open";
  ASSERT_EQ(oa->contours.size(), ob->contours.size()) << "glyph " << g;
  for (std::size_t c = 0; c < oa->contours.size(); ++c) EXPECT_EQ(oa->contours[c], ob->contours[c]) << "glyph " << g;
  EXPECT_EQ(oa->advance, ob->advance) << "glyph " << g;
}

TEST(Subset, KeepsRequestedGlyphsAndTheirComponents) {
  const ttf::Face face = face_of(test::build_font(composite_font()));
  // Glyph 5 pulls in 7 and 9, while 200 is dropped without an error. Ids are not renumbered: the
  // unrequested glyph 6 keeps its place but has no outline.
  const auto out = subset::subset(face, {5, 200});  // 200 is past the glyph count
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(non_empty_glyphs(*out), (std::vector<std::size_t>{5, 7, 9}));
  EXPECT_EQ(find_table(*out, "loca")->size(), 4u * 11);  // one entry per glyph plus one
  const ttf::Face sub = face_of(*out);
  ASSERT_EQ(ttf::faces(sub.data).size(), 1u);
  for (const std::uint32_t g : {5u, 7u, 9u}) expect_same_outline(face, sub, g);
  EXPECT_TRUE(ttf::outline(sub, ttf::GlyphKey::glyph(6))->contours.empty());
}

TEST(Subset, TableSetAndLayout) {
  test::TinyFont f = composite_font();
  f.short_loca = true;
  const auto six = subset::subset(face_of(test::build_font(f)), {1});
  ASSERT_TRUE(six);
  EXPECT_EQ(tags(*six), (std::vector<std::string>{"glyf", "head", "hhea", "hmtx", "loca", "maxp"}));
  // Byte 50 of head is the loca format: 0 for 16-bit entries, 1 for 32-bit ones. The source was
  // built with short entries, so the subset has to rewrite both loca and this field.
  EXPECT_EQ(be16(find_table(*six, "head")->data() + 50), 1);  // long offsets now
  EXPECT_EQ(non_empty_glyphs(*six), (std::vector<std::size_t>{1}));

  // The three hinting tables are carried over, but post is not: it is in the source and missing
  // from the expected list.
  f.extra = {{"cvt ", {0, 1}}, {"fpgm", {0xB0, 1, 0x2C}}, {"prep", {0xB0, 0}}, {"post", std::vector<std::uint8_t>(32, 0)}};
  f.family = "Tiny";
  const auto nine = subset::subset(face_of(test::build_font(f)), {1});
  ASSERT_TRUE(nine);
  EXPECT_EQ(tags(*nine),
            (std::vector<std::string>{"cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"}));
  EXPECT_EQ(std::vector<std::uint8_t>(find_table(*nine, "fpgm")->begin(), find_table(*nine, "fpgm")->end()),
            (std::vector<std::uint8_t>{0xB0, 1, 0x2C}));

  // Header fields, table checksums and the whole-file checksum.
  const std::vector<std::uint8_t>& file = *nine;
  EXPECT_EQ(be16(file.data() + 4), 9);
  // The search fields follow from the table count. For 9 tables the largest power of two is 8, so
  // the range is 16 * 8 = 128, the exponent is 3 and the remainder is 144 - 128 = 16.
  EXPECT_EQ(be16(file.data() + 6), 128);  // 16 * 2^3
  EXPECT_EQ(be16(file.data() + 8), 3);
  EXPECT_EQ(be16(file.data() + 10), 16 * 9 - 128);
  ASSERT_EQ(file.size() % 4, 0u);
  // The sum wraps modulo 2^32 on purpose. The adjustment in head is chosen so that all words of
  // the finished file add up to this fixed constant. The size check above keeps the last be32
  // inside the file.
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < file.size(); i += 4) sum += be32(file.data() + i);
  EXPECT_EQ(sum, 0xB1B0AFBAu);
  for (std::size_t i = 0; i < 9; ++i) {
    const std::uint8_t* rec = file.data() + 12 + 16 * i;
    // The directory checksum of head is taken with the adjustment field at zero, so summing the
    // finished bytes would not match it.
    if (std::memcmp(rec, "head", 4) == 0) continue;  // holds the adjustment
    const std::uint32_t off = be32(rec + 8);
    const std::uint32_t len = be32(rec + 12);
    std::uint32_t s = 0;
    // Checksums cover whole words, so the length is rounded up to a multiple of 4 and the padding
    // is included. The 3-byte fpgm is summed as 4 bytes.
    for (std::uint32_t j = 0; j < (len + 3) / 4 * 4; j += 4) s += be32(file.data() + off + j);
    EXPECT_EQ(s, be32(rec + 4)) << std::string(reinterpret_cast<const char*>(rec), 4);
  }
}

TEST(Subset, WithoutHorizontalMetricsNothingIsWritten) {
  // The font-file reader refuses such a face already; the subset must fail
  // either way rather than write a font without metrics.
  test::TinyFont f = composite_font();
  f.hmtx = false;
  const auto out = subset::subset(face_of(test::build_font(f)), {1});
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().table == "hhea/hmtx" || out.error().embedding == subset::kEmbedNotTrueType);
}

TEST(Subset, EmbeddingPermissions) {
  // Pairs of fsType bits and the expected class. Where bits combine, 0x0200 wins over 0x0002,
  // giving 3, and 0x0002 wins over 0x0100, giving 1. The bits 0x0004 and 0x0008 alone do not
  // forbid embedding.
  const std::pair<std::uint16_t, std::uint8_t> cases[] = {
      {0x0000, 0}, {0x0008, 0}, {0x0004, 0}, {0x0002, 1}, {0x0100, 2}, {0x0200, 3}, {0x0202, 3}, {0x0102, 1},
  };
  for (const auto& [fs_type, cls] : cases) {
    test::TinyFont f = composite_font();
    f.fs_type = fs_type;
    const ttf::Face face = face_of(test::build_font(f));
    EXPECT_EQ(subset::embedding(face), cls) << std::hex << fs_type;
    const auto out = subset::subset(face, {1});
    if (cls == 0) {
      EXPECT_TRUE(out) << std::hex << fs_type;
    } else {
      ASSERT_FALSE(out);
      // The outer parentheses keep the commas of the braced value from splitting the macro's
      // arguments.
      EXPECT_EQ(out.error(), (subset::Error{subset::Error::Kind::NotEmbeddable, cls, ""}));
    }
  }
  test::TinyFont no_os2 = composite_font();
  // Without a cap height the built font still gets class 0, while three bytes that form no font
  // get 4.
  no_os2.cap_height.reset();
  EXPECT_EQ(subset::embedding(face_of(test::build_font(no_os2))), 0);
  EXPECT_EQ(subset::embedding(face_of({1, 2, 3})), 4);

  const FontBytes cff = test::require_font(test::kNimbusSans);
  ASSERT_TRUE(cff);
  EXPECT_EQ(subset::embedding(ttf::Face{cff, 0}), 4);
  EXPECT_EQ(subset::subset(ttf::Face{cff, 0}, {1}).error().embedding, 4);
}

TEST(Subset, FaceFacts) {
  test::TinyFont f = composite_font();
  // The space, the plus and the exclamation mark are removed. PDF uses a plus to separate a subset
  // tag from the font name, so one inside the name would be ambiguous.
  f.postscript_name = "My Font+Bold!";
  const std::optional<subset::Info> i = subset::info(face_of(test::build_font(f)));
  ASSERT_TRUE(i);
  EXPECT_EQ(i->postscript_name, "MyFontBold");
  EXPECT_EQ(i->ascent, 800);
  EXPECT_EQ(i->descent, -200);
  EXPECT_EQ(i->cap_height, 700);
  // Nothing is left of this name after the removal, so the fixed fallback is used. With no cap
  // height given, it is estimated from the ascent: 0.72 * 800 = 576.
  f.postscript_name = "+++";
  f.cap_height.reset();
  const std::optional<subset::Info> j = subset::info(face_of(test::build_font(f)));
  ASSERT_TRUE(j);
  EXPECT_EQ(j->postscript_name, "Font");
  EXPECT_NEAR(j->cap_height, 0.72 * 800, 1e-9);
  EXPECT_FALSE(subset::info(face_of({0, 1})));
  EXPECT_EQ(subset::advance(face_of(test::build_font(f)), 3), 600);
  // An id past the last glyph gives an advance of 0, not an error.
  EXPECT_EQ(subset::advance(face_of(test::build_font(f)), 999), 0);

  const FontBytes dv = test::require_font(test::kDejaVuSans);
  ASSERT_TRUE(dv);
  const std::optional<subset::Info> d = subset::info(ttf::Face{dv, 0});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->postscript_name, "DejaVuSans");
  EXPECT_GT(d->ascent, 700);
  EXPECT_LT(d->descent, -100);
  EXPECT_LT(d->x_min, 0);
}

TEST(Subset, LocaOffsets) {
  // Short entries hold half the offset. 0, 5 and 3 become 0, 10 and 6, and 0xFFFF becomes 131070,
  // which is limited to the table length of 100. The fall from 10 to 6 is left for the caller to
  // handle.
  const std::vector<std::uint8_t> short_loca = {0, 0, 0, 5, 0, 3, 0xFF, 0xFF};
  EXPECT_EQ(subset::loca_offsets(short_loca, false, 3, 100), (std::vector<std::uint32_t>{0, 10, 6, 100}));
  // Four glyphs need five entries, or 10 bytes, and only 8 are there.
  EXPECT_FALSE(subset::loca_offsets(short_loca, false, 4, 100));
  const std::vector<std::uint8_t> long_loca = {0, 0, 0, 4, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(subset::loca_offsets(long_loca, true, 1, 64), (std::vector<std::uint32_t>{4, 64}));
  EXPECT_FALSE(subset::loca_offsets(long_loca, true, 2, 64));
}

TEST(Subset, DejaVuSubsetMatchesTheOriginal) {
  const FontBytes dv = test::require_font(test::kDejaVuSans);
  ASSERT_TRUE(dv);
  const ttf::Face face{dv, 0};
  std::set<std::uint16_t> wanted;
  for (std::uint16_t g = 30; g < 130; ++g) wanted.insert(g);
  wanted.insert(1200);
  const auto out = subset::subset(face, wanted);
  ASSERT_TRUE(out) << out.error().message();
  // Even with components added, about a hundred glyphs must take less than a quarter of the source
  // file.
  EXPECT_LT(out->size(), dv->size() / 4);
  const ttf::Face sub = face_of(*out);
  ASSERT_EQ(ttf::faces(sub.data).size(), 1u);
  for (const std::uint16_t g : wanted) expect_same_outline(face, sub, g);
  for (const std::size_t g : non_empty_glyphs(*out))  // components come along
    expect_same_outline(face, sub, static_cast<std::uint32_t>(g));
}

// [SECTION] Hostile font bytes

std::vector<std::uint8_t> with_loca(std::vector<std::uint8_t> font, const std::vector<std::uint32_t>& entries) {
  const auto loca = find_table(font, "loca");
  // The font is a by-value copy, so the caller's bytes stay as they were. The position is taken
  // within that copy and entries are overwritten in place, four bytes each, so the font must use
  // long offsets. Checksums are not updated.
  const std::size_t at = static_cast<std::size_t>(loca->data() - font.data());
  for (std::size_t i = 0; i < entries.size() && 4 * i + 4 <= loca->size(); ++i) {
    font[at + 4 * i] = static_cast<std::uint8_t>(entries[i] >> 24);
    font[at + 4 * i + 1] = static_cast<std::uint8_t>(entries[i] >> 16);
    font[at + 4 * i + 2] = static_cast<std::uint8_t>(entries[i] >> 8);
    font[at + 4 * i + 3] = static_cast<std::uint8_t>(entries[i]);
  }
  return font;
}

TEST(SubsetHostile, BackwardsAndOversizedLocaOffsetsStayInsideGlyf) {
  const std::vector<std::uint8_t> font = test::build_font(composite_font());
  const auto glyf = find_table(font, "glyf");
  const std::vector<std::uint8_t> original(glyf->begin(), glyf->end());
  const auto loca = find_table(font, "loca");
  std::vector<std::uint32_t> e;
  for (std::size_t i = 0; i < loca->size() / 4; ++i) e.push_back(be32(loca->data() + 4 * i));
  // Glyph 1 runs backwards; glyph 2 runs to an offset far past the table
  // (limited to its end), so glyph 3 starts there and runs backwards too.
  e[2] = e[1] > 4 ? e[1] - 4 : 0;
  e[3] = 0xFFFFFFF0u;
  const auto out = subset::subset(face_of(with_loca(font, e)), {1, 2, 3, 4});
  ASSERT_TRUE(out) << out.error().message();
  // Glyphs 1 and 3 run backwards and become empty instead of failing the whole subset. Glyph 4 has
  // intact entries and is kept.
  EXPECT_EQ(non_empty_glyphs(*out), (std::vector<std::size_t>{2, 4}));
  // Glyph 2 is the rest of the table from its start, byte for byte.
  const auto new_glyf = find_table(*out, "glyf");
  const auto new_loca = find_table(*out, "loca");
  const std::uint32_t a = be32(new_loca->data() + 8);
  // Checked first so that the comparison below cannot run past the new table. The table may be
  // longer, since glyph 4 follows.
  ASSERT_GE(new_glyf->size(), a + (original.size() - e[2]));
  EXPECT_TRUE(std::equal(original.begin() + e[2], original.end(), new_glyf->begin() + a));
}

TEST(SubsetHostile, OverlappingGlyphsCannotBlowUpTheOutput) {
  // Every even glyph claims the whole glyf table (40 KB): a thousand of
  // them would make 40 MB.
  test::TinyFont f;
  std::vector<std::pair<int, int>> ring;
  for (int i = 0; i < 8000; ++i) ring.emplace_back(i % 1000, i / 8);
  f.glyphs.push_back(test::TinyGlyph{0, 500, {ring}});
  for (int i = 0; i < 2000; ++i) f.glyphs.push_back(box(100));
  const std::vector<std::uint8_t> font = test::build_font(f);
  const std::size_t glyf_len = find_table(font, "glyf")->size();
  ASSERT_GT(glyf_len, 33'000u);
  std::vector<std::uint32_t> e(2003);
  // Entries alternate between 0 and the table length. An even glyph thus spans the whole table and
  // an odd one runs backwards and is empty. Ids 0 to 2001 hold 1,001 even ones, over 33 MB in
  // total.
  for (std::size_t i = 0; i < e.size(); ++i) e[i] = i % 2 ? static_cast<std::uint32_t>(glyf_len) : 0;
  std::set<std::uint16_t> all;
  for (std::uint16_t g = 0; g < 2002; ++g) all.insert(g);
  const auto out = subset::subset(face_of(with_loca(font, e)), all);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind, subset::Error::Kind::TooLarge);
}

TEST(SubsetHostile, CompositeLoopsEnd) {
  test::TinyFont f = composite_font();
  f.glyphs[5].contours.clear();
  f.glyphs[5].components = {6, 5, 6};  // glyph 6 uses itself and glyph 5
  // From 5 the closure reaches 6 and 7, and from 6 it meets only 5 and 6 again. It ends because a
  // glyph already collected is not followed twice. Glyph 9 is no longer used by 5 and stays out.
  f.glyphs[4].components = {6, 7};
  const auto out = subset::subset(face_of(test::build_font(f)), {5});
  ASSERT_TRUE(out);
  EXPECT_EQ(non_empty_glyphs(*out), (std::vector<std::size_t>{5, 6, 7}));
}

TEST(SubsetHostile, GlyphCountBeyondLocaFailsWithLoca) {
  std::vector<std::uint8_t> font = test::build_font(composite_font());
  const auto maxp = find_table(font, "maxp");
  // Byte 4 of maxp is the high byte of the glyph count. The low byte stays 10, so the count
  // becomes 0x7F0A, or 32,522, while loca still has 11 entries.
  const std::size_t at = static_cast<std::size_t>(maxp->data() - font.data()) + 4;
  font[at] = 0x7F;  // 32,000 glyphs claimed
  const auto out = subset::subset(face_of(font), {1});
  // FreeType may refuse the face itself; either way nothing is read past loca.
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().table == "loca" || out.error().kind == subset::Error::Kind::NotEmbeddable)
      << out.error().message();
}

TEST(SubsetHostile, RandomDamageNeverReadsOutOfBounds) {
  std::vector<std::uint8_t> seed = test::build_font(composite_font());
  // The fixed seed repeats the same damage on each run. Plain remainders are used because the
  // results of the standard distributions may differ between libraries.
  std::mt19937 rng(1234);
  int opened = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> bytes = seed;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % bytes.size();
      switch (rng() % 4) {
        case 0: bytes[at] = static_cast<std::uint8_t>(rng()); break;
        case 1: bytes[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
        case 2: bytes[at] = 0xFF; break;
        // Cuts the file but keeps at least the 12 header bytes, so a later edit never takes a
        // remainder by zero.
        case 3: bytes.resize(std::max<std::size_t>(12, at)); break;
      }
    }
    // The results of the next three calls are dropped, since they only have to return without a
    // bad read.
    const ttf::Face face = face_of(std::move(bytes));
    (void)subset::embedding(face);
    (void)subset::info(face);
    (void)subset::advance(face, static_cast<std::uint16_t>(rng() % 12));
    // The built font has ids 0 to 9, so 10 and 11 also test ids past the end. Two equal draws
    // leave one id in the set.
    std::set<std::uint16_t> wanted{static_cast<std::uint16_t>(rng() % 12), static_cast<std::uint16_t>(rng() % 12)};
    const auto out = subset::subset(face, wanted);
    // Refusing a damaged font is a valid outcome. Only accepted ones go on to the size limit and
    // to having their outlines read back.
    if (!out) continue;
    ++opened;
    ASSERT_LE(out->size(), subset::kMaxBytes);
    const ttf::Face sub = face_of(*out);
    for (const std::uint16_t g : wanted) (void)ttf::outline(sub, ttf::GlyphKey::glyph(g));
  }
  EXPECT_GT(opened, 100);  // the damage left many fonts usable
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::fonts
