// The typed MVIEW and VPCLIP commands and polygon entry.
//
// MVIEW call flow:
//   Corner ─► point ─► OppositeCorner ─► point ─► mview (count, arrangement)
//          ├► Enter/Fit ─► mview over the printable area
//          ├► 2/3 ─► Arrangement ─► Corner        ├► 4 ─► Corner
//          ├► Polygonal ─► Polygon ─► mview_polygonal
//          ├► Object ─► Object ─► mview_object
//          ├► Lock ─► LockChoice ─► SelectViewports ─► mview_lock
//          └► ON/OFF ─► SelectViewports ─► mview_on
// VPCLIP: SelectViewport ─► SelectObject ─► run_vpclip (object or delete)
//                                        └► Polygon ─► run_vpclip (points)
#include "commands/layout/viewports/machines.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/layout/layout.hpp"
#include "commands/layout/viewports/viewports.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::layout {

namespace {

// Largest distance at which two points count as the same vertex. Both point entry and the preview
// use it to avoid an arc over a chord of no length, which has no direction.
constexpr double kSameVertex = 1e-12;
constexpr std::string_view kModelTabRefusal = "** Command not allowed in Model Tab ** (switch to a layout first)";

std::unexpected<EngineError> say(std::string text) { return std::unexpected(EngineError::message(std::move(text))); }

// The direction a tangent arc leaves the last vertex in.
geom::Vec2 end_tangent(const std::vector<geom::PolyVertex>& v) {
  // With fewer than two vertices there is no segment to continue, so an arc that opens the outline
  // starts out along +X.
  if (v.size() < 2) return {1, 0};
  const geom::PolyVertex& a = v[v.size() - 2];
  const geom::Vec2 chord = v.back().p - a.p;
  // A bulge is the tangent of a quarter of the arc's sweep, so the end direction is the chord
  // turned by half the sweep, 2 * atan(bulge). For a chord from (0, 0) to (2, 0) with bulge 1, a
  // semicircle, that is 0 + 90 degrees: the arc ends heading along +Y.
  const double angle = std::atan2(chord.y, chord.x) + 2 * std::atan(a.bulge);
  return {std::cos(angle), std::sin(angle)};
}

// The bulge of a tangent arc from the last vertex to `to`; none when the
// arc would turn back on itself.
std::optional<double> tangent_bulge(const std::vector<geom::PolyVertex>& v, geom::Vec2 to) {
  const geom::Vec2 t = end_tangent(v);
  const geom::Vec2 c = to - v.back().p;
  // Signed angle from the tangent to the chord, by cross and dot product; it is half the sweep, so
  // the bulge is tan(a / 2). From (0, 0) heading along +X to (1, 1), cross and dot are both 1, a
  // is 45 degrees and the bulge about 0.414, a quarter circle to the left.
  const double a = std::atan2(t.x * c.y - t.y * c.x, t.x * c.x + t.y * c.y);
  const double bulge = std::tan(a / 2);
  // Near 180 degrees the tangent grows without limit and no usable arc exists. The comparison is
  // negated so that a NaN angle is refused as well.
  if (!(std::abs(a) < std::numbers::pi - 1e-6) || !std::isfinite(bulge)) return std::nullopt;
  return bulge;
}

// The corners are given once each; the closed flag supplies the last edge, so the first corner
// must not be repeated.
doc::LwPolyline outline(std::vector<geom::Vec2> corners) {
  doc::LwPolyline pl;
  for (const geom::Vec2 p : corners) pl.vertices.push_back(geom::PolyVertex{p, 0, 0, 0});
  pl.closed = true;
  return pl;
}

Accept points_and_enter() {
  Accept a;
  a.point = true;
  a.enter = true;
  return a;
}

Accept words_and_enter() {
  Accept a;
  a.text = true;
  a.enter = true;
  return a;
}

// The viewports of the current layout a selection designates.
std::vector<doc::Handle> designated(const Session& session, std::span<const doc::Handle> handles) {
  const DocState* doc = session.state();
  const doc::Drawing* d = session.drawing();
  if (doc == nullptr || d == nullptr || !doc->layout) return {};
  return viewports_in(*d, doc::Space::paper(*doc->layout), handles);
}

bool model_tab(const Session& session) {
  const DocState* doc = session.state();
  // A session without a document counts as the Model tab too, so once this returns false the state
  // pointer may be dereferenced.
  return doc == nullptr || !doc->layout;
}

}  // namespace

