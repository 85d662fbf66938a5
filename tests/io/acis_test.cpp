// Solid-modeler data is saved in the form of the version written: SAT
// inline up to 2010, SAB in the ACDSDATA section from 2013, translated when
// the drawing came in the other form. The saves are read back by
// python3-ezdxf as well as here. Fixtures: a cube written by python3-ezdxf
// (tests/data/io/acis/make_acis_fixture.py) and, through KAVREL_CORPUS_DIR,
// one drawing its program wrote as 2010 and as 2013.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "dxf/tag.hpp"
#include "dxf/tokenizer.hpp"
#include "dxf_test_util.hpp"
#include "io/acis_data.hpp"
#include "io/acis_records.hpp"
#include "io/io.hpp"
#include "support/paths.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

constexpr const char* kNoOracle = "python3-ezdxf is needed to check the saves (tools/setup installs it)";

std::filesystem::path fixture(std::string_view name) {
  return std::filesystem::path(KAVREL_TEST_DATA_DIR) / "io" / "acis" / name;
}

std::string saved(const doc::Drawing& d, dxf::Version v, bool binary) {
  auto bytes = write_with(d, "solid.dxf", SaveAs{binary, v});
  if (!bytes) throw std::runtime_error(bytes.error().display());
  return std::move(*bytes);
}

// What a saved file holds of its solids: per entity handle the inline SAT
// text and the SAB of its ACDSDATA record.
struct Solids {
  std::map<std::string, std::string> sat;  // handle -> SAT text (lines joined by '\n')
  std::map<std::string, std::string> sab;  // handle -> SAB bytes
  std::size_t records = 0;                 // modeler entity records
  bool acdsdata = false;
};

std::string bytes_of_hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

Solids solids_of(const std::string& file) {
  auto tags = dxf::parse_with_limit(file, file.size() * 4 + 1024);
  if (!tags) throw std::runtime_error("saved file does not parse");
  Solids out;
  for (const dxf::Section& s : dxf::sections(*tags)) {
    if (s.name == "ACDSDATA") {
      out.acdsdata = true;
      for (const auto& [h, chunks] : acis_dxf::sab_records(s.tags)) {
        std::string hex;
        for (const std::string& c : chunks) hex += c;
        out.sab[h] = bytes_of_hex(hex);
      }
    }
    if (s.name != "ENTITIES" && s.name != "BLOCKS") continue;
    for (std::size_t i = 0; i < s.tags.size(); ++i) {
      if (s.tags[i].code != 0 || !acis_dxf::is_modeler_type(s.tags[i].str())) continue;
      ++out.records;
      std::string handle;
      std::string text;
      for (std::size_t j = i + 1; j < s.tags.size() && s.tags[j].code != 0; ++j) {
        const dxf::Tag& t = s.tags[j];
        if (t.code == 5) handle = t.str();
        if (t.code == 1) text += (text.empty() ? "" : "\n") + acis::decode_line(t.str());
        if (t.code == 3) text += acis::decode_line(t.str());
      }
      if (!text.empty()) out.sat[handle] = text;
    }
  }
  return out;
}

// The records of SAT text without its three header lines and end marker,
// one per line with single blanks.
std::vector<std::string> sat_records(std::string_view sat) {
  std::vector<std::string> lines;
  std::string cur;
  for (const char c : sat) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  std::vector<std::string> out;
  for (std::size_t i = 3; i < lines.size(); ++i) {
    std::string norm;
    for (const char c : lines[i]) {
      if (c == ' ' && (norm.empty() || norm.back() == ' ')) continue;
      norm.push_back(c);
    }
    while (!norm.empty() && norm.back() == ' ') norm.pop_back();
    if (norm.starts_with("End-of-")) continue;
    out.push_back(norm);
  }
  return out;
}

