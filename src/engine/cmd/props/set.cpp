// "properties.set": common properties and kind fields of any number of
// objects. Every value and every target is checked before anything changes,
// so a bad value or a missing object leaves the drawing as it was, and a
// call that changes nothing leaves no undo step.
#include <cmath>
#include <numbers>
#include <optional>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "doc/anno.hpp"
#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/text.hpp"
#include "engine/cmd/layer/layer.hpp"
#include "engine/cmd/props/props.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::props {

namespace {

constexpr std::string_view kSetId = "properties.set";
// Angles come in as degrees and are stored in radians: 90 becomes about 1.5708.
constexpr double kRadPerDeg = std::numbers::pi / 180.0;

// The values read once, before any object is touched.
struct SetValues {
  // An empty optional means that the caller did not give the value, so the objects keep their own.
  std::optional<doc::Color> color;
  std::optional<doc::Transparency> transparency;
  std::optional<doc::Lineweight> lineweight;
  std::optional<std::string> linetype;
  std::optional<std::string> dim_style;
  // Not a parameter: `run_set` takes it from the drawing, and `set_common` needs it when it
  // switches the annotative state.
  doc::AnnoScale anno_scale;
};

// A missing key and a value of another type both read as nullopt, so the field is then left alone
// rather than refused. The readers below follow the same rule.
std::optional<double> set_num(const JsonValue& p, std::string_view key) {
  const JsonValue* v = p.find(key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->as_f64();
}
std::optional<double> finite_num(const JsonValue& p, std::string_view key) {
  const auto v = set_num(p, key);
  return v && std::isfinite(*v) ? v : std::nullopt;
}
// Zero fails as well: a radius of 0 leaves the circle at its old size.
std::optional<double> positive_num(const JsonValue& p, std::string_view key) {
  const auto v = finite_num(p, key);
  return v && *v > 0 ? v : std::nullopt;
}
std::optional<std::string_view> set_str(const JsonValue& p, std::string_view key) { return cmd::str_param(p, key); }
std::optional<bool> set_bool(const JsonValue& p, std::string_view key) {
  const JsonValue* v = p.find(key);
  return v != nullptr ? v->as_bool() : std::nullopt;
}
std::optional<geom::Vec2> set_point(const JsonValue& p, std::string_view key) {
  const JsonValue* v = p.find(key);
  return v != nullptr ? cmd::point_value(*v) : std::nullopt;
}

}  // namespace

// [SECTION] Value forms, shared with the current-setting commands

std::optional<doc::Color> colour_value(const JsonValue& v) {
  if (const auto* n = v.if_number()) {
    if (!n->is_integer()) return std::nullopt;
    const auto i = n->as_i64();
    // Integers outside the 16-bit range are refused. Inside it, 0 is ByBlock, 1 to 255 an index,
    // and the others, such as 256 or -1, mean ByLayer.
    if (!i || *i < -32768 || *i > 32767) return std::nullopt;
    if (*i == 0) return doc::Color::by_block();
    if (*i >= 1 && *i <= 255) return doc::Color::from_index(static_cast<std::uint8_t>(*i));
    return doc::Color::by_layer();
  }
  if (const auto* s = v.if_string()) return doc::Color::parse(*s);
  return std::nullopt;
}

std::optional<doc::Transparency> transparency_param(const JsonValue& v) {
  std::optional<double> pct;
  if (const auto* n = v.if_number()) {
    pct = n->as_f64();
  } else if (const auto* s = v.if_string()) {
    // Accepts "50", "50%" and "50 %": the percent signs go first, then the space left in front of
    // them.
    std::string_view t = trim_white_space(*s);
    if (ascii_iequals(t, "bylayer")) return doc::Transparency::by_layer();
    if (ascii_iequals(t, "byblock")) return doc::Transparency::by_block();
    while (!t.empty() && t.back() == '%') t.remove_suffix(1);
    pct = parse_real(trim_white_space_end(t));
  }
  // The range is tested before the cast, because converting a negative or huge double to uint8 is
  // undefined. The cast drops the fraction, so 45.9 becomes 45.
  if (!pct || !std::isfinite(*pct) || *pct < 0 || *pct > 90) return std::nullopt;
  return doc::Transparency::percent(static_cast<std::uint8_t>(*pct));
}

namespace {

// Moves the text so that its reference point lands on `to`. For left baseline, aligned and fit
// text that is the insertion point, otherwise the alignment point if there is one. Both points
// shift by the same amount: with insert (2,0), alignment point (5,0) and target (10,1), centred
// text ends with (7,1) and (10,1).
void set_text_position(doc::Text& t, geom::Vec2 to) {
  const bool left_base = t.halign == doc::HAlign::Left && t.valign == doc::VAlign::Baseline;
  const bool by_insert = left_base || t.halign == doc::HAlign::Aligned || t.halign == doc::HAlign::Fit;
  const geom::Vec3 ref = !by_insert && t.align_pt ? *t.align_pt : t.insert;
  const double dx = to.x - ref.x;
  const double dy = to.y - ref.y;
  t.insert.x += dx;
  t.insert.y += dy;
  if (t.align_pt) {
    t.align_pt->x += dx;
    t.align_pt->y += dy;
  }
}

// The end points are applied first, then length and angle move the end about the start, so given
// together they build on the new start. A line from (0,0) to (3,4) with length 10 keeps its
// direction and ends at (6,8). The z values are not touched.
void set_line(doc::Line& l, const JsonValue& p) {
  if (const auto v = set_point(p, "start")) l.a.x = v->x, l.a.y = v->y;
  if (const auto v = set_point(p, "end")) l.b.x = v->x, l.b.y = v->y;
  const auto len_in = finite_num(p, "length");
  const auto ang_in = finite_num(p, "angle");
  if (!len_in && !ang_in) return;
  const double dx = l.b.x - l.a.x;
  const double dy = l.b.y - l.a.y;
  // A length that is not positive, or is 1e15 or more, is passed over and the present length is
  // used, so an angle given with it still applies.
  const double len = len_in && *len_in > 0 && *len_in < 1e15 ? *len_in : std::hypot(dx, dy);
  const double dir = ang_in ? *ang_in * kRadPerDeg : (dx == 0 && dy == 0 ? 0.0 : std::atan2(dy, dx));
  const double ex = l.a.x + len * std::cos(dir);
  const double ey = l.a.y + len * std::sin(dir);
  if (std::isfinite(ex) && std::isfinite(ey)) l.b.x = ex, l.b.y = ey;
}

// Attributes store their own positions in drawing coordinates, so they have to be turned and
// scaled along with the insert about its insertion point. Rotation comes before scale, and each
// step reads the old value before overwriting it.
void set_insert(doc::Insert& ins, const JsonValue& p) {
  const geom::Vec2 at{ins.insert.x, ins.insert.y};
  if (const auto r = finite_num(p, "rotation")) {
    const double nr = *r * kRadPerDeg;
    // The attributes already carry the old rotation, so they turn by the difference only: going
    // from 30 to 90 degrees turns them by 60.
    const double turn = nr - ins.rotation;
    const geom::Mat3 m = geom::Mat3::rotate_about(at.x, at.y, turn);
    for (doc::Attrib& a : ins.attribs) {
      const geom::Vec2 ip = m.apply({a.text.insert.x, a.text.insert.y});
      a.text.insert.x = ip.x, a.text.insert.y = ip.y;
      if (a.text.align_pt) {
        const geom::Vec2 ap = m.apply({a.text.align_pt->x, a.text.align_pt->y});
        a.text.align_pt->x = ap.x, a.text.align_pt->y = ap.y;
      }
      a.text.rotation = norm_angle(a.text.rotation + turn);
    }
    ins.rotation = nr;
  }
  if (const auto sc = finite_num(p, "scale"); sc && *sc != 0) {
    if (*sc > 0 && ins.scale.x > 0) {
      // A ratio, for the same reason: going from scale 2 to 4 enlarges the attributes by 2, not by
      // 4.
      const double k = *sc / ins.scale.x;
      const geom::Mat3 m = geom::Mat3::translate(at).then_before(geom::Mat3::scale(k)).then_before(
          geom::Mat3::translate(-at.x, -at.y));
      for (doc::Attrib& a : ins.attribs) {
        // Wrapped in an EntityKind to use its general transform, then copied back as text.
        doc::EntityKind k2(a.text);
        k2.transform(m);
        if (const auto* t = k2.get_if<doc::Text>()) a.text = *t;
      }
    }
    // One number sets the three axes, so an insert with unequal factors becomes uniform.
    ins.scale = {*sc, *sc, *sc};
  }
}

void set_hatch(doc::Hatch& h, const JsonValue& p) {
  if (const auto name = set_str(p, "pattern")) {
    // Has to run before the name is overwritten. Giving the same name in another case keeps the
    // pattern lines.
    if (!ascii_iequals(*name, h.pattern)) h.pattern_lines.clear();  // built-in patterns carry no lines
    h.pattern = ascii_uppercase(*name);
    if (h.pattern == "SOLID") {
      h.solid = true;
    } else {
      h.solid = false;
      h.gradient.reset();
    }
  }
  if (const auto v = positive_num(p, "scale")) h.scale = *v;
  if (const auto v = finite_num(p, "angle")) h.angle = *v * kRadPerDeg;
}

// MTEXT marks a paragraph break with the code \P, so a newline between "a" and "b" becomes a\Pb.
// Other characters pass unchanged, so format codes in the text keep their meaning.
std::string mtext_contents(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += "\\P";
    } else {
      out += c;
    }
  }
  return out;
}

