// ALIGN: moves objects so a source point lands on a destination point and,
// with a second pair, turns them (optionally scaling) so the two directions
// agree. The planar form: a third pair is taken at the prompt and ignored.
//
// Call flow of AlignM:
//   begin ─► (PICKFIRST and a selection) ─► points
//         └► { input ─► SelectPhase::feed }* ─► points | Cancelled
//   points: s1, d1 [, s2, d2 [, third point echoed]] ─► scale question ─► finish
#include <cmath>
#include <numbers>
#include <string>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/draw/draw.hpp"
#include "commands/modify/modify.hpp"
#include "commands/reshape/reshape.hpp"
#include "commands/select_feed.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::reshape {

using geom::Mat3;
using geom::Vec2;

namespace align_impl {
namespace {

// Folds the atan2 result, which lies between -pi and pi, into 0 up to but not including 2 pi: (0,
// -1) gives -pi/2 and so 3 pi/2. A direction that is not finite counts as 0.
double direction_of(Vec2 v) {
  const double a = std::atan2(v.y, v.x);
  if (!std::isfinite(a)) return 0;
  double r = std::fmod(a, 2 * std::numbers::pi);
  if (r < 0) r += 2 * std::numbers::pi;
  // Adding 2 pi to a tiny negative remainder can round up to exactly 2 pi, so that case folds back
  // to 0.
  return r >= 2 * std::numbers::pi ? 0 : r;
}

}  // namespace
}  // namespace align_impl

// Builds a matrix that takes s1 exactly to d1. With a second pair it also turns the direction s1
// to s2 onto d1 to d2. Example: s1 (1,0), d1 (5,5), s2 (3,0), d2 (5,9) turn by 90 degrees.
// Unscaled, s2 lands on (5,7), on the right line but 2 from d1; with scale, k = 4 / 2 = 2 and it
// lands on (5,9).
Mat3 align_matrix(Vec2 s1, Vec2 d1, std::optional<std::pair<Vec2, Vec2>> second, bool scale) {
  const Mat3 shift = Mat3::translate(d1 - s1);
  if (!second) return shift;
  const Vec2 u = second->first - s1;
  const Vec2 v = second->second - d1;
  const double lu = std::hypot(u.x, u.y);
  const double lv = std::hypot(v.x, v.y);
  // Coincident points give no direction and would make k zero or infinite, so only the shift
  // applies. The negated tests also catch NaN lengths.
  if (!(lu > 1e-12) || !(lv > 1e-12)) return shift;
  const double theta = align_impl::direction_of(v) - align_impl::direction_of(u);
  const double c = std::cos(theta);
  const double sn = std::sin(theta);
  // The order is a, b, c, d, tx, ty, with x' = a*x + c*y + tx and y' = b*x + d*y + ty. The
  // translation is solved so that the turned s1 falls on d1.
  Mat3 m{c, sn, -sn, c, d1.x - (c * s1.x - sn * s1.y), d1.y - (sn * s1.x + c * s1.y)};
  if (!scale) return m;
  const double k = lv / lu;
  // Scales about d1, not the origin: the translation's offset from d1 grows by k too, which keeps
  // s1 on d1.
  return Mat3{m.a * k, m.b * k, m.c * k, m.d * k, d1.x + k * (m.tx - d1.x), d1.y + k * (m.ty - d1.y)};
}

std::expected<JsonValue, EngineError> run_align(Session& s, const JsonValue& p) {
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  auto s1 = point_req("align", p, "s1");
  if (!s1) return std::unexpected(s1.error());
  auto d1 = point_req("align", p, "d1");
  if (!d1) return std::unexpected(d1.error());
  std::optional<std::pair<Vec2, Vec2>> second;
  bool scale = false;
  if (p.if_object() != nullptr) {
    const auto s2 = point_param(p, "s2");
    const auto d2 = point_param(p, "d2");
    // Half a second pair is dropped without an error, leaving a plain shift. `scale` then has no
    // effect, because align_matrix returns before reading it.
    if (s2 && d2) second = std::pair{*s2, *d2};
    const JsonValue* sc = p.find("scale");
    scale = sc != nullptr && sc->if_bool() != nullptr && *sc->if_bool();
  }
  auto moved = modify::transform_entities(s, *targets, align_matrix(*s1, *d1, second, scale), /*copy=*/false);
  if (!moved) return std::unexpected(moved.error());
  return draw::added_all(*moved);
}

// [SECTION] The ALIGN machine

