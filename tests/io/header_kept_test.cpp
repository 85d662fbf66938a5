// A save writes back every header variable the file held, in the form of the
// version written and only where that version has the variable; a new
// drawing writes the program's own list alone.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "doc/header.hpp"
#include "dxf/tokenizer.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_write/header_vars.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

// The groups of each header variable of a file, by normalised name.
std::map<std::string, std::vector<dxf::Tag>> header_of(const std::string& bytes) {
  std::map<std::string, std::vector<dxf::Tag>> out;
  auto tags = dxf::parse_with_limit(bytes, dxf::kMaxGroups);
  if (!tags) return out;
  for (const dxf::Section& s : dxf::sections(*tags)) {
    if (s.name != "HEADER") continue;
    std::vector<dxf::Tag>* cur = nullptr;
    for (const dxf::Tag& t : s.tags) {
      if (t.code == 9) {
        cur = &out[doc::Header::normalize(t.str())];
        cur->clear();
      } else if (cur) {
        cur->push_back(t);
      }
    }
  }
  return out;
}

bool same_value(const dxf::Tag& a, const dxf::Tag& b) {
  switch (dxf::kind_of(a.code)) {
    case dxf::ValueKind::Real: {
      const double x = a.f64();
      const double y = b.f64();
      return std::fabs(x - y) <= 1e-9 * std::max(1.0, std::fabs(x));
    }
    case dxf::ValueKind::Int16:
    case dxf::ValueKind::Int32:
    case dxf::ValueKind::Int64:
    case dxf::ValueKind::Bool:
      return a.value.as_i64() == b.value.as_i64();
    case dxf::ValueKind::Text:
    case dxf::ValueKind::Binary:
      return a.str() == b.str();
  }
  return false;
}

// What describes the file rather than the drawing, what the model keeps
// (extents, handle seed), and handles of objects, which a save renumbers.
bool file_owned(const std::string& name, const std::vector<dxf::Tag>& groups) {
  for (const char* own : {"ACADVER", "ACADMAINTVER", "DWGCODEPAGE", "EXTMIN", "EXTMAX", "HANDSEED", "REQUIREDVERSIONS"}) {
    if (name == own) return true;
  }
  for (const dxf::Tag& t : groups) {
    if (t.code == 5 || (t.code >= 320 && t.code <= 369) || (t.code >= 390 && t.code <= 399)) return true;
  }
  return false;
}

TEST(HeaderKept, EveryVariableOfEveryCorpusFileSurvivesASaveInItsVersion) {
  const auto dir = test::corpus_dxf_dir();
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  int files = 0;
  std::size_t checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dxf") continue;
    const std::string name = entry.path().filename().string();
    const std::string bytes = test::file_bytes(entry.path());
    auto d = read(bytes, name);
    if (!d) continue;
    ++files;
    const auto version = dxf::version::for_acadver(d->header->str("ACADVER", "AC1015")).value_or(dxf::Version::R2018);
    const auto source = header_of(bytes);
    const auto saved = header_of(dxf_write::bytes(*d, version, /*binary=*/false));
    for (const auto& [var, groups] : source) {
      if (file_owned(var, groups) || !dxf_write::header_var_form(var, version)) continue;
      ++checked;
      const auto it = saved.find(var);
      if (it == saved.end()) {
        ADD_FAILURE() << name << ": $" << var << " is not written";
        continue;
      }
      bool same = it->second.size() == groups.size();
      for (std::size_t i = 0; same && i < groups.size(); ++i) {
        same = it->second[i].code == groups[i].code && same_value(it->second[i], groups[i]);
      }
      EXPECT_TRUE(same) << name << ": $" << var << " " << (groups.empty() ? std::string() : groups[0].str())
                        << " written as " << (it->second.empty() ? std::string() : it->second[0].str());
    }
  }
  EXPECT_GT(files, 40);
  EXPECT_GT(checked, 5000u);
}

