// The edit family's selection and clipboard commands: SELECT, SELECTALL,
// AI_DESELECT, ERASE.SELECTION ("Clear"), CUTCLIP, COPYCLIP, COPYBASE and
// the three pastes.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "geom/vec.hpp"

namespace kavrel::engine {
class Session;
class Interactive;
}  // namespace kavrel::engine

namespace kavrel::commands::edit {

// The one road into the clipboard: copies of the objects found (model space
// and layouts), with the given base point or the lower-left corner of their
// boxes. The number copied.
[[nodiscard]] std::expected<std::size_t, EngineError> copy_to_clip(Session& s, const std::vector<doc::Handle>& handles,
                                                                   std::optional<geom::Vec2> base);

[[nodiscard]] std::expected<JsonValue, EngineError> run_select(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_selectall(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_deselect(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_clear(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_cut(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_copyclip(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_copybase(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_paste(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_pasteorig(Session& s, const JsonValue& params);
[[nodiscard]] std::expected<JsonValue, EngineError> run_pasteblock(Session& s, const JsonValue& params);

[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_select(const Session& s);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_cutclip(const Session& s);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_copyclip(const Session& s);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_copybase(const Session& s);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_pasteclip(const Session& s);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_pasteblock(const Session& s);
[[nodiscard]] std::expected<std::unique_ptr<Interactive>, EngineError> make_pasteorig(const Session& s);

// Objects the paste preview shows at most.
inline constexpr std::size_t kMaxPreview = 500;

}  // namespace kavrel::commands::edit
