// One entity as its DXF record: the common groups, then the kind's own.
#pragma once

#include <string>
#include <string_view>

#include "doc/entity.hpp"
#include "io/dxf_write/ctx.hpp"
#include "io/dxf_write/w.hpp"

namespace kavrel::io::dxf_write {

// Writes `e` owned by the block record `owner`; `paper` marks paper-space
// entities. Kinds whose records are not written yet are left out (false).
bool entity(W& w, const doc::Entity& e, std::string_view owner, bool paper, const Ctx& ctx);

// True for the kinds `entity` writes.
bool writes_kind(doc::KindId id) noexcept;

// True when `entity` writes this entity: its kind is written, and a record
// kept as read stands alone. A spline with too few points to be a curve
// counts as written (it is dropped as the repair of a broken record).
bool writes(const doc::Entity& e) noexcept;

}  // namespace kavrel::io::dxf_write