// A 2018 file saved in older versions: each variable it held in the form
// that version has, none the version lacks ($XCLIPFRAME is a 290 group in 2004
// and 2007, a 280 from 2010; 2000 has none).
TEST(HeaderKept, AnOlderSaveWritesOnlyTheVariablesItsVersionHas) {
  const auto path = test::corpus_dxf_dir() / "e-uncommon.dxf";
  ASSERT_TRUE(std::filesystem::is_regular_file(path)) << "no corpus (set KAVREL_CORPUS_DIR)";
  const doc::Drawing d = test::open(test::file_bytes(path));
  const auto source = header_of(test::file_bytes(path));
  // What the program writes of its own, as for a drawing of its own.
  doc::Drawing own = d;
  own.foreign.mut().header_vars.clear();
  ASSERT_TRUE(source.contains("XCLIPFRAME"));
  ASSERT_TRUE(source.contains("CAMERAHEIGHT"));
  struct Case {
    dxf::Version version;
    int xclipframe;  // its code, 0 none
    bool camera;
  };
  for (const Case c : {Case{dxf::Version::R2000, 0, false}, Case{dxf::Version::R2004, 290, false},
                       Case{dxf::Version::R2007, 290, true}, Case{dxf::Version::R2018, 280, true}}) {
    const auto saved = header_of(dxf_write::bytes(d, c.version, /*binary=*/false));
    const auto program = header_of(dxf_write::bytes(own, c.version, /*binary=*/false));
    const auto x = saved.find("XCLIPFRAME");
    EXPECT_EQ(x == saved.end() ? 0 : x->second.at(0).code, c.xclipframe) << dxf::to_string(c.version);
    EXPECT_EQ(saved.contains("CAMERAHEIGHT"), c.camera) << dxf::to_string(c.version);
    for (const auto& [var, groups] : saved) {
      if (program.contains(var)) continue;
      EXPECT_NE(dxf_write::header_var_form(var, c.version), nullptr) << "$" << var << " in " << dxf::to_string(c.version);
    }
  }
}

// The variables that name objects (the current material, the visual styles
// of interference checks) name the objects the save writes for them, and
// are left out with those objects.
TEST(HeaderKept, VariablesNamingObjectsFollowThemIntoTheSave) {
  ASSERT_TRUE(test::have_ezdxf()) << "python3-ezdxf is needed (tools/setup installs it)";
  const auto path = test::corpus_dxf_dir() / "a-sample_AC1032_ascii.dxf";
  ASSERT_TRUE(std::filesystem::is_regular_file(path)) << "no corpus (set KAVREL_CORPUS_DIR)";
  const doc::Drawing d = test::open(test::file_bytes(path));
  const std::string script =
      "for v in ('$CMATERIAL', '$INTERFEREOBJVS', '$INTERFEREVPVS'):\n"
      "  h = d.header.get(v)\n"
      "  print(v, None if h is None else d.entitydb[h].dxftype() if h in d.entitydb else 'missing')\n";
  struct Case {
    dxf::Version version;
    const char* want;
  };
  for (const Case c : {Case{dxf::Version::R2018, "$CMATERIAL MATERIAL\n$INTERFEREOBJVS VISUALSTYLE\n"
                                                 "$INTERFEREVPVS VISUALSTYLE\n"},
                       // 2010 visual styles have another layout: they and what names them stay out.
                       Case{dxf::Version::R2010, "$CMATERIAL MATERIAL\n$INTERFEREOBJVS None\n$INTERFEREVPVS None\n"}}) {
    for (const bool binary : {false, true}) {
      const std::string saved = dxf_write::bytes(d, c.version, binary);
      EXPECT_EQ(test::ezdxf_script(saved, "header_handles", script), c.want) << dxf::to_string(c.version);
    }
  }
}

// A new drawing's save holds the program's own list and nothing it does not
// write itself, though the drawing has more variables.
TEST(HeaderKept, NewDrawingWritesTheProgramsOwnList) {
  for (const doc::Drawing& d : {doc::Drawing::new_imperial(), doc::Drawing::new_metric()}) {
    ASSERT_NE(d.header->get("SNAPANG"), nullptr);
    const auto saved = header_of(dxf_write::bytes(d, dxf::Version::R2018, /*binary=*/false));
    EXPECT_FALSE(saved.contains("SNAPANG"));
    EXPECT_FALSE(saved.contains("ANNOALLVISIBLE"));
    EXPECT_TRUE(saved.contains("LTSCALE"));
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