// Makes typed coordinates and picks on an entity interchangeable; for a pick the hit point is used
// and the entity is dropped.
std::optional<geom::Vec2> point_of(const Input& in) {
  if (const auto* p = in.as<Input::Point>()) return p->p;
  if (const auto* p = in.as<Input::Picked>()) return p->hit.point;
  return std::nullopt;
}

// Lets a chosen keyword and typed text be compared alike: " ON " becomes "on". Enter gives no word
// at all, so callers have to test for it separately.
std::optional<std::string> word_of(const Input& in) {
  if (const auto* k = in.as<Input::Keyword>()) return ascii_lowercase(trim_white_space(k->word));
  if (const auto* t = in.as<Input::Text>()) return ascii_lowercase(trim_white_space(t->text));
  return std::nullopt;
}

// [SECTION] Polygon entry

Prompt PolygonInput::prompt() const {
  // Before the first vertex no options are offered, since arcs, closing and undoing all need
  // something to work on.
  if (vertices_.empty()) return Prompt::ask("Specify start point", points_and_enter());
  Prompt p = arc_ ? Prompt::ask("Specify endpoint of arc", points_and_enter()).kw({"Line", "Close", "Undo"})
                  : Prompt::ask("Specify next point", points_and_enter()).kw({"Arc", "Close", "Undo"});
  p.base = vertices_.back().p;
  return p;
}

// The result has three outcomes: an error for refused input, an empty optional while the outline
// is still being entered, and the vertices once it is closed. Refused input leaves the vertices as
// they were, so the owner can simply prompt again.
std::expected<std::optional<PolygonInput::Vertices>, EngineError> PolygonInput::input(const Input& in) {
  if (const std::optional<geom::Vec2> p = point_of(in)) {
    // A repeated point would add a segment of no length, so it is ignored without a message. This
    // comes before the limit check: repeating the last point of a full outline is no error.
    if (!vertices_.empty() && vertices_.back().p.dist(*p) <= kSameVertex) return std::nullopt;
    if (vertices_.size() >= kMaxPolygonPoints) return say("At most " + std::to_string(kMaxPolygonPoints) + " points.");
    if (arc_ && !vertices_.empty()) {
      const std::optional<double> bulge = tangent_bulge(vertices_, *p);
      if (!bulge) return say("Invalid arc endpoint.");
      // A segment's bulge is stored at its start vertex, so it is written to the current last
      // vertex before the new one is appended. The refusal above comes earlier still and changes
      // nothing.
      vertices_.back().bulge = *bulge;
    }
    vertices_.push_back(geom::PolyVertex{*p, 0, 0, 0});
    return std::nullopt;
  }
  if (const std::optional<std::string> w = word_of(in)) {
    // With no vertices yet, the arc word falls through to the refusal at the end of the chain.
    if ((*w == "a" || *w == "arc") && !vertices_.empty()) {
      arc_ = true;
    } else if (*w == "l" || *w == "line") {
      arc_ = false;
    } else if (*w == "c" || *w == "close") {
      auto done = close();
      if (!done) return std::unexpected(done.error());
      return std::optional<Vertices>(std::move(*done));
    } else if (*w == "u" || *w == "undo") {
      if (!vertices_.empty()) vertices_.pop_back();
      // The vertex that is now last still holds the bulge of the segment just removed. Left in
      // place, it would curve the next straight segment. Undo with nothing entered does nothing,
      // and the arc or line mode is kept.
      if (!vertices_.empty()) vertices_.back().bulge = 0;
    } else {
      return say("Requires a point or option keyword.");
    }
    return std::nullopt;
  }
  // Enter finishes the outline exactly as Close does, with the same minimum of three points.
  if (in.is<Input::Enter>()) {
    auto done = close();
    if (!done) return std::unexpected(done.error());
    return std::optional<Vertices>(std::move(*done));
  }
  return std::nullopt;
}

