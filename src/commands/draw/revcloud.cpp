// REVCLOUD: revision clouds, closed polylines of equal bulged arcs along a
// rectangle, a polygon, a freehand path or the outline of a closed object
// (which the cloud then replaces). REVCLOUDARCLEN remembers the arc length.
//
// Call flow: begin (settings line) ─► first point | option ─► points ─►
//   finish (rectangle: second corner; else Enter) ─► Done
//   Object ─► pick ─► convert ─► Done
#include <algorithm>
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"
#include "commands/draw/draw.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"
#include "geom/spline.hpp"
#include "geom/tol.hpp"

namespace kavrel::commands::draw {

namespace {

using geom::Vec2;

// Turns a boundary of points into a closed polyline of equally bulged arcs, either through an
// interactive machine or from one JSON request. Both ways lead through cloud_vertices, which
// cleans and orients the boundary and spaces the arc ends, and cloud_kind, which wraps the result
// as an entity. The boundary comes from picked points, JSON arrays or object_outline; in the last
// case the lock test has to come before replace_with_cloud, which deletes the source. The machine
// keeps its points, arc length and question flags between calls, and prompt and input test those
// flags in the same order.
enum class CloudMode : std::uint8_t { Rectangular, Polygonal, Freehand };

// Limit on boundary points. A JSON array or an outline may hold exactly 20000, while the machine
// tries to finish as soon as point 20001 is picked.
constexpr std::size_t kMaxCloud = 20000;

// std::round takes halves away from zero whatever the rounding mode, so an edge of 2.5 spacings
// gets 3 arcs.
double round_half_away(double v) { return std::round(v); }

// The arc length a new cloud starts with: REVCLOUDARCLEN, else 15 in a
// metric drawing and 0.5 otherwise; at least 1e-6.
double start_arc_length(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return 0.5;
  // NaN stands for "not set", so an absent variable and a non-finite stored one take the same
  // fallback through MEASUREMENT.
  double a = d->header->f64("REVCLOUDARCLEN", std::numeric_limits<double>::quiet_NaN());
  if (!std::isfinite(a)) a = d->header->i64("MEASUREMENT", 0) == 1 ? 15.0 : 0.5;
  return std::isnan(a) ? 1e-6 : std::max(a, 1e-6);
}

// The cloud's vertices along a boundary: per edge (every corner kept) or
// uniformly spaced along the whole path; none without an enclosed area.
std::optional<std::vector<geom::PolyVertex>> cloud_vertices(std::span<const Vec2> points, bool per_edge, bool reverse,
                                                            double arc) {
  // Non-finite points are dropped, and so is a point within 1e-9 of the last one kept. No
  // zero-length edge then reaches the spacing code below.
  std::vector<Vec2> p;
  for (const Vec2 q : points) {
    if (q.is_finite() && (p.empty() || q.dist(p.back()) > 1e-9)) p.push_back(q);
  }
  if (p.size() < 2) return std::nullopt;
  while (p.size() >= 2 && p.back().dist(p.front()) <= 1e-9) p.pop_back();
  // Counted again because the loop above removes closing points that repeat the first one: a
  // square given as five points leaves four, an out-and-back line leaves two and is refused.
  if (p.size() < 3) return std::nullopt;
  const double area = geom::shoelace(p);
  // Written as a negated comparison so that a NaN area is refused too.
  if (!(std::abs(area) >= 1e-12)) return std::nullopt;
  // Puts the boundary in one orientation, so that the sign of the bulge alone decides the side the
  // arcs swell to, however the user went round.
  if (area < 0) std::reverse(p.begin(), p.end());
  const std::size_t n = p.size();
  double perimeter = 0;
  for (std::size_t i = 0; i < n; ++i) perimeter += p[i].dist(p[(i + 1) % n]);
  if (!(arc > 0) || !std::isfinite(arc)) return std::nullopt;
  // Widens the spacing on long boundaries to bound the vertex count: a perimeter of 40000 with arc
  // 0.5 is spaced at 2, which gives 20000 arcs instead of 80000.
  const double spacing = std::max(arc, perimeter / 20000);
  std::vector<Vec2> out;
  if (per_edge) {
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 a = p[i];
      const Vec2 b = p[(i + 1) % n];
      // Each edge gets a whole number of equal arcs, so their real length differs a little from
      // the request. An edge of 10 at spacing 3 gives round(3.33) = 3 arcs of 3.33.
      std::uint64_t k =
          std::min<std::uint64_t>(saturating_cast<std::uint64_t>(round_half_away(a.dist(b) / spacing)), 20000);
      // An edge shorter than half the spacing rounds to 0; one arc keeps its corner in the cloud.
      if (k == 0) k = 1;
      // Stops before t = k because the end of this edge is the first point of the next one. A 10
      // by 5 rectangle with arc 2 yields 5 + 3 + 5 + 3 = 16 vertices.
      for (std::uint64_t t = 0; t < k; ++t)
        out.push_back(a + (b - a) * (static_cast<double>(t) / static_cast<double>(k)));
    }
  } else {
    // The uniform case walks the whole path by length, so corners are not kept unless a step
    // happens to land on one.
    curves::Chain chain;
    chain.closed = true;
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 a = p[i];
      const Vec2 b = p[(i + 1) % n];
      if (a.dist(b) > 1e-15) chain.segments.push_back(geom::Segment{geom::Line{a, b}});
    }
    const curves::ChainIndex index(chain);
    // At least 3 arcs, so the result can still enclose an area: perimeter 10 with arc 6 rounds to
    // 2 and is raised to 3.
    const std::uint64_t count =
        std::clamp<std::uint64_t>(saturating_cast<std::uint64_t>(round_half_away(perimeter / spacing)), 3, 20000);
    // i stays below count, so the start point is not repeated at the full perimeter; the closed
    // polyline supplies the last arc.
    for (std::uint64_t i = 0; i < count; ++i) {
      if (const auto m = index.at_length(perimeter * static_cast<double>(i) / static_cast<double>(count))) {
        out.push_back(m->first);
      }
    }
  }
  std::vector<geom::PolyVertex> vs;
  vs.reserve(out.size());
  // A bulge is the tangent of a quarter of the included angle, so 0.5 is an arc of about 106
  // degrees. On a counter-clockwise boundary a positive bulge swells outward, and reverse turns it
  // inward. Both widths start at 0.
  for (const Vec2 q : out) vs.push_back(geom::PolyVertex{q, reverse ? -0.5 : 0.5, 0, 0});
  return vs;
}

