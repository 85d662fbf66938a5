// PLINE: one lightweight polyline of line and arc segments with start and
// end widths, added at its second vertex and replaced in place after every
// change; the arc options are one small question state (PlineAsk).
//
// Call flow: start point ─► { next point | Arc ─► arc end | option ─►
// question(s) ─► segment | Width/Halfwidth ─► starting ─► ending }*
// ─► Enter | Close
#include <cmath>
#include <string>

#include "base/number.hpp"
#include "commands/draw/draw.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"
#include "geom/tol.hpp"

namespace kavrel::commands::draw {

namespace {

using geom::Vec2;

EngineError msg(std::string_view text) { return EngineError::message(std::string(text)); }
EngineError invalid_arc() { return msg("Invalid arc for these values."); }

// Each value names the answer awaited next. keyword() opens a chain with Angle, Center, Direction,
// Radius, Second or LineLength; the other states are reached from ask_input(), once an earlier
// answer is stored in PlineAsk.
enum class AskKind : std::uint8_t {
  Angle,
  AngleEnd,
  AngleCenter,
  AngleRadius,
  AngleRadiusChord,
  Center,
  CenterEnd,
  CenterAngle,
  CenterLength,
  Direction,
  DirectionEnd,
  Radius,
  RadiusEnd,
  RadiusAngle,
  Second,
  SecondEnd,
  LineLength,
};

// What a and b hold depends on kind. The Angle states after the first keep the included angle in
// a, and AngleRadiusChord adds the radius in b. CenterEnd, CenterAngle, CenterLength and SecondEnd
// keep a point as x and y, DirectionEnd a unit vector, and RadiusEnd and RadiusAngle the radius in
// a.
struct PlineAsk {
  AskKind kind;
  double a = 0;
  double b = 0;
};

// A segment without its start, which is the last vertex. The bulge is the tangent of a quarter of
// the sweep: 0 for a line, 1 for a half circle, negative when clockwise.
struct Seg {
  Vec2 end;
  double bulge = 0;
};

// The arc as the bulge span that begins at s.
std::optional<Seg> arc_segment(const geom::Arc& arc, Vec2 s) {
  double sweep = geom::norm_angle(arc.end - arc.start);
  // Equal start and end angles mean a full turn here, which the next test then refuses: its ends
  // coincide and tan(sweep / 4) has no usable value at a quarter turn.
  if (sweep <= 1e-9) sweep = geom::kTau;
  if (!(sweep >= 1e-9 && sweep < 6.283185306179586)) return std::nullopt;
  // Scales with the arc, one millionth of the radius but at least 1e-6, so a radius of 500 allows
  // 0.0005.
  const double tol = std::max(arc.radius, 1.0) * 1e-6;
  // The arc runs counter-clockwise from its start. If s is that start the bulge is positive; if s
  // is its end the path runs it backwards and the sign flips. A quarter circle gives 0.4142 or
  // -0.4142.
  if (arc.start_point().dist(s) <= tol) return Seg{arc.end_point(), std::tan(sweep / 4)};
  if (arc.end_point().dist(s) <= tol) return Seg{arc.start_point(), -std::tan(sweep / 4)};
  return std::nullopt;
}

// Lets the curve builders' empty result pass straight through as "no segment".
std::optional<Seg> seg_of(const std::optional<geom::Arc>& arc, Vec2 s) {
  if (!arc) return std::nullopt;
  return arc_segment(*arc, s);
}

AngleSettings angle_settings(const Session& s) {
  const doc::Drawing* d = s.drawing();
  return d != nullptr ? AngleSettings::from_header(*d->header) : AngleSettings{};
}

// The segment a sub-option makes for point p from s with tangent t.
std::optional<Seg> segment_at(const PlineAsk& ask, Vec2 s, Vec2 t, Vec2 p) {
  // Shared by preview() and the end of ask_input(), so a picked point commits the arc that was
  // shown. An empty result means p gives no valid segment.
  switch (ask.kind) {
    case AskKind::AngleEnd:
      return seg_of(curves::arc_sea(s, p, ask.a), s);
    case AskKind::AngleCenter:
      return seg_of(curves::arc_sca(s, p, ask.a), s);
    case AskKind::AngleRadiusChord: {
      if (p.dist(s) <= 1e-12) return std::nullopt;
      // Only the direction of p counts. The length is fixed by the radius and angle as 2 r sin(|a|
      // / 2): radius 10 with 90 degrees gives a chord of 14.1421.
      const double c = 2 * ask.b * std::sin(std::abs(ask.a) / 2);
      const Vec2 e = s + (p - s).unit() * c;
      return seg_of(curves::arc_sea(s, e, ask.a), s);
    }
    case AskKind::CenterEnd: {
      const Vec2 c{ask.a, ask.b};
      if (!(p.dist(c) > 1e-12 && s.dist(c) > 1e-12)) return std::nullopt;
      // s sets the radius and p only the end angle, so the arc stops on the ray from the centre
      // through p. With centre (0,0), s (5,0) and p (0,20) it ends at (0,5).
      const geom::Arc arc{c, s.dist(c), geom::norm_angle(std::atan2(s.y - c.y, s.x - c.x)),
                          geom::norm_angle(std::atan2(p.y - c.y, p.x - c.x))};
      return arc_segment(arc, s);
    }
    case AskKind::DirectionEnd:
      return seg_of(curves::arc_sed(s, p, Vec2{ask.a, ask.b}), s);
    case AskKind::RadiusEnd:
      return seg_of(curves::arc_ser(s, p, ask.a), s);
    case AskKind::SecondEnd:
      return seg_of(geom::Arc::from_3_points(s, Vec2{ask.a, ask.b}, p), s);
    case AskKind::LineLength: {
      const double len = p.dist(s);
      if (!(len > 1e-12)) return std::nullopt;
      // The cursor gives only the length; the direction stays that of the path so far.
      return Seg{s + t * len, 0};
    }
    // For these states a point fixes no segment here, so nothing is previewed. They are listed
    // without a default so that a compiler can warn when a new state is left out.
    case AskKind::Angle:
    case AskKind::AngleRadius:
    case AskKind::Center:
    case AskKind::CenterAngle:
    case AskKind::CenterLength:
    case AskKind::Direction:
    case AskKind::Radius:
    case AskKind::RadiusAngle:
    case AskKind::Second:
      return std::nullopt;
  }
  std::unreachable();
}

// Any value but None means a width question is open; it then takes precedence over ask_ and over
// points.
enum class WidthEntry : std::uint8_t { None, Starting, Ending };

// vertices_ is the source and the entity in the drawing is rebuilt from it by sync() after each
// change. A vertex carries the bulge and widths of the segment that starts at it, so the last one
// stays zero until append() or Close fills it. ask_ is set only once there is a vertex, because
// every sub-option measures from the last one.
class PlineM final : public Interactive {
 public:
  std::string name() const override { return "PLINE"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    // Paired with the restore in input() when Enter finds no entity.
    start_.remember(s);
    return Step::Continue;
  }

