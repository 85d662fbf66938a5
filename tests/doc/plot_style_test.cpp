// Plot style tables: built-ins, sanitising, lookup, the JSON record forms and
// the file text with its messages.
#include "doc/plot_style.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "support/golden.hpp"
#include "support/paths.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

using color::Rgb;
constexpr Rgb kBlack{0, 0, 0};

std::vector<std::string> style_names(const PlotStyleTable& t) {
  std::vector<std::string> names;
  for (const PlotStyle& s : t.styles) names.push_back(s.name);
  return names;
}

// Builds the table by plain assignment, without sanitising, so tests can feed in blank, repeated
// or oversized entries and call sanitized() themselves.
PlotStyleTable named_raw(std::vector<PlotStyle> styles) {
  PlotStyleTable t;
  t.name = "t.stb";
  t.kind = PlotStyleKind::Named;
  t.styles = std::move(styles);
  return t;
}

// n counts copies of the piece, not bytes: 300 copies of a two-byte character give 600 bytes.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += piece;
  return s;
}

// [SECTION] Built-in tables

TEST(PlotStyleBuiltin, NamesResolveAfterTrimmingCaseAndExtension) {
  struct Case {
    const char* asked;
    const char* found;  // nullptr: no table
  };
  // A name without an extension resolves to the .ctb table, as "Default" does, and a bare ".ctb"
  // names nothing. "grayscale" exists just as a .ctb, so "grayscale.stb" finds no table instead of
  // falling back to it.
  const Case cases[] = {
      {" Monochrome ", "monochrome.ctb"}, {"DEFAULT.STB", "default.stb"}, {"grayscale", "grayscale.ctb"},
      {"Default", "default.ctb"},         {"grayscale.stb", nullptr},     {"x.ctb", nullptr},
      {"", nullptr},                      {"   ", nullptr},               {".ctb", nullptr},
  };
  for (const Case& c : cases) {
    const auto t = PlotStyleTable::builtin(c.asked);
    if (!c.found) {
      EXPECT_FALSE(t) << c.asked;
      continue;
    }
    ASSERT_TRUE(t) << c.asked;
    EXPECT_EQ(t->name, c.found);
    EXPECT_EQ(t->kind, std::string_view(c.found).ends_with(".stb") ? PlotStyleKind::Named
                                                                     : PlotStyleKind::ColorDependent);
    EXPECT_EQ(*t, t->sanitized()) << c.found << " is already clean";
  }
}

TEST(PlotStyleBuiltin, ColourDependentTablesHaveTheirStyles) {
  const auto mono = PlotStyleTable::builtin("monochrome.ctb");
  const auto gray = PlotStyleTable::builtin("grayscale.ctb");
  const auto plain = PlotStyleTable::builtin("default.ctb");
  ASSERT_TRUE(mono && gray && plain);
  ASSERT_EQ(mono->styles.size(), 255u);
  ASSERT_EQ(gray->styles.size(), 255u);
  for (std::size_t i = 0; i < 255; ++i) {
    // Positions start at 0 and names at 1, so styles[0] is Color_1 and styles[254] is Color_255.
    const std::string name = "Color_" + std::to_string(i + 1);
    EXPECT_EQ(mono->styles[i].name, name);
    EXPECT_EQ(mono->styles[i].color, kBlack);
    EXPECT_FALSE(mono->styles[i].grayscale);
    EXPECT_TRUE(gray->styles[i].grayscale);
    // The grayscale table leaves the colour unset and turns on the flag, whereas monochrome sets
    // black and leaves the flag off.
    EXPECT_FALSE(gray->styles[i].color);
    EXPECT_EQ(plain->styles[i], PlotStyle::object(name));
  }
}

