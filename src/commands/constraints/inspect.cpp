// The replies that describe a drawing's constraints: constraints.inspect (the
// list, glyphs, parameters, settings, satisfaction and a freedom summary),
// the record of one constraint, and constraints.dof.
#include "commands/constraints/constraints.hpp"

#include <cmath>

#include "base/json.hpp"
#include "constraints/dof.hpp"
#include "constraints/params.hpp"
#include "constraints/queries.hpp"
#include "constraints/solve.hpp"
#include "doc/drawing.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::constraints {

namespace kc = ::kavrel::constraints;

// Geometric constraints give id, type and refs; dimensional ones add name, expression and value.
JsonValue constraint_json(const doc::Drawing& d, std::uint32_t id) {
  const auto& list = *d.constraints;
  const auto it = std::ranges::find(list, id, &doc::Constraint::id);
  // An id not in the list yields an object holding the id alone, not an error.
  if (it == list.end()) return JsonObject{{"id", id}};
  JsonArray refs;
  refs.reserve(it->refs.size());
  for (const GeomRef& r : it->refs) refs.emplace_back(JsonObject{{"handle", r.handle.hex()}, {"sub", r.sub.label()}});
  JsonObject out{{"id", id}, {"type", it->kind.name()}, {"refs", std::move(refs)}};
  if (!it->kind.is_dimensional()) return out;
  // The expression may use other names of the drawing, so its value is worked out against the
  // environment of the whole drawing.
  kc::expr::Env names = kc::env(d);
  const auto v = kc::constraint_value(names, *it);
  out.set("name", it->name);
  out.set("expr", it->expr);
  // JSON has no infinity or NaN, so a non-finite value is sent as null, just like an expression
  // that cannot be evaluated. The `expr` field still shows the text.
  out.set("value", v && std::isfinite(*v) ? JsonValue(*v) : JsonValue(nullptr));
  return out;
}

std::expected<JsonValue, EngineError> run_inspect(Session& s, const JsonValue& /*params*/) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // Stays null when the analysis fails, so that the list, glyphs and parameters are still
  // delivered.
  JsonValue dof(nullptr);
  if (auto r = kc::dof::dof(*d, {})) {
    // The count itself may be missing even when the analysis succeeds; status and message are sent
    // in either case.
    dof = JsonObject{{"dof", r->dof ? JsonValue(*r->dof) : JsonValue(nullptr)},
                     {"status", kc::dof::status_name(r->status)},
                     {"redundant", r->redundant},
                     {"message", r->message}};
  }
  JsonArray glyphs;
  for (const kc::Glyph& g : kc::glyphs(*d)) glyphs.push_back(kc::to_json_value(g));
  JsonArray rows;
  for (const kc::ParamRow& r : kc::parameter_table(*d)) rows.push_back(kc::to_json_value(r));
  return JsonValue(JsonObject{{"constraints", doc::to_json_value(*d->constraints)},
                              {"glyphs", std::move(glyphs)},
                              {"parameters", std::move(rows)},
                              {"settings", doc::to_json_value(d->parametric->settings)},
                              {"satisfied", kc::all_satisfied(*d)},
                              {"dof", std::move(dof)}});
}

// Unlike run_inspect, where the freedom count is one field among several, a failed analysis is the
// whole result here and is returned as the command's error.
std::expected<JsonValue, EngineError> run_dof(Session& s, const JsonValue& params) {
  auto handles = targets(s, params);
  if (!handles) return std::unexpected(handles.error());
  // Fetched after targets(), which takes the session as mutable, so the pointer is not held across
  // that call.
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  auto r = kc::dof::dof(*d, *handles);
  if (!r) return std::unexpected(err(r.error()));
  return kc::dof::to_json_value(*r);
}

}  // namespace kavrel::commands::constraints
