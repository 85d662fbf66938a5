// "properties.set": common properties and kind fields of any number of
// objects. Every value and every target is checked before anything changes,
// so a bad value or a missing object leaves the drawing as it was, and a
// call that changes nothing leaves no undo step.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/finite_number.hpp"
#include "commands/layer/layer.hpp"
#include "commands/props/props.hpp"
#include "doc/anno.hpp"
#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::props {

namespace {

// Applies one set of property values to many objects, in model space and in the layouts. run_set
// collects the values in a SetValues, resolves names against the drawing and sorts the targets by
// the space that holds them. It then edits a copy of the drawing: modify_many passes the objects
// to set_common and set_kind_fields, which write the fields that were given and suit the object's
// kind. The copy is committed when something differs. The colour and transparency readers in the
// middle are open to other commands too.
constexpr std::string_view kSetId = "properties.set";
// Angles arrive in degrees and are stored in radians: 90 becomes about 1.5708.
constexpr double kRadPerDeg = std::numbers::pi / 180.0;

// The values read once, before any object is touched: a million objects
// set alike look nothing up per object.
struct SetValues {
  // Throughout this struct an empty optional means "not given", and the setters then leave that
  // field of the object as it is.
  std::optional<doc::Color> color;
  std::optional<doc::Transparency> transparency;
  std::optional<doc::Lineweight> lineweight;
  // Owned strings, unlike layer below, because the name may come from the drawing's table and not
  // from the parameters.
  std::optional<std::string> linetype;
  std::optional<std::string> dim_style;
  doc::AnnoScale anno_scale;
  // Common properties.
  std::optional<bool> annotative;
  // A view into the call's parameters, like text, pattern and text_override, so a SetValues must
  // not outlive them.
  std::optional<std::string_view> layer;
  std::optional<double> ltscale;  // positive
  std::optional<bool> visible;
  // Kind fields; numbers are finite, sizes positive where marked.
  std::optional<geom::Vec2> start, end, center, position;
  std::optional<double> length, angle, rotation, width;
  std::optional<double> radius, diameter, circumference, area, height, width_factor;  // positive
  std::optional<double> start_angle, end_angle, scale;
  std::optional<bool> closed;
  std::optional<std::string_view> text, pattern, text_override;
  // The text as multiline-text contents.
  std::optional<std::string> mtext;
};

// Zero and negative numbers read as absent, so a radius of -2 leaves the radius alone and does not
// end the call.
std::optional<double> positive_num(const JsonValue& p, std::string_view key) {
  const auto v = finite_number(p, key);
  return v && *v > 0 ? v : std::nullopt;
}
std::optional<std::string_view> set_str(const JsonValue& p, std::string_view key) { return commands::str_param(p, key); }
std::optional<bool> set_bool(const JsonValue& p, std::string_view key) {
  const JsonValue* v = p.find(key);
  return v != nullptr ? v->as_bool() : std::nullopt;
}
// Points are read as x and y; the setters write just these two and keep an object's z.
std::optional<geom::Vec2> set_point(const JsonValue& p, std::string_view key) {
  const JsonValue* v = p.find(key);
  return v != nullptr ? commands::point_value(*v) : std::nullopt;
}

}  // namespace

// [SECTION] Value forms, shared with the current-setting commands

std::optional<doc::Color> colour_value(const JsonValue& v) {
  if (const auto* n = v.if_number()) {
    if (!n->is_integer()) return std::nullopt;
    const auto i = n->as_i64();
    // Whole numbers are taken within the signed 16-bit range: 0 is by-block, 1 to 255 an index,
    // and the rest, such as 256, by-layer. 40000 and 1.5 give no colour.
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
    std::string_view t = trim_white_space(*s);
    if (ascii_iequals(t, "bylayer")) return doc::Transparency::by_layer();
    if (ascii_iequals(t, "byblock")) return doc::Transparency::by_block();
    while (!t.empty() && t.back() == '%') t.remove_suffix(1);
    // Percent signs go first, then the space before them, so "45 %" reads as 45.
    pct = parse_real(trim_white_space_end(t));
  }
  // NaN passes both comparisons, hence the separate finite test. The range must be settled before
  // the cast below, which is undefined for values a byte can't hold and drops the fraction: 45.9
  // becomes 45.
  if (!pct || !std::isfinite(*pct) || *pct < 0 || *pct > 90) return std::nullopt;
  return doc::Transparency::percent(static_cast<std::uint8_t>(*pct));
}

