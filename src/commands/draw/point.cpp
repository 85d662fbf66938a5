// POINT, DIVIDE and MEASURE: point objects where the user clicks, and markers
// (points or block references) cut along one curve by count or by length.
//
// Call flow (DIVIDE/MEASURE): select object ─► number | length ─► (Block ─►
// name ─► align?) ─► the JSON form with the picked handle ─► Done
#include <algorithm>
#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/draw/draw.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"
#include "geom/tol.hpp"

namespace kavrel::commands::draw {

namespace {

using geom::Vec2;

// Marks from arc lengths, each found by binary search over the chain's
// prefix sums (a walk from the start per mark is quadratic on long curves).
void marks_at(const curves::ChainIndex& index, std::vector<Mark>& out, double s) {
  // When at_length finds no position for s, nothing is pushed, so a caller can get fewer marks
  // than the lengths it asked for.
  if (const auto m = index.at_length(s)) out.push_back(Mark{m->first, m->second});
}

// A block reference with the block's non-constant attributes at their
// default values, placed as block-to-world maps them.
[[nodiscard]] std::expected<doc::Handle, EngineError> insert_block(Session& s, std::string_view name, Vec2 at,
                                                                   double rotation) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const auto& block = d->block(name);
  if (!block) return std::unexpected(EngineError::message("Block \"" + std::string(name) + "\" not found."));
  doc::Insert ins;
  // The reference takes the name held by the definition, not the text the caller passed.
  ins.block = block->name;
  ins.insert = {at.x, at.y, 0};
  ins.rotation = rotation;
  // The matrix is built from ins, so the insertion point and rotation have to be set before this
  // call. The block's base point goes in so that it lands on the insertion point.
  const geom::Mat3 m = ins.transform(block->base.xy());
  for (const auto& e : block->entities.iter()) {
    const doc::Attrib* def = e->kind.get_if<doc::Attrib>();
    if (def == nullptr || def->constant) continue;
    // Works on a copy: the transform must move only the attribute that goes with this reference,
    // not the definition inside the block, which later references read again.
    doc::EntityKind placed = *def;
    placed.transform(m);
    ins.attribs.push_back(*placed.get_if<doc::Attrib>());
  }
  return add(s, std::move(ins));
}

// Into [0, 2π); non-finite angles and results that round to 2π give 0.
double rotation_of(Vec2 dir) {
  // Direction (0, -1) gives -π/2 from atan2 and 3π/2 after the reduction. A tiny negative angle
  // can round up to exactly 2π when shifted, which is why the upper bound is tested again below.
  const double a = curves::reduce(std::atan2(dir.y, dir.x));
  return std::isfinite(a) && a < geom::kTau ? a : 0.0;
}

// JSON has no notation for NaN or infinity, so such a coordinate is written as null instead of a
// number.
JsonValue point_json(Vec2 p) {
  JsonArray a;
  a.emplace_back(std::isfinite(p.x) ? JsonValue(p.x) : JsonValue(nullptr));
  a.emplace_back(std::isfinite(p.y) ? JsonValue(p.y) : JsonValue(nullptr));
  return a;
}

// [SECTION] POINT

class PointM final : public Interactive {
 public:
  explicit PointM(bool multiple) : multiple_(multiple) {}

  std::string name() const override { return "POINT"; }

  // Only reports the two header variables. Without a drawing, or when a variable is missing, the
  // line shows 0 for it.
  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    std::int64_t mode = 0;
    double size = 0;
    if (const doc::Drawing* d = s.drawing()) {
      mode = d->header->i64("PDMODE", 0);
      size = d->header->f64("PDSIZE", 0);
    }
    s.echo("Current point modes:  PDMODE=" + std::to_string(mode) + "  PDSIZE=" + fmt_fixed(size, 4));
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override { return Prompt::ask("Specify a point", accept_point_enter()); }

  // Each click adds its point at once with z 0, so nothing is left to write when Enter ends the
  // command. Input that is neither Enter nor a point is ignored and the prompt stays.
  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Enter>()) return Step::Done;
    const auto* pt = in.as<Input::Point>();
    if (pt == nullptr) return Step::Continue;
    auto h = add(s, doc::Point{{pt->p.x, pt->p.y, 0}, 0});
    if (!h) return std::unexpected(h.error());
    return multiple_ ? Step::Continue : Step::Done;
  }

 private:
  bool multiple_ = false;
};

// [SECTION] DIVIDE and MEASURE

class DivideM final : public Interactive {
 public:
  // One machine serves both commands. The flag selects the prompts, whether a click may give the
  // value, and which run function does the work at the end.
  explicit DivideM(bool measure) : measure_(measure) {}