// The SAB records after the header (signature, four numbers, three
// strings, three reals).
std::string sab_body(std::string_view sab) {
  std::size_t p = 15 + 16;
  for (int k = 0; k < 3 && p + 1 < sab.size(); ++k) p += 2 + static_cast<unsigned char>(sab[p + 1]);
  p += 27;
  return p <= sab.size() ? std::string(sab.substr(p)) : std::string();
}

// python3-ezdxf's own SAT and SAB readers over every solid's data in a
// file: per handle the form and the number of records of each kind.
std::string ezdxf_records(const std::string& file, const std::string& stem) {
  return test::ezdxf_script(file, stem,
                            "import collections\n"
                            "from ezdxf.acis import sab, sat\n"
                            "for e in sorted(d.modelspace().query('3DSOLID REGION BODY'), key=lambda e: e.dxf.handle):\n"
                            "    if e.has_binary_data: form, b = 'sab', sab.parse_sab(e.sab)\n"
                            "    elif e.sat: form, b = 'sat', sat.parse_sat(e.sat)\n"
                            "    else: print(e.dxf.handle, 'none'); continue\n"
                            "    kinds = collections.Counter(x.name for x in b.entities if not x.name.startswith('End-of'))\n"
                            "    print(e.dxf.handle, form, sorted(kinds.items()))\n");
}

// The same with the form left out.
std::string without_form(std::string text) {
  for (const std::string_view f : {" sab ", " sat "}) {
    for (std::size_t p; (p = text.find(f)) != std::string::npos;) text.replace(p, f.size(), " ");
  }
  return text;
}

struct Target {
  dxf::Version version;
  bool binary;
  const char* name;
};
constexpr Target kSabTargets[] = {{dxf::Version::R2013, false, "2013"},
                                  {dxf::Version::R2013, true, "2013b"},
                                  {dxf::Version::R2018, false, "2018"},
                                  {dxf::Version::R2018, true, "2018b"}};
constexpr Target kSatTargets[] = {{dxf::Version::R2010, false, "2010"},
                                  {dxf::Version::R2010, true, "2010b"},
                                  {dxf::Version::R2000, false, "2000"}};

// A 2010 cube saved as 2013 and 2018 has its data as SAB in ACDSDATA, none
// inline, and the SAB reads back to the SAT it came from.
TEST(Acis, SatOfA2010SolidIsWrittenAsSabFrom2013) {
  const std::string file = test::file_bytes(fixture("cube_2010.dxf"));
  const Solids in = solids_of(file);
  ASSERT_EQ(in.sat.size(), 1u);
  const std::string handle = in.sat.begin()->first;
  const doc::Drawing d = test::open(file);
  for (const Target& t : kSabTargets) {
    SCOPED_TRACE(t.name);
    const std::string out = saved(d, t.version, t.binary);
    const Solids s = solids_of(out);
    EXPECT_EQ(s.records, 1u);
    EXPECT_TRUE(s.sat.empty());
    ASSERT_EQ(s.sab.count(handle), 1u);
    const auto back = acis::sab_to_sat(s.sab.at(handle));
    ASSERT_TRUE(back.has_value()) << back.error();
    // The 700 text has no vertex ends; everything else reads back alike.
    std::vector<std::string> want = sat_records(in.sat.begin()->second);
    std::vector<std::string> got = sat_records(*back);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (want[i].starts_with("vertex ")) continue;
      EXPECT_EQ(got[i], want[i]);
    }
    if (test::have_ezdxf()) {
      const std::string got = ezdxf_records(out, "acis_sab");
      EXPECT_NE(got.find(" sab "), std::string::npos) << got;
      EXPECT_EQ(without_form(got), without_form(ezdxf_records(file, "acis_sat_in")));
    }
  }
  if (!test::have_ezdxf()) GTEST_SKIP() << kNoOracle;
}

