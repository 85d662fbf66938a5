// Table and cell styles (built-ins, lookup, storing, cleaning, number
// formats, JSON) and the JSON forms of table breaks and data links.
#include "doc/table_style.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "base/json.hpp"
#include "doc/table_break_json.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(TableStyle, JsonValueKeysAndCellStyles) {
  TableStyle s;
  const JsonValue v = to_json_value(s);
  // A table style without stored cell styles writes no cellStyles key at all.
  EXPECT_EQ(to_json(v), R"({"header":true,"margin":0.06,"name":"Standard","textHeight":0.18,"title":true})");
  CellStyle custom;
  custom.name = "Money";
  s.set_cell_style(custom);
  const JsonValue with = to_json_value(s);
  // Keys are sorted, so cellStyles comes before header once there is something to write.
  EXPECT_EQ(with.if_object()->begin()->key, "cellStyles");
}

TEST(TableStyle, LookupFallsBackToBuiltinsAndData) {
  TableStyle s;
  // No cell style is stored yet, so this one is built in. It is found whatever the case of the
  // name, returned in its own spelling, and takes its text height from the table style.
  const CellStyle header = s.cell_style("HEADER");
  EXPECT_EQ(header.name, "Header");
  EXPECT_EQ(header.align, 5);
  EXPECT_FALSE(header.merge);
  EXPECT_EQ(header.text_height, 0.18);

  const CellStyle title = s.cell_style("Title");
  // The title is 1.4 times the table's text height, here 0.252. The test repeats the
  // multiplication so that both sides round alike.
  EXPECT_EQ(title.text_height, 0.18 * 1.4);
  EXPECT_EQ(title.margin_h, 0.06);
  EXPECT_EQ(title.margin_v, 0.06);
  EXPECT_EQ(title.align, 5);
  EXPECT_TRUE(title.merge);

  // cell_style gives a usable style even for an unknown name, while base_cell_style reports that
  // there is none. Use the latter to tell whether a name is built in.
  EXPECT_EQ(s.cell_style("Nothing"), CellStyle{});
  EXPECT_FALSE(s.base_cell_style("Nothing"));
  CellStyle data;
  data.name = "data";
  data.precision = 4;
  s.set_cell_style(data);
  // Once a style named "data" is stored, it also becomes the answer for unknown names, ahead of
  // the default one.
  EXPECT_EQ(s.cell_style("Nothing"), data);
  EXPECT_EQ(s.cell_style("DATA"), data);

  // Built-in styles are worked out at each lookup from the current table values, so changing these
  // two fields takes effect without storing anything.
  s.text_height = 2;
  s.margin = 0.5;
  EXPECT_EQ(s.cell_style("header").text_height, 2.0);
  EXPECT_EQ(s.cell_style("header").margin_v, 0.5);
}

TEST(TableStyle, StoringDropsBuiltinCopiesAndKeepsTheLimit) {
  TableStyle s;
  CellStyle changed = *s.base_cell_style("Title");
  changed.fill = Color::from_index(3);
  s.set_cell_style(changed);
  ASSERT_EQ(s.cell_styles.size(), 1u);
  // Overriding a built-in style adds no second name; the three built-in names keep their places at
  // the front.
  EXPECT_EQ(s.cell_style_names(), (std::vector<std::string>{"Title", "Header", "Data"}));

  CellStyle same = *s.base_cell_style("Title");
  // Differs from the built-in Title only in the case of its name. Storing it therefore removes the
  // override, so a table style holds only real changes.
  same.name = "title";
  s.set_cell_style(same);
  EXPECT_TRUE(s.cell_styles.empty());
  EXPECT_EQ(s.cell_style_names(), (std::vector<std::string>{"Title", "Header", "Data"}));

  for (int i = 0; i < 64; ++i) {
    CellStyle c;
    c.name = "S" + std::to_string(i);
    s.set_cell_style(c);
  }
  ASSERT_EQ(s.cell_styles.size(), 64u);
  CellStyle extra;
  // The 65th new name is ignored without an error, so a caller has to look at the list to learn
  // whether it was stored.
  extra.name = "S64";
  s.set_cell_style(extra);
  EXPECT_EQ(s.cell_styles.size(), 64u);
  CellStyle again;
  // An existing name may still be replaced at the limit. "s3" matches S3, which is removed, and
  // the new style goes to the end, so the count stays 64.
  again.name = "s3";
  again.precision = 0;
  s.set_cell_style(again);
  ASSERT_EQ(s.cell_styles.size(), 64u);
  EXPECT_EQ(s.cell_styles.back(), again);
  // Three built-in names and 64 stored ones.
  EXPECT_EQ(s.cell_style_names().size(), 67u);
  EXPECT_EQ(s.cell_style_names().back(), "s3");
}

