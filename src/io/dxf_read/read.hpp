// The DXF reader's single entry: the bytes of a whole DXF file (ASCII or
// binary) become a new drawing, or one message for the user.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "doc/drawing.hpp"

namespace kavrel::io::dxf_read {

// Fails only when the tokenizer refuses the bytes (its message unchanged) or
// when the file holds no section ("no sections found"). Everything else in
// the file is read, kept or passed over.
[[nodiscard]] std::expected<doc::Drawing, std::string> read(std::string_view bytes);
// The same, decoding each entity list in exactly `entity_runs` runs at once
// (0: as `read` chooses); the drawing is the same whatever the runs.
[[nodiscard]] std::expected<doc::Drawing, std::string> read(std::string_view bytes, std::size_t entity_runs);

}  // namespace kavrel::io::dxf_read
