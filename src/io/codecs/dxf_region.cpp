// The region codec: loops out as marked closed polylines, and the marked
// polylines back into one region.
#include "io/codecs/dxf_region.hpp"

#include <cmath>
#include <cstdint>
#include <utility>

#include "base/utf8.hpp"
#include "io/dxf_ext.hpp"
#include "io/dxf_write/w.hpp"

namespace kavrel::io::dxf_region {

namespace {

// Limits the vertices of the loops after the first, taken together, with the limit included: holes
// of 200 and 100 vertices still go inline, and with one vertex more none of them does.
constexpr std::size_t kSmallVertices = 300;
constexpr std::size_t kMaxLoops = 10000;
// Summed over all the listed loops of one region, not per loop; the vertices of the first loop
// come from the polyline and are not counted.
constexpr std::size_t kMaxVertices = 1000000;

bool finite(const geom::PolyVertex& v) {
  return std::isfinite(v.p.x) && std::isfinite(v.p.y) && std::isfinite(v.bulge);
}

std::string_view text_of(const dxf::Tag& t) {
  const auto s = t.value.text_if();
  return s ? std::string_view(*s) : std::string_view();
}

}  // namespace

// Group 90 announces the count of the given vertices, so the loop below must write a point for
// each of them. A bulge goes out only when finite and nonzero, its absence meaning a straight
// segment.
std::vector<dxf::Tag> polyline_tags(std::span<const geom::PolyVertex> vertices) {
  dxf_write::W b(0);
  b.i(90, static_cast<std::int64_t>(vertices.size()));
  b.i(70, 1);
  for (const geom::PolyVertex& v : vertices) {
    b.p2(10, v.p.x, v.p.y);
    if (std::isfinite(v.bulge) && v.bulge != 0) b.f(42, v.bulge);
  }
  // A plain return would copy a member of a local object; the explicit move hands the tags over.
  return std::move(b.out);
}

std::vector<std::vector<dxf::Tag>> polylines(const doc::Region& region) {
  std::vector<std::vector<dxf::Tag>> out;
  if (region.loops.empty()) return out;
  std::size_t others = 0;
  for (std::size_t i = 1; i < region.loops.size(); ++i) others += region.loops[i].vertices.size();
  // Decides both the inline list and the REGIONPART markers, and the two must agree: a marked part
  // is dropped on reading because the first record repeats its loop. Above the limit the later
  // loops go out unmarked and come back as plain polylines.
  const bool small = others <= kSmallVertices;

  std::vector<dxf::Tag> first = polyline_tags(region.loops.front().vertices);
  dxf_write::W x(0);
  x.s(1001, "KAVREL");
  x.s(1000, "REGION");
  x.s(1002, "{");
  // The first loop's flag stands before any LOOP entry, where region_of looks for it. Its vertices
  // are not repeated, as the polyline itself holds them.
  x.i(1070, region.loops.front().outer ? 1 : 0);
  if (small) {
    for (std::size_t i = 1; i < region.loops.size(); ++i) {
      const doc::HatchLoop& l = region.loops[i];
      x.s(1000, "LOOP");
      x.i(1070, l.outer ? 1 : 0);
      x.i(1071, static_cast<std::int64_t>(l.vertices.size()));
      for (const geom::PolyVertex& v : l.vertices) {
        x.f(1010, v.p.x);
        x.f(1020, v.p.y);
        x.f(1030, 0);
        x.f(1040, v.bulge);
      }
    }
  }
  x.s(1002, "}");
  first.insert(first.end(), x.out.begin(), x.out.end());
  out.push_back(std::move(first));
  for (std::size_t i = 1; i < region.loops.size(); ++i) {
    std::vector<dxf::Tag> part = polyline_tags(region.loops[i].vertices);
    if (small) {
      dxf_write::W m(0);
      m.s(1001, "KAVREL");
      m.s(1000, "REGIONPART");
      part.insert(part.end(), m.out.begin(), m.out.end());
    }
    out.push_back(std::move(part));
  }
  return out;
}

namespace {

enum class Marker : std::uint8_t { None, Region, Part };

Marker marker_of(std::span<const dxf::Tag> x) {
  bool part = false;
  bool region = false;
  for (const dxf::Tag& t : x) {
    if (t.code != 1000) continue;
    const std::string_view s = trim_white_space(text_of(t));
    part = part || s == "REGIONPART";
    region = region || s == "REGION";
  }
  // A part marker wins when both are present, so such a record never starts a region.
  if (part) return Marker::Part;
  return region ? Marker::Region : Marker::None;
}

// The region a polyline marked "REGION" carries; `loop_entries` counts the
// loop entries of its list.
doc::Region region_of(std::span<const dxf::Tag> x, doc::LwPolyline polyline, std::size_t& loop_entries) {
  // The list after the first "REGION" marker.
  std::span<const dxf::Tag> list;
  // The search ends at the first REGION marker even when no "{" follows it. The list then stays
  // empty and the polyline becomes a region of one outer loop.
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].code == 1000 && trim_white_space(text_of(x[i])) == "REGION") {
      if (i + 1 < x.size() && x[i + 1].code == 1002 && trim_white_space(text_of(x[i + 1])) == "{") {
        list = dxf_ext::xdata_list(x.subspan(i), "REGION");
      }
      break;
    }
  }

  doc::Region r;
  doc::HatchLoop first;
  first.vertices = std::move(polyline.vertices);
  first.outer = true;
  for (const dxf::Tag& t : list) {
    if (t.code == 1070) {
      first.outer = t.value.as_i64() != 0;
      break;
    }
  }
  r.loops.push_back(std::move(first));

  std::optional<doc::HatchLoop> pending;
  bool waiting = false;
  std::size_t vertices = 0;
  bool capped = false;
  for (const dxf::Tag& t : list) {
    if (t.code == 1000 && trim_white_space(text_of(t)) == "LOOP") {
      ++loop_entries;
      // A loop is complete only when the next LOOP entry or the end of the list is reached, so it
      // is stored here or after the scan.
      if (pending) r.loops.push_back(std::move(*pending));
      pending.reset();
      if (r.loops.size() >= kMaxLoops) break;
      pending.emplace();
      waiting = true;
      continue;
    }
    if (!pending) continue;
    switch (t.code) {
      case 1010:
        // Group 1010 opens a vertex, and 1020 and 1040 fill in the last one opened. Past the limit
        // `capped` makes those two do nothing; otherwise they would overwrite the last vertex
        // kept.
        if (vertices < kMaxVertices) {
          ++vertices;
          pending->vertices.push_back({{t.f64(), 0.0}, 0.0, 0.0, 0.0});
          capped = false;
        } else {
          capped = true;
        }
        break;
      case 1020:
        if (!capped && !pending->vertices.empty()) pending->vertices.back().p.y = t.f64();
        break;
      case 1040:
        if (!capped && !pending->vertices.empty()) pending->vertices.back().bulge = t.f64();
        break;
      case 1070:
        if (waiting) pending->outer = t.value.as_i64() != 0;
        waiting = false;
        break;
      default:
        break;
    }
  }
  if (pending) r.loops.push_back(std::move(*pending));
  std::vector<doc::HatchLoop> kept;
  kept.reserve(r.loops.size());
  for (doc::HatchLoop& l : r.loops) {
    // Filtering waits until the loops are whole, since y and bulge arrive after x. Two vertices
    // are enough for a loop because bulged segments can enclose an area; the region may end up
    // with no loops at all.
    std::erase_if(l.vertices, [](const geom::PolyVertex& v) { return !finite(v); });
    if (l.vertices.size() >= 2) kept.push_back(std::move(l));
  }
  r.loops = std::move(kept);
  return r;
}

}  // namespace

