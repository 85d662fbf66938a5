// Engine error texts and the faults that command machines raise.
#include "engine/error.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/fault.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Pins down two ways in which a failing command reports itself: `EngineError`, a value whose
// `display()` builds the readable text, and `Fault`, an exception thrown by `KAVREL_CHECK` and
// `checked_at`. The error tests compare whole strings, then look inside the variant with `as<>()`.
// The fault tests provoke the throw and compare the message word for word, so a change of wording
// has to be made here as well.
TEST(EngineError, DisplayTexts) {
  struct Case {
    EngineError error;
    const char* want;
  };
  const Case cases[] = {
      {EngineError::unknown_command("frob"), "unknown command `frob`"},
      {EngineError::unavailable("paste", "the clipboard is empty"),
       "command `paste` is not available right now: the clipboard is empty"},
      {EngineError::invalid_params("line", "missing field `points`"),
       "invalid parameters for `line`: missing field `points`"},
      {EngineError::no_document(), "no active document"},
      {EngineError::message("layer \"X\" not found {}"), "layer \"X\" not found {}"},  // unchanged, never a format
      {EngineError::internal("helix", "panic in prompt"),
       "internal error in `helix` (the drawing was kept as it was): panic in prompt"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.want);
}

TEST(EngineError, VariantsCompareByContents) {
  EXPECT_EQ(EngineError::internal("a", "b"), EngineError::internal("a", "b"));
  // The same two strings in another variant make a different error.
  EXPECT_NE(EngineError::internal("a", "b"), EngineError::invalid_params("a", "b"));
  EXPECT_NE(EngineError::message("x"), EngineError::message("X"));
  const EngineError e = EngineError::unavailable("id", "why");
  // Stops the test on null, because the next line dereferences the pointer.
  ASSERT_NE(e.as<EngineError::Unavailable>(), nullptr);
  EXPECT_EQ(e.as<EngineError::Unavailable>()->reason, "why");
  EXPECT_EQ(e.as<EngineError::Message>(), nullptr);
}

TEST(Fault, CheckThrowsOnlyWhenFalse) {
  // Counts how often the macro evaluates its condition; a second evaluation would leave 2 here.
  int evaluated = 0;
  EXPECT_NO_THROW(KAVREL_CHECK(++evaluated == 1, "not reached"));
  EXPECT_EQ(evaluated, 1);
  try {
    KAVREL_CHECK(evaluated == 2, "two segments expected");
    FAIL() << "no fault";
  } catch (const Fault& f) {
    EXPECT_EQ(f.message(), "two segments expected");
    EXPECT_STREQ(f.what(), "two segments expected");
  }
}

TEST(Fault, CheckedAtFaultsOutsideTheRange) {
  std::vector<int> v = {10, 20, 30};
  EXPECT_EQ(checked_at(v, 2), 30);
  // The result is a reference into the container, so this changes `v[0]` from 10 to 5.
  checked_at(v, 0) = 5;
  EXPECT_EQ(v[0], 5);
  const std::array<double, 2> a = {1.5, 2.5};
  EXPECT_EQ(checked_at(a, 1), 2.5);
  try {
    (void)checked_at(v, 3);
    FAIL() << "no fault";
  } catch (const Fault& f) {
    EXPECT_EQ(f.message(), "index out of bounds: the len is 3 but the index is 3");
  }
  // With length 0 even index 0 is out of range.
  std::vector<int> empty;
  EXPECT_THROW((void)checked_at(empty, 0), Fault);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
