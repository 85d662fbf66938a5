// UNION, SUBTRACT and INTERSECT of REGION entities. Whole loops are kept or
// dropped by where they lie in the other operand; loops are never cut, so
// operands whose boundaries touch, cross or overlap are refused before
// anything changes.
//
// Call flow of SubtractM:
//   begin ─► select the regions to subtract from ─► select the regions to
//   subtract ─► subtract ─► Done
#include <algorithm>
#include <cmath>

#include "base/json.hpp"
#include "commands/inquiry/inquiry.hpp"
#include "commands/select_feed.hpp"
#include "doc/region_ops.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"
#include "geom/intersect.hpp"
#include "geom/region.hpp"

namespace kavrel::commands::inquiry::regions {

namespace {

// Combines regions by choosing among their existing loops. collect copies the regions out of the
// drawing, combine_into folds them one by one into an accumulator, and apply writes the outcome
// back in a single step at the end. combine works on outlines flattened to edges: it first makes
// sure that no boundaries meet, then tests one point of each loop against the other operand. That
// order matters, because one point can speak for a whole loop only when the boundaries stay apart.
// This limit bounds the edge pairs that meet may have to compare.
constexpr std::uint64_t kMaxEdgePairs = 50000000;
constexpr std::size_t kMaxLoops = 10000;
constexpr std::string_view kOverlap = "Combining regions whose boundaries overlap is not available yet.";

// Holds a copy of the region, so the folding works on its own data while the drawing stays as it
// was.
struct Operand {
  doc::Handle handle;
  doc::Region region;
};

struct Edge {
  geom::Vec2 a;
  geom::Vec2 b;
  // Kept with the edge so that meet can reject distant pairs without measuring them again.
  geom::Bounds2 box;
};

std::vector<Edge> edges_of(const std::vector<std::vector<geom::Vec2>>& lists) {
  std::vector<Edge> out;
  for (const auto& pts : lists) {
    for (std::size_t i = 0; i < pts.size(); ++i) {
      // The remainder joins the last point to the first: three points give the edges 0-1, 1-2 and
      // 2-0. An empty list gives none.
      Edge e{pts[i], pts[(i + 1) % pts.size()], {}};
      e.box.extend(e.a);
      e.box.extend(e.b);
      out.push_back(e);
    }
  }
  return out;
}

double seg_distance(geom::Vec2 p, const Edge& e) {
  const geom::Vec2 d = e.b - e.a;
  const double l2 = d.length_sq();
  // An edge of almost no length is treated as a point, which avoids dividing by a value near zero.
  if (l2 <= 1e-18) return (p - e.a).length();
  // Clamping keeps the nearest point on the edge. For (5, 3) and the edge (0, 0) to (4, 0), t is
  // 20 / 16 = 1.25 and becomes 1, so the distance is taken to (4, 0).
  const double t = std::clamp((p - e.a).dot(d) / l2, 0.0, 1.0);
  return (p - (e.a + d * t)).length();
}

// True when the gap along either axis is larger than the margin. A gap of exactly the margin is
// not enough, so such a pair still gets the full test.
bool boxes_apart(const geom::Bounds2& a, const geom::Bounds2& b, double margin) {
  return a.max.x + margin < b.min.x || b.max.x + margin < a.min.x || a.max.y + margin < b.min.y ||
         b.max.y + margin < a.min.y;
}

bool meet(const std::vector<Edge>& ea, const std::vector<Edge>& eb, double tol) {
  // The edges only approximate curves to within tol, so the required gap is ten times that.
  const double near = 10 * tol;
  for (const Edge& a : ea) {
    for (const Edge& b : eb) {
      // Far-apart pairs can neither cross nor come near; the margin also
      // covers the crossing test's small reach past a segment's ends.
      const double reach = 1e-8 * ((a.b - a.a).length() + (b.b - b.a).length());
      if (boxes_apart(a.box, b.box, near + reach)) continue;
      if (geom::intersect::line_line(geom::Line{a.a, a.b}, geom::Line{b.a, b.b})) return true;
      // Only the start point of each edge is tested. The loops are closed, so the end of one edge
      // is the start of another and all corners get their turn.
      if (seg_distance(b.a, a) < near || seg_distance(a.a, b) < near) return true;
    }
  }
  return false;
}

// Counts loops by the even-odd rule: a point inside an outer loop and also inside its hole flips
// twice and ends up outside. It relies on the point not lying on a boundary, which combine settles
// first by calling meet.
bool inside(const std::vector<std::vector<geom::Vec2>>& other, geom::Vec2 p) {
  bool in = false;
  for (const auto& pts : other) {
    // Fewer than three points enclose no area, so such lists are passed over.
    if (pts.size() > 2 && geom::region::point_in_polygon(p, pts)) in = !in;
  }
  return in;
}

// The midpoint of the loop's first edge longer than 1e-12.
std::optional<geom::Vec2> test_point(const std::vector<geom::Vec2>& pts) {
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const geom::Vec2 a = pts[i];
    const geom::Vec2 b = pts[(i + 1) % pts.size()];
    // Very short edges are skipped, so (0, 0), (0, 0), (4, 0) gives (2, 0). A loop whose points
    // all coincide gives no point and is dropped by combine.
    if ((b - a).length() > 1e-12) return (a + b) * 0.5;
  }
  return std::nullopt;
}

// Regions among the handles, in order (repeats kept).
std::vector<Operand> collect(const doc::Drawing& d, std::span<const doc::Handle> handles) {
  std::vector<Operand> out;
  for (const doc::Handle h : handles) {
    const doc::EntityRef e = d.entity(h);
    // Handles that are not found and entities of other kinds are left out silently. The callers
    // decide whether an empty result is an error.
    if (!e) continue;
    if (const auto* r = e->kind.get_if<doc::Region>()) out.push_back({h, *r});
  }
  return out;
}

std::expected<void, EngineError> combine_into(doc::Region& acc, const doc::Region& b, Op op) {
  auto r = combine(acc, b, op);
  if (!r) return std::unexpected(r.error());
  // The inner optional is empty when the boundaries meet. Here that becomes an error, and `acc`
  // still holds its earlier loops.
  if (!*r) return std::unexpected(EngineError::message(std::string(kOverlap)));
  acc.loops = std::move(**r);
  return {};
}

// The result goes into the entity `kept`, which keeps its handle, and the other operands are
// erased. With no loops left `kept` is erased too, and the reply carries a null handle and a
// message.
std::expected<JsonValue, EngineError> apply(Session& s, doc::Handle kept, std::vector<doc::HatchLoop> loops,
                                            std::span<const doc::Handle> all) {
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  for (const doc::Handle h : all) {
    if (h != kept) (*d)->remove_entity(h);
  }
  // Noted before the loops are moved away, because the reply below needs it.
  const bool empty = loops.empty();
  if (empty) {
    (*d)->remove_entity(kept);
  } else {
    doc::Region r;
    r.loops = std::move(loops);
    auto ok = (*d)->modify_entity(kept, [&r](doc::Entity& e) { e.kind = doc::EntityKind(std::move(r)); });
    if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  }
  return JsonValue(JsonObject{
      {"handle", empty ? JsonValue(nullptr) : JsonValue(kept.hex())},
      {"message", JsonValue(empty ? "The result is empty: the regions were erased." : "")}});
}

// The drawing is changed only in apply, after each step has succeeded, so a refused pair leaves
// all operands in place. Repeated handles are not merged: a region combined with itself has
// coinciding boundaries and is refused.
std::expected<JsonValue, EngineError> fold(Session& s, std::span<const doc::Handle> handles, Op op) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const std::vector<Operand> regions = collect(*d, handles);
  if (regions.empty()) return std::unexpected(EngineError::message("Select at least one region."));
  doc::Region acc = regions.front().region;
  for (std::size_t i = 1; i < regions.size(); ++i) {
    if (auto ok = combine_into(acc, regions[i].region, op); !ok) return std::unexpected(ok.error());
  }
  std::vector<doc::Handle> all;
  // Built from the collected regions rather than from the given handles, so entities of other
  // kinds in the selection are not erased.
  for (const Operand& o : regions) all.push_back(o.handle);
  return apply(s, regions.front().handle, std::move(acc.loops), all);
}

