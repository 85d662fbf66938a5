// QDIM: gathering the points and circles of the chosen objects, the point
// edits, the plans of the six arrangements, the scripted run and its machine.
//
// Call flow of QDimM:
//   begin (PICKFIRST selection?) ─► select ─► position ─► run ─► Done
//   position ─Edit─► remove ⇄ add ─► position;  ─datumPoint─► datum ─► position
#include "commands/annotate/qdim/qdim.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_map>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"
#include "commands/annotate/annotate.hpp"
#include "commands/select_feed.hpp"
#include "doc/drawing.hpp"
#include "doc/prims.hpp"
#include "doc/styles.hpp"
#include "engine/assoc.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::qdim {

namespace {

constexpr std::string_view kId = "qdim";
// Indexed by Mode: parse_mode and mode_word convert between position and enum value, so the order
// must follow the enum. The first letters all differ, which is what lets one letter stand for a
// word.
constexpr std::string_view kWords[] = {"continuous", "staggered", "baseline", "ordinate", "radius", "diameter"};
// Same order as kWords, since the prompt picks its default with the value of mode_.
constexpr std::string_view kKeywords[] = {"Continuous", "Staggered", "Baseline", "Ordinate", "Radius", "Diameter"};
// Unit vector at 45 degrees, the direction used when the picked point gives none.
constexpr Vec2 kDiagonal{0.7071067811865476, 0.7071067811865475};

// Ascending with NaN last, so a bad coordinate cannot break the sort.
bool before(double a, double b) {
  // Two NaN values count as equal, because this test answers false whichever comes first. That
  // keeps the strict weak ordering std::stable_sort requires.
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

// Looks in model space first and then in each layout. A handle found in neither gives an empty
// reference, which geometry() skips.
const doc::EntityRef find_entity(const doc::Drawing& d, doc::Handle h) {
  if (doc::EntityRef e = d.model->get(h)) return e;
  for (const doc::Layout& l : *d.layouts) {
    if (doc::EntityRef e = l.entities.get(h)) return e;
  }
  return {};
}

// [SECTION] Removal through a grid of tolerance-sized cells

struct CellKey {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const CellKey&) const = default;
};

// The multiplications are unsigned, so negative cell numbers wrap in a defined way. Equal keys
// give equal hashes, as the map requires.
struct CellHash {
  std::size_t operator()(const CellKey& k) const noexcept {
    const auto a = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
    const auto b = static_cast<std::uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(a ^ (b >> 1) ^ (b << 7));
  }
};

// Maps each cell to the indices of the points in it. The points stay in the caller's vector, so
// once the grid is built that vector may change only through remove(), or the indices go stale.
// With cells as wide as the tolerance, any point within it lies in the cell of p or one of the
// eight around it.
class PointGrid {
 public:
  PointGrid(const std::vector<Vec2>& points, double cell) : cell_(cell) {
    cells_.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) cells_[key(points[i])].push_back(i);
  }

  CellKey key(Vec2 p) const {
    // Floor and not truncation, so the cells on both sides of zero are equally wide: with a cell
    // of 0.5, x = -0.2 falls in cell -1 and x = 0.2 in cell 0. A plain cast of a quotient beyond
    // the integer range would be undefined.
    return {saturating_cast<std::int64_t>(std::floor(p.x / cell_)), saturating_cast<std::int64_t>(std::floor(p.y / cell_))};
  }

