// The non-finite check of a command's result: the first changed object of a
// drawing whose data holds an infinity or a NaN.
#pragma once

#include <optional>

#include "doc/drawing.hpp"
#include "doc/handle.hpp"

namespace kavrel::engine::finite {

// Model space against model space, then each layout of `after` against the
// layout of `before` with that name (ASCII case ignored), then each changed
// block in name order against the block of exactly that name. Only what is
// not shared with `before` is examined.
std::optional<doc::Handle> first_non_finite(const doc::Drawing& before, const doc::Drawing& after);

}  // namespace kavrel::engine::finite