TEST(CellStyle, Sanitized) {
  CellStyle c;
  c.name = "  Money  ";
  c.text_style = "   ";
  c.text_height = 0;
  c.margin_h = -0.1;
  c.margin_v = kNaN;
  c.align = 0;
  c.precision = 12;
  // Returns a corrected copy and leaves c as it was. Values without a sensible meaning get a
  // default: the height of 0 becomes 0.18, the margins 0 and the alignment 4. The precision is
  // limited to 8.
  CellStyle clean = c.sanitized();
  EXPECT_EQ(clean.name, "Money");
  EXPECT_EQ(clean.text_style, "Standard");
  EXPECT_EQ(clean.text_height, 0.18);
  EXPECT_EQ(clean.margin_h, 0);
  EXPECT_EQ(clean.margin_v, 0);
  EXPECT_EQ(clean.align, 4);
  EXPECT_EQ(clean.precision, 8);

  c.name = std::string(300, 'x');
  // Only a text style made up entirely of blanks is replaced; other names keep their blanks,
  // unlike the cell style's own name, which is trimmed.
  c.text_style = " Keep ";
  c.text_height = 5e9;
  // An infinite margin becomes 0, while a finite one that is too large, such as 2e9 below, is cut
  // to 1e9.
  c.margin_h = kInf;
  c.align = 10;
  c.text_height = -1;
  clean = c.sanitized();
  EXPECT_EQ(clean.name.size(), 255u);
  EXPECT_EQ(clean.text_style, " Keep ");
  EXPECT_EQ(clean.text_height, 0.18);
  EXPECT_EQ(clean.margin_h, 0);
  EXPECT_EQ(clean.align, 4);
  c.text_height = 5e9;
  c.margin_v = 2e9;
  c.name = "\xC3\xA9" + std::string(300, 'e');  // cut by characters, not bytes
  clean = c.sanitized();
  EXPECT_EQ(clean.text_height, 1e9);
  EXPECT_EQ(clean.margin_v, 1e9);
  // 255 characters are kept: the accented letter with two bytes and 254 plain ones, 256 bytes in
  // all.
  EXPECT_EQ(clean.name.size(), 256u);
}

TEST(CellStyle, FormatNumber) {
  struct Case {
    CellFormat format;
    int precision;
    double value;
    const char* want;
  };
  // Exact halves go to the even digit: 2.5 gives 2, 3.5 gives 4 and 0.125 gives 0.12. General
  // drops trailing zeros and the sign of a zero, while Decimal keeps both. Percent multiplies by
  // 100 first, so 0.256 becomes 25.60%. A precision of 12 is treated as 8, and non-finite values
  // give #NUM even for Text.
  const Case cases[] = {
      {CellFormat::General, 2, 2.5, "2.5"},      {CellFormat::General, 2, 3, "3"},
      {CellFormat::General, 2, 1.239, "1.24"},   {CellFormat::General, 2, -0.001, "0"},
      {CellFormat::Decimal, 2, 3, "3.00"},       {CellFormat::Decimal, 2, -0.001, "-0.00"},
      {CellFormat::Percent, 2, 0.256, "25.60%"}, {CellFormat::Text, 2, 7.25, "7.25"},
      {CellFormat::General, 0, 2.5, "2"},        {CellFormat::General, 0, 3.5, "4"},
      {CellFormat::General, 0, -0.4, "0"},       {CellFormat::Percent, 0, 0.5, "50%"},
      {CellFormat::General, 2, 1e20, "100000000000000000000"},
      {CellFormat::Decimal, 12, 0.1, "0.10000000"},
      {CellFormat::General, 2, 0.125, "0.12"},   {CellFormat::Decimal, 1, -0.0, "-0.0"},
      {CellFormat::General, 2, kNaN, "#NUM"},    {CellFormat::Percent, 2, kInf, "#NUM"},
      {CellFormat::Decimal, 2, -kInf, "#NUM"},   {CellFormat::Text, 2, kNaN, "#NUM"},
  };
  for (const auto& c : cases) {
    CellStyle s;
    s.format = c.format;
    s.precision = static_cast<std::uint8_t>(c.precision);
    EXPECT_EQ(s.format_number(c.value), c.want) << enum_name(c.format) << " " << c.precision << " " << c.value;
  }
}