doc::EntityKind cloud_kind(std::vector<geom::PolyVertex> vs, bool calligraphy, double arc) {
  if (calligraphy) {
    // Each arc tapers from 0 to 15 percent of the requested arc length, for example 0.075 for arc
    // 0.5. The spacing actually used may differ from that length.
    for (auto& v : vs) v.end_width = 0.15 * arc;
  }
  doc::LwPolyline p;
  p.vertices = std::move(vs);
  // Without this the arc from the last vertex back to the first would be lost, since the vertices
  // do not repeat the start.
  p.closed = true;
  return p;
}

// The closed outline of a circle, ellipse, closed polyline or closed spline.
[[nodiscard]] std::expected<std::vector<Vec2>, EngineError> object_outline(const Session& s, doc::Handle h) {
  auto e = curves::entity(s, h);
  if (!e) return std::unexpected(e.error());
  std::vector<Vec2> out;
  if (const auto* c = e->kind.get_if<doc::Circle>()) {
    const double r = std::abs(c->radius);
    // A radius that is tiny or not finite keeps n = 1. The loop then gives two coinciding or
    // non-finite points, which cloud_vertices refuses as having no area.
    std::uint64_t n = 1;
    if (r > 1e-9 && std::isfinite(r)) {
      const double tol = std::min(std::max(0.001 * c->radius, 1e-6 * r), r);
      // Half the angle of a chord whose middle lies tol inside the circle. For radius 10, tol is
      // 0.01 and phi is acos(0.999), about 0.0447, which makes 71 chords.
      const double phi = std::acos(std::clamp(1 - tol / r, -1.0, 1.0));
      n = 2 * phi <= 1e-6
              ? 4096
              : std::clamp<std::uint64_t>(saturating_cast<std::uint64_t>(std::ceil(geom::kTau / (2 * phi))), 1, 4096);
    }
    // Runs to n inclusive and so comes back to the first point; cloud_vertices drops a closing
    // point within 1e-9 of the start.
    for (std::uint64_t i = 0; i <= n; ++i) {
      const double a = geom::kTau * static_cast<double>(i) / static_cast<double>(n);
      out.push_back(c->center.xy() + Vec2::polar(a) * r);
    }
    return out;
  }
  if (const auto* el = e->kind.get_if<doc::Ellipse>()) {
    const geom::Ellipse g{el->center.xy(), el->major.xy(), el->ratio, el->start, el->end};
    // The tessellation argument grows with the major axis here, while the polyline and spline
    // cases below pass a fixed 0.001.
    g.tessellate(out, 0.001 * el->major.length());
    return out;
  }
  // An open polyline or open spline fails its test, falls through and ends at the error at the
  // bottom.
  if (const auto* p = e->kind.get_if<doc::LwPolyline>(); p != nullptr && p->closed) {
    return geom::Polyline{p->vertices, true}.tessellate(0.001);
  }
  if (const auto* sp = e->kind.get_if<doc::Spline>(); sp != nullptr && sp->closed) return sp->tessellate(0.001);
  return std::unexpected(EngineError::message("Select a closed polyline, circle, ellipse or closed spline."));
}

