// PARAMETERS (list, set, delete user parameters) and DELCONSTRAINT: both
// refuse a change that would leave another expression without a name it uses.
#include "commands/constraints/constraints.hpp"

#include <algorithm>
#include <cmath>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "constraints/expr.hpp"
#include "constraints/names.hpp"
#include "constraints/params.hpp"
#include "doc/drawing.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::constraints {

namespace kc = ::kavrel::constraints;

namespace params_detail {

constexpr std::string_view kParamsId = "parameters";
constexpr std::string_view kDelId = "delconstraint";

// Gives the same rows twice, as structured records and as one line of text. A row without a value
// reads like `w = h*2 (error)` and does not make the reply fail.
JsonValue table_reply(const doc::Drawing& d) {
  const std::vector<kc::ParamRow> rows = kc::parameter_table(d);
  JsonArray list;
  std::string message;
  for (const kc::ParamRow& r : rows) {
    list.push_back(kc::to_json_value(r));
    if (!message.empty()) message += "; ";
    message += r.name + " = " + r.expr + " (" + (r.value ? kc::format_value(*r.value) : std::string("error")) + ")";
  }
  if (rows.empty()) message = "No parameters.";
  return JsonObject{{"parameters", std::move(list)}, {"message", std::move(message)}};
}

// Names of the rows that fail to evaluate.
std::vector<std::string> failing(const doc::Drawing& d) {
  std::vector<std::string> out;
  for (const kc::ParamRow& r : kc::parameter_table(d)) {
    if (!r.value) out.push_back(r.name);
  }
  return out;
}

}  // namespace params_detail

// Three forms in order of precedence: `delete`, then `name` to set, otherwise a plain listing.
// Both changing forms work on a copy and adopt it as the last step, so a refusal at any point
// leaves the drawing as it was.
std::expected<JsonValue, EngineError> run_parameters(Session& s, const JsonValue& params) {
  using namespace params_detail;
  if (const auto del = str_param(params, "delete")) {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    const std::string name(*del);
    // Names of dimensional constraints live in the constraint list, not among the user parameters.
    // Testing them first gives a message that says how to get rid of the name, instead of "no
    // parameter".
    if (std::ranges::any_of(*d->constraints, [&](const doc::Constraint& c) { return c.name == name; })) {
      return std::unexpected(
          EngineError::message("`" + name + "` belongs to a dimensional constraint; delete the constraint instead"));
    }
    const auto& ps = d->parametric->parameters;
    if (std::ranges::none_of(ps, [&](const doc::Parameter& p) { return p.name == name; })) {
      return std::unexpected(EngineError::message("no parameter `" + name + "`"));
    }
    doc::Drawing copy = *d;
    std::erase_if(copy.parametric.mut().parameters, [&](const doc::Parameter& p) { return p.name == name; });
    const std::vector<std::string> bad_rows = failing(copy);
    if (!bad_rows.empty()) {
      return std::unexpected(EngineError::message("`" + name + "` is used by `" + bad_rows.front() + "`"));
    }
    adopt(s, std::move(copy));
    // Read through the session again, since `d` was taken before adopt replaced the drawing.
    return table_reply(*s.drawing());
  }
  if (const auto name = str_param(params, "name")) {
    std::string text;
    // When both are given, `expr` wins and `value` is not looked at.
    if (const auto e = str_param(params, "expr")) {
      text = std::string(*e);
    } else if (const JsonValue* v = params.find("value"); v != nullptr && v->is_number()) {
      // A number that has no double form becomes NaN, and so falls under the finite check that
      // follows.
      const double x = v->as_f64().value_or(NAN);
      // Not finite: the value has no text; refuse rather than store a null.
      if (!std::isfinite(x)) return std::unexpected(bad(kParamsId, "`value` must be a finite number"));
      text = kc::format_value(x);
    } else {
      return std::unexpected(bad(kParamsId, "`expr` or `value` is required"));
    }
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    // The trimmed name is used both to set the parameter and to find it again for the description.
    const std::string n(trim_white_space(*name));
    doc::Drawing copy = *d;
    auto r = kc::set_parameter(copy, n, text, kc::SolveOptions{});
    if (!r) return std::unexpected(err(r.error()));
    // Written to the copy before adopt, so the new expression and its description reach the
    // drawing together.
    if (const auto desc = str_param(params, "description")) {
      auto& ps = copy.parametric.mut().parameters;
      for (doc::Parameter& p : ps) {
        if (p.name == n) p.description = std::string(*desc);
      }
    }
    adopt(s, std::move(copy));
    return table_reply(*s.drawing());
  }
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  return table_reply(*d);
}

