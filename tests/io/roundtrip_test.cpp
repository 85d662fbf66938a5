// What a save keeps and what it leaves out, read back: external references'
// content and dependent symbols stay out of the file; attributes keep their
// own layers; dimensions keep their obliqued extension lines and style
// overrides; a group keeps a member of a type the program does not know;
// named views, coordinate systems and groups keep their fields.
// Fixtures are written by python3-ezdxf (tests/data/io/make_roundtrip_fixture.py,
// make_foreign_fixture.py); every written file is audited by ezdxf.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "doc/block.hpp"
#include "doc/dimension.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "dxf/emitter.hpp"
#include "dxf/tokenizer.hpp"
#include "io/dxf_write/write.hpp"
#include "io/dxf_write/xref.hpp"
#include "io/io.hpp"
#include "dxf_test_util.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using test::ezdxf_check;
using test::ezdxf_script;
using test::have_ezdxf;

// Degrees to radians, pi / 180. The tests state angles in degrees and compare them with radians in
// the drawing, so 30 * kDeg is about 0.5236.
constexpr double kDeg = 0.017453292519943295;

// Opened in binary mode so that line ends reach the reader exactly as stored. A file that cannot
// be opened gives an empty string and no error here, so the failure shows up later, in the test
// that uses the bytes.
std::string fixture(std::string_view name) {
  std::ifstream f(std::string(KAVREL_TEST_DATA_DIR) + "/io/" + std::string(name), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Turns a read failure into an exception carrying the reader's own message. GoogleTest reports
// that as a failure of the running test, which lets callers use the drawing without checking a
// result first.
doc::Drawing open(const std::string& bytes, std::string_view name = "in.dxf") {
  auto d = read(bytes, name);
  if (!d) throw std::runtime_error(d.error().display());
  return std::move(*d);
}

// Runs the writer in memory: the drawing becomes a list of tags, and the tags become binary or
// ASCII bytes. The text encoding follows the version and not the form: R2007 and later take UTF-8,
// earlier versions take escaped text. Passing the wrong pair to the emitter would test a kind of
// file this helper is not meant to produce.
std::string save(const doc::Drawing& d, dxf::Version v, bool binary) {
  const std::vector<dxf::Tag> tags = dxf_write::tags(d, v);
  const auto text = v >= dxf::Version::R2007 ? dxf::TextEncoding::Utf8 : dxf::TextEncoding::Escaped;
  return binary ? dxf::write_binary(tags, text) : dxf::write_ascii_as(tags, text);
}

// Each version family in both encodings, with a label for the trace.
struct Form {
  dxf::Version version;
  bool binary;
};
// R2000 and R2018 stand on either side of the R2007 switch in save(), so looping over these four
// covers escaped and UTF-8 text, each as ASCII and as binary.
constexpr Form kForms[] = {{dxf::Version::R2000, false},
                           {dxf::Version::R2000, true},
                           {dxf::Version::R2018, false},
                           {dxf::Version::R2018, true}};

std::string label(const Form& f) { return fmt::format("{} {}", f.version, f.binary ? "binary" : "ascii"); }

// The pointer reaches into the drawing, which must outlive it. Callers therefore keep a reopened
// drawing in a named variable and do not pass a temporary. Null when model space holds no insert.
const doc::Insert* first_insert(const doc::Drawing& d) {
  for (const auto& e : d.model->iter()) {
    if (const auto* ins = e->kind.get_if<doc::Insert>()) return ins;
  }
  return nullptr;
}

// Borrowed pointers in model space order. The round-trip tests pair the dimensions before and
// after a save by index, so they rely on the order surviving as well as the content.
std::vector<const doc::Dimension*> dimensions(const doc::Drawing& d) {
  std::vector<const doc::Dimension*> out;
  for (const auto& e : d.model->iter()) {
    if (const auto* dim = e->kind.get_if<doc::Dimension>()) out.push_back(dim);
  }
  return out;
}

// Exact, case-sensitive comparison, usable for any record list whose elements have a name.
template <class R>
bool has_name(const std::vector<R>& list, std::string_view name) {
  for (const R& r : list) {
    if (r.name == name) return true;
  }
  return false;
}

// ---------------------------------------------------------------- the copy without external references

doc::Drawing with_loaded_reference(std::size_t entities) {
  // Builds a reference in its loaded state by hand: a block with a path, its content, and a layer
  // whose name carries the block's name before the bar. With entities at 0 the block is empty but
  // the path and the dependent layer remain, which is a case of its own below.
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Block b;
  b.name = "PLAN";
  b.xref_path = "plan.dxf";
  for (std::size_t i = 0; i < entities; ++i) {
    doc::Entity e;
    // The entities go straight into the block and not through Drawing::add, so they need handles
    // set here. Counting up from 0x1000 keeps them distinct: the third line gets 0x1002.
    e.handle = doc::Handle(0x1000 + i);
    e.common.layer = "PLAN|WALLS";
    e.kind = doc::Line{{0, 0, 0}, {1, static_cast<double>(i), 0}};
    b.entities.push(std::move(e));
  }
  // The map key and the block's own name have to agree, since the tests look the block up by key
  // while the writer and reader deal in names.
  d.blocks.mut().emplace("PLAN", make_cow<doc::Block>(std::move(b)));
  doc::Layer walls;
  walls.name = "PLAN|WALLS";
  // Added last on purpose of use: HostObjectsKeepTheDependentSymbolsTheyName reaches this layer
  // through back() and changes it there.
  d.layers.push_back(walls);
  return d;
}

// An empty optional is how saved_view reports that there is nothing to leave out, so a drawing
// without references costs no copy.
TEST(DxfXref, NothingToLeaveOutGivesNoCopy) {
  EXPECT_FALSE(dxf_xref::saved_view(doc::Drawing::new_imperial()).has_value());
}

// Checks both sides of the split: the view loses the reference's entities and layer, while the
// drawing still in use keeps them. If the view shared its block map or layer list with the drawing
// and edited it in place, the last two expectations would fail.
TEST(DxfXref, LoadedReferenceIsEmptiedAndItsLayerDroppedInTheCopyOnly) {
  const doc::Drawing d = with_loaded_reference(500);
  const auto copy = dxf_xref::saved_view(d);
  ASSERT_TRUE(copy.has_value());
  const auto& plan = copy->blocks->at("PLAN");
  EXPECT_TRUE(plan->entities.empty());
  // The path has to stay on the emptied block, as it is what the reference can be found by when
  // the file is opened again.
  EXPECT_EQ(plan->xref_path, std::optional<std::string>("plan.dxf"));
  // The host's own layer 0 proves that the layer list was filtered and not simply cleared.
  EXPECT_TRUE(has_name(*copy->layers, "0"));
  EXPECT_FALSE(has_name(*copy->layers, "PLAN|WALLS"));
  // The drawing itself keeps both.
  EXPECT_EQ(d.blocks->at("PLAN")->entities.size(), 500u);
  EXPECT_TRUE(has_name(*d.layers, "PLAN|WALLS"));
}

// A default-constructed record with just its name set, enough for the tests that ask whether a
// symbol of that name is kept or dropped.
template <class R>
R named(std::string name) {
  R r;
  r.name = std::move(name);
  return r;
}

// Each case puts one dependent symbol into a fresh drawing, so that symbol alone has to make
// saved_view return a copy. A kind that the check forgot would show as a missing copy, and one
// that the filter forgot as a symbol still present.
TEST(DxfXref, DependentSymbolsOfEveryKindAreDropped) {
  struct Case {
    const char* what;
    void (*add)(doc::Drawing&);
    bool (*kept)(const doc::Drawing&);
  };
  // The lambdas capture nothing, which is what allows them to convert to the plain function
  // pointers in Case.
  const Case cases[] = {
      {"block without a reference",
       [](doc::Drawing& d) { d.blocks.mut().emplace("PLAN|DOOR", make_cow<doc::Block>(doc::Block::named("PLAN|DOOR"))); },
       [](const doc::Drawing& d) { return d.blocks->contains("PLAN|DOOR"); }},
      {"linetype",
       [](doc::Drawing& d) { d.linetypes.push_back(named<doc::Linetype>("PLAN|DASH")); },
       [](const doc::Drawing& d) { return has_name(*d.linetypes, "PLAN|DASH"); }},
      {"text style",
       [](doc::Drawing& d) { d.text_styles.push_back(named<doc::TextStyle>("PLAN|TXT")); },
       [](const doc::Drawing& d) { return has_name(*d.text_styles, "PLAN|TXT"); }},
      {"dimension style",
       [](doc::Drawing& d) {
         d.dim_styles.push_back(named<doc::DimStyle>("PLAN|DS"));
       },
       [](const doc::Drawing& d) { return has_name(*d.dim_styles, "PLAN|DS"); }},
      {"multileader style",
       [](doc::Drawing& d) { d.mleader_styles.push_back(named<doc::MLeaderStyle>("PLAN|ML")); },
       [](const doc::Drawing& d) { return has_name(*d.mleader_styles, "PLAN|ML"); }},
      {"table style",
       [](doc::Drawing& d) { d.table_styles.mut().push_back(named<doc::TableStyle>("PLAN|TS")); },
       [](const doc::Drawing& d) { return has_name(*d.table_styles, "PLAN|TS"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    doc::Drawing d = doc::Drawing::new_imperial();
    c.add(d);
    const auto copy = dxf_xref::saved_view(d);
    ASSERT_TRUE(copy.has_value());
    EXPECT_FALSE(c.kept(*copy));
    // Run against the source drawing after the copy was made, this catches a filter that changes
    // the shared list instead of its own.
    EXPECT_TRUE(c.kept(d));
    // Everything else is the drawing's own, shared.
    EXPECT_EQ(copy->model.ptr(), d.model.ptr());
    // Equal pointers, not just equal contents, show that an untouched list was not cloned. This
    // holds for layers because no case in the table adds one.
    EXPECT_EQ(copy->layers.ptr(), d.layers.ptr());
  }
}

// With no entities there is nothing to take out of the block, so the copy should hold the very
// same block object and not an emptied clone of it.
TEST(DxfXref, EmptyReferenceBlockIsSharedUnchanged) {
  const doc::Drawing d = with_loaded_reference(0);
  const auto copy = dxf_xref::saved_view(d);
  ASSERT_TRUE(copy.has_value());  // the reference and its layer still ask for a copy
  EXPECT_EQ(copy->blocks->at("PLAN").get(), d.blocks->at("PLAN").get());
}

// A names record of the TABLES or BLOCKS section of a written file that
// depends on an external reference; the empty text when there is none.
std::string dependent_record(const std::vector<dxf::Tag>& all) {
  // Holds the name of the section being walked. A section opens with a 0 group SECTION followed by
  // a 2 group with its name, so the name is read one tag ahead; this is why the loop stops one
  // short of the end.
  std::string section;
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    if (all[i].code == 0 && all[i].value.as_str() == "SECTION") section = all[i + 1].value.as_str();
    if (section != "TABLES" && section != "BLOCKS") continue;
    // Group 2 also carries section and table names, such as TABLES or LAYER. They pass through the
    // same test without harm, because they do not have the form of a dependent name.
    if (all[i].code == 2 && dxf_xref::dependent(all[i].value.as_str())) return all[i].value.as_str();
  }
  return {};
}

// Reads files made by another writer, saves them in each form and looks at the result three ways:
// in the raw tags, through ezdxf where it is installed, and through this program's own reader.
TEST(DxfXref, FixtureSavesWithoutDependentSymbolsAndKeepsTheReference) {
  const bool ezdxf = have_ezdxf();
  for (const char* file : {"roundtrip_2018.dxf", "roundtrip_r2000.dxf"}) {
    const doc::Drawing d = open(fixture(file));
    // The fixture must hold the dependent layer and the reference to begin with. Without these two
    // checks the later expectations that the symbols are gone could pass on a file that never had
    // them.
    ASSERT_TRUE(has_name(*d.layers, "PLAN|WALLS")) << file;
    ASSERT_NE(d.block("PLAN"), nullptr);
    for (const Form& f : kForms) {
      SCOPED_TRACE(fmt::format("{} {}", file, label(f)));
      const std::string bytes = save(d, f.version, f.binary);
      const auto all = dxf::parse_with_limit(bytes, dxf::kMaxGroups);
      ASSERT_TRUE(all.has_value());
      // Looks at the tags themselves, since the reader could drop or rename a dependent symbol on
      // its way in and so hide one that was written.
      EXPECT_EQ(dependent_record(*all), "");
      if (ezdxf) {
      EXPECT_EQ(ezdxf_check(bytes, "xref"), "");
    }
      const doc::Drawing back = open(bytes, "out.dxf");
      const auto& plan = back.block("PLAN");
      ASSERT_NE(plan, nullptr);
      EXPECT_EQ(plan->xref_path, std::optional<std::string>("plan.dxf"));
      EXPECT_FALSE(has_name(*back.layers, "PLAN|WALLS"));
      EXPECT_FALSE(has_name(*back.linetypes, "PLAN|DASH"));
      EXPECT_FALSE(has_name(*back.text_styles, "PLAN|TXT"));
      EXPECT_FALSE(has_name(*back.dim_styles, "PLAN|DS"));
      EXPECT_EQ(back.block("PLAN|DOOR"), nullptr);
      // A layer of the host, here to show that the filter removes the reference's layers and
      // leaves the others.
      EXPECT_TRUE(has_name(*back.layers, "KEEP"));
    }
  }
}

// The LAYER, LTYPE, STYLE or DIMSTYLE record of that name in a written file,
// by its flags group; none when the file has no such record.
std::optional<std::int64_t> record_flags(const std::vector<dxf::Tag>& all, std::string_view kind,
                                         std::string_view name) {
  // Walks from each record of the wanted kind to the next 0 group. The flags count only once the
  // matching name was seen, so the name has to come before group 70 in the record. For LAYER, 2
  // PLAN|WALLS, 70 48 the result is 48. A record that matches but has no later group 70 is passed
  // over too.
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    if (all[i].code != 0 || all[i].value.as_str() != kind) continue;
    bool named = false;
    for (std::size_t j = i + 1; j < all.size() && all[j].code != 0; ++j) {
      if (all[j].code == 2) named = all[j].value.as_str() == name;
      if (named && all[j].code == 70) return all[j].value.as_i64();
    }
  }
  return std::nullopt;
}

// The counterpart of the tests that expect dependent symbols to vanish: a symbol that something in
// the host still uses must be written, or the host's entities would name records that the file
// lacks.
TEST(DxfXref, HostObjectsKeepTheDependentSymbolsTheyName) {
  // A line of the host on the reference's layer, whose linetype is the
  // reference's too; a text and a dimension of the host in its styles. The
  // reference's other symbols stay out.
  doc::Drawing d = with_loaded_reference(2);
  // back() is PLAN|WALLS here, because with_loaded_reference added it last. Both edits must stay
  // ahead of the next push_back, which makes PLAN|DOORS the last layer. The colour is set so that
  // the layer can be told from a default one after reading.
  d.layers.mut().back().color = doc::Color::from_index(1);
  // No entity names this linetype. It is reached only through the layer, so keeping it requires
  // following host entity to layer and then layer to linetype.
  d.layers.mut().back().linetype = "PLAN|DASH";
  // PLAN|DOORS, PLAN|DOT and PLAN|NOTES have no user in the host. They are the control group that
  // must still be left out.
  d.layers.push_back(doc::Layer::named("PLAN|DOORS"));
  d.linetypes.push_back(named<doc::Linetype>("PLAN|DASH"));
  d.linetypes.push_back(named<doc::Linetype>("PLAN|DOT"));
  d.text_styles.push_back(named<doc::TextStyle>("PLAN|TXT"));
  d.text_styles.push_back(named<doc::TextStyle>("PLAN|NOTES"));
  d.dim_styles.push_back(named<doc::DimStyle>("PLAN|DS"));
  {
    doc::Common walls;
    walls.layer = "PLAN|WALLS";
    // This line belongs to the host's model space. The lines within the PLAN block are on the same
    // layer but do not count as users, since the block is emptied on save.
    ASSERT_TRUE(d.add(doc::Space::model(), walls, doc::Line{{0, 0, 0}, {5, 5, 0}}).has_value());
    doc::Text t;
    t.value = "host";
    t.style = "PLAN|TXT";
    t.height = 1;
    ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, t).has_value());
    doc::Dimension dm;
    dm.kind.v = doc::DimKind::Aligned{};
    dm.p13 = {0, 0, 0};
    dm.p14 = {4, 0, 0};
    dm.defpt = {4, 1, 0};
    dm.style = "PLAN|DS";
    ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, dm).has_value());
  }
  const bool ezdxf = have_ezdxf();
  for (const Form& f : kForms) {
    SCOPED_TRACE(label(f));
    const std::string bytes = save(d, f.version, f.binary);
    const auto all = dxf::parse_with_limit(bytes, dxf::kMaxGroups);
    ASSERT_TRUE(all.has_value());
    // Kept records are marked as other programs mark a reference's symbols.
    EXPECT_EQ(record_flags(*all, "LAYER", "PLAN|WALLS"), std::optional<std::int64_t>(48));
    EXPECT_EQ(record_flags(*all, "LTYPE", "PLAN|DASH"), std::optional<std::int64_t>(48));
    EXPECT_EQ(record_flags(*all, "STYLE", "PLAN|TXT"), std::optional<std::int64_t>(48));
    EXPECT_EQ(record_flags(*all, "DIMSTYLE", "PLAN|DS"), std::optional<std::int64_t>(48));
    // The first element spells out std::pair, which fixes the element type of the list and lets
    // the others be plain braces.
    for (const auto& [kind, name] : {std::pair{"LAYER", "PLAN|DOORS"}, {"LTYPE", "PLAN|DOT"}, {"STYLE", "PLAN|NOTES"}}) {
      EXPECT_EQ(record_flags(*all, kind, name), std::nullopt) << name;
    }
    if (ezdxf) {
      EXPECT_EQ(ezdxf_check(bytes, "xref_host"), "");
    }
    const doc::Drawing back = open(bytes, "out.dxf");
    const doc::Layer* walls = back.layer("PLAN|WALLS");
    ASSERT_NE(walls, nullptr);
    // The layer's own values, not a default layer made up for the name.
    EXPECT_EQ(walls->color, doc::Color::from_index(1));
    EXPECT_EQ(walls->linetype, "PLAN|DASH");
    EXPECT_NE(back.linetype("PLAN|DASH"), nullptr);
    EXPECT_NE(back.text_style("PLAN|TXT"), nullptr);
    EXPECT_NE(back.dim_style("PLAN|DS"), nullptr);
    EXPECT_EQ(back.layer("PLAN|DOORS"), nullptr);
    // Keeping the symbols must not bring the reference's content back with them.
    EXPECT_TRUE(back.block("PLAN")->entities.empty());
  }
}

