// HELIX: a spiral about a vertical axis from a base centre, with base and top
// radii, a height, a number of turns and a twist direction.
//
// Call flow: centre ─► base radius (Diameter) ─► top radius (Diameter) ─►
//   height | Turns | turn Height | tWist ─► Done
#include "doc/helix.hpp"

#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/draw/draw.hpp"
#include "doc/helix_ops.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::draw {

namespace {

using geom::Vec2;

// The side question being asked. None means the main sequence, whose position follows from which
// of center_, base_ and top_ are set.
enum class Sub : std::uint8_t { None, Turns, Twist, TurnHeight };

EngineError need_distance() { return EngineError::message("Requires a distance."); }

class HelixM final : public Interactive {
 public:
  std::string name() const override { return "HELIX"; }

  // The fixed "CCW" in the echo matches the initial clockwise_ = false, so the two must change
  // together.
  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    s.echo("Number of turns = " + fmt_fixed(turns_, 4) + "     Twist=CCW");
    return Step::Continue;
  }

  // Tests sub_ first and then the first value still unset. input() decides in the same order,
  // which is what keeps each answer matched to the question shown.
  Prompt prompt(const Session&) const override {
    switch (sub_) {
      case Sub::Turns:
        return Prompt::ask("Enter number of turns", accept_number_enter()).with_default(fmt_fixed(turns_, 4));
      case Sub::Twist: {
        Accept a;
        a.enter = true;
        return Prompt::ask("Enter twist direction of helix", a).kw({"CW", "CCW"}).with_default("CCW");
      }
      case Sub::TurnHeight:
        return Prompt::ask("Specify distance between turns", accept_number_enter());
      case Sub::None:
        break;
    }
    if (!center_) return Prompt::ask("Specify center point of base", accept_point_enter());
    Prompt p;
    if (!base_) {
      p = diameter_ ? Prompt::ask("Specify base diameter", accept_point_number_enter())
                    : Prompt::ask("Specify base radius or", accept_point_number_enter()).kw({"Diameter"});
      // The default is only text here; input() supplies the same 1.0 itself when Enter is given.
      p = std::move(p).with_default("1.0000");
    } else if (!top_) {
      p = diameter_ ? Prompt::ask("Specify top diameter", accept_point_number_enter())
                    : Prompt::ask("Specify top radius or", accept_point_number_enter()).kw({"Diameter"});
      p = std::move(p).with_default(fmt_fixed(*base_, 4));
    } else {
      p = Prompt::ask("Specify helix height or", accept_point_number_enter())
              .kw({"Axis endpoint", "Turns", "turn Height", "tWist"})
              .with_default("1.0000");
    }
    p.base = center_;
    return p;
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    const auto* pt = in.as<Input::Point>();
    const auto* tx = in.as<Input::Text>();
    const auto* kw = in.as<Input::Keyword>();
    switch (sub_) {
      case Sub::Turns: {
        // Enter, or anything else that is not text, keeps the current number of turns and goes
        // back to the height question.
        if (tx == nullptr) {
          sub_ = Sub::None;
          return Step::Continue;
        }
        const auto n = units::parse_distance(tx->text);
        // A refusal leaves sub_ at Turns, so the number is asked for again. The negated range test
        // refuses NaN too.
        if (!n || !(*n > 0 && *n <= 500)) return std::unexpected(EngineError::message("Turns must be in (0, 500]."));
        turns_ = *n;
        sub_ = Sub::None;
        return Step::Continue;
      }
      case Sub::Twist: {
        std::string_view w;
        if (kw != nullptr) w = kw->word;
        if (tx != nullptr) w = tx->text;
        // Any word other than "cw", in either case, selects counterclockwise.
        if (kw != nullptr || tx != nullptr) clockwise_ = ascii_iequals(w, "cw");
        sub_ = Sub::None;
        return Step::Continue;
      }
      case Sub::TurnHeight: {
        // Cleared before the text is read, so after a refused distance the height question comes
        // back, not this one.
        sub_ = Sub::None;
        if (tx == nullptr) return Step::Continue;
        const auto d = units::parse_distance(tx->text);
        if (!d) return std::unexpected(need_distance());
        // The height follows from the spacing and the current turns: 0.5 between turns with 3
        // turns gives 1.5. Changing the turns therefore has to come before this answer.
        return create(s, *d * turns_);
      }
      case Sub::None:
        break;
    }
    // There is no default centre, so Enter and other input are ignored and the question stays.
    if (!center_) {
      if (pt != nullptr) center_ = pt->p;
      return Step::Continue;
    }
    // Base and top radius share this block. `v` stays empty for Enter on the top radius, which is
    // handled further down by copying the base.
    if (!base_ || !top_) {
      if (kw != nullptr && kw->word == "Diameter") {
        diameter_ = true;
        return Step::Continue;
      }
      std::optional<double> v;
      if (in.is<Input::Enter>()) {
        if (!base_) v = 1.0;
      } else if (pt != nullptr) {
        v = pt->p.dist(*center_);
      } else if (tx != nullptr) {
        v = units::parse_distance(tx->text);
      }
      if (!base_) {
        // The base radius must be above zero, while the top radius below may be zero, which lets
        // the spiral run to a point.
        if (!v || !(*v > 0)) return std::unexpected(EngineError::message("Requires a positive distance."));
        if (pt != nullptr) {
          // A picked base radius also fixes where the helix starts: for centre (0, 0) a pick at
          // (0, 2) gives radius 2 and a start angle of 90°. A typed radius leaves start_ at 0.
          const double a = curves::reduce(std::atan2(pt->p.y - center_->y, pt->p.x - center_->x));
          start_ = a;
        }
        // In diameter mode the answer is halved, so 5 is stored as 2.5. The flag is then cleared,
        // so the top is asked for as a radius unless Diameter is chosen again.
        base_ = diameter_ ? *v / 2 : *v;
        diameter_ = false;
        return Step::Continue;
      }
      if (in.is<Input::Enter>()) {
        // Enter makes the top as wide as the base, which is the default shown in the prompt.
        top_ = *base_;
        return Step::Continue;
      }
      if (!v || !(*v >= 0)) return std::unexpected(need_distance());
      top_ = diameter_ ? *v / 2 : *v;
      diameter_ = false;
      return Step::Continue;
    }
    // Reached with centre and both radii set, so each side question can rely on them when it calls
    // create().
    if (kw != nullptr) {
      if (kw->word == "Turns") sub_ = Sub::Turns;
      if (kw->word == "turn Height") sub_ = Sub::TurnHeight;
      if (kw->word == "tWist") sub_ = Sub::Twist;
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) return create(s, 1.0);
    // The height from a pick is its plan distance from the centre and so cannot be negative; a
    // typed height can be.
    if (pt != nullptr) return create(s, pt->p.dist(*center_));
    if (tx != nullptr) {
      const auto h = units::parse_distance(tx->text);
      if (!h) return std::unexpected(need_distance());
      return create(s, *h);
    }
    return std::unexpected(need_distance());
  }