// Adds the cloud with the source's properties and removes the source.
[[nodiscard]] std::expected<doc::Handle, EngineError> replace_with_cloud(Session& s, doc::Handle source,
                                                                         doc::EntityKind cloud) {
  // Fetched before anything changes, because its common data is needed after the cloud has been
  // added.
  auto src = curves::entity(s, source);
  if (!src) return std::unexpected(src.error());
  auto h = add(s, std::move(cloud));
  if (!h) return std::unexpected(h.error());
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  // The cloud is first added with whatever properties add gives it and then takes over the
  // source's. The source is removed last, so a failure in an earlier step leaves it in the
  // drawing.
  auto ok = (*d)->modify_entity(*h, [&](doc::Entity& e) { e.common = src->common; });
  if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  (void)(*d)->remove_entity(source);
  return *h;
}

// Converting replaces the object: its layer must allow that.
[[nodiscard]] std::expected<void, EngineError> unlocked(const Session& s, doc::Handle h) {
  // Callers run this before replace_with_cloud, so a locked object is refused while the drawing is
  // still unchanged.
  if (curves::is_locked(s, h)) return std::unexpected(EngineError::message("The object is on a locked layer."));
  return {};
}

// Interactive state machine. A flag selects the current question; with no flag set, the number of
// points in points_ decides between the first prompt with its options and the next point.
class RevcloudM final : public Interactive {
 public:
  // The arc length is read once, here. Later it changes only through arc_input, which updates the
  // header and arc_ together.
  RevcloudM(const Session& s, CloudMode mode) : arc_(start_arc_length(s)), mode_(mode) {}

