/*
 * Pins down tags and their values on small in-memory inputs. The Tag tests cover which value kind
 * a group code stands for, how a value reads as a number or as text, and how a flat tag list is
 * cut into sections and records that point back into it. The Value tests work from one shared
 * table, value_rows(), which each caller builds afresh. Its rows must stay pairwise different,
 * because one test compares each row with each other row and expects equality on the diagonal
 * alone.
 */
#include "dxf/tag.hpp"

#include <gtest/gtest.h>

#include "print.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace kavrel::dxf {
namespace {
namespace KAVREL_UNITY_ID {

// Makes a Text value whatever the code is; nothing here checks the code against kind_of().
Tag text(std::int32_t code, std::string s) { return Tag{code, Value::make_text(std::move(s))}; }

TEST(Tag, KindOfCodeRanges) {
  struct Case {
    std::int32_t code;
    ValueKind kind;
  };
  // Rows sit on both sides of a range edge: 9 is Text and 10 is Real, 59 is still Real and 60 is
  // Int16. 1004 and 1071 are single codes whose kind differs from their neighbours'. Negative
  // codes and codes beyond the known ranges, such as 10000, fall back to Text.
  const Case cases[] = {
      {0, ValueKind::Text},      {9, ValueKind::Text},       {10, ValueKind::Real},     {59, ValueKind::Real},
      {60, ValueKind::Int16},    {79, ValueKind::Int16},     {80, ValueKind::Text},     {89, ValueKind::Text},
      {90, ValueKind::Int32},    {99, ValueKind::Int32},     {105, ValueKind::Text},    {110, ValueKind::Real},
      {149, ValueKind::Real},    {150, ValueKind::Text},     {160, ValueKind::Int64},   {169, ValueKind::Int64},
      {170, ValueKind::Int16},   {180, ValueKind::Text},     {210, ValueKind::Real},    {239, ValueKind::Real},
      {240, ValueKind::Text},    {270, ValueKind::Int16},    {289, ValueKind::Int16},   {290, ValueKind::Bool},
      {299, ValueKind::Bool},    {300, ValueKind::Text},     {310, ValueKind::Binary},  {319, ValueKind::Binary},
      {320, ValueKind::Text},    {330, ValueKind::Text},     {369, ValueKind::Text},    {370, ValueKind::Int16},
      {389, ValueKind::Int16},   {390, ValueKind::Text},     {400, ValueKind::Int16},   {410, ValueKind::Text},
      {420, ValueKind::Int32},   {430, ValueKind::Text},     {440, ValueKind::Int32},   {459, ValueKind::Int32},
      {460, ValueKind::Real},    {469, ValueKind::Real},     {470, ValueKind::Text},    {481, ValueKind::Text},
      {999, ValueKind::Text},    {1000, ValueKind::Text},    {1004, ValueKind::Binary}, {1005, ValueKind::Text},
      {1010, ValueKind::Real},   {1059, ValueKind::Real},    {1060, ValueKind::Int16},  {1070, ValueKind::Int16},
      {1071, ValueKind::Int32},  {1072, ValueKind::Text},    {-1, ValueKind::Text},     {-5, ValueKind::Text},
      {100000, ValueKind::Text}, {10000, ValueKind::Text},
  };
  for (const Case& c : cases) EXPECT_EQ(kind_of(c.code), c.kind) << c.code;
}

TEST(Tag, TextCoercions) {
  struct Case {
    const char* s;
    // Expected as_i64(): the fraction is cut toward zero, so -3.9 gives -3, and a number outside
    // the 64-bit range stops at the nearer limit.
    std::int64_t i;
    // Expected f64(): a text naming a value that is not finite gives 0.0, so "inf" is 0.0 here
    // although its integer reading is the maximum.
    double f;
  };
  // Blanks around the number are dropped, Unicode ones included, but the rest must be a number as
  // a whole: "12abc" gives 0, not 12. The row 123456789012345678 needs an integer path of its own,
  // since the nearest double is 123456789012345680.
  const Case cases[] = {
      {" 42 ", 42, 42.0},
      {"-7", -7, -7.0},
      {"3.9", 3, 3.9},
      {"-3.9", -3, -3.9},
      {"1e3", 1000, 1000.0},
      {"abc", 0, 0.0},
      {"", 0, 0.0},
      {"+", 0, 0.0},
      {" 12 ", 12, 12.0},
      {"12abc", 0, 0.0},
      {"+5", 5, 5.0},
      {"9223372036854775808", std::numeric_limits<std::int64_t>::max(), 9223372036854775808.0},
      {"-1e300", std::numeric_limits<std::int64_t>::min(), -1e300},
      {"inf", std::numeric_limits<std::int64_t>::max(), 0.0},
      {"NaN", 0, 0.0},
      {"\u00A07\u2003", 7, 7.0},
      {"-.5", 0, -0.5},
      {".5", 0, 0.5},
      {"5.", 5, 5.0},
      {"0x10", 0, 0.0},
      {"1e", 0, 0.0},
      {"--1", 0, 0.0},
      {"nan(1)", 0, 0.0},
      {"123456789012345678", 123456789012345678, 123456789012345678.0},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), -9223372036854775808.0},
      {"\t-12\r", -12, -12.0},
  };
  for (const Case& c : cases) {
    const Tag t = text(1, c.s);
    EXPECT_EQ(t.value.as_i64(), c.i) << c.s;
    EXPECT_EQ(t.f64(), c.f) << c.s;
    EXPECT_EQ(t.str(), c.s);  // text is never trimmed
  }
}

