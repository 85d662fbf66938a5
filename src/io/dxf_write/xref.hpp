// The drawing as it is saved when it holds loaded external references:
// their content and dependent symbols ("{ref}|…") stay out of the file and
// come back from the referenced files when the drawing is opened.
#pragma once

#include <optional>
#include <string_view>

#include "doc/drawing.hpp"

namespace kavrel::io::dxf_xref {

// A symbol name that belongs to an external reference (holds '|').
[[nodiscard]] bool dependent(std::string_view name) noexcept;

// The symbol-record flags of such a name: 16 (depends on a reference) and 32
// (resolved), as other programs mark the dependent records they keep; 0 for
// the host's own names.
[[nodiscard]] int dep_flags(std::string_view name) noexcept;

// None when there is nothing to leave out (the drawing is written as it is);
// otherwise a copy without the dependent blocks, without the dependent
// layers, linetypes, text, dimension, multileader and table styles that no
// object of the host names, and with every external reference's block
// emptied. The drawing itself is not changed; the copy
// shares everything it does not change.
[[nodiscard]] std::optional<doc::Drawing> saved_view(const doc::Drawing& drawing);

}  // namespace kavrel::io::dxf_xref
