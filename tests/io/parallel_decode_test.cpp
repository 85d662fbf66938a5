// Entity lists decoded in several runs at once, and ENTITIES sections read in
// parts, read to exactly the drawing one run over the whole list gives: every
// entity of every store (kinds, properties, handles), the notes, and the file
// a save of each writes. Run starts and part ends fall everywhere in small
// files when many runs or tiny parts are asked for: between a polyline and
// its vertices' neighbours, inside region runs, after stray and damaged
// records; and through records with data kept for writing back, whose
// flag is worked out stretch by stretch on the tokenizer's threads.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../bench/support/mixed_drawing.hpp"
#include "doc/drawing.hpp"
#include "doc/region.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "dxf/emitter.hpp"
#include "dxf/tokenizer.hpp"
#include "dxf/version.hpp"
#include "base/file_io.hpp"
#include "io/dxf_read/read.hpp"
#include "io/io.hpp"
#include "dxf_test_util.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

void expect_same_store(const doc::EntityStore& a, const doc::EntityStore& b, const std::string& where) {
  ASSERT_EQ(a.size(), b.size()) << where;
  auto ib = b.iter().begin();
  std::size_t n = 0;
  for (const doc::EntityRef& e : a.iter()) {
    EXPECT_TRUE(*e == **ib) << where << ": entity " << n << " (handle " << e->handle.hex() << ")";
    ++ib;
    ++n;
  }
}

// The 2018 save the comparisons below make of a drawing.
std::optional<std::string> save_of(const doc::Drawing& d, const char* name) {
  const auto bytes = write_with(d, name, SaveAs{.binary = false, .version = dxf::Version::R2018});
  return bytes ? std::optional<std::string>(*bytes) : std::nullopt;
}

// `a_save`, where given, is `a`'s save made once for the many drawings
// compared with the same reading.
void expect_same(const doc::Drawing& a, const doc::Drawing& b, const std::string& what,
                 const std::optional<std::string>* a_save = nullptr) {
  expect_same_store(*a.model, *b.model, what + " model");
  ASSERT_EQ(a.layouts->size(), b.layouts->size()) << what;
  for (std::size_t i = 0; i < a.layouts->size(); ++i) {
    EXPECT_EQ((*a.layouts)[i].name, (*b.layouts)[i].name) << what;
    expect_same_store((*a.layouts)[i].entities, (*b.layouts)[i].entities, what + " layout " + (*a.layouts)[i].name);
  }
  ASSERT_EQ(a.blocks->size(), b.blocks->size()) << what;
  auto ib = b.blocks->begin();
  for (const auto& [name, block] : *a.blocks) {
    EXPECT_EQ(name, ib->first) << what;
    expect_same_store(block->entities, ib->second->entities, what + " block " + name);
    ++ib;
  }
  EXPECT_EQ(a.handseed, b.handseed) << what;
  EXPECT_EQ(*a.read_notes, *b.read_notes) << what;
  const std::optional<std::string> wa = a_save ? *a_save : save_of(a, "a.dxf");
  const std::optional<std::string> wb = save_of(b, "b.dxf");
  ASSERT_TRUE(wa.has_value() && wb.has_value()) << what;
  EXPECT_TRUE(*wa == *wb) << what << ": the saves differ";
}

void expect_runs_agree(const std::string& bytes, const std::string& what) {
  const auto one = dxf_read::read(bytes, 1);
  const std::optional<std::string> one_save = one ? save_of(*one, "one.dxf") : std::nullopt;
  for (const std::size_t runs : {2u, 3u, 7u, 64u}) {
    const auto many = dxf_read::read(bytes, runs);
    ASSERT_EQ(one.has_value(), many.has_value()) << what;
    if (!one) continue;
    expect_same(*one, *many, what + " in " + std::to_string(runs) + " runs", &one_save);
  }
}