std::expected<PolygonInput::Vertices, EngineError> PolygonInput::close() {
  // The refusal comes before anything is touched, so the points entered so far survive and entry
  // can go on.
  if (vertices_.size() < 3) return say("A polygonal boundary needs at least three points.");
  // The last vertex's bulge shapes the segment back to the first. In arc mode that segment is
  // tangent too, but where no tangent arc exists it becomes straight instead of failing the whole
  // outline. In line mode the bulge is still the 0 it was appended with.
  if (arc_) vertices_.back().bulge = tangent_bulge(vertices_, vertices_.front().p).value_or(0.0);
  Vertices out = std::move(vertices_);
  // Clearing after the move guarantees an empty list, and with the mode back to lines the object
  // is ready for another outline.
  vertices_.clear();
  arc_ = false;
  return out;
}

std::vector<doc::EntityKind> PolygonInput::preview(geom::Vec2 cursor) const {
  if (vertices_.empty()) return {};
  doc::LwPolyline pl;
  // Works on a copy, so moving the cursor never alters the entered vertices. The cursor becomes a
  // tentative last vertex with a straight edge back to the start, and an impossible arc is drawn
  // as a straight line rather than reported.
  pl.vertices = vertices_;
  if (arc_ && vertices_.back().p.dist(cursor) > kSameVertex) {
    if (const std::optional<double> b = tangent_bulge(vertices_, cursor)) pl.vertices.back().bulge = *b;
  }
  pl.vertices.push_back(geom::PolyVertex{cursor, 0, 0, 0});
  pl.closed = true;
  return {doc::EntityKind(std::move(pl))};
}

// [SECTION] MVIEW

MviewM::MviewM(std::uint64_t count, bool options, bool polygon)
    : stage_(polygon ? Stage::Polygon : Stage::Corner), count_(count), options_(options) {}

std::expected<Step, EngineError> MviewM::begin(Session& session) {
  const DocState* doc = session.state();
  if (doc == nullptr) return std::unexpected(EngineError::no_document());
  // On the Model tab the command ends with an echoed notice, not an error.
  if (!doc->layout) {
    session.echo(std::string(kModelTabRefusal));
    return Step::Done;
  }
  // The active viewport is left before the first prompt; the mutable state is requested only if
  // there is one to leave.
  if (doc->active_vp) (**session.state_mut()).active_vp.reset();
  return Step::Continue;
}

Prompt MviewM::prompt(const Session& /*session*/) const {
  switch (stage_) {
    case Stage::Corner:
      // The full option list needs both `options_` and a count of 1. Once 4 has been chosen, or 2
      // or 3 with its arrangement, the corner prompt offers only Fit.
      if (options_ && count_ == 1) {
        return Prompt::ask("Specify corner of viewport", points_and_enter())
            .kw({"ON", "OFF", "Fit", "Lock", "Object", "Polygonal", "Restore", "2", "3", "4"})
            .with_default("Fit");
      }
      return Prompt::ask("Specify first corner", points_and_enter()).kw({"Fit"}).with_default("Fit");
    case Stage::Arrangement:
      // Two viewports can only be split horizontally or vertically; the longer list below serves
      // three, the other count that leads to this stage.
      if (count_ == 2) {
        return Prompt::ask("Enter viewport arrangement", words_and_enter())
            .kw({"Horizontal", "Vertical"})
            .with_default("Vertical");
      }
      return Prompt::ask("Enter viewport arrangement", words_and_enter())
          .kw({"Horizontal", "Vertical", "Above", "Below", "Left", "Right"})
          .with_default("Right");
    case Stage::OppositeCorner: {
      Prompt p = Prompt::ask("Specify opposite corner", points_and_enter());
      p.base = first_;
      return p;
    }
    case Stage::Polygon:
      return polygon_.prompt();
    case Stage::Object:
      return Prompt::ask("Select object to clip viewport", points_and_enter());
    case Stage::LockChoice:
      return Prompt::ask("Lock the view of viewports?", words_and_enter()).kw({"ON", "OFF"});
    case Stage::SelectViewports:
      return Prompt::ask("Select viewports", points_and_enter());
  }
  return Prompt::ask("Specify corner of viewport", points_and_enter());
}

