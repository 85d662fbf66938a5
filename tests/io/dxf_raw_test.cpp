// Records the model does not understand: kept when a file is read, written
// back into the writer's output with their handles translated, and the
// entities of unknown type placed where they were.
#include "io/dxf_raw.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <fmt/format.h>

#include "dxf/emitter.hpp"
#include "dxf/tokenizer.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using test::I;
using test::R;
using test::S;
using Tags = std::vector<dxf::Tag>;

std::string load(const char* name) {
  std::ifstream f(std::string(KAVREL_TEST_DATA_DIR) + "/io/" + name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

doc::Drawing read_ok(const std::string& bytes) {
  auto d = read(bytes, "in.dxf");
  EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().display());
  return d ? std::move(*d) : doc::Drawing::new_imperial();
}

std::string save(const doc::Drawing& d, dxf::Version v = dxf::Version::R2018, bool binary = false) {
  const auto text = v >= dxf::Version::R2007 ? dxf::TextEncoding::Utf8 : dxf::TextEncoding::Escaped;
  const auto tags = dxf_write::tags(d, v);
  return binary ? dxf::write_binary(tags, text) : dxf::write_ascii_as(tags, text);
}

Tags parse(const std::string& text) {
  auto t = dxf::parse_with_limit(text, dxf::kMaxGroups);
  EXPECT_TRUE(t.has_value());
  return t ? *t : Tags{};
}

// A file's records with a comparable form of their groups: handles are
// replaced by what they point to (the record type and its first name), the
// record's own handle, its first owner and its 102 groups are left out.
struct View {
  Tags tags;
  std::vector<dxf_raw::Written> recs;
  std::unordered_map<std::string, std::size_t> by_handle;

  explicit View(Tags t) : tags(std::move(t)), recs(dxf_raw::written_records(tags)) {
    for (std::size_t i = 0; i < recs.size(); ++i) {
      if (auto h = dxf_raw::head(body(i)).handle) by_handle.try_emplace(*h, i);
    }
  }
  std::span<const dxf::Tag> body(std::size_t i) const {
    return std::span<const dxf::Tag>(tags).subspan(recs[i].start + 1, recs[i].end - recs[i].start - 1);
  }
  std::string describe(const std::string& h) const {
    const auto it = by_handle.find(dxf_raw::norm(h));
    if (it == by_handle.end()) return "-> none " + h;
    std::string name;
    for (const dxf::Tag& t : body(it->second)) {
      if (t.code == 2 || t.code == 1) {
        name = t.str();
        break;
      }
    }
    return "-> " + recs[it->second].type + " " + name;
  }
  // From the first group with code `from` on (0: all), in comparable form.
  std::vector<std::string> canon(std::size_t i, std::int32_t from = 0) const {
    std::vector<std::string> out;
    bool started = from == 0;
    bool in_group = false;
    bool first_330 = true;
    for (const dxf::Tag& t : body(i)) {
      started = started || t.code == from;
      if (!started) continue;
      if (t.code == 102) {
        in_group = !in_group && t.str().starts_with('{');
        continue;
      }
      if (in_group || t.code == 5) continue;
      if (t.code == 330 && first_330) {
        first_330 = false;
        continue;
      }
      const bool handle = (t.code >= 320 && t.code <= 369) || (t.code >= 390 && t.code <= 399) || t.code == 1005;
      out.push_back(std::to_string(t.code) + " " + (handle ? describe(t.str()) : t.str()));
    }
    return out;
  }
  // The first record of the type whose comparable groups contain `text`.
  std::optional<std::size_t> find(std::string_view type, std::string_view text = "") const {
    for (std::size_t i = 0; i < recs.size(); ++i) {
      if (recs[i].type != type) continue;
      if (text.empty()) return i;
      for (const dxf::Tag& t : body(i)) {
        if (t.str() == text) return i;
      }
    }
    return std::nullopt;
  }
  std::optional<std::string> xdict_of(std::size_t i) const { return dxf_raw::head(body(i)).xdict; }
};

TEST(DxfRaw, ForeignFixtureWritesBackEveryKeptRecord) {
  const std::string in = load("foreign_2018.dxf");
  const doc::Drawing d = read_ok(in);
  const doc::Foreign& f = *d.foreign;
  // The unknown entity's class, and those of the kept objects.
  bool mine = false;
  for (const auto& c : f.classes) mine = mine || (c.size() > 0 && c.front().value == "MYENTITY");
  EXPECT_TRUE(mine);
  // The custom dictionary among the root entries the writer does not make.
  bool listed = false;
  for (const auto& [name, h] : f.root_entries) listed = listed || name == "MY_DICT";
  EXPECT_TRUE(listed);

  const View a(parse(in));
  const View b(parse(save(d)));

  // The unknown entity: between the two LINEs, with all its groups.
  const auto ua = a.find("MYENTITY");
  const auto ub = b.find("MYENTITY");
  ASSERT_TRUE(ua && ub);
  EXPECT_EQ(b.canon(*ub), a.canon(*ua));
  ASSERT_GT(*ub, 0u);
  EXPECT_EQ(b.recs[*ub - 1].type, "LINE");
  EXPECT_EQ(b.recs[*ub + 1].type, "LINE");

  // The LINE's extended data and its extension dictionary with its record.
  const auto la = a.find("LINE", "MYAPP");
  const auto lb = b.find("LINE", "MYAPP");
  ASSERT_TRUE(la && lb);
  EXPECT_EQ(b.canon(*lb, 1001), a.canon(*la, 1001));
  const auto xa = a.xdict_of(*la);
  const auto xb = b.xdict_of(*lb);
  ASSERT_TRUE(xa && xb);
  const std::size_t da = a.by_handle.at(*xa);
  const std::size_t db = b.by_handle.at(*xb);
  EXPECT_EQ(b.canon(db), a.canon(da));
  EXPECT_EQ(b.canon(*b.find("XRECORD", "kept text")), a.canon(*a.find("XRECORD", "kept text")));

  // The custom dictionary under the root, its nested dictionary and records.
  for (const char* text : {"first", "deep"}) {
    const auto ra = a.find("XRECORD", text);
    const auto rb = b.find("XRECORD", text);
    ASSERT_TRUE(ra && rb) << text;
    EXPECT_EQ(b.canon(*rb), a.canon(*ra)) << text;
  }
  const auto root = b.find("DICTIONARY");
  ASSERT_TRUE(root);
  bool written = false;
  for (const std::string& g : b.canon(*root)) written = written || g == "3 MY_DICT";
  EXPECT_TRUE(written);

  // The layer's kept colour-book colour and extended data, the class, and an
  // APPID record for the application.
  const auto wa = a.find("LAYER", "Walls");
  const auto wb = b.find("LAYER", "Walls");
  ASSERT_TRUE(wa && wb);
  EXPECT_EQ(b.canon(*wb, 1001), a.canon(*wa, 1001));
  EXPECT_TRUE(b.find("CLASS", "MYENTITY"));
  EXPECT_EQ(b.canon(*b.find("CLASS", "MYENTITY")), a.canon(*a.find("CLASS", "MYENTITY")));
  EXPECT_TRUE(b.find("APPID", "MYAPP"));
}

TEST(DxfRaw, SecondSaveOfTheSavedFileIsTheSame) {
  const doc::Drawing d = read_ok(load("foreign_2018.dxf"));
  for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2018}) {
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(fmt::format("{} {}", v, binary ? "binary" : "ascii"));
      const std::string once = save(d, v, binary);
      EXPECT_EQ(save(read_ok(once), v, binary), once);
      // The kept records of the first save are all there.
      const View b(parse(once));
      EXPECT_TRUE(b.find("MYENTITY") && b.find("XRECORD", "kept text") && b.find("XRECORD", "deep") &&
                  b.find("CLASS", "MYENTITY") && b.find("APPID", "MYAPP"));
    }
  }
}

