// The field description of every entity record: one `visit_fields` per
// record lists its JSON keys in field order, with the rule that leaves a key
// out. The JSON text writer, the JSON value tree and the finite-number walk
// are back-ends run over these descriptions by `FieldWalker`, so the three
// cannot disagree about which fields exist or when a key is left out.
//
// [SECTION] Enumeration names
// [SECTION] Omission tests
// [SECTION] Record descriptions
// [SECTION] FieldWalker
//
// A back-end B supplies: `bool done() const` (true ends the walk early),
// begin_object/end_object/key, begin_array/end_array, null, boolean,
// number(double), integer(std::uint64_t), integer(std::int64_t),
// string(std::string_view), json(const JsonValue&), color(const Color&),
// lineweight(Lineweight), transparency(Transparency).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "doc/common.hpp"
#include "doc/dimension.hpp"
#include "doc/entity.hpp"
#include "doc/handle.hpp"
#include "doc/hatch.hpp"
#include "doc/helix.hpp"
#include "doc/mline.hpp"
#include "doc/pattern.hpp"
#include "doc/region.hpp"
#include "doc/shapes.hpp"
#include "doc/table.hpp"
#include "doc/table_break.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "geom/curve.hpp"
#include "geom/spline.hpp"
#include "geom/vec.hpp"