TEST(Tag, OtherKindsCoerce) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Tag r_nan{40, Value::make_real(nan)};
  EXPECT_EQ(r_nan.value.as_i64(), 0);
  EXPECT_EQ(r_nan.f64(), 0.0);
  EXPECT_EQ(r_nan.str(), "0.0");
  // A real infinity gives 0, unlike the text "inf", which gives the maximum. The extra parentheses
  // keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ((Tag{40, Value::make_real(inf)}.value.as_i64()), 0);
  EXPECT_EQ((Tag{40, Value::make_real(-2.7)}.value.as_i64()), -2);
  EXPECT_EQ((Tag{40, Value::make_real(1e30)}.value.as_i64()), std::numeric_limits<std::int64_t>::max());
  // A whole real keeps its ".0", so its text differs from that of the integer 1.
  EXPECT_EQ((Tag{40, Value::make_real(1.0)}.str()), "1.0");
  EXPECT_EQ((Tag{40, Value::make_real(0.25)}.str()), "0.25");

  const Tag b{290, Value::make_bool(true)};
  EXPECT_EQ(b.value.as_i64(), 1);
  EXPECT_EQ(b.f64(), 1.0);
  EXPECT_EQ(b.str(), "1");
  EXPECT_EQ((Tag{290, Value::make_bool(false)}.str()), "0");

  // Binary data is handed over and given back as hex text; it has no numeric reading, so both
  // number conversions give 0.
  const Tag h{310, Value::make_binary("0A1B")};
  EXPECT_EQ(h.value.as_i64(), 0);
  EXPECT_EQ(h.f64(), 0.0);
  EXPECT_EQ(h.str(), "0A1B");

  const Tag i{70, Value::make_int(-12)};
  EXPECT_EQ(i.str(), "-12");
  EXPECT_EQ(i.f64(), -12.0);
  // The largest 64-bit integer has no exact double; it rounds up by one to 2^63.
  EXPECT_EQ((Tag{90, Value::make_int(std::numeric_limits<std::int64_t>::max())}.f64()), 9223372036854775808.0);
}

TEST(Tag, SectionsCutAtSectionAndEndsec) {
  const std::vector<Tag> tags = {
      text(0, "SECTION"), text(2, "HEADER"), text(9, "$ACADVER"), text(1, "AC1015"),
      text(0, "ENDSEC"),  text(0, "SECTION"), text(2, "ENTITIES"), text(0, "LINE"),
      text(8, "0"),       text(0, "ENDSEC"),  text(0, "EOF"),
  };
  // Of the eleven tags, SECTION, the name after it, ENDSEC and the final EOF belong to no run.
  // HEADER therefore keeps only the tags at index 2 and 3.
  const auto s = sections(tags);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].name, "HEADER");
  ASSERT_EQ(s[0].tags.size(), 2u);
  EXPECT_EQ(s[0].tags[0], text(9, "$ACADVER"));
  EXPECT_EQ(s[1].name, "ENTITIES");
  ASSERT_EQ(s[1].tags.size(), 2u);
  EXPECT_EQ(s[1].tags[0], text(0, "LINE"));
  // Views, not copies.
  EXPECT_EQ(s[0].tags.data(), tags.data() + 2);
}

