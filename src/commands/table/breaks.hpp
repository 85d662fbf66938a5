// Table breaks (table.break and TABLEBREAK) and data links (datalink,
// datalinkupdate): their rows, scripted forms, machines and the CSV reader
// that fills a table from a linked file.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "commands/table/csv.hpp"
#include "doc/handle.hpp"
#include "doc/table.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::table::breaks {

// table.break, datalink, datalinkupdate.
std::vector<CommandSpec> specs();

// [SECTION] Breaks (breaks.cpp)
[[nodiscard]] std::expected<JsonValue, EngineError> run_break(Session& s, const JsonValue& p);
std::expected<std::unique_ptr<Interactive>, EngineError> make_break(const Session& s);

// [SECTION] Data links (datalink.cpp)

inline constexpr std::uint64_t kMaxLinkFile = 8ull * 1024 * 1024;
// The records of the linked file: csv.hpp.
// Replaces the rows from `start_row` down with the records.
void fill(doc::Table& t, std::uint64_t start_row, const Records& records);
// The path a link names, relative ones taken from the drawing's folder.
std::string resolve_link_path(const Session& s, std::string_view path);

// Reads the linked file of one table into it. A link that came with a file
// (not named or confirmed in this session) is read only with `confirm`.
[[nodiscard]] std::expected<std::pair<std::uint64_t, std::uint64_t>, EngineError> update(Session& s, doc::Handle h,
                                                                                       bool confirm);
[[nodiscard]] std::expected<JsonValue, EngineError> run_datalink(Session& s, const JsonValue& p);
[[nodiscard]] std::expected<JsonValue, EngineError> run_update(Session& s, const JsonValue& p);
std::expected<std::unique_ptr<Interactive>, EngineError> make_update(const Session& s);

}  // namespace kavrel::commands::table::breaks