namespace {

void set_text_position(doc::Text& t, geom::Vec2 to) {
  const bool left_base = t.halign == doc::HAlign::Left && t.valign == doc::VAlign::Baseline;
  // Left baseline, aligned and fit texts are placed by their insertion point, the others by the
  // alignment point if there is one.
  const bool by_insert = left_base || t.halign == doc::HAlign::Aligned || t.halign == doc::HAlign::Fit;
  const geom::Vec3 ref = !by_insert && t.align_pt ? *t.align_pt : t.insert;
  const double dx = to.x - ref.x;
  const double dy = to.y - ref.y;
  // Both points move by the same offset, which keeps the layout of the text. A centred text with
  // insert (0,0) and alignment point (5,0), set to (10,0), shifts by 5 and ends with (5,0) and
  // (10,0).
  t.insert.x += dx;
  t.insert.y += dy;
  if (t.align_pt) {
    t.align_pt->x += dx;
    t.align_pt->y += dy;
  }
}

void set_line(doc::Line& l, const SetValues& v) {
  if (v.start) l.a.x = v.start->x, l.a.y = v.start->y;
  if (v.end) l.b.x = v.end->x, l.b.y = v.end->y;
  // New end points are in place by now, so length and angle work on the line as just changed and
  // move its end, not its start.
  if (!v.length && !v.angle) return;
  const double dx = l.b.x - l.a.x;
  const double dy = l.b.y - l.a.y;
  // A length outside the open range 0 to 1e15 falls back to the present one. For (0,0) to (3,4),
  // length 10 alone gives the end (6,8); angle 0 alone keeps length 5 and gives (5,0).
  const double len = v.length && *v.length > 0 && *v.length < 1e15 ? *v.length : std::hypot(dx, dy);
  const double dir = v.angle ? *v.angle * kRadPerDeg : (dx == 0 && dy == 0 ? 0.0 : std::atan2(dy, dx));
  const double ex = l.a.x + len * std::cos(dir);
  const double ey = l.a.y + len * std::sin(dir);
  // Very large coordinates can overflow to infinity; the end then stays where it was.
  if (std::isfinite(ex) && std::isfinite(ey)) l.b.x = ex, l.b.y = ey;
}

void set_insert(doc::Insert& ins, const SetValues& v) {
  const geom::Vec2 at{ins.insert.x, ins.insert.y};
  if (v.rotation) {
    const double nr = *v.rotation * kRadPerDeg;
    // Attributes hold their own positions and angles, so they are turned about the insertion point
    // by the difference: going from 30 to 90 degrees turns them by 60.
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
  if (const auto sc = v.scale; sc && *sc != 0) {
    // k is the ratio of new to old x scale: from 2 to 3 it is 1.5, and an attribute 2 units from
    // the insertion point lands 3 units away. With a negative scale on either side the attributes
    // are left as they are.
    if (*sc > 0 && ins.scale.x > 0) {
      const double k = *sc / ins.scale.x;
      const geom::Mat3 m = geom::Mat3::translate(at).then_before(geom::Mat3::scale(k)).then_before(
          geom::Mat3::translate(-at.x, -at.y));
      for (doc::Attrib& a : ins.attribs) {
        // The transform belongs to EntityKind, so the text is wrapped in a temporary one and
        // copied back.
        doc::EntityKind k2(a.text);
        k2.transform(m);
        if (const auto* t = k2.get_if<doc::Text>()) a.text = *t;
      }
    }
    // One number replaces all three factors, so an insert scaled unevenly becomes uniform.
    ins.scale = {*sc, *sc, *sc};
  }
}

void set_hatch(doc::Hatch& h, const SetValues& v) {
  if (v.pattern) {
    if (!ascii_iequals(*v.pattern, h.pattern)) h.pattern_lines.clear();  // built-in patterns carry no lines
    // Stored in capitals, which is what lets the comparison with "SOLID" accept any case. Choosing
    // another pattern also drops the gradient; SOLID keeps it.
    h.pattern = ascii_uppercase(*v.pattern);
    if (h.pattern == "SOLID") {
      h.solid = true;
    } else {
      h.solid = false;
      h.gradient.reset();
    }
  }
  if (v.scale && *v.scale > 0) h.scale = *v.scale;
  if (v.angle) h.angle = *v.angle * kRadPerDeg;
}

std::string mtext_contents(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      // Multiline text marks a new paragraph with \P, so a line feed between "a" and "b" gives
      // "a\Pb". Other characters pass unchanged, which leaves format codes in the input working.
      out += "\\P";
    } else {
      out += c;
    }
  }
  return out;
}

