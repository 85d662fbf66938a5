// Layer states: named copies of the whole layer table, saved, restored,
// listed, deleted and renamed. State names compare exactly, case included.
#include <algorithm>
#include <string>

#include "base/utf8.hpp"
#include "commands/layer/layer.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::layer {

namespace {

// Runs the layer state commands on a drawing that is replaced, not edited in place. Each modifying
// command reads its parameters, checks them against the session's drawing, changes a copy and
// passes that copy to commit. An error returns before commit, so a refused command leaves the
// drawing as it was. Save and restore also skip the commit and return a null value when the result
// equals what is already there.
std::expected<std::string, EngineError> text_req(std::string_view id, const JsonValue& params, std::string_view key) {
  const auto value = commands::str_param(params, key);
  if (!value) return bad(id, "`" + std::string(key) + "` is required");
  return std::string(*value);
}

// The pointer refers into the drawing passed in, so it holds only while that drawing and its state
// list stay unchanged. Null means no state has this name.
const doc::LayerState* find_state(const doc::Drawing& d, std::string_view name) {
  const auto it = std::ranges::find_if(*d.layer_states, [&](const doc::LayerState& s) { return s.name == name; });
  return it == d.layer_states->end() ? nullptr : &*it;
}

}  // namespace

std::expected<JsonValue, EngineError> run_state_save(Session& session, const JsonValue& params) {
  auto name = text_req("layerstate.save", params, "name");
  if (!name) return std::unexpected(name.error());
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  doc::Drawing next = **d;
  // The name is moved from here, so it must not be read afterwards.
  doc::save_layer_state(next.layer_states.mut(), std::move(*name), *next.layers);
  // Saving a state again with unchanged layers gives an equal list, and nothing is committed.
  if (*next.layer_states == *(*d)->layer_states) return JsonValue(nullptr);
  return commit(session, std::move(next));
}

std::expected<JsonValue, EngineError> run_state_restore(Session& session, const JsonValue& params) {
  constexpr std::string_view id = "layerstate.restore";
  auto name = text_req(id, params, "name");
  if (!name) return std::unexpected(name.error());
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  const doc::LayerState* state = find_state(**d, *name);
  if (state == nullptr) return bad(id, "no such layer state");
  // Restoring works on a copy of the layer table alone; the whole drawing is copied only once a
  // difference is certain.
  std::vector<doc::Layer> layers = *(*d)->layers;
  doc::restore_layer_state(layers, *state);
  if (layers == *(*d)->layers) return JsonValue(nullptr);
  doc::Drawing next = **d;
  next.layers.mut() = std::move(layers);
  return commit(session, std::move(next));
}

std::expected<JsonValue, EngineError> run_state_list(Session& session, const JsonValue& /*params*/) {
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  JsonArray states;
  std::string names;
  for (const doc::LayerState& s : *(*d)->layer_states) {
    states.emplace_back(
        JsonObject{{"layers", JsonValue(static_cast<std::uint64_t>(s.layers.size()))}, {"name", JsonValue(s.name)}});
    // The separator goes in front of every name but the first: states A and B give "A, B".
    names += (names.empty() ? "" : ", ") + s.name;
  }
  // Tests the array, not the text, so a lone state with an empty name is not reported as no
  // states.
  if (states.empty()) names = "No saved layer states.";
  return JsonValue(JsonObject{{"message", JsonValue(std::move(names))}, {"states", JsonValue(std::move(states))}});
}

std::expected<JsonValue, EngineError> run_state_delete(Session& session, const JsonValue& params) {
  constexpr std::string_view id = "layerstate.delete";
  auto name = text_req(id, params, "name");
  if (!name) return std::unexpected(name.error());
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  // Without this check an unknown name would erase nothing and still commit.
  if (find_state(**d, *name) == nullptr) return bad(id, "no such layer state");
  doc::Drawing next = **d;
  std::erase_if(next.layer_states.mut(), [&](const doc::LayerState& s) { return s.name == *name; });
  return commit(session, std::move(next));
}

std::expected<JsonValue, EngineError> run_state_rename(Session& session, const JsonValue& params) {
  constexpr std::string_view id = "layerstate.rename";
  auto from = text_req(id, params, "from");
  if (!from) return std::unexpected(from.error());
  auto to_raw = text_req(id, params, "to");
  if (!to_raw) return std::unexpected(to_raw.error());
  // Only the new name is trimmed: " B " becomes "B", while `from` must match the stored name
  // exactly.
  const std::string to(trim_white_space(*to_raw));
  if (!valid_name(to)) return bad(id, "invalid name");
  auto d = drawing_of(session);
  if (!d) return std::unexpected(d.error());
  // Also catches renaming an existing state to its own name. A change of case, "plan" to "Plan",
  // passes unless "Plan" is taken.
  if (find_state(**d, to) != nullptr) return bad(id, "layer state `" + to + "` already exists");
  if (find_state(**d, *from) == nullptr) return bad(id, "no such layer state");
  doc::Drawing next = **d;
  auto& states = next.layer_states.mut();
  // The search result is used without an end check, which relies on `from` having been found above
  // in the drawing that `next` copies.
  std::ranges::find_if(states, [&](const doc::LayerState& s) { return s.name == *from; })->name = to;
  return commit(session, std::move(next));
}

}  // namespace kavrel::commands::layer
