// The select-then-act machine of ERASE, MOVE, COPY, ROTATE, SCALE and MIRROR:
// it gathers objects (or adopts the pre-selection under PICKFIRST), then
// erases them at once or asks for the points and values of a transform and
// applies it through transform_entities, the same path as the scripted forms.
//
// Call flow:
//   begin ─► (PICKFIRST and a selection) ─► act
//         └► Continue ─► { input ─► SelectPhase::feed }* ─► act | Done
//   act ─► ERASE: erase ─► Done
//        └► MOVE/COPY: base point | Displacement ─► second point(s) ─► Done
//        └► ROTATE/SCALE: base point ─► angle/factor | Copy | Reference ─► Done
//        └► MIRROR: two line points ─► erase question ─► Done
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/draw/draw.hpp"
#include "commands/modify/modify.hpp"
#include "commands/select_feed.hpp"
#include "engine/curves.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::modify {

namespace {

using doc::Handle;
using geom::Mat3;
using geom::Vec2;

// The previews clone at most this many objects.
constexpr std::size_t kMaxPreviewObjects = 500;

// One machine class serves eight commands. ERASE, EXPLODE and JOIN act as soon as the objects are
// known; the other five ask further questions. The switches over this type have no default, and
// most end in std::unreachable, so a new mode needs a case in each of them or the behaviour is
// undefined.
enum class Mode : std::uint8_t { Erase, Move, Copy, Rotate, Scale, Mirror, Explode, Join };

std::string mode_name(Mode m) {
  switch (m) {
    case Mode::Erase: return "ERASE";
    case Mode::Move: return "MOVE";
    case Mode::Copy: return "COPY";
    case Mode::Rotate: return "ROTATE";
    case Mode::Scale: return "SCALE";
    case Mode::Mirror: return "MIRROR";
    case Mode::Explode: return "EXPLODE";
    case Mode::Join: return "JOIN";
  }
  std::unreachable();
}

// The two answer sets used by the prompts: points and Enter, or points, numbers and Enter. The
// input methods read a typed number from Input::Text and parse it themselves.
Accept points_enter() { return draw::accept_point_enter(); }
Accept points_numbers_enter() { return draw::accept_point_number_enter(); }

// These refusals are returned before any field of the machine is written, so after one of them the
// same question is still pending.
EngineError need_angle() { return EngineError::message("Requires an angle or point."); }
EngineError need_positive() { return EngineError::message("Requires a positive number."); }
EngineError points_differ() { return EngineError::message("The two points must differ."); }

// The direction of p seen from `from`, in [0, 2π); 0 when not finite.
double direction(Vec2 from, Vec2 p) { return curves::reduce((p - from).angle()); }

// Refuses NaN, infinity and anything up to 1e-12. Reference lengths pass through it before they
// are used as divisors.
bool positive(double v) { return std::isfinite(v) && v > 1e-12; }

// Runs in two phases: `select_` gathers the objects, then `act` either finishes the command or
// leaves it to the questions of its mode. No step number is kept. The pending question follows
// from which state fields are set, so the prompt, input and preview code of a mode must agree on
// the meaning of those fields; change them together.
class SelectThen final : public Interactive {
 public:
  explicit SelectThen(Mode mode) : mode_(mode) {}

  std::string name() const override { return mode_name(mode_); }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    const std::vector<Handle> chosen = s.selection();
    // Without PICKFIRST or without a selection the machine starts by asking for objects.
    if (!s.settings.pickfirst || chosen.empty()) return Step::Continue;
    s.remember_selection(chosen);
    select_.handles = chosen;
    // Marking the phase done makes prompt() and input() go straight to the questions of the mode.
    select_.done = true;
    targets_ = chosen;
    return act(s);
  }

  Prompt prompt(const Session& s) const override {
    if (!select_.done) return select_.prompt();
    switch (mode_) {
      case Mode::Move:
      case Mode::Copy: return displace_prompt();
      case Mode::Rotate: return rotate_prompt(s);
      case Mode::Scale: return scale_prompt(s);
      case Mode::Mirror: return mirror_prompt();
      // These modes ask nothing after the selection; the cases complete the switch.
      case Mode::Erase:
      case Mode::Explode:
      case Mode::Join: return select_.prompt();
    }
    std::unreachable();
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (!select_.done) {
      Selected picked = feed_select(select_, s, in, /*nothing=*/Step::Done);
      // An answer means the selection phase settled this input itself, either by asking for more
      // or by ending the command. Without one the handles are final, and act() runs within the
      // same input, so ERASE needs no further Enter.
      if (picked.answer) return *picked.answer;
      targets_ = std::move(picked.handles);
      return act(s);
    }
    switch (mode_) {
      case Mode::Move:
      case Mode::Copy: return displace_input(s, in);
      case Mode::Rotate: return rotate_input(s, in);
      case Mode::Scale: return scale_input(s, in);
      case Mode::Mirror: return mirror_input(s, in);
      case Mode::Erase:
      case Mode::Explode:
      case Mode::Join: return Step::Done;
    }
    std::unreachable();
  }

