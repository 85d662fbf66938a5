// Attribute value editing: ATTEDIT (the values of one reference, by tag or
// one question per attribute) and -ATTEDIT (find and replace over the
// attributes that block, tag and value specifications choose, or one
// attribute at a time with its own layer and colour). The scripted and the
// typed roads share the choosing and changing routines below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "doc/drawing.hpp"
#include "doc/text.hpp"
#include "engine/error.hpp"
#include "engine/prompt.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::attedit {

using Run = std::expected<JsonValue, EngineError>;
using MachinePtr = std::expected<std::unique_ptr<Interactive>, EngineError>;
// An attribute: its reference's handle and its index in the reference's list.
using AttrAddress = std::pair<doc::Handle, std::size_t>;

// The longest value a replacement may make, in bytes.
inline constexpr std::size_t kMaxValueBytes = 65536;

// Block name, tag and value specifications (comma lists of patterns).
struct Specs {
  std::string block = "*";
  std::string tag = "*";
  std::string value = "*";
};

// [SECTION] Shared routines (attedit.cpp)

// Every entity handle of the current space, in draw order.
[[nodiscard]] std::expected<std::vector<doc::Handle>, EngineError> all_in_space(const Session& s);
// The attributes of the references among the handles that the specs choose;
// constant ones never, invisible ones with the flag or while ATTMODE is 2.
[[nodiscard]] std::expected<std::vector<AttrAddress>, EngineError> matching(const Session& s,
                                                                            std::span<const doc::Handle> handles,
                                                                            const Specs& specs,
                                                                            bool include_invisible);
// Comma pieces, trimmed; "\" matches only the empty text; else a wildcard.
bool spec_matches(std::string_view spec, std::string_view text);
// Every occurrence replaced, left to right; none when nothing is found or
// the result would pass kMaxValueBytes.
std::optional<std::string> replaced(std::string_view value, std::string_view find, std::string_view replacement);
// Puts rule(current value) on the attribute when it gives a different value;
// whether it changed. Only a handle in no space is an error.
template <class Rule>
[[nodiscard]] std::expected<bool, doc::DocError> edit(doc::Drawing& d, doc::Handle h, std::size_t index, Rule&& rule) {
  bool changed = false;
  auto r = d.modify_entity(h, [&](doc::Entity& e) {
    auto* ins = e.kind.get_if<doc::Insert>();
    if (ins == nullptr || index >= ins->attribs.size()) return;
    std::string& value = ins->attribs[index].text.value;
    std::optional<std::string> next = rule(std::as_const(value));
    if (!next || *next == value) return;
    value = std::move(*next);
    changed = true;
  });
  if (!r) return std::unexpected(r.error());
  return changed;
}
// The number of attributes whose value changed; the first error stops.
[[nodiscard]] std::expected<std::uint64_t, EngineError> replace_all(Session& s, std::span<const AttrAddress> attrs,
                                                                   std::string_view find,
                                                                   std::string_view replacement);
// The layer and colour the attribute draws with (layer "0" read as the
// reference's layer); none when it cannot be found.
std::optional<std::pair<std::string, doc::Color>> current_props(const Session& s, doc::Handle h, std::size_t index);
// One override of an attribute's own properties.
struct PropChange {
  std::optional<std::string> layer;
  std::optional<doc::Color> color;
};
[[nodiscard]] std::expected<void, EngineError> set_props(Session& s, doc::Handle h, std::size_t index,
                                                         const PropChange& change);
// "Invalid option keyword."
EngineError invalid_keyword();

[[nodiscard]] Run run(Session& s, const JsonValue& params);
[[nodiscard]] Run run_global(Session& s, const JsonValue& params);

// [SECTION] Machines (attedit_m.cpp, dash_attedit_m.cpp)

MachinePtr make_attedit_machine(const Session& s);
MachinePtr make_dash_attedit_machine(const Session& s);

}  // namespace kavrel::commands::attedit