// Applies the fields that belong to the entity's kind and ignores the rest, so one call can serve
// a mixed selection: "radius" reaches circles and arcs, and a line in the same set is not affected
// by it.
void set_kind_fields(doc::Entity& e, const JsonValue& p, const SetValues& v) {
  if (auto* l = e.kind.get_if<doc::Line>()) {
    set_line(*l, p);
  } else if (auto* c = e.kind.get_if<doc::Circle>()) {
    if (const auto pt = set_point(p, "center")) c->center.x = pt->x, c->center.y = pt->y;
    // The four sizes all end up in the radius and are applied in order, so the last one given
    // wins: radius 5 with diameter 4 leaves 2.
    if (const auto r = positive_num(p, "radius")) c->radius = *r;
    if (const auto d = positive_num(p, "diameter")) c->radius = *d / 2;
    if (const auto cf = positive_num(p, "circumference")) c->radius = *cf / (2 * std::numbers::pi);
    if (const auto a = positive_num(p, "area")) c->radius = std::sqrt(*a / std::numbers::pi);
  } else if (auto* a = e.kind.get_if<doc::Arc>()) {
    if (const auto pt = set_point(p, "center")) a->center.x = pt->x, a->center.y = pt->y;
    if (const auto r = positive_num(p, "radius")) a->radius = *r;
    if (const auto s = finite_num(p, "startAngle")) a->start = norm_angle(*s * kRadPerDeg);
    if (const auto s = finite_num(p, "endAngle")) a->end = norm_angle(*s * kRadPerDeg);
  } else if (auto* pl = e.kind.get_if<doc::LwPolyline>()) {
    if (const auto w = finite_num(p, "width"); w && *w >= 0) pl->const_width = *w;
    if (const auto cl = set_bool(p, "closed")) pl->closed = *cl;
  } else if (auto* t = e.kind.get_if<doc::Text>(); t != nullptr && e.kind.id() == doc::KindId::Text) {
    if (const auto s = set_str(p, "text")) t->value = std::string(*s);
    if (const auto h = positive_num(p, "height")) t->height = *h;
    if (const auto r = finite_num(p, "rotation")) t->rotation = *r * kRadPerDeg;
    if (const auto w = positive_num(p, "widthFactor")) t->width_factor = *w;
    if (const auto pos = set_point(p, "position")) set_text_position(*t, *pos);
  } else if (auto* m = e.kind.get_if<doc::MText>()) {
    if (const auto s = set_str(p, "text")) m->contents = mtext_contents(*s);
    if (const auto h = positive_num(p, "height")) m->height = *h;
    if (const auto w = finite_num(p, "width"); w && *w >= 0) m->width = *w;
    if (const auto r = finite_num(p, "rotation")) m->rotation = *r * kRadPerDeg;
  } else if (auto* ins = e.kind.get_if<doc::Insert>()) {
    set_insert(*ins, p);
  } else if (auto* d = e.kind.get_if<doc::Dimension>()) {
    if (v.dim_style) {
      d->style = *v.dim_style;
      // The block holds the dimension as drawn with the old style, so it is dropped together with
      // that style; the text override below does the same.
      d->block.reset();
    }
    if (const auto s = set_str(p, "textOverride")) {
      d->text = std::string(*s);
      d->block.reset();
    }
  } else if (auto* h = e.kind.get_if<doc::Hatch>()) {
    set_hatch(*h, p);
  }
}

