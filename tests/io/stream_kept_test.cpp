// A drawing read with records of another program saves through the streamed
// writer with the kept data woven into the entity records as they go: the
// bytes equal those of the whole-list write-back, for a made file and for
// every corpus file that streams, in each version and form.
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
  ASSERT_TRUE(dxf_raw::streams(*d));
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

TEST(StreamedSave, KeptDataNamingAHandleTakesTheWholeList) {
  std::string text = with_foreign_records();
  // A handle inside the kept extended data: only the whole list can
  // translate it.
  const std::string marker = "1000\r\nkept\r\n";
  const std::size_t at = text.find(marker);
  ASSERT_NE(at, std::string::npos);
  text.insert(at + marker.size(), "1005\r\nFFFFF\r\n");
  auto d = dxf_read::read(text);
  ASSERT_TRUE(d.has_value()) << d.error();
  EXPECT_FALSE(dxf_raw::streams(*d));
  EXPECT_EQ(dxf_write::bytes(*d, dxf::Version::R2018, false), whole_list(*d, {dxf::Version::R2018, false}));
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
    if (!d || d->foreign->empty() || !dxf_raw::streams(*d)) continue;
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