TEST(Tag, SectionsWithoutNameOrEndOrUpperCase) {
  // The tag after SECTION has code 8 instead of 2, so the name stays empty. That tag still counts
  // as the name's place and is dropped, which leaves only "Y" in the run.
  const std::vector<Tag> unnamed = {text(0, "SECTION"), text(8, "X"), text(9, "Y")};
  const auto s = sections(unnamed);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].name, "");
  ASSERT_EQ(s[0].tags.size(), 1u);
  EXPECT_EQ(s[0].tags[0], text(9, "Y"));

  // The match is exact: lower case or a leading blank opens no section.
  EXPECT_TRUE(sections(std::vector<Tag>{text(0, "section"), text(2, "HEADER")}).empty());
  EXPECT_TRUE(sections(std::vector<Tag>{text(0, " SECTION")}).empty());

  // A lone SECTION tag: empty run, nothing read past the end.
  const auto lone = sections(std::vector<Tag>{text(0, "SECTION")});
  ASSERT_EQ(lone.size(), 1u);
  EXPECT_TRUE(lone[0].tags.empty());

  // A SECTION inside an unterminated section is an ordinary tag of it.
  const std::vector<Tag> nested = {text(0, "SECTION"), text(2, "A"), text(0, "SECTION"), text(2, "B")};
  // Without an ENDSEC the run goes to the end of the list: four tags less the opening SECTION and
  // its name leave two.
  const auto n = sections(nested);
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].tags.size(), 2u);
}

TEST(Tag, RecordsRunFromCodeZeroToCodeZero) {
  // The first tag lies before any code 0 and belongs to no record. Its value "0" does not matter,
  // as only the code starts a record.
  const std::vector<Tag> tags = {text(8, "0"), text(0, "LINE"), Tag{10, Value::make_real(1.0)},
                                 text(0, "CIRCLE")};
  const auto r = records(tags);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].name, "LINE");
  ASSERT_EQ(r[0].tags.size(), 1u);
  EXPECT_EQ(r[0].tags[0].code, 10);
  EXPECT_EQ(r[1].name, "CIRCLE");
  EXPECT_TRUE(r[1].tags.empty());
  EXPECT_TRUE(records(std::vector<Tag>{text(8, "0")}).empty());
}

TEST(Tag, ErrorDisplayTexts) {
  EXPECT_EQ(DxfError{DxfError::NotDxf{}}.display(), "not a DXF file");
  EXPECT_EQ((DxfError{DxfError::BadCode{"X1", 7}}.display()), "line 7: bad group code `X1`");
  EXPECT_EQ(DxfError{DxfError::UnexpectedEof{}}.display(), "unexpected end of file");
  EXPECT_EQ((DxfError{DxfError::TooLarge{50000001, 50000000}}.display()),
            "drawing too large: 50000001 DXF group codes, more than the 50000000 Kavrel reads");
}

// A new member that takes Tag beyond 24 bytes fails here. At that size a million tags take 24 MB
// before any heap text.
TEST(Tag, StaysSmall) {
  // The memory budget of a parsed file is 64 bytes per tag, heap text
  // included; the list itself is about three times the file.
  EXPECT_LE(sizeof(Tag), 24u);
}

// Values that the in-place and heap storage must keep apart: texts on both
// sides of the 16-byte limit, the empty text, binary chunks, numbers whose
// bits look alike. No two rows are equal.
struct ValueRow {
  const char* name;
  Value value;
  Value::Kind kind;
  // Views a string literal and not the value beside it, so it stays valid when rows are copied or
  // the vector grows.
  std::optional<std::string_view> text;  // what text_if() gives
};