  Prompt prompt(const Session& s) const override {
    // The tests run in the same order as in input(): width, sub-option, start point, next point.
    // Keep them in step, or the prompt will ask for something other than what is read.
    if (width_ != WidthEntry::None) {
      const bool starting = width_ == WidthEntry::Starting;
      // Widths are stored in full and halved only for display: a stored 4 shows as 2.0000 under
      // Halfwidth.
      const double w = (starting ? start_w_ : end_w_) / (half_ ? 2 : 1);
      return Prompt::ask(
                 std::string("Specify ") + (starting ? "starting" : "ending") + (half_ ? " half-width" : " width"),
                 accept_number_enter())
          .with_default(fmt_fixed(w, 4));
    }
    if (ask_) return ask_prompt(s, *ask_);
    if (vertices_.empty()) return Prompt::ask("Specify start point", keyed());
    Prompt p;
    if (arc_mode_) {
      p = Prompt::ask("Specify endpoint of arc", keyed())
              .kw({"Angle", "CEnter", "CLose", "Direction", "Halfwidth", "Line", "Radius", "Second pt", "Undo",
                   "Width"});
    } else if (vertices_.size() == 1) {
      p = Prompt::ask("Specify next point", keyed()).kw({"Arc", "Halfwidth", "Length", "Undo", "Width"});
    } else {
      p = Prompt::ask("Specify next point", keyed()).kw({"Arc", "Close", "Halfwidth", "Length", "Undo", "Width"});
    }
    // vertices_ cannot be empty here, since that case returned above.
    p.base = vertices_.back().p;
    return p;
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (width_ != WidthEntry::None) return width_input(in);
    if (ask_) return ask_input(s, in);
    if (const auto* pt = in.as<Input::Point>()) {
      if (vertices_.empty()) {
        s.echo("Current line-width is " + fmt_fixed(start_w_, 4));
        vertices_.push_back(geom::PolyVertex{pt->p, 0, 0, 0});
        // One vertex is not yet a polyline, so sync() adds nothing to the drawing at this stage.
        return synced(s, /*closed=*/false, Step::Continue);
      }
      const double bulge = arc_mode_ ? tangent_bulge(pt->p) : 0;
      return append(s, Seg{pt->p, bulge});
    }
    if (const auto* k = in.as<Input::Keyword>()) return keyword(s, k->word);
    if (in.is<Input::Enter>()) {
      // Undone back to nothing: the drawing is the one the command found.
      if (!entity_) start_.restore(s);
      // Nothing is left to commit, as the entity has been kept current after every segment.
      return Step::Done;
    }
    return std::unexpected(need_point());
  }