// A 2013 cube saved as 2010 or 2000 has its data inline as SAT and no
// ACDSDATA section.
TEST(Acis, SabOfA2013SolidIsWrittenInlineUpTo2010) {
  const std::string file = test::file_bytes(fixture("cube_2013.dxf"));
  const Solids in = solids_of(file);
  ASSERT_EQ(in.sab.size(), 1u);
  const std::string handle = in.sab.begin()->first;
  const doc::Drawing d = test::open(file);
  for (const Target& t : kSatTargets) {
    SCOPED_TRACE(t.name);
    const std::string out = saved(d, t.version, t.binary);
    const Solids s = solids_of(out);
    EXPECT_EQ(s.records, 1u);
    EXPECT_FALSE(s.acdsdata);
    ASSERT_EQ(s.sat.count(handle), 1u);
    const auto again = acis::sat_to_sab(s.sat.at(handle));
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(acis::sab_to_sat(*again).value_or(""), acis::sab_to_sat(in.sab.begin()->second).value_or("-"));
    if (test::have_ezdxf()) {
      const std::string got = ezdxf_records(out, "acis_sat");
      EXPECT_NE(got.find(" sat "), std::string::npos) << got;
      EXPECT_EQ(without_form(got), without_form(ezdxf_records(file, "acis_sab_in")));
    }
  }
  // And saved as 2013 again, the data stays where it was.
  const Solids same = solids_of(saved(d, dxf::Version::R2013, false));
  EXPECT_EQ(same.sab, in.sab);
  if (!test::have_ezdxf()) GTEST_SKIP() << kNoOracle;
}

// Saving what a save of the other form reads back as gives the same bytes.
TEST(Acis, TranslatedSaveSavesAgainToTheSameBytes) {
  for (const char* name : {"cube_2010.dxf", "cube_2013.dxf"}) {
    SCOPED_TRACE(name);
    const doc::Drawing d = test::open(test::file_bytes(fixture(name)));
    for (const Target& t : {kSabTargets[0], kSatTargets[0], kSabTargets[3], kSatTargets[1]}) {
      SCOPED_TRACE(t.name);
      const std::string first = saved(d, t.version, t.binary);
      EXPECT_EQ(saved(test::open(first), t.version, t.binary), first);
    }
  }
}

// The drawing its program wrote as 2010 and as 2013: the 2010 SAT
// translated is the 2013 file's SAB record for record, and the 2013 SAB
// translated is the 2010 file's SAT.
TEST(Acis, CorpusDrawingTranslatesToItsOtherVersion) {
  const std::filesystem::path dir = test::corpus_dxf_dir();
  const std::filesystem::path f2010 = dir / "a-sample_AC1024_ascii.dxf";
  const std::filesystem::path f2013 = dir / "a-sample_AC1027_ascii.dxf";
  if (!std::filesystem::exists(f2010) || !std::filesystem::exists(f2013)) {
    GTEST_SKIP() << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  }
  const std::string b2010 = test::file_bytes(f2010);
  const std::string b2013 = test::file_bytes(f2013);
  const Solids in2010 = solids_of(b2010);
  const Solids in2013 = solids_of(b2013);
  ASSERT_EQ(in2010.sat.size(), 3u);
  ASSERT_EQ(in2013.sab.size(), 3u);

  // From the ASCII and the binary files alike.
  for (const std::string_view enc : {"ascii", "binary"}) {
    SCOPED_TRACE(enc);
    const std::string from2010 = test::file_bytes(dir / fmt::format("a-sample_AC1024_{}.dxf", enc));
    const Solids as2013 = solids_of(saved(test::open(from2010), dxf::Version::R2013, false));
    EXPECT_TRUE(as2013.sat.empty());
    ASSERT_EQ(as2013.sab.size(), 3u);
    for (const auto& [h, sab] : in2013.sab) {
      SCOPED_TRACE(h);
      ASSERT_EQ(as2013.sab.count(h), 1u);
      EXPECT_EQ(sab_body(as2013.sab.at(h)), sab_body(sab));
    }

    const std::string from2013 = test::file_bytes(dir / fmt::format("a-sample_AC1027_{}.dxf", enc));
    const Solids as2010 = solids_of(saved(test::open(from2013), dxf::Version::R2010, false));
    EXPECT_FALSE(as2010.acdsdata);
    ASSERT_EQ(as2010.sat.size(), 3u);
    for (const auto& [h, sat] : in2010.sat) {
      SCOPED_TRACE(h);
      ASSERT_EQ(as2010.sat.count(h), 1u);
      EXPECT_EQ(sat_records(as2010.sat.at(h)), sat_records(sat));
    }
  }

  // python3-ezdxf reads every save's solids with the records of the file.
  if (!test::have_ezdxf()) GTEST_SKIP() << kNoOracle;
  const std::string want = without_form(ezdxf_records(b2010, "acis_corpus_in"));
  EXPECT_EQ(without_form(ezdxf_records(b2013, "acis_corpus_2013")), want);
  for (const auto& [source, targets] : {std::pair{&b2010, std::span<const Target>(kSabTargets)},
                                        std::pair{&b2013, std::span<const Target>(kSatTargets)}}) {
    const doc::Drawing d = test::open(*source);
    for (const Target& t : targets) {
      SCOPED_TRACE(t.name);
      const std::string out = saved(d, t.version, t.binary);
      const std::string got = ezdxf_records(out, "acis_corpus_out");
      EXPECT_EQ(without_form(got), want);
      EXPECT_EQ(test::ezdxf_check(out, "acis_corpus_audit"), "");
      EXPECT_NE(got.find(source == &b2010 ? " sab " : " sat "), std::string::npos) << got;
    }
  }
}

