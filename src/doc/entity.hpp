// The entity record: one of 30 kinds with its payload, the common
// properties and the handle. The kinds form a variant in kind order, so the
// variant index is the kind number. Large payloads are boxed (deep copies,
// compared by value) to keep an entity small; include the payload's own
// header (text.hpp, dimension.hpp, hatch.hpp, ...) to read one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "doc/box.hpp"
#include "doc/common.hpp"
#include "doc/handle.hpp"
#include "doc/helix.hpp"
#include "doc/region.hpp"
#include "doc/shapes.hpp"
#include "geom/mat.hpp"

namespace kavrel::geom {
struct Spline;
}

namespace kavrel::doc {

struct Text;
struct MText;
struct Attrib;
struct Insert;
struct Dimension;
struct MLine;
struct Leader;
struct MLeader;
struct Hatch;
struct Viewport;
struct Image;
struct Table;
struct Tolerance;
using geom::Spline;

// The kind numbers; also the order in which kinds are listed.
enum class KindId : std::uint8_t {
  Line,
  Point,
  Circle,
  Arc,
  Ellipse,
  LwPolyline,
  Polyline3d,
  Spline,
  Helix,
  Ray,
  XLine,
  Text,
  MText,
  AttDef,
  Insert,
  Dimension,
  MLine,
  Leader,
  MLeader,
  Hatch,
  Solid,
  Trace,
  Face3d,
  Region,
  Viewport,
  Image,
  Wipeout,
  Table,
  Tolerance,
  Unknown,
};
inline constexpr std::size_t kKindCount = 30;

using EntityVariant =
    std::variant<Line, Point, Circle, Arc, Box<Ellipse>, LwPolyline, Polyline3d, Box<Spline>, Box<Helix>, Ray, XLine, Box<Text>,
                 Box<MText>, Box<Attrib>, Box<Insert>, Box<Dimension>, Box<MLine>, Box<Leader>, Box<MLeader>, Box<Hatch>,
                 Box<Solid>, Box<Trace>, Box<Face3d>, Region, Box<Viewport>, Box<Image>, Wipeout, Box<Table>,
                 Box<Tolerance>, Box<Unknown>>;

namespace detail {
template <class T, class V>
struct VariantIndex;
template <class T, class... Ts>
struct VariantIndex<T, std::variant<Ts...>> {
  static constexpr std::size_t find() {
    constexpr bool hits[] = {std::is_same_v<T, Ts>...};
    for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
      if (hits[i]) return i;
    }
    return sizeof...(Ts);
  }
  static constexpr std::size_t value = find();
};
template <class T>
inline constexpr bool kIsBoxed = VariantIndex<Box<T>, EntityVariant>::value < kKindCount;
}  // namespace detail

// How a payload type is held in the variant: itself or its box.
template <class T>
using Stored = std::conditional_t<detail::kIsBoxed<T>, Box<T>, T>;

// The kind number of a payload type (AttDef's payload is Attrib).
template <class T>
inline constexpr KindId kind_of = static_cast<KindId>(detail::VariantIndex<Stored<T>, EntityVariant>::value);

class EntityKind : public EntityVariant {
 public:
  // A line from the origin to the origin.
  EntityKind() = default;
  // From a payload; boxed kinds are boxed here.
  template <class T>
    requires(detail::VariantIndex<Stored<std::remove_cvref_t<T>>, EntityVariant>::value < kKindCount)
  EntityKind(T&& payload)  // NOLINT: implicit, a payload is a kind
      : EntityVariant(std::in_place_index<static_cast<std::size_t>(kind_of<std::remove_cvref_t<T>>)>,
                      std::forward<T>(payload)) {}

  // Out of line: copying or moving visits every kind, and each translation
  // unit that copies an entity would otherwise compile that visit again.
  EntityKind(const EntityKind&);
  EntityKind(EntityKind&&) noexcept;
  EntityKind& operator=(const EntityKind&);
  EntityKind& operator=(EntityKind&&) noexcept;
  ~EntityKind();

  KindId id() const noexcept { return static_cast<KindId>(index()); }
  const EntityVariant& variant() const noexcept { return *this; }
  EntityVariant& variant() noexcept { return *this; }

  // The payload when this is that kind, else null.
  template <class T>
  const T* get_if() const noexcept {
    const auto* held = std::get_if<Stored<T>>(&variant());
    if constexpr (detail::kIsBoxed<T>) {
      return held ? held->get() : nullptr;
    } else {
      return held;
    }
  }
  template <class T>
  T* get_if() noexcept {
    return const_cast<T*>(std::as_const(*this).get_if<T>());
  }

  // The user-facing name: "Line", "Block Reference", "2D Solid", "Proxy", ...
  std::string_view type_name() const noexcept;
  static std::string_view type_name(KindId id) noexcept;

  // Applies a plane affine map to the kind's data in place (x and y of
  // stored points; z is kept). Angles come out normalised; mirrors keep arcs
  // counter-clockwise and texts readable.
  void transform(const geom::Mat3& m);

  // Same kind with equal payloads (IEEE doubles: NaN is unequal to itself).
  friend bool operator==(const EntityKind& a, const EntityKind& b);
};

struct Entity {
  EntityKind kind;
  Common common;
  Handle handle;

  friend bool operator==(const Entity& a, const Entity& b);
};

}  // namespace kavrel::doc
