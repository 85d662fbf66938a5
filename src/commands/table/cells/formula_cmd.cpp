// table.formula: builds a formula from a function name (by default over the
// data cells above the target) and stores it through table.set.
#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/table/cells/cells.hpp"
#include "commands/table/formula/formula.hpp"
#include "commands/table/table.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::table::cells {

// Builds a formula text from a function name and hands it to run_set for the target cell. The five
// aggregate functions take a given range or derive one from the cells above the target, "cell"
// refers to a single cell, and "equation" takes a free expression. Row and column are required in
// each case, and the result is that of run_set with the formula text added.
std::expected<JsonValue, EngineError> run_formula(Session& s, const JsonValue& p) {
  constexpr std::string_view id = "table.formula";
  std::string fn = "sum";
  if (const auto f = commands::str_param(p, "function")) fn = ascii_lowercase(trim_white_space(*f));
  const JsonValue* rv = p.find("row");
  const auto row = rv != nullptr ? rv->as_u64() : std::nullopt;
  if (!row) return std::unexpected(commands::bad(id, "`row` is required"));
  const JsonValue* cv = p.find("col");
  const auto col = cv != nullptr ? cv->as_u64() : std::nullopt;
  if (!col) return std::unexpected(commands::bad(id, "`col` is required"));
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // Counts the title and header rows, which a derived range must skip. A missing or unreadable
  // handle leaves it at 0.
  std::uint64_t head = 0;
  if (const auto hs = commands::str_param(p, "handle")) {
    if (const auto h = doc::Handle::parse_hex(*hs)) {
      if (const doc::Table* t = table_at(*d, *h)) head = std::uint64_t{t->title} + std::uint64_t{t->header};
    }
  }
  std::string formula;
  if (fn == "sum" || fn == "min" || fn == "max" || fn == "count" || fn == "average") {
    std::string range;
    if (const auto r = commands::str_param(p, "range")) {
      range = std::string(trim_white_space(*r));
    } else {
      // This also refuses row 0, so *row - 1 below can't wrap around.
      if (*row <= head) return std::unexpected(commands::bad(id, "`range` is required (no data cells above this one)"));
      // Covers the target's column from the first data row to the row just above, which keeps the
      // target out of its own range. With title and header, head is 2, so a target in row 5 takes
      // rows 2 to 4, counted from 0.
      range = formula::cell_name(head, *col) + ":" + formula::cell_name(*row - 1, *col);
    }
    const std::string_view word = fn == "sum"     ? "Sum"
                                  : fn == "min"   ? "Min"
                                  : fn == "max"   ? "Max"
                                  : fn == "count" ? "Count"
                                                  : "Average";
    formula = "=" + std::string(word) + "(" + range + ")";
  } else if (fn == "cell") {
    const auto c = commands::str_param(p, "cell");
    if (!c) return std::unexpected(commands::bad(id, "`cell` (e.g. \"A1\") is required"));
    if (!formula::parse_cell_name(*c)) return std::unexpected(commands::bad(id, "invalid cell " + std::string(*c)));
    formula = "=" + std::string(trim_white_space(*c));
  } else if (fn == "equation") {
    const auto e = commands::str_param(p, "expression");
    if (!e) return std::unexpected(commands::bad(id, "`expression` is required"));
    const std::string_view t = trim_white_space(*e);
    // The leading equals sign is optional: A1*2 and =A1*2 give the same formula.
    formula = !t.empty() && t.front() == '=' ? std::string(t) : "=" + std::string(t);
  } else {
    return std::unexpected(commands::bad(id, "unknown function " + fn + " (sum, average, count, min, max, cell, equation)"));
  }
  // Copies the parameters so that handle, row and col reach run_set unchanged, while the built
  // text replaces any "formula" the caller sent.
  JsonValue params = p.is_object() ? p : JsonValue(JsonObject{});
  params.if_object()->set("formula", formula);
  auto r = run_set(s, params);
  if (!r) return std::unexpected(r.error());
  JsonValue out = *r;
  if (JsonObject* o = out.if_object()) o->set("formula", formula);
  return out;
}

}  // namespace kavrel::commands::table::cells
