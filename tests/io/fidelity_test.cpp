// What a drawing from another program holds survives open → save → open:
// saves of an unedited drawing are stable, damaged input the reader accepts
// is written so that it reads back alike, and the details other readers
// check are written as they expect.
// Fixtures are written by python3-ezdxf (tests/data/io/make_fidelity_fixtures.py)
// or built here from groups.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "dxf/emitter.hpp"
#include "dxf/tokenizer.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"
#include "render/text.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using test::I;
using test::R;
using test::S;

// Binary mode keeps line ends and the bytes of binary fixtures unchanged. A file that cannot be
// opened gives an empty string and no error here, so the failure shows up later in the test that
// uses it.
std::string fixture(std::string_view name) {
  std::ifstream f(std::string(KAVREL_TEST_DATA_DIR) + "/io/" + std::string(name), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

using test::open;

// Per place (model space, each layout, each block): the kinds and handles in
// draw order.
using Places = std::map<std::string, std::vector<std::pair<std::string, std::uint64_t>>>;

// The prefixes "layout " and "block " keep a layout and a block of the same name apart in one map.
// Blocks are optional because the damage sweep compares just the model space and the layouts.
Places places(const doc::Drawing& d, bool with_blocks) {
  Places p;
  const auto add = [&p](const std::string& key, const doc::EntityStore& store) {
    // Indexing the map creates the entry, so a place without entities is still listed, with an
    // empty list. The damage sweep has to remove such entries before it compares.
    auto& list = p[key];
    for (const auto& e : store.iter()) list.emplace_back(std::string(e->kind.type_name()), e->handle.value);
  };
  add("*model", *d.model);
  for (const auto& l : *d.layouts) add("layout " + l.name, l.entities);
  if (with_blocks) {
    for (const auto& [name, b] : *d.blocks) add("block " + name, b->entities);
  }
  return p;
}

// One line of text per place, such as "*model: Line#A1 Line#A2", with handles in hex as DXF writes
// them. The map is ordered by key, so equal contents give equal text and a failed comparison can
// be read directly.
std::string dump(const Places& p) {
  std::string out;
  for (const auto& [key, list] : p) {
    out += key + ":";
    for (const auto& [kind, h] : list) out += fmt::format(" {}#{:X}", kind, h);
    out += "\n";
  }
  return out;
}

// ---------------------------------------------------------------- saves are stable

TEST(DxfFidelity, SecondSaveOfOwnFileKeepsEntitiesHandlesAndSeed) {
  struct Case {
    const char* file;
    dxf::Version version;
    bool binary;
  };
  // Three of the rows read a 2018 fixture and save it as 2018 or as an older version, one of them
  // in binary form; the second row changes both version and form, so stability does not depend on
  // saving a file in the form it came in.
  const Case cases[] = {{"fid_stable_2018.dxf", dxf::Version::R2018, false},
                        {"fid_stable_2018.dxf", dxf::Version::R2000, true},
                        {"entities_2018.dxf", dxf::Version::R2013, false},
                        {"tables_2018.dxf", dxf::Version::R2018, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} as {} {}", c.file, c.version, c.binary ? "binary" : "ascii"));
    // The fixture itself is not compared with its first save, since that save may add or settle
    // things. The claim starts with `second`: from there on, every further save and reopen must
    // give the same entities, handles, order and seed. Two rounds are compared, so a value that
    // creeps up by one on each save is caught.
    const doc::Drawing first = open(fixture(c.file));
    const doc::Drawing second = open(dxf_write::bytes(first, c.version, c.binary));
    const doc::Drawing third = open(dxf_write::bytes(second, c.version, c.binary));
    const doc::Drawing fourth = open(dxf_write::bytes(third, c.version, c.binary));
    EXPECT_EQ(dump(places(second, true)), dump(places(third, true)));
    EXPECT_EQ(dump(places(third, true)), dump(places(fourth, true)));
    EXPECT_EQ(second.handseed, third.handseed);
    EXPECT_EQ(third.handseed, fourth.handseed);
    // The first save may settle the seed once, never by thousands.
    EXPECT_LE(second.handseed, first.handseed + 0x100);
  }
}

// ---------------------------------------------------------------- several entity sections

std::vector<dxf::Tag> line_record(const char* handle, double y) {
  // A horizontal line of length 1 at height y. The height serves as the mark by which a test
  // recognises the record after reading, even when its handle has changed.
  return {S(0, "LINE"), S(5, handle), S(8, "0"), R(10, 0), R(20, y), R(30, 0), R(11, 1), R(21, y), R(31, 0)};
}
std::vector<dxf::Tag> joined(std::initializer_list<std::vector<dxf::Tag>> parts) {
  std::vector<dxf::Tag> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(DxfFidelity, EveryEntitySectionIsKeptInFileOrder) {
  // The second section repeats a handle of the first: it gets a fresh one.
  const std::string bytes = test::ascii_file({
      {"ENTITIES", joined({line_record("A1", 1), line_record("A2", 2)})},
      {"ENTITIES", joined({line_record("A3", 3)})},
      {"ENTITIES", joined({line_record("A1", 4), line_record("A5", 5)})},
  });
  // The heights show the file order across all three sections, and the set of handles shows that
  // the repeated A1 was renumbered, since a shared handle would leave a set of 4. The first A1 in
  // the file is the one that keeps its handle.
  const doc::Drawing d = open(bytes);
  std::vector<double> ys;
  std::set<std::uint64_t> handles;
  for (const auto& e : d.model->iter()) {
    ys.push_back(e->kind.get_if<doc::Line>()->a.y);
    handles.insert(e->handle.value);
  }
  EXPECT_EQ(ys, (std::vector<double>{1, 2, 3, 4, 5}));
  EXPECT_EQ(handles.size(), 5u);
  EXPECT_EQ(d.model->iter().begin()->get()->handle.value, 0xA1u);
  EXPECT_EQ(*d.read_notes,
            std::vector<std::string>{"3 ENTITIES sections merged into one (5 entities kept in file order)"});
  // One section says nothing.
  EXPECT_TRUE(open(test::ascii_file({{"ENTITIES", line_record("A1", 1)}})).read_notes->empty());
}

// ---------------------------------------------------------------- obsolete kinds

TEST(DxfFidelity, ObsoleteKindsAreReadAsTheirSuccessorOrLeftOutWithANote) {
  // REPEAT and ENDREP carry no geometry of their own and are dropped, but the LINE between them is
  // an ordinary entity and must remain, once. The 3DLINE has six distinct coordinates, so that any
  // mix-up between its two ends or its axes would show.
  const std::string bytes = test::ascii_file({{"ENTITIES", joined({
      {S(0, "3DLINE"), S(5, "B1"), S(8, "0"), R(10, 1), R(20, 2), R(30, 3), R(11, 4), R(21, 5), R(31, 6)},
      {S(0, "REPEAT"), S(8, "0")},
      line_record("B2", 1),
      {S(0, "ENDREP"), S(8, "0")},
  })}});
  const doc::Drawing d = open(bytes);
  std::vector<std::string> kinds;
  for (const auto& e : d.model->iter()) kinds.emplace_back(e->kind.type_name());
  // An assertion rather than an expectation, because the lines below take the first entity and
  // read it as a line without further checks.
  ASSERT_EQ(kinds, (std::vector<std::string>{"Line", "Line"}));
  const auto* l = d.model->iter().begin()->get()->kind.get_if<doc::Line>();
  EXPECT_EQ(l->a, (geom::Vec3{1, 2, 3}));
  EXPECT_EQ(l->b, (geom::Vec3{4, 5, 6}));
  // The notes come back with ENDREP ahead of REPEAT although the file has them the other way
  // round, so their order is not that of the records.
  EXPECT_EQ(*d.read_notes, (std::vector<std::string>{"1 ENDREP record of an obsolete kind left out",
                                                     "1 REPEAT record of an obsolete kind left out"}));
  // Nothing of them is written back.
  for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2018}) {
    // Saved as ASCII, where record types stand in the output as plain text, so a simple search is
    // enough to prove that they are gone.
    const std::string out = dxf_write::bytes(d, v, false);
    EXPECT_EQ(out.find("3DLINE"), std::string::npos);
    EXPECT_EQ(out.find("REPEAT"), std::string::npos);
    EXPECT_EQ(out.find("ENDREP"), std::string::npos);
  }
}

// ---------------------------------------------------------------- text generation flags

TEST(DxfFidelity, TextGenerationFlagsAreReadWrittenAndDrawn) {
  const doc::Drawing d = open(fixture("fid_text_flags_2000.dxf"));
  // Keyed by the text itself, because each text in the fixture is named after its flag value: bit
  // 2 is backward, bit 4 is upside down, and Flag6 has both. The comparison then does not depend
  // on the order of the entities.
  std::map<std::string, std::pair<bool, bool>> flags;
  for (const auto& e : d.model->iter()) {
    const auto* t = e->kind.get_if<doc::Text>();
    ASSERT_NE(t, nullptr);
    flags[t->value] = {t->backward, t->upside_down};
  }
  const std::map<std::string, std::pair<bool, bool>> want{
      {"Flag0", {false, false}}, {"Flag2", {true, false}}, {"Flag4", {false, true}}, {"Flag6", {true, true}}};
  EXPECT_EQ(flags, want);
  for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2018}) {
    // The flags must also survive a save, here in binary form and for both an old and a new
    // version. The map is built afresh for each version, so a text that is missing after the
    // reread makes the comparison fail.
    const doc::Drawing back = open(dxf_write::bytes(d, v, true));
    std::map<std::string, std::pair<bool, bool>> again;
    for (const auto& e : back.model->iter()) {
      const auto* t = e->kind.get_if<doc::Text>();
      again[t->value] = {t->backward, t->upside_down};
    }
    EXPECT_EQ(again, want) << fmt::format("{}", v);
  }
  // Drawn mirrored about the insertion point: backward text runs to its
  // left, upside-down text hangs below its baseline.
  for (const auto& e : d.model->iter()) {
    const auto& t = *e->kind.get_if<doc::Text>();
    // The second part of the result is the bounding box of the placed text, which is all that is
    // needed to tell on which side of the insertion point it lies.
    const geom::Bounds2 box = render::place_text_entity(d, t, t.value).second;
    const double x = t.insert.x, y = t.insert.y;
    SCOPED_TRACE(t.value);
    if (t.backward) {
      // Mirroring about the insertion point leaves the edge that touches it in place: the right
      // edge of a backward text sits where the left edge of a normal one would. The other edge is
      // only required to lie more than 1 unit away, which leaves the exact text width open.
      EXPECT_NEAR(box.max.x, x, 1e-9);
      EXPECT_LT(box.min.x, x - 1);
    } else {
      EXPECT_NEAR(box.min.x, x, 1e-9);
      EXPECT_GT(box.max.x, x + 1);
    }
    if (t.upside_down) {
      // The vertical check is one-sided, since descenders and the font's own metrics make the edge
      // near the baseline inexact. It asks only that the text reaches at least 0.9 units to the
      // expected side.
      EXPECT_LT(box.min.y, y - 0.9);
    } else {
      EXPECT_GT(box.max.y, y + 0.9);
    }
  }
  // Reading our own output back would not notice an error shared by reader and writer, so an
  // independent library is asked too. Where it is not installed this part is skipped and the test
  // can still pass.
  if (test::have_ezdxf()) {
    const std::string out = test::ezdxf_script(
        dxf_write::bytes(d, dxf::Version::R2018, false), "textflags",
        "print(sorted((t.dxf.text, t.dxf.text_generation_flag) for t in d.modelspace().query('TEXT')))");
    EXPECT_EQ(out, "[('Flag0', 0), ('Flag2', 2), ('Flag4', 4), ('Flag6', 6)]\n");
  }
}

