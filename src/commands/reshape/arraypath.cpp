// ARRAYPATH: copies of the selected objects at even steps along a path
// curve, each placed relative to the path's start and (by default) turned by
// the change of the path's direction. Every check runs and every copy is
// made on a working copy before the drawing is taken, so a refusal leaves
// nothing behind.
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "base/json.hpp"
#include "base/saturate.hpp"
#include "commands/draw/draw.hpp"
#include "commands/modify/work.hpp"
#include "commands/reshape/arraypath.hpp"
#include "commands/reshape/reshape.hpp"
#include "commands/select_feed.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::reshape {

using geom::Mat3;
using geom::Vec2;

namespace arraypath_impl {
namespace {

constexpr double kTurn = 2 * std::numbers::pi;
constexpr std::uint64_t kDefaultItems = 6;

// Folds an angle into 0 up to but not including 2 pi, mapping a sum that rounds to a full turn
// back to 0. Values that are not finite give 0.
double turn_of(double a) {
  if (!std::isfinite(a)) return 0;
  double r = std::fmod(a, kTurn);
  if (r < 0) r += kTurn;
  return r >= kTurn ? 0 : r;
}

double path_length(const curves::Chain& chain) {
  double total = 0;
  for (const auto& seg : chain.segments) {
    if (const auto* l = seg.line()) {
      total += l->start.dist(l->end);
      continue;
    }
    const auto& a = seg.arc()->arc;
    // Folding the difference lets an arc cross angle zero: from 3 pi/2 to pi/2 is -pi, which folds
    // to a sweep of pi. A full circle folds to about 0, so a sweep that small is counted as a
    // whole turn.
    const double sweep = turn_of(a.end - a.start);
    total += std::fabs(a.radius) * (sweep > 1e-9 ? sweep : kTurn);
  }
  return total;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  // Dividing first detects the overflow without performing it; the test on `a` keeps the division
  // away from zero. A saturated product then fails the limit checks instead of wrapping to a small
  // number.
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

// One object to copy: its space and the entity as it is now.
struct Source {
  doc::Space space;
  doc::Entity entity;
};

}  // namespace
}  // namespace arraypath_impl

// Returns the handles of the new copies only; the originals stay in place as item 0. A usable
// spacing takes precedence over a count, and with neither the default of six items applies.
std::expected<std::vector<doc::Handle>, EngineError> arraypath(Session& s, std::span<const doc::Handle> handles,
                                                               doc::Handle path, const PathArrayParams& params) {
  using namespace arraypath_impl;
  auto pe = curves::entity(s, path);
  if (!pe) return std::unexpected(pe.error());
  const auto chain = curves::Chain::of(pe->kind);
  if (!chain) return std::unexpected(other("Select a line, arc, circle, polyline, ellipse or spline as the path."));
  const double len = path_length(*chain);
  if (!(len > 1e-12)) return std::unexpected(other("The path has no length."));
  std::vector<doc::Handle> objects;
  for (const doc::Handle h : handles) {
    // The path itself is left out even when selected, so it is not copied along itself.
    if (h != path) objects.push_back(h);
  }
  if (objects.empty()) return std::unexpected(other("Select objects to array."));

  std::uint64_t n = kDefaultItems;
  // Six items on an open path need five gaps, with one item at each end; on a closed path the end
  // meets the start, so six gaps are needed. A length of 60 gives steps of 12 or 10.
  double d = chain->closed ? len / 6 : len / 5;
  if (params.spacing && std::isfinite(*params.spacing) && *params.spacing > 0) {
    d = *params.spacing;
    // The extra one is the item at the start: length 10 with spacing 3 gives floor(3.33) + 1 = 4
    // items, at 0, 3, 6 and 9. Saturation keeps a minute spacing from overflowing the count.
    n = saturating_add(saturating_cast<std::uint64_t>(std::floor(len / d)), std::uint64_t{1});
  } else if (params.count) {
    const std::uint64_t c = *params.count;
    n = std::max<std::uint64_t>(c, 1);
    // Four items on a length of 30 are 10 apart when open and 7.5 when closed. Counts up to 2
    // divide by 1, which avoids a zero or wrapped divisor.
    d = chain->closed ? len / static_cast<double>(n) : len / (c <= 2 ? 1.0 : static_cast<double>(c - 1));
  }
  // `n` includes the original, so the total held against MAXARRAY does too: 5 items of 3 objects
  // count as 15, although 12 copies are made.
  const std::uint64_t total = saturating_mul(n, objects.size());
  const std::uint64_t limit = s.settings.maxarray;
  if (total > limit) {
    return std::unexpected(other("The array would create " + std::to_string(total) + " objects; the limit is " +
                                 std::to_string(limit) + " (MAXARRAY). Use fewer items or select fewer objects."));
  }
  const curves::ChainIndex index(*chain);
  const auto start = index.at_length(0);
  // A single item is the original alone, so an empty list is returned and nothing is committed.
  // Past this point n is at least 2, which keeps n - 1 from wrapping.
  if (!start || n <= 1) return std::vector<doc::Handle>{};
  const auto [p0, t0] = *start;
  const double a0 = turn_of(t0.angle());

  doc::Drawing w = *s.drawing();
  // Entities are copied out before the first push, so the loop clones the originals and not its
  // own output. Handles found in no space are skipped.
  std::vector<Source> sources;
  sources.reserve(objects.size());
  for (const doc::Handle h : objects) {
    const auto space = w.space_of(h);
    if (!space) continue;
    const doc::EntityRef e = w.entity(h);
    if (e) sources.push_back(Source{*space, *e});
  }
  if (!modify::work::handles_left(w, saturating_mul(n - 1, sources.size()))) {
    return std::unexpected(other(modify::work::kNoHandleLeft));
  }
  std::vector<doc::Handle> out;
  out.reserve(static_cast<std::size_t>((n - 1) * sources.size()));
  // Starts at 1 because the original already stands at the path's start. Each distance is computed
  // as d times i, not by adding steps, so rounding does not build up.
  for (std::uint64_t i = 1; i < n; ++i) {
    const auto at = index.at_length(d * static_cast<double>(i));
    if (!at) continue;
    const auto [pi, ti] = *at;
    Mat3 m = Mat3::translate(pi - p0);
    if (params.align) {
      // The turn is relative to the direction at the start, so an object keeps its angle to the
      // path. The matrix turns about p0 and then carries p0 to pi: with p0 (0,0), pi (10,5) and a
      // quarter turn, an object point (2,0) goes to (10,7).
      const double th = turn_of(ti.angle()) - a0;
      const double c = std::cos(th);
      const double sn = std::sin(th);
      m = Mat3{c, sn, -sn, c, pi.x - (c * p0.x - sn * p0.y), pi.y - (sn * p0.x + c * p0.y)};
    }
    for (const Source& src : sources) {
      const auto h = w.take_handle();
      if (!h) return std::unexpected(other(modify::work::kNoHandleLeft));
      doc::Entity clone = src.entity;
      // The clone still carries its source's handle, so it needs the fresh one before it joins the
      // store.
      clone.handle = *h;
      clone.kind.transform(m);
      doc::EntityStore* store = w.space_mut(src.space);
      if (store == nullptr) return std::unexpected(other("no such space"));
      store->push(std::move(clone));
      out.push_back(*h);
    }
  }
  // When no position could be placed, the working copy is dropped without a commit.
  if (out.empty()) return out;
  if (auto ok = modify::work::commit(s, std::move(w)); !ok) return std::unexpected(ok.error());
  return out;
}

std::expected<JsonValue, EngineError> run_arraypath(Session& s, const JsonValue& p) {
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  const JsonValue* pv = p.find("path");
  const auto path = pv != nullptr ? curves::handle_value(*pv) : std::nullopt;
  // Only the path is mandatory here. Count and spacing are both passed on, and arraypath picks
  // between them; `align` keeps its default unless a boolean is given.
  if (!path) return std::unexpected(bad("arraypath", "`path` (handle) is required"));
  PathArrayParams params;
  if (const JsonValue* c = p.find("count")) params.count = c->as_u64();
  if (const JsonValue* sp = p.find("spacing")) params.spacing = sp->as_f64();
  if (const JsonValue* al = p.find("align"); al != nullptr && al->if_bool() != nullptr) params.align = *al->if_bool();
  auto made = arraypath(s, *targets, *path, params);
  if (!made) return std::unexpected(made.error());
  return draw::added_all(*made);
}

// [SECTION] The ARRAYPATH machine

std::unique_ptr<PathArrayM> PathArrayM::with_objects(std::vector<doc::Handle> handles) {
  auto m = std::make_unique<PathArrayM>();
  // Copies the handles into the selection phase first, since the later move into objects_ empties
  // the argument.
  m->select_.handles = handles;
  m->select_.done = true;
  m->objects_ = std::move(handles);
  return m;
}

std::expected<Step, EngineError> PathArrayM::begin(Session& s) {
  // Objects handed over by with_objects win over the session's current selection.
  if (select_.done) return Step::Continue;
  const std::vector<doc::Handle> chosen = s.selection();
  if (!s.settings.pickfirst || chosen.empty()) return Step::Continue;
  s.remember_selection(chosen);
  select_.handles = chosen;
  select_.done = true;
  objects_ = chosen;
  return Step::Continue;
}

Prompt PathArrayM::prompt(const Session&) const {
  if (!select_.done) return select_.prompt();
  if (!path_) return Prompt::ask("Select path curve", draw::accept_point_enter());
  Accept a;
  a.text = true;
  a.enter = true;
  return Prompt::ask("Enter number of items along path", a).with_default("6");
}

std::expected<Step, EngineError> PathArrayM::input(Session& s, Input in) {
  if (!select_.done) {
    Selected picked = feed_select(select_, s, in, /*nothing=*/Step::Cancelled);
    if (picked.answer) return *picked.answer;
    objects_ = std::move(picked.handles);
    return Step::Continue;
  }
  // Enter at the path prompt cancels, as there is no default curve; input other than a point is
  // ignored and the prompt stays.
  if (!path_) {
    if (in.is<Input::Enter>()) return Step::Cancelled;
    const auto* pt = in.as<Input::Point>();
    if (pt == nullptr) return Step::Continue;
    const auto h = curves::pick_at(s, pt->p.x, pt->p.y);
    if (!h) return std::unexpected(other("*Invalid selection*"));
    auto e = curves::entity(s, *h);
    if (!e) return std::unexpected(e.error());
    // Tests the curve at the pick, so an unsuitable object is refused before a count is asked for.
    // path_ is set only after this, and it alone marks the stage as finished.
    if (!curves::Chain::of(e->kind)) return std::unexpected(other("Select a curve as the path."));
    path_ = *h;
    return Step::Continue;
  }
  // Enter takes kDefaultItems, which must agree with the "6" shown as the prompt's default.
  if (in.is<Input::Enter>()) return run_count(s, arraypath_impl::kDefaultItems);
  const auto* t = in.as<Input::Text>();
  if (t == nullptr) return Step::Continue;
  const auto v = units::parse_distance(t->text);
  // The negated comparison refuses NaN along with values below 1.
  if (!v || !(*v >= 1)) return std::unexpected(other("Requires a count of 1 or more."));
  return run_count(s, saturating_cast<std::uint64_t>(*v));
}

std::expected<Step, EngineError> PathArrayM::run_count(Session& s, std::uint64_t count) {
  // The prompts offer neither spacing nor alignment, so spacing stays empty and copies are turned
  // with the path. path_ must be set before this call.
  auto made = arraypath(s, objects_, *path_, PathArrayParams{count, std::nullopt, true});
  if (!made) return std::unexpected(made.error());
  s.set_selection({});
  s.echo("Type = Path  Associative = No (" + std::to_string(std::max<std::uint64_t>(count, 1)) + " items)");
  return Step::Done;
}

std::expected<std::unique_ptr<Interactive>, EngineError> make_arraypath(const Session&) {
  return std::make_unique<PathArrayM>();
}

}  // namespace kavrel::commands::reshape
