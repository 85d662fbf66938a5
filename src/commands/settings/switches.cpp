// The drafting switches, OSNAP and DSETTINGS, and the module's command rows.
// Everything but DSETTINGS's snap and grid spacing is session state shared by
// all open drawings, so only DSETTINGS (and SETVAR) can record an undo step.
#include <array>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "commands/rows.hpp"
#include "commands/settings/iso.hpp"
#include "engine/session.hpp"
#include "engine/sysvar.hpp"

namespace kavrel::commands::settings {

namespace {

// Flips or sets the drafting switches, edits the object snap modes and the drafting settings, and
// lists the module's commands as rows. A plain switch is one instance of switch_run, which passes
// its Settings field and label to toggle(). Object snap is one bit mask that holds both the modes
// and an off bit. The handlers here write straight to the session settings, except that snap and
// grid spacing go through sysvars::set; then they call touch() and return the new state as JSON.
constexpr double kRadPerDegree = 0.017453292519943295;
// One bit above the 14 modes, whose bits add up to 16383. It turns snapping off without losing the
// chosen modes.
constexpr std::uint32_t kSnapsOff = 16384;

struct Mode {
  std::uint32_t bit;
  std::string_view name;
  std::string_view keyword;
};

// run_osnap lists the active names in this order, not in bit order. A keyword must be three small
// letters, because mode_bits compares it with the lowercased first three characters of an entry.
constexpr std::array<Mode, 14> kModes{{
    {1, "Endpoint", "end"},
    {2, "Midpoint", "mid"},
    {4, "Center", "cen"},
    {1024, "Geometric Center", "gce"},
    {8, "Node", "nod"},
    {16, "Quadrant", "qua"},
    {32, "Intersection", "int"},
    {4096, "Extension", "ext"},
    {64, "Insertion", "ins"},
    {128, "Perpendicular", "per"},
    {256, "Tangent", "tan"},
    {512, "Nearest", "nea"},
    {2048, "Apparent Intersection", "app"},
    {8192, "Parallel", "par"},
}};

std::string on_off(bool on) { return on ? "on" : "off"; }

// The bits of one "modes" entry.
std::uint32_t mode_bits(const JsonValue& entry) {
  // "Midpoint" and "mid" both give 2. An entry that is no string, is too short or matches nothing
  // gives 0, which adds nothing to the mask.
  const std::string* t = entry.if_string();
  if (t == nullptr || t->size() < 3) return 0;
  const std::string head = ascii_lowercase(std::string_view(*t).substr(0, 3));
  for (const Mode& m : kModes) {
    if (m.keyword == head) return m.bit;
  }
  return 0;
}

}  // namespace

Run toggle(Session& s, const JsonValue& params, Field field, std::string_view label) {
  // A reference into the session settings, so the assignments below change the setting itself.
  bool& value = s.settings.*field;
  const JsonValue* on = params.is_object() ? params.find("on") : nullptr;
  if (on != nullptr && on->is_bool()) {
    value = *on->if_bool();
  } else {
    value = !value;
  }
  s.touch();
  return JsonValue(JsonObject{{"message", "<" + std::string(label) + " " + on_off(value) + ">"}, {"on", value}});
}

Run run_osnap(Session& s, const JsonValue& params) {
  // An array in "modes" overrides "osmode", and "on" is looked at only when neither key is
  // present. A key with an unusable value still counts as present, so it does not cause a toggle.
  std::uint32_t& osmode = s.settings.osmode;
  const bool object = params.is_object();
  const JsonValue* given = object ? params.find("osmode") : nullptr;
  const JsonValue* modes = object ? params.find("modes") : nullptr;
  if (given != nullptr) {
    if (const JsonNumber* n = given->if_number(); n != nullptr && n->is_integer()) {
      // Keeps the 14 modes and the off bit and drops the rest: 32801 becomes 33, Endpoint and
      // Intersection.
      if (const auto u = n->as_u64()) osmode = static_cast<std::uint32_t>(*u & 32767u);
    }
  }
  if (modes != nullptr && modes->is_array()) {
    std::uint32_t bits = 0;
    for (const JsonValue& e : *modes->if_array()) bits |= mode_bits(e);
    // Replaces the whole mask, off bit included: ["end", "mid"] gives 3 with snapping on, and an
    // empty array gives 0, on but with no modes.
    osmode = bits;
  }
  if (given == nullptr && modes == nullptr) {
    const JsonValue* on = object ? params.find("on") : nullptr;
    if (on != nullptr && on->is_bool()) {
      osmode = *on->if_bool() ? (osmode & ~kSnapsOff) : (osmode | kSnapsOff);
    } else {
      // Only the off bit moves: 35 becomes 16419 and then 35 again.
      osmode ^= kSnapsOff;
    }
  }
  s.touch();
  const bool running = (osmode & kSnapsOff) == 0;
  JsonArray names;
  for (const Mode& m : kModes) {
    if ((osmode & m.bit) != 0) names.emplace_back(m.name);
  }
  return JsonValue(JsonObject{{"message", "<Osnap " + on_off(running) + ">"},
                              {"modes", std::move(names)},
                              {"on", running},
                              {"osmode", osmode}});
}

// A value of the wrong type or out of range is skipped without an error; only a refusal by the
// store fails the command. The result is the full drafting record, whichever keys were given.
Run run_dsettings(Session& s, const JsonValue& params) {
  if (params.is_object()) {
    if (const JsonValue* v = params.find("snapunit")) {
      if (const auto p = point_value(*v); p && p->x > 0 && p->y > 0) {
        if (auto ok = sysvars::set(s, "SNAPUNIT", JsonValue(JsonArray{p->x, p->y})); !ok) {
          return std::unexpected(ok.error());
        }
      }
    }
    if (const JsonValue* v = params.find("gridunit")) {
      // Zero is allowed here, while the snap spacing above must be greater than zero.
      if (const auto p = point_value(*v); p && p->x >= 0 && p->y >= 0) {
        if (auto ok = sysvars::set(s, "GRIDUNIT", JsonValue(JsonArray{p->x, p->y})); !ok) {
          return std::unexpected(ok.error());
        }
      }
    }
    if (const JsonValue* v = params.find("polarang")) {
      if (const auto deg = v->as_f64(); deg && *deg > 0 && std::isfinite(*deg)) {
        // The parameter is in degrees and the setting in radians: 45 is stored as 0.7854.
        s.settings.polarang = *deg * kRadPerDegree;
      }
    }
    if (const JsonValue* v = params.find("gridmajor")) {
      if (const JsonNumber* n = v->if_number(); n != nullptr && n->is_integer()) {
        if (const auto u = n->as_u64()) {
          const auto low = static_cast<std::uint32_t>(*u);
          // Held within 1 to 100: 0 becomes 1 and 500 becomes 100.
          s.settings.gridmajor = low == 0 ? 1 : std::min<std::uint32_t>(low, 100);
        }
      }
    }
  }
  s.touch();
  // Keys in byte order, like every other result of the module.
  JsonObject out;
  // Kept in a variable because the loop walks its members through a pointer into it.
  const JsonValue record = s.drafting_settings().serialize();
  for (const JsonMember& m : *record.if_object()) out.set(m.key, m.value);
  return JsonValue(std::move(out));
}

// [SECTION] Rows

namespace {

// Makes one function with the run signature per switch. Label is a reference because a
// std::string_view cannot itself be a template argument, and the constants below sit at namespace
// scope because such a reference needs an object with static storage.
template <Field F, const std::string_view& Label>
Run switch_run(Session& s, const JsonValue& params) {
  return toggle(s, params, F, Label);
}

constexpr std::string_view kOrtho = "Ortho";
constexpr std::string_view kGrid = "Grid";
constexpr std::string_view kSnap = "Snap";
constexpr std::string_view kPolar = "Polar";
constexpr std::string_view kOtrack = "Object Snap Tracking";
constexpr std::string_view kDyn = "Dynamic Input";
constexpr std::string_view kLw = "Lineweight";
constexpr std::string_view kTransparency = "Transparency";
constexpr std::string_view kQp = "Quick Properties";
constexpr std::string_view kCycling = "Selection Cycling";

std::vector<CommandSpec> build() {
  using V = std::vector<std::string_view>;
  // Wraps family_row, then sets the shortcut, availability and transparency, which it takes no
  // arguments for.
  auto row = [](std::string_view id, std::string_view label, std::optional<std::string_view> shortcut, V menu,
                V aliases, std::string_view params, CommandSpec::Factory factory, CommandSpec::Run run,
                bool modifies, bool transparent) {
    CommandSpec r = family_row(id, label, std::move(menu), std::move(aliases), params, factory, run, modifies);
    r.shortcut = shortcut;
    r.available = commands::always;
    r.transparent = transparent;
    return r;
  };
  constexpr std::string_view kOn = "{on?: bool}";
  constexpr auto none = std::nullopt;
  std::vector<CommandSpec> rows{
      row("ortho", "Ortho Mode", "F8", {}, {}, kOn, nullptr, switch_run<&Settings::orthomode, kOrtho>, false, true),
      row("grid", "Grid Display", "F7", {}, {}, kOn, nullptr, switch_run<&Settings::gridmode, kGrid>, false, true),
      row("snap", "Snap Mode", "F9", {}, {}, kOn, nullptr, switch_run<&Settings::snapmode, kSnap>, false, true),
      row("polar", "Polar Tracking", "F10", {}, {}, kOn, nullptr, switch_run<&Settings::polarmode, kPolar>, false,
          true),
      row("otrack", "Object Snap Tracking", "F11", {}, {}, kOn, nullptr, switch_run<&Settings::otrack, kOtrack>,
          false, true),
      row("dynmode", "Dynamic Input", "F12", {}, {}, kOn, nullptr, switch_run<&Settings::dynmode, kDyn>, false,
          true),
      row("lwdisplay", "Show/Hide Lineweight", none, {}, {}, kOn, nullptr, switch_run<&Settings::lwdisplay, kLw>,
          false, true),
      row("isodraft", "Isometric Drafting", none, {}, {},
          "{on?: bool, plane?: \"left\"|\"top\"|\"right\"|\"orthographic\"} (neither: toggle)", iso::make_isodraft,
          iso::run_isodraft, false, true),
      row("isoplane", "Isometric Plane", "F5", {}, {}, "{plane?: \"left\"|\"top\"|\"right\"} (none: the next plane)",
          iso::make_isoplane, iso::run_isoplane, false, true),
      row("transparencydisplay", "Show/Hide Transparency", none, {}, {}, kOn, nullptr,
          switch_run<&Settings::transparencyDisplay, kTransparency>, false, false),
      row("qpmode", "Quick Properties", none, {}, {}, kOn, nullptr, switch_run<&Settings::qpmode, kQp>, false, true),
      row("selectioncycling", "Selection Cycling", none, {}, {}, kOn, nullptr,
          switch_run<&Settings::selectionCycling, kCycling>, false, false),
      row("osnap", "Object Snap", "F3", {}, V{"os", "ddosnap"},
          "{on?: bool, modes?: [\"end\",\"mid\",...] | osmode?: n}", nullptr, run_osnap, false, true),
      row("dsettings", "Drafting Settings...", none, V{"Tools", "Drafting Settings..."}, V{"ds", "se"},
          "{snapunit?: [x,y], gridunit?: [x,y], polarang? (degrees), gridmajor?}", nullptr, run_dsettings, true,
          false),
      row("setvar", "Set Variable", none, V{"Tools", "Inquiry", "Set Variable"}, V{"set"}, "{name, value}",
          make_setvar, run_setvar, true, true),
      row("getvar", "Get Variable", none, {}, {}, "{name}", nullptr, run_getvar, false, false),
      row("sysvars", "List System Variables", none, {}, {}, "", nullptr, run_sysvars, false, false),
  };
  // Index 14, counted from 0, is setvar. A row added or removed above it shifts the index, and
  // another command would get this condition instead.
  rows[14].available = commands::has_doc;
  return rows;
}

}  // namespace

std::span<const CommandSpec> specs() {
  // Built once, on the first call; the span points into this vector and stays valid.
  static const std::vector<CommandSpec> rows = build();
  return rows;
}

}  // namespace kavrel::commands::settings