// ---------------------------------------------------------------- 2D polyline widths

TEST(DxfFidelity, PolylineDefaultWidthsGoToVerticesWithoutTheirOwn) {
  const doc::Drawing d = open(fixture("fid_pline_widths_2000.dxf"));
  ASSERT_EQ(d.model->size(), 1u);
  const auto* pl = d.model->iter().begin()->get()->kind.get_if<doc::LwPolyline>();
  ASSERT_NE(pl, nullptr);
  ASSERT_EQ(pl->vertices.size(), 3u);
  EXPECT_EQ(pl->const_width, 0.0);
  // The polyline defaults are 0.5 and 1.5. The middle vertex has its own widths, 2 and 3, and
  // keeps them; the outer two take the defaults. As the widths differ, `const_width` has to stay
  // 0.
  const double want[3][2] = {{0.5, 1.5}, {2.0, 3.0}, {0.5, 1.5}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pl->vertices[i].start_width, want[i][0]) << i;
    EXPECT_EQ(pl->vertices[i].end_width, want[i][1]) << i;
  }
  // One default width and no vertex widths: the constant width.
  const std::string bytes = test::ascii_file({{"ENTITIES", joined({
      {S(0, "POLYLINE"), S(5, "C1"), S(8, "0"), I(66, 1), R(10, 0), R(20, 0), R(30, 0), I(70, 0), R(40, 0.25),
       R(41, 0.25)},
      {S(0, "VERTEX"), S(8, "0"), R(10, 0), R(20, 0), R(30, 0)},
      {S(0, "VERTEX"), S(8, "0"), R(10, 5), R(20, 0), R(30, 0)},
      {S(0, "SEQEND"), S(8, "0")},
  })}});
  // Start and end default are both 0.25 and no vertex has a width, so the value goes into
  // `const_width`. The vertices themselves stay at 0 rather than holding the same width a second
  // time.
  const doc::Drawing c = open(bytes);
  const auto* cp = c.model->iter().begin()->get()->kind.get_if<doc::LwPolyline>();
  ASSERT_NE(cp, nullptr);
  EXPECT_EQ(cp->const_width, 0.25);
  EXPECT_EQ(cp->vertices[0].start_width, 0.0);
}

