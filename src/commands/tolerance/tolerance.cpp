// TOLERANCE scripted: a feature control frame from fields (two rows,
// projected zone, datum identifier) or a ready frame text, and the readers
// of tolerance values and datum references both forms share.
#include "commands/tolerance/tolerance.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "doc/tolerance.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::tolerance {

namespace {

constexpr std::string_view kTolId = "tolerance";
// Counted in characters as utf8_next steps through them, not in bytes.
constexpr std::size_t kMaxFrameChars = 4096;
// Radians in one degree, pi / 180.
constexpr double kTolDegree = 0.017453292519943295;

// A JSON number as it is written.
std::string number_text(const JsonValue& v) {
  std::string out;
  append_json(out, v);
  return out;
}

// A string as it is, a number as written, anything else empty.
std::string value_text(const JsonValue* v) {
  if (v == nullptr) return {};
  if (const auto* s = v->if_string()) return *s;
  if (v->is_number()) return number_text(*v);
  return {};
}

// Moves whole characters at a time, so the cut cannot fall inside a multi-byte one. A text shorter
// than n comes back complete.
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  std::size_t count = 0;
  while (pos < text.size() && count < n) {
    (void)utf8_next(text, pos);
    ++count;
  }
  return std::string(text.substr(0, pos));
}

// Depends on the order of GdtSymbol: the geometric characteristics must stand before Diameter. The
// typed form of the command makes the same comparison.
bool is_characteristic(doc::GdtSymbol s) { return static_cast<int>(s) < static_cast<int>(doc::GdtSymbol::Diameter); }

}  // namespace

std::string current_dimstyle(const Session& s) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return "Standard";
  const doc::HVal* v = d->header->get("DIMSTYLE");
  return v != nullptr && v->if_str() != nullptr ? *v->if_str() : std::string("Standard");
}

// The letter comes from the matched ending and not from the text, which is what makes it a
// capital: "0.1 (m)" gives "0.1" and "M". One ending is removed at most, so "0.1(M)(L)" gives
// "0.1(M)" and "L".
std::pair<std::string, std::optional<std::string>> split_material(std::string_view text) {
  for (const char* ending : {"(M)", "(L)", "(S)"}) {
    if (text.size() >= 3 && ascii_iequals(text.substr(text.size() - 3), ending)) {
      return {std::string(trim_white_space_end(text.substr(0, text.size() - 3))), std::string(1, ending[1])};
    }
  }
  return {std::string(text), std::nullopt};
}

// The diameter prefix is taken off first, then the material ending: "%%c0.1(M)" gives diameter
// set, value "0.1" and material "M". What is left is kept as text and not checked to be a number.
doc::GdtTol parse_tol(std::string_view text) {
  std::string_view t = trim_white_space(text);
  doc::GdtTol out;
  for (std::string_view prefix : {"%%c", "%%C", "\u00d8", "\u00f8", "\u2300", "dia ", "DIA "}) {
    if (t.starts_with(prefix)) {
      out.diameter = true;
      t = trim_white_space_start(t.substr(prefix.size()));
      // Stops at the first match, so a second diameter sign would stay in the value.
      break;
    }
  }
  auto [value, material] = split_material(t);
  out.value = std::move(value);
  out.material = std::move(material);
  return out;
}

doc::GdtDatum parse_datum(std::string_view text) {
  auto [letter, material] = split_material(trim_white_space(text));
  return doc::GdtDatum{std::move(letter), std::move(material)};
}

// None means that the row has no such tolerance. An object always yields one, even when its
// `value` is missing and the text is therefore empty.
std::optional<doc::GdtTol> tol_value(const JsonValue* v) {
  if (v == nullptr || v->is_null() || v->is_bool() || v->is_array()) return std::nullopt;
  // A number is kept as its JSON text and carries neither a diameter sign nor a material letter.
  if (v->is_number()) return doc::GdtTol{number_text(*v), false, std::nullopt};
  if (const auto* s = v->if_string()) return parse_tol(*s);
  if (v->is_object()) {
    doc::GdtTol out;
    out.value = value_text(v->find("value"));
    const JsonValue* dia = v->find("diameter");
    out.diameter = dia != nullptr && dia->if_bool() != nullptr && *dia->if_bool();
    // Unlike the ending read by split_material, a material given in an object is stored just as
    // written, without changing its case.
    if (const JsonValue* m = v->find("material"); m != nullptr && m->if_string() != nullptr) out.material = *m->if_string();
    return out;
  }
  return std::nullopt;
}

std::vector<doc::GdtDatum> datums_value(const JsonValue* v) {
  std::vector<doc::GdtDatum> out;
  if (v == nullptr || v->if_array() == nullptr) return out;
  const JsonArray& a = *v->if_array();
  // The limit of three counts places in the array, not datums accepted: [1, "A", "B", "C"] skips
  // the number and yields A and B.
  for (std::size_t i = 0; i < a.size() && i < 3; ++i) {
    if (const auto* s = a[i].if_string()) {
      out.push_back(parse_datum(*s));
    } else if (a[i].is_object()) {
      doc::GdtDatum d;
      if (const JsonValue* l = a[i].find("letter"); l != nullptr && l->if_string() != nullptr) d.letter = *l->if_string();
      if (const JsonValue* m = a[i].find("material"); m != nullptr && m->if_string() != nullptr) d.material = *m->if_string();
      out.push_back(std::move(d));
    }
  }
  return out;
}

