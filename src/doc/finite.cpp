// The finite-number walk over entities and the check of a command's changes.
#include "doc/finite.hpp"

#include <type_traits>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "base/memory.hpp"
#include "doc/entity_fields.hpp"
#include "doc/store.hpp"

namespace kavrel::doc::finite {

namespace {

// JSON values hold no NaN or infinity by construction; below this depth the
// walk stops looking rather than recursing further.
constexpr int kMaxJsonDepth = 256;

bool box_is_infinite(const geom::Bounds2& b) noexcept {
  if (!b.is_valid()) return false;
  return std::isinf(b.min.x) || std::isinf(b.min.y) || std::isinf(b.max.x) || std::isinf(b.max.y);
}

constexpr std::size_t kAhead = 8;

// Numbers up to this magnitude: a product of six of them is still finite.
constexpr double kModest = 1e50;

// Kinds whose bounding box comes from their own numbers (a text's with its
// font's, which are small): block references, dimensions (their blocks),
// tables and multileaders (blocks in cells and content), viewports (a view
// scaled into paper) and objects of unknown kinds are measured by others.
bool boxed_by_own_numbers(const EntityKind& kind) noexcept {
  return std::visit(
      [](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        return !(std::is_same_v<K, Box<Insert>> || std::is_same_v<K, Box<Dimension>> ||
                 std::is_same_v<K, Box<Table>> || std::is_same_v<K, Box<MLeader>> ||
                 std::is_same_v<K, Box<Viewport>> || std::is_same_v<K, Box<Unknown>> ||
                 std::is_same_v<K, Box<Image>> || std::is_same_v<K, Box<Tolerance>>);
      },
      kind);
}

void prefetch_record(const Entity* e) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(e);
  for (std::size_t at = 0; at < sizeof(Entity); at += 64) prefetch_line(p + at);
  prefetch_line(p + sizeof(Entity) - 1);
}

bool same_chunks(const EntityStore& a, const EntityStore& b) noexcept {
  const auto& ca = a.chunks();
  const auto& cb = b.chunks();
  if (ca.size() != cb.size()) return false;
  for (std::size_t i = 0; i < ca.size(); ++i) {
    if (ca[i].get() != cb[i].get()) return false;
  }
  return true;
}

}  // namespace

void Check::json(const JsonValue& v) noexcept { json_at(v, 0); }

void Check::json_at(const JsonValue& v, int depth) noexcept {
  if (!ok_ || depth > kMaxJsonDepth) return;
  switch (v.kind()) {
    case JsonKind::Number:
      if (v.if_number()->kind() == JsonNumber::Kind::Float) number(v.if_number()->as_f64());
      return;
    case JsonKind::Array:
      for (const auto& e : *v.if_array()) {
        json_at(e, depth + 1);
        if (!ok_) return;
      }
      return;
    case JsonKind::Object:
      for (const auto& m : *v.if_object()) {
        json_at(m.value, depth + 1);
        if (!ok_) return;
      }
      return;
    case JsonKind::Null:
    case JsonKind::Bool:
    case JsonKind::String:
      return;
  }
}

bool is_finite(const Common& common) noexcept {
  Check c;
  FieldWalker<Check>(c).record(common);
  return c.ok();
}

bool is_finite(const EntityKind& kind) noexcept {
  Check c;
  FieldWalker<Check>(c).kind(kind);
  return c.ok();
}

bool is_finite(const JsonValue& value) noexcept {
  Check c;
  c.json(value);
  return c.ok();
}

bool is_finite(const Entity& entity) noexcept { return is_finite(entity.common) && is_finite(entity.kind); }

std::optional<Handle> changed_non_finite(const EntityStore* before, const EntityStore& after,
                                         const BoundsOf& bounds) {
  if (before != nullptr && same_chunks(*before, after)) return std::nullopt;
  // A command that took entities out of a chunk shifts the rest: the
  // earlier version's slots are followed ahead in order before the handle
  // is looked up. An entity the earlier version does not hold after the
  // last match (moved, or new) costs a walk to the end of the chunk, so a
  // chunk gives up following after a few of them.
  constexpr std::size_t kMaxMisses = 8;
  std::vector<std::uint32_t> changed;
  for (const auto& chunk : after.chunks()) {
    // A chunk keeps its id through every write, and most writes leave each
    // entity in its slot: the earlier chunk's slot answers without a look-up.
    const Chunk* old = before != nullptr ? before->find_chunk(chunk->id()) : nullptr;
    if (old == chunk.get()) continue;
    const auto& refs = chunk->entities();
    const auto& handles = chunk->handles();
    std::size_t next = 0;  // the earlier chunk's slot after the last match
    std::size_t misses = 0;
    const auto is_changed = [&](std::size_t i) {
      if (old != nullptr) {
        if (i < old->size() && old->entities()[i].get() == refs[i].get()) {
          next = i + 1;
          return false;
        }
        // Handles are unique in a store: a slot that held the same handle
        // held the entity's earlier record.
        const auto& then = old->handles();
        if (misses < kMaxMisses) {
          for (std::size_t j = next; j < then.size(); ++j) {
            if (then[j] == handles[i]) {
              next = j + 1;
              return old->entities()[j].get() != refs[i].get();
            }
          }
          ++misses;
        }
      }
      return before == nullptr || before->get(Handle(handles[i])).get() != refs[i].get();
    };
    changed.clear();
    for (std::size_t i = 0; i < refs.size(); ++i) {
      if (is_changed(i)) changed.push_back(static_cast<std::uint32_t>(i));
    }
    for (std::size_t n = 0; n < changed.size(); ++n) {
      // A command that changed many entities wrote records no cache holds:
      // the ones a few on are asked for while this one is checked.
      if (n + kAhead < changed.size()) prefetch_record(refs[changed[n + kAhead]].get());
      const Entity& e = *refs[changed[n]];
      Check c;
      FieldWalker<Check> walk(c);
      walk.record(e.common);
      if (c.ok()) walk.kind(e.kind);
      if (!c.ok()) return e.handle;
      if (!bounds || (c.largest() <= kModest && boxed_by_own_numbers(e.kind))) continue;
      if (box_is_infinite(bounds(e))) return e.handle;
    }
  }
  return std::nullopt;
}

}  // namespace kavrel::doc::finite