// For each state, sets it on the block, saves and reads back, expecting the path to survive
// whatever the state was. Loaded and NotFound both come back as NotLoaded, so a file does not
// claim a state that depends on what is on disk when it is opened.
TEST(DxfXref, UnloadedReferenceStaysUnloaded) {
  struct Case {
    doc::XrefStatus saved;
    doc::XrefStatus read;
  };
  // Only the user's choice to unload is kept; every other state is found
  // again when the drawing is opened.
  const Case cases[] = {{doc::XrefStatus::Unloaded, doc::XrefStatus::Unloaded},
                        {doc::XrefStatus::Loaded, doc::XrefStatus::NotLoaded},
                        {doc::XrefStatus::NotFound, doc::XrefStatus::NotLoaded}};
  const bool ezdxf = have_ezdxf();
  for (const Case& c : cases) {
    doc::Drawing d = with_loaded_reference(0);
    // Set through block_mut, on a drawing built anew for each case, so a status cannot carry over
    // from the case before.
    d.block_mut("PLAN")->xref_status = c.saved;
    for (const Form& f : kForms) {
      SCOPED_TRACE(fmt::format("{} {}", static_cast<int>(c.saved), label(f)));
      const std::string bytes = save(d, f.version, f.binary);
      if (ezdxf && c.saved == doc::XrefStatus::Unloaded) {
        EXPECT_EQ(ezdxf_check(bytes, "xref_unloaded"), "");
      }
      const doc::Drawing back = open(bytes, "out.dxf");
      const auto& plan = back.block("PLAN");
      ASSERT_NE(plan, nullptr);
      EXPECT_EQ(plan->xref_path, std::optional<std::string>("plan.dxf"));
      EXPECT_EQ(plan->xref_status, c.read);
    }
  }
}