  std::string name() const override { return "REVCLOUD"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    const std::string a = fmt_fixed(arc_, 4);
    // Minimum and maximum show the same number because the machine holds a single arc length. The
    // style is always Normal at this moment, as calligraphy_ starts out false.
    s.echo("Minimum arc length: " + a + "   Maximum arc length: " + a +
           "   Style: Normal   Type: " + std::string(mode_name()));
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override {
    if (asking_arc_) {
      return Prompt::ask("Specify minimum length of arc", accept_number_enter()).with_default(fmt_fixed(arc_, 4));
    }
    if (asking_style_) {
      Accept a;
      a.enter = true;
      return Prompt::ask("Select arc style", a).kw({"Normal", "Calligraphy"}).with_default("Normal");
    }
    if (object_mode_) return Prompt::ask("Select object", accept_point_enter());
    // The options are offered only while no point exists. The default word matches input, where
    // Enter without points switches to object picking.
    const auto first = [](const char* text) {
      return Prompt::ask(text, accept_point_enter())
          .kw({"Arc length", "Object", "Rectangular", "Polygonal", "Freehand", "Style"})
          .with_default("Object");
    };
    switch (mode_) {
      case CloudMode::Rectangular: {
        if (points_.empty()) return first("Specify first corner point");
        Prompt p = Prompt::ask("Specify opposite corner", accept_point_enter());
        p.base = points_.front();
        return p;
      }
      case CloudMode::Polygonal: {
        if (points_.empty()) return first("Specify start point");
        Prompt p = Prompt::ask("Specify next point", accept_point_enter());
        p.base = points_.back();
        // Undo appears from the second point on, so the prompt never offers to remove the start
        // point.
        if (points_.size() >= 2) return std::move(p).kw({"Undo"});
        return p;
      }
      case CloudMode::Freehand: {
        if (points_.empty()) return first("Specify first point");
        Prompt p = Prompt::ask("Guide crosshairs along cloud path", accept_point_enter());
        p.base = points_.back();
        return p;
      }
    }
    std::unreachable();
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (asking_arc_) return arc_input(s, in);
    if (asking_style_) {
      // Cleared before the answer is examined, so whatever the user enters closes the question.
      asking_style_ = false;
      std::string_view w;
      if (const auto* k = in.as<Input::Keyword>())
        w = k->word;
      else if (const auto* t = in.as<Input::Text>())
        w = trim_white_space(t->text);
      else
        return Step::Continue;
      // Only the first letter counts, in either case: "c" and "Calligraphy" select the tapered
      // style, and any other word or blank text selects the plain one.
      calligraphy_ = !w.empty() && ascii_lower(w.front()) == 'c';
      return Step::Continue;
    }
    if (object_mode_) {
      if (in.is<Input::Enter>()) return Step::Cancelled;
      const auto* pt = in.as<Input::Point>();
      if (pt == nullptr) return Step::Continue;
      const auto h = curves::pick_at(s, pt->p.x, pt->p.y);
      // object_mode_ stays set after a missed pick, so the machine is still waiting for an object.
      if (!h) return std::unexpected(EngineError::message("*Invalid selection*"));
      return convert(s, *h);
    }
    if (const auto* pt = in.as<Input::Point>()) {
      points_.push_back(pt->p);
      // A rectangle is complete with its second corner. The other modes run until Enter, or until
      // the point limit forces an attempt to finish.
      if ((mode_ == CloudMode::Rectangular && points_.size() >= 2) || points_.size() > kMaxCloud) return finish(s);
      return Step::Continue;
    }
    if (const auto* k = in.as<Input::Keyword>()) {
      const std::string& w = k->word;
      if (w == "Undo" && !points_.empty()) points_.pop_back();
      if (w == "Style") asking_style_ = true;
      if (w == "Object") object_mode_ = true;
      if (w == "Rectangular") mode_ = CloudMode::Rectangular;
      if (w == "Polygonal") mode_ = CloudMode::Polygonal;
      if (w == "Freehand") mode_ = CloudMode::Freehand;
      if (w == "Arc length") asking_arc_ = true;
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) {
      if (!points_.empty()) return finish(s);
      // Enter before any point takes the default offered by the prompt, Object, instead of ending
      // the command.
      object_mode_ = true;
    }
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session&, Vec2 cursor) const override {
    if (object_mode_ || points_.empty()) return {};
    const auto b = boundary(cursor);
    // Uses the same per-edge choice as finish, so the arcs shown are placed like those that will
    // be created. An invalid boundary, or a cloud of 2000 vertices or more, falls back to straight
    // lines through the points and the cursor.
    if (auto vs = cloud_vertices(b, mode_ != CloudMode::Freehand, false, arc_); vs && vs->size() < 2000) {
      return {cloud_kind(std::move(*vs), false, arc_)};
    }
    doc::LwPolyline p;
    for (const Vec2 q : points_) p.vertices.push_back(geom::PolyVertex{q, 0, 0, 0});
    p.vertices.push_back(geom::PolyVertex{cursor, 0, 0, 0});
    return {p};
  }

 private:
  std::string_view mode_name() const {
    switch (mode_) {
      case CloudMode::Rectangular:
        return "Rectangular";
      case CloudMode::Polygonal:
        return "Polygonal";
      case CloudMode::Freehand:
        return "Freehand";
    }
    std::unreachable();
  }

  // Gives the picked points, plus the cursor during a preview, as the boundary. In rectangular
  // mode the first two become corners: (0,0) and (4,3) give (0,0), (4,0), (4,3), (0,3).
  std::vector<Vec2> boundary(std::optional<Vec2> extra) const {
    std::vector<Vec2> b = points_;
    if (extra) b.push_back(*extra);
    if (mode_ == CloudMode::Rectangular && b.size() >= 2) {
      const Vec2 p0 = b[0];
      const Vec2 p1 = b[1];
      return {p0, {p1.x, p0.y}, p1, {p0.x, p1.y}};
    }
    return b;
  }

  [[nodiscard]] std::expected<Step, EngineError> arc_input(Session& s, const Input& in) {
    const auto* t = in.as<Input::Text>();
    // Anything but text, Enter included, keeps the current length and closes the question.
    if (t == nullptr) {
      asking_arc_ = false;
      return Step::Continue;
    }
    const auto v = units::parse_distance(t->text);
    // A refused value leaves asking_arc_ set, so the length is still being asked for.
    if (!v || !(*v > 0) || !std::isfinite(*v))
      return std::unexpected(EngineError::message("Requires a positive value."));
    // The document is obtained before arc_ changes; if that fails, neither the header nor the
    // machine holds the new length.
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    (*d)->header.mut().set("REVCLOUDARCLEN", doc::HVal::from_real(*v));
    arc_ = *v;
    asking_arc_ = false;
    return Step::Continue;
  }

  [[nodiscard]] std::expected<Step, EngineError> finish(Session& s) {
    auto vs = cloud_vertices(boundary(std::nullopt), mode_ != CloudMode::Freehand, false, arc_);
    if (!vs) {
      // Only after the limit forced this attempt: dropping the extra point returns the list to
      // 20000, so the next pick triggers another try instead of growing it further.
      if (points_.size() > kMaxCloud) points_.pop_back();
      return std::unexpected(EngineError::message("The revision cloud needs at least three points enclosing an area."));
    }
    auto h = add(s, cloud_kind(std::move(*vs), calligraphy_, arc_));
    if (!h) return std::unexpected(h.error());
    s.echo("Revision cloud finished.");
    return Step::Done;
  }

  [[nodiscard]] std::expected<Step, EngineError> convert(Session& s, doc::Handle h) {
    // Outline, lock test and vertices are all worked out before the drawing is touched, so any of
    // their errors leaves the object as it was.
    auto outline = object_outline(s, h);
    if (!outline) return std::unexpected(outline.error());
    if (auto ok = unlocked(s, h); !ok) return std::unexpected(ok.error());
    // Spaced along the whole path, because the outline's corners are mostly tessellation points.
    // Per edge, a circle of radius 10 would get one arc for each of its 71 chords; this way arc 15
    // gives round(62.8 / 15) = 4.
    auto vs = cloud_vertices(*outline, /*per_edge=*/false, /*reverse=*/false, arc_);
    if (!vs) return std::unexpected(EngineError::message("The object has no area."));
    auto r = replace_with_cloud(s, h, cloud_kind(std::move(*vs), calligraphy_, arc_));
    if (!r) return std::unexpected(r.error());
    s.echo("Revision cloud finished.");
    return Step::Done;
  }

  std::vector<Vec2> points_;
  double arc_ = 0.5;
  bool asking_arc_ = false;
  // Never cleared once set: from then on the machine either converts an object or is cancelled by
  // Enter.
  bool object_mode_ = false;
  bool calligraphy_ = false;
  bool asking_style_ = false;
  CloudMode mode_ = CloudMode::Rectangular;
};

// A JSON array of points, refused before it is read when too long.
[[nodiscard]] std::expected<std::optional<std::vector<Vec2>>, EngineError> cloud_points(const JsonValue& params,
                                                                                        std::string_view key) {
  // Three outcomes: an error for an oversized array, an empty optional when the key is absent or
  // not an array, otherwise the result of points_param.
  const JsonValue* v = params.find(key);
  if (v == nullptr || !v->is_array()) return std::nullopt;
  if (v->if_array()->size() > kMaxCloud) return std::unexpected(bad("revcloud", "too many points"));
  return points_param(params, key);
}

}  // namespace

