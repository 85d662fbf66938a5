// What the multiline commands (MLINE, MLSTYLE, MLEDIT) share: current
// defaults, justification words, style lookup, writing a multiline back, its
// explosion into lines and arcs, and the style listing.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.hpp"
#include "color/color.hpp"
#include "doc/drawing.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "doc/mline.hpp"
#include "engine/error.hpp"

namespace kavrel::engine {
class Session;
}

namespace kavrel::commands::draw {

// CMLJUST and CMLSCALE of the active drawing (MEASUREMENT 1 makes the
// default scale 20); top and 1 without a drawing.
std::pair<doc::MLineJust, double> mline_defaults(const Session& s);
// "top"/"t", "zero"/"z", "bottom"/"b", trimmed, any letter case.
std::optional<doc::MLineJust> just_of(std::string_view text);
// A copy of the drawing's style of that (trimmed) name, any letter case.
[[nodiscard]] std::expected<doc::MLineStyle, EngineError> style_named(const Session& s, std::string_view name);
// The multilines as one write: each handle's kind data replaced, keeping its
// handle and common properties.
[[nodiscard]] std::expected<void, EngineError> store(Session& s, doc::Handle h, doc::MLine ml);
// Lines for the element pieces (with the element's colour and linetype where
// it has its own) and lines and arcs for the caps; no handles.
std::vector<doc::Entity> explode(const doc::Entity& e, const doc::MLine& ml);
// A plain-message error.
EngineError other(std::string text);

// {"current": CMLSTYLE, "styles": [...]}.
JsonValue styles_value(const doc::Drawing& d);
// A multiline anywhere in the drawing (model space, layouts, blocks) names
// the style.
bool mline_in_use(const doc::Drawing& d, std::string_view name);
// A colour from a colour text or an integer 0..65535 read as its decimal text.
std::optional<color::Color> color_value(const JsonValue& v);

}  // namespace kavrel::commands::draw