// ---------------------------------------------------------------- written groups

// The groups after the type of the first record of that type whose group
// `key_code` holds the text.
std::vector<dxf::Tag> record_of(const std::vector<dxf::Tag>& tags, std::string_view type,
                                std::string_view name_or_handle, int key_code) {
  // A record runs from its group 0 to the next one or to the end of the list. The key is searched
  // only inside that span, so a name or handle in a neighbouring record cannot match.
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (tags[i].code != 0 || tags[i].str() != type) continue;
    std::size_t end = i + 1;
    while (end < tags.size() && tags[end].code != 0) ++end;
    for (std::size_t j = i + 1; j < end; ++j) {
      if (tags[j].code == key_code && tags[j].str() == name_or_handle) {
        // Skips the group 0 that opens the record and stops before the one that opens the next.
        // The result holds at least the key group, which is why an empty list can stand for "not
        // found" below.
        return {tags.begin() + static_cast<std::ptrdiff_t>(i) + 1, tags.begin() + static_cast<std::ptrdiff_t>(end)};
      }
    }
  }
  return {};
}
// Returns every value of the group, in file order and as text. An empty result means that the
// group was not written, which is how the cases below express that a value is left out.
std::vector<std::string> values_of(const std::vector<dxf::Tag>& rec, int code) {
  std::vector<std::string> out;
  for (const dxf::Tag& t : rec) {
    if (t.code == code) out.push_back(t.str());
  }
  return out;
}