// ---------------------------------------------------------------- attributes

TEST(DxfRoundTrip, AttributesKeepTheirOwnLayers) {
  // Asked once before the loops, and the outside audit is then left out where ezdxf is missing.
  // The checks through the program's own reader run either way.
  const bool ezdxf = have_ezdxf();
  for (const char* file : {"roundtrip_2018.dxf", "roundtrip_r2000.dxf"}) {
    const doc::Drawing d = open(fixture(file));
    const doc::Insert* ins = first_insert(d);
    ASSERT_NE(ins, nullptr) << file;
    ASSERT_EQ(ins->attribs.size(), 2u);
    // One attribute lies on a named layer and the other on layer 0. The second must come back as
    // an explicit "0", not as an unset optional, which is why both are compared with a filled one.
    EXPECT_EQ(ins->attribs[0].props.layer, std::optional<std::string>("NOTES"));
    EXPECT_EQ(ins->attribs[1].props.layer, std::optional<std::string>("0"));
    for (const Form& f : kForms) {
      SCOPED_TRACE(fmt::format("{} {}", file, label(f)));
      const std::string bytes = save(d, f.version, f.binary);
      if (ezdxf) {
      EXPECT_EQ(ezdxf_check(bytes, "attrib"), "");
    }
      const doc::Drawing reopened = open(bytes, "out.dxf");
      const doc::Insert* back = first_insert(reopened);
      ASSERT_NE(back, nullptr);
      // Compares the attributes whole, so a change to any field that their equality covers fails
      // here, not just a changed layer.
      EXPECT_EQ(back->attribs, ins->attribs);
    }
  }
}

