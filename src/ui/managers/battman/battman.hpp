// The Block Attribute Manager: the window that lists one block's attribute
// definitions, reorders, removes and edits them and brings the block's
// references in line; and the pieces it is built from (block list, rows,
// reference count, the committed text field). It never edits the drawing:
// each frame yields at most one "battman" request for the host to run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"

namespace kavrel::doc {
struct Block;
class Drawing;
}  // namespace kavrel::doc

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::managers {
class TempStore;
}

namespace kavrel::ui::managers::battman {

// One attribute definition as the window shows it.
struct Row {
  std::string tag;
  std::string prompt;
  std::string default_value;
  std::string layer;
  double height = 0;
  bool invisible = false;
  bool constant = false;

  friend bool operator==(const Row&, const Row&) = default;
};

// The names of the blocks that are not anonymous and hold an attribute
// definition, ordered by their ASCII upper-case forms (stable).
std::vector<std::string> block_names(const doc::Drawing& drawing);
// The block's attribute definitions in store order.
std::vector<Row> rows_of(const doc::Block& block);
// The references to `block` (ASCII case ignored) in model space, every
// layout and every other block definition; those inside its own definition
// are not counted.
std::uint64_t count_references(const doc::Drawing& drawing, std::string_view block);

// Four decimals, trailing zeros and a trailing point removed.
std::string fmt_num(double value);
// The committed height: a finite number above zero, else none.
std::optional<double> parse_height(std::string_view text);

// A field 180 points wide; its working text lives in `store` under the
// identity while it has focus; the text, once, when focus leaves with a text
// other than `current`.
std::optional<std::string> text_field(TempStore& store, std::string_view identity, std::string_view current);

// The apply flag's slot (a boolean), read and written like the text slots.
std::optional<bool> temp(const TempStore& store, std::string_view key);
void set_temp(TempStore& store, std::string_view key, bool value);

// One frame of the window; the request it produced (always "battman").
std::optional<std::pair<std::string, JsonValue>> dialog(CadApp& app, bool& open);

}  // namespace kavrel::ui::managers::battman
