// PLOTTERMANAGER's scripted form: list, show, create, change, delete, load
// and save plotter devices. Built-in devices can be shown, saved and copied,
// never changed; a user device is always written back to (or removed from)
// the very file it was read from.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/plotters/plotters.hpp"

namespace kavrel::commands::plotters {

namespace {

using RunResult = std::expected<JsonValue, EngineError>;

constexpr std::string_view kId = "plottermanager";
// Counted in UTF-8 characters, not bytes. A longer name is cut to this length, not refused.
constexpr std::size_t kNameChars = 100;
constexpr std::size_t kDescriptionChars = 1000;
// The upper limit is also spelled out in mm_param's message, so the two must be changed together.
constexpr double kMaxPaperMm = 5080;
constexpr std::size_t kMaxPapers = 512;

EngineError fail(std::string_view message) { return commands::bad(kId, message); }

// The first `n` characters of a UTF-8 text.
std::string first_chars(std::string_view s, std::size_t n) {
  // A byte offset moved one whole character at a time, so the cut never splits a sequence: with n
  // = 2, "é1x" gives the three bytes of "é1".
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < s.size(); ++i) {
    if (!utf8_next(s, pos)) break;
  }
  return std::string(s.substr(0, pos));
}

// Gives the name trimmed and cut, so the actions that take it look up, store and report the same
// form. A missing or blank name is an error.
std::expected<std::string, EngineError> device_name(const JsonValue& params) {
  const auto name = commands::str_param(params, "name");
  const std::string_view t = name ? trim_white_space(*name) : std::string_view();
  if (t.empty()) return std::unexpected(fail("`name` (a plotter name) is required"));
  return first_chars(t, kNameChars);
}

// A size member: none when absent, the number when in (0, 5080].
std::expected<std::optional<double>, EngineError> mm_param(const JsonValue& value, std::string_view key) {
  const JsonValue* v = value.find(key);
  // An absent member is a success holding no value, which lets edit_paper tell "not given" from
  // "given but wrong".
  if (v == nullptr) return std::nullopt;
  const std::optional<double> d = v->as_f64();
  // Written as !(*d > 0) so that NaN, which fails every comparison, is refused along with zero and
  // negative sizes.
  if (!d || !(*d > 0) || *d > kMaxPaperMm) {
    return std::unexpected(fail("`" + std::string(key) + "` must be a size in mm, up to 5080"));
  }
  return d;
}

// Adds a paper, or replaces the one c.paper finds under that name. An existing paper may be sent
// without a size to change its margins alone; a new one needs both width and height. The device is
// changed only after all checks have passed.
std::expected<void, EngineError> edit_paper(doc::PlotterConfig& c, const JsonValue& paper) {
  const auto name = paper.is_object() ? commands::str_param(paper, "name") : std::nullopt;
  if (!name || trim_white_space(*name).empty()) return std::unexpected(fail("`paper.name` is required"));
  const std::string trimmed(trim_white_space(*name));
  const doc::DevicePaper* existing = c.paper(trimmed);
  auto w = mm_param(paper, "width");
  if (!w) return std::unexpected(w.error());
  auto h = mm_param(paper, "height");
  if (!h) return std::unexpected(h.error());
  double width = 0;
  double height = 0;
  // Each of w and h is an optional inside an expected: *w asks whether the member was given, **w
  // is the number. One size without the other falls through to the error, even for an existing
  // paper.
  if (*w && *h) {
    width = **w;
    height = **h;
  } else if (!*w && !*h && existing != nullptr) {
    width = existing->width;
    height = existing->height;
  } else {
    return std::unexpected(fail("`paper.width` and `paper.height` (mm) are both required"));
  }
  std::array<double, 4> margins{};
  // Margins that aren't sent stay as they were; a new paper starts with zero on all four sides.
  if (existing != nullptr) margins = existing->margins;
  if (const JsonValue* m = paper.find("margins")) {
    const EngineError bad_margins =
        fail("`paper.margins` must be [left, bottom, right, top] in mm, leaving a printable area");
    const JsonArray* a = m->if_array();
    if (a == nullptr) return std::unexpected(bad_margins);
    std::vector<double> nums;
    for (const JsonValue& v : *a) {
      if (const auto d = v.as_f64()) nums.push_back(*d);
    }
    if (nums.size() != 4) return std::unexpected(bad_margins);
    for (const double d : nums) {
      if (!std::isfinite(d) || d < 0 || d > 1000) return std::unexpected(bad_margins);
    }
    // Left and right are measured against the shorter side, bottom and top against the longer,
    // whichever way round width and height were sent. On 297 x 210 the shorter side is 210, so
    // left 100 and right 110 are refused: 210 is not less than 210.
    const double small = std::min(width, height);
    const double large = std::max(width, height);
    if (!(nums[0] + nums[2] < small) || !(nums[1] + nums[3] < large)) return std::unexpected(bad_margins);
    margins = {nums[0], nums[1], nums[2], nums[3]};
  }
  doc::DevicePaper next{trimmed, width, height, margins};
  if (existing != nullptr) {
    // c.paper gives a const pointer, so the entry is found again by its stored name and replaced
    // where it stands. This keeps the order of the list, and a full list can still have its papers
    // edited.
    const std::string old = existing->name;
    for (doc::DevicePaper& p : c.papers) {
      if (p.name == old) {
        p = std::move(next);
        return {};
      }
    }
  }
  if (c.papers.size() >= kMaxPapers) return std::unexpected(fail("the plotter has too many papers"));
  c.papers.push_back(std::move(next));
  return {};
}

// Applies the members that are present, one after another, directly to c. An error can leave the
// earlier ones applied, so callers pass a working copy and save it only on success. The name is
// not touched here.
std::expected<void, EngineError> edit_device(doc::PlotterConfig& c, const JsonValue& params) {
  if (const auto d = commands::str_param(params, "description")) c.description = first_chars(*d, kDescriptionChars);
  if (const JsonValue* o = params.find("output")) {
    const auto out = o->if_string() != nullptr ? doc::parse_plot_output(*o->if_string()) : std::nullopt;
    if (!out) return std::unexpected(fail("`output` must be pdf, png or svg"));
    c.output = *out;
  }
  if (const JsonValue* r = params.find("resolution")) {
    const auto dpi = r->as_u64();
    // as_u64 gives no value for what it can't read as an unsigned integer, and the range check
    // comes before the cast, so the narrowing to 32 bits loses nothing.
    if (!dpi || *dpi < 50 || *dpi > 2400) return std::unexpected(fail("`resolution` must be 50-2400 dpi"));
    c.resolution = static_cast<std::uint32_t>(*dpi);
  }
  if (const JsonValue* o = params.find("orientation")) {
    const std::string t = o->if_string() != nullptr ? ascii_lowercase(trim_white_space(*o->if_string())) : "";
    if (t == "portrait") {
      c.orientation = doc::Orientation::Portrait;
    } else if (t == "landscape") {
      c.orientation = doc::Orientation::Landscape;
    } else {
      return std::unexpected(fail("`orientation` must be portrait or landscape"));
    }
  }
  // The order removePaper, paper, defaultPaper matters: one request can drop "A4", add "Roll" and
  // make "Roll" the default, because each step sees the result of the one before.
  if (const auto rm = commands::str_param(params, "removePaper")) {
    const doc::DevicePaper* p = c.paper(*rm);
    // The name is copied because erase_if moves the entries while it runs, and p may point into
    // that same vector.
    const std::string target = p != nullptr ? p->name : std::string();
    const std::size_t before = c.papers.size();
    if (p != nullptr) std::erase_if(c.papers, [&](const doc::DevicePaper& q) { return q.name == target; });
    // An unchanged count covers the case where no paper was found, as nothing is erased then.
    if (c.papers.size() == before) {
      return std::unexpected(fail("`" + c.name + "` has no paper `" + std::string(*rm) + "`"));
    }
  }
  if (const JsonValue* p = params.find("paper")) {
    if (auto ok = edit_paper(c, *p); !ok) return ok;
  }
  if (const auto dp = commands::str_param(params, "defaultPaper")) {
    const doc::DevicePaper* p = c.paper(*dp);
    if (p == nullptr) return std::unexpected(fail("`" + c.name + "` has no paper `" + std::string(*dp) + "`"));
    // Stores the paper's own spelling, not the one typed in the request.
    c.default_paper_name = p->name;
  }
  return {};
}

JsonValue record(const doc::PlotterConfig& c) { return doc::to_json_value(c); }

// A file of the store whose name equals `file` ignoring ASCII case.
std::optional<std::string> listed_file(std::string_view file) {
  auto names = store().list();
  if (!names) return std::nullopt;
  for (const std::string& n : *names) {
    if (ascii_iequals(n, file)) return n;
  }
  return std::nullopt;
}

// Refuses a name another device (or another device's file) already has.
std::expected<std::string, EngineError> fresh_file(std::string_view name) {
  // The name and the file are checked separately. A file can exist under the wanted file name yet
  // hold a device with a different name, which the lookup by name wouldn't report; saving would
  // then overwrite it.
  if (find_device(name)) return std::unexpected(fail("plotter `" + std::string(name) + "` already exists"));
  auto file = doc::plotter::plotter_file_name(name);
  if (!file) return std::unexpected(fail("`name` is empty"));
  if (listed_file(*file)) return std::unexpected(fail("a plotter file `" + *file + "` already exists"));
  return std::move(*file);
}

RunResult run_list() {
  JsonArray out;
  for (const BuiltinRow& row : kBuiltinDevices) out.push_back(summary(builtin(row.name, row.output, row.description)));
  for (const doc::PlotterConfig& c : user_devices()) out.push_back(summary(c));
  JsonObject o;
  o.set("devices", JsonValue(std::move(out)));
  return JsonValue(std::move(o));
}

RunResult run_get(const JsonValue& params) {
  auto name = device_name(params);
  if (!name) return std::unexpected(name.error());
  auto device = find_device(*name);
  if (!device) return std::unexpected(unknown_device(kId, *name));
  JsonValue v = record(*device);
  // Worked out from the name for the reply to "get"; the reply to "set" is the record without this
  // step.
  v.if_object()->set("builtin", JsonValue(is_builtin(device->name)));
  return v;
}

// Starts from a copy of the device in `from`, or from the built-in one for the wanted output, then
// applies the same edits as "set". The name and file are checked first, so a clash is reported
// before any other error in the request.
RunResult run_new(const JsonValue& params) {
  auto name = device_name(params);
  if (!name) return std::unexpected(name.error());
  auto file = fresh_file(*name);
  if (!file) return std::unexpected(file.error());
  doc::PlotterConfig c;
  if (const auto from = commands::str_param(params, "from")) {
    auto start = find_device(*from);
    if (!start) return std::unexpected(unknown_device(kId, *from));
    c = std::move(*start);
  } else {
    doc::PlotOutput out = doc::PlotOutput::Pdf;
    if (const JsonValue* o = params.find("output")) {
      const auto parsed = o->if_string() != nullptr ? doc::parse_plot_output(*o->if_string()) : std::nullopt;
      if (!parsed) return std::unexpected(fail("`output` must be pdf, png or svg"));
      out = *parsed;
    }
    // The enum value is used as the index, so the rows of kBuiltinDevices must stay in the order
    // of the PlotOutput values. A new output kind needs its row at the matching place.
    const BuiltinRow& row = kBuiltinDevices[static_cast<std::size_t>(out)];
    c = builtin(row.name, row.output, "");
  }
  c.name = *name;
  // A copy must not carry over its source's description. Clearing comes before edit_device, which
  // fills in the one from the request, if there is one.
  c.description.clear();
  // Reads `output` again, which is what lets a request with `from` change the copied output kind.
  if (auto ok = edit_device(c, params); !ok) return std::unexpected(ok.error());
  // Done after the edits and before saving, so the file and the summary in the reply both show the
  // sanitized values.
  c = std::move(c).sanitized();
  if (auto saved = save_device(c, *file); !saved) return std::unexpected(saved.error());
  return summary(c);
}

RunResult run_set(const JsonValue& params) {
  auto name = device_name(params);
  if (!name) return std::unexpected(name.error());
  if (is_builtin(*name)) {
    return std::unexpected(
        fail("`" + *name + "` is built in: make a copy with action new, from `" + *name + "`"));
  }
  // locate_device is used instead of find_device because the file name is needed for writing back.
  auto device = locate_device(*name);
  if (!device) return std::unexpected(unknown_device(kId, *name));
  doc::PlotterConfig c = device->config;
  if (auto ok = edit_device(c, params); !ok) return std::unexpected(ok.error());
  // Checked after all edits, not on removal: taking away the last paper is allowed when the same
  // request adds another.
  if (c.papers.empty()) return std::unexpected(fail("a plotter needs at least one paper"));
  c = std::move(c).sanitized();
  // The file comes from the lookup, not from the name, so a device kept in a file with an
  // unrelated name doesn't end up stored twice.
  if (auto saved = save_device(c, device->file); !saved) return std::unexpected(saved.error());
  return record(c);
}

RunResult run_delete(const JsonValue& params) {
  auto name = device_name(params);
  if (!name) return std::unexpected(name.error());
  if (is_builtin(*name)) return std::unexpected(fail("`" + *name + "` is built in and can't be deleted"));
  auto device = locate_device(*name);
  if (!device) return std::unexpected(unknown_device(kId, *name));
  if (auto gone = store().remove(device->file); !gone) return std::unexpected(fail(gone.error()));
  JsonObject o;
  // Reports the name stored in the configuration, which may differ in case from the requested one.
  o.set("deleted", JsonValue(device->config.name));
  return JsonValue(std::move(o));
}

RunResult run_load(const JsonValue& params) {
  const auto text = commands::str_param(params, "text");
  if (!text) return std::unexpected(fail("`text` (the file's contents) is required"));
  auto c = doc::PlotterConfig::from_file_text(*text);
  if (!c) return std::unexpected(fail(c.error()));
  // A name in the request replaces the one in the text, which is the way to load a configuration
  // whose own name is taken. It must be settled here, since the checks below and the file name all
  // depend on it.
  if (const auto n = commands::str_param(params, "name"); n && !trim_white_space(*n).empty()) {
    c->name = first_chars(trim_white_space(*n), kNameChars);
  }
  if (is_builtin(c->name)) {
    return std::unexpected(fail("`" + c->name + "` is a built-in plotter's name: pass another `name`"));
  }
  if (c->papers.empty()) return std::unexpected(fail("the plotter configuration has no papers"));
  // Loading only ever adds: a device or file that already exists under the name is refused, not
  // replaced.
  auto file = fresh_file(c->name);
  if (!file) return std::unexpected(file.error());
  if (auto saved = save_device(*c, *file); !saved) return std::unexpected(saved.error());
  return summary(*c);
}

RunResult run_save(const JsonValue& params) {
  auto name = device_name(params);
  if (!name) return std::unexpected(name.error());
  auto device = find_device(*name);
  if (!device) return std::unexpected(unknown_device(kId, *name));
  const std::string text = device->to_file_text();
  JsonObject o;
  o.set("name", JsonValue(*name));
  // With a path the text is written to disk and only the path is returned; without one the caller
  // gets the text itself.
  if (const auto path = commands::str_param(params, "path")) {
    const std::filesystem::path target{std::string(*path)};
    if (auto w = write_file_atomic(target, text); !w) {
      const std::string named = target.string() + ": ";
      // The error may already name the path, and the reply puts the path in front again, so
      // everything up to and including it is cut. For "write a/b.json: disk full" the match is at
      // 6 and 10 characters long, which leaves "disk full". Without a match the whole error is
      // kept.
      const std::size_t at = w.error().find(named);
      const std::string why = at == std::string::npos ? w.error() : w.error().substr(at + named.size());
      return std::unexpected(fail(std::string(*path) + ": " + why));
    }
    o.set("path", JsonValue(std::string(*path)));
  } else {
    o.set("text", JsonValue(text));
  }
  return JsonValue(std::move(o));
}

}  // namespace