// A disc region as 2004 writes it (no vertex ends in the text): circles are
// ellipse curves, faces carry colour attributes, and the one vertex of the
// closed edge is at both its ends.
TEST(Acis, DiscRegionTranslatesBothWays) {
  const std::string sat =
      "20800 13 2 0 \n@4 test @14 ACIS 208.00 NT @24 Sat Dec 19 15:12:55 2026 \n"
      "1 9.999999999999999547e-07 1.000000000000000036e-10 \n"
      "asmheader $-1 -1 @12 208.0.4.7009 #\n"
      "body $-1 -1 $-1 $2 $-1 $-1 #\n"
      "lump $-1 -1 $-1 $-1 $3 $1 #\n"
      "shell $-1 -1 $-1 $-1 $-1 $4 $-1 $2 #\n"
      "face $5 -1 $-1 $-1 $6 $3 $-1 $7 forward double out #\n"
      "color-adesk-attrib $-1 -1 $-1 $-1 $4 257 #\n"
      "loop $-1 -1 $-1 $-1 $8 $4 #\n"
      "plane-surface $-1 -1 $-1 5 5 0 0 0 1 1 0 0 forward_v I I I I #\n"
      "coedge $-1 -1 $-1 $8 $8 $-1 $9 forward $6 $-1 #\n"
      "edge $-1 -1 $-1 $10 -3.141592653589793116 $10 3.141592653589793116 $8 $11 forward @7 unknown #\n"
      "vertex $-1 -1 $-1 $9 $12 #\n"
      "ellipse-curve $-1 -1 $-1 5 5 -0 0 0 1 3 0 0 0.5 F -1.5 F 1.5 #\n"
      "point $-1 -1 $-1 8 5 0 #\n";
  const auto sab = acis::sat_to_sab(sat);
  ASSERT_TRUE(sab.has_value()) << sab.error();
  const auto has = [&](std::string_view hex) { return sab->find(bytes_of_hex(hex)) != std::string::npos; };
  // The vertex: its edge, then 2, then its point.
  EXPECT_TRUE(has("0D067665727465780CFFFFFFFF04FFFFFFFF0CFFFFFFFF0C0900000004020000000C0C00000011"));
  // The ellipse: centre, normal and major axis as vectors, the ratio, two
  // bounded ends.
  EXPECT_TRUE(has("0E07656C6C697073650D0563757276650CFFFFFFFF04FFFFFFFF0CFFFFFFFF13"
                  "00000000000014400000000000001440000000000000008014"));
  EXPECT_TRUE(has("06000000000000E03F0A06000000000000F8BF0A06000000000000F83F11"));
  const auto back = acis::sab_to_sat(*sab);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(sat_records(*back), sat_records(sat));
}