  // Shows only the segment being drawn, without widths. Width questions and sub-options that have
  // no valid segment at the cursor show nothing.
  std::vector<doc::EntityKind> preview(const Session&, Vec2 cursor) const override {
    if (vertices_.empty() || width_ != WidthEntry::None) return {};
    const Vec2 s = vertices_.back().p;
    std::optional<Seg> seg;
    if (ask_) {
      seg = segment_at(*ask_, s, tangent(), cursor);
    } else if (arc_mode_) {
      seg = Seg{cursor, tangent_bulge(cursor)};
    } else {
      return {line_kind(s, cursor)};
    }
    if (!seg) return {};
    doc::LwPolyline p;
    // The bulge sits on the first vertex because that is where the segment starts.
    p.vertices = {geom::PolyVertex{s, seg->bulge, 0, 0}, geom::PolyVertex{seg->end, 0, 0, 0}};
    return {p};
  }

 private:
  static Accept keyed() { return accept_point_enter(); }

  Prompt ask_prompt(const Session& s, const PlineAsk& ask) const {
    Accept point = accept_point_enter();
    Accept number = accept_number_enter();
    Accept both = accept_point_number_enter();
    Prompt p;
    // The three included-angle states return at once, as they take a typed number only and need no
    // base point. The rest break out to receive the last vertex as base.
    switch (ask.kind) {
      case AskKind::Angle:
        return Prompt::ask("Specify included angle", number);
      case AskKind::CenterAngle:
        return Prompt::ask("Specify included angle", number);
      case AskKind::RadiusAngle:
        return Prompt::ask("Specify included angle", number);
      case AskKind::AngleEnd:
        p = Prompt::ask("Specify endpoint of arc", point).kw({"CEnter", "Radius"});
        break;
      case AskKind::AngleCenter:
        p = Prompt::ask("Specify center point of arc", point);
        break;
      case AskKind::AngleRadius:
        p = Prompt::ask("Specify radius of arc", both);
        break;
      case AskKind::AngleRadiusChord: {
        const AngleSettings st = angle_settings(s);
        const Vec2 t = tangent();
        // The chord of an arc leaves its tangent by half the included angle, so this default
        // continues the path smoothly. With the path along +X and 90 degrees included it is 45.
        // ask_input() uses the same sum on Enter; base angle and clockwise sense are applied here
        // only for display.
        double d = std::atan2(t.y, t.x) + ask.a / 2 - st.angbase;
        if (st.clockwise) d = -d;
        const doc::Drawing* dr = s.drawing();
        const int prec = dr != nullptr ? static_cast<int>(dr->header->i64("AUPREC", 0)) : 0;
        p = Prompt::ask("Specify direction of chord for arc", both)
                .with_default(units::format_angle(st.aunits, std::clamp(prec, 0, 8), d));
        break;
      }
      case AskKind::Center:
        p = Prompt::ask("Specify center point of arc", point);
        break;
      case AskKind::CenterEnd:
        p = Prompt::ask("Specify endpoint of arc", point).kw({"Angle", "Length"});
        break;
      case AskKind::CenterLength:
        p = Prompt::ask("Specify length of chord", both);
        break;
      case AskKind::Direction:
        p = Prompt::ask("Specify the tangent direction for the start point of arc", both);
        break;
      case AskKind::DirectionEnd:
        p = Prompt::ask("Specify endpoint of the arc", point);
        break;
      case AskKind::Radius:
        p = Prompt::ask("Specify radius of arc", both);
        break;
      case AskKind::RadiusEnd:
        p = Prompt::ask("Specify endpoint of arc", point).kw({"Angle"});
        break;
      case AskKind::Second:
        p = Prompt::ask("Specify second point on arc", point);
        break;
      case AskKind::SecondEnd:
        p = Prompt::ask("Specify end point of arc", point);
        break;
      case AskKind::LineLength:
        p = Prompt::ask("Specify length of line", both);
        break;
    }
    p.base = vertices_.back().p;
    return p;
  }