  std::vector<doc::EntityKind> preview(const Session& s, Vec2 c) const override;

 private:
  // [SECTION] Acting on the selection

  std::expected<Step, EngineError> act(Session& s) {
    // The modes that act at once return Done or pass the error on. The others return Continue
    // without touching the drawing, so that prompt() can ask for the first point.
    switch (mode_) {
      case Mode::Erase: {
        auto n = erase(s, targets_);
        if (!n) return std::unexpected(n.error());
        return Step::Done;
      }
      case Mode::Explode: {
        auto made = explode(s, targets_);
        if (!made) return std::unexpected(made.error());
        return Step::Done;
      }
      case Mode::Join: return act_join(s);
      case Mode::Move:
      case Mode::Copy:
      case Mode::Rotate:
      case Mode::Scale:
      case Mode::Mirror: return Step::Continue;
    }
    std::unreachable();
  }

  // JOIN reports its own refusal and ends either way.
  std::expected<Step, EngineError> act_join(Session& s) {
    auto joined = join(s, targets_);
    if (!joined) {
      s.echo(joined.error().display());
      return Step::Done;
    }
    std::size_t n = 0;
    // Counts the targets that went into the result: those no longer in the drawing, plus the one
    // whose handle the result kept. Three lines joined under the first one's handle count as 1 + 2
    // = 3, while a target that was left out still exists and is not counted.
    for (const Handle h : targets_) {
      if (!s.drawing()->entity(h) || h == *joined) ++n;
    }
    const doc::EntityRef result = s.drawing()->entity(*joined);
    const char* kind = "polyline";
    if (result && result->kind.id() == doc::KindId::Spline) kind = "spline";
    if (result && result->kind.id() == doc::KindId::Ellipse) kind = "ellipse";
    s.echo(std::to_string(n) + " objects joined into 1 " + kind);
    return Step::Done;
  }

  // Applies the matrix to the targets; the selection is cleared and the
  // command ends, unless `more` asks for the prompt again (COPY).
  std::expected<Step, EngineError> apply(Session& s, const Mat3& m, bool copy, bool more = false) {
    auto r = transform_entities(s, targets_, m, copy);
    if (!r) return std::unexpected(r.error());
    // `targets_` and `points_` stay as they are, so the next point starts again from the same
    // originals and the same base.
    if (more) return Step::Continue;
    return finish(s);
  }
  // Clears the session's selection as well as ending the command. Paths that return Step::Done
  // directly, such as Enter at the first mirror point, leave the selection alone.
  static Step finish(Session& s) {
    s.set_selection({});
    return Step::Done;
  }

  // [SECTION] MOVE and COPY

  Prompt displace_prompt() const {
    // Must be tested before `points_`, which stays empty in displacement mode and would otherwise
    // bring the base point question back.
    if (displacement_) return Prompt::ask("Specify displacement", points_enter()).with_default("0,0");
    if (points_.empty()) {
      return Prompt::ask("Specify base point", points_enter()).kw({"Displacement"}).with_default("Displacement");
    }
    if (mode_ == Mode::Move) {
      Prompt p = Prompt::ask("Specify second point or <use first point as displacement>", points_enter());
      p.base = points_[0];
      return p;
    }
    Prompt p = Prompt::ask("Specify second point", points_enter()).kw({"Array", "Exit", "Undo"});
    p.base = points_[0];
    return p;
  }