TEST(DxfRaw, ReferencesToWhatIsGoneBecomeZero) {
  doc::Drawing d = read_ok(load("foreign_2018.dxf"));
  const View a(parse(load("foreign_2018.dxf")));
  const auto la = a.find("LINE", "MYAPP");
  ASSERT_TRUE(la);
  const auto h = doc::Handle::parse_hex(*dxf_raw::head(a.body(*la)).handle);
  ASSERT_TRUE(h && d.remove_entity(*h));
  const View b(parse(save(d)));
  // The unknown entity's reference to the deleted LINE, and the LINE's
  // extension dictionary with its record, which hung below nothing else.
  const auto ub = b.find("MYENTITY");
  ASSERT_TRUE(ub);
  bool zero = false;
  for (const dxf::Tag& t : b.body(*ub)) zero = zero || (t.code == 340 && t.str() == "0");
  EXPECT_TRUE(zero);
  EXPECT_FALSE(b.find("XRECORD", "kept text"));
  EXPECT_TRUE(b.find("XRECORD", "first"));
}

// python3-ezdxf reads the written file, audits it clean and finds the kept
// data where it was.
TEST(DxfRaw, IndependentReaderFindsTheKeptData) {
  if (!test::have_ezdxf()) {
    GTEST_FAIL() << "python3-ezdxf is not installed (apt-get install python3-ezdxf)";
  }
  const std::string out = test::ezdxf_script(
      save(read_ok(load("foreign_2018.dxf"))), "raw",
      "a = d.audit()\n"
      "print('audit', 'clean' if not a.has_errors else [e.message for e in a.errors])\n"
      "line = [e for e in d.modelspace() if e.dxftype() == 'LINE' and e.has_xdata('MYAPP')][0]\n"
      "print('xdata', [v for c, v in line.get_xdata('MYAPP') if c == 1000])\n"
      "print('xrec', [v for c, v in line.get_extension_dict()['MY_XREC'].tags if c == 1])\n"
      "print('dict', sorted(d.rootdict['MY_DICT'].keys()))\n");
  EXPECT_NE(out.find("audit clean"), std::string::npos) << out;
  EXPECT_NE(out.find("xdata ['hello']"), std::string::npos) << out;
  EXPECT_NE(out.find("xrec ['kept text']"), std::string::npos) << out;
  EXPECT_NE(out.find("dict ['ENTRY1', 'INNER']"), std::string::npos) << out;
}

