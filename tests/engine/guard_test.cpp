// Texts of faults caught at the command guard.
#include "engine/guard.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/fault.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Checks how the command guard turns whatever was thrown into one line of text. Each case passes a
// throwing lambda to this helper, which catches everything and hands the current exception to
// `guard::message`.
template <class F>
std::string caught(F&& body) {
  try {
    body();
  } catch (...) {
    return guard::message(std::current_exception());
  }
  return "nothing thrown";
}

TEST(Guard, MessageOfAFault) {
  EXPECT_EQ(caught([] { KAVREL_CHECK(false, "arc sweep must be set"); }), "arc sweep must be set");
  EXPECT_EQ(caught([] {
              std::vector<int> v(2);
              (void)checked_at(v, 7);
            }),
            "index out of bounds: the len is 2 but the index is 7");
  EXPECT_EQ(caught([] { throw std::runtime_error("bad state"); }), "bad state");
  EXPECT_EQ(caught([] { throw "static text"; }), "static text");
  EXPECT_EQ(caught([] { throw std::string("owned text"); }), "owned text");
  // A value that is neither an exception nor text has nothing to show, so it gets the same fixed
  // word as a null pointer.
  EXPECT_EQ(caught([] { throw 42; }), "panic");
  EXPECT_EQ(guard::message(nullptr), "panic");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