namespace align_impl {
namespace {

// The first character of a keyword or typed text, lower-cased.
char answer_initial(const Input& in) {
  // Input of other kinds, such as Enter, leaves the text empty and yields '\0', which the scale
  // question takes as No.
  std::string_view t;
  if (const auto* kw = in.as<Input::Keyword>()) t = kw->word;
  if (const auto* tx = in.as<Input::Text>()) t = tx->text;
  return t.empty() ? '\0' : ascii_lower(t.front());
}

// Moves through three stages held in its fields: select_ until done, then points_ filling in the
// order s1, d1, s2, d2, then asking_scale_. prompt, input and preview test these in the same order
// and must stay in step.
class AlignM final : public Interactive {
 public:
  std::string name() const override { return "ALIGN"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    const std::vector<doc::Handle> chosen = s.selection();
    if (!s.settings.pickfirst || chosen.empty()) return Step::Continue;
    s.remember_selection(chosen);
    // Marking the phase done makes prompt and input skip object selection and start at the first
    // source point.
    select_.handles = chosen;
    select_.done = true;
    objects_ = chosen;
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override {
    if (!select_.done) return select_.prompt();
    if (asking_scale_) {
      Accept a;
      a.text = true;
      a.enter = true;
      return Prompt::ask("Scale objects based on alignment points?", a).kw({"Yes", "No"}).with_default("N");
    }
    const Accept pts = draw::accept_point_enter();
    // The number of stored points is the only record of which one comes next; odd counts await a
    // destination and draw from its source.
    switch (points_.size()) {
      case 0: return Prompt::ask("Specify first source point", pts);
      case 1: return rubber("Specify first destination point", points_[0]);
      case 2: return Prompt::ask("Specify second source point", pts);
      case 3: return rubber("Specify second destination point", points_[2]);
      default: return Prompt::ask("Specify third source point or <continue>", pts);
    }
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (!select_.done) {
      Selected picked = feed_select(select_, s, in, /*nothing=*/Step::Cancelled);
      if (picked.answer) return *picked.answer;
      objects_ = std::move(picked.handles);
      return Step::Continue;
    }
    if (asking_scale_) {
      const bool yes = answer_initial(in) == 'y';
      return finish(s, yes);
    }
    if (const auto* pt = in.as<Input::Point>()) {
      if (points_.size() < 4) {
        points_.push_back(pt->p);
        return Step::Continue;
      }
      // The fifth point is not stored, because finish uses the second pair only when points_ holds
      // exactly four.
      s.echo("Third pair ignored (2D align).");
      asking_scale_ = true;
      return Step::Continue;
    }
    if (!in.is<Input::Enter>()) return Step::Continue;
    if (points_.size() == 4) {
      asking_scale_ = true;
      return Step::Continue;
    }
    // Enter with no complete pair cancels. With two or three points it goes on, and the resize
    // drops a second source that has no destination, so the objects are only moved.
    if (points_.size() < 2) return Step::Cancelled;
    points_.resize(2);
    return finish(s, false);
  }

  std::vector<doc::EntityKind> preview(const Session&, Vec2 c) const override {
    // The line is drawn only while a destination is awaited, from the source point just given.
    if (!select_.done || asking_scale_ || (points_.size() != 1 && points_.size() != 3)) return {};
    return {draw::line_kind(points_.back(), c)};
  }

  std::expected<Step, EngineError> finish(Session& s, bool scale) {
    if (points_.size() < 2) return Step::Cancelled;
    std::optional<std::pair<Vec2, Vec2>> second;
    if (points_.size() == 4) second = std::pair{points_[2], points_[3]};
    auto moved = modify::transform_entities(s, objects_, align_matrix(points_[0], points_[1], second, scale),
                                            /*copy=*/false);
    if (!moved) return std::unexpected(moved.error());
    // Reached only after the transform succeeded; on an error the session's selection stays as it
    // was.
    s.set_selection({});
    return Step::Done;
  }

 private:
  static Prompt rubber(std::string text, Vec2 base) {
    Prompt p = Prompt::ask(std::move(text), draw::accept_point_enter());
    p.base = base;
    return p;
  }

  SelectPhase select_;
  std::vector<doc::Handle> objects_;
  std::vector<Vec2> points_;
  bool asking_scale_ = false;
};

}  // namespace
}  // namespace align_impl

std::expected<std::unique_ptr<Interactive>, EngineError> make_align(const Session&) {
  return std::make_unique<align_impl::AlignM>();
}

}  // namespace kavrel::commands::reshape
