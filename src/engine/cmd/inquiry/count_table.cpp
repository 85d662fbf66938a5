// COUNTTABLE: a table of every block name with its count placed in the
// current space (one undo step).
#include "base/json.hpp"
#include "engine/cmd/inquiry/inquiry.hpp"
#include "engine/cmd/table/table.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::cmd::inquiry {

namespace {

// Counts block references within a scope and inserts the result as a two-column table at a given
// point. The interactive machine only gathers the point: it wraps it in the same JSON a script
// would send and hands it to run_counttable, so both routes share one set of checks. Point, scope,
// document and an empty tally are checked before place_table, so those refusals add nothing to the
// drawing.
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
    // Input that is neither a typed point nor a pick keeps the prompt open.
    if (!p) return Step::Continue;
    // Only `at` is sent, so a prompted run uses the default scope and counts nested blocks.
    auto r = run_counttable(s, JsonObject{{"at", JsonValue(JsonArray{JsonValue(p->x), JsonValue(p->y)})}});
    if (!r) return std::unexpected(r.error());
    echo_lines(s, *r);
    return Step::Done;
  }
};

}  // namespace

std::expected<JsonValue, EngineError> run_counttable(Session& s, const JsonValue& params) {
  const auto at = cmd::point_req(kCountTableId, params, "at");
  if (!at) return std::unexpected(at.error());
  const auto scope = Scope::parse(kCountTableId, s, params, /*default_all=*/false);
  if (!scope) return std::unexpected(scope.error());
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const JsonValue* nv = params.is_object() ? params.find("nested") : nullptr;
  // Nested counting is on unless `nested` is the boolean false; a value of another type, such as
  // 0, is treated as absent.
  const bool nested = nv == nullptr || !nv->is_bool() || *nv->if_bool();
  const Tally t = tally(*d, *scope, nested, std::nullopt);
  // An empty tally is an error, not a table with headings only.
  if (t.blocks.empty()) {
    return std::unexpected(cmd::bad(kCountTableId, "No block references in " + scope->label() + "."));
  }
  std::vector<std::vector<std::string>> rows;
  rows.reserve(t.blocks.size());
  for (const auto& [name, n] : t.blocks) rows.push_back({name, std::to_string(n)});
  auto h = table::place_table(s, *at, rows, std::string("Block Count"), std::vector<std::string>{"Name", "Count"});
  if (!h) return std::unexpected(h.error());
  return JsonValue(JsonObject{{"handle", JsonValue(h->hex())},
                              {"rows", JsonValue(rows.size())},
                              {"message", JsonValue("Table of " + std::to_string(rows.size()) + " block(s) inserted.")}});
}

MachinePtr make_counttable(const Session& /*s*/) { return std::make_unique<CountTableM>(); }

}  // namespace kavrel::engine::cmd::inquiry
