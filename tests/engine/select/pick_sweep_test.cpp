// The pick sweep: over the sample drawing and every drawable object of the
// corpus files (model space and layouts), a pick at points sampled from what
// the display draws for an object finds that object or one drawn over it,
// and a pick on empty canvas, two pick boxes from everything drawn, finds
// nothing. Shares found are printed per kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unordered_map>

#include "base/file_io.hpp"
#include "commands/file/sample.hpp"
#include "doc/dimension.hpp"
#include "doc/extents.hpp"
#include "doc/styles.hpp"
#include "doc/text.hpp"
#include "engine/select/select.hpp"
#include "io/io.hpp"
#include "render/space.hpp"
#include "support/paths.hpp"

namespace kavrel::engine::select {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Bounds2;
using geom::Vec2;

// Points sampled per object, spread over its drawing; probes of empty
// canvas per space.
constexpr std::size_t kSamplesPerObject = 6;
constexpr std::size_t kProbesPerSpace = 60;

struct Tally {
  std::size_t objects = 0;
  std::size_t found = 0;
};

struct Sweep {
  std::map<std::string, Tally> kinds;
  std::vector<std::string> misses;
  std::size_t probes = 0;
  std::vector<std::string> empty_hits;

  Tally total() const {
    Tally t;
    for (const auto& [k, v] : kinds) {
      t.objects += v.objects;
      t.found += v.found;
    }
    return t;
  }
};

// Every point of the picture worth a pick, per object drawn: polyline
// vertices and segment middles, triangle centres, dots and the bases of rays
// and lines.
std::unordered_map<std::uint64_t, std::vector<Vec2>> picture_points(const render::DisplayList& l) {
  std::unordered_map<std::uint64_t, std::vector<Vec2>> by_owner;
  std::vector<Vec2> scratch;
  for (const render::DPrim& p : l.prims) {
    if (p.owner == 0) continue;  // drawn inside a layout viewport: not the layout's
    std::vector<Vec2>& out = by_owner[p.owner];
    const auto v = l.corners(p, scratch);
    switch (p.kind) {
      case render::PrimKind::Polyline:
        for (std::size_t i = 0; i < v.size(); ++i) {
          out.push_back(v[i]);
          if (i + 1 < v.size()) out.push_back((v[i] + v[i + 1]) * 0.5);
        }
        break;
      case render::PrimKind::Triangles:
      case render::PrimKind::Glyph:
        for (std::size_t i = 0; i + 3 <= v.size(); i += 3) out.push_back((v[i] + v[i + 1] + v[i + 2]) * (1.0 / 3));
        break;
      case render::PrimKind::Point:
      case render::PrimKind::XLine:
      case render::PrimKind::Ray:
        if (!v.empty()) out.push_back(v[0]);
        break;
      case render::PrimKind::Mask:
        break;
    }
  }
  return by_owner;
}

double segment_distance(Vec2 a, Vec2 b, Vec2 q) {
  const Vec2 ab = b - a;
  const double l2 = ab.dot(ab);
  const double u = l2 <= 1e-18 ? 0.0 : std::clamp((q - a).dot(ab) / l2, 0.0, 1.0);
  return (a + ab * u - q).length();
}

// Whether q lies within `reach` of anything the list draws (fills inside).
bool near_picture(const render::DisplayList& l, Vec2 q, double reach) {
  std::vector<Vec2> scratch;
  for (const render::DPrim& p : l.prims) {
    const auto v = l.corners(p, scratch);
    if (p.kind == render::PrimKind::Triangles || p.kind == render::PrimKind::Glyph) {
      for (std::size_t i = 0; i + 3 <= v.size(); i += 3) {
        const std::vector<Vec2> tri{v[i], v[i + 1], v[i + 2]};
        if (point_in_polygon(q, tri)) return true;
        for (int k = 0; k < 3; ++k) {
          if (segment_distance(tri[k], tri[(k + 1) % 3], q) <= reach) return true;
        }
      }
      continue;
    }
    if (p.kind == render::PrimKind::XLine || p.kind == render::PrimKind::Ray) {
      if (v.size() < 2) continue;
      const Vec2 far = v[1] * 1e9;
      if (segment_distance(p.kind == render::PrimKind::Ray ? v[0] : v[0] - far, v[0] + far, q) <= reach) return true;
      continue;
    }
    if (p.kind == render::PrimKind::Mask) continue;
    if (v.size() == 1 && (v[0] - q).length() <= reach) return true;
    for (std::size_t i = 1; i < v.size(); ++i) {
      if (segment_distance(v[i - 1], v[i], q) <= reach) return true;
    }
  }
  return false;
}

std::string kind_of(const doc::Entity& e) { return std::string(e.kind.type_name()); }

void sweep_space(const doc::Drawing& d, const doc::Space& space, const std::string& where, Sweep& out) {
  const doc::EntityStore* store = d.space(space);
  if (store == nullptr || store->size() == 0) return;
  Bounds2 ext;
  std::unordered_map<std::uint64_t, std::size_t> order;
  std::size_t n = 0;
  for (const doc::EntityRef& e : store->iter()) {
    order[e->handle.value] = n++;
    if (!d.is_visible(*e) || e->kind.id() == doc::KindId::Ray || e->kind.id() == doc::KindId::XLine) continue;
    const Bounds2 b = doc::extents::entity_bounds(d, *e, 0);
    if (b.is_valid() && b.min.is_finite() && b.max.is_finite()) {
      ext.extend(b.min);
      ext.extend(b.max);
    }
  }
  if (!ext.is_valid()) return;
  // The pick box of the whole space shown on a canvas 800 pixels high.
  const double t = std::max({ext.width(), ext.height(), 1e-6}) / 800 * 3 * 1.5;
  render::BuildOptions opts;
  opts.tolerance = t / 4;
  opts = render::with_point_view(d, space, opts);
  // What the display draws for the space, each primitive with its owner.
  render::DisplayList whole;
  render::build_space(whole, d, space, opts, /*plot=*/false);
  const auto points = picture_points(whole);
  std::vector<Bounds2> boxes;  // texts and other objects hit inside their box
  for (const doc::EntityRef& e : store->iter()) {
    if (!d.is_visible(*e)) continue;
    if (is_filled_kind(*e)) {
      // The text box as drawn.
      const Bounds2 drawn = render::build_entity(d, *e, opts).extents;
      boxes.push_back(drawn.is_valid() ? drawn : doc::extents::entity_bounds(d, *e, 0));
    }
    const auto found = points.find(e->handle.value);
    if (found == points.end()) continue;  // draws nothing: nothing to pick
    const std::vector<Vec2>& pts = found->second;
    Tally& tally = out.kinds[kind_of(*e)];
    ++tally.objects;
    bool all = true;
    const std::size_t step = std::max<std::size_t>(pts.size() / kSamplesPerObject, 1);
    for (std::size_t i = 0; i < pts.size() && all; i += step) {
      const Vec2 p = pts[i];
      const auto h = pick(d, space, p.x, p.y, t);
      const bool ok = h && (*h == e->handle || order[h->value] > order[e->handle.value]);
      if (!ok) {
        all = false;
        out.misses.push_back(where + ": " + kind_of(*e) + " " + e->handle.hex() + " at (" + std::to_string(p.x) +
                             ", " + std::to_string(p.y) + ") found " + (h ? h->hex() : std::string("nothing")));
      }
    }
    if (all) ++tally.found;
  }
  // Empty canvas: random points of the space two pick boxes from every drawn
  // line, fill and text box.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> ux(ext.min.x, ext.max.x), uy(ext.min.y, ext.max.y);
  const double reach = 2 * (2 * t);
  for (std::size_t tries = 0, taken = 0; tries < 20 * kProbesPerSpace && taken < kProbesPerSpace; ++tries) {
    const Vec2 q{ux(rng), uy(rng)};
    if (std::ranges::any_of(boxes, [&](const Bounds2& b) {
          if (!b.is_valid()) return false;
          const Bounds2 g = b.grown(reach);
          return g.min.x <= q.x && q.x <= g.max.x && g.min.y <= q.y && q.y <= g.max.y;
        })) {
      continue;
    }
    if (near_picture(whole, q, reach)) continue;
    ++taken;
    ++out.probes;
    if (const auto h = pick(d, space, q.x, q.y, t)) {
      out.empty_hits.push_back(where + ": empty canvas at (" + std::to_string(q.x) + ", " + std::to_string(q.y) +
                               ") found " + kind_of(*d.entity(*h)) + " " + h->hex());
    }
  }
}

void sweep_drawing(const doc::Drawing& d, const std::string& name, Sweep& out) {
  sweep_space(d, doc::Space::model(), name + " model", out);
  for (const auto& l : *d.layouts) sweep_space(d, doc::Space::paper(l.name), name + " " + l.name, out);
}

void report(const Sweep& s, const char* what) {
  for (const auto& [k, v] : s.kinds) {
    std::printf("%s: %-12s %6zu of %6zu found (%.1f %%)\n", what, k.c_str(), v.found, v.objects,
                v.objects == 0 ? 100.0 : 100.0 * static_cast<double>(v.found) / static_cast<double>(v.objects));
  }
  const Tally t = s.total();
  std::printf("%s: all %zu of %zu objects found (%.2f %%); %zu of %zu empty-canvas picks found something\n", what,
              t.found, t.objects, t.objects == 0 ? 100.0 : 100.0 * static_cast<double>(t.found) / t.objects,
              s.empty_hits.size(), s.probes);
  for (std::size_t i = 0; i < s.misses.size() && i < 4000; ++i) std::printf("  miss %s\n", s.misses[i].c_str());
  for (std::size_t i = 0; i < s.empty_hits.size() && i < 20; ++i) std::printf("  %s\n", s.empty_hits[i].c_str());
}

std::filesystem::path corpus_dir() {
  if (const char* env = std::getenv("KAVREL_CORPUS_DIR"); env && *env) return std::filesystem::path(env) / "dxf";
  return std::filesystem::path(KAVREL_SOURCE_DIR) / ".." / "shared" / "corpus" / "dxf";
}

TEST(PickSweep, SampleDrawing) {
  Sweep s;
  sweep_drawing(commands::file::sample::bracket(), "sample", s);
  report(s, "sample");
  EXPECT_GT(s.total().objects, 40u);
  EXPECT_EQ(s.total().found, s.total().objects);
  EXPECT_GT(s.probes, 0u);
  EXPECT_TRUE(s.empty_hits.empty());
}

TEST(PickSweep, CorpusFiles) {
  const std::filesystem::path dir = corpus_dir();
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  std::vector<std::filesystem::path> files;
  for (const auto& f : std::filesystem::directory_iterator(dir)) {
    if (f.path().extension() == ".dxf") files.push_back(f.path());
  }
  std::ranges::sort(files);
  Sweep s;
  for (const auto& f : files) {
    auto bytes = read_text_file_limited(f, 64u << 20);
    ASSERT_TRUE(bytes.has_value()) << f;
    auto d = io::read(*bytes, f.filename().string());
    if (!d) continue;  // files the reader refuses are the reader's tests' business
    sweep_drawing(*d, f.filename().string(), s);
  }
  report(s, "corpus");
  EXPECT_GT(s.total().objects, 1000u);
  EXPECT_EQ(s.total().found, s.total().objects);
  EXPECT_TRUE(s.empty_hits.empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine::select
