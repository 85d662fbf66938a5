// JSON forms and readers of the parametric constraint records.
#include "doc/constraint_records.hpp"

#include <array>
#include <utility>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"

namespace kavrel::doc {
namespace {

// The three name tables are indexed by enumerator value: the writers cast an enum to an index, and
// the readers cast a found index back to the enum. Each table must therefore keep the order of its
// enum; swapping two entries still compiles but changes the meaning of stored records.
constexpr std::array<std::string_view, 3> kAxisNames{"aligned", "horizontal", "vertical"};
// Lower-case JSON names in the order of ConstraintKind::Tag, so "distance" at index 12 is
// Tag::Distance. These differ from ConstraintKind::name(), whose capitalised names spell out the
// axis of a distance.
constexpr std::array<std::string_view, 16> kKindNames{
    "coincident", "collinear", "concentric", "fix",       "parallel", "perpendicular", "horizontal", "vertical",
    "tangent",    "smooth",    "symmetric",  "equal",     "distance", "angular",       "radius",     "diameter"};
constexpr std::array<std::string_view, 7> kSubNames{"whole", "start", "end", "mid", "center", "vertex", "segment"};
constexpr std::string_view kSubExpected = "adjacently tagged enum Sub";

// A linear search with an exact, case-sensitive match: "vertical" in kAxisNames gives 2, while
// "Vertical" gives nullopt. Callers turn nullopt into an unknown-variant error.
template <std::size_t N>
std::optional<std::size_t> find_name(const std::array<std::string_view, N>& names, std::string_view s) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == s) return i;
  }
  return std::nullopt;
}

// Vertex and Segment must go through their factories, because the public Sub(Kind) constructor
// turns both into Whole. For the plain kinds the index is dropped, which keeps the rule that it is
// 0 unless the kind has one.
Sub sub_from(std::size_t kind, std::uint32_t index) {
  const auto k = static_cast<Sub::Kind>(kind);
  if (k == Sub::Kind::Vertex) return Sub::vertex(index);
  if (k == Sub::Kind::Segment) return Sub::segment(index);
  return Sub(k);
}

// A JSON array of records read one by one with `read`.
template <class T, class F>
JsonResult<std::vector<T>> read_list(JsonReader& r, F&& read) {
  if (auto b = r.begin_array("a sequence"); !b) return std::unexpected(std::move(b.error()));
  std::vector<T> out;
  // next_element must come before each item, since it tells whether another one follows. The first
  // error ends the read and discards the items gathered so far, so a caller never gets a partial
  // list.
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    auto item = read(r);
    if (!item) return std::unexpected(std::move(item.error()));
    out.push_back(std::move(*item));
  }
  if (auto e = r.end_array(); !e) return std::unexpected(std::move(e.error()));
  return out;
}

// Gives read_string the plain reader-function shape that read_list and list_field take.
JsonResult<std::string> read_text(JsonReader& r) { return r.read_string(); }
JsonResult<Handle> read_handle(JsonReader& r) {
  auto v = r.read_u64();
  if (!v) return std::unexpected(std::move(v.error()));
  return Handle(*v);
}

// A field-table entry that reads with a record reader function.
template <class T, class F>
JsonField field_with(std::string_view name, T& target, F read, JsonPresence presence = JsonPresence::Required) {
  // The entry captures `target` by reference, so the record being filled must outlive the field
  // table. The target is assigned only after a successful read; a failed value leaves it as it
  // was.
  return JsonField{name, presence, [&target, read](JsonReader& r) -> JsonResult<void> {
                     auto v = read(r);
                     if (!v) return std::unexpected(std::move(v.error()));
                     target = std::move(*v);
                     return {};
                   }};
}
template <class T, class F>
JsonField list_field(std::string_view name, std::vector<T>& target, F read,
                     JsonPresence presence = JsonPresence::Required) {
  // The list is read in full and then replaces the target instead of being appended to it. So
  // "autoTypes": [] clears the nine default types, while leaving the key out keeps them.
  return field_with(name, target, [read](JsonReader& r) { return read_list<T>(r, read); }, presence);
}