std::optional<doc::EntityKind> from_polyline(std::span<const dxf::Tag> tags, doc::LwPolyline polyline) {
  const std::span<const dxf::Tag> x = dxf_ext::xdata(tags, "KAVREL");
  std::size_t entries = 0;
  switch (marker_of(x)) {
    case Marker::Part:
      return std::nullopt;
    case Marker::Region:
      return doc::EntityKind(region_of(x, std::move(polyline), entries));
    case Marker::None:
      return doc::EntityKind(std::move(polyline));
  }
  std::unreachable();
}

std::optional<doc::EntityKind> from_polyline(std::span<const dxf::Tag> tags, doc::LwPolyline polyline, Run& run) {
  const std::span<const dxf::Tag> x = dxf_ext::xdata(tags, "KAVREL");
  switch (marker_of(x)) {
    case Marker::Part:
      // No region just before owns this part, so dropping it would lose geometry that nothing else
      // holds.
      if (run.parts == 0) return doc::EntityKind(std::move(polyline));
      --run.parts;
      return std::nullopt;
    case Marker::Region: {
      std::size_t entries = 0;
      doc::Region r = region_of(x, std::move(polyline), entries);
      // A region of three loops lists two LOOP entries, so the next two marked parts are swallowed
      // and a third would stay a polyline.
      run.parts = entries;
      return doc::EntityKind(std::move(r));
    }
    case Marker::None:
      run.parts = 0;
      return doc::EntityKind(std::move(polyline));
  }
  std::unreachable();
}

}  // namespace kavrel::io::dxf_region
