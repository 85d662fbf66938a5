// The property record of an entity (common properties, kind data, measured
// values) and PROPERTIES, which lists the records of the targets or, with
// nothing to describe, the settings new objects get.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "base/json.hpp"
#include "doc/anno.hpp"
#include "doc/entity_json.hpp"
#include "doc/extents.hpp"
#include "engine/cmd/props/props.hpp"
#include "engine/session.hpp"
#include "geom/curve.hpp"

namespace kavrel::engine::props {

namespace {

// 180 divided by pi; pi/2 radians times this gives 90 degrees.
constexpr double kDegPerRad = 57.29577951308232;

// JSON has no notation for infinity or NaN, so such values are written as null.
JsonValue finite_or_null(double v) { return std::isfinite(v) ? JsonValue(v) : JsonValue(nullptr); }

// Keeps the low 16 bits by way of unsigned types: 65541 gives 5, and -3 gives 65533, which turns
// back into -3 when the caller casts it to int16.
std::uint16_t low_bits16(std::int64_t v) noexcept { return static_cast<std::uint16_t>(static_cast<std::uint64_t>(v)); }

// The header variable's real view, else the fallback (also for points and
// non-finite values).
double header_real(const doc::Header& h, std::string_view name, double fallback) {
  const doc::HVal* v = h.get(name);
  if (v == nullptr) return fallback;
  const auto r = v->as_f64();
  return r && std::isfinite(*r) ? *r : fallback;
}

// A variable that is missing or does not hold a string gives the fallback.
std::string header_text(const doc::Header& h, std::string_view name, std::string_view fallback) {
  const doc::HVal* v = h.get(name);
  return v != nullptr && v->if_str() != nullptr ? *v->if_str() : std::string(fallback);
}

JsonValue current_settings(const doc::Drawing& d) {
  const doc::Header& h = *d.header;
  doc::Color color = doc::Color::by_layer();
  if (const doc::HVal* v = h.get("CECOLOR")) {
    // A missing number counts as 256, which matches neither test below and so leaves ByLayer. 0
    // gives ByBlock and 1 to 255 an index.
    const std::uint16_t c = low_bits16(v->as_i64().value_or(256));
    if (c == 0) color = doc::Color::by_block();
    if (c >= 1 && c <= 255) color = doc::Color::from_index(static_cast<std::uint8_t>(c));
  }
  doc::Lineweight lw = doc::Lineweight::by_layer();
  if (const doc::HVal* v = h.get("CELWEIGHT")) {
    if (const auto i = v->as_i64()) {
      // The signed cast restores the negative codes: -3 is the default weight and -2 ByBlock.
      // Values from 0 to 211 are hundredths of a millimetre, so 25 means 0.25 mm; the rest, -1
      // included, keep ByLayer.
      const auto w = static_cast<std::int16_t>(low_bits16(*i));
      if (w == -3) lw = doc::Lineweight::default_weight();
      if (w == -2) lw = doc::Lineweight::by_block();
      if (w >= 0 && w <= 211) lw = doc::Lineweight::mm100(static_cast<std::uint16_t>(w));
    }
  }
  return JsonValue(JsonObject{
      {"selection", "No selection"},
      {"color", color.name()},
      {"layer", header_text(h, "CLAYER", "0")},
      {"linetype", header_text(h, "CELTYPE", "ByLayer")},
      {"linetypeScale", header_real(h, "CELTSCALE", 1.0)},
      {"lineweight", lw.name()},
      {"textStyle", header_text(h, "TEXTSTYLE", "Standard")},
      {"dimStyle", header_text(h, "DIMSTYLE", "Standard")},
      {"textHeight", header_real(h, "TEXTSIZE", 0.2)},
  });
}

bool shows_annotative(doc::KindId id) {
  using doc::KindId;
  return id == KindId::Text || id == KindId::MText || id == KindId::Insert || id == KindId::Dimension ||
         id == KindId::MLeader || id == KindId::Hatch;
}

// Adds values derived from the geometry, measured in the XY plane; kinds without a branch here get
// none.
void add_measures(const doc::EntityKind& kind, JsonObject& rec) {
  if (const auto* l = kind.get_if<doc::Line>()) {
    const double dx = l->b.x - l->a.x;
    const double dy = l->b.y - l->a.y;
    rec.set("length", finite_or_null(std::hypot(dx, dy)));
    // `atan2` gives -pi/2 for a line pointing straight down; normalising turns that into 3*pi/2,
    // reported as 270 degrees.
    rec.set("angle", finite_or_null(norm_angle(std::atan2(dy, dx)) * kDegPerRad));
  } else if (const auto* c = kind.get_if<doc::Circle>()) {
    rec.set("diameter", finite_or_null(2 * c->radius));
    rec.set("circumference", finite_or_null(2 * std::numbers::pi * c->radius));
    rec.set("area", finite_or_null(std::numbers::pi * c->radius * c->radius));
  } else if (const auto* a = kind.get_if<doc::Arc>()) {
    // The sweep runs counter-clockwise from start to end, and normalising carries it across zero:
    // from 350 to 10 degrees gives 20.
    const double raw = norm_angle(a->end - a->start);
    // Equal start and end angles give a sweep of 0, which stands for a full circle. The tolerance
    // also catches ends that differ by rounding.
    const bool full = raw <= 1e-9;
    rec.set("arcLength", finite_or_null(a->radius * (full ? 2 * std::numbers::pi : raw)));
    rec.set("totalAngle", finite_or_null(full ? 360.0 : raw * kDegPerRad));
  } else if (const auto* p = kind.get_if<doc::LwPolyline>()) {
    const geom::Polyline poly{p->vertices, p->closed};
    rec.set("length", finite_or_null(poly.len()));
    // The sign of the area depends on the drawing direction, so the absolute value is reported. An
    // open polyline encloses nothing and gets no area.
    if (p->closed) rec.set("area", finite_or_null(std::abs(poly.area())));
  }
}

}  // namespace

// Brings an angle in radians into the range from 0 up to but not including 2*pi; a non-finite
// angle gives 0.
double norm_angle(double a) noexcept {
  if (!std::isfinite(a)) return 0;
  constexpr double tau = 2 * std::numbers::pi;
  double r = std::fmod(a, tau);
  if (r < 0) r += tau;
  // Adding tau to a tiny negative remainder, such as -1e-20, rounds to tau itself, which would
  // fall outside the range.
  return r >= tau ? 0 : r;
}

// A percentage is returned as a number and the other kinds by name, so callers must expect either
// JSON type.
JsonValue transparency_value(doc::Transparency t) {
  if (t.kind() == doc::Transparency::Kind::Percent) return JsonValue(static_cast<std::uint64_t>(t.value()));
  return JsonValue(t.name());
}

JsonValue entity_props(const doc::Drawing& drawing, const doc::Entity& e) {
  JsonObject rec{
      {"handle", e.handle.hex()},
      {"type", std::string(e.kind.type_name())},
      {"layer", e.common.layer},
      {"color", e.common.color.name()},
      {"linetype", e.common.linetype},
      {"lineweight", e.common.lineweight.name()},
      {"ltscale", finite_or_null(e.common.ltscale)},
      {"transparency", transparency_value(e.common.transparency)},
      {"visible", e.common.visible},
  };
  if (shows_annotative(e.kind.id())) {
    JsonArray names;
    for (const doc::AnnoScale& sc : e.common.anno_scales()) names.emplace_back(sc.name);
    // Read before the next line moves `names` away.
    rec.set("annotative", !names.empty());
    rec.set("annotativeScales", JsonValue(std::move(names)));
  }
  JsonValue geometry = doc::serialize(e.kind);
  // A kind that does not serialize to an object ends the record here, without geometry, bounds or
  // measures.
  if (!geometry.is_object()) return JsonValue(std::move(rec));
  rec.set("geometry", std::move(geometry));
  const geom::Bounds2 b = doc::extents::entity_bounds(drawing, e, 0);
  // Empty bounds have their minimum above their maximum and are left out; NaN fails the
  // comparisons and is left out too.
  if (b.min.x <= b.max.x && b.min.y <= b.max.y) {
    rec.set("bounds", JsonValue(JsonArray{JsonValue(JsonArray{finite_or_null(b.min.x), finite_or_null(b.min.y)}),
                                          JsonValue(JsonArray{finite_or_null(b.max.x), finite_or_null(b.max.y)})}));
  }
  add_measures(e.kind, rec);
  return JsonValue(std::move(rec));
}

std::expected<JsonValue, EngineError> run_get(Session& s, const JsonValue& params) {
  auto targets = cmd::targets(s, params);
  if (!targets) return std::unexpected(targets.error());
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  if (targets->empty()) return current_settings(*d);
  JsonArray objects;
  objects.reserve(targets->size());
  for (const doc::Handle h : *targets) {
    // Handles without an entity are passed over, so "count" can be lower than the number of
    // targets.
    if (const doc::EntityRef e = d->entity(h)) objects.push_back(entity_props(*d, *e));
  }
  // Set one by one: an initializer list would copy every record.
  JsonObject out;
  // The size has to be read before the array is moved on the next line.
  out.set("count", static_cast<std::uint64_t>(objects.size()));
  out.set("objects", JsonValue(std::move(objects)));
  return JsonValue(std::move(out));
}

// [SECTION] Shared helpers

std::unexpected<EngineError> refuse(std::string_view id, std::string message) { return std::unexpected(cmd::bad(id, message)); }

std::string quoted(std::string_view name) { return "`" + std::string(name) + "`"; }

// On success the pointer is never null, so callers can dereference it after testing the result.
std::expected<const doc::Drawing*, EngineError> drawing_of(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  return d;
}

// Replaces the whole drawing with a finished copy. If the session refuses write access, the error
// is returned and the drawing stays as it was.
std::expected<void, EngineError> commit(Session& s, doc::Drawing next) {
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  **d = std::move(next);
  return {};
}

}  // namespace kavrel::engine::props