// ---------------------------------------------------------------- dimensions

TEST(DxfRoundTrip, DimensionsKeepObliqueAndOverrides) {
  const bool ezdxf = have_ezdxf();
  for (const char* file : {"roundtrip_2018.dxf", "roundtrip_r2000.dxf"}) {
    SCOPED_TRACE(file);
    const doc::Drawing d = open(fixture(file));
    const auto dims = dimensions(d);
    ASSERT_EQ(dims.size(), 2u);
    // Linear at 0 degrees obliqued by 30; aligned along (4, 3) by 75.
    ASSERT_TRUE(dims[0]->marks.oblique.has_value());
    EXPECT_NEAR(*dims[0]->marks.oblique, 30 * kDeg, 1e-9);
    ASSERT_TRUE(dims[1]->marks.oblique.has_value());
    // The drawing holds the direction of the extension lines itself, not their angle from the
    // dimension line. The dimension runs along (4, 3), at about 36.87 degrees, so obliquing by 75
    // gives about 111.87 degrees, or 1.9525 radians. For the first dimension the base is 0 and the
    // sum is just 30 degrees.
    EXPECT_NEAR(*dims[1]->marks.oblique, std::atan2(3.0, 4.0) + 75 * kDeg, 1e-9);
    // Overrides are keyed by the program's own names with JSON values. Finding the key before
    // reading it keeps a missing override from dereferencing end().
    const auto asz = dims[0]->overrides.find("arrowSize");
    ASSERT_NE(asz, dims[0]->overrides.end());
    EXPECT_EQ(asz->second, JsonValue(0.25));
    for (const Form& f : kForms) {
      SCOPED_TRACE(label(f));
      const std::string bytes = save(d, f.version, f.binary);
      if (ezdxf) {
      EXPECT_EQ(ezdxf_check(bytes, "dim"), "");
    }
      const doc::Drawing reopened = open(bytes, "out.dxf");
      const auto back = dimensions(reopened);
      ASSERT_EQ(back.size(), 2u);
      for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back[i]->kind, dims[i]->kind);
        ASSERT_TRUE(back[i]->marks.oblique.has_value());
        // Compared within a tolerance, since turning the angle into the file's form and back may
        // cost a rounding in the last bits. Kind and overrides have to match exactly.
        EXPECT_NEAR(*back[i]->marks.oblique, *dims[i]->marks.oblique, 1e-9);
        EXPECT_EQ(back[i]->overrides, dims[i]->overrides);
      }
    }
  }
}

