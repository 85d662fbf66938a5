// The drafting profile and OPTIONS. All values go through the system-variable
// store; SNAPUNIT and GRIDUNIT live in the drawing, so a failed OPTIONS puts
// the drawing back as well as the session settings, and the row records an
// undo step when the drawing did change.
#include "commands/settings/options.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "engine/sysvar.hpp"

namespace kavrel::commands::options {

namespace {

// Reads, sets, resets and restores a fixed list of system variables as one JSON object. Values are
// read through sysvars::get and set through sysvars::set, and names outside the list are turned
// away here first. OPTIONS and apply() take a Saved copy before the first change and put it back
// at the first refused entry, while restore() drops a refused entry and goes on. Entries are
// applied in sorted key order.
constexpr std::string_view kId = "options";
// Counted after sorting and before the profile check, so unknown keys use up places too.
constexpr std::size_t kMaxRestored = 256;

// A name added without raising the size fails to compile; one removed without lowering it leaves
// an empty name that would match an empty key.
constexpr std::array<std::string_view, 27> kProfile{
    "OSMODE",      "AUTOSNAP",    "POLARMODE",  "POLARANG",   "POLARADDANG", "ORTHOMODE", "SNAPMODE",
    "SNAPUNIT",    "GRIDMODE",    "GRIDUNIT",   "GRIDMAJOR",  "DYNMODE",     "DYNPIFORMAT", "DYNPICOORDS",
    "DYNPROMPT",   "DYNDIGRIP",   "DYNDIVIS",   "OSNAPHATCH", "LWDISPLAY",   "QPMODE",    "PICKBOX",
    "APERTURE",    "GRIPSIZE",    "CURSORSIZE", "PICKFIRST",  "PICKADD",     "MAXARRAY"};

// Ignores case and outer white space, so " osmode " matches OSMODE. Callers pass the key on to the
// store as it was written.
bool is_profile(std::string_view key) {
  const std::string_view t = trim_white_space(key);
  return std::ranges::any_of(kProfile, [&](std::string_view n) { return ascii_iequals(n, t); });
}

// The members in byte order of their keys.
std::vector<const JsonMember*> sorted(const JsonObject& o) {
  // The pointers reach into o, which must outlive the result. Capitals sort before small letters,
  // so if both OSMODE and osmode are given, osmode is set last.
  std::vector<const JsonMember*> out;
  out.reserve(o.size());
  for (const JsonMember& m : o) out.push_back(&m);
  std::ranges::stable_sort(out, [](const JsonMember* a, const JsonMember* b) { return a->key < b->key; });
  return out;
}

// The store's own words, without the wrapper of its command id.
std::string store_text(const EngineError& e) {
  if (const auto* p = e.as<EngineError::InvalidParams>()) return p->message;
  return e.display();
}

// Copies single fields, not the whole object, so settings not named here, such as isodraft,
// isoplane and selectionCycling, keep their values. SNAPUNIT and GRIDUNIT belong to the drawing
// and are not touched.
void reset_profile(Settings& s) {
  const Settings d;
  s.osmode = d.osmode;
  s.polarmode = d.polarmode;
  s.otrack = d.otrack;
  s.polarFlags = d.polarFlags;
  s.polarang = d.polarang;
  s.polaraddang = d.polaraddang;
  s.orthomode = d.orthomode;
  s.gridmode = d.gridmode;
  s.snapmode = d.snapmode;
  s.gridmajor = d.gridmajor;
  s.dynmode = d.dynmode;
  s.dynpiCartesian = d.dynpiCartesian;
  s.dynpiAbsolute = d.dynpiAbsolute;
  s.osnaphatch = d.osnaphatch;
  s.lwdisplay = d.lwdisplay;
  s.qpmode = d.qpmode;
  s.pickbox = d.pickbox;
  s.aperture = d.aperture;
  s.gripsize = d.gripsize;
  s.cursorsize = d.cursorsize;
  s.pickfirst = d.pickfirst;
  s.pickadd = d.pickadd;
  s.maxarray = d.maxarray;
}

// The session settings and the active drawing as they were.
struct Saved {
  Settings settings;
  std::optional<std::size_t> active;
  SharedDrawing drawing;