  std::expected<Step, EngineError> displace_input(Session& s, const Input& in) {
    const bool copy = mode_ == Mode::Copy;
    const auto* pt = in.as<Input::Point>();
    const bool enter = in.is<Input::Enter>();
    const auto* kw = in.as<Input::Keyword>();
    if (displacement_) {
      if (!pt && !enter) return Step::Continue;
      // Here the point itself is the vector: 3,4 moves by 3 in x and 4 in y. Enter stands for the
      // default 0,0, which ends the command without a transform.
      const Vec2 d = pt ? pt->p : Vec2{0, 0};
      if (d == Vec2{0, 0}) return finish(s);
      return apply(s, Mat3::translate(d), copy);
    }
    if (points_.empty()) {
      if (enter || (kw && kw->word == "Displacement")) {
        displacement_ = true;
      } else if (pt) {
        points_.push_back(pt->p);
      }
      return Step::Continue;
    }
    const Vec2 base = points_[0];
    if (!copy) {
      if (pt) return apply(s, Mat3::translate(pt->p - base), false);
      // Enter reuses the first point as the displacement: after base point 5,2 the objects move by
      // (5,2).
      if (enter) return apply(s, Mat3::translate(base), false);
      return Step::Continue;
    }
    // Each copy is measured from the base point, not from the previous copy. With base 0,0 the
    // points 10,0 and 20,0 place copies 10 and 20 away from the originals.
    if (pt) return apply(s, Mat3::translate(pt->p - base), true, /*more=*/true);
    if (enter || (kw && kw->word == "Exit")) return finish(s);
    // Array and Undo leave the prompt as it was.
    return Step::Continue;
  }

  // [SECTION] ROTATE

  Prompt rotate_prompt(const Session& s) const {
    if (points_.empty()) return Prompt::ask("Specify base point", points_enter());
    const Vec2 base = points_[0];
    if (!reference_) {
      const doc::Drawing* d = s.drawing();
      // The header values are 64-bit; clamping before the cast keeps them in the range of int.
      const int aunits = d != nullptr ? static_cast<int>(std::clamp<std::int64_t>(d->header->i64("AUNITS", 0), -1000, 1000)) : 0;
      const int auprec = d != nullptr ? static_cast<int>(std::clamp<std::int64_t>(d->header->i64("AUPREC", 0), -1000, 1000)) : 0;
      // `last_rotation` is stored counter-clockwise. In a clockwise drawing a typed 30° is stored
      // as -30° and negated again here, so the default reads 30 as the user typed it.
      const double shown = s.angle_settings().clockwise ? -s.last_rotation : s.last_rotation;
      Prompt p = Prompt::ask("Specify rotation angle", points_numbers_enter())
                     .kw({"Copy", "Reference"})
                     .with_default(units::format_angle(aunits, auprec, shown));
      p.base = base;
      return p;
    }
    // A held first point always means that its partner is asked for next, whether the pair gives
    // the reference angle or the new one, so this test comes before both.
    if (pick_first_) {
      Prompt p = Prompt::ask("Specify second point", points_enter());
      p.base = *pick_first_;
      return p;
    }
    if (!ref_angle_) return Prompt::ask("Specify the reference angle", points_numbers_enter()).with_default("0");
    if (two_point_angle_) return Prompt::ask("Specify first point", points_enter());
    Prompt p = Prompt::ask("Specify the new angle", points_numbers_enter()).kw({"Points"}).with_default("0");
    p.base = base;
    return p;
  }