// The record names of a written file's ENTITIES section, in order.
std::vector<std::string> entity_records(const std::string& bytes) {
  // Bytes that do not parse give an empty list, which the callers see as a mismatch because they
  // expect one record. SECTION is tested first so that it updates the current section and is not
  // listed as an entity.
  const auto all = dxf::parse_with_limit(bytes, dxf::kMaxGroups);
  std::vector<std::string> out;
  if (!all) return out;
  std::string section;
  for (std::size_t i = 0; i + 1 < all->size(); ++i) {
    const dxf::Tag& t = (*all)[i];
    if (t.code != 0) continue;
    if (t.value.as_str() == "SECTION") section = (*all)[i + 1].value.as_str();
    else if (section == "ENTITIES" && t.value.as_str() != "ENDSEC") out.push_back(t.value.as_str());
  }
  return out;
}

// Moves on by one character after each hit, so overlapping matches count as well: "aa" occurs
// twice in "aaa".
std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Saves one arc length dimension in versions on both sides of the change of record type, then
// reads it back and saves it a second time. The second save matters because data that the reader
// did not understand may be kept and written again beside what the writer makes from the fields.
TEST(DxfRoundTrip, ArcLengthDimensionIsAnArcDimensionFrom2004On) {
  // Ends (10, 0) and (0, 10) of a quarter arc about the origin.
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Dimension arc;
  arc.kind.v = doc::DimKind::ArcLength{};
  arc.p13 = {10, 0, 0};
  arc.p14 = {0, 10, 0};
  arc.p15 = {0, 0, 0};
  // The point the dimension arc passes through: 12 * cos 45 degrees = 8.485281374238571 on both
  // axes. That is radius 12 on the bisector, two units outside the measured arc of radius 10.
  arc.defpt = {8.485281374238571, 8.485281374238571, 0};
  arc.overrides.emplace("arrowSize", JsonValue(0.25));
  ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, arc).has_value());

  const bool ezdxf = have_ezdxf();
  struct Case {
    Form form;
    const char* record;
  };
  // R2000 is the one case with the plain DIMENSION record. R2013 is written as binary so that the
  // newer record is checked in both encodings.
  const Case cases[] = {{{dxf::Version::R2000, false}, "DIMENSION"},
                        {{dxf::Version::R2004, false}, "ARC_DIMENSION"},
                        {{dxf::Version::R2013, true}, "ARC_DIMENSION"},
                        {{dxf::Version::R2018, false}, "ARC_DIMENSION"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(label(c.form));
    const std::string bytes = save(d, c.form.version, c.form.binary);
    EXPECT_EQ(entity_records(bytes), std::vector<std::string>{c.record});
    if (ezdxf) {
      EXPECT_EQ(ezdxf_check(bytes, "arcdim"), "");
      // record is a const char*, so it is wrapped in a string_view to compare the text and not the
      // address.
      if (std::string_view(c.record) == "ARC_DIMENSION") {
        // The independent reader takes it as an arc dimension about the
        // centre, spanning the quarter arc.
        const std::string seen = ezdxf_script(
            bytes, "arcdim_seen",
            "e = d.modelspace()[0]\n"
            "print(e.dxftype(), tuple(round(v, 6) for v in e.dxf.defpoint4), round(e.dxf.start_angle, 6), "
            "round(e.dxf.end_angle, 6), e.get_geometry_block() is not None)\n");
        // The ends lie at 0 and 90 degrees about the centre, and 90 degrees is 1.570796 radians
        // after rounding to six places. The final True says that the dimension came with a block
        // holding its drawn geometry.
        EXPECT_EQ(seen, "ARC_DIMENSION (0.0, 0.0, 0.0) 0.0 1.570796 True\n");
      }
    }
    const doc::Drawing back = open(bytes, "out.dxf");
    const auto dims = dimensions(back);
    ASSERT_EQ(dims.size(), 1u);
    // Holds for R2000 as well, where the record type alone does not tell an arc length dimension
    // from the others.
    EXPECT_EQ(dims[0]->kind, arc.kind);
    EXPECT_EQ(dims[0]->p13, arc.p13);
    EXPECT_EQ(dims[0]->p14, arc.p14);
    EXPECT_EQ(dims[0]->p15, arc.p15);
    // Exact equality on a coordinate with sixteen digits, so the ASCII form must write numbers
    // with enough digits to restore the same double.
    EXPECT_EQ(dims[0]->defpt, arc.defpt);
    EXPECT_EQ(dims[0]->overrides, arc.overrides);
    // Saved again, the overrides are written once, not also as kept data.
    const std::string again = save(back, c.form.version, c.form.binary);
    EXPECT_EQ(entity_records(again), std::vector<std::string>{c.record});
    if (!c.form.binary) {
      EXPECT_EQ(occurrences(again, "DSTYLE"), 1u);
    }
  }
}

// ---------------------------------------------------------------- viewports

