// LIST (a text report per entity: kind, layer, space and handle, then the
// geometry of lines, circles, arcs, polylines and text or the JSON form of
// any other kind) and the compact entity summary programs receive.
//
// Call flow of ListM:
//   begin ─► (PICKFIRST and a selection) ─► reports ─► Done
//         └► Continue ─► { SelectPhase::feed }* ─► reports ─► Done
#include <cmath>
#include <numbers>

#include "base/json.hpp"
#include "commands/inquiry/inquiry.hpp"
#include "commands/props/props.hpp"
#include "commands/select_feed.hpp"
#include "doc/entity_json.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::inquiry {

namespace {

// Turns entities into text for people and into JSON for programs. list_text finds an entity by
// handle, writes the common heading and lets body add the geometry. The interactive command echoes
// that text line by line through echo_reports, while run_list returns it as one message.
// entity_summary and the two dxf_name functions also serve the entity queries. Nothing here
// changes an entity.
constexpr std::string_view kDxfNames[] = {
    "LINE",   "POINT",     "CIRCLE",  "ARC",     "ELLIPSE",     "LWPOLYLINE", "POLYLINE", "SPLINE",
    "HELIX",  "RAY",       "XLINE",   "TEXT",    "MTEXT",       "ATTDEF",     "INSERT",   "DIMENSION",
    "MLINE",  "LEADER",    "MULTILEADER", "HATCH", "SOLID",     "TRACE",      "3DFACE",   "REGION",
    "VIEWPORT", "IMAGE",   "WIPEOUT", "ACAD_TABLE", "TOLERANCE"};
// The table is indexed by kind id, so its order must follow KindId: id 0 gives "LINE". It is one
// entry short because unknown entities carry their own type name. A new kind stops the build here
// until its name is added, but a wrong order would not be noticed.
static_assert(std::size(kDxfNames) + 1 == doc::kKindCount);

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// atan2 gives angles from -π to π, so negative ones are raised by a full turn. The vector (0, -1)
// gives -π/2 and then 3π/2. A non-finite angle becomes 0.
double dir_of(geom::Vec2 d) {
  double a = std::atan2(d.y, d.x);
  if (!std::isfinite(a)) return 0;
  if (a < 0) a += 2 * std::numbers::pi;
  return a;
}

// Tries one kind after another and returns from the first that fits, so the JSON form at the end
// is reached just by kinds without a layout of their own.
void body(const Session& s, const doc::EntityKind& k, std::string& out) {
  auto line = [&out](std::size_t indent, const std::string& text) {
    // The line break goes in front of the text, because list_text ends its heading without one.
    // The finished report therefore has no trailing break.
    out += '\n';
    out += blanks(indent);
    out += text;
  };
  auto xyz = [&s](double x, double y) {
    return "X=" + fmt_d(s, x) + "  Y=" + fmt_d(s, y) + "  Z=" + fmt_d(s, 0);
  };
  if (const auto* l = k.get_if<doc::Line>()) {
    const geom::Vec2 d{l->b.x - l->a.x, l->b.y - l->a.y};
    line(14, "from point, " + xyz(l->a.x, l->a.y));
    line(16, "to point, " + xyz(l->b.x, l->b.y));
    line(10, "Length = " + fmt_d(s, d.length()) + ",  Angle in XY Plane = " + fmt_a(s, dir_of(d)));
    return;
  }
  if (const auto* c = k.get_if<doc::Circle>()) {
    line(12, "center point, " + xyz(c->center.x, c->center.y));
    line(12, "radius " + fmt_d(s, c->radius));
    line(5, "circumference " + fmt_d(s, 2 * std::numbers::pi * c->radius));
    line(13, "area " + fmt_d(s, std::numbers::pi * c->radius * c->radius));
    return;
  }
  if (const auto* a = k.get_if<doc::Arc>()) {
    line(12, "center point, " + xyz(a->center.x, a->center.y));
    line(12, "radius " + fmt_d(s, a->radius));
    line(12, "start angle " + fmt_a(s, a->start));
    line(14, "end angle " + fmt_a(s, a->end));
    return;
  }
  if (const auto* p = k.get_if<doc::LwPolyline>()) {
    geom::Polyline pl;
    pl.vertices = p->vertices;
    // The flag travels with the vertices so that area() and len() work on the same shape that is
    // reported as open or closed.
    pl.closed = p->closed;
    line(12, p->closed ? "Closed" : "Open");
    line(4, "Constant width    " + fmt_d(s, p->const_width));
    if (p->closed) {
      // The absolute value is printed so that the drawing direction of the outline does not show
      // as a minus sign.
      line(13, "area   " + fmt_d(s, std::fabs(pl.area())));
      line(8, "perimeter   " + fmt_d(s, pl.len()));
    } else {
      line(11, "length   " + fmt_d(s, pl.len()));
    }
    for (const geom::PolyVertex& v : p->vertices) line(10, "at point  " + xyz(v.p.x, v.p.y));
    return;
  }
  if (const auto* t = k.get_if<doc::Text>()) {
    line(12, "Style = \"" + t->style + "\"");
    line(7, "start point, X=" + fmt_d(s, t->insert.x) + "  Y=" + fmt_d(s, t->insert.y));
    line(10, "height " + fmt_d(s, t->height));
    line(11, "text " + t->value);
    line(8, "rotation angle " + fmt_a(s, t->rotation));
    return;
  }
  std::string json;
  doc::serialize(k, json);
  // When the serializer writes nothing, no line is added and the report ends after the heading.
  if (!json.empty()) line(10, json);
}

// A handle that is no longer found gives an empty text, and echo_text prints nothing for it, so
// the other reports still appear.
void echo_reports(Session& s, std::span<const doc::Handle> handles) {
  for (const doc::Handle h : handles) echo_text(s, list_text(s, h));
}

// Interactive form of the report. It holds no state beyond the running selection, and both ways of
// choosing entities end in echo_reports.
class ListM final : public Interactive {
 public:
  std::string name() const override { return "LIST"; }
  Prompt prompt(const Session& /*s*/) const override { return phase_.prompt(); }

