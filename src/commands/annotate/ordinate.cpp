// DIMORDINATE: the X or Y coordinate of a feature point, measured from the
// drawing's origin and shown at the end of a leader.
//
// Call flow of OrdinateM: feature ─► leader endpoint ─► Done (Xdatum/Ydatum,
// Text/Mtext and Angle at the leader stage)
#include <cmath>

#include "base/json.hpp"
#include "commands/annotate/annotate.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::annotate {

namespace {

// X-datum when the leader runs more up or down than sideways.
bool auto_x_type(Vec2 f, Vec2 e) { return std::fabs(e.x - f.x) < std::fabs(e.y - f.y); }

doc::Dimension ordinate_dim(const Session& s, bool x_type, Vec2 f, Vec2 e) {
  return make_dim(s, doc::DimKind{doc::DimKind::Ordinate{x_type}}, "", {0, 0}, f, e);
}

class OrdinateM final : public Interactive {
 public:
  std::string name() const override { return "DIMORDINATE"; }

  Prompt prompt(const Session&) const override {
    if (auto p = text_.prompt()) return *p;
    if (!feature_) return Prompt::ask("Specify feature location", accept_point_enter());
    Prompt p = Prompt::ask("Specify leader endpoint", accept_point_enter());
    p.base = feature_;
    if (!x_type_) return std::move(p).kw({"Xdatum", "Ydatum", "Mtext", "Text", "Angle"});
    return std::move(p).kw({"Mtext", "Text", "Angle"});
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (text_.answer(s, in)) return Step::Continue;
    if (in.is<Input::Enter>()) return Step::Cancelled;
    const auto* pt = in.as<Input::Point>();
    if (!feature_) {
      if (pt != nullptr) feature_ = pt->p;
      return Step::Continue;
    }
    if (pt != nullptr) {
      auto h = add_dim(s, build(s, pt->p));
      if (!h) return std::unexpected(h.error());
      return Step::Done;
    }
    if (const auto* k = in.as<Input::Keyword>()) {
      if (k->word == "Xdatum") {
        x_type_ = true;
      } else if (k->word == "Ydatum") {
        x_type_ = false;
      } else {
        text_.keyword(k->word);
      }
    }
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session& s, Vec2 c) const override {
    if (!feature_) return {};
    return {build(s, c)};
  }

 private:
  doc::EntityKind build(const Session& s, Vec2 e) const {
    doc::Dimension d = ordinate_dim(s, x_type_ ? *x_type_ : auto_x_type(*feature_, e), *feature_, e);
    text_.apply_to(d);
    return d;
  }

  std::optional<Vec2> feature_;
  DimText text_;
  std::optional<bool> x_type_;  // none: chosen from the leader
};

}  // namespace

MachinePtr make_ordinate(const Session&) { return std::make_unique<OrdinateM>(); }

Run run_ordinate(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "dimordinate";
  auto f = point_req(id, params, "feature");
  if (!f) return std::unexpected(f.error());
  auto e = point_req(id, params, "leader");
  if (!e) return std::unexpected(e.error());
  const JsonValue* xt = params.is_object() ? params.find("xtype") : nullptr;
  const bool x_type = xt != nullptr && xt->if_bool() != nullptr ? *xt->if_bool() : auto_x_type(*f, *e);
  auto added = add_dim(s, ordinate_dim(s, x_type, *f, *e));
  if (!added) return std::unexpected(added.error());
  return handle_result(*added);
}

}  // namespace kavrel::commands::annotate