// The index of a Sub given as a value read before or after its kind.
JsonResult<std::uint32_t> read_index(JsonReader& r, bool wanted) {
  // A kind without an index admits only null here, not a number, and yields 0. `wanted` is true
  // for vertex and segment, which need an unsigned 32-bit number.
  if (!wanted) {
    if (auto n = r.read_null(); !n) return std::unexpected(std::move(n.error()));
    return 0u;
  }
  return r.read_u32();
}

void write_handles(JsonWriter& w, const std::vector<Handle>& hs) {
  w.begin_array();
  for (Handle h : hs) w.value(h.value);
  w.end_array();
}

JsonValue handles_value(const std::vector<Handle>& hs) {
  JsonArray a;
  a.reserve(hs.size());
  for (Handle h : hs) a.emplace_back(h.value);
  return a;
}

}  // namespace

// [SECTION] Names

std::string_view ConstraintKind::name() const noexcept {
  switch (tag_) {
    case Tag::Coincident: return "Coincident";
    case Tag::Collinear: return "Collinear";
    case Tag::Concentric: return "Concentric";
    case Tag::Fix: return "Fix";
    case Tag::Parallel: return "Parallel";
    case Tag::Perpendicular: return "Perpendicular";
    case Tag::Horizontal: return "Horizontal";
    case Tag::Vertical: return "Vertical";
    case Tag::Tangent: return "Tangent";
    case Tag::Smooth: return "Smooth";
    case Tag::Symmetric: return "Symmetric";
    case Tag::Equal: return "Equal";
    // A distance is named after its axis, so that distance(Vertical) gives "VerticalDistance" and
    // stays apart from the geometric kind "Vertical".
    case Tag::Distance:
      switch (axis_) {
        case DistAxis::Aligned: return "Aligned";
        case DistAxis::Horizontal: return "HorizontalDistance";
        case DistAxis::Vertical: return "VerticalDistance";
      }
      // Reaching this point is undefined behaviour, so a new DistAxis value needs its own case
      // above. The same holds for the end of the outer switch and new tags.
      std::unreachable();
    case Tag::Angular: return "Angular";
    case Tag::Radius: return "Radius";
    case Tag::Diameter: return "Diameter";
  }
  std::unreachable();
}

std::string Sub::label() const {
  switch (kind_) {
    case Kind::Whole: return "whole";
    case Kind::Start: return "start";
    case Kind::End: return "end";
    case Kind::Mid: return "mid";
    case Kind::Center: return "center";
    case Kind::Vertex: return "v" + std::to_string(index_);
    case Kind::Segment: return "seg" + std::to_string(index_);
  }
  std::unreachable();
}

// Whole words are tried first, then a prefix followed by a number. "SEG 3" is lower-cased to "seg
// 3", loses its prefix, and the trimmed "3" gives segment 3. "s" means start only when it stands
// alone: "s3" matches no word or prefix and gives nullopt.
std::optional<Sub> Sub::parse(std::string_view text) {
  const std::string s = ascii_lowercase(trim_white_space(text));
  if (s.empty() || s == "whole" || s == "object") return Sub(Kind::Whole);
  if (s == "start" || s == "s") return Sub(Kind::Start);
  if (s == "end" || s == "e") return Sub(Kind::End);
  if (s == "mid" || s == "midpoint" || s == "m") return Sub(Kind::Mid);
  if (s == "center" || s == "centre" || s == "c") return Sub(Kind::Center);
  // The longest prefix decides, so "vertex…" and "segment…" are never
  // re-read as "v" or "seg" followed by a number.
  std::string_view rest = s;
  Kind kind;
  if (rest.starts_with("vertex")) {
    kind = Kind::Vertex;
    rest.remove_prefix(6);
  } else if (rest.starts_with("segment")) {
    kind = Kind::Segment;
    rest.remove_prefix(7);
  } else if (rest.starts_with("seg")) {
    kind = Kind::Segment;
    rest.remove_prefix(3);
  } else if (rest.starts_with("v")) {
    kind = Kind::Vertex;
    rest.remove_prefix(1);
  } else {
    return std::nullopt;
  }
  const auto n = parse_int<std::uint32_t>(trim_white_space(rest));
  // A prefix whose number does not parse refuses the whole text; it does not fall back to index 0.
  if (!n) return std::nullopt;
  // Uses the private two-argument constructor, which keeps Vertex and Segment as given.
  return Sub(kind, *n);
}

