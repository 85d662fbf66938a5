// CONSTRAINTBAR and DCDISPLAY (per object and for the whole drawing) and
// CONSTRAINTSETTINGS: the display and inference settings a drawing keeps with
// its constraints, so they are saved and undone with it.
#include "commands/constraints/constraints.hpp"

#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::constraints {

namespace bars_detail {

// Keeps the display state of constraint bars and dynamic constraints as one drawing-wide flag plus
// a list of objects that differ from it, and edits the inference settings stored beside them. The
// scripted command gathers mode and objects, then passes them to the function that applies the
// mode, which the interactive selection also calls. Edits are made on a local copy of the settings
// and written back only when they are valid and differ from the stored ones.
struct TargetInfo {
  std::string_view id;
  std::string_view label;
};

TargetInfo info(BarTarget t) {
  return t == BarTarget::Bars ? TargetInfo{"constraintbar", "Constraint bars"}
                              : TargetInfo{"dcdisplay", "Dynamic constraints"};
}

JsonValue handle_list(std::span<const Handle> hs) {
  JsonArray out;
  out.reserve(hs.size());
  for (const Handle h : hs) out.emplace_back(h.hex());
  return out;
}

}  // namespace bars_detail

// Applies a mode to the flag and exception list of the target. The mode must already be in lower
// case, and the handles matter only for "show" and "hide".
std::expected<JsonValue, EngineError> set_bars(Session& s, BarTarget target, std::string_view mode,
                                               std::span<const Handle> handles) {
  using namespace bars_detail;
  const TargetInfo ti = info(target);
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // A copy, so an error return below leaves the drawing as it was. The references flag and list
  // point into this copy.
  doc::ParametricSettings set = d->parametric->settings;
  bool& flag = target == BarTarget::Bars ? set.bars_visible : set.dims_visible;
  std::vector<Handle>& list = target == BarTarget::Bars ? set.bar_exceptions : set.dim_exceptions;
  if (mode == "showall" || mode == "hideall") {
    // The exceptions are dropped together with the change of flag; kept, they would leave objects
    // differing from what was just asked for all.
    flag = mode == "showall";
    list.clear();
  } else if (mode == "show" || mode == "hide") {
    const bool wanted = mode == "show";
    for (const Handle h : handles) {
      // Erasing first keeps a handle from being listed twice. With the flag off, "show" on an
      // object lists it, and a later "hide" erases it without listing it again, because hidden is
      // then the drawing's own state.
      std::erase(list, h);
      if (wanted != flag) list.push_back(h);
    }
    // A full list would silently forget objects: refuse instead.
    if (list.size() > kMaxExceptions) {
      return std::unexpected(EngineError::message(std::string(ti.label) + ": at most " +
                                                  std::to_string(kMaxExceptions) +
                                                  " objects can differ from the drawing's setting"));
    }
  } else {
    return std::unexpected(bad(ti.id, "unknown mode `" + std::string(mode) + "`"));
  }
  // Showing what is already shown ends here without asking for mutable access to the document.
  if (set != d->parametric->settings) {
    auto m = s.doc_mut();
    if (!m) return std::unexpected(m.error());
    (*m)->parametric.mut().settings = set;
  }
  return JsonValue(JsonObject{{"visible", flag},
                              {"exceptions", handle_list(list)},
                              {"message", std::string(ti.label) + ": " + std::string(mode)}});
}

// Mode defaults to "show" and is matched without regard to case. An unknown mode is left for
// set_bars to reject.
std::expected<JsonValue, EngineError> bar_cmd(Session& s, const JsonValue& params, BarTarget target) {
  std::string mode = "show";
  if (const auto m = str_param(params, "mode")) mode = ascii_lowercase(*m);
  auto handles = targets(s, params);
  if (!handles) return std::unexpected(handles.error());
  // Only the per-object modes need objects; "showall" and "hideall" work with an empty list.
  if ((mode == "show" || mode == "hide") && handles->empty()) {
    return std::unexpected(bad(bars_detail::info(target).id, "select objects (or pass `handles`)"));
  }
  return set_bars(s, target, mode, *handles);
}

// A partial update: keys that are missing or of the wrong type keep their stored value, and the
// reply holds the full settings, so a call without parameters is a query.
std::expected<JsonValue, EngineError> run_constraintsettings(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "constraintsettings";
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  doc::ParametricSettings set = d->parametric->settings;
  if (params.is_object()) {
    const auto flag = [&](std::string_view key, bool& into) {
      if (const JsonValue* v = params.find(key); v != nullptr && v->is_bool()) into = *v->if_bool();
    };
    flag("infer", set.infer);
    flag("barsVisible", set.bars_visible);
    flag("dimsVisible", set.dims_visible);
    // A number that is not finite cannot be stored; say so rather than keep
    // the old value silently.
    const auto number = [&](std::string_view key) -> std::expected<std::optional<double>, EngineError> {
      const JsonValue* v = params.find(key);
      if (v == nullptr || !v->is_number()) return std::nullopt;
      const double x = v->as_f64().value_or(NAN);
      if (!std::isfinite(x)) return std::unexpected(bad(id, "`" + std::string(key) + "` must be a finite number"));
      return x;
    };
    // Each number is checked before the document is touched, so one bad value also discards the
    // flags read above.
    auto dist = number("distanceTolerance");
    if (!dist) return std::unexpected(dist.error());
    auto angle = number("angleTolerance");
    if (!angle) return std::unexpected(angle.error());
    auto transparency = number("barTransparency");
    if (!transparency) return std::unexpected(transparency.error());
    // Values out of range are clamped, not refused: a distance of -1 becomes 0, and an angle of 60
    // becomes 45.
    set.distance_tolerance = std::clamp(dist->value_or(set.distance_tolerance), 0.0, 1e6);
    set.angle_tolerance = std::clamp(angle->value_or(set.angle_tolerance), 0.0, 45.0);
    // Clamping comes before the cast, so the value fits eight bits; the fraction is dropped, so
    // 45.9 is stored as 45.
    if (*transparency) set.bar_transparency = static_cast<std::uint8_t>(std::trunc(std::clamp(**transparency, 0.0, 90.0)));
    if (const JsonValue* v = params.find("autoTypes"); v != nullptr && v->is_array()) {
      std::vector<std::string> types;
      for (const JsonValue& e : *v->if_array()) {
        // The limit counts recognised names only, repeats included; entries that are not strings
        // or name no kind are skipped.
        if (types.size() == 32) break;
        const std::string* t = e.if_string();
        if (t == nullptr) continue;
        if (const auto k = kind_from_name(*t)) types.emplace_back(k->name());
      }
      // The list replaces the stored one. An empty result is kept, and run_autoconstrain then
      // infers nothing unless it is given its own types.
      set.auto_types = std::move(types);
    }
  }
  if (set != d->parametric->settings) {
    auto m = s.doc_mut();
    if (!m) return std::unexpected(m.error());
    (*m)->parametric.mut().settings = set;
  }
  return to_json_value(set);
}

}  // namespace kavrel::commands::constraints