std::expected<doc::GdtLine, EngineError> line_value(const JsonValue& v) {
  doc::GdtLine line;
  if (!v.is_object()) return line;
  if (const JsonValue* sym = v.find("symbol"); sym != nullptr && sym->if_string() != nullptr) {
    const std::string_view t = trim_white_space(*sym->if_string());
    // A blank symbol or "none" leaves the row without a characteristic, which is no error.
    if (!t.empty() && !ascii_iequals(t, "none")) {
      std::optional<doc::GdtSymbol> s = doc::gdt::parse_symbol(t);
      // When the name is not known, a single character is tried as a symbol code.
      if (!s && t.size() == 1) s = doc::gdt::symbol_from_code(static_cast<unsigned char>(t.front()));
      // Symbols from Diameter onwards can be parsed but are no characteristics, so they are
      // refused here.
      if (!s || !is_characteristic(*s)) {
        return std::unexpected(bad(kTolId, "unknown geometric characteristic `" + std::string(t) + "`"));
      }
      line.symbol = *s;
    }
  }
  line.tol1 = tol_value(v.find("tol1"));
  line.tol2 = tol_value(v.find("tol2"));
  line.datums = datums_value(v.find("datums"));
  return line;
}

// Looks at the parsed runs and not at the string, because a frame of empty cells can still have
// separators in its text.
bool frame_has_content(std::string_view text) {
  for (const doc::GdtRow& row : doc::gdt::parse_frame(text)) {
    for (const doc::GdtCell& cell : row) {
      for (const doc::GdtRun& run : cell) {
        if (run.symbol() != nullptr) return true;
        if (const auto* t = run.text(); t != nullptr && !trim_white_space(*t).empty()) return true;
      }
    }
  }
  return false;
}

std::expected<JsonValue, EngineError> run_tolerance(Session& s, const JsonValue& params) {
  auto at = point_req(kTolId, params, "at");
  if (!at) return std::unexpected(at.error());
  std::string text;
  // A string in `text` replaces all the frame fields, which are then not even read. It is cut at
  // kMaxFrameChars without an error.
  if (const JsonValue* t = params.find("text"); t != nullptr && t->if_string() != nullptr) {
    text = first_chars(*t->if_string(), kMaxFrameChars);
  } else {
    doc::GdtFrame frame;
    auto first = line_value(params);
    if (!first) return std::unexpected(first.error());
    frame.lines.push_back(std::move(*first));
    // A `line2` that is not an object is ignored, whereas an unknown symbol inside it fails the
    // whole command.
    if (const JsonValue* l2 = params.find("line2"); l2 != nullptr && l2->is_object()) {
      auto second = line_value(*l2);
      if (!second) return std::unexpected(second.error());
      frame.lines.push_back(std::move(*second));
    }
    frame.height = value_text(params.find("height"));
    const JsonValue* projected = params.find("projected");
    frame.projected = projected != nullptr && projected->if_bool() != nullptr && *projected->if_bool();
    if (const JsonValue* id = params.find("datumId"); id != nullptr && id->if_string() != nullptr) {
      frame.datum_id = *id->if_string();
    }
    text = doc::gdt::compose_frame(frame);
  }
  // Both forms meet here, so neither a ready text nor a set of fields can place an empty frame.
  if (!frame_has_content(text)) return std::unexpected(bad(kTolId, "the feature control frame is empty"));
  std::string style = current_dimstyle(s);
  if (const JsonValue* st = params.find("style"); st != nullptr && st->if_string() != nullptr) style = *st->if_string();
  const doc::Drawing* d = s.drawing();
  // current_dimstyle copes without a drawing, but the style lookup below does not, so this test
  // must come first.
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  if (d->dim_style(style) == nullptr) return std::unexpected(bad(kTolId, "no dimension style `" + style + "`"));
  // The angle is stored as a direction: 90 degrees gives about (0, 1). A missing or non-finite
  // rotation stays 0 and gives (1, 0).
  double r = 0;
  if (const JsonValue* rot = params.find("rotation"); rot != nullptr && rot->is_number()) {
    const double deg = rot->as_f64().value_or(0);
    if (std::isfinite(deg)) r = deg * kTolDegree;
  }
  doc::Tolerance tol;
  tol.insert = {at->x, at->y, 0};
  tol.dir = {std::cos(r), std::sin(r), 0};
  tol.style = style;
  // Copied rather than moved, since the result returns the same text next to the handle.
  tol.text = text;
  auto h = s.add_entity(std::move(tol));
  if (!h) return std::unexpected(h.error());
  return JsonValue(JsonObject{{"handle", JsonValue(h->hex())}, {"text", JsonValue(std::move(text))}});
}

}  // namespace kavrel::commands::tolerance
