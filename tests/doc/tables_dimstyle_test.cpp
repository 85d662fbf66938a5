// Dimension styles: the JSON form, the DIM variable names, per-dimension
// overrides with their coercions and refusals, the ISO-25 preset and the
// dimension line that follows moved text.
#include "doc/styles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include "base/json.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A text that does not parse fails the running test but does not stop it; the caller goes on with
// a default JsonValue.
JsonValue json(std::string_view text) {
  auto v = parse_json(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : JsonValue{};
}

TEST(DimStyleJson, WritesAllKeysInDeclarationOrder) {
  const std::string text = to_json_text(DimStyle{});
  EXPECT_TRUE(text.starts_with(R"({"name":"Standard","scale":1.0,"arrowSize":0.18,"extOffset":0.0625,)"
                               R"("extExtend":0.18,"textHeight":0.18,"textGap":0.09,"decimals":4,)"))
      << text;
  EXPECT_NE(text.find(R"("arrowBlock":"","tickSize":0.0,"dimLineColor":{"kind":"byBlock"},)"), std::string::npos);
  EXPECT_TRUE(text.ends_with(R"("dimLineweight":-2,"extLineweight":-2,"fixedExt":false,)"
                             R"("fixedExtLength":1.0,"jogAngle":45.0})"))
      << text;

  // The value tree: the same 69 keys in ascending byte order.
  const JsonValue tree = to_json_value(DimStyle{});
  // The text form keeps declaration order while the tree is sorted by key, so the two are compared
  // as parsed values and not as strings.
  const JsonObject& obj = *tree.if_object();
  // The 67 DIM variables each name a field of their own; name and annotative, which have no
  // variable, make up the other two.
  ASSERT_EQ(obj.size(), 69u);
  EXPECT_TRUE(std::is_sorted(obj.begin(), obj.end(), [](const auto& a, const auto& b) { return a.key < b.key; }));
  EXPECT_EQ(obj.begin()->key, "alt");
  EXPECT_EQ(tree, json(text));
  EXPECT_TRUE(to_json(tree).starts_with(R"({"alt":false,"altDecimals":2,"altFactor":25.4,)"));

  DimStyle odd = DimStyle::iso25();
  // JSON has no NaN, so the writer puts null. That does not read back as a number: ReaderCases
  // below shows null refused for arrowSize.
  odd.jog_angle = kNaN;
  EXPECT_NE(to_json_text(odd).find(R"("jogAngle":null)"), std::string::npos);
}

TEST(DimStyleJson, ReaderCases) {
  DimStyle named;
  named.name = "Arch";
  DimStyle arrow;
  arrow.arrow_size = 1.0;
  struct Case {
    const char* text;
    std::optional<DimStyle> want;
    // Stays empty for accepted texts, where it is not looked at.
    const char* error = "";
  };
  // The array form fills fields in declaration order and leaves the rest at their defaults. Object
  // keys must match exactly: "Name" and "DIMASZ" are skipped as unknown, although field_name
  // accepts both. Numbers are not coerced as overrides are, so 2.0 is no u8. The column in a
  // message is that of the value's last character: in {"decimals":256} the digits take columns 13
  // to 15.
  const Case cases[] = {
      {"{}", DimStyle{}},
      {R"(["Arch"])", named},
      {R"({"name":"Arch","Name":"x"})", named},
      {R"({"arrowSize":1})", arrow},
      {R"({"DIMASZ":2})", DimStyle{}},
      {R"({"decimals":2.0})", std::nullopt, "invalid type: floating point `2.0`, expected u8 at line 1 column 15"},
      {R"({"decimals":256})", std::nullopt, "invalid value: integer `256`, expected u8 at line 1 column 15"},
      {R"({"arrowSize":null})", std::nullopt, "invalid type: null, expected f64 at line 1 column 17"},
      {R"({"dimLineweight":40000})", std::nullopt,
       "invalid value: integer `40000`, expected i16 at line 1 column 22"},
      {"true", std::nullopt, "invalid type: boolean `true`, expected struct DimStyle at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto got = read_json_text(c.text, read_dim_style);
    if (c.want) {
      // ASSERT and not EXPECT, because the next line dereferences the result.
      ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().what();
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      ASSERT_FALSE(got.has_value()) << c.text;
      EXPECT_EQ(got.error().what(), c.error) << c.text;
    }
  }
  std::string seventy = "[\"S\"";
  for (int i = 1; i < 70; ++i) seventy += ",0";
  EXPECT_FALSE(read_json_text(seventy + "]", read_dim_style).has_value());

  // Sets values that take different paths through the writer and reader: a true colour, a
  // lineweight and a string. Both the text and the value tree must give back an equal style.
  DimStyle full = DimStyle::iso25();
  full.text_color = Color::from_rgb({1, 2, 3});
  full.dim_lineweight = 211;
  full.post = "<> mm";
  auto back = read_json_text(to_json_text(full), read_dim_style);
  ASSERT_TRUE(back.has_value()) << back.error().what();
  EXPECT_EQ(*back, full);
  auto from_tree = read_json_value(to_json_value(full), read_dim_style);
  ASSERT_TRUE(from_tree.has_value());
  EXPECT_EQ(*from_tree, full);
}

TEST(DimStyleNames, FieldNameLookup) {
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"dimblk1", "arrowBlock1"}, {"DIMALTRND", "altRound"}, {"Name", "name"},      {"DIMSTYLE", std::nullopt},
      {"", std::nullopt},         {"ARROWSIZE", "arrowSize"}, {"dimasz", "arrowSize"}, {"ANNOTATIVE", "annotative"},
      {"DIMASZ ", std::nullopt},  {"arrow_size", std::nullopt},
  };
  // The lookup takes DIM names and JSON field names and ignores case in both. It does not trim, so
  // "DIMASZ " fails, and the underscored member spelling arrow_size is no key either. DIMSTYLE
  // does not stand for the name field.
  for (const auto& [key, want] : cases) EXPECT_EQ(DimStyle::field_name(key), want) << '"' << key << '"';

  const auto vars = dim_variables();
  ASSERT_EQ(vars.size(), 67u);
  // Pins the order of the table as well as its content: the three arrow block variables stay
  // together, directly before DIMTSZ.
  EXPECT_EQ(vars[12].dim, "DIMBLK");
  EXPECT_EQ(vars[13].dim, "DIMBLK1");
  EXPECT_EQ(vars[14].dim, "DIMBLK2");
  EXPECT_EQ(vars[15].dim, "DIMTSZ");
  std::set<std::string_view> fields;
  for (const auto& v : vars) {
    EXPECT_EQ(DimStyle::field_name(v.dim), v.field);
    fields.insert(v.field);
  }
  // A set drops duplicates, so a size equal to the number of variables proves that no two of them
  // write the same field.
  EXPECT_EQ(fields.size(), 67u);
  EXPECT_FALSE(fields.contains("name"));
  EXPECT_FALSE(fields.contains("annotative"));
}