TEST(ParallelDecode, CorpusFilesReadAlikeInAnyNumberOfRuns) {
  const std::filesystem::path dir = test::corpus_dxf_dir();
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dxf") continue;
    ++files;
    expect_runs_agree(test::file_bytes(entry.path()), entry.path().filename().string());
  }
  EXPECT_GT(files, 0u);
}

// Scribbles over the bytes the reader says it is done with, as memory given
// back reads afterwards (zeros), and notes the stretches.
struct Scribble final : dxf_read::SpentBytes {
  explicit Scribble(std::string& b) : bytes(b) {}
  void spent(std::size_t from, std::size_t to) noexcept override {
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to), '\0');
    lowest = std::min(lowest, from);
    highest = std::max(highest, to);
    ++calls;
  }
  std::string& bytes;
  std::size_t lowest = SIZE_MAX;
  std::size_t highest = 0;
  int calls = 0;
};

// Where the ENTITIES section's first group begins: the bytes after its name.
std::size_t entities_body(const std::string& bytes) {
  const bool binary = bytes.starts_with(dxf::kBinarySentinel);
  const std::size_t name = bytes.find(binary ? std::string_view("ENTITIES\0", 9) : std::string_view("ENTITIES"));
  return name == std::string::npos ? name : name + 9;
}

// The bytes a reading in parts says it is done with are never read again:
// overwritten, they change nothing; none before the section's groups.
void expect_spent_bytes_unread(const std::string& bytes, const doc::Drawing& whole,
                               const std::optional<std::string>& whole_save, const std::string& what) {
  for (const std::size_t part : {40u, 1000u}) {
    const std::string at = what + " in parts of " + std::to_string(part) + " bytes, told of what was read";
    std::string copy = bytes;
    Scribble scribble(copy);
    const auto parts = dxf_read::read_in_parts(copy, 1, part, &scribble);
    ASSERT_TRUE(parts && parts->has_value()) << at;
    expect_same(whole, **parts, at, &whole_save);
    EXPECT_GE(scribble.lowest, entities_body(bytes)) << at;
    EXPECT_LE(scribble.highest, bytes.size()) << at;
  }
}

// Reading the ENTITIES section in parts of every size (down to one group a
// part) gives the whole reading's drawing or message; `in_parts` says
// whether the file is read that way at all (else `read` reads it whole).
void expect_parts_agree(const std::string& bytes, bool in_parts, const std::string& what) {
  const auto whole = dxf_read::read_whole(bytes, 1);
  const auto chosen = dxf_read::read(bytes, 1);
  ASSERT_EQ(whole.has_value(), chosen.has_value()) << what;
  const std::optional<std::string> whole_save = whole ? save_of(*whole, "whole.dxf") : std::nullopt;
  if (whole) expect_same(*whole, *chosen, what + " as read chooses", &whole_save);
  if (!whole) {
    EXPECT_EQ(whole.error(), chosen.error()) << what;
  }
  for (const std::size_t part : {1u, 40u, 1000u, 1u << 20}) {
    for (const std::size_t runs : {1u, 3u}) {
      const std::string at = what + " in parts of " + std::to_string(part) + " bytes, " + std::to_string(runs) + " runs";
      const auto parts = dxf_read::read_in_parts(bytes, runs, part);
      ASSERT_EQ(parts.has_value(), in_parts) << at;
      if (!parts) continue;
      ASSERT_EQ(whole.has_value(), parts->has_value()) << at;
      if (!whole) {
        EXPECT_EQ(whole.error(), parts->error()) << at;
        continue;
      }
      expect_same(*whole, **parts, at, &whole_save);
    }
  }
  if (in_parts && whole) expect_spent_bytes_unread(bytes, *whole, whole_save, what);
}