  // The direction of the path at its last vertex (+X for the first segment).
  Vec2 tangent() const {
    const std::size_t n = vertices_.size();
    // With no segment yet there is no direction to continue, so +X stands in.
    if (n < 2) return {1, 0};
    const geom::PolyVertex& a = vertices_[n - 2];
    const Vec2 b = vertices_[n - 1].p;
    const auto arc = geom::bulge_to_arc(a.p, b, a.bulge);
    // No arc means a straight segment, whose direction is the chord itself.
    if (!arc) return (b - a.p).unit();
    const Vec2 r = b - arc->arc.center;
    const double len = r.length();
    if (!(len >= 1e-9)) return {};
    // The radius turned a quarter counter-clockwise is the direction of travel on a
    // counter-clockwise arc: centre (0,0) and b (0,5) give (-1,0). Clockwise arcs take the
    // opposite.
    const Vec2 t = Vec2{-r.y, r.x} / len;
    return arc->ccw ? t : -t;
  }

  double tangent_bulge(Vec2 p) const {
    const Vec2 t = tangent();
    const Vec2 d = p - vertices_.back().p;
    // The angle between tangent and chord is half the sweep, so halving it again gives the quarter
    // the bulge needs. With the path along +X and p straight above, 90 degrees gives bulge 1, a
    // half circle.
    return std::tan(std::atan2(t.cross(d), t.dot(d)) / 2);
  }

  // The interactive polyline, widths folded into a constant width when every
  // segment has the same one.
  doc::LwPolyline kind(bool closed) const {
    // Needs at least one vertex, since the code reads the first one and subtracts from the size;
    // sync() calls it with two or more.
    doc::LwPolyline p;
    p.vertices = vertices_;
    p.closed = closed;
    // The last vertex of an open polyline starts no segment, so its zero widths must not spoil the
    // comparison; when closed it does start one and counts.
    const std::size_t starts = closed ? vertices_.size() : vertices_.size() - 1;
    const double w = vertices_[0].start_width;
    bool constant = true;
    for (std::size_t i = 0; i < starts; ++i) {
      if (vertices_[i].start_width != w || vertices_[i].end_width != w) constant = false;
    }
    if (constant) {
      p.const_width = w;
      // Only the copy is cleared. vertices_ keeps its widths, so a later segment of another width
      // can bring the per-vertex widths back.
      for (auto& v : p.vertices) v.start_width = v.end_width = 0;
    }
    return p;
  }

  // Brings the drawing in line with vertices_: below two vertices the entity is removed, otherwise
  // it is changed in place or added the first time.
  [[nodiscard]] std::expected<void, EngineError> sync(Session& s, bool closed) {
    if (vertices_.size() < 2) {
      if (entity_) {
        auto d = s.doc_mut();
        if (!d) return std::unexpected(d.error());
        (void)(*d)->remove_entity(*entity_);
        // Forgetting the handle makes the next segment add a new entity instead of modifying the
        // removed one.
        entity_.reset();
      }
      return {};
    }
    doc::EntityKind k = kind(closed);
    if (entity_) {
      auto d = s.doc_mut();
      if (!d) return std::unexpected(d.error());
      // Replacing only the kind keeps the same entity and handle while the polyline grows.
      auto ok = (*d)->modify_entity(*entity_, [&k](doc::Entity& e) { e.kind = std::move(k); });
      if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
      return {};
    }
    auto h = add(s, std::move(k));
    if (!h) return std::unexpected(h.error());
    entity_ = *h;
    return {};
  }