namespace kavrel::doc {

// [SECTION] Enumeration names

// The "type" tag of each kind, in kind order.
inline constexpr std::array<std::string_view, kKindCount> kKindTags = {
    "line",   "point",     "circle", "arc",      "ellipse", "lwPolyline", "polyline3d", "spline", "helix",
    "ray",    "xLine",     "text",   "mText",    "attDef",  "insert",     "dimension",  "mLine",  "leader",
    "mLeader", "hatch",    "solid",  "trace",    "face3d",  "region",     "viewport",   "image",  "wipeout",
    "table",  "tolerance", "unknown",
};

// The index is not checked, so id must be an enumerator. The tag is separate from the user-facing
// name: kind 5 is "lwPolyline" here and "Polyline" from EntityKind::type_name.
inline std::string_view kind_tag(KindId id) noexcept { return kKindTags[static_cast<std::size_t>(id)]; }

// The position in the list is the index of the alternative in DimKind's variant.
// FieldWalker::tagged checks at compile time that the lengths agree, but not the order, so
// reordering the alternatives means reordering this list too.
inline constexpr std::array<std::string_view, 8> kDimKindNames = {
    "linear", "aligned", "angular", "angular3P", "diameter", "radius", "ordinate", "arcLength"};
// Indexed by the alternative of AssocSnap, under the same rule as kDimKindNames.
inline constexpr std::array<std::string_view, 7> kAssocSnapNames = {
    "start", "end", "mid", "center", "onCircle", "intersection", "vertex"};

// FieldWalker::write picks one of these overloads by the enumeration's type, so an enumeration
// used in a description needs one or the walk does not compile. The names stand in the order of
// the enumerator values, which are used as the index unchecked.
inline std::string_view enum_name(HAlign a) noexcept {
  constexpr std::array<std::string_view, 6> names = {"left", "center", "right", "aligned", "middle", "fit"};
  // The array is local, but the returned view points at a string literal and stays valid after the
  // call.
  return names[static_cast<std::size_t>(a)];
}
inline std::string_view enum_name(VAlign a) noexcept {
  constexpr std::array<std::string_view, 4> names = {"baseline", "bottom", "middle", "top"};
  return names[static_cast<std::size_t>(a)];
}
// Tests for one value instead of indexing, so whatever is not Static comes out as "dynamic".
inline std::string_view enum_name(MTextColumnType t) noexcept { return t == MTextColumnType::Static ? "static" : "dynamic"; }
inline std::string_view enum_name(HelixConstrain c) noexcept {
  constexpr std::array<std::string_view, 3> names = {"turnHeight", "turns", "height"};
  return names[static_cast<std::size_t>(c)];
}
inline std::string_view enum_name(MLineJust j) noexcept {
  constexpr std::array<std::string_view, 3> names = {"top", "zero", "bottom"};
  return names[static_cast<std::size_t>(j)];
}
inline std::string_view enum_name(BreakDirection d) noexcept {
  constexpr std::array<std::string_view, 3> names = {"right", "left", "down"};
  return names[static_cast<std::size_t>(d)];
}
// FieldWalker::write finds this overload by ordinary lookup, because argument-dependent lookup on
// a geom type searches kavrel::geom and not this namespace. It therefore has to be declared before
// FieldWalker.
inline std::string_view enum_name(geom::KnotParam k) noexcept { return geom::knot_param_name(k); }

// A 2D vector written as the array [x, y] (pattern line origins and deltas).
struct AsPair {
  // The wrapper exists to select a branch of FieldWalker::write. The vector (1, 2) passed as it is
  // comes out as {"x":1,"y":2}; wrapped, it comes out as [1,2].
  geom::Vec2 v;
};

// [SECTION] Omission tests

// No override set: the attribute's "props" key is left out.
inline bool no_overrides(const AttribProps& p) noexcept { return p == AttribProps{}; }

// Nothing in any of the five parts: the dimension's "marks" key is left out.
inline bool no_marks(const DimMarks& m) noexcept {
  // The parts tested here must match the keys in the DimMarks description. A part added there but
  // not here would be lost from the output whenever it is the only one set.
  return !m.oblique && !m.jog_line && !m.jogged && m.breaks.empty() && !m.inspect;
}

// [SECTION] Record descriptions
//
// v.field(key, value)             always written (an absent optional as null)
// v.field_unless_empty(key, value) left out when the list, text or map is
//                                 empty, or the optional is absent
// v.field_if(cond, key, value)    written only when cond holds

template <class V>
void visit_fields(V& v, const geom::Vec2& r) {
  // The order of the calls is the order of the keys in the output. Descriptions of geom types can
  // live in this namespace because the walker argument belongs to it, which lets the call find
  // them.
  v.field("x", r.x);
  v.field("y", r.y);
}
template <class V>
void visit_fields(V& v, const geom::Vec3& r) {
  v.field("x", r.x);
  v.field("y", r.y);
  v.field("z", r.z);
}
template <class V>
void visit_fields(V& v, const geom::PolyVertex& r) {
  v.field("p", r.p);
  v.field("bulge", r.bulge);
  // The key is a literal independent of the member name, and the records differ in style:
  // snake_case here, camelCase in AnnoScale. Renaming a member leaves the output alone, while
  // changing a key changes the format.
  v.field("start_width", r.start_width);
  v.field("end_width", r.end_width);
}
template <class V>
void visit_fields(V& v, const AnnoScale& r) {
  v.field("name", r.name);
  v.field("paperUnits", r.paper_units);
  v.field("drawingUnits", r.drawing_units);
}
template <class V>
void visit_fields(V& v, const Common& r) {
  v.field("layer", r.layer);
  v.field("color", r.color);
  v.field("linetype", r.linetype);
  v.field("lineweight", r.lineweight);
  v.field("ltscale", r.ltscale);
  v.field("transparency", r.transparency);
  v.field("visible", r.visible);
  // The next four values come from accessors, not members. A value returned as a temporary lives
  // until the end of the call, which is enough because the walker writes it before returning.
  v.field("thickness", r.thickness());
  v.field("extrusion", r.extrusion());
  v.field("plotStyle", r.plot_style());
  v.field_unless_empty("annoScales", r.anno_scales());
}

// Geometric kinds.
template <class V>
void visit_fields(V& v, const Line& r) {
  v.field("a", r.a);
  v.field("b", r.b);
}
template <class V>
void visit_fields(V& v, const Point& r) {
  v.field("p", r.p);
  v.field("angle", r.angle);
}
template <class V>
void visit_fields(V& v, const Circle& r) {
  v.field("center", r.center);
  v.field("radius", r.radius);
}
template <class V>
void visit_fields(V& v, const Arc& r) {
  v.field("center", r.center);
  v.field("radius", r.radius);
  v.field("start", r.start);
  v.field("end", r.end);
}
template <class V>
void visit_fields(V& v, const Ellipse& r) {
  v.field("center", r.center);
  v.field("major", r.major);
  v.field("ratio", r.ratio);
  v.field("start", r.start);
  v.field("end", r.end);
}
template <class V>
void visit_fields(V& v, const LwPolyline& r) {
  v.field("vertices", r.vertices);
  v.field("closed", r.closed);
  v.field("const_width", r.const_width);
  v.field("elevation", r.elevation);
  v.field("plinegen", r.plinegen);
}
template <class V>
void visit_fields(V& v, const Polyline3d& r) {
  v.field("points", r.points);
  v.field("closed", r.closed);
}
template <class V>
void visit_fields(V& v, const geom::FitOptions& r) {
  v.field("knots", r.knots);
  v.field("start_tangent", r.start_tangent);
  v.field("end_tangent", r.end_tangent);
  v.field("tolerance", r.tolerance);
}
template <class V>
void visit_fields(V& v, const geom::Spline& r) {
  v.field("degree", r.degree);
  v.field("knots", r.knots);
  v.field("control", r.control);
  v.field("weights", r.weights);
  v.field("fit", r.fit);
  v.field("closed", r.closed);
  v.field("fit_opts", r.fit_opts);
}
template <class V>
void visit_fields(V& v, const Helix& r) {
  v.field("center", r.center);
  v.field("baseRadius", r.base_radius);
  v.field("topRadius", r.top_radius);
  v.field("height", r.height);
  v.field("turns", r.turns);
  v.field("startAngle", r.start_angle);
  v.field("ccw", r.ccw);
  v.field("constrain", r.constrain);
}
// Ray and XLine share this record.
template <class V>
void visit_fields(V& v, const RayLine& r) {
  // Nothing in these fields tells the two kinds apart; the "type" tag written by FieldWalker::kind
  // does, as "ray" or "xLine". A member added to just one of them would not be written from here.
  v.field("base", r.base);
  v.field("dir", r.dir);
}
// Solid and Trace share this record.
template <class V>
void visit_fields(V& v, const Solid& r) {
  // As with rays, a solid and a trace with equal corners differ only in their "type" tag.
  v.field("corners", r.corners);
}
template <class V>
void visit_fields(V& v, const Face3d& r) {
  v.field("corners", r.corners);
  v.field("hidden_edges", r.hidden_edges);
}
template <class V>
void visit_fields(V& v, const HatchLoop& r) {
  v.field("vertices", r.vertices);
  v.field("outer", r.outer);
  v.field_unless_empty("sources", r.sources);
}
template <class V>
void visit_fields(V& v, const Region& r) {
  v.field("loops", r.loops);
}
template <class V>
void visit_fields(V& v, const Wipeout& r) {
  v.field("boundary", r.boundary);
}

// Text, attributes and block references.
template <class V>
void visit_fields(V& v, const Text& r) {
  v.field("insert", r.insert);
  v.field("alignPt", r.align_pt);
  v.field("height", r.height);
  v.field("value", r.value);
  v.field("rotation", r.rotation);
  v.field("widthFactor", r.width_factor);
  v.field("oblique", r.oblique);
  v.field("style", r.style);
  v.field("halign", r.halign);
  v.field("valign", r.valign);
  // The two flags are written only when true, so a present key means true and a reader has to take
  // a missing one as false.
  v.field_if(r.backward, "backward", r.backward);
  v.field_if(r.upside_down, "upsideDown", r.upside_down);
}
template <class V>
void visit_fields(V& v, const MTextColumns& r) {
  // The key "type" is free here because this record is nested under "columns". At the top level of
  // a payload it would clash with the kind tag that FieldWalker::kind writes into the same object.
  v.field("type", r.type);
  v.field("count", r.count);
  v.field("gutter", r.gutter);
  v.field("height", r.height);
  v.field("autoHeight", r.auto_height);
  v.field_unless_empty("heights", r.heights);
  v.field("flowReversed", r.flow_reversed);
}
template <class V>
void visit_fields(V& v, const MText& r) {
  v.field("insert", r.insert);
  v.field("height", r.height);
  v.field("width", r.width);
  v.field("attach", r.attach);
  v.field("rotation", r.rotation);
  v.field("style", r.style);
  v.field("contents", r.contents);
  v.field("lineSpacing", r.line_spacing);
  v.field("lineSpacingExact", r.line_spacing_exact);
  v.field_unless_empty("columns", r.columns);
}
template <class V>
void visit_fields(V& v, const AttribProps& r) {
  // Each of the four keys can be left out, so a record with just the layer set has a single key.
  // With nothing set it would be an empty object, which the Attrib description avoids by testing
  // no_overrides first.
  v.field_unless_empty("layer", r.layer);
  v.field_unless_empty("color", r.color);
  v.field_unless_empty("linetype", r.linetype);
  v.field_unless_empty("lineweight", r.lineweight);
}
template <class V>
void visit_fields(V& v, const Attrib& r) {
  v.field("tag", r.tag);
  v.field("text", r.text);
  v.field("invisible", r.invisible);
  v.field("constant", r.constant);
  v.field("prompt", r.prompt);
  v.field_if(!no_overrides(r.props), "props", r.props);
}
template <class V>
void visit_fields(V& v, const Insert& r) {
  v.field("block", r.block);
  v.field("insert", r.insert);
  v.field("scale", r.scale);
  v.field("rotation", r.rotation);
  // Written even when there are no attributes, unlike the lists passed to field_unless_empty, so a
  // reader finds the key on each insert.
  v.field("attribs", r.attribs);
  v.field("cols", r.cols);
  v.field("rows", r.rows);
  v.field("colSpacing", r.col_spacing);
  v.field("rowSpacing", r.row_spacing);
}

// Dimensions and leaders. The unit alternatives of DimKind and AssocSnap
// have no description and are written as their bare names.
template <class V>
void visit_fields(V& v, const dimkind::Linear& r) {
  // Having a description is what turns an alternative into an object: a linear dimension with
  // rotation 0.5 is {"linear":{"rotation":0.5}}, while an aligned one is the bare string
  // "aligned". Adding a description to a unit alternative therefore changes the shape of its JSON.
  v.field("rotation", r.rotation);
}
template <class V>
void visit_fields(V& v, const dimkind::Ordinate& r) {
  v.field("x_type", r.x_type);
}
template <class V>
void visit_fields(V& v, const assocsnap::OnCircle& r) {
  v.field("angle", r.angle);
}
template <class V>
void visit_fields(V& v, const assocsnap::Intersection& r) {
  v.field("other", r.other);
}
template <class V>
void visit_fields(V& v, const assocsnap::Vertex& r) {
  v.field("index", r.index);
}
template <class V>
void visit_fields(V& v, const DimAssoc& r) {
  v.field("point", r.point);
  // A handle comes out as a plain number, not as the hexadecimal text used in DXF: 1F is written
  // as 31.
  v.field("handle", r.handle);
  v.field("snap", r.snap);
}
template <class V>
void visit_fields(V& v, const JoggedRadius& r) {
  v.field("center", r.center);
  v.field("jog", r.jog);
}
template <class V>
void visit_fields(V& v, const DimBreak& r) {
  v.field("at", r.at);
  v.field("size", r.size);
  // The key differs from the member because auto is a reserved word in C++.
  v.field("auto", r.automatic);
}
template <class V>
void visit_fields(V& v, const Inspection& r) {
  v.field("shape", r.shape);
  v.field("label", r.label);
  v.field("rate", r.rate);
}
template <class V>
void visit_fields(V& v, const DimMarks& r) {
  // Each part drops out by itself, so a dimension with just a jog line has "marks" with the one
  // key "jogLine". A new part must be added to no_marks as well.
  v.field_unless_empty("oblique", r.oblique);
  v.field_unless_empty("jogLine", r.jog_line);
  v.field_unless_empty("jogged", r.jogged);
  v.field_unless_empty("breaks", r.breaks);
  v.field_unless_empty("inspect", r.inspect);
}
template <class V>
void visit_fields(V& v, const Dimension& r) {
  v.field("kind", r.kind);
  v.field("defpt", r.defpt);
  v.field("textMid", r.text_mid);
  v.field("p13", r.p13);
  v.field("p14", r.p14);
  v.field("p15", r.p15);
  v.field("p16", r.p16);
  v.field("text", r.text);
  v.field("style", r.style);
  v.field("measurement", r.measurement);
  v.field("textRotation", r.text_rotation);
  v.field("userTextPos", r.user_text_pos);
  v.field("block", r.block);
  v.field_unless_empty("overrides", r.overrides);
  v.field_unless_empty("assoc", r.assoc);
  // The condition is spelled out by no_marks because the emptiness test of field_unless_empty
  // handles optionals and types with empty(), not a plain record whose parts are each unset.
  v.field_if(!no_marks(r.marks), "marks", r.marks);
}
template <class V>
void visit_fields(V& v, const Leader& r) {
  v.field("vertices", r.vertices);
  v.field("arrow", r.arrow);
  v.field("spline", r.spline);
  v.field("style", r.style);
}
template <class V>
void visit_fields(V& v, const MLeader& r) {
  v.field("leaders", r.leaders);
  v.field("landing", r.landing);
  v.field("dogleg", r.dogleg);
  v.field("text", r.text);
  v.field("style", r.style);
  v.field("arrowSize", r.arrow_size);
  v.field("spline", r.spline);
  v.field("block", r.block);
  v.field_if(r.text_frame, "textFrame", r.text_frame);
  // Has the same effect as field_unless_empty: an absent gap leaves the key out instead of writing
  // null. Passing the absent optional is harmless, since the walker does not read it when the
  // condition is false.
  v.field_if(r.landing_gap.has_value(), "landingGap", r.landing_gap);
}

// Multilines.
template <class V>
void visit_fields(V& v, const MLineElement& r) {
  v.field("offset", r.offset);
  v.field("color", r.color);
  v.field("linetype", r.linetype);
}
template <class V>
void visit_fields(V& v, const MLineCaps& r) {
  v.field("line", r.line);
  v.field("outerArc", r.outer_arc);
  v.field("innerArcs", r.inner_arcs);
  v.field("angle", r.angle);
}
template <class V>
void visit_fields(V& v, const MLineStyle& r) {
  v.field("name", r.name);
  v.field("description", r.description);
  v.field("elements", r.elements);
  v.field("startCaps", r.start_caps);
  v.field("endCaps", r.end_caps);
  v.field("joints", r.joints);
  v.field("fill", r.fill);
}
template <class V>
void visit_fields(V& v, const MLineCut& r) {
  v.field("element", r.element);
  v.field("start", r.start);
  v.field("end", r.end);
}
template <class V>
void visit_fields(V& v, const MLineVertex& r) {
  v.field("p", r.p);
  // A vertex without cuts has only the key "p".
  v.field_unless_empty("cuts", r.cuts);
}
template <class V>
void visit_fields(V& v, const MLine& r) {
  v.field("style", r.style);
  v.field("def", r.def);
  v.field("scale", r.scale);
  v.field("justification", r.justification);
  v.field("closed", r.closed);
  v.field("noStartCaps", r.no_start_caps);
  v.field("noEndCaps", r.no_end_caps);
  v.field("vertices", r.vertices);
}

// Hatches, viewports and images.
template <class V>
void visit_fields(V& v, const PatternLine& r) {
  v.field("angle", r.angle);
  // Both vectors are wrapped so that they come out as two-number arrays; without AsPair they would
  // become objects with the keys x and y.
  v.field("origin", AsPair{r.origin});
  v.field("delta", AsPair{r.delta});
  v.field("dashes", r.dashes);
}
template <class V>
void visit_fields(V& v, const Gradient& r) {
  v.field("name", r.name);
  v.field("color1", r.color1);
  v.field("color2", r.color2);
  v.field("angle", r.angle);
  v.field("centered", r.centered);
}
template <class V>
void visit_fields(V& v, const Hatch& r) {
  v.field("pattern", r.pattern);
  v.field("solid", r.solid);
  v.field("loops", r.loops);
  v.field("scale", r.scale);
  v.field("angle", r.angle);
  v.field("associative", r.associative);
  v.field("style", r.style);
  v.field("elevation", r.elevation);
  v.field("gradient", r.gradient);
  v.field("origin", r.origin);
  v.field("background", r.background);
  v.field_unless_empty("patternLines", r.pattern_lines);
}
template <class V>
void visit_fields(V& v, const Viewport& r) {
  v.field("center", r.center);
  v.field("width", r.width);
  v.field("height", r.height);
  v.field("viewCenter", r.view_center);
  v.field("viewHeight", r.view_height);
  v.field("id", r.id);
  v.field("locked", r.locked);
  v.field("frozenLayers", r.frozen_layers);
  v.field_unless_empty("layerColors", r.layer_colors);
  v.field_unless_empty("clip", r.clip);
  v.field("on", r.on);
}
template <class V>
void visit_fields(V& v, const Image& r) {
  v.field("insert", r.insert);
  v.field("u", r.u);
  v.field("v", r.v);
  v.field("size", r.size);
  v.field("path", r.path);
  v.field_unless_empty("name", r.name);
  v.field_unless_empty("clip", r.clip);
  v.field("clipping", r.clipping);
  v.field("display", r.display);
  v.field("brightness", r.brightness);
  v.field("contrast", r.contrast);
  v.field("fade", r.fade);
  v.field("pixelSize", r.pixel_size);
  v.field("resolutionUnits", r.resolution_units);
}

// Tables.
template <class V>
void visit_fields(V& v, const TableBreak& r) {
  v.field("enabled", r.enabled);
  v.field("direction", r.direction);
  v.field("repeatTop", r.repeat_top);
  v.field("repeatBottom", r.repeat_bottom);
  v.field("height", r.height);
  v.field("heights", r.heights);
  v.field("spacing", r.spacing);
  v.field("offsets", r.offsets);
}
template <class V>
void visit_fields(V& v, const DataLink& r) {
  v.field("path", r.path);
  v.field("startRow", r.start_row);
}
template <class V>
void visit_fields(V& v, const TableCell& r) {
  v.field("text", r.text);
  v.field("merged", r.merged);
  // A cell without a style, formula or height of its own carries just "text" and "merged", which
  // keeps large tables short.
  v.field_unless_empty("style", r.style);
  v.field_unless_empty("formula", r.formula);
  v.field_unless_empty("textHeight", r.text_height);
}
template <class V>
void visit_fields(V& v, const Table& r) {
  v.field("insert", r.insert);
  v.field("colWidths", r.col_widths);
  v.field("rowHeights", r.row_heights);
  v.field("cells", r.cells);
  v.field("style", r.style);
  v.field("textHeight", r.text_height);
  v.field("title", r.title);
  v.field("header", r.header);
  v.field_unless_empty("rowStyles", r.row_styles);
  v.field_unless_empty("breaks", r.breaks);
  v.field_unless_empty("dataLink", r.data_link);
}

// Tolerances and kept records.
template <class V>
void visit_fields(V& v, const Tolerance& r) {
  v.field("insert", r.insert);
  v.field("dir", r.dir);
  v.field("style", r.style);
  v.field("text", r.text);
}
template <class V>
void visit_fields(V& v, const RawTag& r) {
  v.field("code", r.code);
  v.field("value", r.value);
}
template <class V>
void visit_fields(V& v, const Unknown& r) {
  // The key cannot be "type", which already holds the tag "unknown" in the same object. A kept arc
  // dimension looks like
  // {"type":"unknown","dxf_type":"ARC_DIMENSION","tags":[{"code":2,"value":"..."}]}; its code 2
  // tag is the one kept_dimension_block reads.
  v.field("dxf_type", r.dxf_type);
  v.field("tags", r.tags);
}

// [SECTION] FieldWalker

namespace detail {
// These traits match the exact type. A class derived from std::optional or std::vector would not
// be recognised and FieldWalker::write would treat it as a record.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
// OptText counts as an optional, so it must offer has_value(), a test as a condition and
// operator*, which FieldWalker uses on it.
template <>
struct IsOptional<OptText> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};
template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};
}  // namespace detail