std::expected<Step, EngineError> MviewM::input(Session& session, Input in) {
  const Stage stage = stage_;
  // The stage falls back to Corner before the input is handled, so a branch that wants to stay or
  // move elsewhere must set `stage_` itself before returning, errors included. A new stage that
  // forgets this drops the user back at the first prompt.
  stage_ = Stage::Corner;
  switch (stage) {
    case Stage::Corner:
      return corner(session, in);
    case Stage::Arrangement: {
      std::optional<std::string> w = word_of(in);
      // Enter yields no word, so it is turned into an empty one, which the test below accepts
      // without looking it up.
      if (in.is<Input::Enter>()) w = std::string();
      static constexpr std::string_view kTwo[] = {"h", "v", "horizontal", "vertical"};
      static constexpr std::string_view kThree[] = {"h", "v", "a", "b", "l", "r", "horizontal", "vertical",
                                                    "above", "below", "left", "right"};
      const auto accepted = [&](std::span<const std::string_view> words) {
        // Dereferences `w`, so it may be called only after the check that a word is present, as
        // the condition below does.
        return std::ranges::find(words, std::string_view(*w)) != words.end();
      };
      // The word must suit the count: "a" is accepted for three viewports and refused for two. On
      // success the stage is left at Corner, so the corner prompt comes next.
      if (w && (w->empty() || accepted(count_ == 2 ? std::span<const std::string_view>(kTwo) : kThree))) {
        arrangement_ = *w;
        return Step::Continue;
      }
      stage_ = Stage::Arrangement;
      return say("Invalid option keyword.");
    }
    case Stage::OppositeCorner:
      // If creating fails, the stage is already Corner and the user starts over with the first
      // corner. Input that is no point keeps this stage and the first corner.
      if (const std::optional<geom::Vec2> p = point_of(in)) return create(session, first_, *p);
      stage_ = Stage::OppositeCorner;
      return Step::Continue;
    case Stage::Polygon: {
      // Set again at once, so that a refused point or an unfinished outline stays in polygon
      // entry.
      stage_ = Stage::Polygon;
      auto r = polygon_.input(in);
      if (!r) return std::unexpected(r.error());
      if (!*r) return Step::Continue;
      // The finished outline has been moved out of `polygon_`, so if the viewport can't be made
      // there is nothing to resume and the command returns to the corner prompt.
      stage_ = Stage::Corner;
      auto made = mview_polygonal(session, points_json(**r));
      if (!made) return std::unexpected(made.error());
      session.echo("Viewport created, zoomed to the model extents.");
      return Step::Done;
    }
    case Stage::Object: {
      stage_ = Stage::Object;
      std::optional<doc::Handle> object;
      // Only an object found by picking a point leads to the closing message; one taken from a
      // selection finishes without it.
      bool echo_done = false;
      if (const std::optional<geom::Vec2> p = point_of(in)) {
        object = curves::pick_at(session, p->x, p->y);
        if (!object) {
          session.echo("No object found.");
          return Step::Continue;
        }
        // A selection must hold exactly one object. None or several are ignored, and the same
        // prompt comes up again, as with a pick that hits nothing.
        echo_done = true;
      } else if (const auto* s = in.as<Input::Selection>(); s != nullptr && s->handles.size() == 1) {
        object = s->handles.front();
      } else {
        return Step::Continue;
      }
      auto made = mview_object(session, JsonValue(JsonObject{{"object", object->hex()}}));
      // The stage is still Object here, so after a refusal another object can be chosen.
      if (!made) return std::unexpected(made.error());
      if (echo_done) session.echo("Viewport created, zoomed to the model extents.");
      return Step::Done;
    }
    case Stage::LockChoice: {
      // This question has no default: Enter gives no word and ends in the refusal below, with the
      // stage kept.
      const std::optional<std::string> w = word_of(in);
      if (w && (*w == "on" || *w == "off")) {
        purpose_ = Purpose::Lock;
        lock_value_ = *w == "on";
        // Handles gathered for an earlier option must not carry over into this one.
        chosen_.clear();
        stage_ = Stage::SelectViewports;
        return Step::Continue;
      }
      stage_ = Stage::LockChoice;
      return say("Invalid option keyword.");
    }
    case Stage::SelectViewports:
      // Selection goes on over several inputs until Enter; `select_viewports` relies on the stage
      // being set here.
      stage_ = Stage::SelectViewports;
      return select_viewports(session, in);
  }
  return Step::Continue;
}

