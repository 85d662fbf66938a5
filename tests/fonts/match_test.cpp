// Font matching (name keys, direct file names, the family search, the
// remembered outcomes), the font preferences, and per-character fallback
// faces (user list, script files, the general search and its budget).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/utf8.hpp"
#include "fonts/shaped.hpp"
#include "fonts/ttf.hpp"
#include "temp_dir.hpp"
#include "test_fonts.hpp"
#include "tiny_font.hpp"

namespace kavrel::fonts {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;
using test::TempDir;

// Builds a database of its own for one folder. With that folder as the sole root, the fonts
// installed on the machine cannot change the outcome, and the scan is already done on return, so a
// test can look straight at the loaded files and caches. Files must be put into the folder before
// this call.
ttf::Db db_over(const fs::path& root) {
  ttf::Db db;
  db.roots = {root};
  db.ensure_scanned();
  return db;
}

// [SECTION] Names

TEST(MatchNames, Keys) {
  // The extension cases fit one pass in the order ttf, otf, ttc, otc: "x.otc.ttc.otf.ttf" loses
  // all four, while "font.ttf.otf" loses .otf after the turn of .ttf has passed and so keeps its
  // .ttf. A repeated .ttf goes completely. The last case shows that a letter outside ASCII keeps
  // its case.
  const std::pair<const char*, const char*> cases[] = {
      {"ARIAL.TTF", "arial"},         {"Font.ttf.ttf", "font"}, {"font.ttf.otf", "font.ttf"},
      {"  Arial Narrow ", "arial narrow"}, {".ttf", ""},         {"x.otc.ttc.otf.ttf", "x"},
      {"\u00C9CRIT.ttf", "\u00C9crit"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ttf::name_key(in), want) << in;
}

// These two functions give the scores that order candidate files. The penalty counts style words
// in the first name that the wanted name does not have itself, and the prefix breaks ties.
TEST(MatchNames, PenaltyAndPrefix) {
  EXPECT_EQ(ttf::weight_penalty("HelveticaNeue-Bold", "helveticaneue"), 1u);
  // "lt" is not one of the style words, so a name ending in it stays level with the plain name.
  EXPECT_EQ(ttf::weight_penalty("helveticaneuelt", "helveticaneue"), 0u);
  EXPECT_EQ(ttf::weight_penalty("Foo SemiBold", ""), 2u);  // semibold and bold
  // "semi" alone does not count, so only "condensed" is charged here.
  EXPECT_EQ(ttf::weight_penalty("foosemicondensed", ""), 1u);
  // A style word that was asked for costs nothing, otherwise a request for a bold face would rank
  // its own file down.
  EXPECT_EQ(ttf::weight_penalty("futurabold", "futurabold"), 0u);
  // The eleven are thin, light, medium, semibold, the bold inside it, black, heavy, italic,
  // oblique, mono and condensed.
  EXPECT_EQ(ttf::weight_penalty("thinlightmediumsemiboldblackheavyitalicobliquemonocondensed", ""), 11u);
  EXPECT_EQ(ttf::common_prefix("helveticaneue-bold", "helveticaneue"), 13u);
  // The first two characters agree and take three bytes in UTF-8, so a count of bytes would give
  // 3.
  EXPECT_EQ(ttf::common_prefix("\u00E9t\u00E9", "\u00E9te"), 2u);  // counts characters
  EXPECT_EQ(ttf::common_prefix("", "abc"), 0u);
}

TEST(Prefs, CleanAndSplit) {
  // A name that is just a dot counts as empty once trimmed, which gives the user a visible way to
  // say "none".
  EXPECT_EQ(ttf::clean_name("  .  "), "");
  EXPECT_EQ(ttf::clean_name(" Arial "), "Arial");
  EXPECT_EQ(ttf::clean_name(std::string(300, 'x')), std::string(255, 'x'));
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "\u00E9";
  // The limit of 255 is in characters: this result is 510 bytes long, and a cut by bytes could
  // split a character.
  EXPECT_EQ(utf8_length(ttf::clean_name(wide)), 255u);
  // Both ';' and ',' separate names, and the empty entries between doubled separators are dropped.
  EXPECT_EQ(ttf::split_list("a;b,,c;;"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ttf::split_list("Noto Sans; DejaVu Sans, ."), (std::vector<std::string>{"Noto Sans", "DejaVu Sans"}));
  std::string seventeen;
  for (int i = 0; i < 17; ++i) seventeen += "f" + std::to_string(i) + ";";
  const std::vector<std::string> names = ttf::split_list(seventeen);
  ASSERT_EQ(names.size(), 16u);
  // Past 16 names the rest is dropped from the end, so the names the user put first survive.
  EXPECT_EQ(names.back(), "f15");
}

TEST(Prefs, StartValuesFromTheEnvironment) {
  // A null pointer is what getenv returns for a variable that is not set, and it must act like an
  // empty value.
  EXPECT_EQ(ttf::prefs_from(nullptr, nullptr).font_alt, "");
  EXPECT_TRUE(ttf::prefs_from(nullptr, nullptr).fallback_names.empty());
  EXPECT_EQ(ttf::prefs_from(" . ", "a;b,,c;;").font_alt, "");
  EXPECT_EQ(ttf::prefs_from("Arial", "a;b,,c;;").fallback_names.size(), 3u);
  // The literal is split after \xFF because a hex escape takes as many hex digits as follow, and
  // the 'a' of "al" would become part of it.
  EXPECT_EQ(ttf::prefs_from("Ari\xFF" "al", "x\xFE").font_alt, "");  // not UTF-8: empty
  EXPECT_TRUE(ttf::prefs_from("Arial", "x\xFE").fallback_names.empty());
}

TEST(Prefs, SetAndRead) {
  ttf::set_fallback_fonts("Noto Sans;DejaVu Sans");
  // The list is read back from the parsed names, so it comes out joined by ", " whichever
  // separator was typed.
  EXPECT_EQ(ttf::fallback_fonts(), "Noto Sans, DejaVu Sans");
  ttf::set_fallback_fonts("");
  EXPECT_EQ(ttf::fallback_fonts(), "");
  ttf::set_font_alt("  Arial  ");
  EXPECT_EQ(ttf::font_alt(), "Arial");
  ttf::set_font_alt(".");
  EXPECT_EQ(ttf::font_alt(), "");
}

// [SECTION] Matching

TEST(Match, DirectFileNamesComeFirst) {
  // The probe checks that the font is present before links to it are made; its bytes are not
  // compared later.
  const FontBytes probe = test::require_font(test::kDejaVuSans);
  ASSERT_TRUE(probe);
  TempDir dir;
  dir.link("arial.ttf", test::kDejaVuSans);
  dir.link("Arial Bold.ttf", test::kDejaVuSansBold);
  // The links carry names that do not fit their contents, so a hit here can only come from the
  // file name. This one is a decoy that must not win over the exact key "arial bold".
  dir.link("arialbd.ttf", test::kDejaVuSansMono);
  dir.link("ArialNarrow-Regular.ttf", test::kDejaVuSansMono);
  ttf::Db db = db_over(dir.path());
  const std::optional<ttf::Face> bold = db.find_key("arial bold");
  ASSERT_TRUE(bold);
  // Comparing pointers with the entry in loaded shows which file answered, as that map is keyed by
  // file key.
  EXPECT_EQ(bold->data.get(), db.loaded.at("arial bold").get());
  const std::optional<ttf::Face> narrow = db.find_key("arial narrow");  // via "arialnarrow-regular"
  ASSERT_TRUE(narrow);
  EXPECT_EQ(narrow->data.get(), db.loaded.at("arialnarrow-regular").get());
  // Remembered: a deleted file keeps answering, a miss stays a miss.
  fs::remove(dir.path() / "Arial Bold.ttf");
  EXPECT_EQ(db.find_key("arial bold")->data.get(), bold->data.get());
  EXPECT_FALSE(db.find_key("nosuchfont"));
  // A miss is stored as a key with an empty value, which is why the test checks both that the key
  // is there and that it holds no face.
  ASSERT_EQ(db.family_cache.count("nosuchfont"), 1u);
  EXPECT_FALSE(db.family_cache.at("nosuchfont"));
}

TEST(Match, FamilySearchOrdersByStyleWordsThenPrefix) {
  const FontBytes probe = test::require_font(test::kDejaVuSans);
  ASSERT_TRUE(probe);
  TempDir dir;
  // Family names inside the files: "DejaVu Sans" and "DejaVu Sans" (bold).
  dir.link("DejaVuSans-Bold.ttf", test::kDejaVuSansBold);
  // Ranked first: no penalty and a shared prefix of 10 characters, "dejavusans". DejaVuOther has
  // no penalty either but shares just the 6 of "dejavu".
  dir.link("DejaVuSansLt.ttf", test::kDejaVuSans);
  dir.link("DejaVuOther.ttf", test::kDejaVuSansMono);
  ttf::Db db = db_over(dir.path());
  const std::optional<ttf::Face> f = db.find_key("dejavu sans");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->data.get(), db.loaded.at("dejavusanslt").get());
  EXPECT_EQ(db.loaded.count("dejavusans-bold"), 0u);  // penalty 1: never opened
  // "Regular" appended to a face name also matches.
  ttf::Db db2 = db_over(dir.path());
  // A fresh database is used so that nothing remembered by the first one can answer.
  EXPECT_TRUE(db2.find_key("dejavu sans regular"));
  // Short names skip the family search.
  EXPECT_FALSE(db2.find_key("deja"));
  // The one file was loaded for the request before, so the short name opened nothing.
  EXPECT_EQ(db2.loaded.size(), 1u);
}

TEST(Match, FamilySearchOpensAtMostSixFiles) {
  const FontBytes probe = test::require_font(test::kDejaVuSans);
  ASSERT_TRUE(probe);
  TempDir dir;
  // The file names share the whole wanted name, but the family inside is DejaVu Sans Mono, so each
  // opened candidate fails and the search runs on until its limit of six.
  for (int i = 0; i < 8; ++i) dir.link("wantedname" + std::to_string(i) + ".ttf", test::kDejaVuSansMono);
  ttf::Db db = db_over(dir.path());
  EXPECT_FALSE(db.find_key("wantedname"));
  EXPECT_EQ(db.loaded.size(), 6u);
  EXPECT_EQ(db.loaded.count("wantedname6"), 0u);  // keys ascending after equal scores
}

TEST(Match, StrokeFontNamesNeverMatch) {
  // Covers blank names, a name that is empty without its extension, and stroke font names with and
  // without .shx or in capitals.
  for (const char* name : {"", "   ", ".ttf", "simplex", "ROMANS", "txt", "isocp.shx", "Kavrel Stroke"})
    EXPECT_TRUE(ttf::find(name).is_stroke()) << name;
}

TEST(Match, ResolveAppliesTheSubstitutionFont) {
  const FontBytes probe = test::require_font(test::kDejaVuSans);
  ASSERT_TRUE(probe);
  // The substitution font is process-wide state. It is cleared here and again at the end so that
  // the result does not depend on which tests ran before, nor affect those that follow.
  ttf::set_font_alt("");
  EXPECT_TRUE(TextFont::resolve("simplex").is_stroke());
  EXPECT_TRUE(TextFont::resolve("No Such Font At All").is_stroke());
  const TextFont direct = TextFont::resolve("DejaVu Sans");
  ASSERT_FALSE(direct.is_stroke());
  ttf::set_font_alt("DejaVu Sans");
  EXPECT_EQ(TextFont::resolve("simplex").data.get(), direct.data.get());
  EXPECT_EQ(TextFont::resolve("No Such Font At All").data.get(), direct.data.get());
  // The built-in stroke font asked for by its own name, and a blank name, stay stroke even while a
  // substitution font is set.
  EXPECT_TRUE(TextFont::resolve("Kavrel Stroke").is_stroke());
  EXPECT_TRUE(TextFont::resolve("  ").is_stroke());
  ttf::set_font_alt("");
}

// [SECTION] Fallback faces

TEST(Fallback, ExcludedCharactersGetNothing) {
  // White space, control characters, private use characters and noncharacters: no other font can
  // be expected to give these a meaningful glyph, so the search is skipped.
  for (const char32_t c : {U' ', U'\t', U'\u00A0', U'\u0007', U'\u0085', U'\uE000', U'\uF8FF', U'\uFFFE',
                           U'\U0010FFFD', U'\U0001FFFF'})
    EXPECT_FALSE(ttf::fallback_for(c)) << std::hex << int(c);
}

TEST(Fallback, ScriptFilesOrderedByStyleWordsFirst) {
  const FontBytes probe = test::require_font(test::kDejaVuSans);
  ASSERT_TRUE(probe);
  TempDir dir;
  dir.link("amiri.ttf", test::kDejaVuSans);
  dir.link("vazirmatn-bold.ttf", test::kDejaVuSansBold);
  ttf::Db db = db_over(dir.path());
  const std::optional<ttf::Face> f = db.fallback_face(0x0628);
  ASSERT_TRUE(f);
  // U+0628 is an Arabic letter. Both files are candidates for it, and "bold" costs the second one
  // a penalty point, so amiri is tried first.
  EXPECT_EQ(f->data.get(), db.loaded.at("amiri").get());
  ASSERT_EQ(db.char_cache.count(0x0628), 1u);
  EXPECT_EQ(db.char_cache.at(0x0628), std::optional<std::size_t>(0));
  // The second answer comes from the cache: no further file is read.
  const std::size_t loaded = db.loaded.size();
  EXPECT_EQ(db.fallback_face(0x0628)->data.get(), f->data.get());
  EXPECT_EQ(db.loaded.size(), loaded);
}

TEST(Fallback, GeneralListOrder) {
  TempDir dir;
  for (const char* name : {"zzz.ttf", "arialuni.ttf", "NotoSansCJK-Regular.ttc", "notosanscjk-bold.ttc",
                           "DejaVuSans.ttf", "aaa-bold.ttf"})
    dir.file(name);
  ttf::Db db = db_over(dir.path());
  // Known names come first in a fixed order, with the penalty deciding inside a group: the bold
  // CJK file still precedes arialuni. The remaining files go by penalty before name, so zzz
  // precedes aaa-bold. The files are empty, as ranking looks at names alone.
  EXPECT_EQ(db.rank_fallback(), (std::vector<std::string>{"notosanscjk-regular", "notosanscjk-bold",
                                                           "arialuni", "dejavusans", "zzz", "aaa-bold"}));
}

TEST(Fallback, GeneralSearchStopsAfterItsFileBudget) {
  TempDir dir;
  const std::vector<std::uint8_t> tiny = test::build_font({});
  for (int i = 0; i < 30; ++i) dir.file("f" + std::to_string(100 + i) + ".ttf", std::string(tiny.begin(), tiny.end()));
  ttf::Db db = db_over(dir.path());
  EXPECT_FALSE(db.fallback_face(U'A'));
  EXPECT_EQ(db.fallback_files, 24u);
  EXPECT_EQ(db.fallback_next, 24u);
  EXPECT_EQ(db.fallback_faces.size(), 24u);
  // The budget belongs to the database, not to one character: 'A' used up all 24 files, so 'B' can
  // be looked for only in faces already loaded.
  EXPECT_FALSE(db.fallback_face(U'B'));
  EXPECT_EQ(db.loaded.size(), 24u);  // nothing more is read
}

TEST(Fallback, CjkInALatinFaceComesFromAnotherFace) {
  const FontBytes dv = test::require_font(test::kDejaVuSans);
  const FontBytes droid = test::require_font(test::kDroidFallback);
  ASSERT_TRUE(dv && droid);
  const ttf::Face face{dv, 0};
  const std::optional<Shaped> s = ttf::shape(face, "A\u4E2DB", 1.0, 1.0, 0.0);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->glyphs.size(), 3u);
  EXPECT_EQ(s->glyphs[0].font.get(), dv.get());
  EXPECT_EQ(s->glyphs[1].ch, U'\u4E2D');
  EXPECT_NE(s->glyphs[1].font.get(), dv.get());
  // Contents are compared here because the face comes through the database, not from the bytes the
  // test loaded.
  EXPECT_TRUE(std::ranges::equal(*s->glyphs[1].font, *droid));  // the general list prefers droidsansfallback
  EXPECT_EQ(s->glyphs[2].font.get(), dv.get());
  // Stroke-font text draws it from the same face.
  const ttf::OutlineRef g = ttf::fallback_glyph(U'\u4E2D');
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->found);
  EXPECT_EQ(g->face->data.get(), s->glyphs[1].font.get());
  // White space the face lacks never searches.
  EXPECT_FALSE(ttf::glyph_or_fallback(face, U'\u3000')->found);
}

