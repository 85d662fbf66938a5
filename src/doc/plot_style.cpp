// Plot style tables: built-ins, sanitising, lookup for plotting, and the
// value-tree, compact and file texts of tables and styles.
//
// [SECTION] Text helpers
// [SECTION] Records and built-ins
// [SECTION] Sanitising
// [SECTION] Lookup
// [SECTION] Writing JSON
// [SECTION] Reading JSON
// [SECTION] File text
#include "doc/plot_style.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace kavrel::doc {

namespace {

// [SECTION] Text helpers

// Keeps the first `n` characters (invalid bytes count as they decode: each
// maximal invalid run is one character).
void cut_chars(std::string& s, std::size_t n) {
  // The offset moves by whole decoded characters, so the cut falls between characters: 255
  // two-byte letters keep 510 bytes. When the string has fewer than `n`, the loop stops at its end
  // and the resize changes nothing.
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < s.size(); ++i) (void)utf8_next(s, pos);
  s.resize(pos);
}

void trim_in_place(std::string& s) {
  const std::string_view t = trim_white_space(s);
  if (t.size() == s.size()) return;
  // `t` points into the buffer of `s`, so the kept part is copied to a temporary string before `s`
  // is replaced.
  s = std::string(t);
}

// Counted in characters by cut_chars, not in bytes.
constexpr std::size_t kMaxText = 255;
// The Normal style counts towards this limit.
constexpr std::size_t kMaxNamedStyles = 1024;
constexpr std::size_t kColorStyles = 255;
constexpr std::uint8_t kMaxScreening = 100;
constexpr std::uint16_t kMaxLineweight = 211;

// The name lists are indexed by enumerator value, so their order must follow the enums. Writing
// (json_name) and reading (read_unit_enum_into) share them; a reordered entry would change the
// meaning of texts already written.
constexpr std::array<std::string_view, 2> kKindNames = {"colorDependent", "named"};
constexpr std::array<std::string_view, 5> kEndNames = {"object", "butt", "square", "round", "diamond"};
constexpr std::array<std::string_view, 5> kJoinNames = {"object", "miter", "bevel", "round", "diamond"};
constexpr std::array<std::string_view, 10> kFillNames = {
    "object",   "solid",          "checkerboard", "crosshatch", "diamonds", "horizontalBars",
    "slantLeft", "slantRight", "squareDots",   "verticalBars"};

// Each name must be a key that builtin() knows, in lower case, because plot_style_table_names
// offers these for lookup.
constexpr std::array<std::string_view, 5> kBuiltinNames = {"default.ctb", "monochrome.ctb", "grayscale.ctb",
                                                           "default.stb", "monochrome.stb"};

constexpr color::Rgb kBlack{0, 0, 0};

}  // namespace

std::string_view json_name(PlotStyleKind v) noexcept { return kKindNames[static_cast<std::size_t>(v)]; }
std::string_view json_name(EndStyle v) noexcept { return kEndNames[static_cast<std::size_t>(v)]; }
std::string_view json_name(JoinStyle v) noexcept { return kJoinNames[static_cast<std::size_t>(v)]; }
std::string_view json_name(FillStyle v) noexcept { return kFillNames[static_cast<std::size_t>(v)]; }

// [SECTION] Records and built-ins

PlotStyle PlotStyle::object(std::string name) {
  // Built-ins, padding in sanitized() and the JSON reader all start from this style, so a changed
  // member default reaches all three.
  PlotStyle s;
  s.name = std::move(name);
  return s;
}

