// Extended data and owner links of DXF records as the reader meets them: the
// owner handle outside application groups, and one application's groups.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "doc/array_records.hpp"
#include "dxf/tag.hpp"

namespace kavrel::io::dxf_ext {

// The text of the first 330 group that is not inside a 102 application group
// ("{ACAD_REACTORS" ... "}"), looked for before the extended data; none when
// there is none. A value that is no text gives none.
std::optional<std::string_view> owner(std::span<const dxf::Tag> tags);

// The groups after the 1001 group naming the application (trimmed, ASCII
// case ignored) up to the next 1001 group; empty when absent.
std::span<const dxf::Tag> xdata(std::span<const dxf::Tag> tags, std::string_view app);

// The groups of the named list in extended data: the first 1000 group equal
// to the name (trimmed, ASCII case ignored) must be followed by 1002 "{";
// the list runs to its matching 1002 "}" (or the end).
std::span<const dxf::Tag> xdata_list(std::span<const dxf::Tag> xdata, std::string_view name);

// Associative-array parameters carried as JSON text in the KAVREL ARRAY list
// (the 1000 texts of its first 4,096 groups); none unless they parse and are
// valid.
std::optional<doc::ArrayParams> read_array(std::span<const dxf::Tag> tags);

// A handle text as a lookup key: trimmed and ASCII upper-cased.
std::string handle_key(std::string_view text);

}  // namespace kavrel::io::dxf_ext