  // Runs sync() and hands back the wanted step only if the drawing accepted the change.
  [[nodiscard]] std::expected<Step, EngineError> synced(Session& s, bool closed, Step then) {
    if (auto ok = sync(s, closed); !ok) return std::unexpected(ok.error());
    return then;
  }

  // The last vertex takes the widths (a taper goes on at its end width) and
  // the segment's bulge; the end becomes the new last vertex.
  [[nodiscard]] std::expected<Step, EngineError> append(Session& s, Seg seg) {
    // This reference is valid only until the push_back below, which may move the vector's storage,
    // so every write to the old last vertex comes first.
    geom::PolyVertex& last = vertices_.back();
    last.start_width = start_w_;
    last.end_width = end_w_;
    last.bulge = seg.bulge;
    start_w_ = end_w_;
    vertices_.push_back(geom::PolyVertex{seg.end, 0, 0, 0});
    return synced(s, /*closed=*/false, Step::Continue);
  }

  // Arc, Line, Width, Halfwidth, Undo and Close are handled before the check for a start point;
  // the sub-options come after it because they measure from the last vertex.
  [[nodiscard]] std::expected<Step, EngineError> keyword(Session& s, std::string_view w) {
    if (w == "Arc") {
      arc_mode_ = true;
      return Step::Continue;
    }
    if (w == "Line") {
      arc_mode_ = false;
      return Step::Continue;
    }
    if (w == "Width" || w == "Halfwidth") {
      width_ = WidthEntry::Starting;
      // Remembered for both width questions, so that the prompt and the typed value use the same
      // factor.
      half_ = w == "Halfwidth";
      return Step::Continue;
    }
    if (w == "Undo") {
      if (!vertices_.empty()) {
        vertices_.pop_back();
        if (!vertices_.empty()) {
          geom::PolyVertex& last = vertices_.back();
          // The segment that started here went with the removed vertex, so its bulge and widths
          // are cleared and this vertex is again an open end.
          last.bulge = last.start_width = last.end_width = 0;
        }
      }
      return synced(s, /*closed=*/false, Step::Continue);
    }
    if (w == "Close" || w == "CLose") {
      if (!vertices_.empty()) {
        geom::PolyVertex& last = vertices_.back();
        last.start_width = start_w_;
        last.end_width = end_w_;
        start_w_ = end_w_;
        // The closing segment runs from the last vertex back to the first, so it needs no new
        // vertex, only a bulge. In line mode the bulge is still 0, as append() or Undo left it.
        if (arc_mode_) last.bulge = tangent_bulge(vertices_.front().p);
      }
      return synced(s, /*closed=*/true, Step::Done);
    }
    if (vertices_.empty()) return std::unexpected(need_point());
    if (arc_mode_) {
      if (w == "Angle") ask_ = PlineAsk{AskKind::Angle};
      if (w == "CEnter") ask_ = PlineAsk{AskKind::Center};
      if (w == "Direction") ask_ = PlineAsk{AskKind::Direction};
      if (w == "Radius") ask_ = PlineAsk{AskKind::Radius};
      if (w == "Second pt") ask_ = PlineAsk{AskKind::Second};
    } else if (w == "Length") {
      ask_ = PlineAsk{AskKind::LineLength};
    }
    // input() sends everything to ask_input() while a question is open, so ask_ was empty on
    // entry; still empty here means the word fits no option of the current mode.
    if (!ask_) return std::unexpected(need_point());
    return Step::Continue;
  }