  // With no document open, active stays empty and put_back restores the settings alone.
  explicit Saved(const Session& s) : settings(s.settings) {
    if (s.has_document()) {
      active = s.active;
      drawing = s.documents[s.active].drawing;
    }
  }
  void put_back(Session& s) const {
    s.settings = settings;
    if (active && *active < s.documents.size()) s.documents[*active].drawing = drawing;
  }
};

// saved must be taken before the caller's own changes: run_options resets the profile first, and a
// refused entry has to undo that reset as well as the entries already set.
std::expected<void, EngineError> apply_from(Session& s, const JsonValue& entries, const Saved& saved) {
  const JsonObject* o = entries.if_object();
  if (o == nullptr) return std::unexpected(bad(kId, "expected an object of profile variables"));
  for (const JsonMember* m : sorted(*o)) {
    if (!is_profile(m->key)) {
      saved.put_back(s);
      return std::unexpected(bad(kId, m->key + " is not a profile setting"));
    }
    if (auto ok = sysvars::set(s, m->key, m->value); !ok) {
      saved.put_back(s);
      return std::unexpected(bad(kId, "invalid value for " + ascii_uppercase(m->key) + ": " + store_text(ok.error())));
    }
  }
  return {};
}

}  // namespace

JsonValue profile(const Session& s) {
  JsonObject out;
  for (const std::string_view name : kProfile) {
    // A variable the store cannot read is left out, with no error.
    if (auto v = sysvars::get(s, name)) out.set(std::string(name), std::move(*v));
  }
  return out;
}

std::expected<void, EngineError> apply(Session& s, const JsonValue& entries) {
  const Saved saved(s);
  return apply_from(s, entries, saved);
}

void restore(Session& s, const JsonValue& saved) {
  const JsonObject* o = saved.if_object();
  if (o == nullptr) return;
  std::vector<const JsonMember*> entries = sorted(*o);
  if (entries.size() > kMaxRestored) entries.resize(kMaxRestored);
  for (const JsonMember* m : entries) {
    if (!is_profile(m->key)) continue;
    // Copied anew for each entry, so a refusal leaves the entries set before it in place.
    const Settings before = s.settings;
    if (!sysvars::set(s, m->key, m->value)) s.settings = before;
  }
}

std::expected<JsonValue, EngineError> run_options(Session& s, const JsonValue& params) {
  // Only null asks for the listing with its message. An empty object takes the normal path and
  // sets nothing.
  if (params.is_null()) {
    JsonValue out = profile(s);
    out.if_object()->set("message", "Options: change profile settings with SETVAR, or OPTIONS {\"NAME\": value}");
    return out;
  }
  const JsonObject* o = params.if_object();
  if (o == nullptr) return std::unexpected(bad(kId, "expected an object"));
  bool reset = false;
  if (const JsonValue* r = o->find("reset"); r != nullptr && !r->is_null()) {
    if (!r->is_bool()) return std::unexpected(bad(kId, "`reset` must be true or false"));
    reset = *r->if_bool();
  }
  JsonObject entries;
  for (const JsonMember& m : *o) {
    // The match is exact, so RESET stays among the entries and is refused as no profile setting.
    if (m.key != "reset") entries.set(m.key, m.value);
  }
  const Saved saved(s);
  if (reset) reset_profile(s.settings);
  if (auto ok = apply_from(s, JsonValue(std::move(entries)), saved); !ok) return std::unexpected(ok.error());
  s.touch();
  return profile(s);
}

std::span<const CommandSpec> specs() {
  static const std::vector<CommandSpec> rows{CommandSpec{
      .shortcut = std::nullopt,
      .id = "options",
      .label = "Options...",
      .menu = {"Tools", "Options..."},
      .aliases = {"op", "preferences"},
      .params = "{reset?: bool, OSMODE?, PICKBOX?, APERTURE?, GRIPSIZE?, CURSORSIZE?, PICKFIRST?, PICKADD?, "
                "\u2026: any profile variable}",
      .factory = nullptr,
      .available = commands::always,
      .run = run_options,
      // Session settings take no undo step, but SNAPUNIT and GRIDUNIT are
      // the drawing's: when they change, the step is recorded.
      .modifies = true,
      .transparent = false}};
  return rows;
}

}  // namespace kavrel::commands::options
