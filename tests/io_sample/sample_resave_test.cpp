// The sample drawing saved, opened and saved again: the second save is the
// first (its handle seed included), and a copy of the file cut anywhere in
// its ENTITIES section saves what it read.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/file/sample.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "io/dxf_test_util.hpp"
#include "io/io.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

std::string saved(const doc::Drawing& d) {
  auto bytes = write_with(d, "bracket.dxf", SaveAs{});
  if (!bytes) throw std::runtime_error(bytes.error().display());
  return std::move(*bytes);
}

// The value of a header variable in an ASCII file.
std::string header_value(std::string_view file, std::string_view name) {
  const std::size_t at = file.find(std::string("\n") + std::string(name) + "\r\n");
  if (at == std::string_view::npos) return "(none)";
  std::size_t pos = at + name.size() + 3;
  for (int line = 0; line < 2 && pos < file.size(); ++line) {
    const std::size_t end = file.find("\r\n", pos);
    if (line == 1) return std::string(file.substr(pos, end - pos));
    pos = end + 2;
  }
  return "(none)";
}

// Every entity's handle: model space, the layouts, then the blocks. The
// picture of a dimension that was read is drawn anew from it on every save
// (a dimension cut short draws another picture): it is left out.
std::vector<doc::Handle> handles(const doc::Drawing& d) {
  std::set<std::string> pictures;
  const auto note = [&](const doc::EntityStore& s) {
    for (const auto& e : s.iter()) {
      if (const auto* dim = e->kind.get_if<doc::Dimension>(); dim && dim->block) pictures.insert(*dim->block);
    }
  };
  note(*d.model);
  for (const auto& l : *d.layouts) note(l.entities);
  std::vector<doc::Handle> out;
  for (const auto& e : d.model->iter()) out.push_back(e->handle);
  for (const auto& l : *d.layouts) {
    for (const auto& e : l.entities.iter()) out.push_back(e->handle);
  }
  for (const auto& [name, b] : *d.blocks) {
    if (pictures.contains(b->name)) continue;
    for (const auto& e : b->entities.iter()) out.push_back(e->handle);
  }
  return out;
}

// A file opened and saved unchanged keeps its $HANDSEED, and later saves
// are the same bytes.
TEST(SampleResave, HandleSeedStaysThroughOpenAndSave) {
  const std::string first = saved(commands::file::sample::bracket());
  const std::string second = saved(test::open(first));
  EXPECT_EQ(header_value(second, "$HANDSEED"), header_value(first, "$HANDSEED"));
  const std::string third = saved(test::open(second));
  EXPECT_EQ(header_value(third, "$HANDSEED"), header_value(first, "$HANDSEED"));
  EXPECT_TRUE(third == second);
}

// The saved sample cut at every line end in its ENTITIES section: what a cut
// file opens with is what its save opens with, the blocks included (the
// pictures of the dimensions cut off are no more than those of the ones
// read).
TEST(SampleResave, FileCutInItsEntitiesSavesWhatItRead) {
  const std::string whole = saved(commands::file::sample::bracket());
  const std::size_t begin = whole.find("\nENTITIES\r\n");
  const std::size_t end = whole.find("\nENDSEC\r\n", begin);
  ASSERT_TRUE(begin != std::string::npos && end != std::string::npos);
  std::size_t cuts = 0;
  std::size_t failures = 0;
  for (std::size_t at = begin + 1; at < end; at = whole.find('\n', at + 1)) {
    const std::string cut = whole.substr(0, at + 1);
    auto read_cut = read(cut, "cut.dxf");
    if (!read_cut) continue;
    ++cuts;
    const std::vector<doc::Handle> want = handles(*read_cut);
    auto bytes = write_with(*read_cut, "cut.dxf", SaveAs{});
    ASSERT_TRUE(bytes) << bytes.error().display();
    auto back = read(*bytes, "cut.dxf");
    ASSERT_TRUE(back) << back.error().display();
    if (handles(*back) != want && failures++ < 5) {
      ADD_FAILURE() << "cut after byte " << at + 1 << ": read " << want.size() << " entities, its save "
                    << handles(*back).size();
    }
  }
  EXPECT_GT(cuts, 0u);
  EXPECT_EQ(failures, 0u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