void set_kind_fields(doc::Entity& e, const SetValues& v) {
  // Kinds are tried in turn and fields that don't apply are ignored, so a mixed selection can
  // share one call: a radius changes its circles and arcs and skips its lines.
  if (auto* l = e.kind.get_if<doc::Line>()) {
    set_line(*l, v);
  } else if (auto* c = e.kind.get_if<doc::Circle>()) {
    if (v.center) c->center.x = v.center->x, c->center.y = v.center->y;
    if (v.radius) c->radius = *v.radius;
    // The four sizes all write the radius and the last one given wins: radius 5 with diameter 4
    // ends as 2.
    if (v.diameter) c->radius = *v.diameter / 2;
    if (v.circumference) c->radius = *v.circumference / (2 * std::numbers::pi);
    if (v.area) c->radius = std::sqrt(*v.area / std::numbers::pi);
  } else if (auto* a = e.kind.get_if<doc::Arc>()) {
    if (v.center) a->center.x = v.center->x, a->center.y = v.center->y;
    if (v.radius) a->radius = *v.radius;
    if (v.start_angle) a->start = norm_angle(*v.start_angle * kRadPerDeg);
    if (v.end_angle) a->end = norm_angle(*v.end_angle * kRadPerDeg);
  } else if (auto* pl = e.kind.get_if<doc::LwPolyline>()) {
    if (v.width && *v.width >= 0) pl->const_width = *v.width;
    if (v.closed) pl->closed = *v.closed;
  } else if (auto* t = e.kind.get_if<doc::Text>(); t != nullptr && e.kind.id() == doc::KindId::Text) {
    // The kind id is tested along with the type, so another kind that holds a doc::Text is not
    // changed here.
    if (v.text) t->value.assign(*v.text);
    if (v.height) t->height = *v.height;
    if (v.rotation) t->rotation = *v.rotation * kRadPerDeg;
    if (v.width_factor) t->width_factor = *v.width_factor;
    if (v.position) set_text_position(*t, *v.position);
  } else if (auto* m = e.kind.get_if<doc::MText>()) {
    if (v.mtext) m->contents = *v.mtext;
    if (v.height) m->height = *v.height;
    if (v.width && *v.width >= 0) m->width = *v.width;
    if (v.rotation) m->rotation = *v.rotation * kRadPerDeg;
  } else if (auto* ins = e.kind.get_if<doc::Insert>()) {
    set_insert(*ins, v);
  } else if (auto* d = e.kind.get_if<doc::Dimension>()) {
    if (v.dim_style) {
      d->style = *v.dim_style;
      // A dimension's block holds its drawn picture, so one made for the former style or text must
      // go.
      d->block.reset();
    }
    if (v.text_override) {
      d->text = std::string(*v.text_override);
      d->block.reset();
    }
  } else if (auto* h = e.kind.get_if<doc::Hatch>()) {
    set_hatch(*h, v);
  }
}

void set_common(doc::Entity& e, const SetValues& v) {
  if (v.annotative) {
    doc::anno::set_annotative(e, *v.annotative ? doc::anno::Annotative::On : doc::anno::Annotative::Off, v.anno_scale);
  }
  if (v.layer) e.common.layer.assign(*v.layer);
  if (v.color) e.common.color = *v.color;
  if (v.linetype) e.common.linetype = *v.linetype;
  if (v.lineweight) e.common.lineweight = *v.lineweight;
  if (v.ltscale) e.common.ltscale = *v.ltscale;
  if (v.transparency) e.common.transparency = *v.transparency;
  if (v.visible) e.common.visible = *v.visible;
}