TEST(ParallelDecode, CorpusFilesReadAlikeInParts) {
  const std::filesystem::path dir = test::corpus_dxf_dir();
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dxf") continue;
    ++files;
    const std::string bytes = test::file_bytes(entry.path());
    const bool binary = bytes.starts_with(dxf::kBinarySentinel);
    // A binary file is read in parts when its entity section can be found
    // (not in the release-12 layout); the cases below try the rest.
    const bool in_parts =
        !binary || dxf::BinarySections::find(std::string_view(bytes).substr(dxf::kBinarySentinel.size()), "ENTITIES");
    expect_parts_agree(bytes, in_parts, entry.path().filename().string());
  }
  EXPECT_GT(files, 0u);
}

doc::HatchLoop square(double x, double size, bool outer) {
  doc::HatchLoop l;
  for (const geom::Vec2 p : {geom::Vec2{x, 0}, geom::Vec2{x + size, 0}, geom::Vec2{x + size, size}, geom::Vec2{x, size}}) {
    l.vertices.push_back({p, 0, 0, 0});
  }
  l.outer = outer;
  return l;
}

// The generated drawing large figures are measured on (inserts with
// attributes, texts, polylines, repeated layers), long enough for runs of
// thousands of records, and after it regions (runs of polylines that belong
// together) between 3D polylines (a record with its vertices).
TEST(ParallelDecode, GeneratedDrawingReadsAlike) {
  doc::Drawing d = bench::mixed_drawing(20000);
  for (int i = 0; i < 60; ++i) {
    const double x = 30.0 * i;
    doc::Region r;
    r.loops = {square(x, 10, true), square(x + 2, 2, false), square(x + 6, 2, false)};
    ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, r).has_value());
    doc::Polyline3d p;
    p.points = {{x, 0, 0}, {x + 1, 1, 1}, {x + 2, 0, 2}};
    ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, p).has_value());
  }
  const auto bytes = write_with(d, "mixed.dxf", SaveAs{.binary = false, .version = dxf::Version::R2018});
  ASSERT_TRUE(bytes.has_value());
  expect_runs_agree(*bytes, "mixed");
  // The largest part holds the groups of most of the section, looked at for
  // the records they begin in stretches on several threads.
  for (const std::size_t part : {std::size_t{1000}, std::size_t{100000}, std::size_t{1} << 22}) {
    const auto whole = dxf_read::read_whole(*bytes, 0);
    const auto parts = dxf_read::read_in_parts(*bytes, 0, part);
    ASSERT_TRUE(whole.has_value() && parts && parts->has_value());
    expect_same(*whole, **parts, "mixed in parts of " + std::to_string(part) + " bytes");
  }
}

// A small drawing with everything a part's end must not cut apart: 3D
// polylines (a record and its vertices), regions (runs of polylines),
// inserts with attributes; and a text whose value is the section's end
// marker.
std::string small_file() {
  doc::Drawing d = bench::mixed_drawing(300);
  for (int i = 0; i < 6; ++i) {
    const double x = 30.0 * i;
    doc::Region r;
    r.loops = {square(x, 10, true), square(x + 2, 2, false)};
    EXPECT_TRUE(d.add(doc::Space::model(), doc::Common{}, r).has_value());
    doc::Polyline3d p;
    p.points = {{x, 0, 0}, {x + 1, 1, 1}, {x + 2, 0, 2}};
    EXPECT_TRUE(d.add(doc::Space::model(), doc::Common{}, p).has_value());
  }
  doc::Text t;
  t.value = "ENDSEC";
  EXPECT_TRUE(d.add(doc::Space::model(), doc::Common{}, t).has_value());
  const auto bytes = write_with(d, "small.dxf", SaveAs{.binary = false, .version = dxf::Version::R2018});
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or(std::string());
}

// Where the text of the n-th record of a type in the ENTITIES section starts.
std::size_t record_at(const std::string& text, std::string_view type, int n) {
  std::size_t at = text.find("ENTITIES\n");
  const std::string marker = "\n  0\n" + std::string(type) + "\n";
  for (int k = 0; k <= n && at != std::string::npos; ++k) at = text.find(marker, at + 1);
  return at == std::string::npos ? at : at + 1;
}