TEST(DxfRoundTrip, ViewportFrozenLayersTravelAsLayerHandles) {
  using test::I;
  using test::R;
  using test::S;
  // The smallest LAYER record needed here: what the test depends on is the pair of handle and
  // name, which the viewport's handles are resolved against.
  const auto layer = [](const char* handle, const char* name) {
    return std::vector<dxf::Tag>{S(0, "LAYER"), S(5, handle), S(100, "AcDbSymbolTableRecord"),
                                 S(100, "AcDbLayerTableRecord"), S(2, name), I(70, 0), I(62, 7), S(6, "Continuous")};
  };
  std::vector<dxf::Tag> tables{S(0, "TABLE"), S(2, "LAYER"), S(5, "2"), I(70, 3)};
  // Walls gets handle 11 and Doors 12. No layer has handle 99, which the viewport below names as
  // its third.
  for (const auto& [h, n] : {std::pair{"10", "0"}, {"11", "Walls"}, {"12", "Doors"}}) {
    const auto rec = layer(h, n);
    tables.insert(tables.end(), rec.begin(), rec.end());
  }
  tables.push_back(S(0, "ENDTAB"));
  // Frozen as other programs say it: by the layers' handles; an unknown
  // handle is passed over.
  const std::vector<dxf::Tag> entities{S(0, "VIEWPORT"), S(5, "20"), S(100, "AcDbEntity"), I(67, 1), S(8, "0"),
                                       S(100, "AcDbViewport"), R(10, 5), R(20, 5), R(30, 0), R(40, 4), R(41, 3),
                                       I(68, 2), I(69, 2), R(12, 0), R(22, 0), R(45, 3), I(90, 32768),
                                       S(331, "11"), S(331, "12"), S(331, "99")};
  const doc::Drawing d = open(test::ascii_file({{"TABLES", tables}, {"ENTITIES", entities}}));
  // Gives one inner list per viewport with id 2, so a viewport read twice would show as a second
  // list and a layer listed twice as a repeated name. The names stay in file order and are not
  // sorted.
  const auto frozen_of = [](const doc::Drawing& dr) {
    std::vector<std::vector<std::string>> out;
    test::for_each_entity(dr, [&out](const doc::Entity& e) {
      if (const auto* vp = e.kind.get_if<doc::Viewport>(); vp && vp->id == 2) out.push_back(vp->frozen_layers);
    });
    return out;
  };
  // Handles 11 and 12 become these names in that order, and 99 leaves no trace, neither an empty
  // name nor a failed read.
  const std::vector<std::vector<std::string>> expected{{"Walls", "Doors"}};
  ASSERT_EQ(frozen_of(d), expected);

  const bool ezdxf = have_ezdxf();
  for (const Form& f : kForms) {
    SCOPED_TRACE(label(f));
    const std::string bytes = save(d, f.version, f.binary);
    if (ezdxf) {
      EXPECT_EQ(ezdxf_check(bytes, "vpfrozen"), "");
      const std::string seen = ezdxf_script(bytes, "vpfrozen_seen",
                                            "for e in d.entitydb.values():\n"
                                            "  if e.dxftype() == 'VIEWPORT' and e.dxf.id == 2: print(e.frozen_layers)\n");
      EXPECT_EQ(seen, "['Walls', 'Doors']\n");
    }
    // Read back once, not once per form of the list.
    EXPECT_EQ(frozen_of(open(bytes, "out.dxf")), expected);
  }
}

// A file from another program that freezes a layer in each of two
// viewports: the save says the same to the independent reader.
TEST(DxfRoundTrip, CorpusViewportFrozenLayersSurviveASave) {
  // An unset variable and an empty one both fall back to the corpus directory next to the source
  // tree.
  const char* env = std::getenv("KAVREL_CORPUS_DIR");
  const std::filesystem::path dir = env && *env ? std::filesystem::path(env) / "dxf"
                                                : std::filesystem::path(KAVREL_SOURCE_DIR) / ".." / "shared" / "corpus" / "dxf";
  const auto path = dir / "e-viewport_frozen_layers.dxf";
  // A missing corpus fails the test instead of skipping it, so an incomplete setup cannot pass for
  // a successful run.
  ASSERT_TRUE(std::filesystem::is_regular_file(path)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const doc::Drawing d = open(ss.str());
  const auto frozen_of = [](const doc::Drawing& dr) {
    std::vector<std::string> out;
    test::for_each_entity(dr, [&out](const doc::Entity& e) {
      if (const auto* vp = e.kind.get_if<doc::Viewport>()) {
        // Joins viewport id and layer, as in "4:Layer1", so the list shows which viewport freezes
        // what and not merely which layers are frozen somewhere. Sorting it afterwards makes the
        // comparison independent of the order in which entities are visited.
        for (const std::string& n : vp->frozen_layers) out.push_back(fmt::format("{}:{}", vp->id, n));
      }
    });
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> expected{"4:Layer1", "5:Layer2"};
  // Checked before saving, so that a mistake in reading the foreign file is told apart from one in
  // writing it.
  EXPECT_EQ(frozen_of(d), expected);
  const std::string bytes = save(d, dxf::Version::R2018, false);
  EXPECT_EQ(frozen_of(open(bytes, "out.dxf")), expected);
  if (have_ezdxf()) {
    const std::string seen = ezdxf_script(bytes, "vpfrozen_corpus",
                                          "print(sorted(f'{e.dxf.id}:{n}' for e in d.entitydb.values() "
                                          "if e.dxftype() == 'VIEWPORT' for n in e.frozen_layers))\n");
    EXPECT_EQ(seen, "['4:Layer1', '5:Layer2']\n");
  }
}

// A 52 group of 0 or a multiple of 180 leaves the extension lines upright.
TEST(DxfRoundTrip, UprightObliqueGroupIsNoObliquing) {
  using test::I;
  using test::R;
  using test::S;
  // The values cover zero, a half turn and a negative full turn, so a test for plain 0 in the
  // reader would not be enough.
  for (const double g52 : {0.0, 180.0, -360.0}) {
    SCOPED_TRACE(g52);
    const std::string bytes = test::ascii_file(
        {{"ENTITIES",
          {S(0, "DIMENSION"), S(5, "40"), I(70, 32), R(13, 0), R(23, 0), R(14, 6), R(24, 0), R(50, 0), R(52, g52)}}});
    const doc::Drawing d = open(bytes);
    const auto dims = dimensions(d);
    // Requires that the dimension was read at all; an absent obliquing angle would mean nothing if
    // the record itself had been dropped.
    ASSERT_EQ(dims.size(), 1u);
    EXPECT_FALSE(dims[0]->marks.oblique.has_value());
  }
}

// ---------------------------------------------------------------- associativity objects

// The groups of every record of that type in the OBJECTS section.
std::vector<std::vector<dxf::Tag>> objects_of(const std::vector<dxf::Tag>& all, std::string_view type) {
  // Each returned record starts after its 0 group, so the type itself is not among the tags. The
  // section name is recognised by the SECTION tag just before it, as group 2 is also used within
  // records.
  std::vector<std::vector<dxf::Tag>> out;
  bool in = false;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].code == 2 && i > 0 && all[i - 1].code == 0 && all[i - 1].value.as_str() == "SECTION") {
      in = all[i].value.as_str() == "OBJECTS";
    }
    if (!in || all[i].code != 0 || all[i].value.as_str() != type) continue;
    std::vector<dxf::Tag> rec;
    for (std::size_t j = i + 1; j < all.size() && all[j].code != 0; ++j) rec.push_back(all[j]);
    out.push_back(std::move(rec));
  }
  return out;
}

