// The three built-in devices and the lookup of a device by name across the
// built-in ones and the user's configuration files. Nothing is cached: a
// configuration written a moment ago is found at once.
#include <cmath>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "commands/plotters/plotters.hpp"
#include "render/paper.hpp"

namespace kavrel::commands::plotters {

namespace {

constexpr std::string_view kFileSuffix = ".plotter.json";

// ISO sizes get 5 mm all round, the inch sizes a quarter inch.
constexpr double kMetricMargin = 5;
constexpr double kInchMargin = 6.35;

}  // namespace

bool is_builtin(std::string_view name) {
  // Only the trimmed full name counts here, ignoring ASCII case; the file suffix that
  // locate_device removes is not removed.
  const std::string_view t = trim_white_space(name);
  for (const BuiltinRow& row : kBuiltinDevices) {
    if (ascii_iequals(t, row.name)) return true;
  }
  return false;
}

// Built afresh on each call from the shared paper table, so one built-in device differs from
// another only in the three arguments.
doc::PlotterConfig builtin(std::string_view name, doc::PlotOutput output, std::string_view description) {
  doc::PlotterConfig c;
  c.name = std::string(name);
  c.description = std::string(description);
  c.output = output;
  c.resolution = 300;
  c.orientation = doc::Orientation::Landscape;
  const auto a4 = render::paper::paper_size("A4");
  // Without an A4 row in the table the default name stays empty and the rest is still built.
  c.default_paper_name = a4 ? std::string(a4->name) : std::string();
  for (const render::PaperSize& p : render::paper::sizes()) {
    const double m = p.inches ? kInchMargin : kMetricMargin;
    c.papers.push_back(doc::DevicePaper{std::string(p.name), p.width, p.height, {m, m, m, m}});
  }
  return c;
}

std::optional<Device> locate_device(std::string_view name) {
  std::string_view t = trim_white_space(name);
  // A device may be named by its file: "Office.plotter.json" is looked up as "Office". The suffix
  // alone leaves an empty text, which the next line turns into no device.
  if (t.size() > kFileSuffix.size() - 1 && t.ends_with(kFileSuffix)) t.remove_suffix(kFileSuffix.size());
  if (t.empty() || ascii_iequals(t, "none")) return std::nullopt;
  // Built-in rows come first, so a user file carrying the same name can't take their place. Their
  // file member stays empty because no file stands behind them.
  for (const BuiltinRow& row : kBuiltinDevices) {
    if (ascii_iequals(t, row.name)) return Device{builtin(row.name, row.output, row.description), {}};
  }
  const auto same = [&](const doc::PlotterConfig& c) { return ascii_iequals(c.name, t); };
  // The file the name would normally be stored under is tried first, which spares reading the
  // others. Its contents decide: a file holding another device's name is passed over.
  if (auto file = doc::plotter::plotter_file_name(t)) {
    if (auto text = store().read(*file)) {
      if (auto config = doc::PlotterConfig::from_file_text(*text); config && same(*config)) {
        return Device{std::move(*config), std::move(*file)};
      }
    }
  }
  // Finds a device whose file name doesn't follow from its name, such as a renamed file.
  for (UserDevice& d : user_device_files()) {
    if (same(d.config)) return Device{std::move(d.config), std::move(d.file)};
  }
  return std::nullopt;
}

std::optional<doc::PlotterConfig> find_device(std::string_view name) {
  auto d = locate_device(name);
  if (!d) return std::nullopt;
  return std::move(d->config);
}

std::vector<std::string> device_names() {
  std::vector<std::string> out;
  for (const BuiltinRow& row : kBuiltinDevices) out.emplace_back(row.name);
  for (doc::PlotterConfig& c : user_devices()) out.push_back(std::move(c.name));
  return out;
}

EngineError unknown_device(std::string_view id, std::string_view name) {
  std::string list;
  for (const std::string& n : device_names()) {
    if (!list.empty()) list += ", ";
    list += n;
  }
  return commands::bad(id, "unknown plotter `" + std::string(name) + "` (devices: " + list + ")");
}

}  // namespace kavrel::commands::plotters
