// Writing and strict reading of the colour JSON form.
#include "color/color_json.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "base/json.hpp"

namespace kavrel::color {

namespace {

// The order must match the enumerators of Color::Kind, because kind_of casts a position in this
// array straight to a Kind. The texts are also the stored JSON form, so changing one makes
// existing data unreadable.
constexpr std::array<std::string_view, 4> kKinds = {"byLayer", "byBlock", "index", "true"};
constexpr std::string_view kEnumName = "adjacently tagged enum Color";

std::string_view kind_name(Color::Kind k) noexcept {
  switch (k) {
    case Color::Kind::ByLayer:
      return kKinds[0];
    case Color::Kind::ByBlock:
      return kKinds[1];
    case Color::Kind::Index:
      return kKinds[2];
    case Color::Kind::True:
      return kKinds[3];
  }
  std::unreachable();
}

// An exact, case-sensitive match: "bylayer" finds nothing, though Color::parse accepts it.
std::optional<Color::Kind> kind_of(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (name == kKinds[i]) return static_cast<Color::Kind>(i);
  }
  return std::nullopt;
}

// Moves the error out of a result of one type so that it can be returned as a result of another.
// Call it only on a result that holds an error.
template <class T>
std::unexpected<JsonError> fail(JsonResult<T>& r) {
  return std::unexpected(std::move(r.error()));
}

JsonResult<Rgb> read_rgb(JsonReader& r) {
  constexpr std::string_view kRgb = "tuple struct Rgb";
  if (auto ok = r.begin_array(kRgb); !ok) return fail(ok);
  std::uint8_t parts[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    auto more = r.next_element();
    if (!more) return fail(more);
    // Here i is the number of elements already read, so [255,128] is reported with length 2.
    if (!*more) return std::unexpected(r.invalid_length(i, "tuple struct Rgb with 3 elements"));
    auto v = r.read_u8();
    if (!v) return fail(v);
    parts[i] = *v;
  }
  if (auto end = r.end_array(); !end) return fail(end);
  return Rgb{parts[0], parts[1], parts[2]};
}

// The "value" member for a known kind.
JsonResult<Color> read_payload(JsonReader& r, Color::Kind kind) {
  // The kind must be known first, since it decides which type is read: null, one byte or three
  // bytes. The pair form, the object form and a value that was set aside all come through here.
  switch (kind) {
    case Color::Kind::ByLayer:
    case Color::Kind::ByBlock: {
      auto n = r.read_null(kind == Color::Kind::ByLayer ? "unit variant Color::ByLayer" : "unit variant Color::ByBlock");
      if (!n) return fail(n);
      return kind == Color::Kind::ByLayer ? Color::by_layer() : Color::by_block();
    }
    case Color::Kind::Index: {
      auto v = r.read_u8();
      if (!v) return fail(v);
      return Color::from_index(*v);
    }
    case Color::Kind::True: {
      auto rgb = read_rgb(r);
      if (!rgb) return fail(rgb);
      return Color::from_rgb(*rgb);
    }
  }
  std::unreachable();
}

// The "kind" member: one of the four variant texts, or a one-member object
// naming one of them with a null value ({"true": null}), the form in which
// other writers spell a unit variant. No other shape names a kind.
JsonResult<Color::Kind> read_kind(JsonReader& r) {
  // The kind of the next value selects the form: an object goes through begin_enum, and other
  // input is left to read_string to accept or refuse.
  auto next = r.peek();
  if (!next) return fail(next);
  if (*next != JsonKind::Object) {
    auto name = r.read_string("variant identifier");
    if (!name) return fail(name);
    const auto kind = kind_of(*name);
    if (!kind) return std::unexpected(r.unknown_variant(*name, kKinds));
    return *kind;
  }
  auto start = r.begin_enum();
  if (!start) return fail(start);
  const auto kind = kind_of(start->name);
  if (!kind) return std::unexpected(r.unknown_variant(start->name, kKinds));
  if (auto n = r.read_null(); !n) return fail(n);
  if (auto end = r.end_enum(); !end) return fail(end);
  return *kind;
}

// Expects the array to be opened already by read_color. Both elements are required for every kind,
// so a by-layer pair is ["byLayer", null], and ["byLayer"] alone fails with length 1. The kind
// must be a plain string here; the object spelling taken by read_kind is not accepted.
JsonResult<Color> read_pair(JsonReader& r) {
  auto more = r.next_element();
  if (!more) return fail(more);
  if (!*more) return std::unexpected(r.invalid_length(0, kEnumName));
  auto name = r.read_string("variant identifier");
  if (!name) return fail(name);
  const auto kind = kind_of(*name);
  if (!kind) return std::unexpected(r.unknown_variant(*name, kKinds));
  more = r.next_element();
  if (!more) return fail(more);
  if (!*more) return std::unexpected(r.invalid_length(1, kEnumName));
  auto color = read_payload(r, *kind);
  if (!color) return color;
  if (auto end = r.end_array(); !end) return fail(end);
  return color;
}

// Members may come in either order, but a value can be decoded only once its kind is known. A
// value that follows the kind is decoded directly; one that precedes it waits in held until the
// kind arrives.
JsonResult<Color> read_object(JsonReader& r) {
  std::optional<Color::Kind> kind;
  std::optional<JsonValue> held;  // a "value" seen before its "kind"
  std::optional<Color> color;     // set once the value has been read
  for (;;) {
    auto key = r.next_key();
    if (!key) return fail(key);
    if (!*key) break;
    const std::string& k = **key;
    if (k == "kind") {
      if (kind) return std::unexpected(r.duplicate_field("kind"));
      auto got = read_kind(r);
      if (!got) return fail(got);
      kind = *got;
      if (held) {
        // Runs the waiting value through read_payload with a reader of its own, so both member
        // orders obey the same rules. A failure is passed on through r, the reader of the whole
        // document.
        auto c = read_json_value(*held, [&](JsonReader& hr) { return read_payload(hr, *kind); });
        if (!c) return std::unexpected(r.error(std::move(c.error())));
        color = *c;
      }
      continue;
    }
    if (k == "value") {
      // Both tests are needed: held marks a value seen before the kind, color one decoded after
      // it. With only one of them, a repeat in the other order would get through.
      if (held || color) return std::unexpected(r.duplicate_field("value"));
      if (kind) {
        auto c = read_payload(r, *kind);
        if (!c) return c;
        color = *c;
        continue;
      }
      auto v = r.read_value();
      if (!v) return fail(v);
      held = std::move(*v);
      continue;
    }
    // Members with other names are accepted, but their values must be consumed before the next key
    // can be read.
    if (auto s = r.skip_value(); !s) return fail(s);
  }
  if (!kind) return std::unexpected(r.missing_field("kind"));
  if (!color) {
    // Only ByLayer and ByBlock are complete without a value; {"kind":"index"} is refused because
    // no index can be assumed.
    if (*kind != Color::Kind::ByLayer && *kind != Color::Kind::ByBlock) {
      return std::unexpected(r.missing_field("value"));
    }
    color = *kind == Color::Kind::ByLayer ? Color::by_layer() : Color::by_block();
  }
  if (auto end = r.end_object(); !end) return fail(end);
  return *color;
}

}  // namespace