std::vector<ValueRow> value_rows() {
  using namespace std::string_view_literals;
  std::vector<ValueRow> rows;
  const auto add_text = [&](const char* name, std::string_view s) {
    rows.push_back({name, Value::make_text(s), Value::Kind::Text, s});
  };
  add_text("empty", ""sv);
  add_text("one byte", "A"sv);
  add_text("15 bytes", "ABCDEFGHIJKLMNO"sv);
  add_text("16 bytes", "ABCDEFGHIJKLMNOP"sv);
  add_text("17 bytes", "ABCDEFGHIJKLMNOPQ"sv);
  // Differs from the row "16 bytes" in its last byte only, so a comparison that stops short of the
  // end would be caught.
  add_text("16 bytes, other last", "ABCDEFGHIJKLMNOQ"sv);
  add_text("17 bytes, other last", "ABCDEFGHIJKLMNOPR"sv);
  // The sv suffix carries the length, four bytes here; read as a C string the text would end after
  // "a".
  add_text("zero bytes inside", "a\0b\0"sv);
  add_text("zero bytes inside, long", "0123456789\0abcdefghij"sv);
  add_text("long", "AcDbBlockReference with a long tail of text after it"sv);
  // The same "1" returns below as binary, real, integer and bool. Equality must look at the kind
  // and not only at the content.
  add_text("digit one", "1"sv);
  const auto add_binary = [&](const char* name, std::string_view s) {
    rows.push_back({name, Value::make_binary(s), Value::Kind::Binary, s});
  };
  add_binary("binary empty", ""sv);
  add_binary("binary one", "1"sv);
  add_binary("binary 16", "00112233445566AA"sv);
  // An odd number of hex digits: the text is kept as given, without being paired into bytes.
  add_binary("binary 17", "00112233445566AAB"sv);
  add_binary("binary long", "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF"sv);
  rows.push_back({"real one", Value::make_real(1.0), Value::Kind::Real, std::nullopt});
  rows.push_back({"real zero", Value::make_real(0.0), Value::Kind::Real, std::nullopt});
  rows.push_back({"int one", Value::make_int(1), Value::Kind::Int, std::nullopt});
  rows.push_back({"int zero", Value::make_int(0), Value::Kind::Int, std::nullopt});
  rows.push_back({"int min", Value::make_int(std::numeric_limits<std::int64_t>::min()), Value::Kind::Int,
                  std::nullopt});
  rows.push_back({"bool true", Value::make_bool(true), Value::Kind::Bool, std::nullopt});
  rows.push_back({"bool false", Value::make_bool(false), Value::Kind::Bool, std::nullopt});
  return rows;
}

TEST(Value, KeepsEachKindAndText) {
  for (const ValueRow& r : value_rows()) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.value.kind(), r.kind);
    // For numbers and bools both sides are nullopt, which is not the same as a view of an empty
    // text.
    EXPECT_EQ(r.value.text_if(), r.text);
    if (r.kind == Value::Kind::Text) {
      EXPECT_EQ(r.value.text(), *r.text);
      EXPECT_EQ(r.value.as_str(), std::string(*r.text));
      EXPECT_TRUE(r.value.str_equals(*r.text));
      // Text and binary both hold characters, yet asking for the wrong one throws.
      EXPECT_THROW((void)r.value.binary(), std::bad_variant_access);
    }
    if (r.kind == Value::Kind::Binary) {
      EXPECT_EQ(r.value.binary(), *r.text);
      EXPECT_THROW((void)r.value.text(), std::bad_variant_access);
    }
    // Runs for integers and bools too: the typed accessors do not convert, unlike as_i64() and
    // f64().
    if (r.kind != Value::Kind::Real) {
      EXPECT_THROW((void)r.value.real(), std::bad_variant_access);
    }
    if (r.kind != Value::Kind::Int) {
      EXPECT_THROW((void)r.value.integer(), std::bad_variant_access);
    }
  }
  // The default value is the empty text.
  EXPECT_EQ(Value{}, Value::make_text(""));
  EXPECT_EQ(Value{}.text_if(), std::optional<std::string_view>(""));
}