// ---------------------------------------------------------------- reading rules

// A file with a named object dictionary (handle 'C') and the given objects,
// entities and tables.
std::string file_with(const Tags& objects, const Tags& entities = {}, const Tags& tables = {}) {
  Tags obj = {S(0, "DICTIONARY"), S(5, "C"), S(330, "0"), S(100, "AcDbDictionary")};
  obj.insert(obj.end(), objects.begin(), objects.end());
  return test::ascii_file({{"TABLES", tables}, {"ENTITIES", entities}, {"OBJECTS", obj}});
}

Tags dict_entry(const std::string& name, const std::string& h) { return {S(3, name), S(350, h)}; }

Tags xrecord(const std::string& h, const std::string& owner) {
  return {S(0, "XRECORD"), S(5, h), S(330, owner), S(100, "AcDbXrecord"), S(1, "x")};
}

std::size_t kept_objects(const std::string& bytes) { return read_ok(bytes).foreign->objects.size(); }

TEST(DxfRaw, RootEntriesTheWriterOwnsStayOut) {
  // The root dictionary's entries come first; the objects follow.
  const auto make = [](const std::string& name) {
    Tags root = dict_entry(name, "20");
    Tags o = xrecord("20", "C");
    Tags all = root;
    all.insert(all.end(), o.begin(), o.end());
    return file_with(all);
  };
  EXPECT_EQ(kept_objects(make("ACAD_GROUP")), 0u);
  EXPECT_EQ(kept_objects(make("KAVREL_CONSTRAINTS")), 0u);
  EXPECT_EQ(kept_objects(make(" acad_layout ")), 0u);
  EXPECT_EQ(kept_objects(make("ACAD_MATERIAL")), 1u);
  // Two objects with one handle: only the first can be kept.
  Tags twice = dict_entry("MINE", "20");
  for (const Tags& t : {xrecord("20", "C"), xrecord("20", "C")}) twice.insert(twice.end(), t.begin(), t.end());
  EXPECT_EQ(kept_objects(file_with(twice)), 1u);
}