  std::expected<Step, EngineError> begin(Session& s) override {
    // A vector of its own, so the handles being reported stay the same whatever remember_selection
    // does to the session.
    const std::vector<doc::Handle> chosen = s.selection();
    if (s.settings.pickfirst && !chosen.empty()) {
      s.remember_selection(chosen);
      echo_reports(s, chosen);
      return Step::Done;
    }
    // Reached with pickfirst off or with nothing selected beforehand. The prompt then comes from
    // phase_ and the handles arrive through input.
    return Step::Continue;
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    Selected picked = feed_select(phase_, s, in, /*nothing=*/Step::Done);
    // An answer means that there are no handles to report from this input, so it is passed on as
    // it is. With nothing selected, that answer is Done.
    if (picked.answer) return *picked.answer;
    echo_reports(s, picked.handles);
    return Step::Done;
  }

 private:
  // Must last from one input to the next, since it gathers the selection over several of them.
  SelectPhase phase_;
};

}  // namespace

// Unknown is handled first because it has no entry in the table. Treat the returned view as
// borrowed from `kind` and do not keep it longer.
std::string_view dxf_name(const doc::EntityKind& kind) {
  if (const auto* u = kind.get_if<doc::Unknown>()) return u->dxf_type;
  return kDxfNames[static_cast<std::size_t>(kind.id())];
}

// Unlike the overload above, this one has no entity to ask, so an id past the end of the table
// gives an empty name.
std::string_view dxf_name(doc::KindId id) {
  const auto k = static_cast<std::size_t>(id);
  return k < std::size(kDxfNames) ? kDxfNames[k] : std::string_view();
}

std::string list_text(const Session& s, doc::Handle h) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return "";
  doc::EntityRef e = d->model->get(h);
  // Recorded before the search moves on to the layouts, because the loop below assigns to `e` and
  // would hide where the entity was found.
  const bool model = static_cast<bool>(e);
  if (!e) {
    for (const doc::Layout& l : *d->layouts) {
      // The assignment inside the condition is intended: the search stops at the first layout that
      // has the handle.
      if ((e = l.entities.get(h))) break;
    }
  }
  if (!e) return "";
  std::string out = blanks(18) + std::string(dxf_name(e->kind)) + blanks(5) + "Layer: \"" + e->common.layer + "\"\n" +
                    blanks(28) + "Space: " + (model ? "Model space" : "Paper space") + "\n" + blanks(19) +
                    "Handle = " + h.hex();
  body(s, e->kind, out);
  return out;
}

// The one shape in which both entity queries return an entity, so a member added here shows up in
// both replies.
JsonValue entity_summary(const doc::Entity& e) {
  JsonValue geometry = doc::serialize(e.kind);
  JsonObject out{{"handle", JsonValue(e.handle.hex())},
                 {"type", JsonValue(e.kind.type_name())},
                 {"layer", JsonValue(e.common.layer.str())},
                 {"color", JsonValue(e.common.color.name())},
                 {"transparency", props::transparency_value(e.common.transparency)},
                 {"geometry", std::move(geometry)}};
  return JsonValue(std::move(out));
}

std::expected<JsonValue, EngineError> run_list(Session& s, const JsonValue& params) {
  const auto targets = commands::targets(s, params);
  if (!targets) return std::unexpected(targets.error());
  std::string text;
  for (std::size_t i = 0; i < targets->size(); ++i) {
    // The separator goes between reports, so three targets get two blank lines and a single one
    // gets none.
    if (i > 0) text += "\n\n";
    text += list_text(s, (*targets)[i]);
  }
  return JsonValue(JsonObject{{"message", JsonValue(std::move(text))}});
}

MachinePtr make_list(const Session& /*s*/) { return std::make_unique<ListM>(); }

}  // namespace kavrel::commands::inquiry
