// Leaving out damaged records without taking the file's structure with them:
// section and table boundaries the DXF reader takes stay, whatever stands
// around them, and every record left out is named by its kind, never by a
// group code that the groups falling out of step put where a type belongs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dwg/damaged.hpp"

namespace kavrel::dwg {
namespace {
namespace KAVREL_UNITY_ID {

using namespace std::string_literals;

const std::string kLine2A = "  0\r\nLINE\r\n  5\r\n2A\r\n  8\r\n0\r\n 10\r\n1.0\r\n";
const std::string kLine2C = "  0\r\nLINE\r\n  5\r\n2C\r\n  8\r\n0\r\n 10\r\n2.0\r\n";

std::string note(const std::string& kind) {
  return "1 damaged " + kind + " left out (the DWG converter could not read it)";
}

TEST(DwgDamagedStructure, BoundariesWithStrayCarriageReturnsStay) {
  const std::string header = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1015\r\n";
  const std::string objects = "  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n";
  const std::string entities = "  0\r\nSECTION\r\r\n  2\r\nENTITIES\r\n" + kLine2A + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  const struct {
    const char* what;
    std::string before;   // kept whole
    std::string damaged;  // the unit left out
    std::string after;    // kept whole
    std::string note;
  } cases[] = {
      {"a header variable before ENDSEC and SECTION", header, "  9\r\n$MENU\r\n  1\r\n\x01.\r\n"s,
       "  0\r\nENDSEC\r\r\n" + entities, note("header variable")},
      {"a record before SECTION", "", "  0\r\nCLASS\r\n  1\r\nA\x01\r\n"s, entities, note("CLASS record")},
      {"an entity before ENDSEC", objects, "  0\r\nTOLERANCE\r\n  1\r\n\x01\r\n"s, "  0\r\nENDSEC\r\r\n" + entities,
       note("TOLERANCE record")},
      {"a layer before ENDTAB", "  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nTABLE\r\n  2\r\nLAYER\r\n",
       "  0\r\nLAYER\r\n  2\r\nL\x02\r\n"s,
       "  0\r\nENDTAB\r\r\n  0\r\nTABLE\r\r\n  2\r\nSTYLE\r\n  0\r\nENDTAB\r\n  0\r\nENDSEC\r\n" + entities,
       note("LAYER record")},
      {"a block's entity before ENDBLK", "  0\r\nSECTION\r\n  2\r\nBLOCKS\r\n  0\r\nBLOCK\r\n  2\r\nA\r\n",
       "  0\r\nCIRCLE\r\n  8\r\n\x03\x04\r\n"s,
       "  0\r\nENDBLK\r\r\n  5\r\n1F\r\n  0\r\nBLOCK\r\r\n  2\r\nB\r\n  0\r\nENDBLK\r\n  0\r\nENDSEC\r\n" + entities,
       note("CIRCLE record")},
      {"an object before EOF", objects, "  0\r\nXRECORD\r\n  1\r\n\x1b\r\n"s, "  0\r\nENDSEC\r\n  0\r\nEOF\r\r\n",
       note("XRECORD record")},
      // A line end in a text, and only numbers after it: read out of step,
      // the groups swallow the boundary's 0 line.
      {"a header variable out of step before ENDSEC", header, "  9\r\n$MENU\r\n  1\r\nab\r\n7\r\n 70\r\n1\r\n"s,
       "  0\r\nENDSEC\r\n" + entities, note("header variable")},
      {"an entity out of step before ENDSEC+CR", objects, "  0\r\nTOLERANCE\r\n  1\r\nab\r\n7\r\n 40\r\n1\r\n"s,
       "  0\r\nENDSEC\r\r\n" + entities, note("TOLERANCE record")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Cleaned r = drop_damaged_records(c.before + c.damaged + c.after);
    EXPECT_EQ(r.text, c.before + c.after);
    EXPECT_EQ(r.notes, std::vector<std::string>{c.note});
  }
}

TEST(DwgDamagedStructure, RecordsAreNamedByKindNeverByAGroupCode) {
  const std::string head = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  const std::string tail = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  const struct {
    const char* what;
    std::string damaged;
    std::string note;
  } cases[] = {
      // A text's stray line end puts a value "0" where a code stands: the
      // three-digit code after it once made "1 damaged 420 record".
      {"a colour code after a 0", "  0\r\nTOLERANCE\r\n  5\r\n2B\r\n  1\r\nx\r\n0\r\n420\r\n255\r\n 10\r\n0.0\r\n",
       note("TOLERANCE record")},
      {"a real code after a 0", "  0\r\nMLEADER\r\n  5\r\n2B\r\n304\r\nx\r\n0\r\n144\r\n2.5\r\n 10\r\nq\r\n",
       note("MLEADER record")},
      // A padded code after the 0 once made "unnamed" records.
      {"a padded code after a 0", "  0\r\nMTEXT\r\n  1\r\nx\r\n0\r\n 62\r\n1\r\n 10\r\nq\r\n", note("MTEXT record")},
      {"a type that does not read", "  0\r\nLI\x01NE\r\n  5\r\n2B\r\n  8\r\n0\r\n",
       note("record in the ENTITIES section")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The records on both sides stay whole.
    const Cleaned r = drop_damaged_records(head + kLine2A + c.damaged + kLine2C + tail);
    EXPECT_EQ(r.text, head + kLine2A + kLine2C + tail);
    EXPECT_EQ(r.notes, std::vector<std::string>{c.note});
  }
}

TEST(DwgDamagedStructure, UntypedRecordsAreCountedBySection) {
  const std::string head = "  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n";
  const std::string tail = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  const std::string xrecord = "  0\r\nXRECORD\r\n  5\r\n2D\r\n";
  const Cleaned r = drop_damaged_records(head + "  0\r\n\x01\r\n  5\r\n2B\r\n"s + xrecord +
                                         "  0\r\n{\x02}\r\n  5\r\n2C\r\n"s + tail);
  EXPECT_EQ(r.text, head + xrecord + tail);
  EXPECT_EQ(r.notes, std::vector<std::string>{
                         "2 damaged records in the OBJECTS section left out (the DWG converter could not read them)"});
}

// [SECTION] Sweep

// SplitMix64: the same numbers on every standard library.
class Numbers {
 public:
  explicit Numbers(std::uint64_t seed) : state_(seed) {}
  std::size_t below(std::size_t n) {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return static_cast<std::size_t>((z ^ (z >> 31)) % n);
  }
  bool one_in(std::size_t n) { return below(n) == 0; }

 private:
  std::uint64_t state_;
};

// A converter's text built unit by unit, with what dropping should make of
// it: the text of the sound units, and a count per note of the damaged ones.
struct Built {
  std::string text;
  std::string kept;
  std::map<std::string, std::size_t> damaged;  // kind as a note names it → count
};

class Builder {
 public:
  explicit Builder(Numbers& n) : n_(n) {}

  // A boundary line, now and then with the stray carriage returns after its
  // name that the DXF reader takes.
  void boundary(std::string_view name) {
    const char* const cr[] = {"", "", "\r", "\r\r"};
    sound("  0\r\n" + std::string(name) + cr[n_.below(4)] + "\r\n");
  }
  void sound(const std::string& s) {
    built_.text += s;
    built_.kept += s;
  }
  // A record of `type` with these groups; one in three is damaged.
  void record(std::string_view type, std::vector<std::pair<int, std::string>> groups, std::string_view section) {
    std::string name(type);
    std::string kind = std::string(type) + " record";
    const bool damaged = n_.one_in(3);
    if (damaged && n_.one_in(4)) {
      name.insert(1, "\x01");  // the type itself does not read
      kind = "record in the " + std::string(section) + " section";
    } else if (damaged) {
      garble(groups);
    }
    unit("  0\r\n" + name + "\r\n", groups, damaged, kind);
  }
  void variable(std::string_view name, std::vector<std::pair<int, std::string>> groups) {
    const bool damaged = n_.one_in(3);
    if (damaged) garble(groups);
    unit("  9\r\n" + std::string(name) + "\r\n", groups, damaged, "header variable");
  }
  Built take() { return std::move(built_); }

 private:
  // Stray bytes after a group's value, as the converter's reader leaves
  // them in a text: a control byte, then maybe line ends with number-like lines (the
  // groups after them fall out of step).
  void garble(std::vector<std::pair<int, std::string>>& groups) {
    std::size_t pick = n_.below(groups.size());
    for (auto& [code, value] : groups) {
      if (pick-- != 0) continue;
      const char* const control[] = {"\x01", "\x8f\x02", "\x1b\xff", "\x7f", "a\nb"};
      const char* const numbers[] = {"0", "7", "420", "144", " 62", "  1", "0.0"};
      value += control[n_.below(std::size(control))];
      for (std::size_t k = n_.below(4); k > 0; --k) {
        value += "\r\n";
        value += numbers[n_.below(std::size(numbers))];
      }
      return;
    }
  }
  void unit(const std::string& head, const std::vector<std::pair<int, std::string>>& groups, bool damaged,
            const std::string& kind) {
    std::string s = head;
    for (const auto& [code, value] : groups) {
      const std::string c = std::to_string(code);
      s += std::string(c.size() < 3 ? 3 - c.size() : 0, ' ') + c + "\r\n" + value + "\r\n";
    }
    built_.text += s;
    if (damaged) {
      ++built_.damaged[kind];
    } else {
      built_.kept += s;
    }
  }

  Numbers& n_;
  Built built_;
};

Built generated(Numbers& n) {
  Builder b(n);
  const auto entities = [&](std::string_view section) {
    for (std::size_t k = n.below(5); k > 0; --k) {
      switch (n.below(3)) {
        case 0:
          b.record("LINE", {{5, "2A"}, {8, "0"}, {10, "1.0"}, {20, "0.0"}}, section);
          break;
        case 1:
          b.record("TOLERANCE", {{5, "2B"}, {8, "WALLS"}, {1, "{\\Fgdt;j}%%v0.5"}, {10, "0.0"}}, section);
          break;
        default:
          b.record("MTEXT", {{5, "2C"}, {8, "0"}, {1, "A\tB"}, {3, "more"}, {70, "     0"}}, section);
          break;
      }
    }
  };
  b.boundary("SECTION");
  b.sound("  2\r\nHEADER\r\n");
  b.variable("$ACADVER", {{1, "AC1015"}});
  for (std::size_t k = n.below(4); k > 0; --k) b.variable("$MENU", {{1, "acad"}});
  b.variable("$FILLETRAD", {{40, "2.5"}});
  b.boundary("ENDSEC");
  b.boundary("SECTION");
  b.sound("  2\r\nTABLES\r\n");
  b.boundary("TABLE");
  b.sound("  2\r\nLAYER\r\n");
  for (std::size_t k = n.below(4); k > 0; --k) b.record("LAYER", {{2, "WALLS"}, {70, "     0"}, {62, "     7"}}, "TABLES");
  b.boundary("ENDTAB");
  b.boundary("ENDSEC");
  b.boundary("SECTION");
  b.sound("  2\r\nBLOCKS\r\n");
  b.boundary("BLOCK");
  b.sound("  2\r\nTAG\r\n");
  entities("BLOCKS");
  b.boundary("ENDBLK");
  b.boundary("ENDSEC");
  b.boundary("SECTION");
  b.sound("  2\r\nENTITIES\r\n");
  entities("ENTITIES");
  b.boundary("ENDSEC");
  b.boundary("SECTION");
  b.sound("  2\r\nOBJECTS\r\n");
  for (std::size_t k = n.below(3); k > 0; --k) b.record("XRECORD", {{5, "3A"}, {1, "data"}}, "OBJECTS");
  b.boundary("ENDSEC");
  b.boundary("EOF");
  return b.take();
}

// Every boundary stays, every sound record stays whole, and every damaged
// one goes, counted by its kind.
TEST(DwgDamagedStructure, SweepKeepsBoundariesAndSoundRecordsAndCountsTheRest) {
  Numbers n(0xDA3A6ED);
  std::size_t with_damage = 0;
  for (int i = 0; i < 2000; ++i) {
    const Built b = generated(n);
    const Cleaned r = drop_damaged_records(b.text);
    ASSERT_EQ(r.text, b.kept) << testing::PrintToString(b.text);
    std::vector<std::string> want;
    std::vector<std::string> variables;
    for (const auto& [kind, count] : b.damaged) {
      // Record types by name, then untyped records, then header variables.
      std::string kinds = kind;
      const bool variable = kind == "header variable";
      if (count > 1) kinds.insert(variable ? kind.size() : kind.find("record") + 6, "s");
      std::string line = std::to_string(count) + " damaged " + kinds + " left out (the DWG converter could not read " +
                         (count == 1 ? "it)" : "them)");
      (variable ? variables : want).push_back(std::move(line));
    }
    std::stable_partition(want.begin(), want.end(),
                          [](const std::string& w) { return w.find(" in the ") == std::string::npos; });
    want.insert(want.end(), variables.begin(), variables.end());
    ASSERT_EQ(r.notes, want) << testing::PrintToString(b.text);
    with_damage += !b.damaged.empty();
  }
  // The sweep reaches damage nearly every time.
  EXPECT_GT(with_damage, 1800u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::dwg
