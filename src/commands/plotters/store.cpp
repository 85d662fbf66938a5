// The plotters folder of the settings directory: listing, reading, writing
// and removing configuration files, and the user devices read from them. This
// is the only code that touches that folder; every write goes through the
// shared atomic writer, so a reader never sees half a configuration.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "commands/plotters/plotters.hpp"
#include "engine/registry.hpp"

namespace kavrel::commands::plotters {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".plotter.json";

// An unset variable and an empty one give the same answer, so `KAVREL_CONFIG_DIR=` falls through
// to the next rule. The text is copied because a later change of the environment may overwrite
// what getenv points to.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

// Only builds a path: nothing is created here and the folder need not exist. KAVREL_CONFIG_DIR
// gets just "plotters" added and may be relative, while the other two roots get "kavrel" as well.
std::expected<fs::path, std::string> folder() {
  if (auto dir = env_text("KAVREL_CONFIG_DIR")) return fs::path(*dir) / "plotters";
  // The XDG rules ignore a relative XDG_CONFIG_HOME.
  if (auto xdg = env_text("XDG_CONFIG_HOME"); xdg && xdg->front() == '/') {
    return fs::path(*xdg) / "kavrel" / "plotters";
  }
  if (auto home = env_text("HOME")) return fs::path(*home) / ".config" / "kavrel" / "plotters";
  return std::unexpected(std::string(kNoFolder));
}

// The match is exact in case: "a.plotter.json" passes, "a.PLOTTER.JSON" does not.
bool listed_name(std::string_view name) { return name.size() > 12 && name.ends_with(kSuffix); }

// Reading, writing and removing all get their path here, which keeps them to plain names directly
// in the plotters folder. "../a.plotter.json" is refused for its leading dot and its slash. The
// name is checked before the folder, so a bad name is reported even when there is no settings
// folder.
std::expected<fs::path, std::string> file_path(std::string_view file) {
  if (!listed_name(file) || file.front() == '.' || file.find_first_of("/:\\") != std::string_view::npos ||
      file.find('\0') != std::string_view::npos) {
    return std::unexpected("`" + std::string(file) + "` is not a plotter configuration file name");
  }
  auto dir = folder();
  if (!dir) return std::unexpected(dir.error());
  return *dir / std::string(file);
}

// The system's text of a writer message ("cannot write /p/x: text" -> "text").
std::string system_part(const fs::path& path, std::string_view message) {
  // When the message does not hold the path, it is handed back whole so that the reason is not
  // lost.
  const std::string named = path.string() + ": ";
  const std::size_t at = message.find(named);
  if (at == std::string_view::npos) return std::string(message);
  return std::string(message.substr(at + named.size()));
}

// The names come in directory order, which is unspecified; user_device_files does the sorting.
std::expected<std::vector<std::string>, std::string> list_files() {
  auto dir = folder();
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  fs::directory_iterator it(*dir, ec);
  if (ec) {
    // A missing folder means that nothing has been saved yet: an empty list, not an error.
    if (ec == std::errc::no_such_file_or_directory) return std::vector<std::string>{};
    return std::unexpected(ec.message());
  }
  std::vector<std::string> out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A failed step ends the walk, and the names gathered so far are still returned.
    if (ec) break;
    std::string name = it->path().filename().string();
    if (!is_valid_utf8(name) || !listed_name(name)) continue;
    out.push_back(std::move(name));
    // The cap counts accepted names only, so other files in the folder do not use it up.
    if (out.size() == kMaxListed) break;
  }
  return out;
}

std::expected<std::string, std::string> read_file(std::string_view file) {
  auto path = file_path(file);
  if (!path) return std::unexpected(path.error());
  auto text = read_text_file_limited(*path, doc::kPlotterFileLimit);
  if (!text) {
    if (text.error().fault == FileReadFault::TooLarge) {
      return std::unexpected(std::string(file) + ": the plotter configuration file is too large");
    }
    return std::unexpected(std::string(file) + ": " + text.error().message(doc::kPlotterFileLimit));
  }
  if (!is_valid_utf8(*text)) return std::unexpected(std::string(file) + ": the file is not UTF-8 text");
  return std::move(*text);
}

std::expected<void, std::string> write_file(std::string_view file, std::string_view text) {
  auto path = file_path(file);
  if (!path) return std::unexpected(path.error());
  // The folder may not exist before the first save, and the writer needs it.
  if (auto made = ensure_private_dir(path->parent_path()); !made) return std::unexpected(made.error());
  if (auto w = write_file_atomic(*path, text, FileAccess::Private); !w) {
    // The message names the file alone; system_part takes the full path out of the writer's text.
    return std::unexpected(std::string(file) + ": " + system_part(*path, w.error()));
  }
  return {};
}

std::expected<void, std::string> remove_file(std::string_view file) {
  auto path = file_path(file);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  // remove also returns false, with no error set, when there was nothing to remove. That case gets
  // the "no such file" text of ENOENT.
  if (!fs::remove(*path, ec)) {
    const std::string why = ec ? ec.message() : std::generic_category().message(ENOENT);
    return std::unexpected(std::string(file) + ": " + why);
  }
  return {};
}

}  // namespace

const PlotterStore& store() {
  static const PlotterStore settings_folder{list_files, read_file, write_file, remove_file};
  return settings_folder;
}

std::vector<UserDevice> user_device_files() {
  auto names = store().list();
  // Any listing failure, a missing settings folder included, counts as having no user devices; the
  // caller gets no error.
  if (!names) return {};
  std::vector<UserDevice> found;
  for (const std::string& file : *names) {
    auto text = store().read(file);
    // One unreadable or malformed file is passed over and does not hide the other devices.
    if (!text) continue;
    auto config = doc::PlotterConfig::from_file_text(*text);
    if (!config || is_builtin(config->name)) continue;
    found.push_back(UserDevice{std::move(*config), file});
  }
  std::vector<std::string> keys;
  keys.reserve(found.size());
  // Positions are sorted instead of the devices, with each key lower-cased once and not at every
  // comparison.
  std::vector<std::size_t> order(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    keys.push_back(unicode_lowercase(found[i].config.name));
    order[i] = i;
  }
  // The sort must be stable: among equal keys the listing order decides which device is kept
  // below.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<UserDevice> out;
  out.reserve(found.size());
  for (const std::size_t i : order) {
    // "Plot A" and "PLOT a" share the key "plot a", so they meet here and the first listed stays.
    // "É" and "é" also share a key but differ beyond ASCII case, so both are kept.
    if (!out.empty() && ascii_iequals(out.back().config.name, found[i].config.name)) continue;
    out.push_back(std::move(found[i]));
  }
  return out;
}

std::vector<doc::PlotterConfig> user_devices() {
  std::vector<doc::PlotterConfig> out;
  for (UserDevice& d : user_device_files()) out.push_back(std::move(d.config));
  return out;
}

// With `file` given, the device goes back to that file even if its name has changed since it was
// read, so no second file appears under the new name.
std::expected<void, EngineError> save_device(const doc::PlotterConfig& config, std::string_view file) {
  std::string target(file);
  if (target.empty()) {
    auto named = doc::plotter::plotter_file_name(config.name);
    if (!named) return std::unexpected(commands::bad("plottermanager", "the plotter has no name"));
    target = std::move(*named);
  }
  if (auto w = store().write(target, config.to_file_text()); !w) {
    return std::unexpected(commands::bad("plottermanager", w.error()));
  }
  return {};
}

}  // namespace kavrel::commands::plotters
