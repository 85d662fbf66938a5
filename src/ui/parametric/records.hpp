// The interface's own records of the solver's answers (the glyph list, the
// degree-of-freedom report, the parameter table) read from their JSON replies,
// and the number, freedom-text and committed-field helpers the parametric
// windows share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "geom/vec.hpp"
#include "ui/managers/temp.hpp"

namespace kavrel::ui::parametric {

struct Glyph {
  std::uint32_t id = 0;
  std::string kind;
  bool dimensional = false;
  std::vector<std::string> handles;
  std::vector<geom::Vec2> anchors;
  std::string name;
  std::string expr;
  std::optional<double> value;
  bool satisfied = false;
  bool operator==(const Glyph&) const = default;
};

struct ObjectDof {
  std::string handle;
  std::optional<std::uint64_t> dof;
  std::string status;
  bool operator==(const ObjectDof&) const = default;
};

struct Dof {
  std::optional<std::uint64_t> dof;
  std::string status;
  std::vector<ObjectDof> objects;
  bool operator==(const Dof&) const = default;
};

struct Row {
  std::string name;
  std::string expr;
  std::optional<double> value;
  std::optional<std::string> error;
  std::string kind;
  std::string description;
  bool operator==(const Row&) const = default;
};

// Each reader fails as a whole on a key whose value has the wrong type;
// unknown keys are skipped, missing ones take their defaults, null is absent.
std::optional<Glyph> read_glyph(const JsonValue& v);
std::optional<Dof> read_dof(const JsonValue& v);
std::optional<Row> read_row(const JsonValue& v);
// The array under `key` of an object reply, every element readable; else
// none (the callers fall back to an empty list).
std::optional<std::vector<Glyph>> read_glyphs(const JsonValue& reply);
std::optional<std::vector<Row>> read_rows(const JsonValue& reply);

// Fixed notation with `decimals` digits, then trailing zeros and a trailing
// point removed; never an exponent.
std::string trim_num(double value, int decimals);

// The freedom text and its colour (0xRRGGBB) of a status and count.
std::optional<std::pair<std::string, std::uint32_t>> dof_text(std::string_view status,
                                                              std::optional<std::uint64_t> dof);
// dof_text written over `text` (its storage kept); the colour, none (and
// `text` untouched) when there is no text.
std::optional<std::uint32_t> dof_text_to(std::string& text, std::string_view status, std::optional<std::uint64_t> dof);

// A one-line field 150 points wide over `current` that yields the trimmed
// text in the frame it loses focus, when that is neither empty nor unchanged;
// the text being typed is kept in `store` under `identity` while focused.
std::optional<std::string> expr_field(managers::TempStore& store, std::string_view identity,
                                      std::string_view current);

}  // namespace kavrel::ui::parametric