// The regions in `from` are first united into one, then those in `remove` are taken away in turn.
// If `remove` holds no regions, the union alone is written back.
std::expected<JsonValue, EngineError> subtract(Session& s, std::span<const doc::Handle> from,
                                               std::span<const doc::Handle> remove) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const std::vector<Operand> keep = collect(*d, from);
  const std::vector<Operand> take = collect(*d, remove);
  if (keep.empty()) return std::unexpected(EngineError::message("Select regions to subtract from."));
  doc::Region acc = keep.front().region;
  for (std::size_t i = 1; i < keep.size(); ++i) {
    if (auto ok = combine_into(acc, keep[i].region, Op::Union); !ok) return std::unexpected(ok.error());
  }
  for (const Operand& r : take) {
    // Checked by handle, so naming one region on both sides gets a clear message instead of the
    // one about overlapping boundaries.
    const bool own = std::any_of(keep.begin(), keep.end(), [&r](const Operand& k) { return k.handle == r.handle; });
    if (own) return std::unexpected(EngineError::message("A region can't be subtracted from itself."));
    if (auto ok = combine_into(acc, r.region, Op::Subtract); !ok) return std::unexpected(ok.error());
  }
  std::vector<doc::Handle> all;
  for (const Operand& o : keep) all.push_back(o.handle);
  for (const Operand& o : take) all.push_back(o.handle);
  return apply(s, keep.front().handle, std::move(acc.loops), all);
}