// Every occurrence of the code in record order, with numeric groups as text too, so group 90 is
// compared with "3" and not 3. Empty when the record lacks the code.
std::vector<std::string> values(const std::vector<dxf::Tag>& rec, std::int32_t code) {
  std::vector<std::string> out;
  for (const dxf::Tag& t : rec) {
    if (t.code == code) out.push_back(t.value.as_str());
  }
  return out;
}

// Ties a dimension's two points to two entities and follows that link through the written object,
// the reader, a second save and the removal of the entities.
TEST(DxfWriteAssoc, AssociatedDimensionGetsItsDimassocObject) {
  doc::Drawing d = doc::Drawing::new_imperial();
  const auto line = d.add(doc::Space::model(), doc::Common{}, doc::Line{{0, 0, 0}, {6, 0, 0}});
  const auto circle = d.add(doc::Space::model(), doc::Common{}, doc::Circle{{6, 0, 0}, 1});
  ASSERT_TRUE(line && circle);
  doc::Dimension dim;
  dim.kind.v = doc::DimKind::Linear{0};
  dim.p13 = {0, 0, 0};
  dim.p14 = {6, 0, 0};
  dim.defpt = {0, 2, 0};
  // Each entry names the dimension's point, the entity it follows and the place on that entity.
  // p13 takes the line's start at (0, 0) and p14 the circle's centre at (6, 0), which agree with
  // the points set above.
  dim.assoc = {{"p13", *line, {doc::AssocSnap::Start{}}}, {"p14", *circle, {doc::AssocSnap::Center{}}}};
  const auto h = d.add(doc::Space::model(), doc::Common{}, dim);
  ASSERT_TRUE(h);
  for (const Form& f : kForms) {
    SCOPED_TRACE(label(f));
    const std::string bytes = save(d, f.version, f.binary);
    const auto all = dxf::parse_with_limit(bytes, dxf::kMaxGroups);
    ASSERT_TRUE(all.has_value());
    const auto assoc = objects_of(*all, "DIMASSOC");
    ASSERT_EQ(assoc.size(), 1u);
    // The value has a bit for each point followed: 1 for the first and 2 for the second, so 3 when
    // both are.
    EXPECT_EQ(values(assoc[0], 90), std::vector<std::string>{"3"});
    // One value per followed point, in the order of the points: 1 for the line's start and 3 for
    // the circle's centre. The handles in group 331 must be in the same order, or a point would be
    // tied to the wrong entity.
    EXPECT_EQ(values(assoc[0], 72), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(values(assoc[0], 331), (std::vector<std::string>{line->hex(), circle->hex()}));
    // The object's class is declared, after HELIX's place and before MULTILEADER's.
    std::vector<std::string> classes;
    for (std::size_t i = 0; i + 1 < all->size(); ++i) {
      if ((*all)[i].code == 0 && (*all)[i].str() == "CLASS") classes.push_back((*all)[i + 1].str());
    }
    // The whole list is compared in order, so a class added to the writer's standard set changes
    // this expectation too.
    EXPECT_EQ(classes, (std::vector<std::string>{"TABLESTYLE", "MLEADERSTYLE", "ACDBDICTIONARYWDFLT",
                                                 "ACDBPLACEHOLDER", "DIMASSOC", "SCALE"}));
    if (have_ezdxf()) {
      EXPECT_EQ(ezdxf_check(bytes, "assoc"), "");
    }
    const doc::Drawing back = open(bytes, "out.dxf");
    // Looks the dimension up by the handle it had before saving. The association holds entity
    // handles as well, so the comparison that follows works only if saving leaves handles as they
    // are.
    const doc::EntityRef e = back.entity(*h);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind.get_if<doc::Dimension>()->assoc, dim.assoc);
    // Saved again, the objects read are not kept beside the new ones.
    const auto again = dxf::parse_with_limit(save(back, f.version, f.binary), dxf::kMaxGroups);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(objects_of(*again, "DIMASSOC").size(), 1u);
  }
  // With the circle gone only the first point is followed; with both gone
  // nothing is written.
  (void)d.remove_entity(*circle);
  auto all = dxf::parse_with_limit(save(d, dxf::Version::R2018, false), dxf::kMaxGroups);
  ASSERT_TRUE(all.has_value());
  const auto assoc = objects_of(*all, "DIMASSOC");
  ASSERT_EQ(assoc.size(), 1u);
  // With the circle removed, the bit for the second point goes and 3 becomes 1.
  EXPECT_EQ(values(assoc[0], 90), std::vector<std::string>{"1"});
  (void)d.remove_entity(*line);
  all = dxf::parse_with_limit(save(d, dxf::Version::R2018, false), dxf::kMaxGroups);
  ASSERT_TRUE(all.has_value());
  // A dimension that follows nothing gets no object at all, rather than one whose value is 0.
  EXPECT_TRUE(objects_of(*all, "DIMASSOC").empty());
}

// ---------------------------------------------------------------- MTEXT contents