// One override applied alone to a fresh "Standard" style.
struct OverrideCase {
  const char* json;  // the overrides object
  // In the order apply_fields reports them, which is ascending byte order: capitals come before
  // small letters.
  const char* refused;  // comma-separated refused keys, "" for none
  // A nullptr means the style stays equal to Standard, either because the key was refused or
  // because the accepted value changes nothing, as with DIMLWD -2.
  std::function<void(DimStyle&)> expect_change;  // applied to Standard gives the result
};

// Each override set goes through apply_fields as a map, apply_fields as a JSON object, and
// with_overrides. All three must give the same style, so a new coercion has to hold on every path.
TEST(DimStyleOverrides, CoercionsAndRefusals) {
  // The JSON type of a value matters as well as its size. For decimals "2.5" rounds to 3 and 300.5
  // is clamped to 255, but the integer 300 is refused. For DIMLWD the string "300" becomes 211
  // while the number 300 is refused. Numeric strings are trimmed, so " 1e1 " is 10, but " Yes" for
  // a flag is not: it is accepted without turning the flag on. When two keys name one field, the
  // later in byte order wins, so arrowSize beats DIMASZ and dimasz beats arrowSize.
  const OverrideCase cases[] = {
      {R"({"DIMASZ":"0.25"})", "", [](DimStyle& s) { s.arrow_size = 0.25; }},
      {R"({"arrowSize":-1})", "arrowSize", nullptr},
      {R"({"DIMTIH":false})", "", [](DimStyle& s) { s.text_inside_horizontal = false; }},
      {R"({"DIMTOH":"off"})", "", [](DimStyle& s) { s.text_outside_horizontal = false; }},
      {R"({"DIMTOL":"Yes"})", "", [](DimStyle& s) { s.tolerance = true; }},
      {R"({"DIMTOL":" Yes"})", "", nullptr},
      {R"({"DIMTOL":2})", "", [](DimStyle& s) { s.tolerance = true; }},
      {R"({"DIMTOL":0.0})", "", nullptr},
      {R"({"DIMTOL":null})", "DIMTOL", nullptr},
      {R"({"decimals":"2.5"})", "", [](DimStyle& s) { s.decimals = 3; }},
      {R"({"decimals":-1})", "", [](DimStyle& s) { s.decimals = 0; }},
      {R"({"decimals":300.5})", "", [](DimStyle& s) { s.decimals = 255; }},
      {R"({"decimals":300})", "decimals", nullptr},
      {R"({"decimals":true})", "", [](DimStyle& s) { s.decimals = 1; }},
      {R"({"decimals":"many"})", "decimals", nullptr},
      {R"({"fit":"7"})", "fit", nullptr},
      {R"({"fit":"2.6"})", "", [](DimStyle& s) { s.fit = 3; }},
      {R"({"jogAngle":4})", "jogAngle", nullptr},
      {R"({"jogAngle":90})", "", [](DimStyle& s) { s.jog_angle = 90; }},
      {R"({"textHeight":0})", "textHeight", nullptr},
      {R"({"textHeight":false})", "textHeight", nullptr},
      {R"({"scale":0})", "", [](DimStyle& s) { s.scale = 0; }},
      {R"({"scale":"inf"})", "scale", nullptr},
      {R"({"scale":" -Infinity "})", "scale", nullptr},
      {R"({"scale":" 1e1 "})", "", [](DimStyle& s) { s.scale = 10; }},
      {R"({"scale":[1]})", "scale", nullptr},
      {R"({"DIMLWD":"ByLayer"})", "", [](DimStyle& s) { s.dim_lineweight = -1; }},
      {R"({"DIMLWD":"300"})", "", [](DimStyle& s) { s.dim_lineweight = 211; }},
      {R"({"DIMLWD":300})", "DIMLWD", nullptr},
      {R"({"DIMLWD":-2})", "", nullptr},
      {R"({"DIMLWE":-0.6})", "", [](DimStyle& s) { s.ext_lineweight = -1; }},
      {R"({"DIMLWE":"thick"})", "DIMLWE", nullptr},
      {R"({"DIMCLRD":0})", "", [](DimStyle& s) { s.dim_line_color = Color::by_block(); }},
      {R"({"DIMCLRD":256})", "", [](DimStyle& s) { s.dim_line_color = Color::by_layer(); }},
      {R"({"DIMCLRD":-5})", "", [](DimStyle& s) { s.dim_line_color = Color::by_layer(); }},
      {R"({"DIMCLRD":7})", "", [](DimStyle& s) { s.dim_line_color = Color::from_index(7); }},
      {R"({"DIMCLRD":"red"})", "", [](DimStyle& s) { s.dim_line_color = Color::from_index(1); }},
      {R"({"DIMCLRD":1.5})", "DIMCLRD", nullptr},
      {R"({"DIMCLRD":40000})", "DIMCLRD", nullptr},
      {R"({"DIMCLRD":"no colour"})", "DIMCLRD", nullptr},
      {R"({"DIMCLRT":{"kind":"true","value":[1,2,3]}})", "",
       [](DimStyle& s) { s.text_color = Color::from_rgb({1, 2, 3}); }},
      {R"({"DIMCLRT":{"kind":"index","value":300}})", "DIMCLRT", nullptr},
      {R"({"DIMPOST":5})", "", [](DimStyle& s) { s.post = "5"; }},
      {R"({"DIMPOST":1.0})", "", [](DimStyle& s) { s.post = "1.0"; }},
      {R"({"DIMPOST":2.5})", "", [](DimStyle& s) { s.post = "2.5"; }},
      {R"({"post":true})", "post", nullptr},
      {R"({"name":"X","DIMSTYLE":"Y","nosuch":1})", "DIMSTYLE,name,nosuch", nullptr},
      {R"({"DIMASZ":1,"arrowSize":2})", "", [](DimStyle& s) { s.arrow_size = 2; }},
      {R"({"arrowSize":2,"dimasz":1})", "", [](DimStyle& s) { s.arrow_size = 1; }},
      {R"({"ANNOTATIVE":"true","textGap":-1,"DIMGAP":"x"})", "DIMGAP",
       [](DimStyle& s) { s.annotative = true, s.text_gap = -1; }},
      {"{}", "", nullptr},
  };
  for (const auto& c : cases) {
    const JsonValue v = json(c.json);
    DimOverrides overrides;
    // A set of overrides is keyed by name, so the order of the members in the text has no
    // influence on the result.
    for (const auto& m : *v.if_object()) overrides.emplace(m.key, m.value);
    DimStyle got;
    std::string refused;
    // A refused key does not stop the run: the keys after it are still applied, as the textGap
    // case with a bad DIMGAP shows.
    for (const auto& k : got.apply_fields(overrides)) refused += (refused.empty() ? "" : ",") + k;
    EXPECT_EQ(refused, c.refused) << c.json;
    DimStyle want;
    // An empty std::function tests false; calling it would throw.
    if (c.expect_change) c.expect_change(want);
    EXPECT_EQ(got, want) << c.json;
    // A JSON object in any member order gives the same.
    DimStyle from_object;
    (void)from_object.apply_fields(*v.if_object());
    EXPECT_EQ(from_object, want) << c.json;
    // with_overrides returns the changed style and does not report refused keys, so only the
    // result can be compared.
    EXPECT_EQ(DimStyle{}.with_overrides(overrides), want) << c.json;
  }
}