// Runs two selections in a row through the same phase_ member. Whether from_ is set tells input
// which of the two has just finished.
class SubtractM final : public Interactive {
 public:
  std::string name() const override { return "SUBTRACT"; }
  Prompt prompt(const Session& /*s*/) const override { return phase_.prompt(); }
  std::expected<Step, EngineError> begin(Session& s) override {
    s.echo("Select regions to subtract from ..");
    return Step::Continue;
  }
  std::expected<Step, EngineError> input(Session& s, Input in) override {
    Selected picked = feed_select(phase_, s, in, /*nothing=*/Step::Done);
    if (picked.answer) return *picked.answer;
    if (!from_) {
      from_ = std::move(picked.handles);
      // A fresh phase and an empty session selection keep the first group from being carried into
      // the second.
      phase_ = SelectPhase();
      s.set_selection({});
      s.echo("Select regions to subtract ..");
      return Step::Continue;
    }
    const std::vector<doc::Handle> from = std::move(*from_);
    // Emptied before the call, so the first group is gone whether the subtraction succeeds or is
    // refused.
    from_.reset();
    auto r = subtract(s, from, picked.handles);
    if (!r) return std::unexpected(r.error());
    // The message is empty when a region remains, so the user sees a line just when all the
    // regions were erased.
    if (const JsonValue* m = r->find("message"); m != nullptr && m->is_string() && !m->if_string()->empty()) {
      echo_text(s, *m->if_string());
    }
    s.set_selection({});
    return Step::Done;
  }

 private:
  SelectPhase phase_;
  std::optional<std::vector<doc::Handle>> from_;
};

}  // namespace