  std::vector<doc::EntityKind> preview(const Session&, Vec2 cursor) const override {
    // Nothing is shown once the top radius is known, since only the height is left to ask for.
    if (!center_ || top_) return {};
    if (!base_) return {circle_kind(*center_, cursor.dist(*center_))};
    // While the top radius is open the height is unknown, so a flat spiral is shown, from the base
    // radius to the cursor's distance.
    return {doc::sanitized(doc::Helix{{center_->x, center_->y, 0},
                                      *base_,
                                      cursor.dist(*center_),
                                      0,
                                      turns_,
                                      start_,
                                      !clockwise_,
                                      doc::HelixConstrain::Height})};
  }

 private:
  // Needs center_, base_ and top_ to be set, as it reads them unchecked. All height answers pass
  // through here, so this is the one place that bounds them: infinite, NaN or beyond 1e12 either
  // way is refused, and negative heights are let through.
  [[nodiscard]] std::expected<Step, EngineError> create(Session& s, double height) {
    if (!std::isfinite(height) || std::abs(height) > 1e12) return std::unexpected(need_distance());
    auto h = add(s, doc::sanitized(doc::Helix{{center_->x, center_->y, 0},
                                              *base_,
                                              *top_,
                                              height,
                                              turns_,
                                              start_,
                                              !clockwise_,
                                              doc::HelixConstrain::Height}));
    if (!h) return std::unexpected(h.error());
    return Step::Done;
  }

  // These three fill in this order, and being empty is what marks a question as still open. base_
  // and top_ hold radii even when a diameter was given.
  std::optional<Vec2> center_;
  std::optional<double> base_;
  std::optional<double> top_;
  double turns_ = 3;
  // In radians, set by a picked base radius.
  double start_ = 0;
  bool clockwise_ = false;
  bool diameter_ = false;
  Sub sub_ = Sub::None;
};

}  // namespace

MachinePtr make_helix(const Session&) { return std::make_unique<HelixM>(); }

// The JSON form needs just `center` and `baseRadius`. The fallbacks are the command's own
// defaults: top equal to base, 3 turns, height 1, counterclockwise, start angle 0.
Run run_helix(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "helix";
  auto c = point_req(id, params, "center");
  if (!c) return std::unexpected(c.error());
  auto base = f64_req(id, params, "baseRadius");
  if (!base) return std::unexpected(base.error());
  const double top = f64_or(params, "topRadius", *base);
  const double turns = f64_or(params, "turns", 3.0);
  // The same limits as in the command: the top radius may be zero, the base may not.
  if (turns > 500 || turns <= 0 || *base <= 0 || top < 0) {
    return std::unexpected(bad(id, "radii must be positive and turns in (0, 500]"));
  }
  const double height = f64_or(params, "height", 1.0);
  // Height is compared by absolute value because it may be negative; both radii are already known
  // not to be.
  if (std::abs(height) > 1e12 || *base > 1e12 || top > 1e12) return std::unexpected(bad(id, "sizes are out of range"));
  const bool ccw = bool_or(params, "ccw", true);
  // JSON angles are in degrees, the helix stores radians.
  const double start = f64_or(params, "startAngle", 0.0) * kRadiansPerDegree;
  auto h = add(s, doc::sanitized(
                      doc::Helix{{c->x, c->y, 0}, *base, top, height, turns, start, ccw, doc::HelixConstrain::Height}));
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

}  // namespace kavrel::commands::draw