// Applies the properties that each kind shares. The layer is set by name alone, so `run_set` has
// to make sure that the layer exists first.
void set_common(doc::Entity& e, const JsonValue& p, const SetValues& v) {
  if (const auto an = set_bool(p, "annotative")) {
    doc::anno::set_annotative(e, *an ? doc::anno::Annotative::On : doc::anno::Annotative::Off, v.anno_scale);
  }
  if (const auto layer = set_str(p, "layer")) e.common.layer = std::string(*layer);
  if (v.color) e.common.color = *v.color;
  if (v.linetype) e.common.linetype = *v.linetype;
  if (v.lineweight) e.common.lineweight = *v.lineweight;
  if (const auto s = positive_num(p, "ltscale")) e.common.ltscale = *s;
  if (v.transparency) e.common.transparency = *v.transparency;
  if (const auto vis = set_bool(p, "visible")) e.common.visible = *vis;
}

}  // namespace

// Runs in three stages: read and check the values, look up each target, then edit a copy of the
// drawing and commit it. The early returns all come before the commit, so the session's drawing is
// not touched by a refused call.
std::expected<JsonValue, EngineError> run_set(Session& s, const JsonValue& p) {
  auto targets = cmd::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  if (targets->empty()) return refuse(kSetId, "nothing selected");
  SetValues v;
  if (p.is_object()) {
    if (const JsonValue* c = p.find("color")) {
      v.color = colour_value(*c);
      if (!v.color) return refuse(kSetId, "bad colour");
    }
    if (const JsonValue* t = p.find("transparency")) {
      v.transparency = transparency_param(*t);
      if (!v.transparency) return refuse(kSetId, "transparency must be ByLayer, ByBlock or a percentage from 0 to 90");
    }
    if (const JsonValue* w = p.find("lineweight")) {
      v.lineweight = layer::parse_lw(*w);
      if (!v.lineweight) return refuse(kSetId, "bad lineweight");
    }
  }
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  const doc::Drawing& drawing = **d;
  if (const auto lt = set_str(p, "linetype")) {
    if (ascii_iequals(*lt, "bylayer") || ascii_iequals(*lt, "byblock")) {
      v.linetype = std::string(*lt);
    } else if (const doc::Linetype* found = drawing.linetype(*lt)) {
      // Takes the name from the table rather than from the caller, so the entity carries the
      // spelling of the loaded linetype.
      v.linetype = found->name;
    } else {
      return refuse(kSetId, "linetype " + quoted(*lt) + " is not loaded");
    }
  }
  if (const auto ds = set_str(p, "dimStyle")) {
    const doc::DimStyle* found = drawing.dim_style(*ds);
    if (found == nullptr) return refuse(kSetId, "dimension style " + quoted(*ds) + " not found");
    v.dim_style = found->name;
  }
  // Every target must be there before any is changed.
  for (const doc::Handle h : *targets) {
    const auto space = drawing.space_of(h);
    const doc::EntityStore* store = space ? drawing.space(*space) : nullptr;
    // A handle can be unknown altogether or missing from its space; both give the same error.
    if (store == nullptr || !store->get(h)) {
      return std::unexpected(EngineError::message(doc::DocError::no_such_entity(h).display()));
    }
  }
  v.anno_scale = drawing.current_anno_scale();

  // The edits go to this copy, and dropping it is all that is needed to abandon them.
  doc::Drawing next = drawing;
  bool changed = false;
  // A layer that had to be added counts as a change in itself, so `changed` starts from this
  // result.
  if (const auto layer = set_str(p, "layer")) changed = next.ensure_layer(*layer);
  for (const doc::Handle h : *targets) {
    const auto space = next.space_of(h);
    doc::EntityStore* store = space ? next.space_mut(*space) : nullptr;
    const bool found = store != nullptr && store->modify(h, [&](doc::Entity& e) {
      // Compared with the entity after both setters: giving a red object the colour red does not
      // count as a change.
      const doc::Entity before = e;
      set_common(e, p, v);
      set_kind_fields(e, p, v);
      if (!(e == before)) changed = true;
    });
    if (!found) return std::unexpected(EngineError::message(doc::DocError::no_such_entity(h).display()));
  }
  // Without a change the copy is dropped and `commit` is not called, so write access is not asked
  // for.
  if (changed) {
    if (auto ok = commit(s, std::move(next)); !ok) return std::unexpected(ok.error());
  }
  return JsonValue(JsonObject{{"changed", static_cast<std::uint64_t>(targets->size())}});
}

}  // namespace kavrel::engine::props
