// Annotation scales: the built-in scale lists, the test whether an entity
// carries a scale, the annotative switch and the per-scale copy that
// annotative objects are drawn, measured and exploded from.
#pragma once

#include <string_view>
#include <vector>

#include "doc/common.hpp"
#include "doc/entity.hpp"

namespace kavrel::doc {

// True when `annoScales` holds a scale of that name, ASCII case ignored; the
// name is not trimmed.
bool supports_scale(const Common& common, std::string_view name) noexcept;

namespace anno {

// The 17 metric scales, 1:1 first and 100:1 last; a fresh list on each call.
std::vector<AnnoScale> metric_scales();
// The metric scales followed by the 16 architectural inch/foot scales.
std::vector<AnnoScale> imperial_scales();

enum class Annotative : bool { Off, On };

// On: an annotative kind without scales gets a copy of `scale`; anything
// else is left as it is. Off: the scale list is emptied, whatever the kind.
void set_annotative(Entity& entity, Annotative state, const AnnoScale& scale);

// The copy drawn at a scale factor (not finite or not above 0 counts as 1):
// sizes of the annotative kinds grow by the factor, attribute and content
// positions move about their anchors; everything else is copied unchanged.
Entity anno_scaled(const Entity& entity, double factor);

}  // namespace anno
}  // namespace kavrel::doc