  std::string name() const override { return measure_ ? "MEASURE" : "DIVIDE"; }

  Prompt prompt(const Session&) const override {
    // Stages: 0 picks the object, 1 asks for the count or length, 2 for the block name, 3 for the
    // alignment. Stage 3 leads back to 1, so the value question can be shown twice.
    switch (stage_) {
      case 0:
        return Prompt::ask(measure_ ? "Select object to measure" : "Select object to divide", accept_point_enter());
      case 1: {
        Prompt p = measure_ ? Prompt::ask("Specify length of segment", accept_point_number_enter())
                            : Prompt::ask("Enter the number of segments", accept_number_enter());
        // The length may be given by a click, measured from the point where the object was picked,
        // so that point is the base of the prompt.
        if (measure_ && picked_) p.base = picked_->second;
        // Once a block has been chosen the keyword is no longer offered.
        if (!block_) return std::move(p).kw({"Block"});
        return p;
      }
      case 2: {
        Accept a;
        a.text = true;
        a.enter = true;
        return Prompt::ask("Enter name of block to insert", a);
      }
      default: {
        Accept a;
        a.enter = true;
        // The shown default agrees with the initial true of align_, which a plain Enter leaves as
        // it is.
        return Prompt::ask("Align block with object?", a).kw({"Yes", "No"}).with_default("Y");
      }
    }
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    switch (stage_) {
      case 0:
        return select(s, in);
      case 1:
        return value(s, in);
      case 2:
        return block_name(s, in);
      default:
        return align(in);
    }
  }

 private:
  [[nodiscard]] std::expected<Step, EngineError> select(Session& s, const Input& in) {
    if (in.is<Input::Enter>()) return Step::Cancelled;
    const auto* pt = in.as<Input::Point>();
    if (pt == nullptr) return std::unexpected(EngineError::message("Invalid input."));
    const auto h = curves::pick_at(s, pt->p.x, pt->p.y);
    if (!h) return std::unexpected(EngineError::message("*Invalid selection*"));
    // The chain is built here only to refuse an object that cannot be cut, before more questions
    // are asked. The result is dropped, and the run function builds it again from the handle.
    auto c = curves::chain_of(s, *h);
    if (!c) return std::unexpected(c.error());
    // Set before the stage moves on, because value() dereferences picked_ without a check. The
    // refusals above return earlier and leave the machine in stage 0.
    picked_ = std::pair{*h, pt->p};
    stage_ = 1;
    return Step::Continue;
  }

  // Turns the answers into the same parameters the JSON form takes and hands them to run_divide or
  // run_measure, so both ways in share the lookup, the checks and the placing.
  [[nodiscard]] std::expected<Step, EngineError> value(Session& s, const Input& in) {
    if (in.is<Input::Enter>()) return Step::Cancelled;
    if (const auto* k = in.as<Input::Keyword>(); k != nullptr && k->word == "Block") {
      stage_ = 2;
      return Step::Continue;
    }
    double v = 0;
    if (const auto* t = in.as<Input::Text>()) {
      // Used for DIVIDE as well: a count is first read as a distance, and the test further down
      // then insists on a whole number.
      const auto d = units::parse_distance(t->text);
      if (!d) return std::unexpected(EngineError::message("Requires a number."));
      v = *d;
    } else if (const auto* pt = in.as<Input::Point>(); pt != nullptr && measure_) {
      // Straight-line distance, not length along the curve: picked at (10, 0) and clicked at (13,
      // 4), the segment length is 5.
      v = picked_->second.dist(pt->p);
    } else {
      return std::unexpected(EngineError::message("Invalid input."));
    }
    JsonObject params;
    params.set("handle", picked_->first.hex());
    params.set("align", align_);
    // run_measure uses this point to choose the end it measures from; run_divide does not read it.
    params.set("from", point_json(picked_->second));
    if (block_) params.set("block", *block_);
    Run r;
    if (measure_) {
      // Passed on without a range check, since run_measure itself refuses a length that is zero,
      // negative or too small for the curve.
      params.set("length", v);
      r = run_measure(s, params);
    } else {
      // Written as a negated condition so that NaN, for which each comparison is false, is refused
      // too. 5 passes; 2.5 fails because its truncation is 2. After this test the cast below is
      // exact.
      if (!(v >= 2 && v <= 32767 && v == std::trunc(v))) {
        return std::unexpected(EngineError::message("Requires an integer between 2 and 32767."));
      }
      params.set("segments", static_cast<std::int64_t>(v));
      r = run_divide(s, params);
    }
    if (!r) return std::unexpected(r.error());
    return Step::Done;
  }

