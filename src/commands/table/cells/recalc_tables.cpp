// Recalculation over a drawing: the tables of a list or all tables with
// formulas, the refresh of one table style's tables, and table.recalc. All
// tables are computed on copies first; the drawing is taken for writing once.
#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/table/cells/cells.hpp"
#include "commands/table/formula/formula.hpp"
#include "commands/table/table.hpp"
#include "engine/session.hpp"
#include "render/table.hpp"

namespace kavrel::commands::table::cells {

namespace {

// Recomputes table formulas on copies and writes back the tables that formula::recalc reports as
// changed. recalc works from a handle list or finds the tables with formulas itself,
// recalc_tables_of goes by style name, and both walk the drawing through each_table. Collecting
// first and storing afterwards keeps the entity stores unmodified while they are being iterated.
bool has_formula(const doc::Table& t) {
  for (const auto& row : t.cells) {
    for (const auto& c : row) {
      if (c.formula) return true;
    }
  }
  return false;
}

// Visits model space first, then the entities of each layout. The callback must not modify the
// drawing, since it runs inside the store's iteration.
template <class F>
void each_table(const doc::Drawing& d, F&& f) {
  const auto walk = [&](const doc::EntityStore& store) {
    for (const doc::EntityRef& e : store.iter()) {
      if (const doc::Table* t = e->kind.get_if<doc::Table>()) f(e->handle, *t);
    }
  };
  walk(*d.model);
  for (const doc::Layout& l : *d.layouts) walk(l.entities);
}

}  // namespace

std::expected<std::size_t, EngineError> recalc(Session& s, const std::optional<std::vector<doc::Handle>>& handles) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  std::vector<doc::Handle> list;
  if (handles) {
    list = *handles;
  } else {
    each_table(*d, [&](doc::Handle h, const doc::Table& t) {
      if (has_formula(t)) list.push_back(h);
    });
  }
  std::vector<std::pair<doc::Handle, doc::Table>> changed;
  for (const doc::Handle h : list) {
    const doc::Table* t = table_at(*d, h);
    // Handles in a given list that don't lead to a table are skipped without an error and don't
    // count.
    if (t == nullptr) continue;
    doc::Table copy = *t;
    if (formula::recalc(copy, render::table::table_style_of(*d, copy))) changed.emplace_back(h, std::move(copy));
  }
  // Returns before doc_mut, so a recalculation that changes nothing never asks for write access.
  if (changed.empty()) return 0;
  auto dm = s.doc_mut();
  if (!dm) return std::unexpected(dm.error());
  for (auto& [h, t] : changed) {
    auto ok = (*dm)->modify_entity(h, [&](doc::Entity& e) { e.kind = doc::EntityKind(std::move(t)); });
    if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
  }
  return changed.size();
}

// Computes with the style passed in, not with one looked up in the drawing as recalc does, so the
// caller decides which style values apply.
void recalc_tables_of(doc::Drawing& d, std::string_view name, const doc::TableStyle& style) {
  std::vector<std::pair<doc::Handle, doc::Table>> changed;
  each_table(d, [&](doc::Handle h, const doc::Table& t) {
    if (!ascii_iequals(t.style, name)) return;
    doc::Table copy = t;
    if (formula::recalc(copy, style)) changed.emplace_back(h, std::move(copy));
  });
  for (auto& [h, t] : changed) {
    (void)d.modify_entity(h, [&](doc::Entity& e) { e.kind = doc::EntityKind(std::move(t)); });
  }
}

// A readable handle limits the run to that table; without a "handle" string all tables with
// formulas are recalculated.
std::expected<JsonValue, EngineError> run_recalc(Session& s, const JsonValue& p) {
  std::optional<std::vector<doc::Handle>> only;
  if (const JsonValue* h = p.find("handle"); h != nullptr && h->is_string()) {
    if (const auto one = doc::Handle::parse_hex(*h->if_string())) only = std::vector<doc::Handle>{*one};
  }
  auto n = recalc(s, only);
  if (!n) return std::unexpected(n.error());
  return JsonValue(JsonObject{{"changed", static_cast<std::uint64_t>(*n)}});
}

}  // namespace kavrel::commands::table::cells