std::expected<Step, EngineError> MviewM::corner(Session& session, const Input& in) {
  if (const std::optional<geom::Vec2> p = point_of(in)) {
    first_ = *p;
    stage_ = Stage::OppositeCorner;
    return Step::Continue;
  }
  const std::optional<std::string> w = word_of(in);
  // Enter and Fit create without corners, so the request carries no rectangle at all.
  if (in.is<Input::Enter>() || (w && (*w == "f" || *w == "fit"))) return create(session, std::nullopt, std::nullopt);
  // Input that is neither point, word nor Enter, such as a selection, is ignored and the prompt
  // repeats.
  if (!w) return Step::Continue;
  // Without options only a corner, Fit or Enter is valid, so every word handled below is refused.
  if (!options_) return say("Requires a point or option keyword.");
  if (*w == "2" || *w == "3") {
    count_ = *w == "2" ? 2 : 3;
    stage_ = Stage::Arrangement;
  } else if (*w == "4") {
    // Four viewports need no arrangement question. The stage stays at Corner, where `input` has
    // put it, and the next point starts the rectangle.
    count_ = 4;
  } else if (*w == "l" || *w == "lock") {
    stage_ = Stage::LockChoice;
  } else if (*w == "o" || *w == "object") {
    stage_ = Stage::Object;
  } else if (*w == "p" || *w == "polygonal") {
    // A new object discards vertices and arc mode left from an earlier entry.
    polygon_ = PolygonInput();
    stage_ = Stage::Polygon;
  } else if (*w == "on" || *w == "off") {
    purpose_ = *w == "on" ? Purpose::On : Purpose::Off;
    chosen_.clear();
    stage_ = Stage::SelectViewports;
  } else if (*w == "r" || *w == "restore") {
    return say("Named viewport configurations are not available yet.");
  } else {
    return say("Requires a point or option keyword.");
  }
  return Step::Continue;
}

std::expected<Step, EngineError> MviewM::select_viewports(Session& session, const Input& in) {
  if (in.is<Input::Enter>()) {
    // Enter with nothing chosen ends the command quietly, without sending an empty list to be
    // refused.
    if (chosen_.empty()) return Step::Done;
    // The gathered handles are passed explicitly and go through the same functions as an untyped
    // request, which look them up again in the layout.
    JsonObject params{{"handles", handles_json(chosen_)}};
    RunResult r;
    if (purpose_ == Purpose::Lock) {
      params.set("locked", lock_value_);
      r = mview_lock(session, JsonValue(std::move(params)));
    } else {
      r = mview_on(session, JsonValue(std::move(params)), purpose_ == Purpose::On);
    }
    // On failure `chosen_` and the stage are kept, so Enter can be tried again or more viewports
    // added.
    if (!r) return std::unexpected(r.error());
    return Step::Done;
  }
  std::vector<doc::Handle> found;
  const DocState* doc = session.state();
  const doc::Drawing* d = session.drawing();
  if (const std::optional<geom::Vec2> p = point_of(in); p && doc != nullptr && d != nullptr && doc->layout) {
    if (const doc::EntityStore* store = d->space(doc::Space::paper(*doc->layout))) {
      // Searches the layout's stored entities directly, not the list from `layout_viewports` that
      // `viewport_at` uses.
      if (const std::optional<doc::Handle> h = any_viewport_at(*d, *store, *p)) found.push_back(*h);
    }
  } else if (const auto* s = in.as<Input::Selection>()) {
    found = designated(session, s->handles);
  }
  const std::size_t before = chosen_.size();
  for (const doc::Handle h : found) {
    // Each viewport is kept once, however often it is picked.
    if (std::ranges::find(chosen_, h) == chosen_.end()) chosen_.push_back(h);
  }
  if (chosen_.size() > before) {
    // Reports the running total, not the number just added: with two chosen and one new pick it
    // says 3.
    session.echo(std::to_string(chosen_.size()) + " viewport(s) selected.");
  } else {
    session.echo("No viewport found there.");
  }
  return Step::Continue;
}