TEST(DxfFidelity, WrittenGroupsFollowTheirRules) {
  doc::Drawing d = doc::Drawing::new_imperial();
  const auto pline = [](double w) {
    doc::LwPolyline pl;
    pl.vertices = {{{0, 0}, 0, 0, 0}, {{1, 0}, 0, 0, 0}};
    pl.const_width = w;
    return pl;
  };
  const auto line = [] { return doc::Line{{0, 0, 0}, {1, 0, 0}}; };
  // Each case holds a description, the entity, the group code to look at and the values expected
  // for it, where an empty list means that the group must be absent.
  std::vector<std::tuple<std::string, doc::Entity, int, std::vector<std::string>>> cases;
  const auto add = [&](std::string what, doc::EntityKind kind, int code, std::vector<std::string> want,
                       void (*edit)(doc::Common&) = nullptr) {
    doc::Entity e;
    // The handle is derived from the position in the list, 0x500, 0x501 and so on, so each case
    // has its own. It is the key by which the written record is found again through group 5.
    e.handle = doc::Handle(0x500 + cases.size());
    e.kind = std::move(kind);
    if (edit) edit(e.common);
    cases.emplace_back(std::move(what), std::move(e), code, std::move(want));
  };
  // A negative or NaN width has no meaning in a file and must not reach it, so the group is left
  // out instead of being written with a replacement value.
  add("constant width -1", pline(-1), 43, {});
  add("constant width NaN", pline(std::nan("")), 43, {});
  add("constant width 0.5", pline(0.5), 43, {"0.5"});
  // 95 % is capped at 90 and rounded down: 0x02000000 + 25.
  add("transparency 95 %", line(), 440, {"33554457"},
      [](doc::Common& c) { c.transparency = doc::Transparency::percent(95); });
  // By block is 0x01000000, which is 16777216 in decimal; the low byte carries no value in this
  // form.
  add("transparency by block", line(), 440, {"16777216"},
      [](doc::Common& c) { c.transparency = doc::Transparency::by_block(); });
  // A scale that differs from 1 only by rounding noise counts as the default and is not written,
  // while 1.001 is a real setting and must appear.
  add("ltscale 1.0000000000001", line(), 48, {}, [](doc::Common& c) { c.ltscale = 1.0000000000001; });
  add("ltscale 1.001", line(), 48, {"1.001"}, [](doc::Common& c) { c.ltscale = 1.001; });
  for (const auto& [what, e, code, want] : cases) d.model.mut().push(e);
  // A layer is what "by layer" refers to and does not sit inside a block, so neither colour makes
  // sense on it. These two layers check that the writer puts an ordinary colour index in their
  // place.
  doc::Layer by_block = doc::Layer::named("ByBlockColour");
  by_block.color = doc::Color::by_block();
  by_block.transparency = 95;
  d.layers.push_back(by_block);
  doc::Layer by_layer = doc::Layer::named("ByLayerColour");
  by_layer.color = doc::Color::by_layer();
  d.layers.push_back(by_layer);
  // The seed is the next free handle and must lie above the handles given out by hand, which end
  // at 0x506 for the seven cases. A lower seed could let new records collide with them.
  d.handseed = 0x600;

  for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2018}) {
    const std::vector<dxf::Tag> tags = dxf_write::tags(d, v);
    for (const auto& [what, e, code, want] : cases) {
      // The cases use just two kinds, so whatever is not a line is looked up as LWPOLYLINE. The
      // handle is compared in the hex form in which group 5 holds it.
      const auto rec = record_of(tags, e.kind.get_if<doc::Line>() ? "LINE" : "LWPOLYLINE", e.handle.hex(), 5);
      ASSERT_FALSE(rec.empty()) << what;
      EXPECT_EQ(values_of(rec, code), want) << what << " " << fmt::format("{}", v);
    }
    const auto lb = record_of(tags, "LAYER", "ByBlockColour", 2);
    // By block is written as index 1 and by layer as 255. The layer's transparency of 95 goes
    // through the same cap as the entity's above and gives the same number, but sits in group 1071
    // of the extended data.
    EXPECT_EQ(values_of(lb, 62), std::vector<std::string>{"1"});
    EXPECT_EQ(values_of(lb, 1071), std::vector<std::string>{"33554457"});
    EXPECT_EQ(values_of(record_of(tags, "LAYER", "ByLayerColour", 2), 62), std::vector<std::string>{"255"});
  }
}