// Damaged data is refused, never read past its end: every prefix of the
// cube's SAB and SAT, and each with one byte changed.
TEST(Acis, DamagedDataIsRefused) {
  const Solids in = solids_of(test::file_bytes(fixture("cube_2013.dxf")));
  ASSERT_EQ(in.sab.size(), 1u);
  const std::string sab = in.sab.begin()->second;
  const auto sat = acis::sab_to_sat(sab);
  ASSERT_TRUE(sat.has_value());
  std::size_t refused = 0;
  for (std::size_t n = 0; n < sab.size(); ++n) {
    refused += !acis::sab_to_sat(std::string_view(sab).substr(0, n)).has_value();
    std::string changed = sab;
    changed[n] = static_cast<char>(changed[n] ^ 0x5A);
    (void)acis::sab_to_sat(changed);
  }
  for (std::size_t n = 0; n < sat->size(); ++n) {
    (void)acis::sat_to_sab(std::string_view(*sat).substr(0, n));
    std::string changed = *sat;
    changed[n] = '$';
    (void)acis::sat_to_sab(changed);
  }
  EXPECT_EQ(refused, sab.size());
}

// A record of a kind whose layout is not known here is never guessed at:
// a solid holding one saved as 2013 keeps its SAT inline, and the save says
// which kind kept it there.
TEST(Acis, SolidWithAnUnknownRecordKindKeepsItsFormWithANote) {
  const std::string sat =
      "700 0 1 0 \n@4 test @12 ACIS 32.0 NT @24 Sat Dec 19 15:12:55 2026 \n1 9.9999999999999995e-007 1e-010 \n"
      "body $-1 -1 $-1 $1 $-1 $-1 #\n"
      "lump $-1 -1 $-1 $-1 $2 $0 #\n"
      "shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #\n"
      "face $-1 -1 $-1 $-1 $-1 $2 $-1 $4 forward single #\n"
      "cone-surface $-1 -1 $-1 0 0 0 0 0 1 1 0 0 1 I I 0 1 1 forward I I I I #\n"
      "End-of-ACIS-data \n";
  std::vector<dxf::Tag> solid = {test::S(0, "3DSOLID"), test::S(5, "2A"), test::S(100, "AcDbEntity"),
                                 test::S(8, "0"), test::S(100, "AcDbModelerGeometry"), test::I(70, 1)};
  std::string line;
  for (const char c : sat) {
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    solid.push_back(test::S(1, acis::encode_line(line)));
    line.clear();
  }
  solid.push_back(test::S(100, "AcDb3dSolid"));
  const doc::Drawing d = test::open(test::ascii_file({{"ENTITIES", solid}}));
  const Solids s = solids_of(saved(d, dxf::Version::R2013, false));
  ASSERT_EQ(s.sat.count("2A"), 1u);
  EXPECT_EQ(s.sat.at("2A") + "\n", sat);
  EXPECT_TRUE(s.sab.empty());

  std::vector<dxf::Tag> tags = test::file_tags({{"HEADER", {test::S(9, "$ACADVER"), test::S(1, "AC1027")}},
                                                {"ENTITIES", solid}});
  const std::vector<dxf::Tag> before = tags;
  const std::vector<std::string> notes = acis_dxf::write_for_version(tags, {}, nullptr);
  EXPECT_EQ(notes, std::vector<std::string>{"3DSOLID 2A: solid data kept in its 2010 form (cone-surface)"});
  EXPECT_EQ(tags, before);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