std::expected<Step, EngineError> MviewM::create(Session& session, std::optional<geom::Vec2> p1,
                                                std::optional<geom::Vec2> p2) {
  JsonObject params{{"arrangement", arrangement_}, {"count", count_}};
  // JSON has no notation for infinity or NaN, so such a coordinate is sent as null.
  const auto coord = [](double v) { return std::isfinite(v) ? JsonValue(v) : JsonValue(nullptr); };
  if (p1 && p2) {
    // The corners may be picked in any order. From (8, 1) and (2, 5) come lo (2, 1) and hi (8, 5),
    // so p1 is always the lower left.
    const geom::Vec2 lo{std::min(p1->x, p2->x), std::min(p1->y, p2->y)};
    const geom::Vec2 hi{std::max(p1->x, p2->x), std::max(p1->y, p2->y)};
    params.set("p1", JsonArray{coord(lo.x), coord(lo.y)});
    params.set("p2", JsonArray{coord(hi.x), coord(hi.y)});
  }
  auto r = mview(session, JsonValue(std::move(params)), count_, "mview");
  if (!r) return std::unexpected(r.error());
  const JsonValue* made = r->find("viewports");
  // The message counts the viewports in the reply, not those requested; a reply without that array
  // counts as 0.
  const std::size_t n = made != nullptr && made->is_array() ? made->if_array()->size() : 0;
  session.echo(std::to_string(n) + " viewport(s) created, zoomed to the model extents.");
  return Step::Done;
}

std::vector<doc::EntityKind> MviewM::preview(const Session& /*session*/, geom::Vec2 cursor) const {
  if (stage_ == Stage::Polygon) return polygon_.preview(cursor);
  if (stage_ != Stage::OppositeCorner) return {};
  const geom::Bounds2 rect{{std::min(first_.x, cursor.x), std::min(first_.y, cursor.y)},
                           {std::max(first_.x, cursor.x), std::max(first_.y, cursor.y)}};
  std::vector<doc::EntityKind> out;
  // Splits the rectangle under the cursor by the chosen count and arrangement, then draws each
  // tile as a closed outline, counterclockwise from its lower left corner.
  for (const geom::Bounds2& t : split(rect, count_, arrangement_)) {
    out.emplace_back(outline({t.min, {t.max.x, t.min.y}, t.max, {t.min.x, t.max.y}}));
  }
  return out;
}

// [SECTION] VPCLIP

std::expected<Step, EngineError> VpclipM::begin(Session& session) {
  if (model_tab(session)) {
    session.echo(std::string(kModelTabRefusal));
    return Step::Done;
  }
  const std::vector<doc::Handle> picked = designated(session, session.selection());
  std::optional<doc::Handle> vp;
  // Selected viewports come first, then the active one; if neither exists, the command asks. Of
  // several selected, only the first is clipped, as `viewport_` holds a single handle.
  if (!picked.empty()) {
    vp = picked.front();
  } else if (const std::optional<ActiveViewport> active = session.state()->active_viewport()) {
    vp = active->handle;
  }
  if (vp) {
    viewport_ = *vp;
    stage_ = Stage::SelectObject;
    (**session.state_mut()).active_vp.reset();
  }
  return Step::Continue;
}

Prompt VpclipM::prompt(const Session& session) const {
  switch (stage_) {
    case Stage::SelectViewport:
      return Prompt::ask("Select viewport to clip", points_and_enter());
    case Stage::SelectObject: {
      // Delete is offered only when the viewport has a clip to remove. The drawing is read at each
      // prompt, and a handle that no longer resolves counts as unclipped.
      bool has_clip = false;
      if (const doc::Drawing* d = session.drawing()) {
        const doc::EntityRef e = d->entity(viewport_);
        const auto* vp = e ? e->kind.get_if<doc::Viewport>() : nullptr;
        has_clip = vp != nullptr && vp->clip.has_value();
      }
      Prompt p = Prompt::ask("Select clipping object", points_and_enter());
      return (has_clip ? std::move(p).kw({"Polygonal", "Delete"}) : std::move(p).kw({"Polygonal"}))
          .with_default("Polygonal");
    }
    case Stage::Polygon:
      return polygon_.prompt();
  }
  return Prompt::ask("Select viewport to clip", points_and_enter());
}