  std::expected<Step, EngineError> rotate_input(Session& s, const Input& in) {
    // Once this returns nothing, `points_` holds the base point, so points_[0] below is valid.
    if (auto step = base_or_option(s, in)) return *step;
    const auto* pt = in.as<Input::Point>();
    const auto* kw = in.as<Input::Keyword>();
    const auto* text = in.as<Input::Text>();
    const bool enter = in.is<Input::Enter>();
    const Vec2 base = points_[0];
    if (!reference_) {
      double angle = 0;
      if (pt) {
        angle = direction(base, pt->p);
      } else if (text) {
        const AngleSettings as = s.angle_settings();
        // Typed text is an amount of turn, so its sign is flipped for a clockwise drawing. The
        // reference questions read text as a direction instead, through typed_direction().
        const auto parsed = units::parse_units(text->text, as.aunits);
        if (parsed.kind == units::ParsedAngle::Kind::None || !std::isfinite(parsed.radians)) {
          return std::unexpected(need_angle());
        }
        angle = as.clockwise ? -parsed.radians : parsed.radians;
      } else if (enter) {
        angle = s.last_rotation;
      } else {
        return Step::Continue;
      }
      // Kept in the session as the default offered, and taken on Enter, by the next ROTATE. The
      // Reference route below does not update it.
      s.last_rotation = angle;
      return apply(s, Mat3::rotate_about(base.x, base.y, angle), copy_);
    }
    // Reference: first the reference angle, then the new one.
    if (!ref_angle_) {
      if (pick_first_) {
        if (!pt) return Step::Continue;
        // Two coinciding points have no direction.
        if (pt->p.dist(*pick_first_) <= 1e-12) return std::unexpected(points_differ());
        ref_angle_ = direction(*pick_first_, pt->p);
        // The held point must be dropped here: the Points option of the new angle uses the same
        // field and would otherwise take this old point as its first.
        pick_first_.reset();
        return Step::Continue;
      }
      if (pt) {
        pick_first_ = pt->p;
      } else if (text) {
        auto a = typed_direction(s, text->text);
        if (!a) return std::unexpected(a.error());
        ref_angle_ = *a;
      } else if (enter) {
        // Enter takes the offered default of 0.
        ref_angle_ = 0;
      }
      return Step::Continue;
    }
    double target = 0;
    if (two_point_angle_) {
      if (!pt) return Step::Continue;
      if (!pick_first_) {
        pick_first_ = pt->p;
        return Step::Continue;
      }
      if (pt->p.dist(*pick_first_) <= 1e-12) return std::unexpected(points_differ());
      // The angle is not reduced to [0, 2π) here; a whole turn more or less gives the same
      // rotation.
      target = (pt->p - *pick_first_).angle();
    } else if (pt) {
      target = direction(base, pt->p);
    } else if (text) {
      auto a = typed_direction(s, text->text);
      if (!a) return std::unexpected(a.error());
      target = *a;
    } else if (kw && kw->word == "Points") {
      two_point_angle_ = true;
      return Step::Continue;
    } else if (!enter) {
      // Only Enter falls through to the rotation, with the target still at the offered default of
      // 0.
      return Step::Continue;
    }
    // Turns the reference direction onto the new one: reference 30° and new angle 90° rotate by
    // 60°.
    return apply(s, Mat3::rotate_about(base.x, base.y, target - *ref_angle_), copy_);
  }

  static std::expected<double, EngineError> typed_direction(const Session& s, std::string_view text) {
    const auto a = s.angle_settings().direction(text);
    if (!a || !std::isfinite(*a)) return std::unexpected(need_angle());
    return *a;
  }

  // The base point and the Copy and Reference options, which ROTATE and SCALE
  // take alike before their own angle or factor; none for any other input.
  std::optional<std::expected<Step, EngineError>> base_or_option(Session& s, const Input& in) {
    // The outer optional tells whether this method took the input at all; the inner value is the
    // step to return. Before a base point exists it takes everything: a point is stored, Enter
    // ends the command and the rest is ignored.
    if (points_.empty()) {
      if (const auto* pt = in.as<Input::Point>()) points_.push_back(pt->p);
      return in.is<Input::Enter>() ? Step::Done : Step::Continue;
    }
    const auto* kw = in.as<Input::Keyword>();
    // Once Reference is chosen, neither option is taken any more, so Copy has to come first. Its
    // flag then holds through the reference questions.
    if (reference_ || kw == nullptr) return std::nullopt;
    if (kw->word == "Copy") {
      copy_ = true;
      s.echo("Rotating/scaling a copy of the selected objects.");
      return Step::Continue;
    }
    if (kw->word == "Reference") {
      reference_ = true;
      return Step::Continue;
    }
    return std::nullopt;
  }

  // [SECTION] SCALE

  Prompt scale_prompt(const Session& s) const {
    if (points_.empty()) return Prompt::ask("Specify base point", points_enter());
    const Vec2 base = points_[0];
    Prompt p;
    if (!reference_) {
      p = Prompt::ask("Specify scale factor", points_numbers_enter())
              .kw({"Copy", "Reference"})
              .with_default(fmt_real(s.last_scale));
      p.base = base;
      return p;
    }
    if (pick_first_) {
      p = Prompt::ask("Specify second point", points_enter());
      p.base = *pick_first_;
      return p;
    }
    if (!ref_length_) return Prompt::ask("Specify reference length", points_numbers_enter()).with_default("1");
    p = Prompt::ask("Specify new length", points_numbers_enter());
    p.base = base;
    return p;
  }