TEST(DxfFidelity, LayerSnapshotsInTheHeaderSurviveASave) {
  doc::Drawing d = doc::Drawing::new_imperial();
  // Long, with characters JSON and DXF treat specially (a backslash is
  // written as its JSON escape, which reads as the same JSON).
  std::string snapshot = R"([{"name":"0","description":"a \"quoted\" ^J"}])";
  while (snapshot.size() < 3000) snapshot += " ";
  // The padding puts blanks at the end of the value, so trimming on the way out or in would show
  // up as well as truncation. The ^J in the text must come back as two characters, although DXF
  // uses a caret pair to write control characters.
  d.header.mut().set_str("KAVREL_LAYERP", snapshot);
  d.header.mut().set_str("KAVREL_LAYISO", "[]");
  for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2013, dxf::Version::R2018}) {
    for (const bool binary : {false, true}) {
      const doc::Drawing back = open(dxf_write::bytes(d, v, binary));
      // The fallback "-" is neither of the stored values, so a variable lost in the save shows up
      // as such rather than as an empty string.
      EXPECT_EQ(back.header->str("KAVREL_LAYERP", "-"), snapshot) << fmt::format("{} {}", v, binary);
      EXPECT_EQ(back.header->str("KAVREL_LAYISO", "-"), "[]") << fmt::format("{} {}", v, binary);
    }
  }
}

