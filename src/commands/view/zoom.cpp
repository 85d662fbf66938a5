// ZOOM: the scripted mode dispatcher and its helpers (fit, scale factors,
// typed factors) and the typed machine with its window, centre, scale,
// real-time and dynamic view-box stages.
//
// Call flow of the machine:
//   begin ─► plain: first prompt │ realtime: push view ─► drag prompt
//          └► dynamic: show overview ─► box placing ⇄ box sizing ─► Enter
//   first prompt ─► point, point ─► fit │ text ─► scale │ keyword ─► zoom/stage
#include "commands/view/machines.hpp"
#include "base/json.hpp"
#include "commands/view/view.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "doc/extents.hpp"
#include "engine/session.hpp"
#include "engine/space_extents.hpp"
#include "engine/units.hpp"
#include "engine/view.hpp"

namespace kavrel::commands::view {

namespace {

constexpr std::string_view kZoomId = "zoom";
// Floor for any aspect that a width is divided by, so a zero or tiny ratio can't produce an
// infinite height.
constexpr double kMinAspect = 1e-6;

// Width over height. The height is raised to at least 1, so a canvas of 800 by 0 gives 800 instead
// of a division by zero.
double canvas_aspect(const Session& s) {
  return static_cast<double>(s.canvas_width) / std::max(static_cast<double>(s.canvas_height), 1.0);
}

// Dereferences the document state unchecked, so a document must be open.
double frame_aspect(const Session& s) { return s.state()->zoom_aspect(canvas_aspect(s)); }

// The height at which a box fits the frame's aspect.
double fit_height(const geom::Bounds2& box, double aspect, double floor) {
  // The larger of the box's own height and the height its width needs wins, so the whole box
  // shows. A 40 by 10 box at aspect 2 needs max(10, 40 / 2) = 20; a single point gets the floor.
  return std::max({box.max.y - box.min.y, (box.max.x - box.min.x) / std::max(aspect, kMinAspect), floor});
}

// The margin is a share of the longer side: a 100 by 50 box with share 0.02 passes 2 to grown. An
// invalid box comes back as it is, so fit can still recognise it and leave the view alone.
geom::Bounds2 enlarged(const geom::Bounds2& box, double share) {
  if (!box.is_valid()) return box;
  return box.grown(share * std::max(box.width(), box.max.y - box.min.y));
}

JsonValue mode_only(std::string_view mode) { return JsonValue(JsonObject{{"mode", mode}}); }

// The newest entry goes to the end, where Mode::Previous takes it back. One entry is added per
// call, so erasing the oldest one is enough to hold the cap.
void push_history(DocState& d, const View& v) {
  d.zoom_history.push_back(v);
  if (d.zoom_history.size() > DocState::kMaxZoomHistory) d.zoom_history.erase(d.zoom_history.begin());
}

enum class Mode : std::uint8_t { Extents, All, Window, Previous, In, Out, Center, Scale, Realtime, Object };

// Case is ignored. Unknown text gives nullopt, which zoom turns into an error.
std::optional<Mode> parse_mode(std::string_view text) {
  const std::string m = ascii_lowercase(text);
  if (m == "extents" || m == "e") return Mode::Extents;
  if (m == "all" || m == "a") return Mode::All;
  if (m == "window" || m == "w") return Mode::Window;
  if (m == "previous" || m == "p") return Mode::Previous;
  if (m == "in") return Mode::In;
  if (m == "out") return Mode::Out;
  // A scripted dynamic zoom shares the centre branch, so it needs a `center` parameter as well.
  if (m == "center" || m == "dynamic" || m == "c" || m == "d") return Mode::Center;
  if (m == "scale" || m == "s") return Mode::Scale;
  if (m == "realtime") return Mode::Realtime;
  if (m == "object" || m == "o") return Mode::Object;
  return std::nullopt;
}

// The factor of a scale request, checked before anything else is read.
std::expected<double, EngineError> positive_factor(const JsonValue& params) {
  auto f = commands::f64_req(kZoomId, params, "factor");
  if (!f) return std::unexpected(f.error());
  // Written as !(f > 0) so that NaN is refused along with zero and negative values; callers can
  // then divide by the factor.
  if (!(*f > 0)) return std::unexpected(commands::bad(kZoomId, "factor must be positive"));
  return *f;
}

// Has to succeed before any unchecked use of the session's state, such as the one in set_height.
std::expected<void, EngineError> need_doc(const Session& s) {
  if (!s.has_document()) return std::unexpected(EngineError::no_document());
  return {};
}

// The zoom frame replaced by one with the same centre and a new height.
void set_height(Session& s, double height) {
  // Takes the state without looking for an error, so need_doc must have passed first. The height
  // is applied as given, with no range check here.
  DocState& d = *s.state_mut().value();
  const View f = d.zoom_frame();
  d.set_zoom_frame(View{f.center, height});
}

}  // namespace

// [SECTION] Scripted zoom

JsonValue with_mode(const JsonValue& params, std::string_view mode, std::optional<geom::Vec2> center) {
  // Builds the request the machine's stages hand to zoom: a copy of the parameters with the mode
  // overwritten and, if given, the centre as [x, y]. A value that isn't an object is returned
  // unchanged.
  if (!params.is_object()) return params;
  JsonValue out = params;
  JsonObject& o = *out.if_object();
  o.set("mode", JsonValue(mode));
  if (center) o.set("center", JsonValue(JsonArray{coord_json(center->x), coord_json(center->y)}));
  return out;
}

std::expected<geom::Bounds2, EngineError> ext_bounds(const Session& session) {
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  return laid_out_extents(*d, session.space());
}

// Centres the frame on the box. The document check comes first, so having no document is an error
// even for an invalid box; with a document open, an invalid box counts as success and changes
// nothing.
std::expected<void, EngineError> fit(Session& session, const geom::Bounds2& box) {
  if (auto ok = need_doc(session); !ok) return ok;
  if (!box.is_valid()) return {};
  DocState& d = *session.state_mut().value();
  const double height = fit_height(box, d.zoom_aspect(canvas_aspect(session)), kMinZoomHeight);
  d.set_zoom_frame(View{{(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2}, height});
  return {};
}

// Divides a base height by the factor, so a larger factor gives a closer view: 100 with factor 2
// becomes 50. The base is the viewport for xp, the fitted limits for limits, and otherwise the
// current height. The result has no floor, so the centre and scale branches of zoom raise it to
// kMinZoomHeight.
std::expected<double, EngineError> factor_height(double current, const Session& session, const JsonValue& params) {
  auto factor = positive_factor(params);
  if (!factor) return std::unexpected(factor.error());
  if (const JsonValue* xp = params.find("xp"); xp != nullptr && xp->is_bool() && *xp->if_bool()) {
    if (const DocState* d = session.state()) {
      // Without a viewport the request falls through to the tests below. typed_factor sets limits
      // to false for xp, so "2xp" then acts like "2x".
      if (const auto vp = d->zoom_viewport()) return vp->viewport.height / *factor;
    }
  }
  if (const JsonValue* lim = params.find("limits"); lim != nullptr && lim->is_bool() && *lim->if_bool()) {
    auto limits = session.zoom_limits();
    if (!limits) return std::unexpected(limits.error());
    // Invalid limits become a box without size at the origin, so fit_height returns its floor
    // instead of working with meaningless corners.
    const geom::Bounds2 box = limits->is_valid() ? *limits : geom::Bounds2{{0, 0}, {0, 0}};
    return fit_height(box, frame_aspect(session), kMinZoomHeight) / *factor;
  }
  return current / *factor;
}

// The suffix selects the base height: "2x" is relative to the current frame, "2xp" to the viewport
// and a bare "2" to the limits. The object returned can pass through with_mode straight into zoom.
// Zero and negative numbers give nullopt, like text that doesn't parse.
std::optional<JsonValue> typed_factor(std::string_view text) {
  const std::string t = ascii_lowercase(trim_white_space(text));
  std::string_view number = t;
  bool xp = false;
  bool limits = false;
  if (t.size() >= 2 && t.ends_with("xp")) {
    number.remove_suffix(2);
    xp = true;
  } else if (t.ends_with("x")) {
    number.remove_suffix(1);
  } else {
    limits = true;
  }
  // Trimmed a second time because a space may stand before the suffix, as in "2 x".
  const auto n = units::parse_distance(trim_white_space(number));
  if (!n || !(*n > 0)) return std::nullopt;
  return JsonValue(JsonObject{{"factor", *n}, {"limits", limits}, {"xp", xp}});
}

// Success returns null, apart from Previous with an empty history, which returns a message object
// and not an error. A missing mode, or one that isn't a string, means extents.
std::expected<JsonValue, EngineError> zoom(Session& session, const JsonValue& params) {
  const auto* mode_text = params.find("mode");
  const std::string_view mode_name =
      mode_text != nullptr && mode_text->is_string() ? std::string_view(*mode_text->if_string()) : "extents";
  const auto mode = parse_mode(mode_name);
  if (!mode) return std::unexpected(commands::bad(kZoomId, "unknown mode"));

  // Starts out as success, so the branches that set the view themselves can leave it untouched.
  std::expected<void, EngineError> done;
  switch (*mode) {
    case Mode::Extents:
      done = session.zoom_extents();
      break;
    case Mode::All: {
      auto ext = ext_bounds(session);
      if (!ext) return std::unexpected(ext.error());
      auto limits = session.zoom_limits();
      if (!limits) return std::unexpected(limits.error());
      // Shows the drawing and its limits together, with a margin of 2 percent of the longer side.
      done = fit(session, enlarged(geom::Bounds2::union_(*ext, *limits), 0.02));
      break;
    }
    case Mode::Window: {
      auto p1 = commands::point_req(kZoomId, params, "p1");
      if (!p1) return std::unexpected(p1.error());
      auto p2 = commands::point_req(kZoomId, params, "p2");
      if (!p2) return std::unexpected(p2.error());
      if (auto ok = need_doc(session); !ok) return std::unexpected(ok.error());
      // The corners may come in any order: (10, 0) and (2, 6) are sorted into min (2, 0) and max
      // (10, 6). Unsorted, they would form an inverted box.
      done = fit(session, geom::Bounds2{{std::min(p1->x, p2->x), std::min(p1->y, p2->y)},
                                        {std::max(p1->x, p2->x), std::max(p1->y, p2->y)}});
      break;
    }
    case Mode::Object: {
      // Must come before the drawing is dereferenced below.
      if (auto ok = need_doc(session); !ok) return std::unexpected(ok.error());
      auto handles = commands::targets(session, params);
      if (!handles) return std::unexpected(handles.error());
      const doc::Drawing& d = *session.drawing();
      geom::Bounds2 box;
      for (const doc::Handle h : *handles) {
        const doc::EntityRef e = d.entity(h);
        // A handle that finds no entity is skipped without an error, and the others still count
        // towards the box.
        if (!e) continue;
        box = geom::Bounds2::union_(box, doc::extents::entity_bounds(d, *e, 0));
      }
      done = fit(session, enlarged(box, 0.05));
      break;
    }
    case Mode::Previous: {
      auto s = session.state_mut();
      if (!s) return std::unexpected(s.error());
      DocState& d = **s;
      if (d.zoom_history.empty()) return JsonValue(JsonObject{{"message", "No previous view saved."}});
      // Copied out first, because pop_back destroys the entry. Removing it lets the next Previous
      // reach the one before.
      const View back = d.zoom_history.back();
      d.zoom_history.pop_back();
      d.set_view_quiet(back);
      break;
    }
    case Mode::In:
    case Mode::Out: {
      if (auto ok = need_doc(session); !ok) return std::unexpected(ok.error());
      const double h = session.state()->zoom_frame().height;
      // Dividing by 0.5 doubles the height: from 100, In gives 50 and Out gives 200.
      set_height(session, *mode == Mode::In ? h / 2 : h / 0.5);
      break;
    }
    case Mode::Center: {
      auto center = commands::point_req(kZoomId, params, "center");
      if (!center) return std::unexpected(center.error());
      if (params.find("factor") != nullptr) {
        // Checked ahead of the document, so a bad factor is reported as such even when nothing is
        // open.
        if (auto f = positive_factor(params); !f) return std::unexpected(f.error());
      }
      if (auto ok = need_doc(session); !ok) return std::unexpected(ok.error());
      const View frame = session.state()->zoom_frame();
      double height = frame.height;
      // A factor takes precedence over a height. With neither, or with a height that isn't a
      // finite number, the present height stays and just the centre moves.
      if (params.find("factor") != nullptr) {
        auto h = factor_height(frame.height, session, params);
        if (!h) return std::unexpected(h.error());
        height = *h;
      } else if (const JsonValue* hv = params.find("height");
                 hv != nullptr && hv->is_number() && std::isfinite(hv->if_number()->as_f64())) {
        height = hv->if_number()->as_f64();
      }
      // The floor also catches a zero or negative height from a script.
      session.state_mut().value()->set_zoom_frame(View{*center, std::max(height, kMinZoomHeight)});
      break;
    }
    case Mode::Scale: {
      if (auto f = positive_factor(params); !f) return std::unexpected(f.error());
      if (auto ok = need_doc(session); !ok) return std::unexpected(ok.error());
      auto h = factor_height(session.state()->zoom_frame().height, session, params);
      if (!h) return std::unexpected(h.error());
      set_height(session, std::max(*h, kMinZoomHeight));
      break;
    }
    case Mode::Realtime: {
      auto f = positive_factor(params);
      if (!f) return std::unexpected(f.error());
      if (auto ok = need_doc(session); !ok) return std::unexpected(ok.error());
      const double h = session.state()->zoom_frame().height / *f;
      // Bounded on both sides, so repeated steps can't shrink or grow the frame without end.
      // Within the bounds, factor 4 takes a height of 100 to 25.
      set_height(session, std::clamp(h, kMinZoomHeight, kMaxZoomHeight));
      break;
    }
  }
  if (!done) return std::unexpected(done.error());
  return JsonValue(nullptr);
}

// [SECTION] The ZOOM machine

namespace {

constexpr std::string_view kRealtimePrompt = "Drag up to zoom in or down to zoom out; press Esc or Enter to exit";
constexpr std::string_view kNeedFactor = "Requires a scale factor (n, nX or nXP).";

// Tells begin which stage to open; from there on the machine moves through State.
enum class Start : std::uint8_t { Plain, Realtime, Dynamic };
// The stage that prompt, input and preview go by. A new value needs a case in both prompt and
// input, since each ends in std::unreachable.
enum class State : std::uint8_t { First, Centre, Magnification, Scale, Realtime, BoxPlacing, BoxSizing };

geom::Bounds2 rect_of(geom::Vec2 c, double w, double h) {
  return geom::Bounds2{{c.x - w / 2, c.y - h / 2}, {c.x + w / 2, c.y + h / 2}};
}

doc::EntityKind closed_rect(geom::Vec2 a, geom::Vec2 b) {
  doc::LwPolyline pl;
  pl.closed = true;
  // Walks round the outline so that neighbouring vertices share a side, and the closed flag adds
  // the last one. The two points may be any pair of opposite corners.
  for (const geom::Vec2 p : {a, geom::Vec2{b.x, a.y}, b, geom::Vec2{a.x, b.y}}) pl.vertices.push_back({p, 0, 0, 0});
  return pl;
}

doc::EntityKind closed_rect(const geom::Bounds2& r) { return closed_rect(r.min, r.max); }

// The answer to input a stage can't use. It is returned before state_ changes, so the same stage
// applies to the next input.
std::unexpected<EngineError> say(std::string_view text) { return std::unexpected(EngineError::message(std::string(text))); }

// Gathers points and the current stage across input calls, while changes to the view go to the
// document state through fit, zoom or set_zoom_frame.
class ZoomM final : public Interactive {
 public:
  ZoomM(Start start, bool window) : start_(start), window_(window) {}

  std::string name() const override { return "ZOOM"; }

  // Enter is accepted in each stage, but input gives it a different meaning by stage: start real
  // time, quit, keep the height or accept the box.
  Prompt prompt(const Session& session) const override {
    Accept a;
    a.enter = true;
    switch (state_) {
      case State::First:
        a.point = true;
        // Tested before window_, so the second corner is asked for whether the window came from a
        // keyword or from a plain click.
        if (corner_) {
          Prompt p = Prompt::ask("Specify opposite corner", a);
          p.base = corner_;
          return p;
        }
        if (window_) return Prompt::ask("Specify first corner", a);
        a.number = true;
        return Prompt::ask("Specify corner of window, enter a scale factor (nX or nXP)", a)
            .kw({"All", "Center", "Dynamic", "Extents", "Previous", "Scale", "Window", "Object"})
            .with_default("real time");
      case State::Centre:
        a.point = true;
        return Prompt::ask("Specify center point", a);
      case State::Magnification: {
        a.number = true;
        // The default shown is the current frame height, in line with magnification, where Enter
        // leaves the height as it is.
        const DocState* d = session.state();
        return Prompt::ask("Enter magnification or height", a)
            .with_default(d != nullptr ? fmt_fixed(d->zoom_frame().height, 4) : "1.0000");
      }
      case State::Scale:
        a.number = true;
        return Prompt::ask("Enter a scale factor (nX or nXP)", a);
      case State::Realtime:
        return Prompt::ask(std::string(kRealtimePrompt), a);
      case State::BoxPlacing:
        a.point = true;
        return Prompt::ask("Specify center of view box", a).with_default("accept");
      case State::BoxSizing: {
        a.point = true;
        Prompt p = Prompt::ask("Specify size of view box", a).with_default("accept");
        // The base point is the middle of the box's left edge, the side that sized holds still:
        // centre (10, 5), height 4 and aspect 2 give (6, 5).
        p.base = geom::Vec2{box_center_.x - box_height_ * aspect_ / 2, box_center_.y};
        return p;
      }
    }
    std::unreachable();
  }

  // A plain start touches nothing, so a missing document comes to light when a later step calls
  // fit or zoom. The other two starts need the document state at once and can fail here.
  std::expected<Step, EngineError> begin(Session& session) override {
    switch (start_) {
      case Start::Plain:
        return Step::Continue;
      case Start::Realtime:
        return enter_realtime(session);
      case Start::Dynamic:
        return dynamic(session);
    }
    std::unreachable();
  }

  std::expected<Step, EngineError> input(Session& session, Input in) override {
    switch (state_) {
      case State::First:
        return first(session, in);
      case State::Centre:
        if (const auto* p = in.as<Input::Point>()) {
          // Just remembered; the view doesn't move until magnification has a height or factor to
          // go with it.
          centre_ = p->p;
          state_ = State::Magnification;
          return Step::Continue;
        }
        if (in.is<Input::Enter>()) return Step::Done;
        return say("Requires a point.");
      case State::Magnification:
        return magnification(session, in);
      case State::Scale: {
        if (in.is<Input::Enter>()) return Step::Done;
        const auto* t = in.as<Input::Text>();
        const auto f = t != nullptr ? typed_factor(t->text) : std::nullopt;
        if (!f) return say(kNeedFactor);
        auto r = zoom(session, with_mode(*f, "scale", std::nullopt));
        if (!r) return std::unexpected(r.error());
        return Step::Done;
      }
      case State::Realtime:
        // Other input is swallowed rather than refused, so a stray click doesn't end the stage.
        return in.is<Input::Enter>() ? Step::Done : Step::Continue;
      case State::BoxPlacing:
      case State::BoxSizing:
        return box(session, in);
    }
    std::unreachable();
  }

  // Works from the same members, and in the sizing stage the same sized call, as a click does, so
  // the moving outline matches what a click at the cursor would give.
  std::vector<doc::EntityKind> preview(const Session& /*session*/, geom::Vec2 cursor) const override {
    std::vector<doc::EntityKind> out;
    if (state_ == State::First && corner_) {
      out.push_back(closed_rect(*corner_, cursor));
      return out;
    }
    if (state_ != State::BoxPlacing && state_ != State::BoxSizing) return out;
    out.push_back(closed_rect(overview_));
    out.push_back(closed_rect(rect_of(frame_before_.center, frame_before_.height * aspect_, frame_before_.height)));
    out.push_back(closed_rect(rect_of(box_center_, box_height_ * aspect_, box_height_)));
    if (state_ == State::BoxPlacing) {
      const geom::Bounds2 r = rect_of(cursor, box_height_ * aspect_, box_height_);
      out.push_back(closed_rect(r));
      // The two diagonals cross at the cursor, which becomes the box's centre on a click. They
      // also set placing apart from sizing.
      out.push_back(doc::Line{{r.min.x, r.min.y, 0}, {r.max.x, r.max.y, 0}});
      out.push_back(doc::Line{{r.min.x, r.max.y, 0}, {r.max.x, r.min.y, 0}});
    } else {
      const auto [c, h] = sized(cursor);
      out.push_back(closed_rect(rect_of(c, h * aspect_, h)));
    }
    return out;
  }

 private:
  std::expected<Step, EngineError> enter_realtime(Session& session) {
    auto s = session.state_mut();
    if (!s) return std::unexpected(s.error());
    // Saved before the stage opens, so Previous can return to the view from before the drag.
    push_history(**s, (*s)->view());
    state_ = State::Realtime;
    return Step::Continue;
  }

  std::expected<Step, EngineError> first(Session& session, const Input& in) {
    if (const auto* p = in.as<Input::Point>()) {
      // The first point just opens the window; the second one fits the view to it and ends the
      // command.
      if (!corner_) {
        corner_ = p->p;
        return Step::Continue;
      }
      const geom::Vec2 a = *corner_;
      const geom::Vec2 b = p->p;
      if (auto ok = fit(session, geom::Bounds2{{std::min(a.x, b.x), std::min(a.y, b.y)},
                                                {std::max(a.x, b.x), std::max(a.y, b.y)}});
          !ok) {
        return std::unexpected(ok.error());
      }
      return Step::Done;
    }
    if (const auto* t = in.as<Input::Text>()) {
      // Tried whether or not a corner has been picked, so a typed factor can still replace a
      // window already begun.
      const auto f = typed_factor(t->text);
      if (!f) return say("Requires a point, scale factor or option keyword.");
      auto r = zoom(session, with_mode(*f, "scale", std::nullopt));
      if (!r) return std::unexpected(r.error());
      return Step::Done;
    }
    if (in.is<Input::Enter>()) {
      // Once a window is under way Enter quits without zooming. Otherwise it takes the default
      // that the prompt offers, real time.
      if (window_ || corner_) return Step::Done;
      return enter_realtime(session);
    }
    if (const auto* k = in.as<Input::Keyword>()) {
      const std::string& w = k->word;
      if (w == "All" || w == "Extents" || w == "Object" || w == "Previous") {
        // In lower case these keywords are the names parse_mode knows, "All" becoming "all".
        auto r = zoom(session, mode_only(ascii_lowercase(w)));
        if (!r) return std::unexpected(r.error());
        return Step::Done;
      }
      if (w == "Window") {
        // Changes the prompt and the meaning of Enter. A corner already picked is kept.
        window_ = true;
        return Step::Continue;
      }
      if (w == "Center") {
        state_ = State::Centre;
        return Step::Continue;
      }
      if (w == "Scale") {
        state_ = State::Scale;
        return Step::Continue;
      }
      if (w == "Dynamic") return dynamic(session);
      return say("Invalid option keyword.");
    }
    return Step::Continue;
  }

  std::expected<Step, EngineError> magnification(Session& session, const Input& in) {
    // Stays empty on Enter. zoom then finds neither factor nor height, moves the centre and keeps
    // the present height.
    JsonValue params = JsonValue(JsonObject{});
    if (const auto* t = in.as<Input::Text>()) {
      const std::string text = ascii_lowercase(trim_white_space(t->text));
      // A bare number is a height here, whereas the first prompt reads it as a factor of the
      // limits. So typed_factor gets the text just when it has a suffix: "50" sets a height of 50,
      // and "2x" halves the present one.
      if (text.ends_with("x") || text.ends_with("xp")) {
        auto f = typed_factor(text);
        if (!f) return say(kNeedFactor);
        params = std::move(*f);
      } else {
        const auto h = units::parse_distance(text);
        if (!h || !(*h > 0)) return say(kNeedFactor);
        params = JsonValue(JsonObject{{"height", *h}});
      }
    } else if (!in.is<Input::Enter>()) {
      return say(kNeedFactor);
    }
    auto r = zoom(session, with_mode(params, "center", centre_));
    if (!r) return std::unexpected(r.error());
    return Step::Done;
  }

  // Opens the view box over the overview.
  std::expected<Step, EngineError> dynamic(Session& session) {
    auto s = session.state_mut();
    if (!s) return std::unexpected(s.error());
    DocState& d = **s;
    // Both are read before fit replaces the frame below. frame_before_ gives the box its first
    // place and size, and view_before_ is what Enter restores before it applies the box.
    view_before_ = d.view();
    frame_before_ = d.zoom_frame();
    // Fixed here for the whole box procedure, so outlines and result share one ratio. The floor
    // matters because sized divides by it.
    aspect_ = std::max(d.zoom_aspect(canvas_aspect(session)), kMinAspect);
    auto ext = ext_bounds(session);
    if (!ext) return std::unexpected(ext.error());
    overview_ = *ext;
    // Without valid extents there is nothing to show as an overview, so the limits take their
    // place.
    if (!overview_.is_valid()) {
      auto limits = session.zoom_limits();
      if (!limits) return std::unexpected(limits.error());
      overview_ = *limits;
    }
    const geom::Bounds2 frame_rect = rect_of(frame_before_.center, frame_before_.height * aspect_, frame_before_.height);
    // The old frame is part of the union, so the box that starts there is in sight even when it
    // lies far from the drawing. state_ changes after this succeeds, so a failure doesn't open the
    // box stage.
    if (auto ok = fit(session, enlarged(geom::Bounds2::union_(frame_rect, overview_), 0.05)); !ok) {
      return std::unexpected(ok.error());
    }
    box_center_ = frame_before_.center;
    box_height_ = frame_before_.height;
    state_ = State::BoxPlacing;
    return Step::Continue;
  }

  // The box after a sizing point: its left edge stays put.
  std::pair<geom::Vec2, double> sized(geom::Vec2 p) const {
    const double w = box_height_ * aspect_;
    const double left = box_center_.x - w / 2;
    // Centre (10, 5), height 4 and aspect 2 put the left edge at 6; a point at x = 16 gives width
    // 10, centre (11, 5) and height 5. A point at or left of the edge would give no width or a
    // negative one, so a thousandth of the old width is the least allowed, and 1e-9 in any case.
    const double width = std::max({p.x - left, 0.001 * w, 1e-9});
    return {geom::Vec2{left + width / 2, box_center_.y}, width / aspect_};
  }

  std::expected<Step, EngineError> box(Session& session, const Input& in) {
    if (const auto* p = in.as<Input::Point>()) {
      // Clicks alternate between moving and sizing until Enter, which accepts the box in either
      // stage.
      if (state_ == State::BoxPlacing) {
        box_center_ = p->p;
        state_ = State::BoxSizing;
      } else {
        // sized works out both values from the old centre and height before either member is
        // written. Setting one first would shift the edge that the other is measured from.
        std::tie(box_center_, box_height_) = sized(p->p);
        state_ = State::BoxPlacing;
      }
      return Step::Continue;
    }
    if (!in.is<Input::Enter>()) return say("Requires a point, or Enter to accept the view.");
    auto s = session.state_mut();
    if (!s) return std::unexpected(s.error());
    DocState& d = **s;
    // The overview was just a stage of the command, so the starting view comes back first and the
    // chosen frame is set from there.
    d.set_view_quiet(view_before_);
    // Drops the newest entry if it equals the starting view, which the switch to the overview may
    // have saved.
    if (!d.zoom_history.empty() && d.zoom_history.back() == view_before_) d.zoom_history.pop_back();
    d.set_zoom_frame(View{box_center_, box_height_});
    return Step::Done;
  }

  Start start_;
  bool window_;
  State state_ = State::First;
  // Empty until the first corner is picked. Its presence tells first, prompt and preview that a
  // window is under way.
  std::optional<geom::Vec2> corner_;
  geom::Vec2 centre_;
  View view_before_;
  View frame_before_;
  geom::Bounds2 overview_;
  // The box is kept as centre and height. Its width is derived as box_height_ * aspect_, so it has
  // the frame's proportions at each size.
  geom::Vec2 box_center_;
  double box_height_ = 1;
  double aspect_ = 1;
};

}  // namespace

// The four makers differ just in the starting stage and the window flag. They don't look at the
// session, so problems with the document show up in begin or input.
MachineResult make_zoom(const Session&) { return std::make_unique<ZoomM>(Start::Plain, false); }
// Still a plain start, but it asks for a corner without offering keywords, and Enter quits instead
// of starting real time.
MachineResult make_zoom_window(const Session&) { return std::make_unique<ZoomM>(Start::Plain, true); }
MachineResult make_zoom_realtime(const Session&) { return std::make_unique<ZoomM>(Start::Realtime, false); }
MachineResult make_zoom_dynamic(const Session&) { return std::make_unique<ZoomM>(Start::Dynamic, false); }

}  // namespace kavrel::commands::view
