// DIMSTYLE records and lists of dimension variables: the code table, the
// decoding of one value by its kind, and the style built from a record.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "base/json_fwd.hpp"
#include "doc/styles.hpp"
#include "dxf/tag.hpp"
#include "io/dxf_read/rx.hpp"

namespace kavrel::io::dxf_read {

enum class DimValueKind : std::uint8_t { Real, Integer, Flag, Text, Colour, Character, TextStyle, Block, Linetype, Angle };

struct DimRow {
  std::string_view field;
  DimValueKind kind;
};

// The row of the 67-row table for a group code (the first with that code).
std::optional<DimRow> dim_row(std::int32_t code) noexcept;

// One value as JSON: reals never non-finite, flags as booleans, colours as
// "ByBlock", "ByLayer" or an index, a character from its code point (none
// for control characters), handles resolved to names (none when unknown),
// angles from radians to degrees rounded to 9 decimals.
std::optional<JsonValue> decode(DimValueKind kind, const dxf::Tag& t, const Rx& rx);

// Pairs of a 1070 group (the variable's group code) and its value group; at
// most 8,192 groups are read.
JsonObject read_dimvar_list(std::span<const dxf::Tag> list, const Rx& rx);

// The style of a DIMSTYLE record: the code values, then the DIMVARS list
// over them; none without a name. `named_arrows`: a file of release 14 or
// before, whose records name their arrow blocks in groups 5, 6 and 7 (later
// files give the blocks' handles in 342-344 and the record's own in 105).
std::optional<doc::DimStyle> read_dimstyle(std::span<const dxf::Tag> tags, const Rx& rx, bool named_arrows = false);

}  // namespace kavrel::io::dxf_read
