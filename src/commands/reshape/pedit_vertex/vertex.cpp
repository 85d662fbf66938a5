// PEDIT's vertex actions on a working copy of the polyline (move, insert,
// straighten, width, regen) and Break, which writes its pieces itself.
#include <algorithm>
#include <string>

#include "base/json.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::pedit_vertex {

namespace {

using geom::PolyVertex;

// The cap on vertices an insert may reach, shared with the draw point budget.
constexpr std::size_t kVertexCap = 20000;

EngineError vertex_out_of_range() { return bad("pedit", "vertex index out of range"); }

// Gives nullopt when the key is missing or its value is not an unsigned integer, and leaves the
// meaning to the caller: vertex_action refuses a missing index but lets a missing index2 fall back
// to the first.
std::optional<std::size_t> vertex_index(const JsonValue& p, std::string_view key) {
  const JsonValue* v = p.find(key);
  const auto u = v != nullptr ? v->as_u64() : std::nullopt;
  if (!u) return std::nullopt;
  return static_cast<std::size_t>(*u);
}

// A width key: a number clamped at 0, or nothing when missing or no number.
std::optional<double> width_key(const JsonValue& p, std::string_view key) {
  const JsonValue* v = p.find(key);
  const auto w = v != nullptr ? v->as_f64() : std::nullopt;
  if (!w) return std::nullopt;
  return std::max(*w, 0.0);
}

// One open piece of the broken polyline: its last vertex ends the line.
doc::LwPolyline piece_of(const doc::LwPolyline& pl, std::vector<PolyVertex> vs) {
  // Needs a vertex list that is not empty, as back() is used at once; the runs built in break_poly
  // have at least two vertices. The closed flag is not among the fields copied over.
  doc::LwPolyline out;
  out.vertices = std::move(vs);
  // Bulge and widths describe the segment that leaves a vertex, and the last vertex of an open
  // piece has none.
  out.vertices.back().bulge = 0;
  out.vertices.back().start_width = out.vertices.back().end_width = 0;
  out.const_width = pl.const_width;
  out.elevation = pl.elevation;
  out.plinegen = pl.plinegen;
  return out;
}

}  // namespace

// Removes the vertices strictly between the two marks, given in either order, and makes the
// joining segment straight. With six vertices, marks 4 and 1 erase 2 and 3. Equal or adjacent
// marks erase nothing and only flatten the segment after the lower one.
std::expected<void, EngineError> straighten(std::vector<PolyVertex>& vertices, std::size_t a, std::size_t b) {
  const std::size_t n = vertices.size();
  if (a >= n || b >= n) return std::unexpected(vertex_out_of_range());
  const std::size_t lo = std::min(a, b);
  const std::size_t hi = std::max(a, b);
  if (hi > lo + 1) {
    vertices.erase(vertices.begin() + static_cast<std::ptrdiff_t>(lo + 1),
                   vertices.begin() + static_cast<std::ptrdiff_t>(hi));
  }
  vertices[lo].bulge = 0;
  return {};
}

