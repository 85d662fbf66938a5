// A file cut short inside a section opens with a warning that names the
// section, read whole and read in parts; a file that only lacks its EOF
// after a closed section opens without one.
#include <gtest/gtest.h>

#include <fstream>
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

std::string cut_note(std::string_view section) {
  return "the file ends inside the " + std::string(section) + " section: it may be incomplete";
}

// The notes of reading the bytes whole, and in parts of 512 bytes.
struct Read {
  std::vector<std::string> whole;
  std::vector<std::string> parts;
};
Read notes_of(std::string_view bytes) {
  Read out;
  auto whole = read(bytes);
  EXPECT_TRUE(whole.has_value()) << (whole ? "" : whole.error());
  if (whole) out.whole = *whole->read_notes;
  auto parts = read_in_parts(bytes, 1, 512);
  // Nothing: the section's bounds were not plain, read whole instead.
  if (parts && *parts) out.parts = *(*parts)->read_notes;
  if (!parts) out.parts = out.whole;
  return out;
}

// Where `0 / SECTION / 2 / {name}` starts, and where its ENDSEC line ends.
std::pair<std::size_t, std::size_t> section_span(const std::string& text, std::string_view name) {
  const std::size_t begin = text.find("SECTION\n  2\n" + std::string(name) + "\n");
  const std::size_t endsec = text.find("ENDSEC\n", begin);
  return {begin, endsec + 7};
}

// The end of the first value line (a group's second line) ending at or
// after `at`: a cut there leaves whole groups.
std::size_t value_end(const std::string& text, std::size_t at) {
  std::size_t line = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    if (line % 2 == 1 && i + 1 >= at) return i + 1;
    ++line;
  }
  return text.size();
}

TEST(CutFile, EachSectionCutShortIsNamed) {
  const std::string text = fixture();
  ASSERT_NE(text.find("ENTITIES"), std::string::npos);
  for (const std::string_view section : {"HEADER", "CLASSES", "TABLES", "BLOCKS", "ENTITIES", "OBJECTS"}) {
    const auto [begin, end] = section_span(text, section);
    ASSERT_NE(begin, std::string::npos) << section;
    // Cut after a group, inside a group's value, and just before ENDSEC.
    const std::size_t middle = value_end(text, (begin + end) / 2);
    for (const std::size_t at : {middle, middle - 1, end - 11}) {
      SCOPED_TRACE(std::string(section) + " cut at " + std::to_string(at));
      const Read r = notes_of(std::string_view(text).substr(0, at));
      ASSERT_FALSE(r.whole.empty());
      EXPECT_EQ(r.whole.front(), cut_note(section));
      ASSERT_FALSE(r.parts.empty());
      EXPECT_EQ(r.parts.front(), cut_note(section));
    }
  }
}

TEST(CutFile, AClosedLastSectionWithoutEofIsWhole) {
  const std::string text = fixture();
  const auto note_free = [](const std::vector<std::string>& notes) {
    for (const std::string& n : notes) EXPECT_EQ(n.find("the file ends inside"), std::string::npos) << n;
  };
  const Read whole = notes_of(text);
  note_free(whole.whole);
  note_free(whole.parts);
  const auto [begin, end] = section_span(text, "OBJECTS");
  const Read no_eof = notes_of(std::string_view(text).substr(0, end));
  note_free(no_eof.whole);
  note_free(no_eof.parts);
  // An EOF straight after the last section's groups ends it too.
  const std::string eof_only = text.substr(0, end - 11) + "  0\nEOF\n";
  note_free(notes_of(eof_only).whole);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io::dxf_read