PlotStyleTable PlotStyleTable::color_dependent(std::string name, std::string description,
                                               const std::function<void(PlotStyle&)>& edit) {
  // styles[0] is Color_1 and styles[254] is Color_255. The result has the full count and the right
  // names by construction, so it does not go through sanitized().
  PlotStyleTable t;
  t.name = std::move(name);
  t.description = std::move(description);
  t.kind = PlotStyleKind::ColorDependent;
  t.styles.reserve(kColorStyles);
  for (std::size_t n = 1; n <= kColorStyles; ++n) {
    PlotStyle s = PlotStyle::object("Color_" + std::to_string(n));
    // An empty function is allowed (default.ctb passes one); calling it would throw. The edit runs
    // after naming, so it can tell the styles apart by name.
    if (edit) edit(s);
    t.styles.push_back(std::move(s));
  }
  return t;
}

PlotStyleTable PlotStyleTable::named(std::string name, std::string description, std::vector<PlotStyle> styles) {
  PlotStyleTable t;
  t.name = std::move(name);
  t.description = std::move(description);
  t.kind = PlotStyleKind::Named;
  t.styles.reserve(styles.size() + 1);
  // Normal goes in ahead of the caller's styles, so a "normal" among those is the later duplicate
  // and sanitized() drops it.
  t.styles.push_back(PlotStyle::object("Normal"));
  for (PlotStyle& s : styles) t.styles.push_back(std::move(s));
  return std::move(t).sanitized();
}

std::optional<PlotStyleTable> PlotStyleTable::builtin(std::string_view name) {
  // Case and surrounding blanks do not matter, and a name without either extension is taken as a
  // .ctb: " Monochrome" becomes "monochrome.ctb". The .stb tables are therefore found only with
  // their extension written out.
  std::string key = ascii_lowercase(trim_white_space(name));
  const bool has_ext = key.size() >= 4 && (key.ends_with(".ctb") || key.ends_with(".stb"));
  if (!has_ext) key += ".ctb";

  if (key == "default.ctb") {
    return color_dependent("default.ctb", "Object colours, linetypes and lineweights", {});
  }
  if (key == "monochrome.ctb") {
    return color_dependent("monochrome.ctb", "Every colour prints black", [](PlotStyle& s) { s.color = kBlack; });
  }
  if (key == "grayscale.ctb") {
    return color_dependent("grayscale.ctb", "Every colour prints as the grey of its luminance",
                           [](PlotStyle& s) { s.grayscale = true; });
  }
  if (key == "default.stb") {
    PlotStyle black = PlotStyle::object("Black");
    black.color = kBlack;
    PlotStyle screened = PlotStyle::object("Screened 50%");
    screened.screening = 50;
    PlotStyle thick = PlotStyle::object("Thick");
    thick.lineweight = 50;
    std::vector<PlotStyle> styles;
    styles.push_back(std::move(black));
    styles.push_back(std::move(screened));
    styles.push_back(std::move(thick));
    return named("default.stb", "Normal keeps object properties; Black, Screened 50% and Thick", std::move(styles));
  }
  if (key == "monochrome.stb") {
    PlotStyle screened = PlotStyle::object("Screened 50%");
    screened.color = kBlack;
    screened.screening = 50;
    std::vector<PlotStyle> styles;
    styles.push_back(std::move(screened));
    PlotStyleTable t = named("monochrome.stb", "Normal prints black; Screened 50% prints grey", std::move(styles));
    // named() makes the Normal style itself, so its colour can only be set afterwards. Sanitising
    // puts Normal first, so front() exists and is the right one.
    t.styles.front().color = kBlack;
    return t;
  }
  return std::nullopt;
}

// [SECTION] Sanitising

PlotStyleTable PlotStyleTable::sanitized() const& { return PlotStyleTable(*this).sanitized(); }

