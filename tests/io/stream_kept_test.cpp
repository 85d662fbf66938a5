// A drawing read with records of another program saves through the streamed
// writer with the kept data woven into the entity records as they go (held
// back where it names handles): the bytes equal those of the whole-list
// write-back, for a made file and for every corpus file with kept records,
// in each version and form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "doc/drawing.hpp"
#include "dxf/emitter.hpp"
#include "dxf/tokenizer.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_raw.hpp"
#include "io/dxf_read/read.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

using test::I;
using test::S;

struct Form {
  dxf::Version version;
  bool binary;
};
constexpr Form kForms[] = {{dxf::Version::R2000, false}, {dxf::Version::R2013, true}, {dxf::Version::R2018, false}};

// The whole-list write-back, as every save with kept records made it.
std::string whole_list(const doc::Drawing& d, Form f) {
  const auto enc = f.version >= dxf::Version::R2007 ? dxf::TextEncoding::Utf8 : dxf::TextEncoding::Escaped;
  const std::vector<dxf::Tag> t = dxf_write::tags(d, f.version);
  return f.binary ? dxf::write_binary(t, enc) : dxf::write_ascii_as(t, enc);
}

// A saved drawing of a few entities with another program's records added:
// extended data on the second line and an object below the named-object
// dictionary.
std::string with_foreign_records() {
  doc::Drawing d = doc::Drawing::new_metric();
  for (int i = 0; i < 3; ++i) {
    (void)d.add(doc::Space::model(), doc::Common{}, doc::Line{{0, double(i), 0}, {5, double(i), 0}});
  }
  (void)d.add(doc::Space::model(), doc::Common{}, doc::Circle{{1, 1, 0}, 2});
  auto saved = write_with(d, "a.dxf", SaveAs{.binary = false, .version = dxf::Version::R2018});
  EXPECT_TRUE(saved.has_value());
  auto tags = dxf::parse_with_limit(saved.value_or(std::string()), dxf::kMaxGroups);
  EXPECT_TRUE(tags.has_value());
  std::vector<dxf::Tag> out;
  std::string section, nod;
  int lines = 0;
  bool entry = false;
  const std::vector<dxf::Tag>& in = *tags;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const dxf::Tag& t = in[i];
    if (t.code == 2 && i > 0 && in[i - 1].code == 0 && in[i - 1].str() == "SECTION") section = t.str();
    if (section == "OBJECTS" && t.code == 0 && t.str() == "ENDSEC") {
      for (dxf::Tag g : {S(0, "XRECORD"), S(5, "FFFFF"), S(330, nod), S(100, "AcDbXrecord"), I(280, 1),
                         S(1, "kept text")}) {
        out.push_back(std::move(g));
      }
    }
    out.push_back(t);
    if (section == "OBJECTS" && nod.empty() && t.code == 5) nod = t.str();
    if (section == "OBJECTS" && t.code == 281 && !nod.empty() && !entry) {
      out.push_back(S(3, "OTHER_APP_DATA"));
      out.push_back(S(350, "FFFFF"));
      entry = true;
    }
    const bool record_end = i + 1 < in.size() && in[i + 1].code == 0;
    if (section == "ENTITIES" && t.code == 31 && record_end && ++lines == 2) {
      out.push_back(S(1001, "OTHER_APP"));
      out.push_back(S(1000, "kept"));
      out.push_back(test::R(1040, 2.5));
    }
  }
  return dxf::write_ascii_as(out, dxf::TextEncoding::Utf8);
}