// The outer error means a limit was passed, an empty inner value means the boundaries meet, and
// otherwise the inner value holds the loops, possibly none.
std::expected<Combined, EngineError> combine(const doc::Region& a, const doc::Region& b, Op op) {
  geom::Bounds2 box;
  for (const geom::Bounds2& r : {doc::bounds(a), doc::bounds(b)}) {
    if (r.is_valid()) box = geom::Bounds2::union_(box, r);
  }
  // One millionth of the joint width plus height. Operands spanning 100 by 100 get 200 * 1e-6 =
  // 0.0002, and meet then asks for a gap of 0.002. The floor serves tiny or empty operands.
  const double tol = box.is_valid() ? std::fmax((box.max.x - box.min.x + box.max.y - box.min.y) * 1e-6, 1e-12) : 1e-12;
  const auto fa = doc::tessellate(a, tol);
  const auto fb = doc::tessellate(b, tol);
  const std::vector<Edge> ea = edges_of(fa);
  const std::vector<Edge> eb = edges_of(fb);
  // Dividing the limit avoids an overflow in the product of the two sizes, and the check for an
  // empty list avoids dividing by zero.
  if (!ea.empty() && eb.size() > kMaxEdgePairs / ea.size()) {
    return std::unexpected(EngineError::message("These regions are too complex to combine."));
  }
  if (meet(ea, eb, tol)) return Combined();
  const bool keep_a_inside = op == Op::Intersect;
  // Union keeps the loops of each operand outside the other, and Intersect those inside. Subtract
  // keeps loops of `a` outside `b` and loops of `b` inside `a`, which become holes. A 10 by 10
  // square minus a 2 by 2 square within it keeps both loops, while their union keeps just the
  // large one.
  const bool keep_b_inside = op != Op::Union;
  std::vector<doc::HatchLoop> kept;
  auto take = [&kept](const doc::Region& r, const auto& own, const auto& other, bool want_inside) {
    // Loop i is judged by flattened list i, so tessellate must return its lists in loop order.
    for (std::size_t i = 0; i < r.loops.size() && i < own.size(); ++i) {
      const auto p = test_point(own[i]);
      if (!p) continue;
      // The original loop is kept, not its flattened copy, so curves are not turned into chords.
      if (inside(other, *p) == want_inside) kept.push_back(r.loops[i]);
    }
  };
  take(a, fa, fb, keep_a_inside);
  take(b, fb, fa, keep_b_inside);
  if (kept.size() > kMaxLoops) return std::unexpected(EngineError::message("Too many loops."));
  std::erase_if(kept, [](const doc::HatchLoop& l) { return l.vertices.size() < 2; });
  doc::Region out;
  out.loops = std::move(kept);
  // Comes last because a loop may have changed its role, such as an outer boundary that is now a
  // hole.
  doc::renest(out);
  return Combined(std::move(out.loops));
}

// Reads a required array of handles and stops at the first element that is none, quoting it in the
// error. Order and repeats are kept. The error text names subtract, so other commands should not
// reuse it as it is.
std::expected<std::vector<doc::Handle>, EngineError> handles(const JsonValue& params, std::string_view key) {
  const JsonValue* v = params.is_object() ? params.find(key) : nullptr;
  if (v == nullptr || !v->is_array()) {
    return std::unexpected(commands::bad("subtract", "`" + std::string(key) + "` (array of handles) is required"));
  }
  std::vector<doc::Handle> out;
  for (const JsonValue& e : *v->if_array()) {
    const auto h = handle_value(e);
    if (!h) return std::unexpected(commands::bad("subtract", "`" + std::string(key) + "`: " + to_json(e) + " is not a handle"));
    out.push_back(*h);
  }
  return out;
}

std::expected<JsonValue, EngineError> run_union(Session& s, const JsonValue& params) {
  const auto t = commands::targets(s, params);
  if (!t) return std::unexpected(t.error());
  return fold(s, *t, Op::Union);
}

std::expected<JsonValue, EngineError> run_intersect(Session& s, const JsonValue& params) {
  const auto t = commands::targets(s, params);
  if (!t) return std::unexpected(t.error());
  return fold(s, *t, Op::Intersect);
}

// Both lists are read before the document is touched, and a fault in `from` is reported ahead of
// one in `remove`.
std::expected<JsonValue, EngineError> run_subtract(Session& s, const JsonValue& params) {
  const auto from = handles(params, "from");
  if (!from) return std::unexpected(from.error());
  const auto remove = handles(params, "remove");
  if (!remove) return std::unexpected(remove.error());
  return subtract(s, *from, *remove);
}

MachinePtr make_union(const Session& /*s*/) { return std::make_unique<SelectRun>("union", "UNION"); }
MachinePtr make_intersect(const Session& /*s*/) { return std::make_unique<SelectRun>("intersect", "INTERSECT"); }
// Has a machine of its own because the order of its two groups of regions matters.
MachinePtr make_subtract(const Session& /*s*/) { return std::make_unique<SubtractM>(); }

}  // namespace kavrel::commands::inquiry::regions
