// table.break and TABLEBREAK: the break record of a table, merged into the
// existing one; a record equal to the defaults is not kept.
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/rows.hpp"
#include "commands/table/breaks.hpp"
#include "commands/table/cells/cells.hpp"
#include "commands/table/table.hpp"
#include "doc/table_geom.hpp"
#include "engine/prompt.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::table::breaks {

namespace {

// Changes how a table is broken into parts, either from one JSON call or from a dialogue that asks
// for a table and then a height. Both ways end in run_break, which merges the given keys into the
// stored record and reports the number of parts. The dialogue keeps only the picked handle between
// inputs and turns the typed answer into the same JSON parameters. specs registers the command
// together with the data link commands.
constexpr std::string_view kBreakId = "table.break";

// Has three outcomes: an error for a value that is not a finite number from 0 to 1e12, an empty
// optional for a missing or null key, and otherwise the number. Callers therefore test twice,
// first for the error and then for the value.
std::expected<std::optional<double>, EngineError> break_size(const JsonValue& p, std::string_view key) {
  const JsonValue* v = p.find(key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  const auto x = v->as_f64();
  if (!x || !std::isfinite(*x) || *x < 0 || *x > 1e12) {
    return std::unexpected(commands::bad(kBreakId, "invalid " + std::string(key) + ": " + to_json(*v)));
  }
  return std::optional<double>(*x);
}

}  // namespace

// Sizes, heights and direction are parsed before edit is called, so a bad one returns with the
// table untouched. Keys left out keep their stored values.
std::expected<JsonValue, EngineError> run_break(Session& s, const JsonValue& p) {
  const auto height = break_size(p, "height");
  if (!height) return std::unexpected(height.error());
  const auto spacing = break_size(p, "spacing");
  if (!spacing) return std::unexpected(spacing.error());
  // The optional tells a missing list, which keeps the stored heights, from an empty array, which
  // replaces them with none.
  std::optional<std::vector<double>> heights;
  if (const JsonValue* hv = p.find("heights"); hv != nullptr && !hv->is_null()) {
    const JsonArray* arr = hv->if_array();
    if (arr == nullptr) return std::unexpected(commands::bad(kBreakId, "invalid heights: " + to_json(*hv)));
    heights.emplace();
    // Entries past the first 1000 are neither checked nor stored.
    for (std::size_t i = 0; i < arr->size() && i < 1000; ++i) {
      const auto x = (*arr)[i].as_f64();
      if (!x || !std::isfinite(*x) || *x < 0 || *x > 1e12) {
        return std::unexpected(commands::bad(kBreakId, "`heights` must be non-negative numbers"));
      }
      heights->push_back(*x);
    }
  }
  std::optional<doc::BreakDirection> direction;
  if (const auto d = commands::str_param(p, "direction")) {
    const std::string w = ascii_lowercase(trim_white_space(*d));
    if (w == "right" || w == "r") direction = doc::BreakDirection::Right;
    else if (w == "left" || w == "l") direction = doc::BreakDirection::Left;
    else if (w == "down" || w == "d") direction = doc::BreakDirection::Down;
    else return std::unexpected(commands::bad(kBreakId, "invalid direction " + w + " (right, left, down)"));
  }
  // A missing key and a value that as_bool cannot read both come back empty, so the stored flag
  // stays as it is.
  const auto flag = [&](std::string_view key) -> std::optional<bool> {
    const JsonValue* v = p.find(key);
    return v != nullptr ? v->as_bool() : std::nullopt;
  };
  auto out = edit(s, p, kBreakId, [&](doc::Table& t) -> std::expected<void, std::string> {
    doc::TableBreak br = t.breaks.value_or(doc::TableBreak{});
    // An explicit `enabled` wins. Without it a height above 0 switches breaks on: {height: 50}
    // sets it to true, while {height: 0} leaves the stored flag alone.
    if (const auto e = flag("enabled")) br.enabled = *e;
    else if (*height && **height > 0) br.enabled = true;
    if (direction) br.direction = *direction;
    if (const auto v = flag("repeatTop")) br.repeat_top = *v;
    if (const auto v = flag("repeatBottom")) br.repeat_bottom = *v;
    // The single star tests whether a height was given, the double star reads it, so a given 0 is
    // stored too.
    if (*height) br.height = **height;
    if (*spacing) br.spacing = **spacing;
    if (heights) br.heights = *heights;
    if (flag("resetPositions").value_or(false)) br.offsets.clear();
    // The comparison has to follow all the merges: a call that undoes the last setting that
    // differs from the defaults removes the record, and the next call starts from a fresh one.
    if (br == doc::TableBreak{}) t.breaks.reset();
    else t.breaks = std::move(br);
    return {};
  });
  if (!out) return std::unexpected(out.error());
  // Stays 1 when the drawing or the table cannot be found below.
  std::uint64_t parts = 1;
  if (const doc::Drawing* d = s.drawing()) {
    // Depends on edit putting the table's handle into its result as a hex string. The table is
    // looked up again after the edit, so the count reflects the merged record.
    const auto h = doc::Handle::parse_hex(*out->find("handle")->as_string());
    if (const doc::Table* t = h ? table_at(*d, *h) : nullptr) parts = doc::parts(*t).size();
  }
  out->if_object()->set("parts", parts);
  return out;
}

namespace {

class BreakM final : public Interactive {
 public:
  std::string name() const override { return "TABLEBREAK"; }