// Leaves out "value" for ByLayer and ByBlock, which read_object accepts. to_json_value builds the
// same shape as a value, so a change to one has to be made in the other.
void write_json(JsonWriter& w, const Color& c) {
  w.begin_object();
  w.field("kind", kind_name(c.kind()));
  switch (c.kind()) {
    case Color::Kind::ByLayer:
    case Color::Kind::ByBlock:
      break;
    case Color::Kind::Index:
      w.field("value", c.index());
      break;
    case Color::Kind::True:
      w.key("value");
      w.begin_array();
      w.value(c.rgb().r);
      w.value(c.rgb().g);
      w.value(c.rgb().b);
      w.end_array();
      break;
  }
  w.end_object();
}

JsonValue to_json_value(const Color& c) {
  JsonObject o = JsonObject::ordered({{"kind", kind_name(c.kind())}});
  switch (c.kind()) {
    case Color::Kind::ByLayer:
    case Color::Kind::ByBlock:
      break;
    case Color::Kind::Index:
      o.push_back("value", c.index());
      break;
    case Color::Kind::True:
      // The order red, green, blue is the only thing that tells the components apart; read_rgb
      // takes them by position.
      o.push_back("value", JsonArray{c.rgb().r, c.rgb().g, c.rgb().b});
      break;
  }
  return o;
}

// begin_record accepts an array or an object under one name, and the shape it reports selects the
// reader for the rest.
JsonResult<Color> read_color(JsonReader& r) {
  auto shape = r.begin_record(kEnumName);
  if (!shape) return fail(shape);
  if (*shape == JsonKind::Array) return read_pair(r);
  return read_object(r);
}

JsonResult<void> read_json_into(JsonReader& r, Color& out) {
  auto c = read_color(r);
  if (!c) return fail(c);
  // Assigned only after a complete read, so on failure out keeps its earlier colour.
  out = *c;
  return {};
}

}  // namespace kavrel::color
