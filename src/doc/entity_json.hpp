// The JSON form of entity kinds and common properties, write-only. A kind is
// one object: "type" with the kind's tag, then its payload's keys. As compact
// text the keys come in field order ({"type":"line","a":…,"b":…}); as a value
// tree every object keeps its keys in ascending byte order ({"a":…,"b":…,
// "type":"line"}). Both forms hold the same keys and values and leave out the
// same keys; a non-finite number is null. Writing never fails.
#pragma once

#include <string>

#include "base/json_fwd.hpp"
#include "doc/common.hpp"
#include "doc/entity.hpp"

namespace kavrel::doc {

// Compact JSON text appended to `out`.
void serialize(const EntityKind& kind, std::string& out);
// As one value of a writer that is building a larger text.
void serialize(const EntityKind& kind, JsonWriter& w);
// The value tree.
JsonValue serialize(const EntityKind& kind);

// The common properties as compact text, keys in field order; "annoScales"
// only when the list is not empty. There is no value-tree form.
void serialize(const Common& common, std::string& out);
void serialize(const Common& common, JsonWriter& w);

}  // namespace kavrel::doc
