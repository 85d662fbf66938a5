// Extended data and owner links of DXF records as the reader meets them: the
// owner handle outside application groups, and one application's groups.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dxf/tag.hpp"

namespace kavrel::io::dxf_ext {

// The text of the first 330 group that is not inside a 102 application group
// ("{ACAD_REACTORS" ... "}"), looked for before the extended data; none when
// there is none. A value that is no text gives none.
std::optional<std::string_view> owner(std::span<const dxf::Tag> tags);

// The groups after the 1001 group naming the application (trimmed, ASCII
// case ignored) up to the next 1001 group; empty when absent.
std::span<const dxf::Tag> xdata(std::span<const dxf::Tag> tags, std::string_view app);

// A handle text as a lookup key: trimmed and ASCII upper-cased.
std::string handle_key(std::string_view text);

}  // namespace kavrel::io::dxf_ext
