// The entity dispatch: one entity record (type name and groups) becomes the
// common properties and the kind data of one entity, or nothing. Pure: it
// reads no reader state and no drawing.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "doc/common.hpp"
#include "doc/entity.hpp"
#include "dxf/tag.hpp"

namespace kavrel::io::dxf_region {
struct Run;
}  // namespace kavrel::io::dxf_region

namespace kavrel::io::dxf_read {

struct CommonWalk;

using ReadEntity = std::pair<doc::Common, doc::EntityKind>;

// Names are matched byte for byte. Kinds without a reader of their own here
// are kept as `Unknown` with every group, so nothing is lost.
std::optional<ReadEntity> entity(std::string_view type, std::span<const dxf::Tag> tags);

// The same, written straight into `out` (its common properties and kind; the
// handle is left alone); false when the record gives no entity. A reader of
// an entity list in order passes its region run, so that only the parts a
// region just read owns are left out.
// With `walk`, also what the walk for the common properties found.
bool entity_into(std::string_view type, std::span<const dxf::Tag> tags, doc::Entity& out,
                 dxf_region::Run* regions = nullptr, CommonWalk* walk = nullptr);

// The kind kept verbatim: the type name and every group in the text rule.
doc::Unknown unknown(std::string_view type, std::span<const dxf::Tag> tags);

}  // namespace kavrel::io::dxf_read