// Runs the descriptions through a back-end B.
template <class B>
class FieldWalker {
 public:
  // Keeps a reference, so the back-end must outlive the walker. The walker has no other state;
  // nesting and output live in the back-end.
  explicit FieldWalker(B& backend) noexcept : b_(backend) {}

  // Inlined, with numbers written here: most fields are numbers, and a walk
  // over many records (the finite-number check) spent half its time in
  // calls of this and of write for each.
  template <class T>
  [[gnu::always_inline]] void field(std::string_view key, const T& value) {
    // Tested before the key, so a walk that ends early does not leave a key without its value.
    // Objects and arrays already open are still closed on the way out, so a back-end must accept
    // the end calls after done() turns true.
    if (b_.done()) return;
    b_.key(key);
    if constexpr (std::is_same_v<T, double>) {
      b_.number(value);
    } else {
      write(value);
    }
  }
  template <class T>
  void field_unless_empty(std::string_view key, const T& value) {
    // Leaving the key out is the difference from field, which would write an absent optional as
    // null and an empty list as [].
    if (!is_empty(value)) field(key, value);
  }
  template <class T>
  void field_if(bool condition, std::string_view key, const T& value) {
    if (condition) field(key, value);
  }

  // A record as an object of its described fields.
  template <class R>
  void record(const R& r) {
    // The overload of visit_fields is chosen by the static type of r and calls back into field for
    // each member, so nested records recurse through write to here. A type without a description
    // does not compile.
    b_.begin_object();
    visit_fields(*this, r);
    b_.end_object();
  }

