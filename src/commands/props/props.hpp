// The properties and named-styles family: the property record and the
// PROPERTIES query, "properties.set", the current colour, lineweight, linetype
// scale, units, limits and point style, the text, dimension, table and
// multileader style commands with dimension overrides, and the family's
// registry rows. Renaming is rename/, linetype loading linfile/ and
// MATCHPROP matchprop/.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::props {

// The 27 rows of the family, in registry order (a new list on every call).
std::vector<CommandSpec> specs();

// [SECTION] Property records (properties.cpp)

// The record of one entity; keys in ascending byte order.
JsonValue entity_props(const doc::Drawing& drawing, const doc::Entity& entity);
// Appends to `out` a key equal for two entities whose records have the same
// member names with values of the same JSON kinds, down to the members of
// the objects inside "geometry" ("bounds" left out): what a list of the
// property names offered reads, found without building the record.
void entity_props_shape(const doc::Entity& entity, std::string& out);
// A percentage as its integer, else "ByLayer" or "ByBlock".
JsonValue transparency_value(doc::Transparency t);
[[nodiscard]] std::expected<JsonValue, EngineError> run_get(Session& s, const JsonValue& params);
// Angle normalisation into [0, 2pi); a non-finite value gives 0.
double norm_angle(double a) noexcept;

// [SECTION] Setting properties (set.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> run_set(Session& s, const JsonValue& params);
// A colour parameter: an integer index (0 ByBlock, 1..255, else ByLayer)
// that fits 16 signed bits, or user colour text.
std::optional<doc::Color> colour_value(const JsonValue& value);
// ByLayer, ByBlock (any case) or a percentage 0..90 as a number or a text
// with trailing "%".
std::optional<doc::Transparency> transparency_param(const JsonValue& value);

// [SECTION] Current settings (current.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> run_color(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_lweight(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_ltscale(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_units(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_limits(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_ptype(Session& s, const JsonValue& params);

// [SECTION] Text styles (text_styles.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> run_style(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_style_list(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_style_rename(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_style_delete(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_style_current(Session& s, const JsonValue& params);
// {"current", "styles": [records]} of the drawing.
JsonValue styles_json(const doc::Drawing& drawing);
JsonValue style_json(const doc::TextStyle& style, std::string_view current);
// Every text style name the drawing refers to, with repeats, spelled as
// found: dimension, multileader and table styles (their cell styles),
// linetype text elements, then the objects of model space, the layouts and
// the blocks (texts, multiline texts, attribute definitions, attributes,
// multileader texts). Compare ignoring ASCII case.
std::vector<std::string> text_styles_in_use(const doc::Drawing& drawing);
// TEXTSTYLE when it is a text, else "Standard".
std::string current_text_style(const doc::Drawing& drawing);

// [SECTION] Dimension styles and overrides (dim_styles.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> run_dimstyle(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_dimstyle_list(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_dimstyle_rename(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_dimstyle_delete(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_dimstyle_current(Session& s, const JsonValue& params);
// The one store of per-dimension overrides ("dimstyle.override"; the
// dimension override command calls it too).
[[nodiscard]] std::expected<JsonValue, EngineError> dim_override(Session& s, const JsonValue& params);
JsonValue dimstyles_json(const doc::Drawing& drawing);
// Dimensions, leaders and tolerances naming the style (ASCII case ignored):
// model space, then the layouts, each in draw order.
std::vector<std::pair<doc::Space, doc::Handle>> dims_using(const doc::Drawing& drawing, std::string_view name);
// The same inside block definitions, blocks in name order.
std::vector<std::pair<std::string, doc::Handle>> block_dims_using(const doc::Drawing& drawing,
                                                                  std::string_view name);

// [SECTION] Table and multileader styles (table_styles.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> run_tablestyle(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_mleaderstyle(Session& s, const JsonValue& params);

// [SECTION] Shared helpers (properties.cpp)

// commands::bad as a failed result.
std::unexpected<EngineError> refuse(std::string_view id, std::string message);
// "`" name "`".
std::string quoted(std::string_view name);
// Exact matches for strings, so std::quoted (found by argument-dependent
// lookup wherever <iomanip> comes in) is never the better candidate.
inline std::string quoted(const std::string& name) { return quoted(std::string_view(name)); }
inline std::string quoted(std::string& name) { return quoted(std::string_view(name)); }
// Applies `change` to every entity that `wanted` accepts in model space, the
// layouts and the block definitions; a store or block is copied for change
// only when one of its entities is accepted. Returns the number changed.
template <class Wanted, class Change>
std::size_t change_everywhere(doc::Drawing& drawing, Wanted wanted, Change change);

// The drawing of a session for reading; "no active document" without one.
[[nodiscard]] std::expected<const doc::Drawing*, EngineError> drawing_of(const Session& s);
// Puts a changed copy in place as the document's drawing.
[[nodiscard]] std::expected<void, EngineError> commit(Session& s, doc::Drawing next);

// [SECTION] Implementation

template <class Wanted, class Change>
std::size_t change_everywhere(doc::Drawing& drawing, Wanted wanted, Change change) {
  std::size_t n = 0;
  const auto accepted = [&](const doc::Entity& e) { return wanted(e); };
  const auto edit = [&](doc::Entity& e) {
    change(e);
    return true;
  };
  // A store is taken for writing only once it is known to hold a target,
  // and then rewritten chunk by chunk in one pass.
  const auto holds = [&](const doc::EntityStore& store) {
    for (const doc::EntityRef& e : store.iter()) {
      if (wanted(*e)) return true;
    }
    return false;
  };
  if (holds(*drawing.model)) n += drawing.model.mut().modify_if(accepted, edit);
  for (std::size_t i = 0; i < drawing.layouts->size(); ++i) {
    if (holds((*drawing.layouts)[i].entities)) n += drawing.layouts.mut()[i].entities.modify_if(accepted, edit);
  }
  std::vector<std::string> in_blocks;
  for (const auto& [key, block] : drawing.blocks.get()) {
    if (block && holds(block->entities)) in_blocks.push_back(key);
  }
  for (const std::string& key : in_blocks) {
    if (doc::Block* b = drawing.block_mut(key)) n += b->entities.modify_if(accepted, edit);
  }
  return n;
}

}  // namespace kavrel::commands::props