// The fields every object reads, each parsed once.
void read_fields(const JsonValue& p, SetValues& v) {
  v.annotative = set_bool(p, "annotative");
  v.layer = set_str(p, "layer");
  v.ltscale = positive_num(p, "ltscale");
  v.visible = set_bool(p, "visible");
  v.start = set_point(p, "start");
  v.end = set_point(p, "end");
  v.center = set_point(p, "center");
  v.position = set_point(p, "position");
  v.length = finite_number(p, "length");
  v.angle = finite_number(p, "angle");
  v.rotation = finite_number(p, "rotation");
  // Read without the positive rule because 0 is a valid width; the setters turn down negative
  // ones.
  v.width = finite_number(p, "width");
  v.radius = positive_num(p, "radius");
  v.diameter = positive_num(p, "diameter");
  v.circumference = positive_num(p, "circumference");
  v.area = positive_num(p, "area");
  v.height = positive_num(p, "height");
  v.width_factor = positive_num(p, "widthFactor");
  v.start_angle = finite_number(p, "startAngle");
  v.end_angle = finite_number(p, "endAngle");
  v.scale = finite_number(p, "scale");
  v.closed = set_bool(p, "closed");
  v.text = set_str(p, "text");
  v.pattern = set_str(p, "pattern");
  v.text_override = set_str(p, "textOverride");
  // Converted once here. Both forms are kept, as single-line text takes the raw string.
  if (v.text) v.mtext = mtext_contents(*v.text);
}

}  // namespace

std::expected<JsonValue, EngineError> run_set(Session& s, const JsonValue& p) {
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  if (targets->empty()) return refuse(kSetId, "nothing selected");
  SetValues v;
  if (p.is_object()) {
    if (const JsonValue* c = p.find("color")) {
      // For these three keys a value that can't be read ends the call, whereas read_fields treats
      // such a value as not given.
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
      // These two are not looked up in the linetype table and are kept as the caller wrote them.
      v.linetype = std::string(*lt);
    } else if (const doc::Linetype* found = drawing.linetype(*lt)) {
      // Takes the record's own spelling, so objects carry the name as the table has it.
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
  // Every target must be there before any is changed. Targets are looked
  // for in model space as a whole first; only those it lacks, one by one,
  // in the layouts.
  const std::vector<std::size_t> not_in_model = drawing.model->absent(*targets);
  // One list per layout, in layout order, so a layout is modified in one pass.
  std::vector<std::vector<doc::Handle>> in_layouts(drawing.layouts->size());
  for (const std::size_t k : not_in_model) {
    const doc::Handle h = (*targets)[k];
    const auto& layouts = *drawing.layouts;
    const auto holder =
        std::ranges::find_if(layouts, [&](const doc::Layout& l) { return l.entities.get(h) != nullptr; });
    if (holder == layouts.end()) {
      return std::unexpected(EngineError::message(doc::DocError::no_such_entity(h).display()));
    }
    in_layouts[static_cast<std::size_t>(holder - layouts.begin())].push_back(h);
  }
  v.anno_scale = drawing.current_anno_scale();
  read_fields(p, v);

  doc::Drawing next = drawing;
  bool changed = false;
  // A layer created here counts as a change even if no object ends up different.
  if (v.layer) changed = next.ensure_layer(*v.layer);
  const auto set_one = [&](doc::Entity& e, const doc::Entity& was) {
    set_common(e, v);
    set_kind_fields(e, v);
    // Tells modify_many whether this object differs: painting a red circle red answers false.
    return !(e == was);
  };
  // Skips model space when the layouts hold all the targets. Otherwise the full list is passed,
  // including handles that model space lacks.
  if (not_in_model.size() < targets->size()) {
    if (next.model.mut().modify_many(*targets, set_one) > 0) changed = true;
  }
  for (std::size_t i = 0; i < in_layouts.size(); ++i) {
    if (in_layouts[i].empty()) continue;
    // The index still fits because next is a copy with the same layouts in the same order.
    if (next.layouts.mut()[i].entities.modify_many(in_layouts[i], set_one) > 0) changed = true;
  }
  if (changed) {
    if (auto ok = commit(s, std::move(next)); !ok) return std::unexpected(ok.error());
  }
  // Counts the targets, whether or not they differed: three circles already red answer 3 with
  // nothing committed.
  return JsonValue(JsonObject{{"changed", static_cast<std::uint64_t>(targets->size())}});
}

}  // namespace kavrel::commands::props
