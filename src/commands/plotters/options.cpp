// A plotter device brought to bear on a plot request or on a page setup being
// edited: its output kind, resolution, paper size and margins are written in,
// so the plot hook needs to know nothing about devices.
#include <algorithm>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/plotters/plotters.hpp"
#include "engine/session.hpp"
#include "render/paper.hpp"

namespace kavrel::commands::plotters {

namespace {

// Bounds the error message only; papers beyond this number can still be chosen.
constexpr std::size_t kListedPapers = 50;

// The device's own papers come first, so a custom paper wins over a table entry that goes by the
// same text. Only then is the text looked up in the shared table, and the table's name is tried on
// the device: a known size the device lacks still gives null.
const doc::DevicePaper* device_paper(const doc::PlotterConfig& device, std::string_view text) {
  if (const doc::DevicePaper* p = device.paper(text)) return p;
  if (const auto table = render::paper::paper_size(text)) return device.paper(table->name);
  return nullptr;
}

EngineError no_paper(std::string_view id, const doc::PlotterConfig& device, std::string_view text) {
  std::string list;
  for (std::size_t i = 0; i < device.papers.size() && i < kListedPapers; ++i) {
    if (i > 0) list += ", ";
    list += device.papers[i].name;
  }
  return commands::bad(id, "plotter `" + device.name + "` has no paper `" + std::string(text) + "` (papers: " + list +
                          ")");
}

JsonValue margins_json(const doc::DevicePaper& p) {
  JsonArray a;
  for (const double m : p.margins) a.emplace_back(m);
  return JsonValue(std::move(a));
}

// A copy of the page setup of the layout named (ASCII case ignored); none
// when no layout has that name.
std::optional<doc::PageSetup> page_of(const doc::Drawing& d, std::string_view name) {
  for (const doc::Layout& l : *d.layouts) {
    if (ascii_iequals(l.name, name)) return l.page_setup;
  }
  return std::nullopt;
}

}  // namespace

// Returns a copy of the request in which the device is replaced by plain values: output,
// resolution and, where the device decides them, paper size, margins and orientation. Without a
// device the copy equals the request. The id names the calling command in errors and also affects
// the output kind.
std::expected<JsonValue, EngineError> plot_options(const Session& session, const JsonValue& request,
                                                   std::string_view id) {
  const JsonObject* req = request.if_object();
  std::optional<std::string> device_text;
  if (req != nullptr) {
    // A device that is not a string counts as not given, so the page setup's device may still
    // apply.
    if (const JsonValue* v = req->find("device"); v != nullptr && v->if_string() != nullptr) {
      device_text = std::string(trim_white_space(*v->if_string()));
    }
  }
  std::optional<doc::PageSetup> page;
  const JsonValue* layout = req != nullptr ? req->find("layout") : nullptr;
  if (layout != nullptr && layout->if_string() != nullptr) {
    const std::string& name = *layout->if_string();
    // Asking for "model" leaves page empty even while a paper layout is current, because a layout
    // named in the request takes precedence over the current space.
    if (!ascii_iequals(name, "model")) {
      const doc::Drawing* d = session.drawing();
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      page = page_of(*d, name);
    }
  } else if (const doc::Space space = session.space(); !space.is_model()) {
    const doc::Drawing* d = session.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    page = page_of(*d, space.layout());
  }
  std::optional<doc::PlotterConfig> device;
  if (device_text) {
    // An empty text or "none" turns the device off for this plot: page's own device isn't
    // consulted, since the branch below is for requests without a device.
    if (!device_text->empty() && !ascii_iequals(*device_text, "none")) {
      device = find_device(*device_text);
      if (!device) return std::unexpected(unknown_device(id, *device_text));
    }
  } else if (page) {
    // A page setup may name a device that is no longer there. That is no error, unlike an unknown
    // device in the request; the plot goes on without one.
    device = find_device(page->device);
  }
  JsonObject out = req != nullptr ? *req : JsonObject{};
  if (!device) return JsonValue(std::move(out));
  out.erase("device");
  // exportpdf keeps to PDF even when the device is set to PNG or SVG; the device still supplies
  // the other values.
  out.set("output", JsonValue(id == "exportpdf" ? std::string("pdf") : std::string(doc::json_name(device->output))));
  out.set("resolution", JsonValue(static_cast<std::uint64_t>(device->resolution)));
  const doc::DevicePaper* paper = nullptr;
  if (const JsonValue* p = req != nullptr ? req->find("paper") : nullptr; p != nullptr && p->if_string() != nullptr) {
    paper = device_paper(*device, *p->if_string());
    if (paper == nullptr) return std::unexpected(no_paper(id, *device, *p->if_string()));
  } else {
    // The page setup already has a paper, so the device's default must not override it. Output and
    // resolution are written by now, size and margins are not.
    if (page) return JsonValue(std::move(out));
    paper = device->default_paper();
    if (paper == nullptr) return JsonValue(std::move(out));
  }
  // The name gives way to the numbers found for it, so a custom paper works even where only the
  // device knows its name.
  out.erase("paper");
  out.set("width", JsonValue(paper->width));
  out.set("height", JsonValue(paper->height));
  out.set("margins", margins_json(*paper));
  // The device's orientation has the lowest rank: a `landscape` in the request or a page setup
  // comes before it.
  if (!page && (req == nullptr || !req->contains("landscape"))) {
    out.set("landscape", JsonValue(device->orientation == doc::Orientation::Landscape));
  }
  return JsonValue(std::move(out));
}

// Writes the device into a page setup being edited. True means that a device asked for was taken
// on or that a paper of the page's device was written in; false means that no paper was set here.
// An error about a paper comes after the device name has been stored, so page should be used only
// on success.
std::expected<bool, EngineError> page_device(std::string_view id, const JsonValue& request, doc::PageSetup& page) {
  const JsonObject* req = request.if_object();
  const JsonValue* asked = req != nullptr ? req->find("device") : nullptr;
  const bool requested = asked != nullptr;
  std::optional<doc::PlotterConfig> device;
  if (requested) {
    const std::string* text = asked->if_string();
    if (text == nullptr) return std::unexpected(commands::bad(id, "`device` must be a plotter name"));
    const std::string_view t = trim_white_space(*text);
    if (t.empty() || ascii_iequals(t, "none")) {
      // Only the device name is reset; paper, size and margins stay as they are.
      page.device = "None";
      return false;
    }
    device = find_device(t);
    if (!device) return std::unexpected(unknown_device(id, t));
  } else {
    device = find_device(page.device);
    if (!device) return false;
  }
  // Must be worked out before the next line overwrites the old name. Choosing the same device
  // again then keeps the orientation the user has set, and only a real change brings in the new
  // device's one.
  const bool same = ascii_iequals(page.device, device->name);
  page.device = device->name;
  if (!same && (req == nullptr || !req->contains("landscape"))) {
    page.landscape = device->orientation == doc::Orientation::Landscape;
  }
  const auto apply = [&](const doc::DevicePaper& p) {
    page.paper = p.name;
    page.width_mm = p.width;
    page.height_mm = p.height;
    page.margins_mm = p.margins;
  };
  if (const JsonValue* p = req != nullptr ? req->find("paper") : nullptr) {
    const std::string* text = p->if_string();
    if (text == nullptr) return std::unexpected(commands::bad(id, "`paper` must be a paper name"));
    if (const doc::DevicePaper* found = device_paper(*device, *text)) {
      apply(*found);
      return true;
    }
    // When the request names a paper but no device, a paper unknown to the device is not an error:
    // false leaves the name to the caller.
    if (!requested) return false;
    return std::unexpected(no_paper(id, *device, *text));
  }
  if (!requested) return false;
  // After a change of device the page keeps its paper if the new device has it, but takes that
  // device's size and margins for it. Otherwise the device's default is used, and without a
  // default the old values remain.
  const doc::DevicePaper* found = device_paper(*device, page.paper);
  if (found == nullptr) found = device->default_paper();
  if (found != nullptr) apply(*found);
  return true;
}

}  // namespace kavrel::commands::plotters