TEST(PlotStyleBuiltin, NamedTablesHaveTheirStyles) {
  const auto def = PlotStyleTable::builtin("default.stb");
  const auto mono = PlotStyleTable::builtin("monochrome.stb");
  ASSERT_TRUE(def && mono);
  EXPECT_EQ(style_names(*def), (std::vector<std::string>{"Normal", "Black", "Screened 50%", "Thick"}));
  EXPECT_EQ(def->styles[0], PlotStyle::object("Normal"));
  EXPECT_EQ(def->styles[1].color, kBlack);
  EXPECT_FALSE(def->styles[2].color);
  EXPECT_EQ(def->styles[2].screening, 50);
  EXPECT_EQ(def->styles[3].lineweight, 50);

  EXPECT_EQ(style_names(*mono), (std::vector<std::string>{"Normal", "Screened 50%"}));
  EXPECT_EQ(mono->styles[0].color, kBlack);
  EXPECT_EQ(mono->styles[1].color, kBlack);
  EXPECT_EQ(mono->styles[1].screening, 50);
}

// [SECTION] Lookup

TEST(PlotStyleLookup, BlankAndNoneGiveNoTable) {
  // "none" is a reserved answer for no table, matched after trimming and without regard to case.
  // The empty list means no drawing table can interfere.
  for (const char* name : {"", "   ", "NONE", " none "}) EXPECT_FALSE(plotstyle::plot_style_table({}, name)) << name;
}

TEST(PlotStyleLookup, DrawingTablesHideBuiltinsOnlyUnderTheirFullName) {
  PlotStyleTable stb = *PlotStyleTable::builtin("default.stb");
  PlotStyleTable ctb = *PlotStyleTable::builtin("default.ctb");
  ctb.name = "DEFAULT.CTB";
  ctb.description = "the drawing's own";
  const std::vector<PlotStyleTable> drawing = {stb, ctb};

  // first(1) offers just the drawing's default.stb. The bare name "default" doesn't match it and
  // goes to the built-in default.ctb; a drawing table has to be asked for with its extension.
  const auto bare = plotstyle::plot_style_table(std::span(drawing).first(1), "default");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->name, "default.ctb");

  // The built-in default.ctb would answer to this name too, so the returned spelling and
  // description show that the drawing's table was chosen.
  const auto full = plotstyle::plot_style_table(drawing, " default.ctb ");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->name, "DEFAULT.CTB");
  EXPECT_EQ(full->description, "the drawing's own");
}

TEST(PlotStyleLookup, NamesListDrawingTablesThenMissingBuiltins) {
  PlotStyleTable t = *PlotStyleTable::builtin("monochrome.ctb");
  // The different case still hides the built-in monochrome.ctb, so it isn't listed twice. The four
  // remaining built-ins follow, .ctb names before .stb names.
  t.name = "Monochrome.CTB";
  EXPECT_EQ(plotstyle::plot_style_table_names(std::vector{t}),
            (std::vector<std::string>{"Monochrome.CTB", "default.ctb", "grayscale.ctb", "default.stb",
                                      "monochrome.stb"}));
}

// [SECTION] Sanitising

TEST(PlotStyleSanitize, ColourDependentTableGetsExactly255StylesNamedByPosition) {
  PlotStyleTable t;
  for (const char* n : {"x", "y", "z"}) {
    PlotStyle s = PlotStyle::object(n);
    s.description = n;
    s.screening = 40;
    t.styles.push_back(s);
  }
  const PlotStyleTable small = t.sanitized();
  ASSERT_EQ(small.styles.size(), 255u);
  // The position decides the name, so "x", "y" and "z" are overwritten, while description and
  // screening stay with their style.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(small.styles[i].name, "Color_" + std::to_string(i + 1));
    EXPECT_EQ(small.styles[i].description, t.styles[i].description);
    EXPECT_EQ(small.styles[i].screening, 40);
  }
  EXPECT_EQ(small.styles[3], PlotStyle::object("Color_4"));
  EXPECT_EQ(small.styles[254], PlotStyle::object("Color_255"));

  t.styles.clear();
  // Too many styles are cut from the end: of numbers 0 to 299, those up to 254 remain, and the
  // last becomes Color_255.
  for (int i = 0; i < 300; ++i) {
    PlotStyle s = PlotStyle::object("s");
    s.description = std::to_string(i);
    t.styles.push_back(s);
  }
  const PlotStyleTable big = t.sanitized();
  ASSERT_EQ(big.styles.size(), 255u);
  EXPECT_EQ(big.styles[254].description, "254");
  EXPECT_EQ(big.styles[254].name, "Color_255");
}

