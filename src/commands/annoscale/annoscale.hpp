// The annotation-scale commands: the drawing's scale list (SCALELISTEDIT and
// the list operations), the current scale and the visibility switch, and the
// scales of annotative objects (OBJECTSCALE, the add/remove-current
// commands, ANNORESET, ANNOUPDATE).
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/json_fwd.hpp"
#include "doc/common.hpp"
#include "doc/drawing.hpp"
#include "doc/handle.hpp"
#include "engine/error.hpp"
#include "engine/registry.hpp"

namespace kavrel::engine {
class Session;
class Interactive;
}  // namespace kavrel::engine

namespace kavrel::commands::annoscale {

using Run = std::expected<JsonValue, EngineError>;
using MachinePtr = std::expected<std::unique_ptr<Interactive>, EngineError>;

inline constexpr std::size_t kMaxScales = 1000;     // per list and per object
inline constexpr std::size_t kMaxNameChars = 255;   // per scale name
inline constexpr std::size_t kMaxListedObjects = 1000;

// The nine rows of the module, in registry order.
std::span<const CommandSpec> specs();

// [SECTION] The scale list (list.cpp)

// Scale names compared ignoring ASCII case.
struct FoldedHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return ascii_ihash(s); }
};
struct FoldedEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return ascii_iequals(a, b); }
};
using FoldedNames = std::unordered_set<std::string, FoldedHash, FoldedEq>;

// The scales the annotative objects of model space and the layouts carry
// (blocks are not visited): every one of them, in order of first
// appearance. One walk per state of the drawing's entities: the result is
// kept while the drawing holds the same model and layout stores.
class InUseCache {
 public:
  const std::vector<doc::AnnoScale>& scales(const doc::Drawing& d);
  const FoldedNames& names(const doc::Drawing& d);

 private:
  void refresh(const doc::Drawing& d);
  Cow<doc::EntityStore> model_;
  Cow<doc::LayoutList> layouts_;
  std::vector<doc::AnnoScale> scales_;
  FoldedNames names_;
};

// "1:50" or "1=50": paper units then drawing units, both above 0.
std::optional<std::pair<double, double>> parse_ratio(std::string_view text);
[[nodiscard]] std::expected<void, EngineError> add_to_list(doc::Drawing& d, const doc::AnnoScale& scale);
[[nodiscard]] std::expected<void, EngineError> delete_from_list(doc::Drawing& d, std::string_view name,
                                                                InUseCache& cache);
void reset_list(doc::Drawing& d, bool metric, InUseCache& cache);
// The current scale first, then every scale an annotative object carries.
std::vector<doc::AnnoScale> in_use(const doc::Drawing& d, InUseCache& cache);
[[nodiscard]] std::expected<doc::AnnoScale, EngineError> find_scale(const doc::Drawing& d, std::string_view id,
                                                                    std::string_view name);
// None, one trimmed name, or an array of at most 1000 trimmed names.
[[nodiscard]] std::expected<std::vector<std::string>, EngineError> names(std::string_view id, const JsonValue* value);
JsonValue scale_json(const doc::AnnoScale& scale);
JsonValue list_json(const doc::Drawing& d);
void echo_list(Session& s);

Run run_scalelistedit(Session& s, const JsonValue& params);
MachinePtr make_scalelistedit(const Session& s);
// Makes a scale of the list current (CANNOSCALE), as setting the variable does.
[[nodiscard]] std::expected<void, EngineError> set_current(Session& s, std::string_view name);

enum class Visibility : std::uint8_t { CurrentOnly, All, Toggle };
Run set_all_visible(Session& s, Visibility mode);

// [SECTION] Object scales (objects.cpp)

// Text, multiline text, block reference, dimension, multileader or hatch
// carrying at least one scale.
bool is_annotative_target(const doc::Entity& e);
struct Targets {
  std::vector<doc::Handle> handles;  // annotative targets, in the given order
  std::size_t given = 0;
};
[[nodiscard]] std::expected<Targets, EngineError> annotative_targets(const Session& s, const JsonValue& params,
                                                                     std::string_view id);
bool add_scale(doc::Drawing& d, doc::Handle h, const doc::AnnoScale& scale);
enum class Removal : std::uint8_t { Removed, KeptAsOnly, NotApplicable };
Removal remove_scale(doc::Drawing& d, doc::Handle h, std::string_view name);
JsonValue objects_json(const doc::Drawing& d, std::span<const doc::Handle> handles);

Run run_objectscale(Session& s, const JsonValue& params);
Run run_add_current(Session& s, const JsonValue& params);
Run run_remove_current(Session& s, const JsonValue& params);
Run run_annoreset(Session& s, const JsonValue& params);
Run run_annoupdate(Session& s, const JsonValue& params);
MachinePtr make_objectscale(const Session& s);

}  // namespace kavrel::commands::annoscale
