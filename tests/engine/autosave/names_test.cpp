// Autosave and lock file names: the stems titles map to, and what the parsers
// accept and refuse.
#include <gtest/gtest.h>

#include <string>

#include "engine/autosave/names.hpp"

namespace kavrel::engine::autosave {
namespace {
namespace KAVREL_UNITY_ID {

TEST(AutosaveNames, StemsFromTitles) {
  struct Case {
    std::string title;
    std::string stem;
  };
  const Case cases[] = {
      {std::string(100, 'a'), std::string(80, 'a')},
      {"...", "Drawing"},
      {" . . ", "Drawing"},
      {"", "Drawing"},
      {"a/b:c", "a-b-c"},
      {"Pl\u00e4ne (1).dxf", "Pl\u00e4ne (1).dxf"},
      {"\u00e9" + std::string(90, 'x'), "\u00e9" + std::string(79, 'x')},  // characters, not bytes
      {"  .name.  ", "name"},
      {"a\xff" "b", "a-b"},  // an invalid byte is one character that is not kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_name(c.title, "12-ab", 7), c.stem + "_12-ab_7.sv$") << c.title;
  }
}

TEST(AutosaveNames, ParsesFileNames) {
  const auto p = parse_file_name("my_plan_12-abc_7.sv$");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->stem, "my_plan");
  EXPECT_EQ(p->tag, "12-abc");
  EXPECT_EQ(p->id, 7u);
  EXPECT_TRUE(parse_file_name("x_1-0_18446744073709551615.sv$").has_value());

  const char* refused[] = {
      "plan_12-ABC_7.sv$",                         // upper-case hex
      "plan_12345678901-abc_7.sv$",                // digit part longer than 10
      "plan_1-123456789012345678901234567890123_7.sv$",  // hex part longer than 32
      "plan_12abc_7.sv$",                          // no "-"
      "plan_1-2-3_7.sv$",                          // a second "-"
      "plan_12-abc_x.sv$",                         // id not a number
      "plan_12-abc_+7.sv$",                        // signed id
      "plan_12-abc_18446744073709551616.sv$",      // id past 64 bits
      "_12-abc_7.sv$",                             // empty stem
      "plan_12-abc_7.dxf",                         // other extension
      "plan_12-abc_7.sv$.tmp",
      "12-abc_7.sv$",
  };
  for (const char* name : refused) EXPECT_FALSE(parse_file_name(name).has_value()) << name;
}

TEST(AutosaveNames, ParsesLockNamesAndTags) {
  EXPECT_EQ(parse_lock_name("4821-18c9.lock"), std::optional<std::string_view>("4821-18c9"));
  EXPECT_FALSE(parse_lock_name("x.lock").has_value());
  EXPECT_FALSE(parse_lock_name("4821-18c9.lck").has_value());
  EXPECT_TRUE(is_session_tag(make_session_tag()));
  EXPECT_FALSE(is_session_tag("-1"));
  EXPECT_FALSE(is_session_tag("1-"));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine::autosave