  // As `nearest`, over the cells around p only.
  std::optional<std::size_t> nearest(const std::vector<Vec2>& points, Vec2 p, double tol) const {
    const CellKey c = key(p);
    std::optional<std::size_t> best;
    double best_d = 0;
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        // At the ends of the range sat_add can name the same cell twice; the second visit finds
        // nothing better, so the result stands.
        const auto it = cells_.find({sat_add(c.x, dx), sat_add(c.y, dy)});
        if (it == cells_.end()) continue;
        for (const std::size_t i : it->second) {
          const double d = std::hypot(points[i].x - p.x, points[i].y - p.y);
          // Written as a negation so that a NaN distance is passed over.
          if (!(d <= tol)) continue;
          // Cells are not visited in index order, so a tie has to be settled for the lowest index
          // here. The linear nearest() gets the same result from its scan order.
          if (!best || d < best_d || (d == best_d && i < *best)) {
            best = i;
            best_d = d;
          }
        }
      }
    }
    return best;
  }

  // Takes point i out; the last point moves into its place.
  void remove(std::vector<Vec2>& points, std::size_t i) {
    // The order of steps matters. The key must come from points[i] before that slot is
    // overwritten, and the last point is renumbered while it still stands at the end. Removing
    // index 1 of 4 drops entry 1, renames entry 3 to 1 and shortens the vector to 3. The original
    // order of the points is not kept.
    drop(key(points[i]), i);
    const std::size_t last = points.size() - 1;
    if (i != last) {
      auto& v = cells_[key(points[last])];
      std::replace(v.begin(), v.end(), last, i);
      points[i] = points[last];
    }
    points.pop_back();
  }

 private:
  static std::int64_t sat_add(std::int64_t a, std::int64_t d) {
    // Stops at the ends of the range, where signed overflow would be undefined. The offset is -1,
    // 0 or 1.
    if (d > 0 && a == INT64_MAX) return a;
    if (d < 0 && a == INT64_MIN) return a;
    return a + d;
  }

  void drop(CellKey k, std::size_t i) {
    auto it = cells_.find(k);
    if (it == cells_.end()) return;
    std::erase(it->second, i);
    if (it->second.empty()) cells_.erase(it);
  }

  // Edge length of a cell. The stored keys depend on it, so it must stay as built.
  double cell_;
  std::unordered_map<CellKey, std::vector<std::size_t>, CellHash> cells_;
};

// [SECTION] Plans

double row_spacing(const Session& s) {
  // Distance between stacked dimension lines: the baseline spacing of the current style, with the
  // drawing's overrides on top, times the scale. A spacing of 0.38 at scale 2 gives 0.76. Without
  // a drawing, or when the product is not finite and positive, it is 0.38.
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return 0.38;
  const doc::DimStyle* found = d->dim_style(annotate::style(s));
  doc::DimOverrides ov;
  for (const JsonMember& m : d->dim_overrides()) ov.emplace(m.key, m.value);
  const doc::DimStyle st = (found != nullptr ? *found : doc::DimStyle{}).with_overrides(ov);
  double scale = 1;
  // The style's own scale wins when it is finite and positive; then DIMSCALE from the header under
  // the same test; otherwise 1.
  if (std::isfinite(st.scale) && st.scale > 0) {
    scale = st.scale;
  } else if (const double h = d->header->f64("DIMSCALE", 0); std::isfinite(h) && h > 0) {
    scale = h;
  }
  const double sp = st.baseline_spacing * scale;
  return std::isfinite(sp) && sp > 0 ? sp : 0.38;
}

JsonValue point_json(Vec2 p) { return JsonArray{JsonValue(p.x), JsonValue(p.y)}; }

}  // namespace

// Takes the full word or its first letter in any ASCII case, with blanks around it: "Baseline" and
// " b " both give index 2. The machine's arrangement keywords are read here too.
std::optional<Mode> parse_mode(std::string_view text) {
  const std::string t = ascii_lowercase(trim_white_space(text));
  for (std::size_t i = 0; i < std::size(kWords); ++i) {
    if (t == kWords[i] || (t.size() == 1 && t[0] == kWords[i][0])) return static_cast<Mode>(i);
  }
  return std::nullopt;
}

std::string_view mode_word(Mode m) { return kWords[static_cast<std::size_t>(m)]; }

// Gathers both ends of line and arc segments, circle centres and point objects. Arcs and circles
// are also listed in `circles`, which radius and diameter plans use. Repeated points are kept, so
// two lines that share a corner give it twice; plan() thins them out later. Handles that are not
// found are skipped.
std::expected<Gathered, EngineError> geometry(const Session& s, std::span<const doc::Handle> handles) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  Gathered g;
  // False means the limit has been passed; the callers then give up the whole gathering instead of
  // returning part of it.
  auto add = [&](Vec2 p) -> bool {
    g.points.push_back(p);
    return g.points.size() <= kMaxGathered;
  };
  const auto too_many = [] { return bad(kId, "at most " + std::to_string(kMaxObjects) + " distinct points per call"); };
  for (const doc::Handle h : handles) {
    const doc::EntityRef e = find_entity(*d, h);
    if (!e) continue;
    for (const doc::Prim& p : doc::prims(e->kind)) {
      if (const auto* sg = std::get_if<doc::Prim::Seg>(&p.v)) {
        if (const geom::DirectedArc* a = sg->seg.arc()) {
          if (!add(a->arc.start_point()) || !add(a->arc.end_point())) return std::unexpected(too_many());
          g.circles.push_back({a->arc.center, a->arc.radius});
        } else {
          if (!add(sg->seg.start()) || !add(sg->seg.end())) return std::unexpected(too_many());
        }
      } else if (const auto* c = std::get_if<doc::Prim::Circle>(&p.v)) {
        if (!add(c->center)) return std::unexpected(too_many());
        g.circles.push_back({c->center, c->radius});
      } else if (const auto* pt = std::get_if<doc::Prim::Point>(&p.v)) {
        if (!add(pt->p)) return std::unexpected(too_many());
      }
    }
  }
  return g;
}