// ---------------------------------------------------------------- damaged input

// Whatever the reader makes of the bytes is written so that it reads back
// with the same entities; the first few cases that do not, described.
std::vector<std::string> damaged_round_trips(const std::string& bytes, std::size_t from, std::size_t to,
                                             std::size_t step, bool cut, char value) {
  // Each round damages a fresh copy at one offset, so faults never add up. The sweep stops after
  // five faults, which keeps the report short. `step` must not be 0, and `to` must not exceed the
  // size of the input, because the byte at the offset is overwritten in place.
  std::vector<std::string> faults;
  for (std::size_t at = from; at < to && faults.size() < 5; at += step) {
    std::string damaged = bytes;
    if (cut) {
      // Keeps the bytes before `at`, so the byte at `at` is the first one lost. `value` plays no
      // part in this mode.
      damaged.resize(at);
    } else {
      damaged[at] = value;
    }
    // `read` is used here because its error is an expected outcome that has to be examined. Input
    // the reader refuses is passed over: the promise covers only what it accepts, whatever it made
    // of the damage.
    auto first = read(damaged, "in.dxf");
    if (!first) continue;
    const dxf::Version v = dxf::Version::R2018;
    const std::string saved = dxf_write::bytes(*first, v, /*binary=*/false);
    auto second = read(saved, "in.dxf");
    // After a successful first read a refusal is a fault, because the file is now one that the
    // writer itself produced.
    if (!second) {
      faults.push_back(fmt::format("{} at {}: the save does not open: {}", cut ? "cut" : "changed", at,
                                   second.error().display()));
      continue;
    }
    // Entities are compared; an empty layout the damage made up may differ.
    const auto filled = [](Places p) {
      std::erase_if(p, [](const auto& kv) { return kv.second.empty(); });
      return dump(p);
    };
    // The text holds kinds, handles and draw order, not geometry or properties, so a damaged
    // coordinate that reads as another number does not count as a fault by itself.
    const std::string a = filled(places(*first, false)), b = filled(places(*second, false));
    if (a != b) faults.push_back(fmt::format("{} at {}:\n{}---\n{}", cut ? "cut" : "changed", at, a, b));
  }
  return faults;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kEntityStride = 3;
#else
constexpr std::size_t kEntityStride = 1;
#endif

TEST(DxfFidelity, DamagedInputReadsBackAsItWasRead) {
  struct Case {
    const char* file;
    bool cut;
    char value;
  };
  // The rows that cut pass 0 as the value, which is then ignored. The others overwrite one byte
  // with a zero, a letter or 0x7F, on both the ASCII and the binary form of the drawing.
  const Case cases[] = {{"fid_small_2000.dxf", true, 0},      {"fid_small_2000.dxf", false, '\0'},
                        {"fid_small_2000.dxf", false, 'X'},   {"fid_small_2000_bin.dxf", true, 0},
                        {"fid_small_2000_bin.dxf", false, '\0'}, {"fid_small_2000_bin.dxf", false, '\x7f'}};
  for (const Case& c : cases) {
    const std::string bytes = fixture(c.file);
    SCOPED_TRACE(fmt::format("{} {}", c.file, c.cut ? "cut" : "changed"));
    // Section names are stored as plain text in both forms, so the same search works for each. The
    // first match marks the start of a sweep range.
    const std::size_t entities = bytes.find("ENTITIES");
    const std::size_t objects = bytes.find("OBJECTS");
    // If a name were missing, the offset would be the largest possible value and the sweep would
    // run over nothing or index far outside the data, so the test must stop here.
    ASSERT_NE(entities, std::string::npos);
    ASSERT_NE(objects, std::string::npos);
    // Every byte of the entities; the objects after them, which a damaged
    // section end pulls into the entities, at a stride. Under the address
    // sanitizer every third byte of the entities: a change still lands on
    // each part of a group, and the whole sweep runs in the regular build.
    EXPECT_EQ(damaged_round_trips(bytes, entities, objects, kEntityStride, c.cut, c.value),
              std::vector<std::string>{});
    EXPECT_EQ(damaged_round_trips(bytes, objects, bytes.size(), 29, c.cut, c.value), std::vector<std::string>{});
  }
}

// ---------------------------------------------------------------- kept dimension kinds

TEST(DxfFidelity, KeptDimensionKindsKeepTheirPictureBlocks) {
  // A block with a single line in it. The line has a handle of its own, but the BLOCK record has
  // none, so the reader has to manage without it.
  const auto block = [](const char* name, const char* handle) {
    return joined({{S(0, "BLOCK"), S(8, "0"), S(2, name), I(70, 1), R(10, 0), R(20, 0), R(30, 0), S(3, name)},
                   {S(0, "LINE"), S(5, handle), S(8, "0"), R(10, 0), R(20, 0), R(30, 0), R(11, 1), R(21, 1), R(31, 0)},
                   {S(0, "ENDBLK"), S(8, "0")}});
  };
  // Group 2 holds the name of the block with the drawn picture of the dimension. That name is the
  // sole link between the two records, so the block must be kept although no INSERT refers to it.
  const auto dim = [](const char* type, const char* handle, const char* name) {
    return std::vector<dxf::Tag>{S(0, type), S(5, handle), S(100, "AcDbEntity"), S(8, "0"), S(100, "AcDbDimension"),
                                 S(2, name), R(10, 0), R(20, 0), R(30, 0), I(70, 5)};
  };
  const std::string bytes = test::ascii_file({
      {"BLOCKS", joined({block("*D1", "D1"), block("*D2", "D2")})},
      {"ENTITIES", joined({dim("ARC_DIMENSION", "E1", "*D1"), dim("LARGE_RADIAL_DIMENSION", "E2", "*D2")})},
  });
  const doc::Drawing d = open(bytes);
  for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2018}) {
    const std::vector<dxf::Tag> tags = dxf_write::tags(d, v);
    for (const char* name : {"*D1", "*D2"}) {
      const auto rec = record_of(tags, "BLOCK", name, 2);
      // The block has to appear twice in the output: as the BLOCK with its contents and as its
      // entry in the BLOCK_RECORD table. Both are looked up by name through group 2.
      EXPECT_FALSE(rec.empty()) << name << " " << fmt::format("{}", v);
      EXPECT_FALSE(record_of(tags, "BLOCK_RECORD", name, 2).empty()) << name << " " << fmt::format("{}", v);
    }
    const doc::Drawing back = open(dxf_write::bytes(d, v, false));
    // Stops the test if the block is gone, since the next line dereferences it. The count of 1
    // then shows that its line came back too and not just an empty shell.
    ASSERT_TRUE(back.block("*D1")) << fmt::format("{}", v);
    EXPECT_EQ(back.block("*D1")->entities.size(), 1u);
  }
}