  [[nodiscard]] std::expected<Step, EngineError> width_input(const Input& in) {
    const bool starting = width_ == WidthEntry::Starting;
    if (const auto* t = in.as<Input::Text>()) {
      const auto v = units::parse_distance(t->text);
      if (!v || !std::isfinite(*v)) return std::unexpected(msg("Requires a distance."));
      // A negative entry counts as zero. A half-width is doubled before storing: 3 becomes 6.
      const double w = std::max(*v, 0.0) * (half_ ? 2 : 1);
      (starting ? start_w_ : end_w_) = w;
    } else if (!in.is<Input::Enter>()) {
      // Other input leaves the state as it was, so the same width is asked again.
      return Step::Continue;
    }
    if (starting) {
      // The ending width starts out equal to the starting one, so Enter at the second question
      // gives an even width. This also happens when the first was answered with Enter.
      end_w_ = start_w_;
      width_ = WidthEntry::Ending;
    } else {
      width_ = WidthEntry::None;
    }
    return Step::Continue;
  }

  // An included angle typed in the drawing's form, counter-clockwise positive.
  [[nodiscard]] static std::expected<double, EngineError> included_angle(const Session& s, std::string_view text) {
    const AngleSettings st = angle_settings(s);
    const auto a = units::parse_units(text, st.aunits);
    if (a.kind == units::ParsedAngle::Kind::None || !std::isfinite(a.radians)) {
      return std::unexpected(msg("Requires an angle."));
    }
    // The sign is turned for drawings that measure clockwise, so the curve builders always get
    // counter-clockwise as positive.
    const double v = st.clockwise ? -a.radians : a.radians;
    // Neither a zero angle nor a full turn can be held by one bulge, so both are refused in either
    // direction.
    if (std::abs(v) < 1e-9 || std::abs(v) >= 6.283185306179586) {
      return std::unexpected(msg("The included angle must be between 0 and 360 degrees."));
    }
    return v;
  }

  // A typed distance or the distance of a point from the last vertex.
  std::optional<double> distance_of(const Input& in) const {
    // Checks on range and finiteness are left to the callers, because each option accepts
    // different values.
    if (const auto* pt = in.as<Input::Point>()) return pt->p.dist(vertices_.back().p);
    if (const auto* t = in.as<Input::Text>()) return units::parse_distance(t->text);
    return std::nullopt;
  }

  // On failure ask_ is left alone, so the same question comes again. On success it is cleared
  // before append(), which returns the command to the next-point prompt.
  [[nodiscard]] std::expected<Step, EngineError> take(Session& s, const std::optional<Seg>& seg) {
    if (!seg) return std::unexpected(invalid_arc());
    ask_.reset();
    return append(s, *seg);
  }