std::expected<Step, EngineError> VpclipM::clip_with(Session& session, JsonValue params) {
  // Adds the target viewport to a request that already holds either an object or points. The stage
  // is not touched here, so the caller must first set the one a failure should return to.
  auto r = run_vpclip(session, with(std::move(params), "handle", JsonValue(viewport_.hex())));
  if (!r) return std::unexpected(r.error());
  return Step::Done;
}

std::expected<Step, EngineError> VpclipM::input(Session& session, Input in) {
  const Stage stage = stage_;
  // As in MVIEW, the stage falls back to the first one, and each branch sets it again if it wants
  // another.
  stage_ = Stage::SelectViewport;
  switch (stage) {
    case Stage::SelectViewport: {
      std::optional<doc::Handle> found;
      if (const std::optional<geom::Vec2> p = point_of(in)) {
        found = viewport_at(session, *p);
      } else if (const auto* s = in.as<Input::Selection>()) {
        const std::vector<doc::Handle> list = designated(session, s->handles);
        // A selection without a usable viewport leaves `found` empty and gets the same message as
        // a pick on an empty spot.
        if (!list.empty()) found = list.front();
      } else if (in.is<Input::Enter>()) {
        return Step::Done;
      } else {
        return Step::Continue;
      }
      if (!found) {
        session.echo("No viewport found there.");
        return Step::Continue;
      }
      viewport_ = *found;
      stage_ = Stage::SelectObject;
      return Step::Continue;
    }
    case Stage::SelectObject: {
      // A missed pick, an unknown word or a refused clip all come back to this prompt with
      // `viewport_` unchanged.
      stage_ = Stage::SelectObject;
      std::optional<doc::Handle> object;
      if (const std::optional<geom::Vec2> p = point_of(in)) {
        object = curves::pick_at(session, p->x, p->y);
        if (!object) {
          session.echo("No object found.");
          return Step::Continue;
        }
      } else if (const auto* s = in.as<Input::Selection>()) {
        if (s->handles.size() != 1) return Step::Continue;
        object = s->handles.front();
      }
      if (object) return clip_with(session, JsonValue(JsonObject{{"object", object->hex()}}));
      const std::optional<std::string> w = word_of(in);
      // Enter takes the prompt's default, Polygonal. The polygon is replaced, so no earlier points
      // remain.
      if (in.is<Input::Enter>() || (w && (*w == "p" || *w == "polygonal"))) {
        polygon_ = PolygonInput();
        stage_ = Stage::Polygon;
        return Step::Continue;
      }
      if (w && (*w == "d" || *w == "delete")) {
        auto r = run_vpclip(session, JsonValue(JsonObject{{"delete", true}, {"handle", viewport_.hex()}}));
        if (!r) return std::unexpected(r.error());
        session.echo("Clipping boundary deleted.");
        return Step::Done;
      }
      // An unknown word is an error, while other input that fits nothing is ignored.
      if (w) return say("Requires a point or option keyword.");
      return Step::Continue;
    }
    case Stage::Polygon: {
      stage_ = Stage::Polygon;
      auto r = polygon_.input(in);
      if (!r) return std::unexpected(r.error());
      if (!*r) return Step::Continue;
      // The outline has been handed over by now, so if clipping fails the command goes back to
      // choosing a viewport.
      stage_ = Stage::SelectViewport;
      return clip_with(session, points_json(**r));
    }
  }
  return Step::Continue;
}

std::vector<doc::EntityKind> VpclipM::preview(const Session& /*session*/, geom::Vec2 cursor) const {
  // Only polygon entry has something to draw; picking a viewport or an object shows no preview.
  return stage_ == Stage::Polygon ? polygon_.preview(cursor) : std::vector<doc::EntityKind>{};
}

}  // namespace kavrel::commands::layout
