// DONUT: filled rings and discs, each a closed polyline of two half-circle
// arcs whose constant width covers the ring. DONUTID and DONUTOD remember
// the diameters of the interactive form.
//
// Call flow: inside diameter ─► outside diameter ─► { centre ─► add }* ─► Enter
#include <cmath>
#include <string>

#include "base/number.hpp"
#include "commands/draw/draw.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::commands::draw {

namespace {

using geom::Vec2;

// Builds donuts from two diameters and a centre, for the interactive machine and the JSON form
// alike. Both forms, and the preview, go through one geometry helper, so equal diameters give
// equal shapes. The machine takes its defaults from the drawing's header and writes the used
// diameters back after an add; the JSON form neither reads nor writes them.
doc::EntityKind donut_kind(Vec2 c, double inside, double outside) {
  // The polyline runs midway between the two edges, at half the mean of both radii's sum:
  // diameters 0.5 and 1 give r = 1.5 / 4 = 0.375.
  const double r = (std::abs(inside) + std::abs(outside)) / 4;
  doc::LwPolyline p;
  // A bulge of 1 is a half circle, since tan(180° / 4) = 1; closing the polyline supplies the
  // second half.
  p.vertices = {geom::PolyVertex{{c.x - r, c.y}, 1, 0, 0}, geom::PolyVertex{{c.x + r, c.y}, 1, 0, 0}};
  p.closed = true;
  // For 0.5 and 1 the width is 0.25, covering radii 0.25 to 0.5. The absolute values make the
  // order and signs of the diameters irrelevant, and an inside of 0 fills the disc.
  p.const_width = std::abs(std::abs(outside) - std::abs(inside)) / 2;
  return p;
}

double header_or(const Session& s, std::string_view name, double def) {
  const doc::Drawing* d = s.drawing();
  return d != nullptr ? d->header->f64(name, def) : def;
}

// The two optionals are the machine's whole state: whichever is still empty decides what is asked.
// They are never cleared, so later centres reuse the same diameters.
class DonutM final : public Interactive {
 public:
  std::string name() const override { return "DONUT"; }

  Prompt prompt(const Session& s) const override {
    if (!inside_) {
      return Prompt::ask("Specify inside diameter of donut", accept_number_enter())
          .with_default(fmt_fixed(header_or(s, "DONUTID", 0.5), 4));
    }
    if (!outside_) {
      return Prompt::ask("Specify outside diameter of donut", accept_number_enter())
          .with_default(fmt_fixed(header_or(s, "DONUTOD", 1.0), 4));
    }
    return Prompt::ask("Specify center of donut", accept_point_enter());
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (!inside_ || !outside_) {
      std::optional<double>& slot = inside_ ? outside_ : inside_;
      if (in.is<Input::Enter>()) {
        // Enter takes the header value at full precision, while the prompt shows it with four
        // decimals.
        slot = inside_ ? header_or(s, "DONUTOD", 1.0) : header_or(s, "DONUTID", 0.5);
        return Step::Continue;
      }
      const auto* t = in.as<Input::Text>();
      if (t == nullptr) return Step::Continue;
      const auto v = units::parse_distance(t->text);
      // The slot stays empty on this error, so the same diameter is still the one wanted.
      if (!v) return std::unexpected(EngineError::message("Requires a distance."));
      slot = *v;
      return Step::Continue;
    }
    if (in.is<Input::Enter>()) return Step::Done;
    const auto* pt = in.as<Input::Point>();
    if (pt == nullptr) return Step::Continue;
    auto h = add(s, donut_kind(pt->p, *inside_, *outside_));
    if (!h) return std::unexpected(h.error());
    // Reached only after a successful add, so ending the command before placing a donut leaves the
    // remembered diameters alone.
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    doc::Header& hd = (*d)->header.mut();
    hd.set("DONUTID", doc::HVal::from_real(*inside_));
    hd.set("DONUTOD", doc::HVal::from_real(*outside_));
    return Step::Continue;
  }

  std::vector<doc::EntityKind> preview(const Session&, Vec2 cursor) const override {
    if (!inside_ || !outside_) return {};
    return {donut_kind(cursor, *inside_, *outside_)};
  }

 private:
  std::optional<double> inside_;
  std::optional<double> outside_;
};

}  // namespace

MachinePtr make_donut(const Session&) { return std::make_unique<DonutM>(); }

Run run_donut(Session& s, const JsonValue& params) {
  constexpr std::string_view id = "donut";
  auto c = point_req(id, params, "center");
  if (!c) return std::unexpected(c.error());
  auto in = size_param(id, params, "inside", /*allow_zero=*/true);
  if (!in) return std::unexpected(in.error());
  auto out = size_param(id, params, "outside", /*allow_zero=*/false);
  if (!out) return std::unexpected(out.error());
  const double inside = in->value_or(0.5);
  const double outside = out->value_or(1.0);
  // Compared after the defaults are filled in: an `inside` of 2 without `outside` is refused
  // against 1.0.
  if (inside > outside) return std::unexpected(bad(id, "`inside` must not be larger than `outside`"));
  auto h = add(s, donut_kind(*c, inside, outside));
  if (!h) return std::unexpected(h.error());
  return added(*h);
}

}  // namespace kavrel::commands::draw
