// The DXF reader's single entry: the bytes of a whole DXF file (ASCII or
// binary) become a new drawing, or one message for the user.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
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

// Told of the stretches of the bytes the reader is done with, so that their
// owner may give their memory back while the drawing is still being made.
class SpentBytes {
 public:
  // Bytes [from, to) are not looked at again.
  virtual void spent(std::size_t from, std::size_t to) noexcept = 0;

 protected:
  ~SpentBytes() = default;
};

// As `read`, telling `spent` of the bytes of a large file's ENTITIES section
// as their entities are made. Nothing when some were told of and the file
// then had to be read whole after all (see read_in_parts): the caller reads
// its bytes again and calls `read`.
[[nodiscard]] std::optional<std::expected<doc::Drawing, std::string>> read(std::string_view bytes,
                                                                         SpentBytes& spent);

// The same, with the ENTITIES section read in parts of about `part_bytes`
// of the file each (at least one group a part), whose groups go once their
// entities are made: a large file's groups are never all held at once.
// `read` does this from a few megabytes of file on. Nothing when the file
// is not read that way (no ENTITIES section, or one whose groups are not
// all plain: blank or bad code lines, an end-of-file group inside it, in a
// binary file a header variable's name or a group cut short); it is then
// read whole, to the same drawing or message. With `spent`, tells it of the
// section's bytes as their groups are read (also when the file then turns
// out not to be read this way).
[[nodiscard]] std::optional<std::expected<doc::Drawing, std::string>> read_in_parts(std::string_view bytes,
                                                                                  std::size_t entity_runs,
                                                                                  std::size_t part_bytes,
                                                                                  SpentBytes* spent = nullptr);
// The same as `read`, the ENTITIES section read whole.
[[nodiscard]] std::expected<doc::Drawing, std::string> read_whole(std::string_view bytes, std::size_t entity_runs);

}  // namespace kavrel::io::dxf_read
