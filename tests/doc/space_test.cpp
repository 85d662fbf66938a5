// The debug text of a space, as messages show it: every control character,
// C1 included, is escaped; other text stays as it is.
#include <gtest/gtest.h>

#include "doc/drawing.hpp"

namespace kavrel::doc {
namespace {
namespace KAVREL_UNITY_ID {

TEST(Space, DebugEscapesEveryControlCharacter) {
  struct Case {
    const char* name;
    const char* want;
  };
  for (const Case& c : {
           Case{"a\"b\\c\n", R"(Paper("a\"b\\c\n"))"},
           Case{"x\u0085y", R"(Paper("x\u{85}y"))"},
           Case{"\u0080\u009F", R"(Paper("\u{80}\u{9f}"))"},
           Case{"\x01\x7F", R"(Paper("\u{1}\u{7f}"))"},
           Case{"\u00E9\u0439", "Paper(\"\u00E9\u0439\")"},
       }) {
    EXPECT_EQ(Space::paper(c.name).debug(), c.want) << c.want;
  }
  EXPECT_EQ(Space::model().debug(), "Model");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::doc