  // An entity kind: "type" with the tag, then the payload's fields.
  void kind(const EntityKind& k) {
    // The tag comes first, so a streaming reader knows the kind before it meets any payload key. A
    // circle of radius 2 gives {"type":"circle","center":{...},"radius":2}.
    b_.begin_object();
    b_.key("type");
    b_.string(kind_tag(k.id()));
    // The payload's fields are written straight into the object opened above. Calling record here
    // instead would open a second object inside it, where the back-end expects a key.
    std::visit([this](const auto& held) { visit_fields(*this, unbox(held)); }, k.variant());
    b_.end_object();
  }

  // Chooses the output form at compile time from the exact type of the value; the first branch
  // that matches wins. Types not named fall through to the last branch and need a visit_fields
  // description, so a float member, for example, would not compile.
  template <class T>
  void write(const T& v) {
    if constexpr (std::is_same_v<T, double>) {
      b_.number(v);
    } else if constexpr (std::is_same_v<T, bool>) {
      // Must come before the integer branch: bool is an integral type and would otherwise be
      // written as 0 or 1.
      b_.boolean(v);
    } else if constexpr (std::is_enum_v<T>) {
      b_.string(enum_name(v));
    } else if constexpr (std::is_integral_v<T>) {
      // Signed values keep their sign by widening to a signed 64-bit integer. Sent through the
      // unsigned call, -1 would come out as 18446744073709551615.
      if constexpr (std::is_signed_v<T>) {
        b_.integer(static_cast<std::int64_t>(v));
      } else {
        b_.integer(static_cast<std::uint64_t>(v));
      }
    } else if constexpr (std::is_same_v<T, std::string>) {
      b_.string(v);
    } else if constexpr (std::is_same_v<T, SharedName>) {
      b_.string(v.str());
    } else if constexpr (std::is_same_v<T, Handle>) {
      b_.integer(v.value);
    } else if constexpr (std::is_same_v<T, Color>) {
      b_.color(v);
    } else if constexpr (std::is_same_v<T, Lineweight>) {
      b_.lineweight(v);
    } else if constexpr (std::is_same_v<T, Transparency>) {
      b_.transparency(v);
    } else if constexpr (std::is_same_v<T, JsonValue>) {
      b_.json(v);
    } else if constexpr (std::is_same_v<T, DimOverrides>) {
      // The keys come from the data here, in the container's iteration order, and the values are
      // already JSON, so they go to the back-end as they are without a description.
      b_.begin_object();
      for (const auto& [k, value] : v) {
        if (b_.done()) break;
        b_.key(k);
        b_.json(value);
      }
      b_.end_object();
    } else if constexpr (std::is_same_v<T, DimKind>) {
      // These wrappers hold their variant in the member v; the names list supplies the tag for the
      // alternative in use.
      tagged(v.v, kDimKindNames);
    } else if constexpr (std::is_same_v<T, AssocSnap>) {
      tagged(v.v, kAssocSnapNames);
    } else if constexpr (std::is_same_v<T, AsPair>) {
      b_.begin_array();
      b_.number(v.v.x);
      b_.number(v.v.y);
      b_.end_array();
    } else if constexpr (detail::IsOptional<T>::value) {
      // The contained value is written by its own type, so an optional number 2.5 is just 2.5,
      // with no wrapper. Null is reached from field or from a list element, since
      // field_unless_empty drops absent optionals earlier.
      if (v) {
        write(*v);
      } else {
        b_.null();
      }
    } else if constexpr (detail::IsVector<T>::value || detail::IsArray<T>::value) {
      b_.begin_array();
      for (const auto& e : v) {
        // Stops between elements, so a long list does not hold up a back-end that is done. The
        // break leaves the loop only, and the array is still closed below.
        if (b_.done()) break;
        write(e);
      }
      b_.end_array();
    } else if constexpr (detail::IsPair<T>::value) {
      // A pair has no keys of its own, so it becomes a two-element array: the text "A" with the
      // number 3 is ["A",3].
      b_.begin_array();
      write(v.first);
      write(v.second);
      b_.end_array();
    } else {
      record(v);
    }
  }