// The three makers differ only in the starting mode, which the keywords at the first prompt can
// still change.
MachinePtr make_revcloud(const Session& s) { return std::make_unique<RevcloudM>(s, CloudMode::Rectangular); }
MachinePtr make_revcloud_polygonal(const Session& s) { return std::make_unique<RevcloudM>(s, CloudMode::Polygonal); }
MachinePtr make_revcloud_freehand(const Session& s) { return std::make_unique<RevcloudM>(s, CloudMode::Freehand); }

Run run_revcloud(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "revcloud";
  double arc = start_arc_length(s);
  if (const JsonValue* v = params.find("arcLength"); v != nullptr && v->is_number()) {
    // A zero, negative or non-finite length is ignored in favour of the default. The value applies
    // to this call only and is not written to REVCLOUDARCLEN.
    const double a = v->if_number()->as_f64();
    if (a > 0 && std::isfinite(a)) arc = a;
  }
  const bool reverse = bool_or(params, "reverse", false);
  const auto style = str_param(params, "style");
  const bool calligraphy = style && ascii_iequals(*style, "calligraphy");
  std::vector<Vec2> boundary;
  bool per_edge = true;
  std::optional<doc::Handle> source;
  const auto p1 = point_param(params, "p1");
  const auto p2 = point_param(params, "p2");
  const JsonValue* hv = params.find("handle");
  // The forms are tried in a fixed order: corners, points, freehand, handle. If several are given,
  // the first usable one wins and the rest are ignored.
  if (p1 && p2) {
    boundary = {*p1, {p2->x, p1->y}, *p2, {p1->x, p2->y}};
  } else if (auto pts = cloud_points(params, "points"); !pts || *pts) {
    // The branch is entered for an error as well as for points, so the error has to be returned
    // before the double dereference.
    if (!pts) return std::unexpected(pts.error());
    boundary = std::move(**pts);
  } else if (auto free = cloud_points(params, "freehand"); !free || *free) {
    if (!free) return std::unexpected(free.error());
    boundary = std::move(**free);
    per_edge = false;
  } else if (hv != nullptr && curves::handle_value(*hv)) {
    source = curves::handle_value(*hv);
    auto outline = object_outline(s, *source);
    if (!outline) return std::unexpected(outline.error());
    if (auto ok = unlocked(s, *source); !ok) return std::unexpected(ok.error());
    boundary = std::move(*outline);
    per_edge = false;
  } else {
    return std::unexpected(bad(id, "give {p1, p2}, {points}, {freehand} or {handle}"));
  }
  // Repeats the limit for every form, because an outline made by object_outline has not been
  // counted before.
  if (boundary.size() > kMaxCloud) return std::unexpected(bad(id, "too many points"));
  auto vs = cloud_vertices(boundary, per_edge, reverse, arc);
  if (!vs) return std::unexpected(bad(id, "the boundary needs an area"));
  auto cloud = cloud_kind(std::move(*vs), calligraphy, arc);
  // Only the handle form replaces an object; the others add a new cloud and leave existing
  // entities alone.
  auto h = source ? replace_with_cloud(s, *source, std::move(cloud)) : add(s, std::move(cloud));
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

}  // namespace kavrel::commands::draw