// Removes constraints by id, or by the objects they refer to, unless a row that had a value would
// lose it.
std::expected<JsonValue, EngineError> run_delconstraint(Session& s, const JsonValue& params) {
  using namespace params_detail;
  // Empty optional means `ids` was not given as an array. A given but empty list is different: it
  // selects nothing and the reply says 0 removed, instead of asking for objects.
  std::optional<std::vector<std::uint32_t>> ids;
  if (const JsonValue* v = params.is_object() ? params.find("ids") : nullptr; v != nullptr && v->is_array()) {
    ids.emplace();
    for (const JsonValue& e : *v->if_array()) {
      const JsonNumber* n = e.if_number();
      if (n == nullptr) continue;
      const auto u = e.as_u64();
      const auto f = e.as_f64();
      // Takes only whole numbers that fit an id and skips the others. Without the range test
      // 4294967296 would wrap to 0 in the cast, and 7.5 must not pass as 7.
      if (!u || !f || *f != double(*u) || *u > 0xFFFFFFFFull) continue;
      ids->push_back(static_cast<std::uint32_t>(*u));
    }
  }
  auto handles = targets(s, params);
  if (!handles) return std::unexpected(handles.error());
  if (!ids && handles->empty()) return std::unexpected(bad(kDelId, "select objects (or pass `handles` / `ids`)"));
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // Given ids decide alone. Otherwise one referenced object among the handles is enough, so a
  // constraint between A and B goes when only A is selected.
  const auto matches = [&](const doc::Constraint& c) {
    if (ids) return std::ranges::find(*ids, c.id) != ids->end();
    return std::ranges::any_of(c.refs, [&](const GeomRef& r) { return std::ranges::find(*handles, r.handle) != handles->end(); });
  };
  const std::size_t count = static_cast<std::size_t>(std::ranges::count_if(*d->constraints, matches));
  const auto reply = [](std::size_t n) {
    return JsonValue(JsonObject{{"removed", n}, {"message", std::to_string(n) + " constraint(s) removed"}});
  };
  // Returning before the copy is made leaves the drawing unreplaced when there is nothing to
  // remove.
  if (count == 0) return reply(0);
  doc::Drawing copy = *d;
  // Rows that already had no value must not block the removal, so they are noted first and passed
  // over below.
  const std::vector<std::string> failed_before = failing(copy);
  std::vector<std::string> removed_names;
  // Collected from the list before the erase. The count above is not zero, so this holds at least
  // one entry and front() below is valid; entries may be empty strings.
  for (const doc::Constraint& c : *d->constraints) {
    if (matches(c)) removed_names.push_back(c.name);
  }
  std::erase_if(copy.constraints.mut(), matches);
  for (const kc::ParamRow& r : kc::parameter_table(copy)) {
    if (r.value || std::ranges::find(failed_before, r.name) != failed_before.end()) continue;
    std::vector<std::string> used;
    // An expression that does not parse leaves `used` empty, and the message then falls back on
    // the first removed name.
    if (auto e = kc::expr::parse(r.expr)) kc::expr::names(*e, used);
    // The failing row may use a removed name only through another row. With d1 removed, a = d1*2
    // and b = a+1, row b mentions a but not d1, so no name matches and this first one stands.
    std::string blamed = removed_names.front();
    for (const std::string& n : removed_names) {
      if (!n.empty() && std::ranges::find(used, n) != used.end()) {
        blamed = n;
        break;
      }
    }
    return std::unexpected(EngineError::message("`" + blamed + "` is used by `" + r.name + "`"));
  }
  adopt(s, std::move(copy));
  return reply(count);
}

}  // namespace kavrel::commands::constraints
