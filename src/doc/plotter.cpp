// Plotter configurations: cleaning, name keys, file names, and the value-tree
// and file-text forms.
//
// [SECTION] Character classes
// [SECTION] Names
// [SECTION] Sanitising
// [SECTION] Papers by name
// [SECTION] Writing JSON
// [SECTION] Reading JSON
// [SECTION] File text
#include "doc/plotter.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace kavrel::doc {

namespace {

// [SECTION] Character classes

constexpr bool is_control(char32_t c) noexcept { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Decodes s; an invalid byte run becomes U+FFFD (strings from JSON text are
// valid already).
template <class F>
void for_each_char(std::string_view s, F&& f) {
  // The header has no step of its own: utf8_next must move pos forward, for an invalid run as
  // well, or the loop would not end.
  for (std::size_t pos = 0; pos < s.size();) f(utf8_next(s, pos).value_or(kReplacementChar));
}

constexpr std::size_t kMaxNameChars = 100;
constexpr std::size_t kMaxDescriptionChars = 1000;
constexpr std::uint32_t kMinResolution = 50;
constexpr std::uint32_t kMaxResolution = 2400;
constexpr std::size_t kMaxPapers = 512;
constexpr double kMinPaperMm = 1;
constexpr double kMaxPaperMm = 5080;
constexpr double kMaxMarginMm = 1000;

// The order must follow the enumerators of PlotOutput: json_name indexes this array by value, and
// parse_plot_output turns a position back into a value, so "svg" at index 2 is PlotOutput::Svg.
constexpr std::array<std::string_view, 3> kOutputNames = {"pdf", "png", "svg"};
constexpr std::array<std::string_view, 2> kOrientationNames = {"portrait", "landscape"};

}  // namespace

// The index is not checked, so v must be one of the declared enumerators.
std::string_view json_name(PlotOutput v) noexcept { return kOutputNames[static_cast<std::size_t>(v)]; }
std::string_view json_name(Orientation v) noexcept { return kOrientationNames[static_cast<std::size_t>(v)]; }

// The trimmed, lower-cased text must equal a whole name; a prefix such as "pd" or a blank text
// gives nullopt.
std::optional<PlotOutput> parse_plot_output(std::string_view text) {
  const std::string lower = ascii_lowercase(trim_white_space(text));
  const auto it = std::find(kOutputNames.begin(), kOutputNames.end(), lower);
  if (it == kOutputNames.end()) return std::nullopt;
  return static_cast<PlotOutput>(it - kOutputNames.begin());
}

// [SECTION] Names

namespace plotter {

std::string clean_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t count = 0;
  for_each_char(trim_white_space(name), [&](char32_t c) {
    // Dropped control characters do not use up the limit, which counts decoded characters, not
    // bytes. After the hundredth kept character the rest are passed over.
    if (is_control(c) || count == kMaxNameChars) return;
    utf8_append(out, c);
    ++count;
  });
  // The second trim is needed because dropping or cutting can leave a blank at an end: U+0001
  // followed by " A" passes the first trim unchanged and becomes " A" in the loop.
  return std::string(trim_white_space(out));
}

// Only ASCII letters are folded, so "É" and "é" give different keys. A name made of separators
// alone, such as "- _", gives an empty key.
std::string key(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for_each_char(name, [&](char32_t c) {
    if (is_white_space(c) || c == U'-' || c == U'_') return;
    utf8_append(out, (c >= U'A' && c <= U'Z') ? c + 32 : c);
  });
  return out;
}

// Different names can share one file name: "A/B" and "A:B" both give "A_B.plotter.json". As each
// character maps to one character, a name of slashes alone still yields underscores, and only an
// empty cleaned name yields none.
std::optional<std::string> plotter_file_name(std::string_view name) {
  std::string mapped;
  // The temporary string from clean_name lives until this whole call ends, so the view taken of it
  // stays valid during the loop.
  for_each_char(clean_name(name), [&](char32_t c) {
    const bool keep = is_alphanumeric(c) || c == U' ' || c == U'(' || c == U')' || c == U'+' || c == U',' || c == U'-';
    utf8_append(mapped, keep ? c : U'_');
  });
  const std::string_view stem = trim_white_space(mapped);
  if (stem.empty()) return std::nullopt;
  return std::string(stem) + ".plotter.json";
}

}  // namespace plotter

// [SECTION] Sanitising

namespace {

// Unlike a name, a description is not trimmed and keeps its line feeds, which count towards the
// limit. Carriage returns and tabs are dropped, so "a\r\nb" becomes "a\nb".
std::string clean_description(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t count = 0;
  for_each_char(text, [&](char32_t c) {
    if ((is_control(c) && c != U'\n') || count == kMaxDescriptionChars) return;
    utf8_append(out, c);
    ++count;
  });
  return out;
}

// The finite test comes first because std::clamp would let NaN through. An infinite size becomes 1
// mm like NaN does, not the upper limit.
double clean_size(double v) noexcept { return std::isfinite(v) ? std::clamp(v, kMinPaperMm, kMaxPaperMm) : 1.0; }

double clean_margin(double v) noexcept { return std::isfinite(v) ? std::clamp(v, 0.0, kMaxMarginMm) : 0.0; }

}  // namespace

// The copy is a temporary, so this call picks the && overload and does not recurse.
DevicePaper DevicePaper::sanitized() const& { return DevicePaper(*this).sanitized(); }

DevicePaper DevicePaper::sanitized() && {
  // The sizes must be final before the margins are checked against them and before a missing name
  // is made from them.
  DevicePaper p = std::move(*this);
  p.width = clean_size(p.width);
  p.height = clean_size(p.height);
  if (p.width > p.height) std::swap(p.width, p.height);
  for (double& m : p.margins) m = clean_margin(m);
  auto& [left, bottom, right, top] = p.margins;
  // The sums must stay strictly below the sizes. On a width of 210, left 105 and right 105 leave
  // nothing, so all four margins become 0, even if bottom and top would fit.
  if (!(left + right < p.width) || !(bottom + top < p.height)) p.margins = {};
  p.name = plotter::clean_name(p.name);
  // The name shows the clamped, upright size: an unnamed paper of 297 by 210 becomes "User (210.00
  // x 297.00 MM)".
  if (p.name.empty()) p.name = "User (" + fmt_fixed(p.width, 2) + " x " + fmt_fixed(p.height, 2) + " MM)";
  return p;
}

PlotterConfig PlotterConfig::sanitized() const& { return PlotterConfig(*this).sanitized(); }

PlotterConfig PlotterConfig::sanitized() && {
  PlotterConfig c = std::move(*this);
  c.name = plotter::clean_name(c.name);
  c.description = clean_description(c.description);
  c.resolution = std::clamp(c.resolution, kMinResolution, kMaxResolution);
  // The cut comes before duplicates are removed, so duplicates among the first 512 use up places
  // and later papers do not move up.
  if (c.papers.size() > kMaxPapers) c.papers.resize(kMaxPapers);
  std::vector<DevicePaper> kept;
  kept.reserve(c.papers.size());
  std::unordered_set<std::string> keys;
  for (DevicePaper& p : c.papers) {
    DevicePaper clean = std::move(p).sanitized();
    // The first paper with a key wins: after "ISO A4", a paper called "iso-a4" is dropped whatever
    // its size. The name must be cleaned by then, since an empty one has just been filled in from
    // the size.
    if (!keys.insert(plotter::key(clean.name)).second) continue;
    kept.push_back(std::move(clean));
  }
  c.papers = std::move(kept);
  // The lookup has to follow the replacement of the list, because chosen points into c.papers.
  // Copying the paper's own name also settles the spelling: a default of "iso_a4" becomes "ISO
  // A4".
  const DevicePaper* chosen = c.paper(c.default_paper_name);
  if (!chosen && !c.papers.empty()) chosen = &c.papers.front();
  c.default_paper_name = chosen ? chosen->name : std::string();
  return c;
}

// [SECTION] Papers by name

const DevicePaper* PlotterConfig::paper(std::string_view name) const noexcept {
  const std::string k = plotter::key(name);
  // Without this test a blank query would match a paper named "-", whose key is empty too.
  if (k.empty()) return nullptr;
  const auto it = std::find_if(papers.begin(), papers.end(),
                               [&k](const DevicePaper& p) { return plotter::key(p.name) == k; });
  // The pointer leads into papers and holds only until that vector is changed or destroyed.
  return it == papers.end() ? nullptr : &*it;
}

const DevicePaper* PlotterConfig::default_paper() const noexcept {
  // The fallback matters for a configuration that has not been sanitised, whose default name may
  // match no paper.
  if (const DevicePaper* p = paper(default_paper_name)) return p;
  return papers.empty() ? nullptr : &papers.front();
}

// [SECTION] Writing JSON

JsonValue to_json_value(const DevicePaper& p) {
  // The order left, bottom, right, top is the one read_margins fills back in by position.
  JsonArray margins(p.margins.begin(), p.margins.end());
  JsonObject o;
  o.set("name", p.name);
  o.set("width", p.width);
  o.set("height", p.height);
  o.set("margins", std::move(margins));
  return o;
}

JsonValue to_json_value(const PlotterConfig& c) {
  JsonArray papers;
  papers.reserve(c.papers.size());
  for (const DevicePaper& p : c.papers) papers.push_back(to_json_value(p));
  JsonObject o;
  o.set("name", c.name);
  o.set("description", c.description);
  o.set("output", json_name(c.output));
  o.set("resolution", c.resolution);
  o.set("orientation", json_name(c.orientation));
  // Keys must be spelt as in read_plotter_config. It skips unknown keys and requires none, so a
  // mismatch would load the default without an error.
  o.set("defaultPaper", c.default_paper_name);
  o.set("papers", std::move(papers));
  return o;
}

// [SECTION] Reading JSON

namespace {

JsonResult<void> read_margins(JsonReader& r, std::array<double, 4>& out) {
  static constexpr std::string_view kExpected = "an array of length 4";
  if (auto b = r.begin_array(kExpected); !b) return b;
  // Values gather in a local array, so a failure part way leaves out untouched. With two elements
  // present, the error reports length 2.
  std::array<double, 4> m{};
  for (std::size_t i = 0; i < m.size(); ++i) {
    auto more = r.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return std::unexpected(r.invalid_length(i, kExpected));
    auto v = r.read_f64();
    if (!v) return std::unexpected(std::move(v.error()));
    m[i] = *v;
  }
  if (auto e = r.end_array(); !e) return e;
  out = m;
  return {};
}

JsonResult<void> read_papers(JsonReader& r, std::vector<DevicePaper>& out) {
  auto papers = read_json_list<DevicePaper>(r, read_device_paper);
  if (!papers) return std::unexpected(std::move(papers.error()));
  out = std::move(*papers);
  return {};
}

}  // namespace

JsonResult<void> read_json_into(JsonReader& r, PlotOutput& out) { return read_unit_enum_into(r, out, kOutputNames); }
JsonResult<void> read_json_into(JsonReader& r, Orientation& out) { return read_unit_enum_into(r, out, kOrientationNames); }

JsonResult<DevicePaper> read_device_paper(JsonReader& r) {
  DevicePaper p;
  constexpr auto D = JsonPresence::Default;
  // The fields write into p while read_struct runs, and an absent key leaves the member's initial
  // value: "{}" reads as an unnamed paper of 210 by 297 with zero margins.
  const JsonField fields[] = {
      json_field("name", p.name, D),
      json_field("width", p.width, D),
      json_field("height", p.height, D),
      JsonField{"margins", D, [&p](JsonReader& rr) { return read_margins(rr, p.margins); }},
  };
  if (auto ok = read_struct(r, "DevicePaper", fields); !ok) return std::unexpected(std::move(ok.error()));
  return p;
}

JsonResult<PlotterConfig> read_plotter_config(JsonReader& r) {
  PlotterConfig c;
  constexpr auto D = JsonPresence::Default;
  const JsonField fields[] = {
      json_field("name", c.name, D),
      json_field("description", c.description, D),
      json_field("output", c.output, D),
      json_field("resolution", c.resolution, D),
      json_field("orientation", c.orientation, D),
      json_field("defaultPaper", c.default_paper_name, D),
      JsonField{"papers", D, [&c](JsonReader& rr) { return read_papers(rr, c.papers); }},
  };
  if (auto ok = read_struct(r, "PlotterConfig", fields); !ok) return std::unexpected(std::move(ok.error()));
  return c;
}

// [SECTION] File text

namespace {
constexpr std::string_view kPlotterVersionKey = "kavrelPlotter";
constexpr std::uint64_t kPlotterVersion = 1;
}  // namespace

std::string PlotterConfig::to_file_text() const {
  JsonValue v = to_json_value(sanitized());
  // to_json_value returns an object, so if_object can be dereferenced here. from_file_text refuses
  // a text without this key.
  v.if_object()->set(std::string(kPlotterVersionKey), kPlotterVersion);
  return to_json_pretty(v);
}

std::expected<PlotterConfig, std::string> PlotterConfig::from_file_text(std::string_view text) {
  // Checking the size before parsing bounds the work; a text of exactly 1048576 bytes is still
  // read.
  if (text.size() > kPlotterFileLimit) return std::unexpected("the plotter configuration file is too large");
  auto tree = parse_json(text);
  if (!tree) return std::unexpected("not a Kavrel plotter configuration: " + tree.error().what());
  const JsonValue* version = tree->find(kPlotterVersionKey);
  const JsonNumber* number = version ? version->if_number() : nullptr;
  // Negative, fractional and non-numeric versions stop here, which is what allows as_u64 to be
  // dereferenced below.
  if (!number || number->kind() != JsonNumber::Kind::PosInt) {
    return std::unexpected("not a Kavrel plotter configuration (no `kavrelPlotter`)");
  }
  const std::uint64_t n = *number->as_u64();
  if (n > kPlotterVersion) {
    return std::unexpected("plotter configuration format version " + std::to_string(n) +
                           " is newer than this Kavrel reads");
  }
  // With a current version of 1 only 0 reaches this branch, while 2 was refused above as newer.
  if (n < kPlotterVersion) {
    return std::unexpected("plotter configuration format version " + std::to_string(n) +
                           " is not one this Kavrel reads");
  }
  // The version key is still in the tree; the record reader skips it as an unknown key.
  auto config = read_json_value(*tree, read_plotter_config);
  if (!config) return std::unexpected("bad plotter configuration: " + config.error().what());
  PlotterConfig clean = std::move(*config).sanitized();
  // The test follows the cleaning so that a name of blanks or control characters is refused as
  // well.
  if (clean.name.empty()) return std::unexpected("the plotter configuration has no name");
  return clean;
}

}  // namespace kavrel::doc