  [[nodiscard]] std::expected<Step, EngineError> ask_input(Session& s, const Input& in) {
    // This refers into ask_, which take() clears, so do not read it after a call to take().
    PlineAsk& ask = *ask_;
    const Vec2 sp = vertices_.back().p;
    // Enter abandons the sub-option and returns to the next-point question. The chord direction is
    // the exception, as it shows a default that Enter accepts below.
    if (in.is<Input::Enter>() && ask.kind != AskKind::AngleRadiusChord) {
      ask_.reset();
      return Step::Continue;
    }
    const auto* pt = in.as<Input::Point>();
    const auto* tx = in.as<Input::Text>();
    const auto* kw = in.as<Input::Keyword>();
    switch (ask.kind) {
      case AskKind::Angle:
      case AskKind::CenterAngle:
      case AskKind::RadiusAngle: {
        if (pt != nullptr) return std::unexpected(invalid_arc());
        if (tx == nullptr) return std::unexpected(need_point());
        auto a = included_angle(s, tx->text);
        if (!a) return std::unexpected(a.error());
        if (ask.kind == AskKind::Angle) {
          ask = PlineAsk{AskKind::AngleEnd, *a};
          return Step::Continue;
        }
        if (ask.kind == AskKind::CenterAngle) return take(s, seg_of(curves::arc_sca(sp, {ask.a, ask.b}, *a), sp));
        // The angle takes over a, so the radius moves from a to b, where AngleRadiusChord expects
        // it.
        ask = PlineAsk{AskKind::AngleRadiusChord, *a, ask.a};
        return Step::Continue;
      }
      case AskKind::AngleEnd:
        // The two keywords choose how to finish the arc and carry the angle along; a point breaks
        // out to the shared ending below.
        if (kw != nullptr && kw->word == "CEnter") {
          ask = PlineAsk{AskKind::AngleCenter, ask.a};
          return Step::Continue;
        }
        if (kw != nullptr && kw->word == "Radius") {
          ask = PlineAsk{AskKind::AngleRadius, ask.a};
          return Step::Continue;
        }
        break;
      case AskKind::AngleRadius: {
        if (pt == nullptr && tx == nullptr) break;
        const auto r = distance_of(in);
        if (!r || !std::isfinite(*r) || !(*r > 1e-12)) return std::unexpected(msg("Requires a positive radius."));
        ask = PlineAsk{AskKind::AngleRadiusChord, ask.a, *r};
        return Step::Continue;
      }
      case AskKind::AngleRadiusChord: {
        // A direction in radians counter-clockwise from +X, taken from a picked point, from typed
        // text read with the drawing's angle settings, or from the tangent default on Enter.
        double d = 0;
        if (pt != nullptr) {
          if (pt->p.dist(sp) <= 1e-12) return std::unexpected(msg("Requires a direction."));
          d = std::atan2(pt->p.y - sp.y, pt->p.x - sp.x);
        } else if (tx != nullptr) {
          const auto a = angle_settings(s).direction(tx->text);
          if (!a) return std::unexpected(msg("Requires an angle."));
          d = *a;
        } else if (in.is<Input::Enter>()) {
          const Vec2 t = tangent();
          d = std::atan2(t.y, t.x) + ask.a / 2;
        } else {
          return std::unexpected(msg("Requires a direction."));
        }
        // The same chord formula as in segment_at(), so a picked direction commits what the
        // preview showed.
        const double c = 2 * ask.b * std::sin(std::abs(ask.a) / 2);
        return take(s, seg_of(curves::arc_sea(sp, sp + Vec2::polar(d) * c, ask.a), sp));
      }
      case AskKind::Center:
        if (pt == nullptr) break;
        // A centre on the last vertex would leave a zero radius.
        if (!(pt->p.dist(sp) > 1e-12)) return std::unexpected(invalid_arc());
        ask = PlineAsk{AskKind::CenterEnd, pt->p.x, pt->p.y};
        return Step::Continue;
      case AskKind::CenterEnd:
        if (kw != nullptr && kw->word == "Angle") {
          ask = PlineAsk{AskKind::CenterAngle, ask.a, ask.b};
          return Step::Continue;
        }
        if (kw != nullptr && kw->word == "Length") {
          ask = PlineAsk{AskKind::CenterLength, ask.a, ask.b};
          return Step::Continue;
        }
        break;
      case AskKind::CenterLength: {
        if (pt == nullptr && tx == nullptr) return std::unexpected(msg("Requires a distance."));
        // A picked point gives the chord length as its distance from the last vertex; it is not
        // taken as the end of the arc.
        const auto l = distance_of(in);
        if (!l) return std::unexpected(msg("Requires a distance."));
        return take(s, seg_of(curves::arc_scl(sp, {ask.a, ask.b}, *l), sp));
      }
      case AskKind::Direction: {
        Vec2 d;
        if (pt != nullptr) {
          d = pt->p - sp;
        } else if (tx != nullptr) {
          const auto a = angle_settings(s).direction(tx->text);
          if (!a) return std::unexpected(msg("Requires an angle."));
          d = Vec2::polar(*a);
        }
        if (!(d.length() >= 1e-9)) return std::unexpected(msg("Requires a direction."));
        // Stored as a unit vector because only the direction matters to the arc built later from
        // its end point.
        const Vec2 u = d.unit();
        ask = PlineAsk{AskKind::DirectionEnd, u.x, u.y};
        return Step::Continue;
      }
      case AskKind::Radius: {
        if (pt == nullptr && tx == nullptr) break;
        const auto r = distance_of(in);
        // Only a radius near zero is refused. The sign is kept and passed on to arc_ser() with the
        // end point, unlike under Angle, where the radius must be positive.
        if (!r || !std::isfinite(*r) || !(std::abs(*r) > 1e-12)) {
          return std::unexpected(msg("Requires a nonzero radius."));
        }
        ask = PlineAsk{AskKind::RadiusEnd, *r};
        return Step::Continue;
      }
      case AskKind::RadiusEnd:
        if (kw != nullptr && kw->word == "Angle") {
          ask = PlineAsk{AskKind::RadiusAngle, ask.a};
          return Step::Continue;
        }
        break;
      case AskKind::Second:
        if (pt == nullptr) break;
        if (!(pt->p.dist(sp) > 1e-12)) return std::unexpected(invalid_arc());
        ask = PlineAsk{AskKind::SecondEnd, pt->p.x, pt->p.y};
        return Step::Continue;
      case AskKind::LineLength: {
        if (pt == nullptr && tx == nullptr) break;
        const auto l = distance_of(in);
        if (!l || !std::isfinite(*l) || !(*l > 1e-12)) return std::unexpected(msg("Requires a positive length."));
        // As in the preview, a picked point supplies only the length and the line follows the
        // tangent. That is why this state returns here and does not reach the shared ending.
        return take(s, Seg{sp + tangent() * *l, 0});
      }
      case AskKind::AngleCenter:
      case AskKind::DirectionEnd:
      case AskKind::SecondEnd:
        break;
    }
    // The states that end in a segment when given a point.
    if (pt != nullptr) {
      // ask_ is still set while the segment is worked out, and an invalid point leaves it set, so
      // another point can be given.
      if (const auto seg = segment_at(ask, sp, tangent(), pt->p)) return take(s, seg);
      return std::unexpected(invalid_arc());
    }
    return std::unexpected(need_point());
  }

