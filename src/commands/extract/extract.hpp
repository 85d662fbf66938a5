// Data extraction (DATAEXTRACTION, EATTEXT): the block references of the
// drawing as rows of name, handle, layer, position, rotation and attribute
// values, or grouped with a count; returned as JSON, written to a CSV or
// tab-separated file, and placed as a table.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_fwd.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::extract {

using Run = std::expected<JsonValue, EngineError>;

inline constexpr std::size_t kMaxTagColumns = 190;
inline constexpr std::size_t kMaxTableRows = 1998;
inline constexpr std::size_t kMaxTableColumns = 200;

// One output cell: text, a count or a number.
struct Cell {
  std::variant<std::string, std::uint64_t, double> v;

  // Numbers with at most four decimals, no trailing zeros, never "-0".
  std::string text() const;
  // Numbers in full (null when not finite).
  JsonValue json() const;
};

using Row = std::vector<Cell>;

struct Options {
  std::string blocks = "*";
  std::string tags = "*";
  bool combine = true;
};

// One extracted block reference.
struct Found {
  std::string name;
  std::string handle;
  std::string layer;
  std::vector<std::pair<std::string, std::string>> values;  // upper-case tag, value
  double x = 0;
  double y = 0;
  double rotation = 0;  // degrees
};

[[nodiscard]] Run run(Session& s, const JsonValue& params);
[[nodiscard]] Run extract(Session& s, const JsonValue& params, const Options& options,
                          const std::optional<std::string>& file, std::optional<geom::Vec2> at,
                          const std::optional<std::string>& title);
// The references chosen by handles (when the parameters name any) or of
// model space and every layout, filtered by the block patterns.
[[nodiscard]] std::expected<std::vector<Found>, EngineError> found(const Session& s, const JsonValue& params,
                                                                   const Options& options);
// The columns and rows, combined or separate.
std::pair<std::vector<std::string>, std::vector<Row>> table(std::span<const Found> found, const Options& options);

// [SECTION] Outputs (output.cpp)

std::string csv_field(std::string_view text, char separator);
// Header and rows, every line ended by CR LF.
std::string csv(std::span<const std::string> columns, std::span<const Row> rows, char separator);
// Tab for a final name ending ".txt" (any case, not a leading dot), else comma.
char separator_for(std::string_view path);
// Writes the file atomically: a failure leaves an existing file as it was.
[[nodiscard]] std::expected<void, EngineError> write_file(std::string_view path, std::span<const std::string> columns,
                                                          std::span<const Row> rows);
// Places the table in the current space; its handle in hexadecimal.
[[nodiscard]] std::expected<std::string, EngineError> insert_table(Session& s, std::span<const std::string> columns,
                                                                   std::span<const Row> rows, geom::Vec2 at,
                                                                   const std::optional<std::string>& title);

// [SECTION] Machine (extract_m.cpp)

// The drawing's path (or title) with the extension csv; "extraction.csv"
// without a drawing.
std::string default_file(const Session& s);
std::expected<std::unique_ptr<Interactive>, EngineError> make_extract_machine(const Session& s);

}  // namespace kavrel::commands::extract
