// Font subsets for PDF embedding: a face's descriptive facts and advance
// widths, its embedding permission, and a TrueType copy that keeps only the
// used glyphs (glyph ids unchanged).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fonts/ttf.hpp"

namespace kavrel::fonts::subset {

// Facts of a face in 1/1000 em.
struct Info {
  std::string postscript_name;
  double x_min = 0.0;
  double y_min = 0.0;
  double x_max = 0.0;
  double y_max = 0.0;
  double ascent = 0.0;
  double descent = 0.0;
  double cap_height = 0.0;
  double italic_angle = 0.0;
};

// Embedding classes.
inline constexpr std::uint8_t kEmbedAllowed = 0;
inline constexpr std::uint8_t kEmbedRestricted = 1;
inline constexpr std::uint8_t kEmbedNoSubsetting = 2;
inline constexpr std::uint8_t kEmbedBitmapOnly = 3;
inline constexpr std::uint8_t kEmbedNotTrueType = 4;

struct Error {
  enum class Kind : std::uint8_t { NotEmbeddable, Table, TooLarge };
  Kind kind = Kind::Table;
  std::uint8_t embedding = 0;  // NotEmbeddable
  std::string table;           // Table: "font", "head", "maxp", "glyf", "loca" or "hhea/hmtx"

  std::string message() const;
  bool operator==(const Error&) const = default;
};

struct Table {
  std::array<char, 4> tag{};
  std::vector<std::uint8_t> data;
};

inline constexpr std::size_t kMaxBytes = 33'554'432;  // 32 MiB

std::optional<Info> info(const ttf::Face& face);

// The glyph's advance width in 1/1000 em; 0 when unknown.
double advance(const ttf::Face& face, std::uint16_t glyph);

std::uint8_t embedding(const ttf::Face& face);

// A TrueType file with the glyphs of the set (and their components) and
// the tables cvt, fpgm, glyf, head, hhea, hmtx, loca, maxp, prep.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Error> subset(const ttf::Face& face,
                                                                     const std::set<std::uint16_t>& glyphs);

// glyph_count + 1 offsets into glyf, each limited to its length; nothing
// when the table is too short.
std::optional<std::vector<std::uint32_t>> loca_offsets(std::span<const std::uint8_t> loca, bool long_format,
                                                       std::size_t glyph_count, std::size_t glyf_length);

// The font file of the tables, in list order, with checksums and the head
// table's checksum adjustment.
std::vector<std::uint8_t> sfnt(std::span<const Table> tables);

}  // namespace kavrel::fonts::subset
