// PAN in its scripted and typed forms and its four fixed steps, the
// regeneration commands, placing and reading the view, and the switch between
// the Model tab and the layouts.
#include "commands/view/machines.hpp"
#include "base/json.hpp"
#include "commands/table/cells/cells.hpp"
#include "commands/view/view.hpp"

#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "engine/view.hpp"

namespace kavrel::commands::view {

namespace {

// Moves, places and reports the current view, rebuilds the display, and switches between the Model
// tab and a layout. Every pan, whether it comes from parameters, a fixed quarter step or the typed
// machine, works out a new centre and hands it to move_to, which keeps the height. The typed
// machine collects two points, packs them as JSON with this helper and calls run_pan, so both
// forms share one calculation. A layout switch stores a starting view only for a sheet that has
// none yet.
JsonValue point_json(geom::Vec2 p) { return JsonValue(JsonArray{coord_json(p.x), coord_json(p.y)}); }

// The current view moved to a new centre; the replaced view goes onto the
// zoom history, so ZOOM Previous takes a pan back. Only the camera moves:
// the revision stays, so no display list is rebuilt.
void move_to(Session& s, geom::Vec2 center) {
  // value() throws when there is no document, so both callers check has_document() first.
  DocState& d = *s.state_mut().value();
  d.set_view(View{center, d.view().height});
}

}  // namespace

// Takes the first form it finds, in the order `center`, `delta`, then `from` with `to`, and
// ignores the rest. Only the last form reports a missing point as an error.
std::expected<JsonValue, EngineError> run_pan(Session& session, const JsonValue& params) {
  if (!session.has_document()) return std::unexpected(EngineError::no_document());
  const View v = session.state()->view();
  if (params.is_object()) {
    if (const auto c = commands::point_param(params, "center")) {
      move_to(session, *c);
      return JsonValue(nullptr);
    }
    if (const auto delta = commands::point_param(params, "delta")) {
      // The centre moves against the displacement so that the drawing follows it: centre (10, 5)
      // with delta (3, 1) becomes (7, 4).
      move_to(session, v.center - *delta);
      return JsonValue(nullptr);
    }
  }
  auto from = commands::point_req("pan", params, "from");
  if (!from) return std::unexpected(from.error());
  auto to = commands::point_req("pan", params, "to");
  if (!to) return std::unexpected(to.error());
  move_to(session, v.center - (*to - *from));
  return JsonValue(nullptr);
}

namespace {

enum class Dir : std::uint8_t { Left, Right, Up, Down };

// The direction is that of the centre, so Left shows more of what lies to the left and the drawing
// slides right on the canvas.
template <Dir D>
std::expected<JsonValue, EngineError> pan_step(Session& session, const JsonValue& /*params*/) {
  if (!session.has_document()) return std::unexpected(EngineError::no_document());
  const View v = session.state()->view();
  // A view carries only a height, so the width follows from the canvas proportions: 1600 x 800
  // pixels at height 100 show a width of 200, and Left or Right then moves by 50. The lower bound
  // of 1 prevents a division by zero on a canvas without height.
  const double width =
      static_cast<double>(session.canvas_width) * v.height / std::max(static_cast<double>(session.canvas_height), 1.0);
  geom::Vec2 c = v.center;
  switch (D) {
    case Dir::Left:
      c.x -= width / 4;
      break;
    case Dir::Right:
      c.x += width / 4;
      break;
    case Dir::Up:
      c.y += v.height / 4;
      break;
    case Dir::Down:
      c.y -= v.height / 4;
      break;
  }
  move_to(session, c);
  return JsonValue(nullptr);
}

}  // namespace

std::expected<JsonValue, EngineError> run_pan_left(Session& s, const JsonValue& p) { return pan_step<Dir::Left>(s, p); }
std::expected<JsonValue, EngineError> run_pan_right(Session& s, const JsonValue& p) { return pan_step<Dir::Right>(s, p); }
std::expected<JsonValue, EngineError> run_pan_up(Session& s, const JsonValue& p) { return pan_step<Dir::Up>(s, p); }
std::expected<JsonValue, EngineError> run_pan_down(Session& s, const JsonValue& p) { return pan_step<Dir::Down>(s, p); }

// `name` is read only when the key `names` is absent; a `names` that is neither text nor array
// gives an empty list.
std::vector<std::string> name_patterns(const JsonValue& params, std::size_t most) {
  std::vector<std::string> out;
  if (!params.is_object()) return out;
  const JsonValue* v = params.find("names");
  if (v == nullptr) v = params.find("name");
  if (v == nullptr) return out;
  const auto add = [&](std::string_view piece) {
    const std::string_view p = trim_white_space(piece);
    // The limit counts kept pieces, so blank ones do not use it up: "A, ,B" with a limit of 2
    // gives A and B.
    if (!p.empty() && out.size() < most) out.emplace_back(p);
  };
  if (const std::string* s = v->if_string()) {
    std::string_view text = *s;
    while (out.size() < most) {
      const auto comma = text.find(',');
      add(text.substr(0, comma));
      // Must come before remove_prefix: npos + 1 wraps to 0, which would leave the text as it is
      // and add the last piece again.
      if (comma == std::string_view::npos) break;
      text.remove_prefix(comma + 1);
    }
  } else if (const JsonArray* a = v->if_array()) {
    // Array items are taken whole, so a comma inside one stays part of the pattern; items that are
    // not text are skipped.
    for (const JsonValue& item : *a) {
      if (const std::string* s = item.if_string()) add(*s);
    }
  }
  return out;
}

std::expected<JsonValue, EngineError> run_regen(Session& session, const JsonValue& /*params*/) {
  if (!session.has_document()) return std::unexpected(EngineError::no_document());
  // Formulas are brought up to date first; a table that cannot be stored
  // (on a locked layer, say) keeps its texts and does not stop the redraw.
  (void)commands::table::cells::recalc(session, std::nullopt);
  session.touch();
  return JsonValue(JsonObject{{"message", "Regenerating model."}});
}

std::expected<JsonValue, EngineError> run_regenall(Session& session, const JsonValue& /*params*/) {
  session.touch();
  return JsonValue(JsonObject{{"message", "Regenerating all viewports."}});
}

// Repaints from the lists the canvas holds; REGEN is what rebuilds them.
std::expected<JsonValue, EngineError> run_redraw(Session& /*session*/, const JsonValue& /*params*/) {
  return JsonValue(nullptr);
}

std::expected<JsonValue, EngineError> run_view_set(Session& session, const JsonValue& params) {
  auto center = commands::point_req("view.set", params, "center");
  if (!center) return std::unexpected(center.error());
  auto height = commands::f64_req("view.set", params, "height");
  if (!height) return std::unexpected(height.error());
  // The negated comparison also refuses NaN, which a plain `<= 0` test would let through.
  if (!(*height > 0)) return std::unexpected(commands::bad("view.set", "height must be positive"));
  auto s = session.state_mut();
  if (!s) return std::unexpected(s.error());
  (*s)->set_view(View{*center, *height});
  return JsonValue(nullptr);
}

std::expected<JsonValue, EngineError> run_view_get(Session& session, const JsonValue& /*params*/) {
  const DocState* d = session.state();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const View v = d->view();
  return JsonValue(JsonObject{{"center", point_json(v.center)},
                              {"height", coord_json(v.height)},
                              {"viewportPx", JsonArray{JsonValue(session.canvas_width),
                                                       JsonValue(session.canvas_height)}}});
}

std::expected<JsonValue, EngineError> run_layout_set(Session& session, const JsonValue& params) {
  const std::string_view name = commands::str_param(params, "name").value_or("Model");
  auto s = session.state_mut();
  if (!s) return std::unexpected(s.error());
  DocState& d = **s;
  std::optional<std::string> target;
  if (!ascii_iequals(name, "Model")) {
    const doc::Layout* layout = d.drawing->layout(name);
    // Returns before the state is changed, so an unknown name leaves the tab, viewport and
    // selection as they were.
    if (layout == nullptr) return std::unexpected(commands::bad("layout.set", "no layout `" + std::string(name) + "`"));
    // Takes the layout's own name rather than the caller's text, because it is the key for the
    // stored view and the second lookup below.
    target = layout->name;
  }
  // An empty target stands for the Model tab.
  d.layout = target;
  d.active_vp.reset();
  d.selection.clear();
  if (target && d.stored_view(doc::Space::paper(*target)) == nullptr) {
    const doc::PageSetup& p = d.drawing->layout(*target)->page_setup;
    // Landscape swaps the sheet's sides: 210 x 297 mm lies 297 across and 210 up.
    const double across = p.landscape ? p.height_mm : p.width_mm;
    const double up = p.landscape ? p.width_mm : p.height_mm;
    const doc::HVal* m = d.drawing->header->get("MEASUREMENT");
    // Page sizes are in millimetres; they stay so only when MEASUREMENT is the integer 1, and a
    // missing or different value converts them to inches.
    const double k = (m != nullptr && m->if_int() != nullptr && *m->if_int() == 1) ? 1.0 : 1.0 / 25.4;
    // Centres the sheet, taking its lower left corner as the origin, and adds 15 % to the height
    // as a margin. The landscape sheet above, in millimetres, gives centre (148.5, 105) and height
    // 241.5.
    const View first{{across * k / 2, up * k / 2}, up * k * 1.15};
    if (usable_view(first)) d.store_view(doc::Space::paper(*target), first);
  }
  // The canvas's list is stamped with the layout shown: no revision needed.
  return JsonValue(nullptr);
}

// [SECTION] The PAN machine

namespace {

// base_ is the machine's whole state: empty while the first point is awaited, set while the second
// is.
class PanM final : public Interactive {
 public:
  std::string name() const override { return "PAN"; }