TEST(DxfRaw, OwnerChainsStopAfterSixtyFourObjects) {
  // Seventy dictionaries, each owning the next, below a root entry.
  const auto chain = [](bool top_down) {
    std::vector<Tags> recs;
    for (int i = 0; i < 70; ++i) {
      const std::string h = doc::Handle(0x100 + i).hex();
      const std::string owner = i == 0 ? "C" : doc::Handle(0x100 + i - 1).hex();
      recs.push_back({S(0, "DICTIONARY"), S(5, h), S(330, owner), S(100, "AcDbDictionary")});
    }
    Tags all = dict_entry("CHAIN", "100");
    if (!top_down) std::reverse(recs.begin(), recs.end());
    for (const Tags& r : recs) all.insert(all.end(), r.begin(), r.end());
    return file_with(all);
  };
  EXPECT_EQ(kept_objects(chain(true)), 70u);
  EXPECT_EQ(kept_objects(chain(false)), 6u);
}

TEST(DxfRaw, ExtensionDictionariesOfEntities) {
  const auto line = [](const std::string& entry) {
    return file_with(
        Tags{S(0, "DICTIONARY"), S(5, "30"), S(330, "2F"), S(100, "AcDbDictionary"), S(3, entry), S(350, "31"),
             S(0, "XRECORD"), S(5, "31"), S(330, "30"), S(100, "AcDbXrecord"), S(1, "x")},
        Tags{S(0, "LINE"), S(5, "2F"), S(102, "{ACAD_XDICTIONARY"), S(360, "30"), S(102, "}"), S(330, "1F"),
             S(100, "AcDbEntity"), S(8, "0"), S(100, "AcDbLine"), S(10, "0"), S(20, "0"), S(30, "0"), S(11, "1"),
             S(21, "1"), S(31, "0")});
  };
  const doc::Drawing d = read_ok(line("MY_DATA"));
  EXPECT_EQ(d.foreign->objects.size(), 2u);
  ASSERT_EQ(d.foreign->entity_extras.size(), 1u);
  EXPECT_EQ(d.foreign->entity_extras.begin()->second.xdict, doc::Handle(0x30));
  // A dictionary holding only the draw order the model handles itself.
  const doc::Drawing only_sort = read_ok(line("ACAD_SORTENTS"));
  EXPECT_TRUE(only_sort.foreign->objects.empty());
  EXPECT_TRUE(only_sort.foreign->entity_extras.empty());
}