// Afterwards a named table holds 1 to 1024 styles with distinct, non-empty names and Normal first;
// a colour-dependent one holds exactly 255, named by position. The source table is left moved
// from; the const& overload works on a copy.
PlotStyleTable PlotStyleTable::sanitized() && {
  PlotStyleTable t = std::move(*this);
  // Trimming comes before the cut so that leading blanks do not use up the allowed characters.
  // Descriptions are cut but keep their blanks.
  trim_in_place(t.name);
  cut_chars(t.name, kMaxText);
  cut_chars(t.description, kMaxText);

  for (PlotStyle& s : t.styles) {
    trim_in_place(s.name);
    cut_chars(s.name, kMaxText);
    cut_chars(s.description, kMaxText);
    s.screening = std::min(s.screening, kMaxScreening);
    // An unset lineweight stays unset; only a given value is limited, so 300 becomes 211.
    if (s.lineweight) s.lineweight = std::min(*s.lineweight, kMaxLineweight);
    if (s.linetype) {
      trim_in_place(*s.linetype);
      cut_chars(*s.linetype, kMaxText);
      // A blank linetype name becomes unset rather than staying as an empty name, so code that
      // tests the optional need not test for empty text too.
      if (s.linetype->empty()) s.linetype.reset();
    }
  }

  switch (t.kind) {
    case PlotStyleKind::Named: {
      // Names are cut before they are compared, so names that differ only
      // beyond the cut are duplicates. Once 1024 styles are kept the rest
      // can only be cut away, so they are not looked at.
      std::vector<PlotStyle> kept;
      kept.reserve(std::min(t.styles.size(), kMaxNamedStyles));
      std::unordered_set<std::string> seen;
      for (PlotStyle& s : t.styles) {
        if (kept.size() == kMaxNamedStyles) break;
        // Names were trimmed above, so a name of blanks alone is dropped here as well.
        if (s.name.empty()) continue;
        // The first of several equal names wins: "Thick" followed by "THICK" keeps only "Thick".
        // The set holds its own lowercase copy, so moving the style out on the next line does not
        // disturb it.
        if (!seen.insert(unicode_lowercase(s.name)).second) continue;
        kept.push_back(std::move(s));
      }
      const auto normal = std::find_if(kept.begin(), kept.end(),
                                       [](const PlotStyle& s) { return ascii_iequals(s.name, "normal"); });
      if (normal == kept.end()) {
        kept.insert(kept.begin(), PlotStyle::object("Normal"));
        // With 1024 styles kept and no Normal among them, the insertion makes 1025 and the last
        // one gives way.
        if (kept.size() > kMaxNamedStyles) kept.resize(kMaxNamedStyles);
      } else {
        // Moves Normal to the front and keeps the order of the others: A, B, normal, C becomes
        // normal, A, B, C.
        std::rotate(kept.begin(), normal, normal + 1);
      }
      // Both branches leave at least one style, even for an empty table. This settles the spelling
      // when the table had "NORMAL" or "normal".
      kept.front().name = "Normal";
      t.styles = std::move(kept);
      break;
    }
    case PlotStyleKind::ColorDependent:
      if (t.styles.size() > kColorStyles) t.styles.resize(kColorStyles);
      // Short tables are filled up with plain object styles: 10 styles get 245 more.
      t.styles.resize(kColorStyles, PlotStyle::object(""));
      // Position alone decides which colour a style belongs to; names that came in are
      // overwritten.
      for (std::size_t n = 0; n < kColorStyles; ++n) t.styles[n].name = "Color_" + std::to_string(n + 1);
      break;
  }
  return t;
}

// [SECTION] Lookup