// Removes the stretch between the two marks. The first remaining piece keeps the handle h and a
// second one becomes a new entity, so references to h stay valid. The refusals come before the
// first write.
std::expected<std::vector<doc::Handle>, EngineError> break_poly(Session& s, doc::Handle h, const doc::LwPolyline& pl,
                                                               std::size_t a, std::size_t b) {
  if (curves::is_locked(s, h)) return std::unexpected(reshape::other("The object is on a locked layer."));
  const std::size_t n = pl.vertices.size();
  if (a >= n || b >= n) return std::unexpected(vertex_out_of_range());
  const std::size_t lo = std::min(a, b);
  const std::size_t hi = std::max(a, b);
  const auto& v = pl.vertices;
  std::vector<doc::LwPolyline> pieces;
  if (pl.closed) {
    // A closed polyline gives one open piece that runs from the higher mark through the seam to
    // the lower one. With five vertices and marks 1 and 3 it is 3, 4, 0, 1. Equal marks at 2 give
    // 2, 3, 4, 0, 1, 2, which opens the loop there and loses no segment.
    std::vector<PolyVertex> run(v.begin() + static_cast<std::ptrdiff_t>(hi), v.end());
    run.insert(run.end(), v.begin(), v.begin() + static_cast<std::ptrdiff_t>(lo + 1));
    pieces.push_back(piece_of(pl, std::move(run)));
  } else {
    if (a == b && (a == 0 || a + 1 == n)) {
      return std::unexpected(reshape::other("Cannot break a polyline at its end vertex."));
    }
    // A side is kept only if it has at least two vertices, since one point makes no line. With six
    // vertices, marks 2 and 4 leave 0 to 2 and 4 to 5, while marks 2 and 5 leave only the first.
    if (lo >= 1) pieces.push_back(piece_of(pl, {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(lo + 1)}));
    if (n - hi >= 2) pieces.push_back(piece_of(pl, {v.begin() + static_cast<std::ptrdiff_t>(hi), v.end()}));
  }
  // Happens when the marks are the two ends of an open polyline.
  if (pieces.empty()) return std::unexpected(reshape::other("Breaking there would remove the whole polyline."));
  auto e = curves::entity(s, h);
  if (!e) return std::unexpected(e.error());
  // Looked up before the first write, so that a new piece goes into the same space as the
  // original.
  const auto space = s.drawing() != nullptr ? s.drawing()->space_of(h) : std::nullopt;
  if (!space) return std::unexpected(reshape::other("No such object."));
  // A failure part way (no handle left for a piece) puts the drawing back,
  // so a refused Break never leaves a shortened polyline behind.
  const SharedDrawing start = s.state()->drawing;
  auto undo_partial = [&] {
    if (auto st = s.state_mut()) (*st)->drawing = start;
  };
  if (auto ok = reshape::set_kind(s, h, std::move(pieces.front())); !ok) {
    undo_partial();
    return std::unexpected(ok.error());
  }
  // h comes first in the result, and PEDIT's undo record relies on that when it skips the first
  // handle.
  std::vector<doc::Handle> out{h};
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    auto nh = reshape::push_entity(s, *space, e->common, std::move(pieces[i]));
    if (!nh) {
      undo_partial();
      return std::unexpected(nh.error());
    }
    out.push_back(*nh);
  }
  return out;
}

// Changes pl in place and returns an empty optional, except for break, which writes to the drawing
// itself and returns the handles of its pieces. The caller can tell from this whether pl still has
// to be written back.
std::expected<std::optional<std::vector<doc::Handle>>, EngineError> vertex_action(Session& s, doc::Handle h,
                                                                                  doc::LwPolyline& pl,
                                                                                  const JsonValue& p) {
  const auto index = vertex_index(p, "index");
  if (!index) return std::unexpected(bad("pedit", "`index` is required"));
  auto& v = pl.vertices;
  if (*index >= v.size()) return std::unexpected(vertex_out_of_range());
  const std::size_t i = *index;
  const std::string_view action = str_param(p, "action").value_or("move");
  // Without index2 the action concerns one vertex: straighten flattens the segment after it and
  // break splits there.
  const std::size_t i2 = vertex_index(p, "index2").value_or(i);
  if (action == "move") {
    auto to = point_req("pedit", p, "to");
    if (!to) return std::unexpected(to.error());
    v[i].p = *to;
  } else if (action == "insert") {
    auto to = point_req("pedit", p, "to");
    if (!to) return std::unexpected(to.error());
    // Tested before inserting, so 19999 vertices may grow to 20000 and no further.
    if (v.size() >= kVertexCap) return std::unexpected(bad("pedit", "too many vertices"));
    // The old arc no longer fits once its segment is split, so both halves become straight. After
    // the last vertex of an open polyline, the new one extends the line.
    v[i].bulge = 0;
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(i + 1), PolyVertex{*to, 0, 0, 0});
  } else if (action == "straighten") {
    if (auto ok = straighten(v, i, i2); !ok) return std::unexpected(ok.error());
  } else if (action == "width") {
    // A missing start width counts as 0 and a missing end width follows the start: startWidth 2
    // alone gives 2 and 2, endWidth 3 alone gives 0 and 3.
    const double sw = width_key(p, "startWidth").value_or(0);
    v[i].start_width = sw;
    v[i].end_width = width_key(p, "endWidth").value_or(sw);
  } else if (action == "regen") {
    // Written back unchanged.
  } else if (action == "break") {
    auto hs = break_poly(s, h, pl, i, i2);
    if (!hs) return std::unexpected(hs.error());
    return std::optional(std::move(*hs));
  } else {
    return std::unexpected(bad("pedit", "action must be move, insert, straighten, break, width or regen"));
  }
  return std::optional<std::vector<doc::Handle>>();
}

}  // namespace kavrel::commands::pedit_vertex