  Prompt prompt(const Session& /*s*/) const override {
    if (!table_) {
      Accept a;
      a.point = true;
      a.select = true;
      a.enter = true;
      return Prompt::ask("Select a table", a);
    }
    Accept a;
    a.text = true;
    a.enter = true;
    return Prompt::ask("Enter maximum part height or", a).kw({"Off"});
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    // Before a table is picked Enter cancels; afterwards it finishes and leaves the breaks
    // unchanged.
    if (in.is<Input::Enter>()) return table_ ? Step::Done : Step::Cancelled;
    if (!table_) {
      if (const auto* sel = in.as<Input::Selection>()) {
        const doc::Drawing* d = s.drawing();
        // The first table in the selection is taken and the rest is ignored. With none, table_
        // stays empty and the prompt asks again.
        for (const doc::Handle h : sel->handles) {
          if (d != nullptr && table_at(*d, h) != nullptr) {
            table_ = h;
            break;
          }
        }
        if (!table_) s.echo("The object is not a table.");
        return Step::Continue;
      }
      // A given point and a picked object are both reduced to a position, and the table is the one
      // whose cell lies under it.
      std::optional<geom::Vec2> p;
      if (const auto* pt = in.as<Input::Point>()) p = pt->p;
      if (const auto* pk = in.as<Input::Picked>()) p = pk->hit.point;
      if (p) {
        if (const auto hit = cells::cell_under(s, *p)) table_ = hit->handle;
        else s.echo("No table there.");
      }
      return Step::Continue;
    }
    std::string typed;
    if (const auto* t = in.as<Input::Text>()) typed = std::string(trim_white_space(t->text));
    else if (const auto* k = in.as<Input::Keyword>()) typed = std::string(trim_white_space(k->word));
    else return Step::Continue;
    JsonObject params{{"handle", table_->hex()}};
    // Off sends no height, so the stored height survives.
    if (ascii_iequals(typed, "off") || ascii_iequals(typed, "o")) {
      params.set("enabled", false);
    } else {
      const auto v = units::parse_distance(typed);
      // Stricter than run_break, which also takes 0. A bad entry is echoed and asked for again,
      // whereas an error from run_break below goes back to the caller.
      if (!v || !std::isfinite(*v) || !(*v > 0)) {
        s.echo("Requires a positive number or Off.");
        return Step::Continue;
      }
      params.set("height", *v);
      params.set("enabled", true);
    }
    auto r = run_break(s, JsonValue(std::move(params)));
    if (!r) return std::unexpected(r.error());
    s.echo("Table in " + std::to_string(r->find("parts")->as_u64().value_or(1)) + " part(s).");
    return Step::Done;
  }

 private:
  std::optional<doc::Handle> table_;
};

}  // namespace

std::expected<std::unique_ptr<Interactive>, EngineError> make_break(const Session& /*s*/) {
  return std::make_unique<BreakM>();
}

std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> r;
  r.push_back(family_row("table.break", "Table Breaks", {}, {},
                         "{handle, enabled?, direction?: right|left|down, repeatTop?, repeatBottom?, height? (largest "
                         "part height), heights?: [first parts], spacing?, resetPositions?: bool} → {parts}",
                         make_break, run_break));
  // This row has no dialogue: the place that holds make_break and make_update in the other rows is
  // null.
  r.push_back(family_row("datalink", "Data Link...", {"Insert", "Data Link..."}, {},
                         "{handle, path (.csv, .txt/.tsv tab-separated), startRow? (default: below the title), "
                         "remove?: bool} → {rows, cols}",
                         nullptr, run_datalink));
  r.push_back(family_row("datalinkupdate", "Update Data Links", {}, {},
                         "{handles?, confirm?: bool (read links that came with the drawing file)} (default: every "
                         "linked table) → {updated}",
                         make_update, run_update));
  return r;
}

}  // namespace kavrel::commands::table::breaks