  std::expected<Step, EngineError> scale_input(Session& s, const Input& in) {
    if (auto step = base_or_option(s, in)) return *step;
    const auto* pt = in.as<Input::Point>();
    const auto* text = in.as<Input::Text>();
    const bool enter = in.is<Input::Enter>();
    const Vec2 base = points_[0];
    if (!reference_) {
      double factor = 0;
      if (pt) {
        // The distance from the base point is itself the factor: a point 2.5 units away scales by
        // 2.5.
        factor = pt->p.dist(base);
      } else if (text) {
        const auto d = units::parse_distance(text->text);
        if (!d || !std::isfinite(*d) || *d <= 0) return std::unexpected(need_positive());
        factor = *d;
      } else if (enter) {
        factor = s.last_scale;
      } else {
        return Step::Continue;
      }
      // Catches a point picked on the base point, and values too small to use, and ends the
      // command without scaling. A typed zero or negative number was already refused above with a
      // message, which keeps the question open.
      if (!positive(factor)) return finish(s);
      s.last_scale = factor;
      return apply(s, scale_about(base, factor), copy_);
    }
    if (!ref_length_) {
      if (pick_first_) {
        // Between the two picks Enter ends the command, while at the first reference question it
        // takes the default length of 1.
        if (enter) return Step::Done;
        if (!pt) return Step::Continue;
        const double len = pt->p.dist(*pick_first_);
        if (!positive(len)) return std::unexpected(need_positive());
        ref_length_ = len;
        pick_first_.reset();
        return Step::Continue;
      }
      if (pt) {
        pick_first_ = pt->p;
      } else if (text) {
        const auto d = units::parse_distance(text->text);
        if (!d || !positive(*d)) return std::unexpected(need_positive());
        ref_length_ = *d;
      } else if (enter) {
        ref_length_ = 1;
      }
      return Step::Continue;
    }
    double length = 0;
    if (pt) {
      length = pt->p.dist(base);
    } else if (text) {
      const auto d = units::parse_distance(text->text);
      if (!d || !positive(*d)) return std::unexpected(need_positive());
      length = *d;
    } else if (enter) {
      // The new length has no default, so Enter ends the command.
      return Step::Done;
    } else {
      return Step::Continue;
    }
    // A reference length of 4 and a new length of 10 scale by 2.5.
    return scale_by(s, length / *ref_length_);
  }

  std::expected<Step, EngineError> scale_by(Session& s, double factor) {
    // The quotient needs its own check: a point on the base gives length 0, and two acceptable
    // lengths can still give too small a ratio, as 1e-6 over 1e7 = 1e-13 does.
    if (!positive(factor)) return std::unexpected(need_positive());
    s.last_scale = factor;
    return apply(s, scale_about(points_[0], factor), copy_);
  }

  // [SECTION] MIRROR

  Prompt mirror_prompt() const {
    if (points_.empty()) return Prompt::ask("Specify first point of mirror line", points_enter());
    if (!asking_erase_) {
      Prompt p = Prompt::ask("Specify second point of mirror line", points_enter());
      p.base = points_[0];
      return p;
    }
    // This question takes text and Enter besides its two keywords.
    Accept a;
    a.text = true;
    a.enter = true;
    return Prompt::ask("Erase source objects?", a).kw({"Yes", "No"}).with_default("No");
  }

  std::expected<Step, EngineError> mirror_input(Session& s, const Input& in) {
    const auto* pt = in.as<Input::Point>();
    const bool enter = in.is<Input::Enter>();
    if (!asking_erase_) {
      if (enter) return Step::Done;
      if (!pt) return Step::Continue;
      if (points_.empty()) {
        points_.push_back(pt->p);
        return Step::Continue;
      }
      // Two equal points define no mirror line.
      if (pt->p.dist(points_[0]) <= 1e-12) return std::unexpected(EngineError::message("Mirror line points must differ."));
      points_.push_back(pt->p);
      asking_erase_ = true;
      return Step::Continue;
    }
    // The source is erased only on the keyword Yes or on text whose first letter, after trimming,
    // is y or Y. Any other input, Enter included, keeps it, in line with the default No.
    bool erase_source = false;
    if (const auto* kw = in.as<Input::Keyword>()) erase_source = kw->word == "Yes";
    if (const auto* t = in.as<Input::Text>()) {
      const std::string_view w = trim_white_space(t->text);
      erase_source = !w.empty() && (w.front() == 'y' || w.front() == 'Y');
    }
    // Keeping the source means transforming a copy; erasing it means transforming the objects
    // themselves.
    return apply(s, mirror_about(points_[0], points_[1]), /*copy=*/!erase_source);
  }

  // [SECTION] State