  StartDrawing start_;
  // Empty until there are two vertices, and again when Undo goes below two.
  std::optional<doc::Handle> entity_;
  std::optional<PlineAsk> ask_;
  // The points so far, including a lone start point that is not in the drawing yet.
  std::vector<geom::PolyVertex> vertices_;
  // Full widths for the next segment, even when entered as half-widths. After each segment the
  // start takes over the end value.
  double start_w_ = 0;
  double end_w_ = 0;
  bool arc_mode_ = false;
  bool half_ = false;
  WidthEntry width_ = WidthEntry::None;
};

}  // namespace

MachinePtr make_pline(const Session&) { return std::make_unique<PlineM>(); }

// Builds the whole polyline in one call from parameters, without the interactive state above.
Run run_pline(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "pline";
  // `vertices` wins when both keys are present.
  const std::string_view key = params.find("vertices") != nullptr ? "vertices" : "points";
  auto arr = capped_array(id, params, key);
  if (!arr) return std::unexpected(arr.error());
  std::vector<geom::PolyVertex> vs;
  // A null array leaves the list empty and ends in the error about too few points.
  if (*arr != nullptr) {
    for (const JsonValue& e : **arr) {
      if (e.is_object()) {
        for (const std::string_view w : {"startWidth", "endWidth"}) {
          // Checked here so that a bad width is reported as an error; the values themselves are
          // read again below, with 0 when missing.
          if (auto ok = size_param(id, e, w, /*allow_zero=*/true); !ok) return std::unexpected(ok.error());
        }
      }
      // An element may be a bare point or an object; one that gives no point by any of the three
      // readings is passed over.
      if (const auto p = point_value(e); p && !e.is_object()) {
        vs.push_back(geom::PolyVertex{*p, 0, 0, 0});
      } else if (const auto q = e.is_object() ? point_param(e, "p") : std::nullopt) {
        vs.push_back(geom::PolyVertex{*q, f64_or(e, "bulge", 0), f64_or(e, "startWidth", 0), f64_or(e, "endWidth", 0)});
      } else if (const auto r = point_value(e)) {
        vs.push_back(geom::PolyVertex{*r, 0, 0, 0});
      }
    }
  }
  // Counts the points actually read, not the elements given: three elements with one unreadable
  // still pass.
  if (vs.size() < 2) return std::unexpected(bad(id, "`vertices` needs at least 2 points"));
  auto width = size_param(id, params, "width", /*allow_zero=*/true);
  if (!width) return std::unexpected(width.error());
  doc::LwPolyline p;
  p.vertices = std::move(vs);
  p.closed = bool_or(params, "closed", false);
  p.const_width = width->value_or(0);
  auto h = add(s, std::move(p));
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

}  // namespace kavrel::commands::draw
