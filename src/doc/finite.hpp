// The finite-number walk: whether an entity holds a NaN or an infinity in
// any field its JSON form would write. It runs the same field descriptions
// as the JSON writers (entity_fields.hpp) through a checking back-end that
// reads the fields in place, allocates nothing and stops at the first
// non-finite number. After a modifying command it visits only the entities
// the command changed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/json_fwd.hpp"
#include "doc/common.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "geom/bounds.hpp"

namespace kavrel::doc {
class EntityStore;
}

namespace kavrel::doc::finite {

// The checking back-end: passes over strings, booleans, integers, colours,
// lineweights, transparencies and tags, and fails at the first floating-point
// number whose exponent bits are all ones. JSON values are walked
// recursively, floating-point numbers tested, integers passed.
class Check {
 public:
  bool done() const noexcept { return !ok_; }
  bool ok() const noexcept { return ok_; }

  void begin_object() noexcept {}
  void end_object() noexcept {}
  void key(std::string_view) noexcept {}
  void begin_array() noexcept {}
  void end_array() noexcept {}
  void null() noexcept {}
  void boolean(bool) noexcept {}
  void number(double d) noexcept {
    if (!std::isfinite(d)) ok_ = false;
    largest_ = std::max(largest_, std::fabs(d));
  }
  void integer(std::uint64_t) noexcept {}
  void integer(std::int64_t) noexcept {}
  void string(std::string_view) noexcept {}
  void json(const JsonValue& v) noexcept;
  void color(const Color&) noexcept {}
  void lineweight(Lineweight) noexcept {}
  void transparency(Transparency) noexcept {}

  // The largest magnitude of the floating-point numbers passed so far.
  double largest() const noexcept { return largest_; }

 private:
  void json_at(const JsonValue& v, int depth) noexcept;
  bool ok_ = true;
  double largest_ = 0;
};

// True when nothing non-finite was found.
bool is_finite(const Common& common) noexcept;
bool is_finite(const EntityKind& kind) noexcept;
bool is_finite(const JsonValue& value) noexcept;
// The common properties first; the kind only when they pass.
bool is_finite(const Entity& entity) noexcept;

// An entity's bounding box; the drawing-aware caller supplies it (block
// references need their definitions).
using BoundsOf = std::function<geom::Bounds2(const Entity&)>;

// The first entity of `after` that the command changed and that fails the
// walk, or whose bounding box is not empty and has an infinite coordinate.
// The box is not asked for where it cannot overflow: a kind whose box comes
// from its own numbers alone (not a block reference, a dimension, a table,
// a leader with a block or a viewport) with every number at most 1e50 in
// magnitude, as no box's arithmetic multiplies six of them.
// Nothing is visited when both stores hold the same chunks; otherwise only
// the chunks `after` does not share with `before` (every chunk when there is
// no earlier store), skipping entities that are the very same shared object
// as `before`'s entity with their handle. Without `bounds` no box is tested.
std::optional<Handle> changed_non_finite(const EntityStore* before, const EntityStore& after,
                                         const BoundsOf& bounds = {});

}  // namespace kavrel::doc::finite