TEST(PlotStyleSanitize, NamedTableDropsBlankAndRepeatedNamesAndPutsNormalFirst) {
  // "normal" is given fourth but has to come first, spelled "Normal", with its own screening of 30
  // kept. That shows the style is moved and not replaced by a fresh one.
  PlotStyle normal = PlotStyle::object("normal");
  normal.screening = 30;
  PlotStyle later_a = PlotStyle::object("a");
  later_a.grayscale = true;
  const PlotStyleTable t =
      named_raw({PlotStyle::object("A"), later_a, PlotStyle::object(" \t "), normal, PlotStyle::object("B")})
          .sanitized();
  EXPECT_EQ(style_names(t), (std::vector<std::string>{"Normal", "A", "B"}));
  EXPECT_EQ(t.styles[0].screening, 30);
  EXPECT_FALSE(t.styles[1].grayscale);  // the earlier "A" wins
}

TEST(PlotStyleSanitize, NamedTableGetsANormalStyleAndAtMost1024Styles) {
  std::vector<PlotStyle> styles;
  // None of the 1024 names is Normal, so one is added in front. It takes one of the 1024 places,
  // which pushes out S1023 and leaves S1022 last.
  for (int i = 0; i < 1024; ++i) styles.push_back(PlotStyle::object("S" + std::to_string(i)));
  const PlotStyleTable t = named_raw(styles).sanitized();
  ASSERT_EQ(t.styles.size(), 1024u);
  EXPECT_EQ(t.styles.front(), PlotStyle::object("Normal"));
  EXPECT_EQ(t.styles[1].name, "S0");
  EXPECT_EQ(t.styles.back().name, "S1022");

  const PlotStyleTable empty = named_raw({}).sanitized();
  EXPECT_EQ(style_names(empty), std::vector<std::string>{"Normal"});
}

TEST(PlotStyleSanitize, RepeatedNamesCompareByFullUnicodeLowerCase) {
  struct Case {
    const char* first;
    const char* second;
    bool duplicate;
  };
  const Case cases[] = {
      {"\xC3\x84rger", "\xC3\xA4rger", true},                      // Ärger / ärger
      {"\xC4\xB0z", "i\xCC\x87z", true},                            // İz / i + dot above + z
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", true},  // ΟΔΟΣ / οδος
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83", false},  // ΟΔΟΣ / οδοσ
      {"\xD0\x9F\xD0\xB5\xD1\x80\xD0\xBE", "\xD0\xBF\xD0\x95\xD0\xA0\xD0\x9E", true},  // Перо / пЕРО
      {"\xC3\x9F", "ss", false},                                    // ß is not "ss" in lower case
  };
  for (const Case& c : cases) {
    const PlotStyleTable t = named_raw({PlotStyle::object(c.first), PlotStyle::object(c.second)}).sanitized();
    // Normal is added to each table, so 2 means the pair was merged into one style and 3 means
    // both stayed.
    EXPECT_EQ(t.styles.size(), c.duplicate ? 2u : 3u) << c.first << " / " << c.second;
  }
}