// An outline the fallback gave a character before is not given again once
// the user's list names another face for it, nor kept once the list is
// emptied again.
TEST(Fallback, AnswersFollowTheUserList) {
  const FontBytes mono = test::require_font(test::kDejaVuSansMono);
  ASSERT_TRUE(mono);
  ttf::set_fallback_fonts("");
  const ttf::OutlineRef before = ttf::fallback_glyph(U'\u2500');
  ASSERT_TRUE(before && before->face);
  // Without this check the test would prove nothing: if the built-in search already gave the mono
  // face, a stale answer would look like a fresh one.
  ASSERT_FALSE(std::ranges::equal(*before->face->data, *mono)) << "the built-in search picks the mono face";
  ttf::set_fallback_fonts("DejaVu Sans Mono");
  const ttf::OutlineRef user = ttf::fallback_glyph(U'\u2500');
  ASSERT_TRUE(user && user->face);
  EXPECT_TRUE(std::ranges::equal(*user->face->data, *mono));
  ttf::set_fallback_fonts("");
  const ttf::OutlineRef after = ttf::fallback_glyph(U'\u2500');
  ASSERT_TRUE(after && after->face);
  // The same pointer as at the start shows that the built-in answer is back and that its file was
  // not loaded a second time.
  EXPECT_EQ(after->face->data.get(), before->face->data.get());
}

TEST(Fallback, UserListComesFirst) {
  const FontBytes mono = test::require_font(test::kDejaVuSansMono);
  ASSERT_TRUE(mono);
  // The first name matches no font and must be passed over without ending the search of the list.
  ttf::set_fallback_fonts("No Such Font; DejaVu Sans Mono");
  const std::optional<ttf::Face> f = ttf::fallback_for(U'\u2500');
  ASSERT_TRUE(f);
  EXPECT_TRUE(std::ranges::equal(*f->data, *mono));
  ttf::set_fallback_fonts("");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::fonts