std::string with(std::string text, std::size_t at, std::string_view insert) {
  if (at == std::string::npos) {
    ADD_FAILURE() << "no such record";
    return text;
  }
  return text.insert(at, insert);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(ParallelDecode, EntitiesReadAlikeInPartsOrWhole) {
  // Line feeds alone here, to find and insert lines plainly; the writer's
  // line ends are a case of their own.
  const std::string base = replace_all(small_file(), "\r\n", "\n");
  ASSERT_FALSE(base.empty());
  const std::size_t body = base.find("ENTITIES\n") + 9;
  const std::size_t section = base.rfind("  0\nSECTION\n", body);
  const std::size_t end = base.find("  0\nENDSEC\n", body);
  ASSERT_NE(end, std::string::npos);
  const std::string unknown =
      "  0\nFOREIGN_THING\n  5\nABCD\n100\nAcDbEntity\n  8\n0\n1001\nSOMEAPP\n1000\nkept\n1070\n7\n";
  struct Case {
    const char* what;
    std::string text;
    bool in_parts;
  };
  const Case cases[] = {
      {"as written", base, true},
      {"lines ending in CR LF", replace_all(base, "\n", "\r\n"), true},
      {"groups before the first record", with(base, body, "  5\nABC\n999\na comment\n"), true},
      {"an entity of unknown type with extended data", with(base, record_at(base, "LINE", 40), unknown), true},
      {"a repeated handle", with(base, record_at(base, "CIRCLE", 3), "  0\nPOINT\n  5\n1F\n 10\n1\n 20\n2\n"), true},
      {"two entity sections", with(base, end + 12, base.substr(section, end + 12 - section)), true},
      {"a section marker among the entities", with(base, record_at(base, "ARC", 2), "  0\nSECTION\n  2\nX\n"), false},
      {"a blank code line", with(base, record_at(base, "ARC", 5), "\n"), false},
      {"an end-of-file group", with(base, record_at(base, "LINE", 50), "  0\nEOF\n"), false},
      {"a bad code line", with(base, record_at(base, "LINE", 7), "  x\n1\n"), false},
      {"a code line without its value at the end", base.substr(0, end) + "  0\n", false},
  };
  for (const Case& c : cases) expect_parts_agree(c.text, c.in_parts, c.what);
}

// The groups of a file, and a binary file of groups.
std::vector<dxf::Tag> groups_of(const std::string& bytes) {
  auto tags = dxf::parse_with_limit(bytes, dxf::kMaxGroups);
  EXPECT_TRUE(tags.has_value());
  return tags.value_or(std::vector<dxf::Tag>{});
}

std::string binary_of(const std::vector<dxf::Tag>& tags) { return dxf::write_binary(tags, dxf::TextEncoding::Utf8); }

dxf::Tag text_group(std::int32_t code, std::string s) { return {code, dxf::Value::make_text(std::move(s))}; }

// The index of the n-th record of a type among the groups of ENTITIES.
std::size_t group_record_at(const std::vector<dxf::Tag>& tags, std::string_view type, int n) {
  bool inside = false;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const dxf::Tag& t = tags[i];
    if (t.code == 2 && t.value.str_equals("ENTITIES")) inside = true;
    if (inside && t.code == 0 && t.value.str_equals(type) && n-- == 0) return i;
  }
  ADD_FAILURE() << "no such record";
  return tags.size();
}

std::vector<dxf::Tag> with_groups(std::vector<dxf::Tag> tags, std::size_t at, std::vector<dxf::Tag> insert) {
  tags.insert(tags.begin() + static_cast<std::ptrdiff_t>(at), insert.begin(), insert.end());
  return tags;
}