TEST(PlotStyleSanitize, FieldsAreClampedTrimmedAndCut) {
  // The limit is 255 characters, not bytes: trimming removes the outer blanks, then 300 two-byte
  // letters are cut to 255, which is 510 bytes.
  PlotStyle s = PlotStyle::object(" " + repeat("\xC3\xA9", 300) + " ");  // é, two bytes each
  // A style description is cut but not trimmed, so its two blanks use up part of the 255 and 253
  // letters remain.
  s.description = "  " + repeat("d", 300);
  s.screening = 150;
  s.lineweight = 300;
  // A linetype of blanks becomes an absent one, not an empty string.
  s.linetype = "   ";
  PlotStyle dashed = PlotStyle::object("Dashed");
  dashed.linetype = "  DASHED  ";
  PlotStyleTable t = named_raw({s, dashed});
  t.name = "  my.stb \n";
  t.description = "  keeps its blanks";
  const PlotStyleTable c = t.sanitized();
  EXPECT_EQ(c.name, "my.stb");
  EXPECT_EQ(c.description, "  keeps its blanks");
  ASSERT_EQ(c.styles.size(), 3u);
  const PlotStyle& a = c.styles[1];
  EXPECT_EQ(a.name, repeat("\xC3\xA9", 255));
  EXPECT_EQ(a.description, "  " + repeat("d", 253));
  EXPECT_EQ(a.screening, 100);
  EXPECT_EQ(a.lineweight, 211);
  EXPECT_FALSE(a.linetype);
  EXPECT_EQ(c.styles[2].linetype, "DASHED");

  // Names are cut before they are compared.
  const PlotStyleTable long_names =
      named_raw({PlotStyle::object(repeat("n", 255) + "1"), PlotStyle::object(repeat("n", 255) + "2")}).sanitized();
  // Both names lose their last digit in the cut to 255 and become equal. One is dropped, and with
  // Normal that makes 2.
  EXPECT_EQ(long_names.styles.size(), 2u);
}

// [SECTION] JSON record forms

TEST(PlotStyleJson, DefaultsAreLeftOutAndKeysComeInTheirOrder) {
  // There are two writers. to_json_value() builds a value whose keys come out sorted, while
  // write_json() streams the fields in record order. Both leave out fields that hold their
  // default.
  EXPECT_EQ(to_json(to_json_value(PlotStyle::object("Normal"))), R"({"name":"Normal"})");
  std::string compact;
  JsonWriter w(compact);
  write_json(w, PlotStyle::object("Normal"));
  EXPECT_EQ(compact, R"({"name":"Normal"})");

  PlotStyle s = PlotStyle::object("All");
  s.description = "d";
  s.color = Rgb{255, 128, 0};
  s.grayscale = true;
  // Zero is a set value for screening and lineweight, so both have to be written. Skipping
  // whatever tests as false would lose them.
  s.screening = 0;
  s.linetype = "Dashed";
  s.lineweight = 0;
  s.end = EndStyle::Round;
  s.join = JoinStyle::Miter;
  s.fill = FillStyle::HorizontalBars;
  compact.clear();
  write_json(w, s);
  EXPECT_EQ(compact,
            R"({"name":"All","description":"d","color":"#ff8000","grayscale":true,"screening":0,)"
            R"("linetype":"Dashed","lineweight":0,"end":"round","join":"miter","fill":"horizontalBars"})");
  EXPECT_EQ(to_json(to_json_value(s)),
            R"({"color":"#ff8000","description":"d","end":"round","fill":"horizontalBars","grayscale":true,)"
            R"("join":"miter","linetype":"Dashed","lineweight":0,"name":"All","screening":0})");

  PlotStyleTable t;
  t.name = "t";
  t.styles.push_back(PlotStyle::object("Normal"));
  // A table writes its empty description, unlike a style, and reads back equal without 255 styles
  // being added, since this form does not sanitise.
  EXPECT_EQ(to_json_text(t), R"({"name":"t","description":"","kind":"colorDependent","styles":[{"name":"Normal"}]})");
  const auto back = plot_style_table_from_json_text(to_json_text(t));
  ASSERT_TRUE(back) << back.error().what();
  EXPECT_EQ(*back, t);
}