// [SECTION] Compact text

void write_json(JsonWriter& w, DistAxis a) { w.value(kAxisNames[static_cast<std::size_t>(a)]); }

// Two shapes: a bare string such as "parallel" for kinds without data, and an object with one key
// for a distance, such as {"distance":"vertical"}. read_constraint_kind expects exactly this
// split.
void write_json(JsonWriter& w, ConstraintKind k) {
  if (k.tag() != ConstraintKind::Tag::Distance) {
    w.value(kKindNames[static_cast<std::size_t>(k.tag())]);
    return;
  }
  w.begin_object();
  w.key("distance");
  write_json(w, k.axis());
  w.end_object();
}

void write_json(JsonWriter& w, Sub s) {
  w.begin_object();
  w.field("kind", kSubNames[static_cast<std::size_t>(s.kind())]);
  // A plain part is written without the key, as {"kind":"mid"}, and a vertex as
  // {"kind":"vertex","index":4}. read_sub demands an index only for the kinds that have one.
  if (s.has_index()) w.field("index", s.index());
  w.end_object();
}

void write_json(JsonWriter& w, const GeomRef& g) {
  w.begin_object();
  w.field("handle", g.handle.value);
  w.key("sub");
  write_json(w, g.sub);
  w.end_object();
}

// Name and expr are written even when empty, as the empty string is itself the mark for none.
void write_json(JsonWriter& w, const Constraint& c) {
  w.begin_object();
  w.field("id", c.id);
  w.key("kind");
  write_json(w, c.kind);
  w.key("refs");
  w.begin_array();
  for (const GeomRef& g : c.refs) write_json(w, g);
  w.end_array();
  w.field("name", c.name);
  w.field("expr", c.expr);
  w.end_object();
}

void write_json(JsonWriter& w, const std::vector<Constraint>& list) {
  w.begin_array();
  for (const Constraint& c : list) write_json(w, c);
  w.end_array();
}

void write_json(JsonWriter& w, const Parameter& p) {
  w.begin_object();
  w.field("name", p.name);
  w.field("expr", p.expr);
  w.field("description", p.description);
  w.end_object();
}

// The keys must match the table in read_parametric_settings letter for letter. Every setting there
// is optional, so a key renamed on one side only would load as its default without an error.
void write_json(JsonWriter& w, const ParametricSettings& s) {
  w.begin_object();
  w.field("infer", s.infer);
  w.field("distanceTolerance", s.distance_tolerance);
  w.field("angleTolerance", s.angle_tolerance);
  w.key("autoTypes");
  w.begin_array();
  for (const std::string& t : s.auto_types) w.value(t);
  w.end_array();
  w.field("barsVisible", s.bars_visible);
  w.key("barExceptions");
  write_handles(w, s.bar_exceptions);
  w.field("dimsVisible", s.dims_visible);
  w.key("dimExceptions");
  write_handles(w, s.dim_exceptions);
  w.field("barTransparency", s.bar_transparency);
  w.end_object();
}

void write_json(JsonWriter& w, const Parametric& p) {
  w.begin_object();
  w.key("parameters");
  w.begin_array();
  for (const Parameter& q : p.parameters) write_json(w, q);
  w.end_array();
  w.key("settings");
  write_json(w, p.settings);
  w.end_object();
}

namespace {
// Overload resolution on the record type picks the write_json to run, so a new record type needs a
// write_json overload declared before it can be passed here. The writer fills `out` directly,
// which is why `out` is declared first.
template <class T>
std::string text_of(const T& record) {
  std::string out;
  JsonWriter w(out);
  write_json(w, record);
  return out;
}
}  // namespace