 private:
  template <class T>
  static bool is_empty(const T& v) noexcept {
    // std::optional has no empty(), hence the separate test. Presence is what counts: a
    // std::optional<std::string> holding "" is not empty and its key is written.
    if constexpr (detail::IsOptional<T>::value) {
      return !v.has_value();
    } else {
      return v.empty();
    }
  }

  // Two overloads let kind treat all alternatives alike. For a boxed payload the Box version is
  // the more specialised match and wins; a payload held directly passes through this one
  // unchanged.
  template <class T>
  static const T& unbox(const T& v) noexcept {
    return v;
  }
  template <class T>
  static const T& unbox(const Box<T>& b) noexcept {
    // Only a moved-from box is empty; it writes as the default payload.
    if (const T* p = b.get()) return *p;
    // Static because a reference to it is returned and must outlive the call. There is one
    // instance per payload type, built the first time an empty box of that type is met.
    static const T empty{};
    return empty;
  }

  // An enumeration with data: a unit alternative is its name, one with data
  // {"name": {fields}}.
  template <class... A, std::size_t N>
  void tagged(const std::variant<A...>& v, const std::array<std::string_view, N>& names) {
    // Catches an alternative added without a name, or the reverse. It cannot see a wrong order,
    // which would silently write the wrong name.
    static_assert(sizeof...(A) == N);
    std::visit(
        [&](const auto& alt) {
          const std::string_view name = names[v.index()];
          // Asks at compile time whether a description accepts this alternative. The unit
          // alternatives have none and take the string branch, so no list of which ones carry data
          // has to be maintained.
          if constexpr (requires(FieldWalker& w) { visit_fields(w, alt); }) {
            b_.begin_object();
            b_.key(name);
            record(alt);
            b_.end_object();
          } else {
            b_.string(name);
          }
        },
        v);
  }

  B& b_;
};

}  // namespace kavrel::doc