// Contents that hold what looks like a \U+XXXX escape come back as they
// were, wherever the 250-character pieces of the record cut them.
TEST(DxfRoundTrip, MTextEscapeLookalikesSurviveAtEveryPieceBoundary) {
  // Seven characters: a backslash, U, a plus sign and four digits. Taken as an escape it would
  // come back as the single letter A.
  const std::string lookalike = "\\U+0041";
  // Counted in raw characters with cuts at 250 and 500, these put the cut in different places. 244
  // leaves just the last digit for the next piece, 247 cuts between the plus sign and the digits,
  // 249 leaves the backslash alone, and 250 starts the next piece with the whole text. 498 cuts
  // after the U at the second boundary, and 0 is not cut.
  for (const std::size_t before : {std::size_t{0}, std::size_t{244}, std::size_t{247}, std::size_t{249},
                                   std::size_t{250}, std::size_t{498}}) {
    doc::Drawing d = doc::Drawing::new_imperial();
    doc::MText m;
    m.height = 0.25;
    // The z follows the four digits directly, which shows that nothing past them is taken in, and
    // the tab adds a control character that must survive as well.
    m.contents = std::string(before, 'a') + lookalike + "z\tend";
    const auto h = d.add(doc::Space::model(), doc::Common{}, m);
    ASSERT_TRUE(h);
    for (const Form& f : kForms) {
      SCOPED_TRACE(fmt::format("{} {}", before, label(f)));
      const doc::Drawing back = open(save(d, f.version, f.binary), "out.dxf");
      const doc::EntityRef e = back.entity(*h);
      ASSERT_NE(e, nullptr);
      ASSERT_NE(e->kind.get_if<doc::MText>(), nullptr);
      EXPECT_EQ(e->kind.get_if<doc::MText>()->contents, m.contents);
    }
  }
}

// ---------------------------------------------------------------- groups

TEST(DxfRoundTrip, GroupKeepsAMemberOfUnknownType) {
  // The fixture has an entity type unknown to the program between two lines. It is kept as
  // doc::Unknown with its handle, and that handle is what a group needs to hold on to it.
  doc::Drawing d = open(fixture("foreign_2018.dxf"));
  std::vector<doc::Handle> members;
  for (const auto& e : d.model->iter()) members.push_back(e->handle);
  ASSERT_EQ(members.size(), 3u);  // a line, the unknown entity, a line
  ASSERT_NE(d.model->get(members[1]), nullptr);
  // Makes sure that the middle member really is the unknown one; if the program learned to read
  // that type, the test would no longer cover its case and should fail here.
  ASSERT_NE(d.model->get(members[1])->kind.get_if<doc::Unknown>(), nullptr);
  d.groups.mut().push_back(doc::Group{"MIXED", members});
  const bool ezdxf = have_ezdxf();
  for (const Form& f : kForms) {
    SCOPED_TRACE(label(f));
    const std::string bytes = save(d, f.version, f.binary);
    if (ezdxf) {
      EXPECT_EQ(ezdxf_check(bytes, "group"), "");
    }
    const doc::Drawing back = open(bytes, "out.dxf");
    const doc::Group* g = nullptr;
    for (const doc::Group& x : *back.groups) {
      if (x.name == "MIXED") g = &x;
    }
    ASSERT_NE(g, nullptr);
    // Same handles in the same order, so the unknown entity must be written under the handle it
    // was read with and must not be dropped from the group.
    EXPECT_EQ(g->members, members);
  }
}

// ------------------------------------- views, coordinate systems, groups

TEST(DxfRoundTrip, ViewsCoordinateSystemsAndGroupsKeepTheirFields) {
  const doc::Drawing d = open(fixture("objects_2018.dxf"));
  // The counts guard the comparisons below, which would also hold between two empty lists.
  ASSERT_EQ(d.named_views->size(), 3u);
  ASSERT_EQ(d.ucs_list->size(), 2u);
  ASSERT_EQ(d.groups->size(), 2u);
  const bool ezdxf = have_ezdxf();
  for (const Form& f : kForms) {
    SCOPED_TRACE(label(f));
    const std::string bytes = save(d, f.version, f.binary);
    if (ezdxf) {
      EXPECT_EQ(ezdxf_check(bytes, "views"), "");
    }
    const doc::Drawing back = open(bytes, "out.dxf");
    // The twist travels in degrees and still comes back to the same bits.
    EXPECT_EQ(*back.named_views, *d.named_views);
    EXPECT_EQ(*back.ucs_list, *d.ucs_list);
    EXPECT_EQ(*back.groups, *d.groups);
  }
  // The independent reader finds the same values in what was written.
  if (!ezdxf) GTEST_SKIP() << "python3-ezdxf is not installed";
  // Prints one line per view, coordinate system and group. The view's extra fields are taken from
  // the extended data under the KAVREL name, with None where a view has no such data.
  const std::string out = test::ezdxf_script(save(d, dxf::Version::R2000, false), "views_values",
                                             "for v in d.views: print(v.dxf.name, v.dxf.flags, tuple(v.dxf.center), "
                                             "v.dxf.height, v.dxf.width, round(v.dxf.view_twist, 9), "
                                             "[t.value for t in v.get_xdata('KAVREL')] if v.has_xdata('KAVREL') "
                                             "else None)\n"
                                             "for u in d.ucs: print(u.dxf.name, tuple(u.dxf.origin), "
                                             "tuple(u.dxf.xaxis), tuple(u.dxf.yaxis))\n"
                                             "for n, g in d.groups: print(n, repr(g.dxf.description), "
                                             "g.dxf.selectable, g.dxf.unnamed, len(g))\n");
  // The expected text fixes the order of the records too. The view twist is in degrees here, and
  // Sheet's extended data is a flat list of names each followed by its value: a layer state and
  // then a layout.
  EXPECT_EQ(out,
            "Front 0 (10.0, 20.0, 0.0) 30.0 40.0 30.0 None\n"
            "Sheet 1 (5.0, 4.0, 0.0) 8.0 11.0 0.0 ['LAYERSTATE', 'Plan only', 'LAYOUT', 'Layout1']\n"
            "Back 1 (-1.0, -2.0, 0.0) 3.0 4.0 270.0 None\n"
            "Tilted (1.0, 2.0, 3.0) (0.6, 0.8, 0.0) (-0.8, 0.6, 0.0)\n"
            "Side (0.0, 0.0, 0.0) (0.0, 1.0, 0.0) (0.0, 0.0, 1.0)\n"
            "Kept 'two things' 0 0 2\n"
            "*A1 '' 1 1 1\n");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