TEST(DimStyleOverrides, NonFiniteStyleRefusesUntilRepaired) {
  DimStyle s;
  // One non-finite field makes the style refuse overrides to other fields too, even the valid
  // DIMASZ and DIMDEC. The string "0.5" for DIMTP itself is refused as well; only a JSON number
  // repairs it.
  s.tol_plus = kNaN;
  DimOverrides o = {{"DIMASZ", JsonValue(1)}, {"DIMDEC", JsonValue(2)}, {"DIMTP", JsonValue("0.5")}};
  EXPECT_EQ(s.apply_fields(o), (std::vector<std::string>{"DIMASZ", "DIMDEC", "DIMTP"}));
  EXPECT_TRUE(std::isnan(s.tol_plus));
  // A number puts the field right again, and later keys then apply.
  o = {{"DIMTP", JsonValue(0.5)}, {"arrowSize", JsonValue(1)}};
  // DIMTP sorts before arrowSize, so the repair comes first and arrowSize meets a finite style.
  // Under the key DIMASZ the same arrow size would come before the repair and be refused.
  EXPECT_TRUE(s.apply_fields(o).empty());
  EXPECT_EQ(s.tol_plus, 0.5);
  EXPECT_EQ(s.arrow_size, 1.0);
}

TEST(DimStyleOverrides, UnsortedObjectAppliesInByteOrder) {
  // The object holds arrowSize first. Applied in that order the result would be 1; byte order puts
  // DIMASZ first, so arrowSize has the last word with 2.
  JsonObject o = JsonObject::ordered({{"arrowSize", 2}, {"DIMASZ", 1}});
  DimStyle s;
  EXPECT_TRUE(s.apply_fields(o).empty());
  EXPECT_EQ(s.arrow_size, 2.0);
}

