// A file whose sections break off mid-file, as one a save rewrote in place
// and stopped part-way leaves (the new drawing's bytes, then the old one's),
// opens with a warning, read whole and read in parts; the file as written
// opens without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "io/dxf_read/read.hpp"
#include "support/paths.hpp"

namespace kavrel::io::dxf_read {
namespace {
namespace KAVREL_UNITY_ID {

std::string fixture() {
  std::ifstream f(std::string(KAVREL_TEST_DATA_DIR) + "/io/entities_2018.dxf", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The notes of reading the bytes whole and in parts of 512 bytes.
std::vector<std::vector<std::string>> notes_of(std::string_view bytes) {
  std::vector<std::vector<std::string>> out;
  auto whole = read(bytes);
  EXPECT_TRUE(whole.has_value()) << (whole ? "" : whole.error());
  if (whole) out.push_back(*whole->read_notes);
  auto parts = read_in_parts(bytes, 1, 512);
  if (parts && *parts) out.push_back(*(*parts)->read_notes);
  return out;
}

// Where `0 / SECTION / 2 / {name}` starts, and where its ENDSEC line ends.
std::pair<std::size_t, std::size_t> section_span(const std::string& text, std::string_view name) {
  const std::size_t begin = text.rfind("  0\n", text.find("SECTION\n  2\n" + std::string(name) + "\n"));
  const std::size_t endsec = text.find("ENDSEC\n", begin);
  return {begin, endsec + 7};
}

// Where the groups of the text end (after each value line).
std::set<std::size_t> group_ends(const std::string& text) {
  std::set<std::size_t> out;
  std::size_t line = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    if (line++ % 2 == 1) out.insert(i + 1);
  }
  return out;
}

bool tells_of_mixing(const std::vector<std::string>& notes, std::string_view sign) {
  for (const std::string& n : notes) {
    if (n.starts_with("the file's sections break off mid-file (") && n.find(sign) != std::string::npos &&
        n.ends_with("it may mix two saves, and part of the drawing may be missing"))
      return true;
  }
  return false;
}

TEST(MixedFile, SectionsThatBreakOffMidFileAreTold) {
  const std::string text = fixture();
  struct Case {
    std::string what, bytes, sign;
  };
  std::vector<Case> cases;
  // The old drawing's sections after the new one's entities: one comes twice.
  const auto [entities_begin, entities_end] = section_span(text, "ENTITIES");
  for (const std::string_view name : {"HEADER", "TABLES", "BLOCKS", "OBJECTS"}) {
    const auto [begin, end] = section_span(text, name);
    ASSERT_NE(begin, std::string::npos) << name;
    cases.push_back({"a second " + std::string(name), text.substr(0, std::max(entities_end, end)) + text.substr(begin),
                     "2 " + std::string(name) + " sections"});
  }
  // The new drawing lacks the first entity; the save stopped in the middle
  // of the entities, the old drawing's bytes after: the old ones there
  // repeat handles the new ones have.
  const std::size_t first = text.find("  0\n", text.find("ENTITIES\n", entities_begin));
  const std::size_t second = text.find("  0\n", first + 4);
  std::string shorter = text;
  shorter.erase(first, second - first);
  // The seam after whole groups of both, 60 % into the entities.
  const std::set<std::size_t> old_ends = group_ends(text), new_ends = group_ends(shorter);
  std::size_t seam = entities_begin + (entities_end - entities_begin) * 6 / 10;
  while (seam < entities_end && !(old_ends.contains(seam) && new_ends.contains(seam))) ++seam;
  ASSERT_LT(seam, entities_end);
  cases.push_back({"new bytes then old ones among the entities", shorter.substr(0, seam) + text.substr(seam),
                   "with the handle of an earlier one"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto notes = notes_of(c.bytes);
    ASSERT_FALSE(notes.empty());
    for (const auto& n : notes) EXPECT_TRUE(tells_of_mixing(n, c.sign)) << (n.empty() ? "no notes" : n.front());
  }
  for (const auto& n : notes_of(text)) EXPECT_TRUE(n.empty()) << n.front();
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io::dxf_read
