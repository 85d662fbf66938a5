// PICKSTYLE (whether picking one member of a group selects the whole group)
// and the group expansion the session applies to every set of picked objects.
#include <unordered_map>
#include <unordered_set>

#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/groups/groups.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::groups::pick {

namespace {

// An unsigned decimal with an optional leading "+", blanks around it.
std::optional<std::uint64_t> unsigned_text(std::string_view text) {
  std::string_view t = trim_white_space(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  // Requiring a digit right after the optional plus refuses inputs such as "+-1" or "+ 1" before
  // they reach the parser.
  if (t.empty() || t.front() < '0' || t.front() > '9') return std::nullopt;
  return parse_int<std::uint64_t>(t);
}

// The new PICKSTYLE for the parameters, or none when the value is invalid.
std::optional<std::uint64_t> new_value(const JsonValue& params, std::uint8_t now) {
  const JsonValue* v = params.is_object() ? params.find("value") : nullptr;
  // Without a value the lowest bit is flipped and the rest kept, so 0 becomes 1 and 3 becomes 2.
  if (v == nullptr || v->is_null()) return now ^ 1u;
  // A real number such as 2.0 is not accepted here; it is not a string either and ends as invalid.
  if (const JsonNumber* n = v->if_number(); n != nullptr && n->is_integer()) return n->as_u64();
  if (const std::string* t = v->if_string()) return unsigned_text(*t);
  return std::nullopt;
}

class PickstyleM final : public Interactive {
 public:
  explicit PickstyleM(std::uint8_t value) : value_(value) {}

  std::string name() const override { return "PICKSTYLE"; }

  Prompt prompt(const Session& /*s*/) const override {
    Accept a;
    a.number = true;
    a.enter = true;
    return Prompt::ask("Enter new value for PICKSTYLE", a).with_default(std::to_string(value_));
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Enter>()) return Step::Done;
    const auto* t = in.as<Input::Text>();
    if (t == nullptr) return Step::Continue;
    // The typed text takes the same path as the scripted value, so parsing and range are decided
    // in one place.
    if (run(s, JsonValue(JsonObject{{"value", t->text}}))) return Step::Done;
    s.echo("Requires an integer between 0 and 3.");
    return Step::Continue;
  }

 private:
  std::uint8_t value_;
};

}  // namespace

std::expected<JsonValue, EngineError> run(Session& s, const JsonValue& params) {
  const auto v = new_value(params, s.settings.pickstyle);
  // The range is checked before the narrowing cast below, which would otherwise turn 256 into 0.
  if (!v || *v > 3) return fail(kPickstyleId, "`value` must be 0, 1, 2 or 3");
  s.settings.pickstyle = static_cast<std::uint8_t>(*v);
  // Only the lowest bit decides the state: 1 and 3 report "on", 0 and 2 report "off".
  const std::string state = (*v & 1) != 0 ? "on" : "off";
  return JsonValue(JsonObject{{"message", "<Group selection " + state + ">"}, {"value", *v}});
}

MachinePtr make_machine(const Session& s) { return std::make_unique<PickstyleM>(s.settings.pickstyle); }

// The picked handles keep their order at the front, and the added members follow.
std::vector<doc::Handle> expand(const Session& s, std::vector<doc::Handle> handles) {
  if ((s.settings.pickstyle & 1) == 0 || handles.empty()) return handles;
  // These two commands work on single members of a group, so their picks are not widened.
  if (s.running && (s.running->id == kDashId || s.running->id == kGroupEditId)) return handles;
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return handles;
  const doc::GroupList& list = *d->groups;
  if (std::ranges::none_of(list, [](const doc::Group& g) { return g.selectable; })) return handles;
  // Members are looked up in the current space alone, so those lying elsewhere are not found and
  // are left out.
  const doc::EntityStore* store = d->space(s.space());
  if (store == nullptr) return handles;
  std::unordered_map<doc::Handle, std::vector<std::size_t>> of;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].selectable) continue;
    for (const doc::Handle h : list[i].members) {
      auto& at = of[h];
      // Groups are visited in ascending order, so comparing with the last index is enough to keep
      // a member listed twice in one group from recording that group twice.
      if (at.empty() || at.back() != i) at.push_back(i);
    }
  }
  std::unordered_set<doc::Handle> in(handles.begin(), handles.end());
  std::unordered_set<std::size_t> done;
  // The original count limits the loop, so added members do not bring in groups of their own. With
  // groups {A, B} and {B, C}, picking A gives A and B but not C.
  const std::size_t picked = handles.size();
  const doc::LayerLookup layers(d->layers);
  for (std::size_t k = 0; k < picked; ++k) {
    const auto it = of.find(handles[k]);
    if (it == of.end()) continue;
    for (const std::size_t g : it->second) {
      // Several picks may share a group, which is expanded just once.
      if (!done.insert(g).second) continue;
      for (const doc::Handle h : list[g].members) {
        if (in.contains(h)) continue;
        const auto e = store->get(h);
        if (!e || !d->is_visible(*e, layers)) continue;
        in.insert(h);
        handles.push_back(h);
      }
    }
  }
  return handles;
}

}  // namespace kavrel::commands::groups::pick