// A file of a release before 2007 in a Cyrillic code page, with texts in
// that page's bytes in the header, among the entities and after them: each
// part and the groups after the section decode them as the header says.
std::vector<dxf::Tag> in_code_page(std::vector<dxf::Tag> tags) {
  for (std::size_t i = 0; i + 1 < tags.size(); ++i) {
    if (tags[i].code != 9) continue;
    if (tags[i].value.str_equals("$ACADVER")) tags[i + 1] = text_group(1, "AC1018");
    if (tags[i].value.str_equals("$DWGCODEPAGE")) tags[i + 1] = text_group(3, "ANSI_1251");
  }
  const std::string cyrillic = "\xC4\xE5\xF2\xE0\xEB\xFC";
  for (dxf::Tag& t : tags) {
    if (t.code == 1 && t.value.str_equals("ENDSEC")) t = text_group(1, cyrillic);
  }
  // A layout's name, in OBJECTS after the entities.
  bool in_layout = false;
  bool renamed = false;
  for (dxf::Tag& t : tags) {
    if (t.code == 0 || t.code == 100) in_layout = t.value.str_equals("AcDbLayout");
    if (in_layout && !renamed && t.code == 1) {
      t = text_group(1, cyrillic);
      renamed = true;
    }
  }
  EXPECT_TRUE(renamed);
  return tags;
}

TEST(ParallelDecode, BinaryEntitiesReadAlikeInPartsOrWhole) {
  const std::vector<dxf::Tag> base = groups_of(small_file());
  ASSERT_FALSE(base.empty());
  const std::size_t end = [&] {
    std::size_t i = group_record_at(base, "LINE", 0);
    while (i < base.size() && !(base[i].code == 0 && base[i].value.str_equals("ENDSEC"))) ++i;
    return i;
  }();
  const std::size_t section = [&] {
    std::size_t i = end;
    while (i > 0 && !(base[i].code == 0 && base[i].value.str_equals("SECTION"))) --i;
    return i;
  }();
  ASSERT_LT(end, base.size());
  std::vector<dxf::Tag> twice = base;
  twice.insert(twice.begin() + static_cast<std::ptrdiff_t>(end + 1), base.begin() + static_cast<std::ptrdiff_t>(section),
               base.begin() + static_cast<std::ptrdiff_t>(end + 1));
  const std::vector<dxf::Tag> unknown{text_group(0, "FOREIGN_THING"), text_group(5, "ABCD"),
                                      text_group(100, "AcDbEntity"),  text_group(8, "0"),
                                      text_group(1001, "SOMEAPP"),     text_group(1000, "kept")};
  const std::string cut = binary_of(base);
  struct Case {
    const char* what;
    std::string bytes;
    bool in_parts;
  };
  const Case cases[] = {
      {"as written", binary_of(base), true},
      {"texts in a code page", binary_of(in_code_page(base)), true},
      {"an entity of unknown type with extended data", binary_of(with_groups(base, group_record_at(base, "LINE", 40), unknown)), true},
      {"two entity sections", binary_of(twice), true},
      {"a section marker among the entities",
       binary_of(with_groups(base, group_record_at(base, "ARC", 2), {text_group(0, "SECTION"), text_group(2, "X")})), false},
      {"an end-of-file group", binary_of(with_groups(base, group_record_at(base, "LINE", 50), {text_group(0, "EOF")})), false},
      {"a header variable's name among the entities",
       binary_of(with_groups(base, group_record_at(base, "LINE", 9),
                             {text_group(9, "$DWGCODEPAGE"), text_group(3, "ANSI_1252")})), false},
      {"a body cut inside a group", cut.substr(0, cut.size() - 3), false},
  };
  for (const Case& c : cases) expect_parts_agree(c.bytes, c.in_parts, c.what);
}

