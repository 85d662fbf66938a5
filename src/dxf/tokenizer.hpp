// Turns the bytes of an ASCII or binary DXF file into its flat tag list,
// refusing files with more groups than the caller's limit.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/tag.hpp"

namespace kavrel::dxf {

// The first 22 bytes of a binary DXF file, the one definition every reader,
// writer and test uses.
inline constexpr char kBinarySentinelBytes[22] = {0x41, 0x75, 0x74, 0x6F, 0x43, 0x41, 0x44, 0x20, 0x42, 0x69, 0x6E,
                                                  0x61, 0x72, 0x79, 0x20, 0x44, 0x58, 0x46, 0x0D, 0x0A, 0x1A, 0x00};
inline constexpr std::string_view kBinarySentinel{kBinarySentinelBytes, sizeof kBinarySentinelBytes};

// The group limit the DXF reader passes.
inline constexpr std::uint64_t kMaxGroups = 50'000'000;

// Picks the binary or ASCII form by the sentinel. For ASCII the line feeds
// are counted first: more than twice the limit fails before any decoding.
// Warnings (an unknown code page) are appended to `warnings`.
[[nodiscard]] std::expected<std::vector<Tag>, DxfError> parse_with_limit(std::string_view bytes,
                                                                         std::uint64_t limit,
                                                                         std::vector<std::string>& warnings);
// The same, logging the warnings (target "kavrel::dxf", warn level).
[[nodiscard]] std::expected<std::vector<Tag>, DxfError> parse_with_limit(std::string_view bytes,
                                                                         std::uint64_t limit);

// ASCII DXF text (already decoded to UTF-8).
[[nodiscard]] std::expected<std::vector<Tag>, DxfError> parse_ascii_with_limit(std::string_view text,
                                                                               std::uint64_t limit);

// The body of a binary DXF file (the bytes after the sentinel).
[[nodiscard]] std::expected<std::vector<Tag>, DxfError> parse_binary_with_limit(
    std::string_view body, std::uint64_t limit, std::vector<std::string>& warnings);
[[nodiscard]] std::expected<std::vector<Tag>, DxfError> parse_binary_with_limit(std::string_view body,
                                                                                std::uint64_t limit);

// The number of line-feed bytes, counted many bytes at a time.
std::uint64_t count_line_feeds(std::string_view bytes) noexcept;

}  // namespace kavrel::dxf