  Prompt prompt(const Session& /*session*/) const override {
    Accept a;
    a.point = true;
    a.enter = true;
    if (!base_) {
      return Prompt::ask("Specify base point or displacement (drag with the middle mouse button for realtime pan)", a);
    }
    Prompt p = Prompt::ask("Specify second point", a);
    p.base = base_;
    return p;
  }

  std::expected<Step, EngineError> input(Session& session, Input in) override {
    // Enter ends the command at either prompt and leaves the view unmoved, even after a base
    // point.
    if (in.is<Input::Enter>()) return Step::Done;
    const auto* p = in.as<Input::Point>();
    // Any other kind of input is ignored and the same prompt stays.
    if (p == nullptr) return Step::Continue;
    if (!base_) {
      base_ = p->p;
      return Step::Continue;
    }
    // Without `center` or `delta` in the object, run_pan goes on to its from/to form.
    auto r = run_pan(session, JsonValue(JsonObject{{"from", point_json(*base_)}, {"to", point_json(p->p)}}));
    if (!r) return std::unexpected(r.error());
    return Step::Done;
  }

 private:
  std::optional<geom::Vec2> base_;
};

}  // namespace

MachineResult make_pan(const Session&) { return std::make_unique<PanM>(); }

// JSON has no number for NaN or infinity, hence the null.
JsonValue coord_json(double v) { return std::isfinite(v) ? JsonValue(v) : JsonValue(nullptr); }

}  // namespace kavrel::commands::view