TEST(CellStyleJson, WritesAndReads) {
  CellStyle s;
  s.fill = Color::from_index(2);
  s.borders.inside_v.visible = false;
  s.borders.right.lineweight = Lineweight::mm100(50);
  s.format = CellFormat::Percent;
  // This writer keeps a fixed order that starts with the name, unlike to_json_value, which sorts.
  // Code that compares or stores the text must not mix the two.
  const std::string text = to_json_text(s);
  EXPECT_TRUE(text.starts_with(R"({"name":"Data","textStyle":"Standard","textHeight":0.18,)"
                               R"("textColor":{"kind":"byBlock"},"fill":{"kind":"index","value":2},"align":4,)"))
      << text;
  EXPECT_NE(text.find(R"("format":"percent","precision":2,"merge":false})"), std::string::npos);
  // A style without a fill writes null and does not leave the key out.
  EXPECT_EQ(to_json(to_json_value(CellStyle{})).find(R"("fill":null)") != std::string::npos, true);
  EXPECT_EQ(to_json_text(CellBorder{}), R"({"visible":true,"color":{"kind":"byBlock"},"lineweight":"byBlock"})");

  // Reads back the changed fill, borders and format, which shows that the writer loses none of
  // them.
  auto back = read_json_text(text, read_cell_style);
  ASSERT_TRUE(back.has_value()) << back.error().what();
  EXPECT_EQ(*back, s);
  // Missing keys take their defaults, so an empty object is a complete default style.
  EXPECT_EQ(read_json_text("{}", read_cell_style).value(), CellStyle{});
  CellStyle named;
  named.name = "Money";
  // Unknown keys are skipped together with their values, here an array, so extra data doesn't stop
  // a style from being read.
  EXPECT_EQ(read_json_text(R"({"name":"Money","fill":null,"x":[1]})", read_cell_style).value(), named);
  // Variant names are case-sensitive; the capital P is enough for an error, and the message lists
  // the accepted spellings.
  auto bad_format = read_json_text(R"({"format":"Percent"})", read_cell_style);
  ASSERT_FALSE(bad_format.has_value());
  EXPECT_EQ(bad_format.error().message,
            "unknown variant `Percent`, expected one of `general`, `decimal`, `percent`, `text`");
  // The value is refused, not wrapped to 0 or brought into range. A repeated key is an error too,
  // instead of the last one winning.
  EXPECT_FALSE(read_json_text(R"({"align":256})", read_cell_style).has_value());
  EXPECT_FALSE(read_json_text(R"({"name":"a","name":"b"})", read_cell_style).has_value());
  auto wrong = read_json_text(R"({"borders":{"top":5}})", read_cell_style);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().message, "invalid type: integer `5`, expected struct CellBorder");
}

TEST(TableBreakJson, WritesReadsAndCompares) {
  EXPECT_EQ(to_json_text(TableBreak{}),
            R"({"enabled":false,"direction":"right","repeatTop":true,"repeatBottom":false,"height":0.0,)"
            R"("heights":[],"spacing":0.5,"offsets":[]})");
  // The same values as above but with sorted keys, so direction comes before enabled.
  EXPECT_EQ(to_json(to_json_value(TableBreak{})),
            R"({"direction":"right","enabled":false,"height":0.0,"heights":[],"offsets":[],"repeatBottom":false,)"
            R"("repeatTop":true,"spacing":0.5})");
  EXPECT_EQ(to_json_text(DataLink{"a.csv", 3}), R"({"path":"a.csv","startRow":3})");

  EXPECT_EQ(read_json_text("{}", read_table_break).value(), TableBreak{});
  TableBreak full;
  // Moves several fields off their defaults, including both lists, so a field that was dropped on
  // the way would make the comparison fail.
  full.enabled = true;
  full.direction = BreakDirection::Down;
  full.heights = {2, 3};
  full.offsets = {{1, 2}};
  full.height = 5;
  auto back = read_json_text(to_json_text(full), read_table_break);
  ASSERT_TRUE(back.has_value()) << back.error().what();
  EXPECT_EQ(*back, full);
  auto capital = read_json_text(R"({"direction":"Down"})", read_table_break);
  ASSERT_FALSE(capital.has_value());
  EXPECT_EQ(capital.error().message, "unknown variant `Down`, expected one of `right`, `left`, `down`");
  // Reading null succeeds and gives an empty optional, while {} gives a link filled with defaults.
  // The checks call value() first, so a parse error would not pass for null.
  EXPECT_FALSE(read_json_text("null", read_optional_table_break).value());
  EXPECT_FALSE(read_json_text("null", read_optional_data_link).value());
  EXPECT_TRUE(read_json_text("{}", read_optional_data_link).value());
  EXPECT_EQ(read_json_text("{}", read_data_link).value(), DataLink{});
  // startRow must be a whole number that is not negative; neither the sign nor the fraction is
  // quietly dropped.
  EXPECT_FALSE(read_json_text(R"({"startRow":-1})", read_data_link).has_value());
  EXPECT_FALSE(read_json_text(R"({"startRow":1.5})", read_data_link).has_value());
  EXPECT_FALSE(read_json_text(R"({"enabled":true,"enabled":false})", read_table_break).has_value());
  auto wrong = read_json_text("[1]", read_data_link);
  EXPECT_FALSE(wrong.has_value());

  TableBreak a;
  a.heights = {1, 2};
  TableBreak b;
  b.heights = {2, 1};
  // The order of the heights counts, not only which ones there are.
  EXPECT_NE(a, b);
  a.height = b.height = kNaN;
  // With the lists made equal, the NaN height is the only difference left, and NaN does not equal
  // itself. The comparison thus follows the rules for doubles, by which 0.0 and -0.0 are equal in
  // the last check.
  b.heights = a.heights;
  EXPECT_NE(a, b);
  a.height = 0.0;
  b.height = -0.0;
  EXPECT_EQ(a, b);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
