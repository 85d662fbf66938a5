// 3DPOLY: a three-dimensional polyline of straight segments. The machine
// writes its entity from the second point on and rewrites that same entity
// after every point, Undo or Close; the JSON form takes a z per point.
//
// Call flow: start point ─► { endpoint ─► sync }* ─► Enter | Close
#include <cmath>

#include "commands/draw/draw.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::draw {

namespace {

using geom::Vec2;

class Poly3dM final : public Interactive {
 public:
  std::string name() const override { return "3DPOLY"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    start_.remember(s);
    return Step::Continue;
  }

  Prompt prompt(const Session&) const override {
    if (points_.empty()) return Prompt::ask("Specify start point of polyline", accept_point_enter());
    Prompt p = Prompt::ask("Specify endpoint of line", accept_point_enter());
    p.base = points_.back();
    if (points_.size() >= 3) return std::move(p).kw({"Close", "Undo"});
    return std::move(p).kw({"Undo"});
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Enter>()) {
      // Everything taken back: the drawing is the one the command found.
      if (!handle_) start_.restore(s);
      return Step::Done;
    }
    if (const auto* pt = in.as<Input::Point>()) {
      if ((!points_.empty() && points_.back().dist(pt->p) <= 1e-12) || points_.size() >= kMaxPoints) {
        return Step::Continue;
      }
      points_.push_back(pt->p);
      if (auto ok = sync(s, /*closed=*/false); !ok) return std::unexpected(ok.error());
      return Step::Continue;
    }
    const auto* k = in.as<Input::Keyword>();
    if (k == nullptr) return Step::Continue;
    if (k->word == "Undo") {
      if (!points_.empty()) points_.pop_back();
      if (auto ok = sync(s, /*closed=*/false); !ok) return std::unexpected(ok.error());
      return Step::Continue;
    }
    if (k->word == "Close") {
      if (auto ok = sync(s, /*closed=*/true); !ok) return std::unexpected(ok.error());
      if (!handle_) start_.restore(s);
      return Step::Done;
    }
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session&, Vec2 cursor) const override {
    if (points_.empty()) return {};
    return {line_kind(points_.back(), cursor)};
  }

 private:
  // Brings the drawing in line with the points: adds the polyline at two
  // points, rewrites it after, removes it again below two.
  [[nodiscard]] std::expected<void, EngineError> sync(Session& s, bool closed) {
    doc::Polyline3d poly;
    for (const Vec2 p : points_) poly.points.push_back({p.x, p.y, 0});
    poly.closed = closed;
    if (handle_) {
      auto d = s.doc_mut();
      if (!d) return std::unexpected(d.error());
      if (points_.size() < 2) {
        (void)(*d)->remove_entity(*handle_);
        handle_.reset();
        return {};
      }
      auto ok = (*d)->modify_entity(*handle_, [&](doc::Entity& e) { e.kind = std::move(poly); });
      if (!ok) return std::unexpected(EngineError::message(ok.error().display()));
      return {};
    }
    if (points_.size() < 2) return {};
    auto h = add(s, std::move(poly));
    if (!h) return std::unexpected(h.error());
    handle_ = *h;
    return {};
  }

  StartDrawing start_;
  std::optional<doc::Handle> handle_;
  std::vector<Vec2> points_;
};

}  // namespace

MachinePtr make_3dpoly(const Session&) { return std::make_unique<Poly3dM>(); }

Run run_3dpoly(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "3dpoly";
  const auto refuse = [&] { return std::unexpected(bad(id, "`points` needs 2 or more [x,y,z] points")); };
  const JsonValue* v = params.is_object() ? params.find("points") : nullptr;
  if (v == nullptr || !v->is_array()) return refuse();
  doc::Polyline3d poly;
  for (const JsonValue& el : *v->if_array()) {
    const JsonArray* a = el.if_array();
    if (a == nullptr || a->size() < 2 || !(*a)[0].is_number() || !(*a)[1].is_number()) continue;
    const double x = (*a)[0].if_number()->as_f64();
    const double y = (*a)[1].if_number()->as_f64();
    const double z = a->size() >= 3 && (*a)[2].is_number() ? (*a)[2].if_number()->as_f64() : 0.0;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) continue;
    poly.points.push_back({x, y, z});
    if (poly.points.size() > kMaxPoints) return refuse();
  }
  if (poly.points.size() < 2) return refuse();
  poly.closed = bool_or(params, "closed", false);
  auto h = add(s, std::move(poly));
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

}  // namespace kavrel::commands::draw
