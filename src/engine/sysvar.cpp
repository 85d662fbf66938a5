// System variables: the engine-held table, the stored command defaults, the
// header fallback and the dimension variables, with their checks and texts.
//
// [SECTION] Value forms
// [SECTION] Angle lists
// [SECTION] Engine-held variables
// [SECTION] Stored command defaults
// [SECTION] get, set, list
#include "engine/sysvar.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"
#include "doc/library.hpp"
#include "doc/styles.hpp"
#include "engine/process_settings.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"

namespace kavrel::engine::sysvars {

namespace {

// Reads, writes and lists a session's named variables. get, set and list bring a name to one
// normal form and try the sources in a fixed order: the getters and setters of kEngineVars, the
// checked rows of the table namespace, then the drawing's header, and for reading also the current
// dimension style. Values live in the session settings, in process-wide preferences or in the
// active drawing. Setters check the value before they change settings or ask doc_mut for a
// writable drawing, so a refused value leaves both as they were.
constexpr std::string_view kSetvar = "setvar";
constexpr std::uint64_t kTwo63 = std::uint64_t{1} << 63;

// Makes " osmode " into "OSMODE". The table lookups compare names exactly, so a name has to pass
// through here first.
std::string normalise(std::string_view name) { return ascii_uppercase(trim_white_space(name)); }

EngineError invalid(std::string_view name) {
  return EngineError::invalid_params(std::string(kSetvar), "invalid value for " + std::string(name));
}

// Adds the accepted form in parentheses, as in "invalid value for POLYSIDES (3 to 1024)".
EngineError invalid_expected(std::string_view name, std::string_view expected) {
  return EngineError::invalid_params(std::string(kSetvar),
                                     "invalid value for " + std::string(name) + " (" + std::string(expected) + ")");
}

EngineError read_only_error(std::string_view name) {
  return EngineError::invalid_params(std::string(kSetvar), std::string(name) + " is read-only");
}

// Texts end up as header values and preference texts that the drawing and
// settings writers put on one line each: a line break would start new
// groups in a saved file.
bool has_control(std::string_view s) {
  return std::ranges::any_of(s, [](char c) {
    // Where char is signed, the bytes of a non-ASCII UTF-8 character are negative and would pass
    // for control characters without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

EngineError control_error(std::string_view name) {
  return invalid_expected(name, "a text without line breaks or other control characters");
}

// A JSON string without control characters.
std::expected<std::string_view, EngineError> plain_text(const JsonValue& v, std::string_view name) {
  // The returned view points into the string inside v, so v has to outlive it.
  const std::string* s = v.if_string();
  if (s == nullptr) return std::unexpected(invalid(name));
  if (has_control(*s)) return std::unexpected(control_error(name));
  return std::string_view(*s);
}

std::optional<std::int64_t> text_i64(std::string_view s) { return parse_int<std::int64_t>(trim_white_space(s)); }

// JSON has no infinity or NaN, so a coordinate that is not finite is written as null while the
// other one keeps its number.
JsonValue point_json(geom::Vec2 p) {
  return JsonArray{std::isfinite(p.x) ? JsonValue(p.x) : JsonValue(nullptr),
                   std::isfinite(p.y) ? JsonValue(p.y) : JsonValue(nullptr)};
}

// fmod keeps the sign of its argument, so -90 degrees stays negative until a full turn is added
// and becomes 270. For a tiny negative angle that sum rounds to the full turn itself, which the
// last test turns into 0 to keep the upper end excluded.
double normalise_angle(double a) {
  double r = std::fmod(a, kFullTurn);
  if (r < 0) r += kFullTurn;
  if (r >= kFullTurn) r = 0;
  return r;
}

// A typed angle in the drawing's units or a number of degrees, in radians
// within [0, 2π).
std::optional<double> angle_value(const Session& s, const JsonValue& v) {
  double r = 0;
  // A JSON number is always degrees, whatever unit the drawing uses: 90 becomes about 1.5708. Only
  // a text is read in the drawing's angle unit.
  if (const auto* n = v.if_number()) {
    r = n->as_f64() * kRadiansPerDegree;
  } else if (const auto* t = v.if_string()) {
    const units::ParsedAngle p = units::parse_units(trim_white_space(*t), s.angle_settings().aunits);
    if (p.kind == units::ParsedAngle::Kind::None) return std::nullopt;
    r = p.radians;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(r)) return std::nullopt;
  return normalise_angle(r);
}

}  // namespace

// [SECTION] Value forms

std::optional<std::int64_t> as_i(const JsonValue& v) {
  // Booleans count as 1 and 0. Numbers that are not integers are refused rather than rounded, and
  // null, arrays and objects give none.
  if (const auto* b = v.if_bool()) return *b ? 1 : 0;
  if (const auto* n = v.if_number()) {
    if (!n->is_integer()) return std::nullopt;
    return n->as_i64();  // none for 2^63 and above
  }
  if (const auto* s = v.if_string()) return text_i64(*s);
  return std::nullopt;
}

// Booleans, null, arrays and objects leave d empty and give none. A returned value is finite,
// which the callers that clamp or compare it depend on.
std::optional<double> as_f64(const JsonValue& v) {
  std::optional<double> d;
  if (const auto* n = v.if_number()) d = n->as_f64();
  if (const auto* s = v.if_string()) d = units::parse_distance(trim_white_space(*s));
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// Any integer other than 0 is true, so 5 and "5" both switch a flag on. A text has to be an
// integer: "0" is false, while "yes" gives none.
std::optional<bool> as_bool(const JsonValue& v) {
  if (const auto* b = v.if_bool()) return *b;
  if (const auto* n = v.if_number()) {
    if (!n->is_integer()) return std::nullopt;
    const auto i = n->as_i64();
    if (!i) return std::nullopt;
    return *i != 0;
  }
  if (const auto* s = v.if_string()) {
    const auto i = text_i64(*s);
    if (!i) return std::nullopt;
    return *i != 0;
  }
  return std::nullopt;
}

std::optional<geom::Vec2> as_pt(const JsonValue& v) {
  // A single number or distance text stands for both coordinates when it is not a point by itself:
  // 5 gives (5, 5).
  if (auto p = commands::point_value(v)) return p;
  if (v.is_number() || v.is_string()) {
    if (const auto d = as_f64(v)) return geom::Vec2{*d, *d};
  }
  return std::nullopt;
}

// [SECTION] Angle lists

std::optional<std::vector<double>> parse_angle_list(std::string_view text) {
  // Degrees separated by semicolons become radians: "30; 45" gives two angles. Empty pieces are
  // skipped, so "30;;45;" gives the same two, and an empty text gives an empty list rather than a
  // failure.
  std::vector<double> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(';', start);
    const std::string_view piece =
        trim_white_space(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (!piece.empty()) {
      const auto d = parse_real(piece);
      if (!d || !std::isfinite(*d)) return std::nullopt;
      // One angle too many refuses the whole text; the list is not cut short.
      if (out.size() == kMaxAngleList) return std::nullopt;
      out.push_back(*d * kRadiansPerDegree);
    }
    // The last piece has no semicolon after it, so the loop ends here and not at the top, after
    // that piece has been handled.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

std::string format_angle_list(std::span<const double> radians) {
  std::string out;
  for (const double r : radians) {
    if (!out.empty()) out += ';';
    // Rounding to six decimals removes the noise of turning degrees into radians and back, so that
    // a typed 30 is not listed with a tail of stray digits.
    const double deg = std::round(r * kDegreesPerRadian * 1000000) / 1000000;
    out += fmt_real(deg);
  }
  return out;
}

// [SECTION] Engine-held variables

namespace {

// A read value; none when the variable needs a document and none is open.
using Got = std::optional<JsonValue>;
using Getter = Got (*)(const Session&);
using Setter = SetResult (*)(Session&, const JsonValue&, std::string_view);

// A null getter is allowed too: get then goes on to the table rows and the header. CANNOSCALE uses
// this to have a setter of its own while being read as a plain header value.
struct EngineVar {
  std::string_view name;
  Getter get;
  Setter set;  // null: read-only
};

// The settings are changed only after the value passed its checks.
template <bool Settings::*Field>
SetResult set_flag(Session& s, const JsonValue& v, std::string_view name) {
  // Accepts whatever as_bool does, so 2 switches the flag on and reads back as 1.
  const auto b = as_bool(v);
  if (!b) return std::unexpected(invalid(name));
  s.settings.*Field = *b;
  return {};
}

template <bool Settings::*Field>
std::optional<JsonValue> get_flag(const Session& s) {
  // Given as 1 or 0, not as a JSON boolean.
  return JsonValue(s.settings.*Field ? 1 : 0);
}

// An integer in [lo, hi] stored into an integer field.
template <class T, T Settings::*Field, std::int64_t Lo, std::int64_t Hi>
SetResult set_int(Session& s, const JsonValue& v, std::string_view name) {
  const auto i = as_i(v);
  // The range is tested on the 64-bit value, before the cast. After it, 256 stored into an 8-bit
  // field would have become 0 and passed.
  if (!i || *i < Lo || *i > Hi) return std::unexpected(invalid(name));
  s.settings.*Field = static_cast<T>(*i);
  return {};
}

template <class T, T Settings::*Field>
std::optional<JsonValue> get_int(const Session& s) {
  return JsonValue(s.settings.*Field);
}

template <double Settings::*Field>
std::optional<JsonValue> get_real(const Session& s) {
  return JsonValue(s.settings.*Field);
}

// A number clamped into [Lo, Hi].
template <double Settings::*Field, double Lo, double Hi>
SetResult set_clamped(Session& s, const JsonValue& v, std::string_view name) {
  const auto d = as_f64(v);
  if (!d) return std::unexpected(invalid(name));
  // A number outside the range is moved to the nearest end, not refused: 80 for APERTURE stores
  // 50, and -3 for PICKBOX stores 0. Only a value that is no finite number is an error.
  s.settings.*Field = std::clamp(*d, Lo, Hi);
  return {};
}

bool has_doc(const Session& s) { return s.has_document(); }

// Writes a point into the active drawing's header.
SetResult set_spacing(Session& s, const JsonValue& v, std::string_view name, bool allow_zero) {
  const auto p = as_pt(v);
  if (!p) return std::unexpected(invalid(name));
  // Both coordinates have to pass. GRIDUNIT takes 0 and SNAPUNIT does not; a single number sets
  // both, so 10 stores (10, 10, 0).
  const bool ok = allow_zero ? (p->x >= 0 && p->y >= 0) : (p->x > 0 && p->y > 0);
  if (!ok || !std::isfinite(p->x) || !std::isfinite(p->y)) return std::unexpected(invalid(name));
  // The writable drawing is asked for after the checks, so a refused value does not touch the
  // document.
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  (*d)->header.mut().set(name, doc::HVal::from_point({p->x, p->y, 0}));
  return {};
}

template <void (*Store)(std::string_view)>
SetResult set_text_pref(Session&, const JsonValue& v, std::string_view name) {
  // The session is not used: the text goes to a process-wide store and can be set with no document
  // open.
  auto t = plain_text(v, name);
  if (!t) return std::unexpected(t.error());
  Store(*t);
  return {};
}

// Annotative objects that follow a new current scale: text, multiline text,
// block references, dimensions, multileaders and hatches of model space that
// already carry a scale, on a layer that is on, thawed and unlocked (or on no
// known layer).
bool follows_current_scale(const doc::Drawing& d, const doc::Entity& e) {
  using doc::KindId;
  // An object that carries no scale yet is not annotative here and is left alone.
  if (e.common.anno_scales().empty()) return false;
  switch (e.kind.id()) {
    case KindId::Text:
    case KindId::MText:
    case KindId::Insert:
    case KindId::Dimension:
    case KindId::MLeader:
    case KindId::Hatch:
      break;
    default:
      return false;
  }
  const doc::Layer* layer = d.layer(e.common.layer);
  // The null test comes first because an entity may name a layer the drawing does not have; such
  // an entity takes part.
  return layer == nullptr || (layer->on && !layer->frozen && !layer->locked);
}

// An object whose scale list has reached this length gets no further scale, though the drawing's
// current scale still changes.
constexpr std::size_t kMaxEntityScales = 1000;

// The anno-scale service: makes a scale of the drawing's list current and,
// with ANNOAUTOSCALE on, adds it to the annotative objects.
SetResult set_current_scale(Session& s, std::string_view text) {
  if (!s.has_document()) return std::unexpected(EngineError::no_document());
  // The scale has to be in the drawing's list already; a name that is not there is an error, and
  // nothing is added to the list.
  const doc::AnnoScale* found = s.drawing()->anno_scale(trim_white_space(text));
  if (found == nullptr) {
    return std::unexpected(
        EngineError::invalid_params(std::string(kSetvar), "`" + std::string(text) + "` is not in the scale list"));
  }
  // Copied because found points into the drawing that is about to be opened for writing, and the
  // scale is still needed in the loop below.
  const doc::AnnoScale scale = *found;
  // The handles are gathered first and the entities changed afterwards, so the model is not
  // modified while it is being walked. With ANNOAUTOSCALE off the list stays empty and only the
  // header changes.
  std::vector<doc::Handle> targets;
  if (s.settings.annoautoscale) {
    const doc::Drawing& d = *s.drawing();
    for (const doc::EntityRef& e : d.model->iter()) {
      if (follows_current_scale(d, *e)) targets.push_back(e->handle);
    }
  }
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  (*d)->header.mut().set_str("CANNOSCALE", scale.name);
  for (const doc::Handle h : targets) {
    const doc::EntityRef e = (*d)->model->get(h);
    const auto& list = e->common.anno_scales();
    // Names are compared without regard to ASCII case, so making the same scale current again does
    // not add it twice.
    const bool has =
        std::ranges::any_of(list, [&](const doc::AnnoScale& a) { return ascii_iequals(a.name, scale.name); });
    if (has || list.size() >= kMaxEntityScales) continue;
    (void)(*d)->model.mut().modify(h, [&](doc::Entity& w) { w.common.anno_scales_mut().push_back(scale); });
  }
  return {};
}

std::size_t undo_marks(const DocState& d) {
  // Marks deeper than the present undo depth are left out: marks at 1 and 4 with a depth of 2
  // count as one.
  return static_cast<std::size_t>(
      std::ranges::count_if(d.undo_ctl.marks, [&](std::uint32_t m) { return m <= d.depth(); }));
}

// The order matters: list walks the first kListedVars entries, which end just before CTAB. An
// entry added among them has to raise that number and the array size.
const std::array<EngineVar, 56> kEngineVars = {{
    {"OSMODE", get_int<std::uint32_t, &Settings::osmode>,
     [](Session& s, const JsonValue& v, std::string_view name) -> SetResult {
       // Read as unsigned, since the value is a set of bits. A text that starts with a minus sign
       // is turned away before it is parsed.
       std::optional<std::uint64_t> u;
       if (const auto* n = v.if_number()) u = n->as_u64();
       if (const auto* t = v.if_string()) {
         const std::string_view w = trim_white_space(*t);
         if (!w.starts_with('-')) u = parse_int<std::uint64_t>(w);
       }
       if (!u) return std::unexpected(invalid(name));
       // Keeps the low 15 bits, which include kSnapModeOff (16384), and drops higher ones without
       // an error: 32800 is 32768 + 32 and stores 32.
       s.settings.osmode = static_cast<std::uint32_t>(*u & 32767);
       return {};
     }},
    {"OSNAPHATCH", get_flag<&Settings::osnaphatch>, set_flag<&Settings::osnaphatch>},
    {"ANNOAUTOSCALE", [](const Session& s) -> Got { return JsonValue(s.settings.annoautoscale ? 4 : -4); },
     [](Session& s, const JsonValue& v, std::string_view name) -> SetResult {
       // Only the sign is kept. 2 switches the setting on and reads back as 4; 0 and -1 switch it
       // off and read back as -4.
       const auto i = as_i(v);
       if (!i || *i < -4 || *i > 4) return std::unexpected(invalid(name));
       s.settings.annoautoscale = *i > 0;
       return {};
     }},
    {"ORTHOMODE", get_flag<&Settings::orthomode>, set_flag<&Settings::orthomode>},
    {"POLARMODE", get_int<std::uint32_t, &Settings::polarFlags>, set_int<std::uint32_t, &Settings::polarFlags, 0, 15>},
    {"POLARANG", [](const Session& s) -> Got { return JsonValue(s.settings.polarang * kDegreesPerRadian); },
     [](Session& s, const JsonValue& v, std::string_view name) -> SetResult {
       const auto d = as_f64(v);
       // Zero and negative increments are refused. The value comes in as degrees and is kept in
       // radians, so the getter converts it back.
       if (!d || !(*d > 0)) return std::unexpected(invalid(name));
       s.settings.polarang = *d * kRadiansPerDegree;
       return {};
     }},
    {"POLARADDANG", [](const Session& s) -> Got { return JsonValue(format_angle_list(s.settings.polaraddang)); },
     [](Session& s, const JsonValue& v, std::string_view name) -> SetResult {
       std::string text;
       if (const auto* t = v.if_string()) {
         text = *t;
       } else if (const auto* n = v.if_number(); n != nullptr && std::isfinite(n->as_f64())) {
         // A bare number is a list of one angle. It is turned into text first so that it passes
         // the same parser and limits as a typed list.
         text = n->is_integer() ? to_json(v) : fmt_real(n->as_f64());
       } else {
         return std::unexpected(invalid(name));
       }
       auto list = parse_angle_list(text);
       if (!list) return std::unexpected(invalid(name));
       s.settings.polaraddang = std::move(*list);
       return {};
     }},
    {"POLARDIST", get_real<&Settings::polardist>,
     [](Session& s, const JsonValue& v, std::string_view name) -> SetResult {
       const auto d = as_f64(v);
       // Refused outside the range from 0 up to, but not including, 1e12; nothing is clamped.
       if (!d || *d < 0 || *d >= 1e12) return std::unexpected(invalid(name));
       s.settings.polardist = *d;
       return {};
     }},
    {"SNAPTYPE", get_flag<&Settings::polarsnap>,
     [](Session& s, const JsonValue& v, std::string_view name) -> SetResult {
       // Stricter than set_flag: an integer other than 0 and 1 is an error here, not true.
       const auto i = as_i(v);
       if (!i || (*i != 0 && *i != 1)) return std::unexpected(invalid(name));
       s.settings.polarsnap = *i == 1;
       return {};
     }},
    {"AUTOSNAP",
     [](const Session& s) -> Got {
       // Only the 8 and 16 parts follow settings. With both on the value is 61, with both off 37.
       return JsonValue(37 + (s.settings.polarmode ? 8 : 0) + (s.settings.otrack ? 16 : 0));
     },
     [](Session& s, const JsonValue& v, std::string_view name) -> SetResult {
       const auto i = as_i(v);
       if (!i || *i < 0 || *i > 63) return std::unexpected(invalid(name));
       // The other bits are accepted and not stored, so writing 8 reads back as 45: the fixed 37
       // plus 8.
       s.settings.polarmode = (*i & 8) != 0;
       s.settings.otrack = (*i & 16) != 0;
       return {};
     }},
    {"QNEWTEMPLATE", [](const Session&) -> Got { return JsonValue(templates::qnew_template()); },
     set_text_pref<templates::set_qnew_template>},
    {"GRIDMODE", get_flag<&Settings::gridmode>, set_flag<&Settings::gridmode>},
    {"SNAPMODE", get_flag<&Settings::snapmode>, set_flag<&Settings::snapmode>},
    {"SNAPSTYL", get_flag<&Settings::isodraft>,
     [](Session& s, const JsonValue& v, std::string_view name) -> SetResult {
       const auto i = as_i(v);
       if (!i || (*i != 0 && *i != 1)) return std::unexpected(invalid(name));
       s.settings.isodraft = *i == 1;
       return {};
     }},
    {"SNAPISOPAIR", [](const Session& s) -> Got { return JsonValue(static_cast<int>(s.settings.isoplane)); },
     [](Session& s, const JsonValue& v, std::string_view name) -> SetResult {
       const auto i = as_i(v);
       // Checked before the cast, so that no number outside 0 to 2 is turned into an IsoPlane.
       if (!i || *i < 0 || *i > 2) return std::unexpected(invalid(name));
       s.settings.isoplane = static_cast<IsoPlane>(*i);
       return {};
     }},
    {"SNAPUNIT", [](const Session& s) -> Got { return point_json(s.drafting_settings().snapunit); },
     [](Session& s, const JsonValue& v, std::string_view n) { return set_spacing(s, v, n, /*allow_zero=*/false); }},
    {"GRIDUNIT", [](const Session& s) -> Got { return point_json(s.drafting_settings().gridunit); },
     [](Session& s, const JsonValue& v, std::string_view n) { return set_spacing(s, v, n, /*allow_zero=*/true); }},
    {"UNDOCTL",
     [](const Session& s) -> Got {
       // None means that there is no document to ask; get passes this on as it is and list then
       // leaves the name out.
       if (!has_doc(s)) return std::nullopt;
       return JsonValue(s.state()->undo_ctl.bits());
     },
     nullptr},
    {"UNDOMARKS",
     [](const Session& s) -> Got {
       if (!has_doc(s)) return std::nullopt;
       return JsonValue(undo_marks(*s.state()));
     },
     nullptr},
    {"GRIDMAJOR", get_int<std::uint32_t, &Settings::gridmajor>,
     [](Session& s, const JsonValue& v, std::string_view name) -> SetResult {
       const auto d = as_f64(v);
       if (!d) return std::unexpected(invalid(name));
       // Clamped first, so 250 stores 100 and 0 stores 1, and the cast only meets numbers its type
       // can hold.
       s.settings.gridmajor = saturating_cast<std::uint32_t>(std::clamp(*d, 1.0, 100.0));
       return {};
     }},
    {"DYNDIGRIP", get_int<std::uint32_t, &Settings::dyndigrip>, set_int<std::uint32_t, &Settings::dyndigrip, 0, 31>},
    {"DYNDIVIS", get_int<std::uint8_t, &Settings::dyndivis>, set_int<std::uint8_t, &Settings::dyndivis, 0, 2>},
    {"DYNMODE", get_flag<&Settings::dynmode>, set_flag<&Settings::dynmode>},
    {"DYNPIFORMAT", get_flag<&Settings::dynpiCartesian>, set_flag<&Settings::dynpiCartesian>},
    {"DYNPICOORDS", get_flag<&Settings::dynpiAbsolute>, set_flag<&Settings::dynpiAbsolute>},
    {"DYNPROMPT", get_flag<&Settings::dynprompt>, set_flag<&Settings::dynprompt>},
    {"LWDISPLAY", get_flag<&Settings::lwdisplay>, set_flag<&Settings::lwdisplay>},
    {"SELECTSIMILARMODE", get_int<std::uint32_t, &Settings::selectsimilarmode>,
     set_int<std::uint32_t, &Settings::selectsimilarmode, 0, 255>},
    {"OBJECTISOLATIONMODE", [](const Session&) -> Got { return JsonValue(0); },
     [](Session&, const JsonValue& v, std::string_view name) -> SetResult {
       const auto i = as_i(v);
       // An empty optional equals neither 0 nor 1, so a value that is no integer passes both tests
       // and ends at the general error. 0 is accepted and changes nothing, while 1 gets a message
       // of its own.
       if (i == 0) return {};
       if (i == 1) {
         return std::unexpected(
             EngineError::message("OBJECTISOLATIONMODE 1 (isolation saved with the drawing) is not available yet"));
       }
       return std::unexpected(invalid(name));
     }},
    {"QPMODE", get_flag<&Settings::qpmode>,
     [](Session& s, const JsonValue& v, std::string_view name) -> SetResult {
       const auto i = as_i(v);
       if (!i) return std::unexpected(invalid(name));
       // Every integer is accepted: positive ones switch it on, 0 and negative ones off, and it
       // reads back as 1 or 0.
       s.settings.qpmode = *i > 0;
       return {};
     }},
    {"PICKBOX", get_real<&Settings::pickbox>,
     set_clamped<&Settings::pickbox, 0.0, 50.0>},
    {"APERTURE", get_real<&Settings::aperture>,
     set_clamped<&Settings::aperture, 1.0, 50.0>},
    {"PICKFIRST", get_flag<&Settings::pickfirst>, set_flag<&Settings::pickfirst>},
    {"PICKADD", get_flag<&Settings::pickadd>, set_flag<&Settings::pickadd>},
    {"PICKSTYLE", get_int<std::uint8_t, &Settings::pickstyle>, set_int<std::uint8_t, &Settings::pickstyle, 0, 3>},
    {"GRIPSIZE", get_real<&Settings::gripsize>,
     set_clamped<&Settings::gripsize, 1.0, 255.0>},
    {"CURSORSIZE", get_real<&Settings::cursorsize>,
     set_clamped<&Settings::cursorsize, 1.0, 100.0>},
    {"MAXARRAY", get_int<std::uint64_t, &Settings::maxarray>,
     [](Session& s, const JsonValue& v, std::string_view name) -> SetResult {
       const auto d = as_f64(v);
       if (!d) return std::unexpected(invalid(name));
       // Like GRIDMAJOR this moves the number into range: 50 stores 100. The clamp runs on the
       // real number, before the cast to an integer.
       s.settings.maxarray = saturating_cast<std::uint64_t>(std::clamp(*d, 100.0, 10000000.0));
       return {};
     }},
    {"ZOOMFACTOR", get_int<std::uint32_t, &Settings::zoomfactor>, set_int<std::uint32_t, &Settings::zoomfactor, 3, 100>},
    {"LASTPOINT", [](const Session& s) -> Got { return point_json(s.last_point); }, nullptr},
    {"FONTALT", [](const Session&) -> Got { return JsonValue(ttf::font_alt()); },
     set_text_pref<ttf::set_font_alt>},
    {"FONTFALLBACK", [](const Session&) -> Got { return JsonValue(ttf::fallback_fonts()); },
     set_text_pref<ttf::set_fallback_fonts>},
    {"SAVETIME", [](const Session&) -> Got { return JsonValue(autosave::savetime()); },
     [](Session&, const JsonValue& v, std::string_view name) -> SetResult {
       const auto d = as_f64(v);
       // Unlike the clamped variables this refuses a number outside 0 to 600. The value is kept by
       // the autosave module, not in the session's settings.
       if (!d || *d < 0 || *d > 600) return std::unexpected(invalid(name));
       autosave::set_savetime(saturating_cast<std::uint32_t>(*d));
       return {};
     }},
    {"SAVEFILEPATH", [](const Session&) -> Got { return JsonValue(autosave::savefilepath()); },
     set_text_pref<autosave::set_savefilepath>},
    // Not among the listed names.
    {"CTAB",
     [](const Session& s) -> Got {
       // With no document this is an empty text, not none, so a caller still gets a value. An open
       // document without a layout name is in "Model".
       if (!has_doc(s)) return JsonValue("");
       return JsonValue(s.state()->layout.value_or("Model"));
     },
     nullptr},
    {"DBMOD", [](const Session& s) -> Got { return JsonValue(has_doc(s) && s.state()->modified() ? 1 : 0); },
     nullptr},
    {"DWGNAME", [](const Session& s) -> Got { return JsonValue(has_doc(s) ? s.state()->title : std::string()); },
     nullptr},
    {"CMDNAMES",
     [](const Session& s) -> Got {
       // An empty text when no command is running.
       return JsonValue(s.running ? ascii_uppercase(s.running->id) : std::string());
     },
     nullptr},
    {"EXTMIN",
     [](const Session& s) -> Got {
       if (!has_doc(s)) return std::nullopt;
       // Taken from the drawing's extents of the space now active; a coordinate that is not finite
       // comes out as null.
       return point_json(s.drawing()->extents(s.space()).min);
     },
     nullptr},
    {"EXTMAX",
     [](const Session& s) -> Got {
       if (!has_doc(s)) return std::nullopt;
       return point_json(s.drawing()->extents(s.space()).max);
     },
     nullptr},
    {"VIEWCTR",
     [](const Session& s) -> Got {
       if (!has_doc(s)) return std::nullopt;
       return point_json(s.state()->view().center);
     },
     nullptr},
    {"VIEWSIZE",
     [](const Session& s) -> Got {
       if (!has_doc(s)) return std::nullopt;
       return JsonValue(s.state()->view().height);
     },
     nullptr},
    {"ANGBASE",
     [](const Session& s) -> Got {
       if (!has_doc(s)) return std::nullopt;
       const doc::HVal* v = s.drawing()->header->get("ANGBASE");
       // The header holds radians and the variable shows degrees. A missing entry, or one that is
       // not a number, reads as 0.
       const double r = v != nullptr ? v->as_f64().value_or(0) : 0;
       return JsonValue(r * kDegreesPerRadian);
     },
     [](Session& s, const JsonValue& v, std::string_view name) -> SetResult {
       // A number is degrees and a text is in the drawing's angle unit; both are stored as radians
       // from 0 up to a full turn. So -90 is stored as about 4.712 and reads back as 270.
       const auto r = angle_value(s, v);
       if (!r) return std::unexpected(invalid(name));
       auto d = s.doc_mut();
       if (!d) return std::unexpected(d.error());
       (*d)->header.mut().set("ANGBASE", doc::HVal::from_real(*r));
       return {};
     }},
    // Read from the header like any other header variable.
    {"CANNOSCALE", nullptr,
     [](Session& s, const JsonValue& v, std::string_view name) -> SetResult {
       auto t = plain_text(v, name);
       if (!t) return std::unexpected(t.error());
       // This does more than write the header: it looks the name up in the scale list and may add
       // the scale to the annotative objects.
       return set_current_scale(s, *t);
     }},
    {"CANNOSCALEVALUE",
     [](const Session& s) -> Got {
       if (!has_doc(s)) return std::nullopt;
       const doc::AnnoScale a = s.drawing()->current_anno_scale();
       // Both parts have to be finite and positive before the division. A scale of 1 paper unit to
       // 50 drawing units gives 0.02; a scale with unusable parts gives 1.
       const bool ok = std::isfinite(a.paper_units) && a.paper_units > 0 && std::isfinite(a.drawing_units) &&
                       a.drawing_units > 0;
       const double r = ok ? a.paper_units / a.drawing_units : 1.0;
       // Tested again because the quotient of two valid numbers can still overflow to infinity or
       // sink to 0.
       return JsonValue(std::isfinite(r) && r > 0 ? r : 1.0);
     },
     nullptr},
    {"CONSTRAINTINFER",
     [](const Session& s) -> Got {
       if (!has_doc(s)) return std::nullopt;
       // Kept in the drawing's parametric settings rather than the session's, which is why reading
       // and writing it need a document.
       return JsonValue(s.drawing()->parametric->settings.infer ? 1 : 0);
     },
     [](Session& s, const JsonValue& v, std::string_view name) -> SetResult {
       const auto b = as_bool(v);
       if (!b) return std::unexpected(invalid(name));
       auto d = s.doc_mut();
       if (!d) return std::unexpected(d.error());
       (*d)->parametric.mut().settings.infer = *b;
       return {};
     }},
}};

// The entries from OSMODE to SAVEFILEPATH. The later ones can be read by name, and list shows them
// only if the header or the table adds them.
constexpr std::size_t kListedVars = 44;

// Expects a normalised name; null sends get and set on to the next source.
const EngineVar* engine_var(std::string_view name) {
  for (const EngineVar& v : kEngineVars) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

// These are entries of kEngineVars without a setter. set asks this list first; a name missing from
// it would pass the null setter and go on to be written as a header variable.
constexpr std::array<std::string_view, 11> kReadOnly = {"CMDNAMES",  "DWGNAME", "DBMOD",    "CTAB",
                                                        "LASTPOINT", "VIEWCTR", "VIEWSIZE", "EXTMIN",
                                                        "EXTMAX",    "UNDOCTL", "UNDOMARKS"};

}  // namespace

// [SECTION] Stored command defaults

namespace table {

namespace {

// The kind decides how read_row reads a value, how check_row tests it and what expected_text says
// about it. The three switches end in std::unreachable, so a new kind needs a case in each of
// them.
enum class Check : std::uint8_t { OneOf, IntRange, AtLeast, Above, Number, Angle, Pattern, NameOrDot, ReadOnly };

// Which fields count depends on the check: list for OneOf, lo and hi for IntRange, text_default
// for the text kinds and ReadOnly, and the two numeric defaults for the rest. The helpers below
// fill in the unused ones.
struct Row {
  std::string_view name;
  Check check;
  double imperial = 0;  // numeric default
  double metric = 0;
  std::string_view text_default;
  std::span<const std::int64_t> list;
  std::int64_t lo = 0;
  std::int64_t hi = 0;
};

constexpr std::int64_t k01[] = {0, 1};
constexpr std::int64_t k012[] = {0, 1, 2};
constexpr std::int64_t kLineweights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                         53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

// Both defaults get the same number because read_row takes the imperial one for integer rows
// without asking for the drawing's units. range does the same.
constexpr Row one_of(std::string_view n, std::span<const std::int64_t> list, double def) {
  return Row{n, Check::OneOf, def, def, {}, list, 0, 0};
}
constexpr Row number(std::string_view n, Check c, double imperial, double metric) {
  return Row{n, c, imperial, metric, {}, {}, 0, 0};
}
constexpr Row text(std::string_view n, Check c, std::string_view def) { return Row{n, c, 0, 0, def, {}, 0, 0}; }
constexpr Row range(std::string_view n, std::int64_t lo, std::int64_t hi, double def) {
  return Row{n, Check::IntRange, def, def, {}, {}, lo, hi};
}

const std::array<Row, 31> kRows = {{
    number("CENTEREXE", Check::AtLeast, 0.12, 3.5),
    number("CHAMFERA", Check::AtLeast, 0, 0),
    number("CHAMFERB", Check::AtLeast, 0, 0),
    number("CHAMFERC", Check::AtLeast, 0, 0),
    number("CHAMFERD", Check::Angle, 0, 0),
    one_of("CHAMMODE", k01, 0),
    number("CIRCLERAD", Check::AtLeast, 0, 0),
    one_of("CMLJUST", k012, 0),
    number("CMLSCALE", Check::Number, 1, 20),
    text("CPLOTSTYLE", Check::ReadOnly, "ByLayer"),
    one_of("DIMASSOC", k012, 2),
    number("DONUTID", Check::AtLeast, 0.5, 0.5),
    number("DONUTOD", Check::Above, 1, 1),
    one_of("EDGEMODE", k01, 0),
    number("HPANG", Check::Angle, 0, 0),
    text("HPNAME", Check::Pattern, "ANSI31"),
    number("HPSCALE", Check::Above, 1, 1),
    text("INSNAME", Check::NameOrDot, ""),
    one_of("LWDEFAULT", kLineweights, 25),
    number("OFFSETDIST", Check::Number, -1, -1),
    one_of("OFFSETERASE", k01, 0),
    one_of("OFFSETLAYER", k01, 0),
    range("POLYSIDES", 3, 1024, 4),
    one_of("PROJMODE", k012, 1),
    number("REVCLOUDARCLEN", Check::Above, 0.5, 15),
    range("SPLINESEGS", -32768, 32767, 8),
    one_of("SPLKNOTS", k012, 0),
    one_of("TEXTFILL", k01, 1),
    one_of("TRIMEXTENDMODE", k01, 1),
    one_of("TRIMMODE", k01, 1),
    one_of("WIPEOUTFRAME", k012, 1),
}};

const Row* row(std::string_view name) {
  for (const Row& r : kRows) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

// Only an integer 1 in the header counts as metric; a missing value or one of another type means
// imperial. This chooses, for example, between 3.5 and 0.12 as the default of CENTEREXE.
bool metric(const doc::Drawing& d) {
  const doc::HVal* m = d.header->get("MEASUREMENT");
  return m != nullptr && m->if_int() != nullptr && *m->if_int() == 1;
}

std::string expected_text(const Row& r) {
  switch (r.check) {
    case Check::OneOf: {
      std::string out;
      // Joins the allowed numbers with commas, so DIMASSOC gives "0, 1, 2".
      for (const std::int64_t v : r.list) {
        if (!out.empty()) out += ", ";
        out += std::to_string(v);
      }
      return out;
    }
    case Check::IntRange:
      return std::to_string(r.lo) + " to " + std::to_string(r.hi);
    case Check::AtLeast:
      return "a number of at least 0";
    case Check::Above:
      return "a number above 0";
    case Check::Number:
      return "a number";
    case Check::Angle:
      return "an angle";
    case Check::Pattern:
      return "a hatch pattern name";
    case Check::NameOrDot:
      return "a name, or . for none";
    case Check::ReadOnly:
      return "";
  }
  std::unreachable();
}

// The header value as a real; the default when it has none.
double real_of(const doc::Drawing& d, const Row& r) {
  const double def = metric(d) ? r.metric : r.imperial;
  const doc::HVal* v = d.header->get(r.name);
  // A point cannot stand in for a number here, so it gives the default, just as a missing entry or
  // a value that is not finite does.
  if (v == nullptr || v->if_point() != nullptr) return def;
  const auto x = v->as_f64();
  return x && std::isfinite(*x) ? *x : def;
}

JsonValue read_row(const doc::Drawing& d, const Row& r) {
  switch (r.check) {
    case Check::OneOf:
    case Check::IntRange:
      // The default is passed along for a header that has no such entry; reading does not write it
      // there.
      return JsonValue(d.header->i64(r.name, static_cast<std::int64_t>(r.imperial)));
    case Check::AtLeast:
    case Check::Above:
    case Check::Number:
      return JsonValue(real_of(d, r));
    case Check::Angle:
      // Stored in radians and shown in degrees, the reverse of what check_row does for the same
      // row.
      return JsonValue(real_of(d, r) * kDegreesPerRadian);
    case Check::Pattern:
    case Check::NameOrDot:
    case Check::ReadOnly:
      return JsonValue(d.header->str(r.name, r.text_default));
  }
  std::unreachable();
}

// The header value a row stores for `v`, or none when the check refuses it.
std::optional<doc::HVal> check_row(const Session& s, const Row& r, const JsonValue& v) {
  switch (r.check) {
    case Check::OneOf: {
      // int_value also takes whole reals, so 2.0 is accepted where 2 is. LWDEFAULT takes 25 but
      // not 26, since the number has to be in the list itself.
      const auto i = int_value(v);
      if (!i || std::ranges::find(r.list, *i) == r.list.end()) return std::nullopt;
      return doc::HVal::from_int(*i);
    }
    case Check::IntRange: {
      const auto i = int_value(v);
      if (!i || *i < r.lo || *i > r.hi) return std::nullopt;
      return doc::HVal::from_int(*i);
    }
    case Check::AtLeast:
    case Check::Above:
    case Check::Number: {
      const auto d = as_f64(v);
      if (!d) return std::nullopt;
      // The two checks differ only at zero: DONUTID (AtLeast) accepts 0, DONUTOD (Above) refuses
      // it. Number skips both tests, so OFFSETDIST may be negative.
      if (r.check == Check::AtLeast && !(*d >= 0)) return std::nullopt;
      if (r.check == Check::Above && !(*d > 0)) return std::nullopt;
      return doc::HVal::from_real(*d);
    }
    case Check::Angle: {
      const auto a = angle_value(s, v);
      if (!a) return std::nullopt;
      return doc::HVal::from_real(*a);
    }
    case Check::Pattern: {
      const std::string* t = v.if_string();
      if (t == nullptr) return std::nullopt;
      std::string name = ascii_uppercase(trim_white_space(*t));
      // Only names the pattern library knows are stored, in upper case, so "ansi31" is saved as
      // "ANSI31".
      if (doc::library::pattern(name) == nullptr) return std::nullopt;
      return doc::HVal::from_str(std::move(name));
    }
    case Check::NameOrDot: {
      const std::string* t = v.if_string();
      if (t == nullptr) return std::nullopt;
      const std::string_view name = trim_white_space(*t);
      if (utf8_length(name) > 255) return std::nullopt;
      // A single dot means no name and is stored as an empty text. The limit of 255 above is
      // measured with utf8_length, not in bytes.
      return doc::HVal::from_str(name == "." ? std::string() : std::string(name));
    }
    case Check::ReadOnly:
      return std::nullopt;
  }
  std::unreachable();
}

constexpr std::string_view kTransparency = "TRANSPARENCYDISPLAY";

}  // namespace

std::optional<std::int64_t> int_value(const JsonValue& v) {
  if (const auto* b = v.if_bool()) return *b ? 1 : 0;
  if (const auto* n = v.if_number()) {
    // Unlike as_i this goes on when the number has no 64-bit integer form and accepts a whole
    // real: 3.0 gives 3, and 2.5 gives none. The bound of 1e15 keeps the cast well within the
    // range of the type.
    if (const auto i = n->as_i64()) return i;
    const double d = n->as_f64();
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 1e15) return static_cast<std::int64_t>(d);
    return std::nullopt;
  }
  if (const auto* s = v.if_string()) return text_i64(*s);
  return std::nullopt;
}

std::optional<JsonValue> get(const Session& s, std::string_view name) {
  // Held in the session settings, so it is answered before the document test and works with no
  // drawing open.
  if (name == kTransparency) return JsonValue(s.settings.transparencyDisplay ? 1 : 0);
  const Row* r = row(name);
  if (r == nullptr || !s.has_document()) return std::nullopt;
  return read_row(*s.drawing(), *r);
}

// The outer optional tells whether the name belongs to this table at all; none lets the caller try
// the header. The inner result is the success or error of the write, so a refused value ends the
// search.
std::optional<SetResult> set(Session& s, std::string_view name, const JsonValue& v) {
  if (name == kTransparency) {
    const auto i = int_value(v);
    if (!i || (*i != 0 && *i != 1)) return SetResult(std::unexpected(invalid_expected(name, "0 or 1")));
    s.settings.transparencyDisplay = *i == 1;
    return SetResult{};
  }
  const Row* r = row(name);
  if (r == nullptr) return std::nullopt;
  if (r->check == Check::ReadOnly) return SetResult(std::unexpected(read_only_error(name)));
  // Tested on the text as given, before check_row trims it, so a line break at either end is
  // refused as well.
  if (const std::string* t = v.if_string(); t != nullptr && has_control(*t)) {
    return SetResult(std::unexpected(control_error(name)));
  }
  auto value = check_row(s, *r, v);
  if (!value) return SetResult(std::unexpected(invalid_expected(name, expected_text(*r))));
  // Reached only with a checked value. With no document open, a bad value is therefore reported as
  // a bad value and not as a missing document.
  auto d = s.doc_mut();
  if (!d) return SetResult(std::unexpected(d.error()));
  (*d)->header.mut().set(name, std::move(*value));
  return SetResult{};
}

void list(const Session& s, JsonObject& map) {
  const auto add = [&](std::string_view name) {
    // A name that is already in the map keeps its value and is not read a second time.
    if (map.contains(name)) return;
    // The qualified name is needed: plain get would find table::get, which knows neither dimension
    // variables nor other header values.
    if (auto v = sysvars::get(s, name)) map.set(std::string(name), std::move(*v));
  };
  add(kTransparency);
  for (const Row& r : kRows) add(r.name);
  for (const doc::DimVar& dv : doc::dim_variables()) add(dv.dim);
}

}  // namespace table

// [SECTION] get, set, list

namespace {

// A dimension variable read from the current dimension style.
std::optional<JsonValue> dim_var(const Session& s, std::string_view name) {
  const auto vars = doc::dim_variables();
  // The variable's name leads to the name of a style field. The style is turned into JSON and that
  // field picked out, so every style field that is written out can be read without code of its
  // own.
  const auto it = std::ranges::find_if(vars, [&](const doc::DimVar& v) { return v.dim == name; });
  if (it == vars.end()) return std::nullopt;
  // Uses the drawing without a test, so the caller has to make sure that a document is open, as
  // get does.
  const doc::DimStyle* style = s.drawing()->current_dim_style();
  if (style == nullptr) return std::nullopt;
  const JsonValue json = doc::to_json_value(*style);
  const JsonValue* field = json.find(it->field);
  if (field == nullptr) return std::nullopt;
  return *field;
}

// The header value a JSON value becomes before it is fitted to the kind the
// header already holds.
std::optional<doc::HVal> header_value(const JsonValue& v) {
  if (v.is_null()) return std::nullopt;
  if (const auto* b = v.if_bool()) return doc::HVal::from_int(*b ? 1 : 0);
  if (const auto* n = v.if_number()) {
    // The integer form is preferred, so 10 becomes an Int and 2.5 a Real.
    if (const auto i = n->as_i64()) return doc::HVal::from_int(*i);
    const double d = n->as_f64();
    if (!std::isfinite(d)) return std::nullopt;
    return doc::HVal::from_real(d);
  }
  if (v.is_array() || v.is_object()) {
    const auto p = as_pt(v);
    if (!p) return std::nullopt;
    return doc::HVal::from_point({p->x, p->y, 0});
  }
  // Null, booleans, numbers, arrays and objects have returned above, so what is left is a text and
  // the pointer is set.
  const std::string& s = *v.if_string();
  const std::string_view t = trim_white_space(s);
  // Integer before real, real before text: "10" becomes an Int, "10.5" a Real and "abc" a Str. The
  // trimmed copy serves only for the parsing; a text is stored with its spaces.
  if (const auto i = parse_int<std::int64_t>(t)) return doc::HVal::from_int(*i);
  if (const auto d = parse_real(t); d && std::isfinite(*d)) return doc::HVal::from_real(*d);
  return doc::HVal::from_str(s);
}

// Keeps a header variable at the kind it already has, so a write cannot change its type. value is
// the converted form and v the original, which the Str and Point cases read again because the
// conversion may have changed it.
std::optional<doc::HVal> fit_kind(const doc::HVal& held, const doc::HVal& value, const JsonValue& v) {
  switch (held.kind()) {
    case doc::HVal::Kind::Int: {
      if (value.if_int() != nullptr) return value;
      // A whole real fits an Int entry: "1e3" arrives as the real 1000 and is stored as 1000,
      // while 2.5 is refused.
      if (const double* r = value.if_real(); r != nullptr && std::trunc(*r) == *r && std::fabs(*r) < 1e15) {
        return doc::HVal::from_int(static_cast<std::int64_t>(*r));
      }
      return std::nullopt;
    }
    case doc::HVal::Kind::Real: {
      // A text such as "inf" reads as a real; the header keeps finite ones.
      const auto r = value.as_f64();
      if (!r || !std::isfinite(*r)) return std::nullopt;
      return doc::HVal::from_real(*r);
    }
    case doc::HVal::Kind::Str: {
      // A Str entry keeps digits as text: the typed text "007" had become the integer 7 in
      // header_value, and taking it from v stores "007" again. A boolean has no text form here and
      // is refused.
      if (const auto* n = v.if_number())
        return doc::HVal::from_str(n->is_integer() ? to_json(v) : fmt_real(n->as_f64()));
      if (const auto* s = v.if_string()) return doc::HVal::from_str(*s);
      return std::nullopt;
    }
    case doc::HVal::Kind::Point: {
      // Read from v, so a single number fills both coordinates: 5 is stored as (5, 5, 0).
      const auto p = as_pt(v);
      if (!p) return std::nullopt;
      return doc::HVal::from_point({p->x, p->y, 0});
    }
  }
  std::unreachable();
}

}  // namespace

bool is_read_only(std::string_view name) {
  const std::string n = normalise(name);
  if (std::ranges::find(kReadOnly, n) != kReadOnly.end()) return true;
  // CPLOTSTYLE is a row of the stored defaults, not an engine-held entry, so it is tested apart
  // from the list.
  return n == "CPLOTSTYLE";
}

std::optional<JsonValue> get(const Session& s, std::string_view raw) {
  const std::string name = normalise(raw);
  // The first source that has the name wins. An engine-held getter also ends the search when it
  // gives none, so VIEWSIZE without a document does not go on to the header.
  if (const EngineVar* v = engine_var(name); v != nullptr && v->get != nullptr) return v->get(s);
  if (auto t = table::get(s, name)) return t;
  if (!s.has_document()) return std::nullopt;
  if (const doc::HVal* h = s.drawing()->header->get(name)) return h->serialize();
  // The dimension style comes last, so a header entry of the same name hides the style's value.
  return dim_var(s, name);
}

SetResult set(Session& s, std::string_view raw, const JsonValue& value) {
  const std::string name = normalise(raw);
  // Refused before any lookup. CANNOSCALEVALUE has no setter either and would otherwise end up as
  // an ordinary header entry.
  if (is_read_only(name) || name == "CANNOSCALEVALUE") return std::unexpected(read_only_error(name));
  if (const EngineVar* v = engine_var(name); v != nullptr && v->set != nullptr) return v->set(s, value, name);
  if (auto t = table::set(s, name, value)) return *t;
  if (!s.has_document()) return std::unexpected(EngineError::no_document());
  if (const std::string* t = value.if_string(); t != nullptr && has_control(*t)) {
    return std::unexpected(control_error(name));
  }
  auto converted = header_value(value);
  if (!converted) return std::unexpected(invalid(name));
  // A variable the header already holds dictates the kind. An unknown name is not an error: it
  // creates a new entry with the kind that header_value chose.
  if (const doc::HVal* held = s.drawing()->header->get(name)) {
    converted = fit_kind(*held, *converted, value);
    if (!converted) return std::unexpected(invalid(name));
  }
  auto d = s.doc_mut();
  if (!d) return std::unexpected(d.error());
  (*d)->header.mut().set(name, std::move(*converted));
  return {};
}

JsonValue list(const Session& s) {
  JsonObject map;
  for (std::size_t i = 0; i < kListedVars; ++i) {
    // A variable that needs a document gives none when there is none, and its name is left out.
    if (auto v = get(s, kEngineVars[i].name)) map.set(std::string(kEngineVars[i].name), std::move(*v));
  }
  if (const doc::Drawing* d = s.drawing()) {
    for (const auto& [name, value] : d->header->vars()) {
      // Entries with this prefix are kept out of the list, though get still reads them by name.
      if (name.starts_with("KAVREL_")) continue;
      // These three have getters that give another form than the header holds, degrees for ANGBASE
      // for instance, so they are read through get to list the same value that a single read
      // gives.
      if (name == "ANGBASE" || name == "SNAPUNIT" || name == "GRIDUNIT") {
        if (auto v = get(s, name)) map.set(name, std::move(*v));
        continue;
      }
      map.set(name, value.serialize());
    }
  }
  // Runs last because it only adds names that are still absent: what the header already holds
  // stays, and the missing rows come in with their defaults.
  table::list(s, map);
  return JsonValue(std::move(map));
}

}  // namespace kavrel::engine::sysvars