namespace plotstyle {

std::optional<PlotStyleTable> plot_style_table(std::span<const PlotStyleTable> drawing_tables, std::string_view name) {
  const std::string_view wanted = trim_white_space(name);
  // A blank name and "none" both mean plotting without a table, so a drawing table called "none"
  // cannot be reached by name.
  if (wanted.empty() || ascii_iequals(wanted, "none")) return std::nullopt;
  for (const PlotStyleTable& t : drawing_tables) {
    // The drawing's tables come first, so one named "monochrome.ctb" hides the built-in. Names are
    // compared whole here; only builtin() supplies a missing extension. The caller gets a copy.
    if (ascii_iequals(t.name, wanted)) return t;
  }
  // An unknown name gives nullopt too, so the result alone does not tell it from "none".
  return PlotStyleTable::builtin(wanted);
}

std::vector<std::string> plot_style_table_names(std::span<const PlotStyleTable> drawing_tables) {
  std::vector<std::string> names;
  names.reserve(drawing_tables.size() + kBuiltinNames.size());
  for (const PlotStyleTable& t : drawing_tables) names.push_back(t.name);
  for (const std::string_view b : kBuiltinNames) {
    // Follows the precedence of plot_style_table: a built-in hidden by a drawing table is listed
    // once, in the drawing's spelling.
    const bool listed =
        std::any_of(names.begin(), names.end(), [b](const std::string& n) { return ascii_iequals(n, b); });
    if (!listed) names.emplace_back(b);
  }
  return names;
}

}  // namespace plotstyle

// [SECTION] Writing JSON

namespace rgb_hex {

std::string serialize(color::Rgb c) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s = "#";
  // High half first, two digits for each channel: 10, 255, 0 gives "#0aff00".
  for (const std::uint8_t v : {c.r, c.g, c.b}) {
    s.push_back(kHex[v >> 4]);
    s.push_back(kHex[v & 0xF]);
  }
  return s;
}

}  // namespace rgb_hex

// Fields that say nothing beyond the object's own properties are left out, and read_plot_style
// fills them from its starting style. The streaming write_json below repeats the same conditions,
// so a new field goes into both writers and the reader.
JsonValue to_json_value(const PlotStyle& s) {
  JsonObject o;
  o.set("name", s.name);
  if (!s.description.empty()) o.set("description", s.description);
  if (s.color) o.set("color", rgb_hex::serialize(*s.color));
  if (s.grayscale) o.set("grayscale", true);
  if (s.screening < 100) o.set("screening", s.screening);
  if (s.linetype) o.set("linetype", *s.linetype);
  // Tests whether a value is present, not its size: a lineweight of 0 is written.
  if (s.lineweight) o.set("lineweight", *s.lineweight);
  if (s.end != EndStyle::Object) o.set("end", json_name(s.end));
  if (s.join != JoinStyle::Object) o.set("join", json_name(s.join));
  if (s.fill != FillStyle::Object) o.set("fill", json_name(s.fill));
  return o;
}

JsonValue to_json_value(const PlotStyleTable& t) {
  JsonArray styles;
  styles.reserve(t.styles.size());
  for (const PlotStyle& s : t.styles) styles.push_back(to_json_value(s));
  JsonObject o;
  o.set("name", t.name);
  // Unlike a style, a table writes all its fields, even an empty description.
  o.set("description", t.description);
  o.set("kind", json_name(t.kind));
  o.set("styles", std::move(styles));
  return o;
}

void write_json(JsonWriter& w, PlotStyleKind v) { w.value(json_name(v)); }
void write_json(JsonWriter& w, EndStyle v) { w.value(json_name(v)); }
void write_json(JsonWriter& w, JoinStyle v) { w.value(json_name(v)); }
void write_json(JsonWriter& w, FillStyle v) { w.value(json_name(v)); }

void write_json(JsonWriter& w, const PlotStyle& s) {
  w.begin_object();
  w.field("name", s.name);
  if (!s.description.empty()) w.field("description", s.description);
  if (s.color) w.field("color", rgb_hex::serialize(*s.color));
  if (s.grayscale) w.field("grayscale", true);
  if (s.screening < 100) w.field("screening", s.screening);
  if (s.linetype) w.field("linetype", *s.linetype);
  if (s.lineweight) w.field("lineweight", *s.lineweight);
  if (s.end != EndStyle::Object) w.field("end", json_name(s.end));
  if (s.join != JoinStyle::Object) w.field("join", json_name(s.join));
  if (s.fill != FillStyle::Object) w.field("fill", json_name(s.fill));
  w.end_object();
}