  Mode mode_;
  SelectPhase select_;
  // Fixed once the selection ends. An object may be missing from the drawing later, so readers
  // look each handle up and test the result.
  std::vector<Handle> targets_;
  // The base point for MOVE, COPY, ROTATE and SCALE; for MIRROR the two points of the line.
  std::vector<Vec2> points_;
  bool reference_ = false;
  // In radians. Being set marks the reference angle as answered, even when it is 0.
  std::optional<double> ref_angle_;
  // First point of a pair that is still waiting for its second; empty at all other times.
  std::optional<Vec2> pick_first_;
  // Set only from values that passed positive(), or from the default 1, so dividing by it is well
  // defined.
  std::optional<double> ref_length_;
  bool two_point_angle_ = false;
  // Set by the Copy option of ROTATE and SCALE only. MOVE, COPY and MIRROR pass their own choice
  // to apply().
  bool copy_ = false;
  // Set together with the second mirror point, so `points_` holds two points whenever it is true.
  bool asking_erase_ = false;
  bool displacement_ = false;  // MOVE and COPY only
};

std::vector<doc::EntityKind> SelectThen::preview(const Session& s, Vec2 c) const {
  const doc::Drawing* d = s.drawing();
  // Nothing is drawn until a base point exists, nor during the erase question, where the cursor
  // position no longer matters.
  if (d == nullptr || !select_.done || points_.empty() || displacement_ || asking_erase_) return {};
  const Vec2 base = points_[0];
  // Only the line from a held first point while a reference is being given.
  const auto held_line = [&]() -> std::vector<doc::EntityKind> {
    if (!pick_first_) return {};
    return {draw::line_kind(*pick_first_, c)};
  };
  std::optional<Mat3> m;
  switch (mode_) {
    case Mode::Move:
    case Mode::Copy: m = Mat3::translate(c - base); break;
    case Mode::Rotate:
      if (!reference_) {
        // Each branch builds the same matrix that the input method would apply for a point at the
        // cursor, so a change to one must be made in the other.
        m = Mat3::rotate_about(base.x, base.y, direction(base, c));
      } else if (!ref_angle_ || two_point_angle_) {
        return held_line();
      } else {
        m = Mat3::rotate_about(base.x, base.y, direction(base, c) - *ref_angle_);
      }
      break;
    case Mode::Scale:
      if (!reference_) {
        // The floor keeps the preview from collapsing to a point when the cursor sits on the base.
        m = scale_about(base, std::max(c.dist(base), 1e-9));
      } else if (!ref_length_) {
        return held_line();
      } else {
        const double f = c.dist(base) / *ref_length_;
        if (!positive(f)) return {};
        m = scale_about(base, f);
      }
      break;
    case Mode::Mirror: m = mirror_about(base, c); break;
    case Mode::Erase:
    case Mode::Explode:
    case Mode::Join: return {};
  }
  std::vector<doc::EntityKind> out;
  std::size_t n = 0;
  for (const Handle h : targets_) {
    if (n == kMaxPreviewObjects) break;
    // Counted before the lookup, so missing objects use up the limit too and the loop stays
    // bounded.
    ++n;
    const doc::EntityRef e = d->entity(h);
    if (!e) continue;
    // Works on a copy of the geometry; the drawing itself is not changed. The matrix is set by
    // now, because each mode that leaves it empty has already returned.
    doc::EntityKind k = e->kind;
    k.transform(*m);
    out.push_back(std::move(k));
  }
  out.push_back(draw::line_kind(base, c));
  return out;
}

}  // namespace

// The makers leave the session unused: a pre-selection is read later, in begin(), so building a
// machine has no effect on the drawing.
MachinePtr make_erase(const Session&) { return std::make_unique<SelectThen>(Mode::Erase); }
MachinePtr make_move(const Session&) { return std::make_unique<SelectThen>(Mode::Move); }
MachinePtr make_copy(const Session&) { return std::make_unique<SelectThen>(Mode::Copy); }
MachinePtr make_rotate(const Session&) { return std::make_unique<SelectThen>(Mode::Rotate); }
MachinePtr make_scale(const Session&) { return std::make_unique<SelectThen>(Mode::Scale); }
MachinePtr make_mirror(const Session&) { return std::make_unique<SelectThen>(Mode::Mirror); }
MachinePtr make_explode(const Session&) { return std::make_unique<SelectThen>(Mode::Explode); }
MachinePtr make_join(const Session&) { return std::make_unique<SelectThen>(Mode::Join); }

}  // namespace kavrel::commands::modify
