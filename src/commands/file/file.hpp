// The file family: the document commands (new, open, close, save, save as,
// switch, bytes) on top of the installed file hooks, and the helpers they
// share with import, export and the interface: file names, the base64 codec
// and the report of what a DWG file cannot hold yet.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "engine/error.hpp"
#include "engine/file_hooks.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::file {

std::span<const CommandSpec> rows();

// [SECTION] Names and versions

// The last normal component of the path (invalid UTF-8 replaced); the whole
// text when there is none ("", "/", "..").
std::string file_name(std::string_view path);
// The last normal component, or "" when there is none.
std::string base_name(std::string_view path);
// The last component's extension, lower-cased ("" without one).
std::string extension(std::string_view path);
// DXF by extension: "dxf" in any case, or no (or an empty) extension.
bool is_dxf(std::string_view path);
// is_dxf, or a "dwg" or "dwt" extension.
bool is_drawing_file(std::string_view path);

// The drawing file versions a save may ask for, by year.
inline constexpr std::string_view kVersionYears[] = {"2000", "2004", "2007", "2010", "2013", "2018"};
// A year (optionally "R"-prefixed) or an "AC1015".."AC1032" code, trimmed,
// in any case; the year text.
std::optional<std::string> parse_version(std::string_view text);
// The year an ACADVER code names: the six exact codes, else "AC" and a
// number by range; none for other text.
std::optional<std::string> version_for_acadver(std::string_view text);
// "AC1015" for "2000" and so on.
std::string_view acadver_code(std::string_view year);

// [SECTION] Base64

std::string base64_encode(std::span<const std::uint8_t> bytes);
// The standard and the URL-safe alphabets alike; blanks, line breaks and
// "=" anywhere are skipped; any other character fails the whole decode.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// [SECTION] What a DWG file cannot hold

// Kept-only objects by DXF type name, over model space, layouts and blocks.
using NotSaved = std::map<std::string, std::uint64_t>;
NotSaved not_saved(const doc::Drawing& drawing);
std::optional<std::string> not_saved_message(const NotSaved& report);
// Echoes the message and adds "notSaved" to an object result.
void report_not_saved(Session& session, JsonValue& result, const NotSaved& report);

// [SECTION] Reading and writing drawings

// The most bytes a drawing file may have to be opened.
inline constexpr std::uint64_t kMaxDrawingBytes = std::uint64_t{1} << 30;

// The file's bytes through the hooks, for the active drawing; nothing is
// written to disk.
[[nodiscard]] std::expected<Bytes, EngineError> write_bytes(Session& session, std::string_view id,
                                                            std::string_view path, const SaveAs& options);
// Writes the active drawing to the path (atomically) and, for a drawing
// file, marks the document saved there; the byte count.
[[nodiscard]] std::expected<std::uint64_t, EngineError> save_as(Session& session, std::string_view id,
                                                                std::string_view path, const SaveAs& options);
// "version" and "binary" of a save's parameters.
[[nodiscard]] std::expected<SaveAs, EngineError> save_options(std::string_view id, const JsonValue& params);
// Opens drawing bytes as a new active document; its index.
[[nodiscard]] std::expected<std::size_t, EngineError> open_bytes(Session& session, std::span<const std::uint8_t> bytes,
                                                                 std::string_view name,
                                                                 std::optional<std::string> path);
// "{path}: {error}" from the atomic-write helper's message, which also names
// the failing step and the path.
std::string path_error(std::string_view path, std::string_view write_message);
// Refuses, naming them, when any of the drawings at the indexes holds unsaved
// changes and params does not say "discard": true (a script never drops
// unsaved work on its own). The id names the refusing command or method.
[[nodiscard]] std::expected<void, EngineError> refuse_unsaved(std::string_view id, const Session& session,
                                                              std::span<const std::size_t> indexes,
                                                              const JsonValue& params);
// A drawing file's bytes from disk, or "{path}: {error}" for the command.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, EngineError> read_drawing_file(std::string_view id,
                                                                                      std::string_view path);

// [SECTION] Commands

[[nodiscard]] std::expected<JsonValue, EngineError> run_new(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_open(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_close(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_closeall(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_qsave(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_saveas(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_switch(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_bytes(Session& session, const JsonValue& params);

// [SECTION] Templates

namespace templates {
// A document opened from the template NEW's parameters (or QNEWTEMPLATE)
// name: {"index", "title", "template"}; none when no template applies.
[[nodiscard]] std::expected<std::optional<JsonValue>, EngineError> run_new(Session& session, const JsonValue& params);
}  // namespace templates

}  // namespace kavrel::commands::file
