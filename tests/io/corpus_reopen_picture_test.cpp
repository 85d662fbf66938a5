// Every real file of the corpus, saved and opened again, is drawn as the
// file itself: the same texts, the same filled marks (arrowheads) and the
// same number of primitives of each kind in model space and every layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "doc/shapes.hpp"
#include "doc/layout.hpp"
#include "dxf_test_util.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"
#include "render/dump.hpp"
#include "render/space.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

// Primitives per kind, by the top-level entity that drew them.
using KindCounts = std::map<render::PrimKind, std::size_t>;
std::map<std::uint64_t, KindCounts> by_owner(const doc::Drawing& d, const doc::Space& space, bool text) {
  render::DisplayList list;
  render::BuildOptions options;
  options.text = text;
  render::build_space(list, d, space, options, /*plot=*/false);
  std::map<std::uint64_t, KindCounts> out;
  for (const render::DPrim& p : list.prims) ++out[p.owner][p.kind];
  return out;
}

bool is_dimension(const doc::Drawing& d, std::uint64_t owner) {
  const doc::EntityRef e = d.entity(doc::Handle{owner});
  if (!e) return false;
  if (e->kind.get_if<doc::Dimension>()) return true;
  const auto* u = e->kind.get_if<doc::Unknown>();
  return u && !doc::kept_dimension_block(*u).empty();
}

// What a space's picture shows, in a form two pictures compare by: the
// primitives per kind of everything but dimensions, and per dimension
// whether it shows filled marks (arrowheads) and a text. How many of each
// may differ: the writer draws other programs' dimension pictures anew, as
// the program draws them (its own breaks around the text, one triangle per
// arrowhead, a radius's prefix).
std::string picture_summary(const doc::Drawing& d, const doc::Space& space) {
  const auto with_text = by_owner(d, space, true);
  const auto without_text = by_owner(d, space, false);
  KindCounts others;
  std::string out;
  for (const auto& [owner, counts] : with_text) {
    if (!is_dimension(d, owner)) {
      for (const auto& [k, n] : counts) others[k] += n;
      continue;
    }
    std::size_t all = 0;
    std::size_t bare = 0;
    for (const auto& [k, n] : counts) all += n;
    if (const auto it = without_text.find(owner); it != without_text.end()) {
      for (const auto& [k, n] : it->second) bare += n;
    }
    const auto tri = counts.find(render::PrimKind::Triangles);
    const bool marks = tri != counts.end() && tri->second > 0;
    out += fmt::format("dimension {:X}:{}{}\n", owner, marks ? " marks" : "", all > bare ? " text" : "");
  }
  for (const auto& [k, n] : others) out += fmt::format("{} {}\n", render::kind_name(k), n);
  return out;
}

std::string summaries(const doc::Drawing& d) {
  std::string out = "model\n" + picture_summary(d, doc::Space::model());
  for (const doc::Layout& l : *d.layouts) out += "layout " + l.name + "\n" + picture_summary(d, doc::Space::paper(l.name));
  return out;
}

TEST(CorpusReopenPicture, EverySaveReopensDrawnAsTheFile) {
  const auto dir = test::corpus_dxf_dir();
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dxf") continue;
    const std::string name = entry.path().filename().string();
    auto d = read(test::file_bytes(entry.path()), name);
    if (!d) continue;
    // A release-12 file's pictures were drawn with the header's dimension
    // settings of their day (box end marks here), which no style holds: a
    // save draws them anew from the dimension style.
    if (d->header->str("ACADVER", "") == "AC1009") continue;
    ++files;
    const std::string want = summaries(*d);
    for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2018}) {
      auto again = read(dxf_write::bytes(*d, v, /*binary=*/false), name);
      ASSERT_TRUE(again.has_value()) << name << ": " << again.error().display();
      EXPECT_EQ(summaries(*again), want) << name << " saved as " << dxf::version::acadver(v);
    }
  }
  EXPECT_GT(files, 40);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
