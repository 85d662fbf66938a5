// Parameter table, parameter changes and constraint glyphs.
#include "constraints/params.hpp"

#include <algorithm>
#include <unordered_set>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "constraints/queries.hpp"
#include "doc/drawing.hpp"

namespace kavrel::constraints {

// All rows share one environment. A row that fails to evaluate keeps its error text in place of a
// value and does not stop the rows after it.
std::vector<ParamRow> parameter_table(const doc::Drawing& d) {
  std::vector<ParamRow> rows;
  if (d.constraints->empty() && d.parametric->parameters.empty()) return rows;
  expr::Env e = env(d);
  for (const doc::Constraint& c : *d.constraints) {
    if (!c.kind.is_dimensional()) continue;
    ParamRow r{c.name, c.expr, std::nullopt, std::nullopt, "dimensional", c.id, std::string(c.kind.name())};
    auto v = constraint_value(e, c);
    if (v) r.value = *v;
    else r.error = v.error().display();
    rows.push_back(std::move(r));
  }
  for (const doc::Parameter& p : d.parametric->parameters) {
    ParamRow r{p.name, p.expr, std::nullopt, std::nullopt, "user", std::nullopt, p.description};
    // A user parameter is looked up by its name, while a constraint above is evaluated from its
    // record, since its name may be empty.
    auto v = e.value(p.name);
    if (v) r.value = *v;
    else r.error = expr::to_string(v.error());
    rows.push_back(std::move(r));
  }
  return rows;
}

// All edits and the solve run on a copy that replaces d in the last step, so every error return
// leaves the drawing as it was.
std::expected<SolveReport, SolveError> set_parameter(doc::Drawing& d, std::string_view name, std::string_view text,
                                                     const SolveOptions& opts) {
  const std::string key(name);
  if (!expr::valid_name(name)) return std::unexpected(SolveError::other("invalid parameter name `" + key + "`"));
  if (auto parsed = expr::parse(text); !parsed) return std::unexpected(SolveError::param(key, parsed.error()));
  const std::string trimmed(trim_white_space(text));
  doc::Drawing copy = d;
  bool set = false;
  // Constraints are searched before user parameters and the flag ends both loops, so just the
  // first match changes. A name found in neither list becomes a new user parameter.
  for (std::size_t i = 0; i < copy.constraints->size() && !set; ++i) {
    if ((*copy.constraints)[i].name == key) {
      copy.constraints.mut()[i].expr = trimmed;
      set = true;
    }
  }
  for (std::size_t i = 0; i < copy.parametric->parameters.size() && !set; ++i) {
    if (copy.parametric->parameters[i].name == key) {
      copy.parametric.mut().parameters[i].expr = trimmed;
      set = true;
    }
  }
  if (!set) copy.parametric.mut().parameters.push_back(doc::Parameter{key, trimmed, ""});
  // Parsing has checked the syntax alone. The new text can still fail to evaluate or break another
  // expression that uses this name, so the whole table is evaluated, and a row with an error
  // refuses the change even if it failed before.
  for (const ParamRow& r : parameter_table(copy)) {
    if (!r.error) continue;
    // A dimensional row's message already names its parameter.
    const std::string prefix = "parameter `" + r.name + "`: ";
    return std::unexpected(SolveError::other(r.error->starts_with(prefix) ? *r.error : prefix + *r.error));
  }
  auto report = solve(copy, opts);
  if (!report) return std::unexpected(std::move(report.error()));
  // A constraint that the unchanged drawing already skipped does not block the change; one skipped
  // for the first time does. If the old drawing cannot be built, the set stays empty and each
  // skipped constraint counts as new.
  if (!report->skipped.empty()) {
    std::unordered_set<std::uint32_t> before;
    if (auto old = build(d, solvable(d), opts)) {
      for (const auto& s : old->skipped) before.insert(s.first);
    }
    for (const auto& [id, msg] : report->skipped) {
      if (!before.contains(id)) return std::unexpected(SolveError::invalid(id, msg));
    }
  }
  d = std::move(copy);
  return report;
}

// The constraint list and the tolerances run in the same order, so tol is read by position, while
// residuals are matched by id.
std::vector<Glyph> glyphs(const doc::Drawing& d) {
  std::vector<Glyph> out;
  const auto list = solvable(d);
  if (list.empty()) return out;
  const Model m = Model::build(d, referenced(*d.constraints));
  const auto res = residuals(d);
  const auto tol = satisfaction_tolerances(d);
  expr::Env e = env(d);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const doc::Constraint& c = list[i];
    Glyph g;
    g.id = c.id;
    g.kind = std::string(c.kind.name());
    g.dimensional = c.kind.is_dimensional();
    g.name = c.name;
    g.expr = c.expr;
    for (const GeomRef& r : c.refs) {
      g.handles.push_back(r.handle.hex());
      // The first reading that fits gives the marker: a point itself, the middle of a line ((0,0)
      // to (4,2) gives (2,1)), the top of a circle, else the kind's own anchor. A reference with
      // no reading adds none, so anchors can be fewer than handles and must not be paired by
      // index.
      if (auto p = m.point(m.x, r)) {
        g.anchors.push_back(*p);
      } else if (auto l = m.line(m.x, r)) {
        g.anchors.push_back((l->first + l->second) * 0.5);
      } else if (auto ci = m.circle(m.x, r)) {
        g.anchors.push_back(ci->center + Vec2{0, ci->radius});
      } else if (auto a = m.anchor(m.x, r)) {
        g.anchors.push_back(*a);
      }
    }
    if (g.dimensional) {
      if (auto v = constraint_value(e, c)) g.value = *v;
    }
    const auto it = std::find_if(res.begin(), res.end(), [&](const auto& p) { return p.first == c.id; });
    // A constraint without a residual could not be evaluated and counts as not satisfied.
    g.satisfied = it != res.end() && it->second && i < tol.size() && *it->second <= tol[i];
    out.push_back(std::move(g));
  }
  return out;
}

// Absent values are written as null, so every row has the same keys.
JsonValue to_json_value(const ParamRow& r) {
  return JsonObject{
      {"name", r.name},
      {"expr", r.expr},
      {"value", r.value ? JsonValue(*r.value) : JsonValue(nullptr)},
      {"error", r.error ? JsonValue(*r.error) : JsonValue(nullptr)},
      {"kind", r.kind},
      {"constraint", r.constraint ? JsonValue(*r.constraint) : JsonValue(nullptr)},
      {"description", r.description},
  };
}

JsonValue to_json_value(const Glyph& g) {
  JsonArray handles;
  for (const auto& h : g.handles) handles.emplace_back(h);
  JsonArray anchors;
  for (const Vec2 p : g.anchors) anchors.emplace_back(JsonObject{{"x", p.x}, {"y", p.y}});
  return JsonObject{
      {"id", g.id},
      {"kind", g.kind},
      {"dimensional", g.dimensional},
      {"handles", std::move(handles)},
      {"anchors", std::move(anchors)},
      {"name", g.name},
      {"expr", g.expr},
      {"value", g.value ? JsonValue(*g.value) : JsonValue(nullptr)},
      {"satisfied", g.satisfied},
  };
}

}  // namespace kavrel::constraints