TEST(DxfRaw, ExtendedDataBlocksTakenOrLeftOut) {
  const Tags tail = {S(100, "AcDbEntity"), S(8, "0"), S(100, "AcDbLine"), S(10, "0"), S(20, "0"), S(11, "1"), S(21, "1")};
  const auto xdata_of = [&](const std::string& type, const Tags& xd) {
    Tags e = {S(0, type), S(5, "2F"), S(330, "1F")};
    e.insert(e.end(), tail.begin(), tail.end());
    e.insert(e.end(), xd.begin(), xd.end());
    const doc::Drawing d = read_ok(file_with({}, e));
    const auto& x = d.foreign->entity_extras;
    std::vector<std::string> apps;
    if (x.empty()) return apps;
    for (const doc::RawTag& t : x.begin()->second.xdata) {
      if (t.code == 1001) apps.push_back(t.value);
    }
    return apps;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(xdata_of("LINE", {S(1001, "acad"), S(1000, "a")}), V{"acad"});
  EXPECT_EQ(xdata_of("LINE", {S(1001, "KAVREL"), S(1000, "a"), S(1001, "OTHER"), S(1070, "1")}), V{"OTHER"});
  // A "}" before any "{", or a group below 1000, drops that block only.
  EXPECT_EQ(xdata_of("LINE", {S(1001, "BAD"), S(1002, "}"), S(1001, "GOOD"), S(1002, "{"), S(1002, "}")}), V{"GOOD"});
  EXPECT_EQ(xdata_of("LINE", {S(1001, "OPEN"), S(1002, "{"), S(1001, "GOOD"), S(1000, "a")}), V{"GOOD"});
}

// Entities whose handles fall back (a later run of rising handles, as the
// blocks after a large model space) keep their data as those before them.
TEST(DxfRaw, ExtendedDataKeptWhateverTheOrderOfHandles) {
  Tags ents;
  for (const char* h : {"50", "51", "52", "10", "11"}) {
    const Tags e = {S(0, "LINE"),          S(5, h),         S(330, "1F"),    S(100, "AcDbEntity"),
                    S(8, "0"),             S(100, "AcDbLine"), S(10, "0"),   S(20, "0"),
                    S(11, "1"),            S(21, "1"),      S(1001, "OTHER"), S(1000, h)};
    ents.insert(ents.end(), e.begin(), e.end());
  }
  const doc::Drawing d = read_ok(file_with({}, ents));
  EXPECT_EQ(d.foreign->entity_extras.size(), 5u);
  for (const std::uint64_t h : {0x50u, 0x51u, 0x52u, 0x10u, 0x11u}) {
    EXPECT_TRUE(d.foreign->entity_extras.contains(doc::Handle(h))) << std::hex << h;
  }
}

TEST(DxfRaw, ColourBookColourOfALayer) {
  const auto layer = [](const Tags& extra) {
    Tags l = {S(0, "TABLE"), S(2, "LAYER"), S(5, "2"), S(330, "0"), S(100, "AcDbSymbolTable"), S(70, "1"),
              S(0, "LAYER"), S(5, "10"), S(330, "2"), S(100, "AcDbSymbolTableRecord"), S(100, "AcDbLayerTableRecord"),
              S(2, "Walls"), S(70, "0"), S(62, "3"), S(6, "Continuous")};
    l.insert(l.end(), extra.begin(), extra.end());
    l.push_back(S(0, "ENDTAB"));
    const doc::Drawing d = read_ok(file_with({}, {}, l));
    const auto it = d.foreign->record_extras.find({"LAYER", "WALLS"});
    return it == d.foreign->record_extras.end() ? std::nullopt : it->second.book_color;
  };
  using P = std::optional<std::pair<std::string, std::string>>;
  EXPECT_EQ(layer({S(420, "1193046"), S(430, "BOOK$RED")}), P(std::pair<std::string, std::string>("1193046", "BOOK$RED")));
  EXPECT_EQ(layer({S(430, "BOOK$RED")}), std::nullopt);
  EXPECT_EQ(layer({S(420, "1193046"), S(430, "  ")}), std::nullopt);
}

TEST(DxfRaw, NothingKeptLeavesTheStoreEmptyAndTheOutputAsWritten) {
  const doc::Drawing plain = read_ok(file_with({}));
  EXPECT_TRUE(plain.foreign->empty());
  const doc::Drawing d = doc::Drawing::new_imperial();
  Tags tags = dxf_write::tags(d, dxf::Version::R2018);
  const Tags before = tags;
  dxf_raw::finish(tags, d);
  EXPECT_EQ(tags, before);
}

// ---------------------------------------------------------------- unknown entities

doc::Common on(const std::string& layer) {
  doc::Common c;
  c.layer = layer;
  return c;
}

doc::Unknown mine(const std::vector<doc::RawTag>& tags) { return doc::Unknown{"MYENT", tags}; }

// The types of the records of a section of the written list, in order.
std::vector<std::string> types_in(const View& v, std::string_view section) {
  std::vector<std::string> out;
  for (const auto& r : v.recs) {
    // The writer's own viewports of the layouts are left aside.
    if (r.section == section && r.type != "SECTION" && r.type != "ENDSEC" && r.type != "VIEWPORT") out.push_back(r.type);
  }
  return out;
}

TEST(DxfRaw, UnknownEntitiesGoWhereTheyWere) {
  doc::Drawing d = doc::Drawing::new_imperial();
  ASSERT_GE(d.layouts->size(), 2u);
  const std::string first = d.layouts->front().name;
  (void)d.add(doc::Space::model(), on("0"), doc::Line{{0, 0, 0}, {1, 0, 0}});
  // The raw 8 differs from the entity's layer: the current layer is written.
  (void)d.add(doc::Space::model(), on("Walls"), mine({{100, "AcDbEntity"}, {8, "Old"}, {40, "1.5"}}));
  (void)d.add(doc::Space::model(), on("0"), doc::Line{{0, 0, 0}, {2, 0, 0}});
  (void)d.add(doc::Space::model(), on("0"), mine({{40, "2.5"}}));
  (void)d.add(doc::Space::model(), on("0"), doc::Unknown{"VERTEX", {}});
  (void)d.add(doc::Space::model(), on("0"), doc::Unknown{" MYENT", {}});
  (void)d.add(doc::Space::paper(first), on("0"), doc::Circle{{0, 0, 0}, 1});
  (void)d.add(doc::Space::paper((*d.layouts)[1].name), on("0"), mine({{100, "AcDbEntity"}, {40, "3.5"}}));

  const View v(dxf_write::tags(d, dxf::Version::R2018));
  // Model space: the first directly before the second LINE, the last before
  // the first layout's first entity.
  EXPECT_EQ(types_in(v, "ENTITIES"), (std::vector<std::string>{"LINE", "MYENT", "LINE", "MYENT", "CIRCLE"}));
  const auto first_unknown = v.find("MYENT", "1.5");
  ASSERT_TRUE(first_unknown);
  EXPECT_EQ(v.canon(*first_unknown), (std::vector<std::string>{"100 AcDbEntity", "8 Walls", "40 1.5"}));
  // No 8 group of its own: the layer follows the owner.
  EXPECT_EQ(v.canon(*v.find("MYENT", "2.5")), (std::vector<std::string>{"8 0", "40 2.5"}));
  // The second layout's entity inside its block, with the paper flag.
  const auto in_block = v.find("MYENT", "3.5");
  ASSERT_TRUE(in_block);
  EXPECT_EQ(v.recs[*in_block].section, "BLOCKS");
  EXPECT_EQ(v.recs[*in_block + 1].type, "ENDBLK");
  EXPECT_EQ(v.canon(*in_block), (std::vector<std::string>{"8 0", "100 AcDbEntity", "67 1", "40 3.5"}));
  const std::string owner = dxf_raw::head(v.body(*in_block)).owner.value_or("");
  EXPECT_EQ(v.describe(owner), "-> BLOCK_RECORD *Paper_Space0");
  // The read-back drawing has them again, in their places.
  auto back = read(dxf::write_ascii_as(v.tags, dxf::TextEncoding::Utf8), "x.dxf");
  ASSERT_TRUE(back.has_value());
  std::vector<std::string> model;
  for (const auto& e : back->model->iter()) model.push_back(std::string(e->kind.type_name()));
  EXPECT_EQ(model.size(), 4u);
}

TEST(DxfRaw, HandseedRaisedAboveEveryHandle) {
  Tags tags = {S(0, "SECTION"), S(2, "HEADER"), S(9, "$HANDSEED"), S(5, "10"), S(0, "ENDSEC"),
               S(0, "SECTION"), S(2, "ENTITIES"), S(0, "LINE"), S(5, "40"), S(0, "ENDSEC"), S(0, "EOF")};
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Foreign f;
  f.classes.push_back({{1, "X"}});  // anything kept makes the step run
  d.foreign = doc::Shared<doc::Foreign>(std::move(f));
  dxf_raw::finish(tags, d);
  EXPECT_EQ(tags[3], S(5, "41"));
  tags[3] = S(5, "FFFF");
  dxf_raw::finish(tags, d);
  EXPECT_EQ(tags[3], S(5, "FFFF"));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