  // Accepts the name as text or as a keyword and trims it. It is stored only after check_block has
  // found it, so stage 3 is reached with a block that exists.
  [[nodiscard]] std::expected<Step, EngineError> block_name(Session& s, const Input& in) {
    if (in.is<Input::Enter>()) return Step::Cancelled;
    std::string_view text;
    if (const auto* t = in.as<Input::Text>())
      text = t->text;
    else if (const auto* k = in.as<Input::Keyword>())
      text = k->word;
    else
      return std::unexpected(EngineError::message("Invalid input."));
    const std::string name(trim_white_space(text));
    if (auto ok = check_block(s, name); !ok) return std::unexpected(ok.error());
    block_ = name;
    stage_ = 3;
    return Step::Continue;
  }

  [[nodiscard]] std::expected<Step, EngineError> align(const Input& in) {
    std::string_view text;
    if (const auto* t = in.as<Input::Text>())
      text = t->text;
    else if (const auto* k = in.as<Input::Keyword>())
      text = k->word;
    else if (!in.is<Input::Enter>())
      return std::unexpected(EngineError::message("Invalid input."));
    // Only an answer starting with n or N turns alignment off; "Yes", other words and empty text
    // turn it on. Enter skips the assignment and keeps the current value.
    if (!in.is<Input::Enter>()) align_ = text.empty() || ascii_lower(text.front()) != 'n';
    // Back to the value question, which is still unanswered; block_ is now set and goes into the
    // parameters there.
    stage_ = 1;
    return Step::Continue;
  }

  // The object's handle and the point where it was clicked, filled from stage 1 on.
  std::optional<std::pair<doc::Handle, Vec2>> picked_;
  // Empty means the markers are point objects.
  std::optional<std::string> block_;
  bool measure_ = false;
  bool align_ = true;
  int stage_ = 0;
};

// The objects of a DIVIDE or MEASURE run: only the first is used.
[[nodiscard]] std::expected<doc::Handle, EngineError> first_target(Session& s, std::string_view id,
                                                                   const JsonValue& params) {
  auto hs = targets(s, params);
  if (!hs) return std::unexpected(hs.error());
  // An empty list is not an error from targets(), so the missing handle is reported here, and
  // front() below can rely on one element.
  if (hs->empty()) return std::unexpected(bad(id, "`handle` is required"));
  return hs->front();
}

// Without a "block" parameter the result is empty, which check_block accepts and place_markers
// takes as a request for points.
std::optional<std::string> block_param(const JsonValue& params) {
  const auto b = str_param(params, "block");
  if (!b) return std::nullopt;
  return std::string(*b);
}

}  // namespace

// Cuts the chain into n equal lengths and marks the cuts. On an open chain of length 100 with n =
// 4 the marks are at 25, 50 and 75, as the ends are not cuts. A closed chain has no ends, so its
// start is marked too: 0, 25, 50 and 75.
std::vector<Mark> divide_points(const curves::Chain& chain, std::uint32_t n) {
  std::vector<Mark> out;
  if (n == 0) return out;
  const curves::ChainIndex index(chain);
  const double total = chain.len();
  out.reserve(n);
  for (std::uint32_t i = chain.closed ? 0 : 1; i < n; ++i) marks_at(index, out, (total * i) / n);
  return out;
}

std::vector<Mark> measure_points(const curves::Chain& chain, double length, std::size_t max_marks) {
  std::vector<Mark> out;
  const curves::ChainIndex index(chain);
  // The limit stops just short of the end, so a mark that would fall on the end is left out. With
  // length 5 on a chain of 10 only 5 is marked; with length 3 the marks are 3, 6 and 9. For an
  // empty chain the limit is negative and no positive length passes.
  const double limit = chain.segments.empty() ? -1e-9 : chain.len() - 1e-9;
  for (std::uint64_t k = 1; out.size() < max_marks; ++k) {
    // Each position is multiplied out from k rather than added up, so rounding errors do not pile
    // up along a long curve. Counting from 1 leaves the start unmarked, on closed chains as well.
    const double at = length * static_cast<double>(k);
    if (!(at < limit)) break;
    marks_at(index, out, at);
  }
  return out;
}

// Adds one marker per mark, in order, and returns the handles in that same order. The first add
// that fails ends the loop with its error.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> place_markers(
    Session& s, std::span<const Mark> marks, const std::optional<std::string>& block, bool align) {
  std::vector<doc::Handle> out;
  out.reserve(marks.size());
  for (const Mark& m : marks) {
    // Only block references turn with the curve; for points align has no effect.
    auto h = block ? insert_block(s, *block, m.p, align ? rotation_of(m.dir) : 0.0)
                   : add(s, doc::Point{{m.p.x, m.p.y, 0}, 0});
    if (!h) return std::unexpected(h.error());
    out.push_back(*h);
  }
  return out;
}