std::string to_json_text(ConstraintKind k) { return text_of(k); }
std::string to_json_text(Sub s) { return text_of(s); }
std::string to_json_text(const GeomRef& g) { return text_of(g); }
std::string to_json_text(const Constraint& c) { return text_of(c); }
std::string to_json_text(const std::vector<Constraint>& list) { return text_of(list); }
std::string to_json_text(const Parameter& p) { return text_of(p); }
std::string to_json_text(const ParametricSettings& s) { return text_of(s); }
std::string to_json_text(const Parametric& p) { return text_of(p); }

// [SECTION] Value trees

JsonValue to_json_value(DistAxis a) { return JsonValue(kAxisNames[static_cast<std::size_t>(a)]); }

// Must give the same shapes as the compact writer, a string or a {"distance": axis} object,
// because read_constraint_kind serves both forms.
JsonValue to_json_value(ConstraintKind k) {
  if (k.tag() != ConstraintKind::Tag::Distance) return JsonValue(kKindNames[static_cast<std::size_t>(k.tag())]);
  return JsonObject{{"distance", to_json_value(k.axis())}};
}

JsonValue to_json_value(Sub s) {
  JsonObject o;
  o.set("kind", kSubNames[static_cast<std::size_t>(s.kind())]);
  if (s.has_index()) o.set("index", s.index());
  return o;
}

JsonValue to_json_value(const GeomRef& g) {
  return JsonObject{{"handle", g.handle.value}, {"sub", to_json_value(g.sub)}};
}

// The initializer lists the keys in declaration order. The ascending order the header promises
// (expr, id, kind, name, refs) is not made here, so it rests on JsonObject.
JsonValue to_json_value(const Constraint& c) {
  JsonArray refs;
  refs.reserve(c.refs.size());
  for (const GeomRef& g : c.refs) refs.push_back(to_json_value(g));
  return JsonObject{
      {"id", c.id}, {"kind", to_json_value(c.kind)}, {"refs", std::move(refs)}, {"name", c.name}, {"expr", c.expr}};
}

JsonValue to_json_value(const std::vector<Constraint>& list) {
  JsonArray a;
  a.reserve(list.size());
  for (const Constraint& c : list) a.push_back(to_json_value(c));
  return a;
}

JsonValue to_json_value(const Parameter& p) {
  return JsonObject{{"name", p.name}, {"expr", p.expr}, {"description", p.description}};
}

// Mirrors the key names of the compact writer; a setting added to one must be added to the other
// and to the reader's table.
JsonValue to_json_value(const ParametricSettings& s) {
  JsonArray types;
  for (const std::string& t : s.auto_types) types.emplace_back(t);
  return JsonObject{{"infer", s.infer},
                    {"distanceTolerance", s.distance_tolerance},
                    {"angleTolerance", s.angle_tolerance},
                    {"autoTypes", std::move(types)},
                    {"barsVisible", s.bars_visible},
                    {"barExceptions", handles_value(s.bar_exceptions)},
                    {"dimsVisible", s.dims_visible},
                    {"dimExceptions", handles_value(s.dim_exceptions)},
                    {"barTransparency", s.bar_transparency}};
}

JsonValue to_json_value(const Parametric& p) {
  JsonArray params;
  for (const Parameter& q : p.parameters) params.push_back(to_json_value(q));
  return JsonObject{{"parameters", std::move(params)}, {"settings", to_json_value(p.settings)}};
}

// [SECTION] Readers

JsonResult<DistAxis> read_dist_axis(JsonReader& r) {
  auto s = r.read_string("variant identifier");
  if (!s) return std::unexpected(std::move(s.error()));
  const auto i = find_name(kAxisNames, *s);
  if (!i) return std::unexpected(r.unknown_variant(*s, kAxisNames));
  return static_cast<DistAxis>(*i);
}