void write_json(JsonWriter& w, const PlotStyleTable& t) {
  w.begin_object();
  w.field("name", t.name);
  w.field("description", t.description);
  w.field("kind", json_name(t.kind));
  w.key("styles");
  w.begin_array();
  for (const PlotStyle& s : t.styles) write_json(w, s);
  w.end_array();
  w.end_object();
}

// Compact text without the version key, so from_file_text refuses it;
// plot_style_table_from_json_text is its reader.
std::string to_json_text(const PlotStyleTable& t) {
  std::string out;
  JsonWriter w(out);
  write_json(w, t);
  return out;
}

// [SECTION] Reading JSON

namespace {

bool is_six_hex_digits(std::string_view s) noexcept {
  return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

}  // namespace

namespace rgb_hex {

// Accepts null (no colour), a hex string, or an array of three channel numbers. The value is read
// whole first, because its type decides which form applies.
JsonResult<std::optional<color::Rgb>> deserialize(JsonReader& r) {
  auto v = r.read_value();
  if (!v) return std::unexpected(std::move(v.error()));
  if (v->is_null()) return std::optional<color::Rgb>();
  if (const std::string* s = v->if_string()) {
    std::string_view digits = trim_white_space(*s);
    while (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
    // Insists on six digits before parse_hex sees the text, so "#fff" is an error whatever
    // parse_hex would accept.
    if (is_six_hex_digits(digits)) {
      if (const auto c = color::Rgb::parse_hex(digits)) return std::optional<color::Rgb>(*c);
    }
    return std::unexpected(r.value_error("colour must be \"#rrggbb\""));
  }
  if (const JsonArray* a = v->if_array(); a && a->size() == 3) {
    std::array<std::uint8_t, 3> ch{};
    bool ok = true;
    for (std::size_t i = 0; i < 3 && ok; ++i) {
      const auto n = (*a)[i].as_u64();
      // The number is tested before it is used, and a channel of 256 fails. The loop then stops
      // and control falls through to the general error below, as for an array of the wrong length.
      ok = n && *n <= 255;
      if (ok) ch[i] = static_cast<std::uint8_t>(*n);
    }
    if (ok) return std::optional<color::Rgb>(color::Rgb{ch[0], ch[1], ch[2]});
  }
  return std::unexpected(r.value_error("data did not match any variant of untagged enum Any"));
}

}  // namespace rgb_hex

JsonResult<void> read_json_into(JsonReader& r, PlotStyleKind& out) { return read_unit_enum_into(r, out, kKindNames); }
JsonResult<void> read_json_into(JsonReader& r, EndStyle& out) { return read_unit_enum_into(r, out, kEndNames); }
JsonResult<void> read_json_into(JsonReader& r, JoinStyle& out) { return read_unit_enum_into(r, out, kJoinNames); }
JsonResult<void> read_json_into(JsonReader& r, FillStyle& out) { return read_unit_enum_into(r, out, kFillNames); }

namespace {

JsonResult<void> read_styles(JsonReader& r, std::vector<PlotStyle>& out) {
  auto styles = read_json_list<PlotStyle>(r, read_plot_style);
  if (!styles) return std::unexpected(std::move(styles.error()));
  // Replaced only once the whole list has been read, so an error leaves `out` as it was.
  out = std::move(*styles);
  return {};
}

}  // namespace

JsonResult<PlotStyle> read_plot_style(JsonReader& r) {
  // Missing fields keep the values of this style, which is what lets the writers leave them out.
  // The field table refers to `s`, so `s` must stay alive until read_struct returns.
  PlotStyle s = PlotStyle::object("");
  constexpr auto D = JsonPresence::Default;
  const JsonField fields[] = {
      json_field("name", s.name, D),
      json_field("description", s.description, D),
      JsonField{"color", D,
                [&s](JsonReader& rr) -> JsonResult<void> {
                  auto c = rgb_hex::deserialize(rr);
                  if (!c) return std::unexpected(std::move(c.error()));
                  // A JSON null arrives as an empty optional and clears the colour.
                  s.color = *c;
                  return {};
                }},
      json_field("grayscale", s.grayscale, D),
      json_field("screening", s.screening, D),
      json_field("linetype", s.linetype, D),
      json_field("lineweight", s.lineweight, D),
      json_field("end", s.end, D),
      json_field("join", s.join, D),
      json_field("fill", s.fill, D),
  };
  if (auto ok = read_struct(r, "PlotStyle", fields); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

JsonResult<PlotStyleTable> read_plot_style_table(JsonReader& r) {
  PlotStyleTable t;
  constexpr auto D = JsonPresence::Default;
  const JsonField fields[] = {
      json_field("name", t.name, D),
      json_field("description", t.description, D),
      json_field("kind", t.kind, D),
      JsonField{"styles", D, [&t](JsonReader& rr) { return read_styles(rr, t.styles); }},
  };
  if (auto ok = read_struct(r, "PlotStyleTable", fields); !ok) return std::unexpected(std::move(ok.error()));
  // Returned as read: limits, duplicate names and the style count are not checked here.
  // from_file_text sanitises afterwards, while plot_style_table_from_json_text hands the table on
  // unchanged.
  return t;
}

JsonResult<PlotStyleTable> plot_style_table_from_json_text(std::string_view text) {
  return read_json_text(text, read_plot_style_table);
}

// [SECTION] File text

namespace {
// Sits beside the table's own fields in the top object and marks the text as a table file.
constexpr std::string_view kTableVersionKey = "kavrelPlotStyleTable";
constexpr std::uint64_t kTableVersion = 1;
}  // namespace

std::string PlotStyleTable::to_file_text() const {
  // Built as a tree rather than streamed so that the version can be added to the finished object.
  // The tree's root is an object by construction, so if_object() has one to give.
  JsonValue v = to_json_value(*this);
  v.if_object()->set(std::string(kTableVersionKey), kTableVersion);
  return to_json_pretty(v);
}

std::expected<PlotStyleTable, std::string> PlotStyleTable::from_file_text(std::string_view text) {
  // Checked before parsing, so an oversized text costs no parsing work.
  if (text.size() > kPlotStyleTableFileLimit) return std::unexpected("the plot style table file is too large");
  auto tree = parse_json(text);
  if (!tree) return std::unexpected("not a Kavrel plot style table: " + tree.error().what());
  const JsonValue* version = tree->find(kTableVersionKey);
  const JsonNumber* number = version ? version->if_number() : nullptr;
  // A missing key, a version written as a string and any other kind of number end here, so the
  // number read below is known to be a non-negative integer.
  if (!number || number->kind() != JsonNumber::Kind::PosInt) {
    return std::unexpected("not a Kavrel plot style table (no `kavrelPlotStyleTable`)");
  }
  const std::uint64_t n = *number->as_u64();
  // The version is judged before the fields are read, so a file of version 2 is reported as newer
  // instead of failing on some field; version 0 gets the other message.
  if (n > kTableVersion) {
    return std::unexpected("plot style table format version " + std::to_string(n) + " is newer than this Kavrel reads");
  }
  if (n < kTableVersion) {
    return std::unexpected("plot style table format version " + std::to_string(n) + " is not one this Kavrel reads");
  }
  // The tree still contains the version key, which is not among the fields of
  // read_plot_style_table, so read_struct has to pass over keys it does not know.
  auto table = read_json_value(*tree, read_plot_style_table);
  if (!table) return std::unexpected("bad plot style table: " + table.error().what());
  // File content may break any of the table's rules, such as 300 colour styles or a missing
  // Normal, so it is brought into shape before the caller sees it.
  return std::move(*table).sanitized();
}

}  // namespace kavrel::doc