TEST(PlotStyleJson, ColoursReadFromTheirThreeForms) {
  struct Case {
    const char* json;
    std::optional<Rgb> colour;
    const char* error;  // nullptr: read
  };
  // A string that isn't a hex colour gets its own message. Other shapes, including arrays of the
  // wrong length or with an element that is not an integer from 0 to 255, share the general one.
  const char* kHexMsg = "colour must be \"#rrggbb\"";
  const char* kAnyMsg = "data did not match any variant of untagged enum Any";
  // Leading # signs may be missing or repeated and outer blanks are ignored, but exactly six hex
  // digits must remain. "#+f8000" has six characters after the #, yet the sign is not a digit.
  const Case cases[] = {
      {R"("#FF8000")", Rgb{255, 128, 0}, nullptr},
      {R"("ff8000")", Rgb{255, 128, 0}, nullptr},
      {R"("  ##ff8000 ")", Rgb{255, 128, 0}, nullptr},
      {"[255, 128, 0]", Rgb{255, 128, 0}, nullptr},
      {"null", std::nullopt, nullptr},
      {R"("#fff")", std::nullopt, kHexMsg},
      {R"("red")", std::nullopt, kHexMsg},
      {R"("#ff800000")", std::nullopt, kHexMsg},
      {R"("#+f8000")", std::nullopt, kHexMsg},
      {"[255, 128]", std::nullopt, kAnyMsg},
      {"[255, 128, 256]", std::nullopt, kAnyMsg},
      {"[255, 128, 0.0]", std::nullopt, kAnyMsg},
      {"16711680", std::nullopt, kAnyMsg},
      {"true", std::nullopt, kAnyMsg},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(R"({"name":"x","color":)") + c.json + "}";
    const auto v = parse_json(text);
    ASSERT_TRUE(v) << text;
    const auto s = read_json_value(*v, read_plot_style);
    if (c.error) {
      ASSERT_FALSE(s) << text;
      EXPECT_EQ(s.error().message, c.error) << text;
      continue;
    }
    ASSERT_TRUE(s) << text << ": " << s.error().what();
    EXPECT_EQ(s->color, c.colour) << text;
    if (c.colour) {
      EXPECT_EQ(to_json(to_json_value(*s)), R"({"color":"#ff8000","name":"x"})");
    }
  }
}

TEST(PlotStyleJson, ReaderMessages) {
  struct Case {
    const char* json;
    const char* error;
  };
  // The record reader checks types and ranges but doesn't clamp. A screening of 256 fails because
  // it does not fit u8, whereas 150 would fit and is left for sanitized() to reduce. The array
  // form has ten fields, so the eleventh element is refused.
  const Case cases[] = {
      {R"({"end":"Round"})", "unknown variant `Round`, expected one of `object`, `butt`, `square`, `round`, `diamond`"},
      {R"({"name":null})", "invalid type: null, expected a string"},
      {R"({"screening":256})", "invalid value: integer `256`, expected u8"},
      {R"({"lineweight":65536})", "invalid value: integer `65536`, expected u16"},
      {R"({"grayscale":1})", "invalid type: integer `1`, expected a boolean"},
      {R"(["a","",null,false,100,null,null,"object","object","object","extra"])",
       "invalid length 11, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct PlotStyle"},
  };
  for (const Case& c : cases) {
    const auto v = parse_json(c.json);
    ASSERT_TRUE(v) << c.json;
    const auto s = read_json_value(*v, read_plot_style);
    ASSERT_FALSE(s) << c.json;
    EXPECT_EQ(s.error().message, c.error) << c.json;
  }

  // A variant may also be written as an object with the variant as its key and null as its value,
  // and null for lineweight is accepted.
  const auto v = parse_json(R"({"end":{"round":null},"lineweight":null,"linetype":"L"})");
  const auto ok = read_json_value(*v, read_plot_style);
  ASSERT_TRUE(ok) << ok.error().what();
  EXPECT_EQ(ok->end, EndStyle::Round);
  EXPECT_EQ(ok->linetype, "L");

  // The array form: trailing fields take their defaults.
  const auto arr = read_json_value(*parse_json(R"(["Pen","",[0,0,0],true,300])"), read_plot_style);
  // The fifth element is screening, read as u8, so 300 fails where 30 below succeeds. The five
  // fields after it keep their defaults.
  ASSERT_FALSE(arr);
  const auto arr_ok = read_json_value(*parse_json(R"(["Pen","",[0,0,0],true,30])"), read_plot_style);
  ASSERT_TRUE(arr_ok) << arr_ok.error().what();
  PlotStyle pen = PlotStyle::object("Pen");
  pen.color = Rgb{0, 0, 0};
  pen.grayscale = true;
  pen.screening = 30;
  EXPECT_EQ(*arr_ok, pen);
  // Three elements fill name, description and kind. No Normal style appears, because this reader
  // does not sanitise.
  const auto table = read_json_value(*parse_json(R"(["t.stb","d","named"])"), read_plot_style_table);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->kind, PlotStyleKind::Named);
  EXPECT_TRUE(table->styles.empty());
}

TEST(PlotStyleJson, CompactReaderRefusesRepeatedKeysWithAPosition) {
  // This reader refuses a repeated key, whereas from_file_text() keeps the last one. It works on
  // the text itself, so its errors can carry a position.
  const auto t = plot_style_table_from_json_text(R"({"name":"a","name":"b"})");
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message, "duplicate field `name`");
  EXPECT_TRUE(t.error().has_position());

  const auto bad_style = plot_style_table_from_json_text(R"({"styles":[{"name":"x","end":"Round"}]})");
  ASSERT_FALSE(bad_style);
  EXPECT_TRUE(bad_style.error().has_position());
}

// [SECTION] File text

TEST(PlotStyleFile, DefaultNamedTableMatchesItsGoldenText) {
  // The golden file fixes the exact text, so a change in key order, spacing or omitted defaults
  // makes this fail.
  const PlotStyleTable t = *PlotStyleTable::builtin("default.stb");
  EXPECT_TRUE(kavrel::test::matches_golden(std::string(KAVREL_TEST_DATA_DIR) + "/doc/plot/default_stb", t.to_file_text(),
                                   ".json"));
}

TEST(PlotStyleFile, WriteReadWriteIsStable) {
  PlotStyle odd = PlotStyle::object("  Odd \"quoted\"\ttab ");
  odd.screening = 150;
  odd.linetype = "  ";
  odd.color = Rgb{1, 2, 3};
  odd.fill = FillStyle::SquareDots;
  PlotStyleTable three;  // colour-dependent with 3 styles
  three.name = "three.ctb";
  three.styles = {PlotStyle::object("a"), odd, PlotStyle::object("c")};

  std::vector<PlotStyleTable> tables = {three, named_raw({odd, PlotStyle::object("normal")})};
  for (const char* b : {"default.ctb", "monochrome.ctb", "grayscale.ctb", "default.stb", "monochrome.stb"}) {
    tables.push_back(*PlotStyleTable::builtin(b));
  }
  // Sanitising happens when a table is read, so what comes back is compared with t.sanitized(),
  // not with t. From then on writing and reading must change nothing.
  for (const PlotStyleTable& t : tables) {
    const std::string text = t.to_file_text();
    const auto back = PlotStyleTable::from_file_text(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, t.sanitized()) << t.name;
    EXPECT_EQ(back->to_file_text(), t.sanitized().to_file_text()) << t.name;
    EXPECT_EQ(PlotStyleTable::from_file_text(back->to_file_text())->to_file_text(), back->to_file_text());
  }

  // Three styles are written as three and read back as 255.
  const std::string text = three.to_file_text();
  EXPECT_EQ(text.find("Color_"), std::string::npos);
  EXPECT_EQ(PlotStyleTable::from_file_text(text)->styles.size(), 255u);
  // Screening 150 is not below 100, so it is not written at all.
  EXPECT_EQ(text.find("screening"), std::string::npos);
  // The missing key reads as the default of 100, the same value that clamping 150 would give.
  EXPECT_EQ(PlotStyleTable::from_file_text(text)->styles[1].screening, 100);
}

TEST(PlotStyleFile, ReaderMessages) {
  struct Case {
    std::string text;
    std::string error;  // the whole message, or its beginning when it ends in "..."
  };
  // The checks run in order: JSON syntax, the marker, its version, then the fields. Version 3 with
  // the bad kind "Named" therefore reports the version. A marker that is not a non-negative
  // integer, such as "1", 1.0 or -1, counts as absent.
  const Case cases[] = {
      {"", "not a Kavrel plot style table: ..."},
      {R"({"kavrelPlotStyleTable":1} x)", "not a Kavrel plot style table: ..."},
      {R"({"kavrelPlotStyleTable":1}{})", "not a Kavrel plot style table: ..."},
      {"{}", "not a Kavrel plot style table (no `kavrelPlotStyleTable`)"},
      {"[]", "not a Kavrel plot style table (no `kavrelPlotStyleTable`)"},
      {R"({"kavrelPlotStyleTable":"1"})", "not a Kavrel plot style table (no `kavrelPlotStyleTable`)"},
      {R"({"kavrelPlotStyleTable":1.0})", "not a Kavrel plot style table (no `kavrelPlotStyleTable`)"},
      {R"({"kavrelPlotStyleTable":-1})", "not a Kavrel plot style table (no `kavrelPlotStyleTable`)"},
      {R"({"kavrelPlotStyleTable":3,"kind":"Named"})", "plot style table format version 3 is newer than this Kavrel reads"},
      {R"({"kavrelPlotStyleTable":0})", "plot style table format version 0 is not one this Kavrel reads"},
      {R"({"kavrelPlotStyleTable":1,"kind":"Named"})",
       "bad plot style table: unknown variant `Named`, expected `colorDependent` or `named`"},
      {R"({"kavrelPlotStyleTable":1,"styles":[{"screening":-1}]})",
       "bad plot style table: invalid value: integer `-1`, expected u8"},
      {R"({"kavrelPlotStyleTable":1,"styles":{}})", "bad plot style table: invalid type: map, expected a sequence"},
  };
  for (const Case& c : cases) {
    const auto t = PlotStyleTable::from_file_text(c.text);
    ASSERT_FALSE(t) << c.text;
    if (c.error.ends_with("...")) {
      // Dropping the three dots leaves the prefix to compare; the parser's own wording after it is
      // not fixed beyond the position.
      EXPECT_TRUE(t.error().starts_with(c.error.substr(0, c.error.size() - 3))) << t.error();
      EXPECT_NE(t.error().find(" at line "), std::string::npos) << t.error();
    } else {
      EXPECT_EQ(t.error(), c.error) << c.text;
    }
  }
}

TEST(PlotStyleFile, SizeIsCheckedBeforeParsing) {
  std::string text = R"({"kavrelPlotStyleTable":1,"name":"big"})";
  // Trailing blanks are valid JSON, so padding reaches the limit exactly without changing the
  // content. A file of that size is accepted, and one more byte is refused.
  text.resize(kPlotStyleTableFileLimit, ' ');
  const auto at_limit = PlotStyleTable::from_file_text(text);
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(at_limit->name, "big");

  text.push_back(' ');
  EXPECT_EQ(PlotStyleTable::from_file_text(text).error(), "the plot style table file is too large");
  text.back() = '{';  // not JSON either: the size still answers first
  EXPECT_EQ(PlotStyleTable::from_file_text(text).error(), "the plot style table file is too large");
}

TEST(PlotStyleFile, ReadingSanitisesAndKeepsTheLastRepeatedKey) {
  const auto bare = PlotStyleTable::from_file_text(R"({"kavrelPlotStyleTable":1})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, PlotStyleTable::color_dependent("", "", {}));

  // The last "name" wins and is then trimmed. Normal is added in front of X, whose screening and
  // lineweight are clamped to 100 and 211.
  const auto twice = PlotStyleTable::from_file_text(
      R"({"kavrelPlotStyleTable":1,"name":"first","kind":"named","name":" second ",)"
      R"("styles":[{"name":"X","screening":150,"lineweight":300}]})");
  ASSERT_TRUE(twice) << twice.error();
  EXPECT_EQ(twice->name, "second");
  ASSERT_EQ(style_names(*twice), (std::vector<std::string>{"Normal", "X"}));
  EXPECT_EQ(twice->styles[1].screening, 100);
  EXPECT_EQ(twice->styles[1].lineweight, 211);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
