// Layout and viewport commands: the sheets of a drawing (create, copy,
// rename, delete, list), the switch between paper space and model space
// through a viewport, and the viewport properties request (the view a
// viewport shows, its display lock and its per-viewport layer overrides).
// Viewport creation, lookup and clipping live in viewports/, the typed
// LAYOUT machine in prompts/, VPLAYER in vplayer/.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "doc/hatch.hpp"
#include "doc/layout.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::layout {

// The family's registry rows.
std::span<const CommandSpec> specs();

using RunResult = std::expected<JsonValue, EngineError>;

// [SECTION] Names, targeting and readers (names.cpp)

// The checked, rebuilt drawing becomes the active document's drawing.
[[nodiscard]] std::expected<void, EngineError> commit(Session& session, doc::Drawing next);

// A viewport of a layout together with its handle.
using ViewportRef = std::pair<doc::Handle, doc::Viewport>;

// The trimmed name when a layout may take it: not empty, at most 255
// characters, none of the reserved characters, not "Model", not another
// layout's name (ASCII case ignored) unless it spells the one being renamed.
[[nodiscard]] std::expected<std::string, EngineError> check_name(std::string_view id,
                                                               const doc::LayoutList& layouts,
                                                               std::string_view proposed,
                                                               std::optional<std::string_view> renaming);
// The stored name of the first layout matching ignoring ASCII case.
[[nodiscard]] std::expected<std::string, EngineError> layout_name(std::string_view id, const doc::Drawing& drawing,
                                                                std::string_view typed);
// "Layout1", "Layout2", ... the first no layout uses.
std::string next_layout_name(const doc::Drawing& drawing);
// "{source} (2)", "{source} (3)", ... the first no layout uses; none when all
// up to 10,000 are taken.
std::optional<std::string> copy_name(const doc::Drawing& drawing, std::string_view source);
// The layout a scripted call acts on: `layout`, else the current tab.
[[nodiscard]] std::expected<std::string, EngineError> target_layout(const Session& session, std::string_view id,
                                                                  const JsonValue& params);
// The usable viewports of the current layout in draw order: not the sheet's
// own (id 1), on, with a positive height and view height.
[[nodiscard]] std::expected<std::vector<ViewportRef>, EngineError> layout_viewports(const Session& session);
// The layout a prompt offers: the current tab, else the leftmost layout.
std::optional<std::string> current_layout(const Session& session);
// A viewport that model space may be edited through.
bool usable(const doc::Viewport& vp) noexcept;

// A positive finite scale from a number or a ratio text ("1:50", "2/1",
// "0.5x"); none for anything else.
std::optional<double> parse_scale(const JsonValue& value);
// Layer names from a comma-separated text or an array of texts: trimmed,
// empty ones dropped, at most 10,000.
std::vector<std::string> layer_list(const JsonValue& value);
// A parameter error's message alone; any other error's full text.
std::string message_of(const EngineError& error);
// A parameter error becomes a plain message (what the typed forms show).
EngineError plain(EngineError error);

// [SECTION] Layout table commands (layouts.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> run_layout(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_new(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_delete(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_rename(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_copy(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_list(Session& session, const JsonValue& params);

// [SECTION] Model and paper space (space.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> run_mspace(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_pspace(Session& session, const JsonValue& params);

// [SECTION] Viewport properties (viewport_set.cpp)

// "viewport.set": changes the targeted viewports (the selection, else the
// viewport model space is edited through) and answers one object per
// viewport changed.
[[nodiscard]] std::expected<JsonValue, EngineError> run_viewport_set(Session& session, const JsonValue& params);
// A viewport as the properties request reports it.
JsonValue viewport_json(doc::Handle h, const doc::Viewport& vp);

// [SECTION] Plotting (plot.cpp)

// The most sheets one plot or one publish takes.
inline constexpr std::size_t kMaxPlotSheets = 256;

// "Model" first when model space holds an entity, then the layouts in tab
// order (equal tab orders keep table order): the sheets of "all".
std::vector<std::string> all_sheet_names(const doc::Drawing& d);

// One plot through the hook from completed options; `id` names the command
// in every error.
[[nodiscard]] std::expected<JsonValue, EngineError> run_plot(Session& session, const JsonValue& options,
                                                           std::string_view id);
// The rows' run functions: the device's options first, then run_plot.
[[nodiscard]] std::expected<JsonValue, EngineError> run_plot_row(Session& session, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_exportpdf(Session& session, const JsonValue& params);

// [SECTION] Page setup (pagesetup.cpp)

[[nodiscard]] std::expected<JsonValue, EngineError> run_pagesetup(Session& session, const JsonValue& params);

}  // namespace kavrel::commands::layout
