// PURGE: removes named records nothing uses (blocks, groups, dimension,
// multileader, table and text styles, layers, linetypes) and, when asked,
// zero-length geometry and empty texts; scripted and typed. The in-use scans
// live in used.cpp: they count what dimension styles, leaders, attribute
// overrides and table cell styles name, and they refuse to guess when a
// drawing is beyond their limits.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::purge {

using Run = std::expected<JsonValue, EngineError>;

// Objects scanned at most, block names taken at most, patterns used at most.
inline constexpr std::uint64_t kMaxScanned = 5'000'000;
inline constexpr std::uint64_t kMaxBlockNames = 100'000;
inline constexpr std::size_t kMaxPatterns = 1000;

enum class PurgeKind : std::uint8_t {
  Blocks,
  DimStyles,
  Groups,
  Layers,
  Linetypes,
  MLeaderStyles,
  TableStyles,
  TextStyles,
  ZeroLength,
  EmptyText,
  Other,
  All,
};

// The named-record kinds in the order "all" visits them.
inline constexpr PurgeKind kAllOrder[] = {PurgeKind::Blocks,        PurgeKind::Groups,      PurgeKind::DimStyles,
                                          PurgeKind::MLeaderStyles, PurgeKind::TableStyles, PurgeKind::Layers,
                                          PurgeKind::Linetypes,     PurgeKind::TextStyles};

std::string_view report_key(PurgeKind kind);
std::string_view singular(PurgeKind kind);

// The 20 display keywords of the type table, in order.
const std::vector<std::string>& type_keywords();
// Only the ASCII letters and digits, lower-cased.
std::string norm(std::string_view text);
// The type-table row the text names: (display keyword, kind).
std::optional<std::pair<std::string_view, PurgeKind>> kind_of(std::string_view text);

struct Report {
  std::vector<std::string> lines;
  std::map<std::string, std::vector<std::string>, std::less<>> purged;

  // "Deleting {singular} \"{name}\"." and the name under the kind's key.
  void add(PurgeKind kind, std::string_view name);
  // The count line of the kind.
  void summary(PurgeKind kind);
  std::uint64_t count(std::string_view key) const;
  JsonValue purged_json() const;
};

// [SECTION] In-use scans (used.cpp)

using FoldedSet = std::unordered_set<std::string, AsciiIHash, AsciiIEqual>;

// Every scan first checks the drawing's size: beyond kMaxScanned objects a
// record used only past the limit would look unused, so nothing is purged.
[[nodiscard]] std::expected<void, EngineError> check_scan_size(const doc::Drawing& d);
// Layers of the objects and of the attributes' own overrides.
[[nodiscard]] std::expected<FoldedSet, EngineError> used_layers(const doc::Drawing& d);
// Linetypes of the objects, attribute overrides, layers and dimension styles.
[[nodiscard]] std::expected<FoldedSet, EngineError> used_linetypes(const doc::Drawing& d);
// Dimension styles of dimensions, tolerances and leaders.
[[nodiscard]] std::expected<FoldedSet, EngineError> used_dimstyles(const doc::Drawing& d);
[[nodiscard]] std::expected<FoldedSet, EngineError> used_mleaderstyles(const doc::Drawing& d);
[[nodiscard]] std::expected<FoldedSet, EngineError> used_tablestyles(const doc::Drawing& d);
[[nodiscard]] std::expected<FoldedSet, EngineError> used_textstyles(const doc::Drawing& d);
// The blocks reached from model space, the layouts and the dimension
// styles' arrowheads, through nested definitions; an error past
// kMaxBlockNames distinct names.
[[nodiscard]] std::expected<FoldedSet, EngineError> used_blocks(const doc::Drawing& d);

// [SECTION] Rules (purge.cpp)

// The candidates of a named-record kind that the name patterns keep.
[[nodiscard]] std::expected<std::vector<std::string>, EngineError> matching(const doc::Drawing& d, PurgeKind kind,
                                                                            std::string_view names);
// Zero-length or empty-text objects of model space and the layouts.
std::vector<doc::Handle> degenerate(const doc::Drawing& d, PurgeKind kind);
[[nodiscard]] std::expected<bool, EngineError> purge_one(Session& s, PurgeKind kind, std::string_view name);
[[nodiscard]] std::expected<void, EngineError> purge_kind(Session& s, PurgeKind kind, std::string_view names,
                                                          Report& report);
[[nodiscard]] Run run(Session& s, const JsonValue& params);

// [SECTION] Machine (purge_m.cpp)

std::expected<std::unique_ptr<Interactive>, EngineError> make_purge_machine(const Session& s);

}  // namespace kavrel::commands::purge