// begin_enum yields the variant name and whether a value comes with it. For
// {"distance":"vertical"} the name is found at index 12, the axis is read as index 2, and end_enum
// closes the object.
JsonResult<ConstraintKind> read_constraint_kind(JsonReader& r) {
  auto start = r.begin_enum();
  if (!start) return std::unexpected(std::move(start.error()));
  const auto i = find_name(kKindNames, start->name);
  if (!i) return std::unexpected(r.unknown_variant(start->name, kKindNames));
  const auto tag = static_cast<ConstraintKind::Tag>(*i);
  if (tag != ConstraintKind::Tag::Distance) {
    // A kind without data must be a bare string, so {"parallel":null} is refused.
    if (start->has_value) return std::unexpected(r.value_error("invalid type: newtype variant, expected unit variant"));
    return ConstraintKind(tag);
  }
  // A bare "distance" is refused rather than given a default axis.
  if (!start->has_value) return std::unexpected(r.value_error("invalid type: unit variant, expected newtype variant"));
  auto axis = read_dist_axis(r);
  if (!axis) return std::unexpected(std::move(axis.error()));
  if (auto e = r.end_enum(); !e) return std::unexpected(std::move(e.error()));
  // The factory is needed here: ConstraintKind(Tag::Distance) would give Coincident.
  return ConstraintKind::distance(*axis);
}

// Accepts an array of kind and index, or an object with its keys in any order. For
// {"index":4,"kind":"vertex"} the 4 is held until the kind is known, then read as a vertex number,
// giving Sub::vertex(4). With "kind":"start" the same held 4 is an error, as a plain part takes
// only null.
JsonResult<Sub> read_sub(JsonReader& r) {
  auto shape = r.begin_record(kSubExpected);
  if (!shape) return std::unexpected(std::move(shape.error()));
  if (*shape == JsonKind::Array) {
    auto more = r.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return std::unexpected(r.invalid_length(0, kSubExpected));
    auto name = r.read_string("variant identifier");
    if (!name) return std::unexpected(std::move(name.error()));
    const auto k = find_name(kSubNames, *name);
    if (!k) return std::unexpected(r.unknown_variant(*name, kSubNames));
    more = r.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    // The array form needs its second element even for a plain part: ["mid",null] is read, ["mid"]
    // is refused for its length. The object form may leave the index out.
    if (!*more) return std::unexpected(r.invalid_length(1, kSubExpected));
    auto index = read_index(r, *k >= static_cast<std::size_t>(Sub::Kind::Vertex));
    if (!index) return std::unexpected(std::move(index.error()));
    if (auto e = r.end_array(); !e) return std::unexpected(std::move(e.error()));
    return sub_from(*k, *index);
  }
  std::optional<std::size_t> kind;
  std::optional<JsonValue> held_index;  // "index" seen before "kind"
  std::optional<std::uint32_t> index;
  // Kept apart from `index`, which stays empty while a value is held. It catches a repeated
  // "index" in either key order.
  bool have_index = false;
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) break;
    if (**key == "kind") {
      if (kind) return std::unexpected(r.duplicate_field("kind"));
      auto name = r.read_string("variant identifier");
      if (!name) return std::unexpected(std::move(name.error()));
      kind = find_name(kSubNames, *name);
      if (!kind) return std::unexpected(r.unknown_variant(*name, kSubNames));
    } else if (**key == "index") {
      if (have_index) return std::unexpected(r.duplicate_field("index"));
      have_index = true;
      if (kind) {
        auto v = read_index(r, *kind >= static_cast<std::size_t>(Sub::Kind::Vertex));
        if (!v) return std::unexpected(std::move(v.error()));
        index = *v;
      } else {
        // Without the kind it is still open whether a number or null is right, so the value is
        // kept whole and checked after the loop.
        auto v = r.read_value();
        if (!v) return std::unexpected(std::move(v.error()));
        held_index = std::move(*v);
      }
    } else if (auto s = r.skip_value(); !s) {
      // Unknown keys are skipped by the condition itself; this branch runs only when skipping
      // fails.
      return std::unexpected(std::move(s.error()));
    }
  }
  if (!kind) return std::unexpected(r.missing_field("kind"));
  // Vertex and Segment are the last two kinds, so one comparison finds those that need an index. A
  // new plain kind must go before Vertex.
  const bool wanted = *kind >= static_cast<std::size_t>(Sub::Kind::Vertex);
  if (held_index) {
    auto v = read_json_value(*held_index, [&](JsonReader& hr) { return read_index(hr, wanted); });
    // The failure comes from a separate reader over the held value, so its error is raised again
    // through `r`, the reader of the surrounding input.
    if (!v) return std::unexpected(r.error(std::move(v.error())));
    index = *v;
  }
  if (wanted && !have_index) return std::unexpected(r.missing_field("index"));
  if (auto e = r.end_object(); !e) return std::unexpected(std::move(e.error()));
  // The index is absent here only for a plain part, where 0 is the value Sub expects.
  return sub_from(*kind, index.value_or(0));
}