TEST(DimStyleIso25, DiffersFromStandardInExactlyItsFields) {
  // Copies the object out of the temporary tree. A reference would dangle after this statement.
  const JsonObject iso = *to_json_value(DimStyle::iso25()).if_object();
  const JsonObject standard = *to_json_value(DimStyle{}).if_object();
  std::vector<std::string> differ;
  for (const auto& m : iso) {
    // The dereference relies on both styles writing the same set of keys. The members come in
    // ascending order, so differ is already sorted for the comparison below.
    if (!(*standard.find(m.key) == m.value)) differ.push_back(m.key);
  }
  EXPECT_EQ(differ, (std::vector<std::string>{"arrowSize", "baselineSpacing", "centerMark", "decimals", "extExtend",
                                              "extOffset", "forceLineInside", "name", "textAbove", "textGap",
                                              "textHeight", "textInsideHorizontal", "textOutsideHorizontal",
                                              "tolJust", "zeroSuppression"}));
  const DimStyle s = DimStyle::iso25();
  EXPECT_EQ(s.name, "ISO-25");
  EXPECT_EQ(s.arrow_size, 2.5);
  EXPECT_EQ(s.zero_suppression, 8);
  EXPECT_EQ(s.baseline_spacing, 3.75);
  EXPECT_EQ(s.tol_just, 0);
  // fit is not in the list above, so 3 is the value of Standard too.
  EXPECT_EQ(s.fit, 3);
}

// The line starts at y 8 and the text sits at y 5, so a moved line is easy to tell from an
// untouched one. The z of 3 shows whether a move keeps the height of the point. user_text_pos is
// set because the line follows only text the user has placed.
Dimension linear_dim(double rotation) {
  Dimension d;
  d.kind.v = DimKind::Linear{rotation};
  d.defpt = {0, 8, 3};
  d.text_mid = {2, 5, 0};
  d.p13 = {0, 0, 0};
  d.p14 = {4, 0, 0};
  d.user_text_pos = true;
  return d;
}