// Having no name counts as valid. The run functions call this before placing, so an unknown block
// is refused before the first marker is added, and also when the curve would get no marks at all.
[[nodiscard]] std::expected<void, EngineError> check_block(const Session& s, const std::optional<std::string>& name) {
  if (!name) return {};
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  if (!d->block(*name)) return std::unexpected(EngineError::message("Block \"" + *name + "\" not found."));
  return {};
}

MachinePtr make_point(const Session&) { return std::make_unique<PointM>(/*multiple=*/false); }
MachinePtr make_point_multiple(const Session&) { return std::make_unique<PointM>(/*multiple=*/true); }
MachinePtr make_divide(const Session&) { return std::make_unique<DivideM>(/*measure=*/false); }
MachinePtr make_measure(const Session&) { return std::make_unique<DivideM>(/*measure=*/true); }

Run run_point(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "point";
  std::vector<Vec2> pts;
  // A single "at" point wins; "points" is read only when "at" gives none.
  if (const auto at = point_param(params, "at")) {
    pts.push_back(*at);
  } else {
    auto arr = capped_array(id, params, "points");
    if (!arr) return std::unexpected(arr.error());
    auto list = points_param(params, "points");
    if (*arr == nullptr || !list) return std::unexpected(bad(id, "`at` or `points` is required"));
    pts = std::move(*list);
  }
  std::vector<doc::Handle> hs;
  for (const Vec2 p : pts) {
    auto h = add(s, doc::Point{{p.x, p.y, 0}, 0});
    if (!h) return std::unexpected(h.error());
    hs.push_back(*h);
  }
  return added_all(hs);
}

Run run_divide(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "divide";
  auto h = first_target(s, id, params);
  if (!h) return std::unexpected(h.error());
  const JsonValue* seg = params.find("segments");
  const JsonNumber* n = seg != nullptr ? seg->if_number() : nullptr;
  // A missing value, a non-number and a fraction all end up as no count and get the "required"
  // message, while a whole number such as 1 gets the range message.
  const auto count = n != nullptr && n->is_integer() ? n->as_u64() : std::nullopt;
  if (!count) return std::unexpected(bad(id, "`segments` (2..32767) is required"));
  if (*count < 2 || *count > 32767) return std::unexpected(bad(id, "segments must be 2..32767"));
  const auto block = block_param(params);
  if (auto ok = check_block(s, block); !ok) return std::unexpected(ok.error());
  auto chain = curves::chain_of(s, *h);
  if (!chain) return std::unexpected(chain.error());
  const auto marks = divide_points(*chain, static_cast<std::uint32_t>(*count));
  auto hs = place_markers(s, marks, block, bool_or(params, "align", true));
  if (!hs) return std::unexpected(hs.error());
  return added_all(*hs);
}

Run run_measure(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "measure";
  auto h = first_target(s, id, params);
  if (!h) return std::unexpected(h.error());
  auto length = f64_req(id, params, "length");
  if (!length) return std::unexpected(length.error());
  auto chain = curves::chain_of(s, *h);
  if (!chain) return std::unexpected(chain.error());
  // The negated test also refuses NaN. The ratio is about the number of marks to come, so a length
  // that would need more than kMaxMarks is refused instead of being cut off silently in
  // measure_points.
  if (!(*length > 0) || chain->len() / *length > static_cast<double>(kMaxMarks)) {
    return std::unexpected(bad(id, "length must be positive (and not tiny)"));
  }
  const auto block = block_param(params);
  if (auto ok = check_block(s, block); !ok) return std::unexpected(ok.error());
  if (const auto from = point_param(params, "from"); from && !chain->closed) {
    const auto a = chain->start();
    const auto b = chain->end();
    // Measuring starts at the end nearer to "from". On a line from (0, 0) to (100, 0) with "from"
    // at (90, 0), the distances are 10 and 90, so the chain is reversed and length 30 marks x =
    // 70, 40 and 10. On a tie the direction stays.
    if (a && b && from->dist(*b) < from->dist(*a)) *chain = chain->reversed();
  }
  const auto marks = measure_points(*chain, *length, kMaxMarks);
  auto hs = place_markers(s, marks, block, bool_or(params, "align", true));
  if (!hs) return std::unexpected(hs.error());
  return added_all(*hs);
}

}  // namespace kavrel::commands::draw