JsonResult<GeomRef> read_geom_ref(JsonReader& r) {
  GeomRef g;
  // A missing "sub" leaves the default-constructed Sub, so a reference with only a handle means
  // the whole entity.
  const JsonField fields[] = {field_with("handle", g.handle, read_handle),
                              field_with("sub", g.sub, read_sub, JsonPresence::Default)};
  if (auto ok = read_struct(r, "GeomRef", fields); !ok) return std::unexpected(std::move(ok.error()));
  return g;
}

JsonResult<Constraint> read_constraint(JsonReader& r) {
  Constraint c;
  // The table order is also the element order of the array form, so a field moved here changes how
  // array records are read. The entries refer to members of the local `c`, which stays alive
  // throughout read_struct.
  const JsonField fields[] = {json_field("id", c.id), field_with("kind", c.kind, read_constraint_kind),
                              list_field("refs", c.refs, read_geom_ref),
                              json_field("name", c.name, JsonPresence::Default),
                              json_field("expr", c.expr, JsonPresence::Default)};
  if (auto ok = read_struct(r, "Constraint", fields); !ok) return std::unexpected(std::move(ok.error()));
  return c;
}

JsonResult<std::vector<Constraint>> read_constraints(JsonReader& r) { return read_list<Constraint>(r, read_constraint); }

// Name and expression must be present, though they may be empty strings; a missing description
// stays empty.
JsonResult<Parameter> read_parameter(JsonReader& r) {
  Parameter p;
  const JsonField fields[] = {json_field("name", p.name), json_field("expr", p.expr),
                              json_field("description", p.description, JsonPresence::Default)};
  if (auto ok = read_struct(r, "Parameter", fields); !ok) return std::unexpected(std::move(ok.error()));
  return p;
}

JsonResult<ParametricSettings> read_parametric_settings(JsonReader& r) {
  ParametricSettings s;
  constexpr auto kDef = JsonPresence::Default;
  // Each absent key keeps the member's initial value. {"infer":true} turns inference on and leaves
  // the tolerances at 0.05 and 1.0, the nine automatic types, and the bar transparency at 50.
  const JsonField fields[] = {json_field("infer", s.infer, kDef),
                              json_field("distanceTolerance", s.distance_tolerance, kDef),
                              json_field("angleTolerance", s.angle_tolerance, kDef),
                              list_field("autoTypes", s.auto_types, read_text, kDef),
                              json_field("barsVisible", s.bars_visible, kDef),
                              list_field("barExceptions", s.bar_exceptions, read_handle, kDef),
                              json_field("dimsVisible", s.dims_visible, kDef),
                              list_field("dimExceptions", s.dim_exceptions, read_handle, kDef),
                              json_field("barTransparency", s.bar_transparency, kDef)};
  if (auto ok = read_struct(r, "ParametricSettings", fields); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

JsonResult<Parametric> read_parametric(JsonReader& r) {
  Parametric p;
  // Both keys are optional, so {} gives no parameters and default settings. A "settings" object
  // that is present replaces the whole member, with its own missing keys at their defaults.
  const JsonField fields[] = {list_field("parameters", p.parameters, read_parameter, JsonPresence::Default),
                              field_with("settings", p.settings, read_parametric_settings, JsonPresence::Default)};
  if (auto ok = read_struct(r, "Parametric", fields); !ok) return std::unexpected(std::move(ok.error()));
  return p;
}

}  // namespace kavrel::doc