TEST(StreamedSave, KeptRecordsWovenAsTheWholeListWroteThem) {
  auto d = dxf_read::read(with_foreign_records());
  ASSERT_TRUE(d.has_value()) << d.error();
  ASSERT_EQ(d->foreign->entity_extras.size(), 1u);
  ASSERT_EQ(d->foreign->root_entries.size(), 1u);
  for (const Form f : kForms) {
    SCOPED_TRACE(static_cast<int>(f.version));
    const std::string streamed = dxf_write::bytes(*d, f.version, f.binary);
    EXPECT_EQ(streamed, whole_list(*d, f));
  }
  if (!test::have_ezdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const std::string saved = dxf_write::bytes(*d, dxf::Version::R2018, false);
  EXPECT_EQ(test::ezdxf_check(saved, "stream_kept"), "");
  const std::string found = test::ezdxf_script(
      saved, "stream_kept_data",
      "print(sum(1 for e in d.modelspace() if e.has_xdata('OTHER_APP')))\n"
      "print('OTHER_APP_DATA' in d.rootdict)\n"
      "print([r for r in d.appids if r.dxf.name == 'OTHER_APP'] != [])\n");
  EXPECT_EQ(found, "1\nTrue\nTrue\n");
}

// Kept data naming handles and entities of unknown type are held back from
// the stream until the write-back knows the new handles, then put where
// they were: the bytes equal the whole list's. Each case adds one thing to
// the made file (text inserted after a marker, or before it).
TEST(StreamedSave, HeldRecordsGoWhereTheWholeListPutThem) {
  const std::string kept_xdata = "1000\r\nkept\r\n";
  const std::string entities_end = "  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nOBJECTS";
  const std::string unknown = "  0\r\nOTHER_ENTITY\r\n  5\r\nEEEE1\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n"
                              "100\r\nAcDbOther\r\n340\r\nFFFFF\r\n  1\r\nkept entity\r\n"
                              "1001\r\nUNKNOWN_APP\r\n1000\r\nits own\r\n";
  struct Case {
    const char* name;
    std::string marker;
    std::string added;
    bool before;
  };
  const Case cases[] = {
      {"a handle in kept extended data", kept_xdata, "1005\r\nFFFFF\r\n", false},
      {"a handle of a gone record", kept_xdata, "1005\r\nABCDE\r\n", false},
      {"an entity of unknown type last", entities_end, unknown, true},
      {"both", kept_xdata, "1005\r\nFFFFF\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = with_foreign_records();
    const std::size_t at = text.find(c.marker);
    ASSERT_NE(at, std::string::npos);
    text.insert(c.before ? at : at + c.marker.size(), c.added);
    if (std::string_view(c.name) == "both") text.insert(text.find(entities_end), unknown);
    auto d = dxf_read::read(text);
    ASSERT_TRUE(d.has_value()) << d.error();
    for (const Form f : kForms) {
      SCOPED_TRACE(static_cast<int>(f.version));
      EXPECT_EQ(dxf_write::bytes(*d, f.version, f.binary), whole_list(*d, f));
    }
  }
}

// An entity of unknown type between known ones stays between them.
TEST(StreamedSave, UnknownEntityAmongTheStreamedStaysInItsPlace) {
  std::string text = with_foreign_records();
  const std::string circle = "  0\r\nCIRCLE\r\n";
  const std::size_t at = text.find(circle);
  ASSERT_NE(at, std::string::npos);
  text.insert(at, "  0\r\nOTHER_ENTITY\r\n  5\r\nEEEE2\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n"
                  "100\r\nAcDbOther\r\n  1\r\nbetween\r\n");
  auto d = dxf_read::read(text);
  ASSERT_TRUE(d.has_value()) << d.error();
  for (const Form f : kForms) EXPECT_EQ(dxf_write::bytes(*d, f.version, f.binary), whole_list(*d, f));
  const std::string saved = dxf_write::bytes(*d, dxf::Version::R2018, false);
  const std::size_t other = saved.find("OTHER_ENTITY");
  ASSERT_NE(other, std::string::npos);
  EXPECT_LT(other, saved.find("\nCIRCLE\r\n")) << "the unknown entity moved past the circle after it";
}

std::filesystem::path corpus() {
  if (const char* env = std::getenv("KAVREL_CORPUS_DIR"); env && *env) return std::filesystem::path(env) / "dxf";
  return std::filesystem::path(KAVREL_SOURCE_DIR) / ".." / "shared" / "corpus" / "dxf";
}

TEST(StreamedSave, CorpusFilesWithKeptRecordsSaveAsTheWholeListDid) {
  if (!std::filesystem::is_directory(corpus())) GTEST_SKIP() << "no corpus at " << corpus();
  int streamed_with_kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus())) {
    if (entry.path().extension() != ".dxf") continue;
    std::ifstream f(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    auto d = dxf_read::read(ss.str());
    if (!d || d->foreign->empty()) continue;
    ++streamed_with_kept;
    for (const Form form : kForms) {
      EXPECT_EQ(dxf_write::bytes(*d, form.version, form.binary), whole_list(*d, form))
          << entry.path().filename() << " version " << static_cast<int>(form.version);
    }
  }
  EXPECT_GT(streamed_with_kept, 0);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
