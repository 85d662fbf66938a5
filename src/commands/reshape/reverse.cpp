// REVERSE turns lines, polylines, 3D polylines and splines round; and the
// small select-then-operate machine that REVERSE, CHSPACE and FLATTEN share.
//
// Call flow of SelOp:
//   begin ─► (PICKFIRST and a selection) ─► act ─► Done
//         └► Continue ─► { input ─► SelectPhase::feed }* ─► act | Cancelled
#include <algorithm>
#include <string>
#include <utility>

#include "base/json.hpp"
#include "commands/modify/work.hpp"
#include "commands/reshape/reshape.hpp"
#include "commands/select_feed.hpp"
#include "doc/shapes.hpp"
#include "engine/curves.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::reshape {

namespace reverse_impl {
namespace {

bool reversible(doc::KindId id) {
  return id == doc::KindId::Line || id == doc::KindId::LwPolyline || id == doc::KindId::Polyline3d ||
         id == doc::KindId::Spline;
}

// Runs a reversible kind the other way, in place.
void reverse_kind(doc::EntityKind& kind) {
  if (auto* l = kind.get_if<doc::Line>()) {
    std::swap(l->a, l->b);
  } else if (auto* pl = kind.get_if<doc::LwPolyline>()) {
    pl->vertices = curves::reverse_vertices(pl->vertices, pl->closed);
  } else if (auto* p3 = kind.get_if<doc::Polyline3d>()) {
    std::reverse(p3->points.begin(), p3->points.end());
  } else if (auto* sp = kind.get_if<geom::Spline>()) {
    *sp = sp->reversed();
  }
}

}  // namespace
}  // namespace reverse_impl

std::expected<std::size_t, EngineError> reverse(Session& s, std::span<const doc::Handle> handles) {
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  // A handle named twice is turned round twice (and counted twice), as one
  // call per naming would: only an odd number of namings changes the object.
  std::vector<doc::Handle> sorted(handles.begin(), handles.end());
  std::ranges::sort(sorted, {}, &doc::Handle::value);
  const bool repeats = std::ranges::adjacent_find(sorted) != sorted.end();
  const auto namings = [&](doc::Handle h) -> std::size_t {
    if (!repeats) return 1;
    const auto [lo, hi] = std::ranges::equal_range(sorted, h.value, {}, &doc::Handle::value);
    return static_cast<std::size_t>(hi - lo);
  };
  // Built on a working copy and committed once; each chunk holding a target
  // is rewritten once, however many of its objects turn.
  const doc::LayerLookup layers(current->layers);
  std::size_t n = 0;
  const auto turn = [&](doc::Entity& e, const doc::Entity& was) {
    if (!reverse_impl::reversible(was.kind.id())) return false;
    if (const doc::Layer* l = layers.find(was.common.layer); l != nullptr && l->locked) return false;
    const std::size_t times = namings(was.handle);
    n += times;
    if (times % 2 == 0) return false;
    reverse_impl::reverse_kind(e.kind);
    return true;
  };
  // The stores name each object once: repeated namings are counted above.
  std::vector<doc::Handle> once = sorted;
  once.erase(std::unique(once.begin(), once.end()), once.end());
  doc::Drawing w = *current;
  (void)modify::work::modify_each(w, once, turn);
  if (n == 0) return n;
  if (auto ok = modify::work::commit(s, std::move(w)); !ok) return std::unexpected(ok.error());
  return n;
}

std::expected<JsonValue, EngineError> run_reverse(Session& s, const JsonValue& p) {
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  auto n = reverse(s, *targets);
  if (!n) return std::unexpected(n.error());
  return JsonValue(JsonObject{{"reversed", JsonValue(static_cast<std::uint64_t>(*n))}});
}

// [SECTION] The select-then-operate machine

namespace reverse_impl {
namespace {

enum class SelOpKind : std::uint8_t { Reverse = 0, ChangeSpace = 1, Flatten = 2 };

const char* space_word(const doc::Space& sp) { return sp.is_model() ? "MODEL" : "PAPER"; }

class SelOp final : public Interactive {
 public:
  explicit SelOp(SelOpKind op) : op_(op) {}

  std::string name() const override {
    static constexpr const char* kNames[] = {"REVERSE", "CHSPACE", "FLATTEN"};
    return kNames[static_cast<std::size_t>(op_)];
  }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    const std::vector<doc::Handle> chosen = s.selection();
    if (!s.settings.pickfirst || chosen.empty()) return Step::Continue;
    s.remember_selection(chosen);
    select_.handles = chosen;
    select_.done = true;
    return act(s, chosen);
  }

  Prompt prompt(const Session&) const override { return select_.prompt(); }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    Selected picked = feed_select(select_, s, in, /*nothing=*/Step::Cancelled);
    if (picked.answer) return *picked.answer;
    return act(s, picked.handles);
  }

 private:
  std::expected<Step, EngineError> act(Session& s, const std::vector<doc::Handle>& handles) {
    switch (op_) {
      case SelOpKind::Reverse: {
        auto n = reverse(s, handles);
        if (!n) return std::unexpected(n.error());
        s.echo(std::to_string(*n) + " object(s) direction has been reversed.");
        break;
      }
      case SelOpKind::ChangeSpace: {
        auto r = chspace(s, handles, std::nullopt, std::nullopt);
        if (!r) return std::unexpected(r.error());
        s.echo(std::to_string(r->moved) + " object(s) changed from " + space_word(r->from) + " space to " +
               space_word(r->to) + " space.");
        break;
      }
      case SelOpKind::Flatten: {
        auto n = flatten(s, handles);
        if (!n) return std::unexpected(n.error());
        s.echo(std::to_string(*n) + " object(s) flattened.");
        break;
      }
    }
    s.set_selection({});
    return Step::Done;
  }

  SelectPhase select_;
  SelOpKind op_;
};

}  // namespace
}  // namespace reverse_impl

std::expected<std::unique_ptr<Interactive>, EngineError> make_reverse(const Session&) {
  return std::make_unique<reverse_impl::SelOp>(reverse_impl::SelOpKind::Reverse);
}
std::expected<std::unique_ptr<Interactive>, EngineError> make_chspace(const Session&) {
  return std::make_unique<reverse_impl::SelOp>(reverse_impl::SelOpKind::ChangeSpace);
}
std::expected<std::unique_ptr<Interactive>, EngineError> make_flatten(const Session&) {
  return std::make_unique<reverse_impl::SelOp>(reverse_impl::SelOpKind::Flatten);
}

}  // namespace kavrel::commands::reshape
