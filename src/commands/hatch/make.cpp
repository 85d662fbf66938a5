// Scripted HATCH and GRADIENT: the parameters checked, the loops found at
// internal points or taken from closed objects, and the hatches added
// beneath everything else in the current space.
#include <cmath>

#include "base/json.hpp"
#include "commands/hatch/hatch.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::hatch {

namespace {

// Turns JSON parameters into hatch entities and answers with their handles. Both runners go to
// make, which rejects bad values, resolves the settings and gathers groups of loops, either one
// group per internal point or from the loops of closed objects. add_hatches then builds an entity
// from each non-empty group, after folding the groups into one when the settings are not separate.
// A failed step returns its EngineError at once.
JsonArray hex_list(std::span<const doc::Handle> handles) {
  JsonArray a;
  for (doc::Handle h : handles) a.emplace_back(h.hex());
  return a;
}

}  // namespace

std::expected<std::vector<doc::Handle>, EngineError> add_hatches(Session& s, const HatchSettings& settings,
                                                                 std::vector<Loops> groups) {
  // Merging keeps loop order: groups of two and one loops become one group of three, so a single
  // hatch is added.
  if (!settings.separate && groups.size() > 1) {
    Loops all;
    for (Loops& g : groups) {
      for (doc::HatchLoop& l : g) all.push_back(std::move(l));
    }
    groups.assign(1, std::move(all));
  }
  std::vector<doc::Handle> out;
  for (Loops& g : groups) {
    // A point that gave no loops is passed over, so out may hold fewer handles than there were
    // groups.
    if (g.empty()) continue;
    auto h = s.add_entity(settings.hatch(std::move(g)));
    if (!h) return std::unexpected(h.error());
    out.push_back(*h);
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    // The result of the reorder is dropped on purpose: the hatch already exists and its handle is
    // reported either way.
    if (doc::EntityStore* store = (*d)->space_mut(s.space())) (void)store->send_to_back(*h);
  }
  return out;
}

std::expected<JsonValue, EngineError> make(Session& s, const JsonValue& params, bool gradient) {
  const std::string_view id = gradient ? kGradientId : kHatchId;
  if (params.is_object()) {
    // These checks must come before HatchSettings::from, which does not report bad values: it
    // would raise a scale of -2 to 1e-9 and let an unknown style fall back to the header. A null
    // scale counts as not given.
    if (const JsonValue* v = params.find("scale"); v != nullptr && !v->is_null()) {
      const auto x = v->as_f64();
      if (!x || !std::isfinite(*x) || *x <= 0) return std::unexpected(commands::bad(id, "`scale` must be positive"));
    }
    if (const JsonValue* v = params.find("style"); v != nullptr && v->is_string() && !island_style(*v->if_string())) {
      return std::unexpected(commands::bad(id, "`style` is \"normal\", \"outer\" or \"ignore\""));
    }
    if (const JsonValue* v = params.find("originMode");
        v != nullptr && v->is_string() && !OriginMode::parse(*v->if_string())) {
      return std::unexpected(commands::bad(id, "unknown `originMode`"));
    }
  }
  const HatchSettings settings = HatchSettings::from(s, params, gradient);
  std::vector<Loops> groups;
  if (auto points = commands::points_param(params, "points")) {
    for (const Vec2& p : *points) {
      auto loops = loops_at(s, p);
      if (!loops) return std::unexpected(loops.error());
      groups.push_back(std::move(*loops));
    }
  } else {
    auto targets = commands::targets(s, params);
    if (!targets) return std::unexpected(targets.error());
    auto loops = loops_from_handles(s, *targets);
    if (!loops) return std::unexpected(loops.error());
    if (settings.separate) {
      // Every loop gets a hatch of its own here, so each is marked outer, whatever its place among
      // the others was.
      for (doc::HatchLoop& l : *loops) {
        l.outer = true;
        groups.push_back(Loops{std::move(l)});
      }
    } else {
      groups.push_back(std::move(*loops));
    }
  }
  // Catches an empty point list, points without loops and an empty selection in one place, before
  // the drawing is touched.
  const bool any = std::any_of(groups.begin(), groups.end(), [](const Loops& g) { return !g.empty(); });
  if (!any) return std::unexpected(commands::bad(id, "give internal `points` or boundary `handles`"));
  auto handles = add_hatches(s, settings, std::move(groups));
  if (!handles) return std::unexpected(handles.error());
  JsonObject out;
  out.set("handles", hex_list(*handles));
  if (handles->empty()) {
    out.set("handle", JsonValue(nullptr));
  } else {
    out.set("handle", JsonValue(handles->front().hex()));
  }
  return JsonValue(std::move(out));
}

std::expected<JsonValue, EngineError> run_hatch(Session& s, const JsonValue& params) {
  // The pattern text has to be in the user list before make runs, because HatchSettings::hatch
  // looks up the line families there by name.
  if (auto ok = patfile::load_param(params); !ok) return std::unexpected(ok.error());
  return make(s, params, /*gradient=*/false);
}

std::expected<JsonValue, EngineError> run_gradient(Session& s, const JsonValue& params) {
  return make(s, params, /*gradient=*/true);
}

}  // namespace kavrel::commands::hatch
