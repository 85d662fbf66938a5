// What the drawing commands share: results, adding entities, the scripted
// point cap and the remembered circle radius.
#include <cmath>
#include <string>

#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/draw/draw.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "geom/curve.hpp"

namespace kavrel::commands::draw {

// Wraps new handles as JSON, builds flat circles and lines, and reads or stores the values that
// drawing commands have in common. The free functions keep no state of their own: what must
// outlast a command, such as CIRCLERAD, sits in the header of the session's active drawing.
// Failures travel back as the error side of std::expected, so callers pass them on unchanged.
// StartDrawing alone holds state, and its remember has to run before restore can have an effect.
JsonValue added(doc::Handle h) { return JsonObject::ordered({{"handle", h.hex()}}); }

JsonValue added_all(std::span<const doc::Handle> hs) {
  JsonArray items;
  items.reserve(hs.size());
  for (const doc::Handle h : hs) items.emplace_back(h.hex());
  return JsonObject::ordered({{"handles", std::move(items)}});
}

[[nodiscard]] std::expected<doc::Handle, EngineError> add(Session& s, doc::EntityKind kind) {
  return s.add_entity(std::move(kind));
}

doc::EntityKind circle_kind(geom::Vec2 c, double r) { return doc::Circle{{c.x, c.y, 0}, std::abs(r)}; }

doc::EntityKind line_kind(geom::Vec2 a, geom::Vec2 b) { return doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}; }

std::expected<geom::Circle, EngineError> circle_through(std::string_view id, const JsonValue& params, geom::Vec2 p1,
                                                        geom::Vec2 p2) {
  const auto p3 = point_param(params, "p3");
  // Without p3 the two points span a diameter: (0,0) and (4,0) give centre (2,0) and radius 2.
  if (!p3) return geom::Circle{(p1 + p2) / 2, p1.dist(p2) / 2};
  const auto circle = geom::Circle::from_3_points(p1, p2, *p3);
  if (!circle) return std::unexpected(bad(id, "points are collinear"));
  return *circle;
}

[[nodiscard]] std::expected<const JsonArray*, EngineError> capped_array(std::string_view id, const JsonValue& params,
                                                                        std::string_view key) {
  const JsonValue* v = params.find(key);
  // A null pointer is a success here, so callers must test both the expected and the pointer it
  // holds.
  if (v == nullptr || !v->is_array()) return nullptr;
  // Exactly kMaxPoints entries still pass. The message spells the number out, so it has to change
  // together with the constant.
  if (v->if_array()->size() > kMaxPoints) {
    return std::unexpected(bad(id, "`" + std::string(key) + "` holds more than 20000 points"));
  }
  return v->if_array();
}

std::optional<double> circlerad(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::nullopt;
  const doc::HVal* v = d->header->get("CIRCLERAD");
  if (v == nullptr) return std::nullopt;
  // Stays empty for a value of any other type, which the last check then turns into "no default".
  std::optional<double> x;
  if (const auto* i = v->if_int()) x = static_cast<double>(*i);
  if (const auto* r = v->if_real()) x = *r;
  if (const auto* t = v->if_str()) x = parse_real(trim_white_space(*t));
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return x;
}

[[nodiscard]] std::expected<void, EngineError> set_circlerad(Session& s, double r) {
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  (*d)->header.mut().set("CIRCLERAD", doc::HVal::from_real(r));
  return {};
}

Accept accept_point_enter() {
  Accept a;
  a.point = true;
  a.enter = true;
  return a;
}

Accept accept_point_number_enter() {
  Accept a = accept_point_enter();
  a.number = true;
  return a;
}

Accept accept_number_enter() {
  Accept a;
  a.number = true;
  a.enter = true;
  return a;
}

void StartDrawing::remember(const Session& s) {
  if (const DocState* st = s.state()) {
    drawing_ = st->drawing;
    uid_ = st->uid;
  }
}

void StartDrawing::restore(Session& s) const {
  if (!drawing_) return;
  // Looks the document up by uid because another one may be active by now; if none is found,
  // nothing is put back.
  if (DocState* st = s.document_by_uid(uid_)) st->drawing = drawing_;
}

EngineError need_point() { return EngineError::message("Point or option keyword required."); }

}  // namespace kavrel::commands::draw
