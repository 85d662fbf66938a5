// The tokenizers read in pieces on several threads (for the DXF layer's own
// sources and its tests; not for other modules). Every function here gives
// exactly what reading the input in one piece gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/tag.hpp"

namespace kavrel::dxf::detail {

// ASCII files from this size on are read in pieces, one a thread, of at
// least kMinPieceBytes: below it the threads cost more than they save (the
// list of a smaller file is not backed up front on several threads either).
inline constexpr std::size_t kPiecesFromBytes = std::size_t{4} << 20;
inline constexpr std::size_t kMinPieceBytes = std::size_t{1} << 20;

// The cuts of a large input: its size split evenly, one piece a thread,
// none smaller than kMinPieceBytes. None for an input read in one piece.
std::vector<std::size_t> even_cuts(std::size_t size);

// Where the pieces of an ASCII text start (line starts, the first at 0) and
// the line feeds in each piece.
struct LineSplit {
  std::vector<std::size_t> starts;
  std::vector<std::uint64_t> feeds;
};

// Splits text at the first line start at or after each cut (increasing byte
// offsets) and counts the line feeds of the pieces on several threads.
LineSplit split_lines(std::string_view text, std::span<const std::size_t> cuts);

// ASCII text (decoded to UTF-8) read in the pieces of `split` (of this very
// text); a split into one piece reads it on the calling thread.
[[nodiscard]] std::expected<std::vector<Tag>, DxfError> parse_ascii_split(std::string_view text, std::uint64_t limit,
                                                                          const LineSplit& split);

// A binary body read in pieces starting at the first group boundary at or
// after each cut; no cuts reads it on the calling thread (as the tokenizer
// does: see parse_binary_with_limit).
[[nodiscard]] std::expected<std::vector<Tag>, DxfError> parse_binary_cut(std::string_view body, std::uint64_t limit,
                                                                         std::vector<std::string>& warnings,
                                                                         std::span<const std::size_t> cuts);

// Whether `bytes` is UTF-8 (as codepage::is_utf8), its pieces checked on
// several threads; a piece starts at the first byte at or after a cut that
// is not a continuation byte (a valid text splits there into valid texts,
// and valid texts join into one).
bool is_utf8_cut(std::string_view bytes, std::span<const std::size_t> cuts);

// The lines of `text` from `from` on looked at for the end of a section (as
// find_section_end) in pieces on several threads, cut at the bytes `cuts`
// (increasing, past `from`): the first piece that holds an end decides.
std::optional<std::size_t> find_section_end_cut(std::string_view text, std::size_t from,
                                                std::span<const std::size_t> cuts);

// The line feeds of `bytes` counted in pieces cut at `cuts` on several threads.
std::uint64_t count_line_feeds_cut(std::string_view bytes, std::span<const std::size_t> cuts);

}  // namespace kavrel::dxf::detail