std::optional<std::size_t> nearest(std::span<const Vec2> points, Vec2 p, double tolerance) {
  std::optional<std::size_t> best;
  double best_d = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double d = std::hypot(points[i].x - p.x, points[i].y - p.y);
    if (!(d <= tolerance)) continue;
    // The strict comparison keeps the first of several points at the same distance.
    if (!best || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

void remove_points(std::vector<Vec2>& points, std::span<const Vec2> removals, double tolerance) {
  if (removals.empty() || points.empty()) return;
  // A tolerance of 0 cannot be a cell width, so unit cells are used then. The distance test still
  // gets the real tolerance, so 0 removes exact hits only.
  const double cell = tolerance > 0 && std::isfinite(tolerance) ? tolerance : 1.0;
  PointGrid grid(points, cell);
  for (const Vec2 r : removals) {
    // Repeats until nothing is left within the tolerance, so all copies of a point go. Two lines
    // that meet at (5, 0) give that point twice; taking out one copy would leave the other to be
    // dimensioned.
    while (!points.empty()) {
      const auto i = grid.nearest(points, r, tolerance);
      if (!i) break;
      grid.remove(points, *i);
    }
  }
}

// Computes the dimensions without adding them to the drawing, which lets run() and the preview
// share it. Radius and diameter look only at the circles; the other arrangements sort the points
// along the measured axis first. The datum is the origin for ordinates and picks the base point
// for baseline; the rest ignore it.
std::expected<std::vector<doc::EntityKind>, EngineError> plan(const Session& s, std::span<const Vec2> points,
                                                              std::span<const Circle> circles, Mode mode,
                                                              Vertical vertical, Vec2 at, std::optional<Vec2> datum) {
  std::vector<doc::EntityKind> out;
  // The style and header overrides are read once for the whole plan.
  const doc::Dimension proto = annotate::make_dim(s, doc::DimKind{}, "", {});
  // The points mean different things by kind. Linear: defpt places the dimension line, p13 and p14
  // are measured. Ordinate: origin, feature and leader end. Radius: centre in defpt, p15 on the
  // circle. Diameter: defpt and p15 at opposite ends.
  auto make = [&](doc::DimKind kind, Vec2 defpt, Vec2 p13, Vec2 p14, Vec2 p15) {
    doc::Dimension d = proto;
    d.kind = kind;
    d.defpt = {defpt.x, defpt.y, 0};
    d.p13 = {p13.x, p13.y, 0};
    d.p14 = {p14.x, p14.y, 0};
    d.p15 = {p15.x, p15.y, 0};
    return doc::EntityKind(std::move(d));
  };
  if (mode == Mode::Radius || mode == Mode::Diameter) {
    if (circles.empty()) return std::unexpected(bad(kId, "select circles or arcs for radius or diameter dimensions"));
    const std::size_t n = std::min(circles.size(), kMaxCircles);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const Circle& c = circles[i];
      const Vec2 d = at - c.center;
      // A picked point on the centre gives no direction, so the diagonal is used. For centre (0,
      // 0), radius 5 and a pick at (10, 0), u is (1, 0) and p15 is (5, 0); a diameter then has its
      // other end at (-5, 0).
      Vec2 u = d.length() > 1e-9 ? d / d.length() : kDiagonal;
      if (!u.is_finite() || (u.x == 0 && u.y == 0)) u = kDiagonal;
      const Vec2 p15 = c.center + u * c.radius;
      if (mode == Mode::Radius) {
        out.push_back(make(doc::DimKind{doc::DimKind::Radius{}}, c.center, {}, {}, p15));
      } else {
        out.push_back(make(doc::DimKind{doc::DimKind::Diameter{}}, c.center - u * c.radius, {}, {}, p15));
      }
    }
    return out;
  }
  // The extents start inside out, and points that are not finite are left out. If none is finite,
  // minx stays above maxx, which the test for `centre` below relies on.
  double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
  for (const Vec2 p : points) {
    if (!p.is_finite()) continue;
    minx = std::min(minx, p.x);
    maxx = std::max(maxx, p.x);
    miny = std::min(miny, p.y);
    maxy = std::max(maxy, p.y);
  }
  // Auto measures vertically only when the position lies left or right of the points and between
  // their bottom and top. For extents (0, 0) to (10, 5), (12, 3) gives vertical dimensions and
  // (12, 8) horizontal ones, as does a position inside.
  const bool vert = vertical == Vertical::Auto ? ((at.x < minx || at.x > maxx) && miny <= at.y && at.y <= maxy)
                                               : vertical == Vertical::Yes;
  auto axis = [&](Vec2 p) { return vert ? p.y : p.x; };
  std::vector<Vec2> sorted(points.begin(), points.end());
  // Stable, so among points with the same coordinate the one gathered first comes first and is the
  // one kept below.
  std::stable_sort(sorted.begin(), sorted.end(), [&](Vec2 a, Vec2 b) { return before(axis(a), axis(b)); });
  std::vector<Vec2> kept;
  kept.reserve(sorted.size());
  for (const Vec2 p : sorted) {
    // Points level on the measured axis would give a dimension of length zero. Measured
    // horizontally, (0, 0), (0, 5) and (10, 0) leave (0, 0) and (10, 0).
    if (!kept.empty() && std::fabs(axis(p) - axis(kept.back())) < 1e-9) continue;
    kept.push_back(p);
  }
  if (mode == Mode::Ordinate) {
    if (kept.empty()) return std::unexpected(bad(kId, "select objects with points to dimension"));
    const Vec2 origin = datum.value_or(Vec2{0, 0});
    out.reserve(kept.size());
    for (const Vec2 p : kept) {
      // Each leader runs straight along one axis and the ends line up at the picked position: for
      // vertical, the feature (2, 3) with `at` at x = 12 ends at (12, 3) and shows its Y.
      const Vec2 end = vert ? Vec2{at.x, p.y} : Vec2{p.x, at.y};
      out.push_back(make(doc::DimKind{doc::DimKind::Ordinate{!vert}}, origin, p, end, {}));
    }
    return out;
  }
  // Counted after thinning, so points that differ only across the measured axis are refused as
  // well.
  if (kept.size() < 2) return std::unexpected(bad(kId, "select objects with at least two distinct points"));
  const double sp = row_spacing(s);
  const Vec2 centre = minx <= maxx ? Vec2{(minx + maxx) / 2, (miny + maxy) / 2} : Vec2{0, 0};
  // Rows stack away from the middle of the points, on the side of the picked position. With the
  // centre at y = 2, `at` at y = 8 and a spacing of 0.38, rows 0, 1 and 2 lie at 8, 8.38 and 8.76.
  const Vec2 dir = vert ? Vec2{centre.x <= at.x ? 1.0 : -1.0, 0} : Vec2{0, centre.y <= at.y ? 1.0 : -1.0};
  const doc::DimKind kind{doc::DimKind::Linear{vert ? 1.5707963267948966 : 0.0}};
  auto linear = [&](Vec2 a, Vec2 b, std::size_t k) {
    out.push_back(make(kind, at + dir * (sp * static_cast<double>(k)), a, b, {}));
  };
  const std::size_t n = kept.size();
  if (mode == Mode::Continuous) {
    for (std::size_t i = 0; i + 1 < n; ++i) linear(kept[i], kept[i + 1], 0);
  } else if (mode == Mode::Staggered) {
    std::size_t k = 0;
    // Pairs from the middle outwards, so the shortest dimension gets the nearest row. Five points
    // give (1, 3) in row 0 and (0, 4) in row 1, and the middle one has no pair. Testing before the
    // decrement lets the unsigned index stop at 0.
    for (std::size_t i = n / 2; i-- > 0;) linear(kept[i], kept[n - 1 - i], k++);
  } else {
    // Without a datum the base is the first point along the axis; with one it is the kept point
    // closest to it in the plane.
    std::size_t base = 0;
    if (datum) {
      std::optional<double> best;
      for (std::size_t i = 0; i < n; ++i) {
        const double d = std::hypot(kept[i].x - datum->x, kept[i].y - datum->y);
        if (!best || before(d, *best)) {
          best = d;
          base = i;
        }
      }
    }
    const Vec2 b = kept[base];
    std::vector<Vec2> others;
    for (const Vec2 p : kept) {
      if (std::fabs(axis(p) - axis(b)) > 1e-9) others.push_back(p);
    }
    // Nearest first, so longer dimensions lie further out. With the base at 5 and others at 0, 7
    // and 12, the distances 5, 2 and 7 put 7 in row 0, 0 in row 1 and 12 in row 2.
    std::stable_sort(others.begin(), others.end(), [&](Vec2 p, Vec2 q) {
      return before(std::fabs(axis(p) - axis(b)), std::fabs(axis(q) - axis(b)));
    });
    for (std::size_t k = 0; k < others.size(); ++k) linear(b, others[k], k);
  }
  return out;
}

namespace {

// Points of an array when every element is one, at most kMaxEdits used.
std::vector<Vec2> edit_points(const JsonValue& params, std::string_view key) {
  const JsonValue* v = params.is_object() ? params.find(key) : nullptr;
  if (v == nullptr || v->if_array() == nullptr) return {};
  std::vector<Vec2> out;
  for (const JsonValue& e : *v->if_array()) {
    const auto p = point_value(e);
    if (!p) return {};
    // Elements past the limit are still read, so a malformed one there empties the list too.
    if (out.size() < kMaxEdits) out.push_back(*p);
  }
  return out;
}

// Names the definition points that lie on the measured objects, for the association lookup. The
// line position, the ordinate origin and the leader end are left out because they need not touch
// any object.
std::vector<std::pair<std::string, Vec2>> assoc_points(const doc::Dimension& d) {
  using K = doc::DimKind;
  if (std::holds_alternative<K::Radius>(d.kind.v) || std::holds_alternative<K::Diameter>(d.kind.v)) {
    return {{"p15", d.p15.xy()}};
  }
  if (std::holds_alternative<K::Ordinate>(d.kind.v)) return {{"p13", d.p13.xy()}};
  return {{"p13", d.p13.xy()}, {"p14", d.p14.xy()}};
}

}  // namespace

// Carries out the command for scripts and for the machine's go() alike. Parameters are checked and
// the plan is complete before the first entity is added, so an error up to there leaves the
// drawing unchanged.
std::expected<JsonValue, EngineError> run(Session& s, const JsonValue& params) {
  auto hs = targets(s, params);
  if (!hs) return std::unexpected(hs.error());
  if (hs->size() > kMaxObjects) {
    return std::unexpected(bad(kId, "at most " + std::to_string(kMaxObjects) + " objects per call"));
  }
  auto at = point_req(kId, params, "at");
  if (!at) return std::unexpected(at.error());
  Mode mode = Mode::Continuous;
  if (const auto m = str_param(params, "mode")) {
    const auto parsed = parse_mode(*m);
    if (!parsed) {
      return std::unexpected(bad(kId, "unknown mode `" + std::string(*m) +
                                          "` (continuous, staggered, baseline, ordinate, radius, diameter)"));
    }
    mode = *parsed;
  }
  Vertical vertical = Vertical::Auto;
  if (const JsonValue* v = params.is_object() ? params.find("vertical") : nullptr; v != nullptr && v->if_bool()) {
    vertical = *v->if_bool() ? Vertical::Yes : Vertical::No;
  }
  const std::optional<Vec2> datum = point_param(params, "datum");
  auto g = geometry(s, *hs);
  if (!g) return std::unexpected(g.error());
  const std::vector<Vec2> adds = edit_points(params, "add");
  // Added points go in before the removals are applied, so a removal can also take out an added
  // point.
  g->points.insert(g->points.end(), adds.begin(), adds.end());
  // The default grows with the distance from the origin, as the rounding of coordinates does: at
  // (1000, 0) it is about 0.001. A given tolerance replaces it only when finite and not negative.
  double tol = (at->length() + 1) * 1e-6;
  if (const JsonValue* t = params.is_object() ? params.find("tolerance") : nullptr; t != nullptr && t->if_number()) {
    const double v = t->if_number()->as_f64();
    if (std::isfinite(v) && v >= 0) tol = v;
  }
  remove_points(g->points, edit_points(params, "remove"), tol);
  auto planned = plan(s, g->points, g->circles, mode, vertical, *at, datum);
  if (!planned) return std::unexpected(planned.error());
  std::optional<assoc::SnapIndex> index;
  // One index serves the whole batch and is built only when associations are on. The drawing can
  // be dereferenced here because geometry() has already failed without one.
  if (!planned->empty() && annotate::assoc_enabled(s)) index.emplace(*s.drawing(), s.space());
  JsonArray handles;
  handles.reserve(planned->size());
  for (doc::EntityKind& k : *planned) {
    if (auto* d = k.get_if<doc::Dimension>(); d != nullptr && index) d->assoc = index->auto_assoc(assoc_points(*d));
    auto h = s.add_entity(std::move(k));
    if (!h) return std::unexpected(h.error());
    // Set on each pass, so it ends up naming the last dimension added.
    s.last_dimension = *h;
    handles.emplace_back(h->hex());
  }
  return JsonObject::ordered({{"handles", std::move(handles)}});
}

// [SECTION] The machine

namespace {

// Selection runs until phase_.done; after that state_ names the open question. Edits are not
// applied as they arrive: mode, datum, added and removed points are collected, and both the
// preview and go() replay them on freshly gathered geometry. go() passes them to run() as JSON, so
// typed and scripted use follow the same path.
class QDimM final : public Interactive {
 public:
  enum class State : std::uint8_t { Position, Datum, Remove, Add, Settings };

  std::string name() const override { return "QDIM"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    std::vector<doc::Handle> sel = s.selection();
    // With PICKFIRST on, objects selected before the command are taken as they are; marking the
    // phase done makes the position question the first one.
    if (!sel.empty() && s.settings.pickfirst) {
      s.remember_selection(sel);
      handles_ = std::move(sel);
      phase_.done = true;
    }
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override {
    if (!phase_.done) {
      Prompt p = phase_.prompt();
      if (!phase_.remove) p.text = "Select geometry to dimension";
      return p;
    }
    switch (state_) {
      case State::Position:
        return Prompt::ask("Specify dimension line position", annotate::accept_point_enter())
            .kw({"Continuous", "Staggered", "Baseline", "Ordinate", "Radius", "Diameter", "datumPoint", "Edit",
                 "seTtings"})
            .with_default(kKeywords[static_cast<std::size_t>(mode_)]);
      case State::Datum:
        return Prompt::ask("Select new datum point", annotate::accept_point_enter());
      case State::Remove:
        return Prompt::ask("Indicate dimension point to remove", annotate::accept_point_enter())
            .kw({"Add", "eXit"})
            .with_default("eXit");
      case State::Add:
        return Prompt::ask("Indicate dimension point to add", annotate::accept_point_enter())
            .kw({"Remove", "eXit"})
            .with_default("eXit");
      case State::Settings: {
        Accept a;
        a.text = true;
        a.enter = true;
        return Prompt::ask("Associative dimension priority", a).kw({"Endpoint", "Intersection"}).with_default("Endpoint");
      }
    }
    return Prompt::ask("", {});
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (!phase_.done) {
      Selected picked = feed_select(phase_, s, in, /*nothing=*/Step::Done);
      // An answer here is the step to return, and the handles are taken only when there is none.
      // With nothing selected the command ends as done.
      if (picked.answer) return *picked.answer;
      handles_ = std::move(picked.handles);
      phase_.done = true;
      return Step::Continue;
    }
    const auto* pt = in.as<Input::Point>();
    const auto* kw = in.as<Input::Keyword>();
    const bool cancel = in.is<Input::Cancel>();
    switch (state_) {
      case State::Position:
        if (pt != nullptr) return go(s, pt->p);
        if (kw != nullptr) {
          if (kw->word == "Edit") {
            state_ = State::Remove;
          } else if (kw->word == "seTtings") {
            state_ = State::Settings;
          } else if (kw->word == "datumPoint") {
            state_ = State::Datum;
          } else if (const auto m = parse_mode(kw->word)) {
            mode_ = *m;
          }
          return Step::Continue;
        }
        if (in.is<Input::Enter>() || cancel) return Step::Cancelled;
        return Step::Continue;
      case State::Datum:
        if (pt != nullptr) {
          datum_ = pt->p;
          state_ = State::Position;
        }
        if (in.is<Input::Enter>() || cancel) return Step::Cancelled;
        return Step::Continue;
      case State::Remove:
      case State::Add:
        if (cancel) return Step::Cancelled;
        if (pt != nullptr) {
          if (state_ == State::Add) {
            adds_.push_back(pt->p);
          } else {
            removes_.push_back(pt->p);
            // The reach of a pick is the pickbox, at least one pixel, in drawing units: 0.1 units
            // per pixel and a pickbox of 3 give 0.3. One tolerance serves all removals, so the
            // largest is kept; otherwise a pick made zoomed out could miss its point after zooming
            // in.
            tolerance_ = std::max(tolerance_, s.pixel_size() * std::max(s.settings.pickbox, 1.0));
          }
          return Step::Continue;
        }
        // Each of the two edit states offers the other as a keyword; any other keyword, or Enter,
        // goes back to the position question with the edits kept.
        if (kw != nullptr && kw->word == (state_ == State::Add ? "Remove" : "Add")) {
          state_ = state_ == State::Add ? State::Remove : State::Add;
        } else if (kw != nullptr || in.is<Input::Enter>()) {
          state_ = State::Position;
        }
        return Step::Continue;
      case State::Settings:
        if (cancel) return Step::Cancelled;
        if (kw != nullptr || in.is<Input::Text>() || in.is<Input::Enter>()) state_ = State::Position;
        return Step::Continue;
    }
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session& s, Vec2 c) const override {
    // Everything is worked out again on each call, so large selections get no preview; the point
    // limit below guards against few objects with many points.
    if (!phase_.done || state_ != State::Position || handles_.size() > kPreviewObjects) return {};
    auto g = geometry(s, handles_);
    if (!g || g->points.size() > kPreviewPoints) return {};
    g->points.insert(g->points.end(), adds_.begin(), adds_.end());
    remove_points(g->points, removes_, tolerance_);
    // Auto matches the final run, because params() sends no `vertical` key.
    auto p = plan(s, g->points, g->circles, mode_, Vertical::Auto, c, datum_);
    return p ? std::move(*p) : std::vector<doc::EntityKind>{};
  }

 private:
  // The keys must match those run() reads. The tolerance is sent each time and so replaces run()'s
  // own default; the datum is sent only when one was picked, since its absence has a meaning in
  // plan().
  JsonValue params(Vec2 at) const {
    JsonArray hs, adds, removes;
    for (const doc::Handle h : handles_) hs.emplace_back(h.hex());
    for (const Vec2 p : adds_) adds.push_back(point_json(p));
    for (const Vec2 p : removes_) removes.push_back(point_json(p));
    JsonObject o;
    o.set("handles", std::move(hs));
    o.set("at", point_json(at));
    o.set("mode", std::string(mode_word(mode_)));
    o.set("add", std::move(adds));
    o.set("remove", std::move(removes));
    o.set("tolerance", JsonValue(tolerance_));
    if (datum_) o.set("datum", point_json(*datum_));
    return o;
  }

  std::expected<Step, EngineError> go(Session& s, Vec2 at) {
    auto r = run(s, params(at));
    if (!r) return std::unexpected(r.error());
    const JsonValue* hs = r->find("handles");
    const std::size_t n = hs != nullptr && hs->if_array() != nullptr ? hs->if_array()->size() : 0;
    s.echo(std::to_string(n) + " dimension(s) created.");
    // Reached only on success, so after an error the selection is still there.
    s.set_selection({});
    return Step::Done;
  }

  // No value means the drawing origin for ordinates and the first point for baseline.
  std::optional<Vec2> datum_;
  SelectPhase phase_;
  std::vector<doc::Handle> handles_;
  std::vector<Vec2> adds_;
  std::vector<Vec2> removes_;
  // Starts small and only grows, with each removal picked.
  double tolerance_ = 1e-6;
  State state_ = State::Position;
  Mode mode_ = Mode::Continuous;
};

}  // namespace

std::expected<std::unique_ptr<Interactive>, EngineError> make_qdim(const Session&) {
  return std::make_unique<QDimM>();
}

}  // namespace kavrel::commands::qdim