// The generated drawing as ASCII text with plain line feeds, each record of
// its ENTITIES section given data kept for writing back, by turns: extended
// data at its end (kept only when the flag reaches the record from groups
// after its start), or a 347 group early in its AcDbEntity subclass (kept
// only when the flag set there is carried on with the record). Each record
// holds one kind alone, so that a flag lost on either side of a boundary
// inside it shows; stretches and parts end inside such records, and just
// before and after their code-0 groups, wherever they fall.
std::string with_kept_data(std::uint64_t entities) {
  const auto written = write_with(bench::mixed_drawing(entities), "kept.dxf",
                                  SaveAs{.binary = false, .version = dxf::Version::R2018});
  EXPECT_TRUE(written.has_value());
  std::string text = written.value_or(std::string());
  std::erase(text, '\r');  // no text of the drawing holds one
  const std::size_t body = text.find("ENTITIES\n");
  const std::size_t end = body == std::string::npos ? body : text.find("  0\nENDSEC\n", body);
  if (end == std::string::npos) {
    ADD_FAILURE() << "no ENTITIES section";
    return text;
  }
  std::string out = text.substr(0, body + 9);
  out.reserve(text.size() * 5 / 4);
  std::uint64_t record = 0;
  bool inside = false;
  const auto close = [&] {
    if (inside && record % 2 == 1) {
      out += fmt::format("1001\nPARTS_CHECK\n1000\nrecord {}\n1070\n{}\n1040\n{}.5\n", record, record % 30000, record);
    }
  };
  for (std::size_t at = body + 9; at < end;) {
    const std::size_t code_end = text.find('\n', at);
    const std::size_t value_end = text.find('\n', code_end + 1);
    const std::string_view code = std::string_view(text).substr(at, code_end - at);
    const std::string_view value = std::string_view(text).substr(code_end + 1, value_end - code_end - 1);
    if (code == "  0") {
      close();
      ++record;
      inside = true;
    }
    out.append(text, at, value_end + 1 - at);
    if (code == "100" && value == "AcDbEntity" && record % 2 == 0) out += fmt::format("347\n{:X}\n", 0x70000 + record);
    at = value_end + 1;
  }
  close();
  out.append(text, end, std::string::npos);
  return out;
}

// The kept data of every entity is the same in both drawings.
void expect_same_kept(const doc::Drawing& a, const doc::Drawing& b, const std::string& what) {
  const auto& ka = a.foreign->entity_extras;
  const auto& kb = b.foreign->entity_extras;
  EXPECT_EQ(ka.size(), kb.size()) << what << ": entities with kept data";
  int told = 0;
  for (const auto& [handle, extra] : ka) {
    const auto other = kb.find(handle);
    if (other != kb.end() && other->second == extra) continue;
    ADD_FAILURE() << what << ": the kept data of entity " << handle.hex()
                  << (other == kb.end() ? " is lost" : " differs");
    if (++told == 5) return;
  }
  for (const auto& [handle, extra] : kb) {
    if (ka.contains(handle)) continue;
    ADD_FAILURE() << what << ": entity " << handle.hex() << " has kept data of its own";
    if (++told == 5) return;
  }
}

// Enough entities with kept data of both kinds that a loss at any boundary
// shows.
void expect_kept_of_both_kinds(const doc::Drawing& d, std::size_t at_least) {
  std::size_t xdata = 0;
  std::size_t groups = 0;
  for (const auto& [handle, extra] : d.foreign->entity_extras) {
    xdata += extra.xdata.empty() ? 0 : 1;
    groups += extra.groups.empty() ? 0 : 1;
  }
  EXPECT_GE(xdata, at_least);
  EXPECT_GE(groups, at_least);
}

// Parts of four megabytes and more are read in stretches on the tokenizer's
// threads, each looked at for the records it begins: a record's flag for
// kept data is worked out from the stretches it spans, and from the parts.
TEST(ParallelDecode, KeptDataReadAlikeAcrossThreadStretches) {
  const std::string bytes = with_kept_data(60000);
  ASSERT_GT(bytes.size(), std::size_t{12} << 20);
  const auto whole = dxf_read::read_whole(bytes, 1);
  ASSERT_TRUE(whole.has_value()) << whole.error();
  expect_kept_of_both_kinds(*whole, 10000);
  // Part sizes that cut the file's stretches at different groups: with two
  // processors a part is read in two stretches, with eight in up to eight.
  for (const std::size_t extra : {0u, 4099u, 98765u, 300001u, 555555u, 5u << 20}) {
    const std::size_t part = (std::size_t{4} << 20) + extra;
    const std::string at = "kept data in parts of " + std::to_string(part) + " bytes";
    const auto parts = dxf_read::read_in_parts(bytes, 0, part);
    ASSERT_TRUE(parts && parts->has_value()) << at;
    expect_same_kept(*whole, **parts, at);
    // The saves (half a second each here) once; the entities every time.
    if (extra == 0) {
      expect_same(*whole, **parts, at);
    } else {
      expect_same_store(*whole->model, *(*parts)->model, at);
    }
  }
}