TEST(DimStyleFollowText, MovesTheDimensionLineThroughTheText) {
  const DimStyle s;  // textAbove 0: the line passes through the text middle
  DimStyle above;
  above.text_above = 1;

  Dimension d = linear_dim(0);
  // The line ends 0.18 below the text middle: 5 - 0.18 = 4.82. Only y changes, since the line
  // moves at right angles to its own direction.
  above.follow_text(d, 1);
  EXPECT_NEAR(d.defpt.y, 4.82, 1e-12);
  EXPECT_EQ(d.defpt.x, 0);
  EXPECT_EQ(d.defpt.z, 3);

  // follow_text changes the dimension in place, so each check starts from a fresh one.
  d = linear_dim(0);
  s.follow_text(d, 1);
  EXPECT_EQ(d.defpt.y, 5);

  DimStyle below = above;
  // With 4 the text lies under the line, so the same distance is added: 5 + 0.18 = 5.18.
  below.text_above = 4;
  d = linear_dim(0);
  below.follow_text(d, 1);
  EXPECT_NEAR(d.defpt.y, 5.18, 1e-12);

  // 2: the text sits away from the first definition point, here above.
  DimStyle away = above;
  away.text_above = 2;
  d = linear_dim(0);
  away.follow_text(d, 1);
  EXPECT_NEAR(d.defpt.y, 4.82, 1e-12);

  // The scale falls back when the style's is unusable.
  DimStyle unscaled = above;
  // A style scale of 0 gives way to the scale passed in, so 2 doubles the distance: 5 - 0.36 =
  // 4.64. If that is NaN as well, 1 is used and the result is 4.82 again.
  unscaled.scale = 0;
  d = linear_dim(0);
  unscaled.follow_text(d, 2);
  EXPECT_NEAR(d.defpt.y, 4.64, 1e-12);
  d = linear_dim(0);
  unscaled.follow_text(d, kNaN);
  EXPECT_NEAR(d.defpt.y, 4.82, 1e-12);

  // A vertical aligned dimension: up is -x, so the line ends right of the text.
  Dimension v;
  v.kind.v = DimKind::Aligned{};
  v.p13 = {0, 0, 0};
  // The direction runs from p13 to p14, here +y. Below the text is therefore +x, and the line
  // lands at 1 + 0.18 = 1.18, while defpt keeps its y of 0.
  v.p14 = {0, 4, 0};
  v.defpt = {-3, 0, 0};
  v.text_mid = {1, 2, 0};
  v.user_text_pos = true;
  above.follow_text(v, 1);
  EXPECT_NEAR(v.defpt.x, 1.18, 1e-12);
  EXPECT_NEAR(v.defpt.y, 0, 1e-12);
}

TEST(DimStyleFollowText, LeavesOtherCasesAlone) {
  DimStyle moving;
  // With this setting moved text does not pull the line along. The whole dimension is compared, so
  // no other field may change either.
  moving.text_move = 1;
  Dimension d = linear_dim(0);
  const Dimension before = d;
  moving.follow_text(d, 1);
  EXPECT_EQ(d, before);

  // Without a text position set by the user there is nothing to follow, and the line stays at y 8
  // where Standard would otherwise move it to 5.
  d.user_text_pos = false;
  DimStyle{}.follow_text(d, 1);
  EXPECT_EQ(d.defpt, before.defpt);

  d = linear_dim(0);
  d.kind.v = DimKind::Radius{};
  DimStyle{}.follow_text(d, 1);
  // Only defpt is compared from here on, because the test itself has changed other fields of d.
  EXPECT_EQ(d.defpt, before.defpt);

  d = linear_dim(0);
  d.kind.v = DimKind::Aligned{};
  // An aligned dimension takes its direction from these two points. When they coincide there is no
  // perpendicular to move along.
  d.p14 = d.p13;  // no direction
  DimStyle{}.follow_text(d, 1);
  EXPECT_EQ(d.defpt, before.defpt);

  // A NaN rotation gives no usable direction; following it would write NaN into defpt.
  d = linear_dim(kNaN);
  DimStyle{}.follow_text(d, 1);
  EXPECT_EQ(d.defpt, before.defpt);

  d = linear_dim(0);
  // An infinite text position must not reach defpt, so the move is dropped as a whole.
  d.text_mid.y = std::numeric_limits<double>::infinity();
  DimStyle{}.follow_text(d, 1);
  EXPECT_EQ(d.defpt, before.defpt);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
