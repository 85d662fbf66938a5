// Kind names, equality of entities, and the one place the payload boxes are
// compiled.
#include "doc/entity.hpp"

#include <array>

#include "base/utf8.hpp"
#include "doc/box_impl.hpp"
#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/mline.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "geom/spline.hpp"

namespace kavrel::doc {

// Returns the trimmed value of the first tag with code 2, but for these two record types only.
// Another type, or a record without such a tag, gives an empty string, so a caller cannot tell the
// two cases apart. The result is a string of its own and does not refer back into u.
std::string kept_dimension_block(const Unknown& u) {
  if (u.dxf_type != "ARC_DIMENSION" && u.dxf_type != "LARGE_RADIAL_DIMENSION") return {};
  for (const RawTag& t : u.tags) {
    if (t.code == 2) return std::string(trim_white_space(t.value));
  }
  return {};
}

// One line is needed for each payload that EntityVariant holds in a Box. Other translation units
// see only box.hpp and link against the members compiled here, so a newly boxed kind that is not
// listed fails at link time.
template class Box<Ellipse>;
template class Box<Spline>;
template class Box<Helix>;
template class Box<Text>;
template class Box<MText>;
template class Box<Attrib>;
template class Box<Insert>;
template class Box<Dimension>;
template class Box<MLine>;
template class Box<Leader>;
template class Box<MLeader>;
template class Box<Hatch>;
template class Box<Solid>;
template class Box<Trace>;
template class Box<Face3d>;
template class Box<Viewport>;
template class Box<Image>;
template class Box<Table>;
template class Box<Tolerance>;
template class Box<Unknown>;

// These checks tie the variant's order to KindId. Box<Ellipse> is the fifth alternative, index 4,
// and KindId::Ellipse is 4; an alternative inserted in one list alone would shift id() and each
// table indexed by it.
static_assert(std::variant_size_v<EntityVariant> == kKindCount);
static_assert(kind_of<Line> == KindId::Line && kind_of<Point> == KindId::Point && kind_of<Circle> == KindId::Circle);
static_assert(kind_of<Arc> == KindId::Arc && kind_of<Ellipse> == KindId::Ellipse);
static_assert(kind_of<LwPolyline> == KindId::LwPolyline && kind_of<Polyline3d> == KindId::Polyline3d);
static_assert(kind_of<Spline> == KindId::Spline && kind_of<Helix> == KindId::Helix);
// Every record holds the kind in place: the common small kinds fit, the rare
// larger ones (ellipses, helixes) are boxed so that they do not widen it.
static_assert(sizeof(EntityKind) <= 56);
// The common properties hold names as shared pointers, so every record of a
// large drawing stays at 112 bytes.
static_assert(sizeof(Common) <= 48 && sizeof(Entity) <= 112);
// Ray and XLine must stay distinct types: the index search stops at the first match, so an alias
// would give both the same number.
static_assert(kind_of<Ray> == KindId::Ray && kind_of<XLine> == KindId::XLine);
static_assert(kind_of<Text> == KindId::Text && kind_of<MText> == KindId::MText && kind_of<Attrib> == KindId::AttDef);
static_assert(kind_of<Insert> == KindId::Insert && kind_of<Dimension> == KindId::Dimension);
static_assert(kind_of<MLine> == KindId::MLine && kind_of<Leader> == KindId::Leader);
static_assert(kind_of<MLeader> == KindId::MLeader && kind_of<Hatch> == KindId::Hatch);
static_assert(kind_of<Solid> == KindId::Solid && kind_of<Trace> == KindId::Trace && kind_of<Face3d> == KindId::Face3d);
static_assert(kind_of<Region> == KindId::Region && kind_of<Viewport> == KindId::Viewport);
static_assert(kind_of<Image> == KindId::Image && kind_of<Wipeout> == KindId::Wipeout);
static_assert(kind_of<Table> == KindId::Table && kind_of<Tolerance> == KindId::Tolerance);
static_assert(kind_of<Unknown> == KindId::Unknown);

namespace {
// Indexed by the kind number, so the order must follow KindId: AttDef is 13 and reads "Attribute
// Definition". A missing entry at the end would still compile, as an empty name.
constexpr std::array<std::string_view, kKindCount> kTypeNames = {
    "Line",   "Point",     "Circle",    "Arc",      "Ellipse",   "Polyline",
    "3D Polyline", "Spline", "Helix",   "Ray",      "Xline",     "Text",
    "MText",  "Attribute Definition", "Block Reference", "Dimension", "MLine", "Leader",
    "Multileader", "Hatch", "2D Solid", "Trace",   "3D Face",   "Region",
    "Viewport", "Raster Image", "Wipeout", "Table", "Tolerance", "Proxy",
};
}  // namespace

// The index is not checked, so id must be one of the enumerators.
std::string_view EntityKind::type_name(KindId id) noexcept { return kTypeNames[static_cast<std::size_t>(id)]; }

EntityKind::EntityKind(const EntityKind&) = default;
EntityKind::EntityKind(EntityKind&&) noexcept = default;
EntityKind& EntityKind::operator=(const EntityKind&) = default;
EntityKind& EntityKind::operator=(EntityKind&&) noexcept = default;
EntityKind::~EntityKind() = default;

std::string_view EntityKind::type_name() const noexcept { return type_name(id()); }

// Going through variant() picks the comparison of std::variant, which compares the indexes and
// then the payloads. Writing a == b here would call this operator again.
bool operator==(const EntityKind& a, const EntityKind& b) { return a.variant() == b.variant(); }

// The handle is compared first because it is cheap and usually settles the matter. Two entities
// with equal geometry but different handles are unequal; compare kind alone to ask about the
// payload.
bool operator==(const Entity& a, const Entity& b) {
  return a.handle == b.handle && a.kind == b.kind && a.common == b.common;
}

}  // namespace kavrel::doc