TEST(Value, EqualOnlyToItsOwnRow) {
  // Two separate tables, so equal rows hold their long texts at different addresses and must be
  // compared by content.
  const std::vector<ValueRow> a = value_rows();
  const std::vector<ValueRow> b = value_rows();
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < b.size(); ++j) {
      EXPECT_EQ(a[i].value == b[j].value, i == j) << a[i].name << " / " << b[j].name;
    }
  }
  // Numbers compare as numbers: 0.0 equals -0.0, NaN equals nothing.
  EXPECT_EQ(Value::make_real(0.0), Value::make_real(-0.0));
  const Value nan = Value::make_real(std::numeric_limits<double>::quiet_NaN());
  // The same object on both sides: equality may not take a shortcut through identity or equal
  // bits.
  EXPECT_NE(nan, nan);
}

TEST(Value, CopiesAndMovesKeepTheValue) {
  const std::vector<ValueRow> rows = value_rows();
  for (const ValueRow& r : rows) {
    SCOPED_TRACE(r.name);
    Value copy(r.value);
    EXPECT_EQ(copy, r.value);
    if (r.text) {
      // A deep copy: the copy's text is its own.
      EXPECT_EQ(copy.text_if(), r.text);
      // For an empty text the data pointer is left open, so only texts with content must lie at
      // different addresses.
      if (!r.text->empty()) {
        EXPECT_NE(copy.text_if()->data(), r.value.text_if()->data());
      }
    }
    Value moved(std::move(copy));
    EXPECT_EQ(moved, r.value);
    EXPECT_EQ(copy, Value{});  // a moved-from value is the empty text

    // Assigned over every other row, by copy and by move, in both directions.
    for (const ValueRow& other : rows) {
      // A fresh target for each pair of rows, so each kind of old content is replaced by each kind
      // of new content, such as a real over a long text.
      Value target(other.value);
      target = r.value;
      EXPECT_EQ(target, r.value) << "copied over " << other.name;
      Value source(r.value);
      Value target2(other.value);
      target2 = std::move(source);
      EXPECT_EQ(target2, r.value) << "moved over " << other.name;
      EXPECT_EQ(source, Value{});
    }

    Value self(r.value);
    const Value& alias = self;
    // An assignment that let go of the old text before reading its source would lose the long
    // texts here.
    self = alias;
    EXPECT_EQ(self, r.value) << "copy to itself";
    Value& same = self;
    // A move otherwise leaves its source as the empty text, so moving a value to itself has to be
    // told apart to keep the content.
    self = std::move(same);
    EXPECT_EQ(self, r.value) << "move to itself";
  }
}

TEST(Value, SettersReplaceAnyValue) {
  for (const ValueRow& r : value_rows()) {
    SCOPED_TRACE(r.name);
    Value v(r.value);
    v.set_real(2.5);
    EXPECT_EQ(v, Value::make_real(2.5));
    // Put back before the next setter, so that each one starts from the row's own kind and not
    // from the last setter's result.
    v = r.value;
    v.set_int(-3);
    EXPECT_EQ(v, Value::make_int(-3));
    v = r.value;
    v.set_bool(true);
    EXPECT_EQ(v, Value::make_bool(true));
    v = r.value;
    v.set_text("17 bytes of text!");
    EXPECT_EQ(v, Value::make_text("17 bytes of text!"));
    // Deliberately not put back first: a short text replaces one that was past the 16-byte limit.
    v.set_text("short");
    EXPECT_EQ(v, Value::make_text("short"));
    if (r.text) {
      // A text set from a view of the value's own text (freed or moved as it
      // is replaced): its tail, and its first byte alone.
      Value own(r.value);
      // The min keeps the start within an empty text, where substr(1) would throw. The 17-byte row
      // shrinks to 16 bytes, so the new text may need another kind of storage than the one it is
      // read from. Binary rows become Text as well.
      own.set_text(own.text_if()->substr(std::min<std::size_t>(1, r.text->size())));
      EXPECT_EQ(own, Value::make_text(r.text->substr(std::min<std::size_t>(1, r.text->size()))));
      Value first(r.value);
      // No min is needed here, since substr cuts the count to what is there.
      first.set_text(first.text_if()->substr(0, 1));
      EXPECT_EQ(first, Value::make_text(r.text->substr(0, 1)));
    }
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dxf
