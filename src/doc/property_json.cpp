// Lineweight, transparency and annotation scale JSON, diagnostic texts and
// the annotative object list.
#include "doc/property_json.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "color/color_json.hpp"
#include "doc/anno.hpp"
#include "doc/entity_fields.hpp"
#include "doc/json_backend.hpp"
#include "doc/store.hpp"

namespace kavrel::doc {

namespace {

// Indexed by the numeric value of Lineweight::Kind: the writers cast a kind to an index and
// read_lineweight casts the index back. Both orders have to change together, or a stored weight
// would come back as another kind.
constexpr std::array<std::string_view, 4> kLineweightNames = {"byLayer", "byBlock", "default", "mm100"};

template <class T>
std::unexpected<JsonError> fail(JsonResult<T>& r) {
  // Moves the error out so that it can pass through a function with a different value type. Call
  // it just after a failed check: `r` must hold an error, and that error is spent afterwards.
  return std::unexpected(std::move(r.error()));
}

// Sorts object keys and repairs strings, depth first. Values deeper than the
// parser's own nesting limit are copied as they are below that depth.
JsonValue normalize(const JsonValue& v, int depth) {
  // The root has depth 0, so containers down to depth 256 are rebuilt and the recursion ends at
  // 257, whatever the input.
  if (depth > 256) return v;
  switch (v.kind()) {
    case JsonKind::String:
      return tree_string(*v.if_string());
    case JsonKind::Array: {
      JsonArray out;
      out.reserve(v.if_array()->size());
      for (const auto& e : *v.if_array()) out.push_back(normalize(e, depth + 1));
      return out;
    }
    case JsonKind::Object: {
      std::vector<JsonMember> members;
      members.reserve(v.if_object()->size());
      // Keys are repaired before sorting. Should repair make two different keys equal,
      // sorted_object sees them as duplicates and the later one wins.
      for (const auto& m : *v.if_object()) members.push_back(JsonMember{tree_string(m.key), normalize(m.value, depth + 1)});
      return sorted_object(std::move(members));
    }
    case JsonKind::Null:
    case JsonKind::Bool:
    case JsonKind::Number:
      return v;
  }
  std::unreachable();
}

}  // namespace

// [SECTION] Back-end helpers

std::string tree_string(std::string_view s) {
  if (is_valid_utf8(s)) return std::string(s);
  return utf8_lossy(s);
}

JsonValue normalized_json(const JsonValue& v) { return normalize(v, 0); }

JsonObject sorted_object(std::vector<JsonMember> members) {
  // A record's few members are sorted in place: the library's stable sort
  // asks for a buffer every time.
  constexpr std::size_t kInPlace = 32;
  // Both branches must be stable: members with equal keys stay in input order, and the pass below
  // relies on that to keep the one given last.
  if (members.size() <= kInPlace) {
    for (std::size_t i = 1; i < members.size(); ++i) {
      // The strict comparison leaves a member behind an equal one in place. Already sorted input
      // costs one comparison per member and no moves.
      if (!(members[i].key < members[i - 1].key)) continue;
      JsonMember m = std::move(members[i]);
      std::size_t j = i;
      for (; j > 0 && m.key < members[j - 1].key; --j) members[j] = std::move(members[j - 1]);
      members[j] = std::move(m);
    }
  } else {
    std::stable_sort(members.begin(), members.end(),
                     [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
  }
  // Keep the last member of each run of equal keys.
  std::size_t out = 0;
  // Compacts in place. For sorted keys a, a, b the first a is skipped, the second moves to slot 0
  // and b to slot 1, and the resize cuts the list to two.
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
    // While nothing has been dropped, out equals i, and moving a member onto itself could lose its
    // contents.
    if (out != i) members[out] = std::move(members[i]);
    ++out;
  }
  members.resize(out);
  return JsonObject::from_members(std::move(members));
}

void TextBackend::color(const Color& c) { color::write_json(w_, c); }
void TreeBackend::color(const Color& c) { put(color::to_json_value(c)); }

// [SECTION] Writers

void write_json(JsonWriter& w, Lineweight lw) {
  switch (lw.kind()) {
    case Lineweight::Kind::ByLayer:
    case Lineweight::Kind::ByBlock:
    case Lineweight::Kind::Default:
      w.value(kLineweightNames[static_cast<std::size_t>(lw.kind())]);
      return;
    case Lineweight::Kind::Mm100:
      w.begin_object();
      w.field("mm100", lw.width());
      w.end_object();
      return;
  }
  std::unreachable();
}

void write_json(JsonWriter& w, Transparency t) {
  switch (t.kind()) {
    case Transparency::Kind::ByLayer:
      w.value("byLayer");
      return;
    case Transparency::Kind::ByBlock:
      w.value("byBlock");
      return;
    case Transparency::Kind::Percent:
      w.begin_object();
      w.field("percent", t.value());
      w.end_object();
      return;
  }
  std::unreachable();
}

void write_json(JsonWriter& w, const AnnoScale& s) {
  // The text and tree forms of a scale run through the same field walker, so their keys agree.
  // read_anno_scale names its keys itself and has to be kept in step.
  TextBackend b(w);
  FieldWalker<TextBackend>(b).record(s);
}

JsonValue to_json_value(Lineweight lw) {
  if (lw.kind() == Lineweight::Kind::Mm100) return JsonObject{{"mm100", lw.width()}};
  // Mm100 has returned already, so the index picks one of the three plain names.
  return JsonValue(kLineweightNames[static_cast<std::size_t>(lw.kind())]);
}

JsonValue to_json_value(Transparency t) {
  switch (t.kind()) {
    case Transparency::Kind::ByLayer:
      return JsonValue("byLayer");
    case Transparency::Kind::ByBlock:
      return JsonValue("byBlock");
    case Transparency::Kind::Percent:
      return JsonObject{{"percent", t.value()}};
  }
  std::unreachable();
}

JsonValue to_json_value(const AnnoScale& s) {
  TreeBackend b;
  FieldWalker<TreeBackend>(b).record(s);
  return b.take();
}

// [SECTION] Readers

JsonResult<Lineweight> read_lineweight(JsonReader& r) {
  // Accepts a bare name as well as an object with one member; has_value tells the two apart and
  // decides whether a payload still has to be read.
  auto start = r.begin_enum();
  if (!start) return fail(start);
  std::size_t which = kLineweightNames.size();
  for (std::size_t i = 0; i < kLineweightNames.size(); ++i) {
    if (start->name == kLineweightNames[i]) which = i;
  }
  // `which` still equals the table size when no name matched. This must be ruled out before the
  // cast below, which would otherwise yield a value outside the enum.
  if (which == kLineweightNames.size()) return std::unexpected(r.unknown_variant(start->name, kLineweightNames));
  const auto kind = static_cast<Lineweight::Kind>(which);
  if (!start->has_value) {
    if (kind == Lineweight::Kind::Mm100) {
      // A bare "mm100" carries no width, so it is an error and gets no default.
      return std::unexpected(r.value_error("invalid type: unit variant, expected newtype variant"));
    }
  } else if (kind == Lineweight::Kind::Mm100) {
    auto w = r.read_u16();
    if (!w) return fail(w);
    // The enum is closed after its payload, so a second member in the object is reported here and
    // not left for the caller's next read.
    if (auto end = r.end_enum(); !end) return fail(end);
    return Lineweight::mm100(*w);
  } else {
    // A plain variant in object form takes null alone: {"byBlock": null} reads as ByBlock, while
    // {"byBlock": 3} fails here.
    if (auto n = r.read_null(); !n) return fail(n);
    if (auto end = r.end_enum(); !end) return fail(end);
  }
  switch (kind) {
    case Lineweight::Kind::ByLayer:
      return Lineweight::by_layer();
    case Lineweight::Kind::ByBlock:
      return Lineweight::by_block();
    case Lineweight::Kind::Default:
    // Mm100 returned with its width above; it is listed so that the switch names every kind.
    case Lineweight::Kind::Mm100:
      break;
  }
  return Lineweight::default_weight();
}

JsonResult<AnnoScale> read_anno_scale(JsonReader& r) {
  AnnoScale s;
  // The table ties each key to a member of `s`, which read_struct fills. On failure the partly
  // filled scale is dropped and the caller gets just the error.
  const JsonField fields[] = {json_field("name", s.name), json_field("paperUnits", s.paper_units),
                              json_field("drawingUnits", s.drawing_units)};
  if (auto ok = read_struct(r, "AnnoScale", fields); !ok) return fail(ok);
  return s;
}

JsonResult<std::vector<AnnoScale>> read_anno_scales(JsonReader& r) {
  return read_json_list<AnnoScale>(r, read_anno_scale);
}

JsonResult<void> read_json_into(JsonReader& r, Lineweight& out) {
  auto v = read_lineweight(r);
  if (!v) return fail(v);
  // Assigned after the whole value has been read, so a failed read leaves the target as it was.
  // The overloads below keep the same rule.
  out = *v;
  return {};
}

JsonResult<void> read_json_into(JsonReader& r, AnnoScale& out) {
  auto v = read_anno_scale(r);
  if (!v) return fail(v);
  out = std::move(*v);
  return {};
}

JsonResult<void> read_json_into(JsonReader& r, std::vector<AnnoScale>& out) {
  auto v = read_anno_scales(r);
  if (!v) return fail(v);
  // Replaces the list; scales that `out` held before are not kept.
  out = std::move(*v);
  return {};
}

// [SECTION] Diagnostic texts

std::string debug_text(const Color& c) {
  switch (c.kind()) {
    case Color::Kind::ByLayer:
      return "ByLayer";
    case Color::Kind::ByBlock:
      return "ByBlock";
    case Color::Kind::Index:
      return "Index(" + std::to_string(c.index()) + ")";
    case Color::Kind::True: {
      const auto rgb = c.rgb();
      return "True(Rgb(" + std::to_string(rgb.r) + ", " + std::to_string(rgb.g) + ", " + std::to_string(rgb.b) +
             "))";
    }
  }
  std::unreachable();
}

std::string debug_text(Lineweight lw) {
  switch (lw.kind()) {
    case Lineweight::Kind::ByLayer:
      return "ByLayer";
    case Lineweight::Kind::ByBlock:
      return "ByBlock";
    case Lineweight::Kind::Default:
      return "Default";
    case Lineweight::Kind::Mm100:
      return "Mm100(" + std::to_string(lw.width()) + ")";
  }
  std::unreachable();
}

// [SECTION] Annotative objects

void write_json(JsonWriter& w, const AnnoObject& o) {
  w.begin_object();
  w.field("handle", o.handle);
  w.key("scales");
  w.begin_array();
  // Scales keep their stored order, and an object without any would still get an empty array.
  for (const auto& s : o.scales) write_json(w, s);
  w.end_array();
  w.end_object();
}

std::vector<AnnoObject> anno_objects(std::span<const EntityStore* const> spaces) {
  std::vector<AnnoObject> out;
  for (const EntityStore* store : spaces) {
    if (store == nullptr) continue;
    for (const EntityRef& e : store->iter()) {
      // Scales alone are not enough: an entity of a kind that is not annotative is left out even
      // when it carries some.
      if (e->common.anno_scales().empty() || !anno::is_annotative_kind(e->kind.id())) continue;
      // The record gets its own handle text and scale list, so later edits to the store do not
      // reach it.
      out.push_back(AnnoObject{e->handle.hex(), e->common.anno_scales()});
    }
  }
  return out;
}

}  // namespace kavrel::doc
