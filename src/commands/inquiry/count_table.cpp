// COUNTTABLE: a table of every block name with its count placed in the
// current space (one undo step).
#include <algorithm>

#include "base/json.hpp"
#include "commands/inquiry/inquiry.hpp"
#include "commands/table/table.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::inquiry {

namespace {

constexpr std::string_view kCountTableId = "counttable";

class CountTableM final : public Interactive {
 public:
  std::string name() const override { return "COUNTTABLE"; }
  Prompt prompt(const Session& /*s*/) const override {
    return Prompt::ask("Specify insertion point", Accept{.point = true, .enter = true});
  }
  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Enter>()) return Step::Done;
    std::optional<geom::Vec2> p;
    if (const auto* pt = in.as<Input::Point>()) p = pt->p;
    if (const auto* pt = in.as<Input::Picked>()) p = pt->hit.point;
    if (!p) return Step::Continue;
    auto r = run_counttable(s, JsonObject{{"at", JsonValue(JsonArray{JsonValue(p->x), JsonValue(p->y)})}});
    if (!r) return std::unexpected(r.error());
    echo_lines(s, *r);
    return Step::Done;
  }
};

}  // namespace

std::expected<JsonValue, EngineError> run_counttable(Session& s, const JsonValue& params) {
  const auto at = commands::point_req(kCountTableId, params, "at");
  if (!at) return std::unexpected(at.error());
  const auto scope = Scope::parse(kCountTableId, s, params, /*default_all=*/false);
  if (!scope) return std::unexpected(scope.error());
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const JsonValue* nv = params.is_object() ? params.find("nested") : nullptr;
  const bool nested = nv == nullptr || !nv->is_bool() || *nv->if_bool();
  const Tally t = tally(*d, *scope, nested, std::nullopt);
  if (t.blocks.empty()) {
    return std::unexpected(commands::bad(kCountTableId, "No block references in " + scope->label() + "."));
  }
  // A table holds a bounded number of rows; the names past it are left out
  // here (not by the table builder) so that the reply counts exactly the
  // rows the table holds and can say what was cut.
  const std::size_t kept = std::min<std::size_t>(t.blocks.size(), table::kMaxDataRows);
  std::vector<std::vector<std::string>> rows;
  rows.reserve(kept);
  for (const auto& [name, n] : t.blocks) {
    if (rows.size() == kept) break;
    rows.push_back({name, std::to_string(n)});
  }
  auto h = table::place_table(s, *at, rows, std::string("Block Count"), std::vector<std::string>{"Name", "Count"});
  if (!h) return std::unexpected(h.error());
  std::string message = "Table of " + std::to_string(rows.size()) + " block(s) inserted.";
  if (kept < t.blocks.size()) {
    message += "\n  Only the first " + std::to_string(kept) + " of " + std::to_string(t.blocks.size()) +
               " block names fit in a table: " + std::to_string(t.blocks.size() - kept) + " left out.";
  }
  return JsonValue(JsonObject{{"handle", JsonValue(h->hex())},
                              {"rows", JsonValue(rows.size())},
                              {"message", JsonValue(std::move(message))}});
}

MachinePtr make_counttable(const Session& /*s*/) { return std::make_unique<CountTableM>(); }

}  // namespace kavrel::commands::inquiry