// ---------------------------------------------------------------- linked MTEXT columns

TEST(DxfFidelity, LinkedColumnsOfOlderFilesAreOneMText) {
  const doc::Drawing d = open(fixture("fid_mtext_columns_2000.dxf"));
  // The linked column texts must be merged into the first and must not remain as entities of their
  // own, hence exactly one.
  ASSERT_EQ(d.model->size(), 1u);
  const auto* m = d.model->iter().begin()->get()->kind.get_if<doc::MText>();
  ASSERT_NE(m, nullptr);
  // The doubled backslash is C++ escaping: the contents hold \N, the MTEXT code for a column
  // break, between the text of one column and the next.
  EXPECT_EQ(m->contents, "first column\\Nsecond column\\Nthird column");
  ASSERT_TRUE(m->columns.has_value());
  EXPECT_EQ(m->columns->type, doc::MTextColumnType::Static);
  EXPECT_EQ(m->columns->count, 3);
  EXPECT_EQ(m->columns->gutter, 1.0);
  EXPECT_EQ(m->columns->height, 20.0);
  EXPECT_EQ(m->width, 10.0);
  // The 2018 save holds the one MTEXT with its columns; so does a reread.
  for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2018}) {
    const doc::Drawing back = open(dxf_write::bytes(d, v, false));
    ASSERT_EQ(back.model->size(), 1u) << fmt::format("{}", v);
    // Compares the whole MTEXT, so the contents, the width and the column settings must all
    // survive in both versions. A writer that split the columns again without the reader joining
    // them would already fail the size check above.
    EXPECT_EQ(*back.model->iter().begin()->get()->kind.get_if<doc::MText>(), *m) << fmt::format("{}", v);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
