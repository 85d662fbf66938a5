// The pieces of the comma lists commands take: trimmed, empty ones dropped,
// in order, and no more than asked for.
#include "commands/comma_pieces.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrel::commands {
namespace {
namespace KAVREL_UNITY_ID {

TEST(CommaPieces, Table) {
  struct Case {
    std::string_view text;
    std::size_t most;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"", 1000, {}},
      {" , ,\t", 1000, {}},
      {"A", 1000, {"A"}},
      {" Walls , Doors ,,Two words ", 1000, {"Walls", "Doors", "Two words"}},
      {"a,b,", 1000, {"a", "b"}},
      {"a*,b?", 1000, {"a*", "b?"}},
      {"a,b,c,d", 2, {"a", "b"}},
      {",,a,,b", 1, {"a"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(comma_pieces(c.text, c.most), c.pieces) << c.text;
  }
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "x,";
  EXPECT_EQ(comma_pieces(many).size(), 5000u);
  EXPECT_EQ(comma_pieces(many, 1000).size(), 1000u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::commands