// Parts down to one group each: every record runs over part ends, its flag
// set in the part where it begins or in a later one. A binary file's parts
// are each told of as one stretch.
TEST(ParallelDecode, KeptDataReadAlikeAcrossParts) {
  const std::string text = with_kept_data(1500);
  const struct {
    const char* what;
    std::string bytes;
  } files[] = {{"ASCII", text}, {"binary", binary_of(groups_of(text))}};
  for (const auto& f : files) {
    const auto whole = dxf_read::read_whole(f.bytes, 1);
    ASSERT_TRUE(whole.has_value()) << f.what;
    expect_kept_of_both_kinds(*whole, 400);
    const std::optional<std::string> whole_save = save_of(*whole, "whole.dxf");
    for (const std::size_t part : {1u, 40u, 1000u}) {
      const std::string at = std::string(f.what) + " kept data in parts of " + std::to_string(part) + " bytes";
      const auto parts = dxf_read::read_in_parts(f.bytes, 1, part);
      ASSERT_TRUE(parts && parts->has_value()) << at;
      expect_same_kept(*whole, **parts, at);
      expect_same(*whole, **parts, at, &whole_save);
    }
  }
}

// A file on disk large enough to be read in parts, as its open reads it:
// the bytes given back as the reader goes, the same drawing as a reading
// of them kept whole; and when a late group sends the file to be read
// whole after bytes were given back, the file is read again to the same
// drawing or message.
TEST(ParallelDecode, OpenGivingBytesBackReadsAlike) {
  const auto written = write_with(bench::mixed_drawing(80000), "mixed.dxf",
                                  SaveAs{.binary = false, .version = dxf::Version::R2018});
  ASSERT_TRUE(written.has_value());
  const std::string& base = *written;
  const std::string binary = binary_of(groups_of(base));
  ASSERT_GT(binary.size(), std::size_t{10} << 20);
  // A record's start in the last tenth of the file (after a line end).
  const std::string nl = base.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const std::size_t late = base.find(nl + "  0" + nl + "LINE" + nl, base.size() * 9 / 10) + nl.size();
  ASSERT_LT(late, base.size());

  // Read in parts, the reader tells of nearly all of the section's bytes.
  std::string copy = base;
  Scribble scribble(copy);
  const auto parts = dxf_read::read_in_parts(copy, 1, std::size_t{1} << 20, &scribble);
  ASSERT_TRUE(parts && parts->has_value());
  EXPECT_GT(scribble.highest - scribble.lowest, base.size() * 9 / 10);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"ASCII", base},
      {"binary", binary},
      {"a blank code line late among the entities", with(base, late, nl)},
  };
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kavrel-give-back-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const auto& c : cases) {
    const std::filesystem::path file = dir / "drawing.dxf";
    std::ofstream(file, std::ios::binary) << c.bytes;
    auto bytes = read_file_bytes(file, kMaxDrawingFileBytes);
    ASSERT_TRUE(bytes.has_value()) << c.what;
    const auto kept = read(c.bytes, "drawing.dxf");
    const auto given = read_from(*bytes, file, "drawing.dxf");
    ASSERT_EQ(kept.has_value(), given.has_value()) << c.what;
    if (!kept) {
      EXPECT_EQ(kept.error().display(), given.error().display()) << c.what;
      continue;
    }
    expect_same(*kept, *given, c.what);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