// The short form used by list, new and load: `papers` is the number of papers, not the papers
// themselves.
JsonValue summary(const doc::PlotterConfig& c) {
  JsonObject o;
  o.set("builtin", JsonValue(is_builtin(c.name)));
  o.set("defaultPaper", JsonValue(c.default_paper_name));
  o.set("description", JsonValue(c.description));
  o.set("name", JsonValue(c.name));
  o.set("output", JsonValue(std::string(doc::json_name(c.output))));
  o.set("papers", JsonValue(static_cast<std::uint64_t>(c.papers.size())));
  return JsonValue(std::move(o));
}

// Works on the device store alone and ignores the session, so no drawing has to be open. A request
// without an action lists the devices; the action is trimmed and its case ignored.
std::expected<JsonValue, EngineError> run_plottermanager(Session& /*session*/, const JsonValue& params) {
  std::string action = "list";
  if (const auto a = commands::str_param(params, "action")) action = ascii_lowercase(trim_white_space(*a));
  if (action == "list") return run_list();
  if (action == "get") return run_get(params);
  if (action == "new") return run_new(params);
  if (action == "set") return run_set(params);
  if (action == "delete") return run_delete(params);
  if (action == "load") return run_load(params);
  if (action == "save") return run_save(params);
  return std::unexpected(fail("unknown action `" + action + "` (list, get, new, set, delete, load, save)"));
}

}  // namespace kavrel::commands::plotters
