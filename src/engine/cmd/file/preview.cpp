// Plot preview and batch publish: both go through the installed plot hook,
// which owns paper sizes, scaling and rendering. The engine only chooses the
// sheets, asks for the right output and carries or writes the bytes.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "engine/cmd/file/exchange.hpp"
#include "engine/cmd/file/file.hpp"
#include "engine/session.hpp"

namespace kavrel::engine::cmd::file::exchange {

namespace {

using RunResult = std::expected<JsonValue, EngineError>;

// Plots sheets of the active drawing, either one as a PNG for the screen or several as PDFs. Both
// commands first turn names into Sheet values, a space with its display name, and then call
// plot_drawing once or twice per sheet. The preview measures a first picture by its PNG header and
// plots again if the width is off; publishing plots each sheet once and returns the bytes or
// writes them beside a common path stem. Neither changes the drawing, and a bad parameter or
// failed plot ends the command with an error.
constexpr std::uint64_t kDefaultPreviewWidth = 1200;
// The refusal text in run_preview spells this number out, so the two have to change together.
constexpr std::uint64_t kMaxPreviewWidth = 16384;
// The plotter's lowest resolution: a cheap first picture that tells the
// sheet's width in pixels per dot-per-inch.
constexpr double kProbeDpi = 50;

struct Sheet {
  doc::Space space;
  std::string name;  // "Model" or the layout's name
};

// "Model" in any case, else a layout by exact name, then ignoring ASCII case.
std::optional<Sheet> find_sheet(const doc::Drawing& d, std::string_view name) {
  // Tested before the layouts, so a layout that is itself called "Model" cannot be reached by
  // name.
  if (ascii_iequals(name, "Model")) return Sheet{doc::Space::model(), "Model"};
  const auto& layouts = *d.layouts;
  // The exact pass comes first so that, with layouts "PLAN" and "Plan", asking for "Plan" gives
  // the second one and not the first that matches loosely.
  auto it = std::find_if(layouts.begin(), layouts.end(), [&](const doc::Layout& l) { return l.name == name; });
  if (it == layouts.end()) {
    it = std::find_if(layouts.begin(), layouts.end(),
                      [&](const doc::Layout& l) { return ascii_iequals(l.name, name); });
  }
  if (it == layouts.end()) return std::nullopt;
  // The layout's own spelling is used from here on, not the caller's.
  return Sheet{doc::Space::paper(it->name), it->name};
}

// Width and height from a PNG's header chunk; none for other bytes.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t kSig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 24 bytes cover the 8-byte signature, the chunk's 4-byte length and 4-byte type, and the two
  // 4-byte sizes read below.
  if (b.size() < 24 || !std::equal(std::begin(kSig), std::end(kSig), b.begin())) return std::nullopt;
  if (b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return std::nullopt;
  const auto be32 = [&](std::size_t at) {
    // Most significant byte first: 00 00 04 B0 gives 4 × 256 + 176 = 1200. Widening before the
    // shift keeps the top byte from overflowing a signed int.
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           std::uint32_t{b[at + 3]};
  };
  return std::pair{be32(16), be32(20)};
}

// The paper the preview is drawn on, as the page setup or the options name it.
std::string paper_name(const doc::Drawing& d, const Sheet& sheet, const JsonValue& params) {
  // A paper given in the options wins over the layout's page setup, as it was also passed on to
  // the plotter.
  if (const auto p = str_param(params, "paper")) return std::string(*p);
  if (!sheet.space.is_model()) {
    for (const auto& l : *d.layouts) {
      if (l.name == sheet.name) return l.page_setup.paper;
    }
  }
  const doc::HVal* m = d.header->get("MEASUREMENT");
  const auto metric = m != nullptr ? m->as_i64() : std::nullopt;
  // Model space has no page setup here, so the drawing's MEASUREMENT picks the name: 1 gives the
  // ISO sheet, anything else or a missing value the default of PageSetup.
  if (sheet.space.is_model() && metric && *metric == 1) return "ISO A4 (210.00 x 297.00 MM)";
  return doc::PageSetup{}.paper;
}

// A file-name part from a layout name: no separators or characters that
// folders refuse, so a sheet name cannot move the file elsewhere.
std::string file_part(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    // Through unsigned char, bytes of 0x80 and above (parts of UTF-8 letters) are not mistaken for
    // control characters where char is signed. "A/B:1" becomes "A_B_1", while accented letters
    // stay.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
  }
  if (out == "." || out == "..") out.assign(out.size(), '_');
  return out;
}

}  // namespace

RunResult run_preview(Session& session, const JsonValue& params) {
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // Without a `layout` parameter the space the session is working in is previewed. A null
  // parameter counts as absent, here and for `width`.
  Sheet sheet{session.space(), session.space().is_model() ? "Model" : session.space().layout()};
  if (const JsonValue* l = params.is_object() ? params.find("layout") : nullptr; l != nullptr && !l->is_null()) {
    const std::string* name = l->if_string();
    if (name == nullptr) return std::unexpected(bad("preview", "`layout` must be a layout name or \"Model\""));
    auto found = find_sheet(*d, *name);
    if (!found) return std::unexpected(bad("preview", "no layout named `" + name->substr(0, 80) + "`"));
    sheet = std::move(*found);
  }
  std::uint64_t width = kDefaultPreviewWidth;
  if (const JsonValue* w = params.is_object() ? params.find("width") : nullptr; w != nullptr && !w->is_null()) {
    const auto n = w->as_u64();
    if (!n || *n < 1 || *n > kMaxPreviewWidth) {
      return std::unexpected(bad("preview", "`width` must be a whole number of pixels from 1 to 16384"));
    }
    width = *n;
  }
  JsonObject options;
  // Just these keys are passed on. The output format and the resolution are set afterwards by the
  // command itself, so a caller's values for them have no effect.
  for (const std::string_view key : {"paper", "landscape", "fit", "scale", "lineweights"}) {
    if (const JsonValue* v = params.is_object() ? params.find(key) : nullptr) options.set(std::string(key), *v);
  }
  options.set("output", JsonValue("png"));
  options.set("resolution", JsonValue(kProbeDpi));
  // The options are copied into this call because the second plot reuses them with another
  // resolution.
  auto png = plot_drawing(*d, sheet.space, JsonValue(options));
  if (!png) return std::unexpected(bad("preview", png.error()));
  auto size = png_size(*png);
  // A width of zero is refused because the correction below divides by it.
  if (!size || size->first == 0) return std::unexpected(bad("preview", "rendering the preview failed"));
  if (size->first != width) {
    // The plotter keeps the resolution within its own bounds, so a very
    // narrow or very wide request gets the nearest picture it can draw.
    options.set("resolution", JsonValue(kProbeDpi * static_cast<double>(width) / size->first));
    png = plot_drawing(*d, sheet.space, JsonValue(std::move(options)));
    if (!png) return std::unexpected(bad("preview", png.error()));
    size = png_size(*png);
    if (!size) return std::unexpected(bad("preview", "rendering the preview failed"));
  }
  JsonObject o;
  o.set("data", JsonValue(base64_encode(*png)));
  // Height and width are those of the picture actually drawn, which can differ from the requested
  // width.
  o.set("height", JsonValue(static_cast<std::uint64_t>(size->second)));
  o.set("layout", JsonValue(sheet.name));
  o.set("paper", JsonValue(paper_name(*d, sheet, params)));
  o.set("width", JsonValue(static_cast<std::uint64_t>(size->first)));
  return JsonValue(std::move(o));
}

RunResult run_publish(Session& session, const JsonValue& params) {
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  std::vector<Sheet> sheets;
  if (const JsonValue* l = params.is_object() ? params.find("layouts") : nullptr; l != nullptr && !l->is_null()) {
    const JsonArray* names = l->if_array();
    if (names == nullptr) return std::unexpected(bad("publish", "`layouts` must be a list of layout names"));
    // Named sheets keep the caller's order, and a name given twice is published twice. One unknown
    // name refuses the whole request before anything is plotted.
    for (const JsonValue& v : *names) {
      const std::string* name = v.if_string();
      if (name == nullptr) return std::unexpected(bad("publish", "`layouts` must be a list of layout names"));
      auto found = find_sheet(*d, *name);
      if (!found) return std::unexpected(bad("publish", "no layout named `" + name->substr(0, 80) + "`"));
      sheets.push_back(std::move(*found));
    }
  } else {
    // An empty model space is left out of the default set, but it is still plotted when named in
    // `layouts`.
    if (d->model->size() > 0) sheets.push_back(Sheet{doc::Space::model(), "Model"});
    std::vector<const doc::Layout*> order;
    for (const auto& layout : *d->layouts) order.push_back(&layout);
    // A stable sort keeps layouts with equal tab order as the drawing stores them.
    std::stable_sort(order.begin(), order.end(),
                     [](const doc::Layout* a, const doc::Layout* b) { return a->tab_order < b->tab_order; });
    for (const doc::Layout* layout : order) sheets.push_back(Sheet{doc::Space::paper(layout->name), layout->name});
  }
  // Reached by an empty `layouts` list as well as by a drawing that offers nothing by default.
  if (sheets.empty()) return std::unexpected(bad("publish", "there are no sheets to publish"));
  const auto path = str_param(params, "path");
  std::string stem;
  if (path) {
    stem = std::string(*path);
    // Drops the dot and three letters, so "out/plans.pdf" and "out/plans" both lead to
    // "out/plans-A1.pdf" for the layout "A1".
    if (extension(stem) == "pdf") stem.resize(stem.size() - 4);
  }
  JsonObject options;
  options.set("output", JsonValue("pdf"));
  const JsonValue plot_options(std::move(options));
  JsonArray out;
  for (const Sheet& sheet : sheets) {
    // Sheets are plotted and written one after another. A failure ends the command at that sheet,
    // and files written before it stay on disk.
    auto pdf = plot_drawing(*d, sheet.space, plot_options);
    if (!pdf) return std::unexpected(bad("publish", pdf.error()));
    JsonObject o;
    o.set("bytes", JsonValue(static_cast<std::uint64_t>(pdf->size())));
    o.set("layout", JsonValue(sheet.name));
    if (path) {
      const std::string target = stem + "-" + file_part(sheet.name) + ".pdf";
      if (auto w = write_file_atomic(std::filesystem::path(target), *pdf); !w) {
        return std::unexpected(bad("publish", w.error()));
      }
      o.set("path", JsonValue(target));
    } else {
      o.set("data", JsonValue(base64_encode(*pdf)));
    }
    out.emplace_back(std::move(o));
  }
  JsonObject result;
  result.set("sheets", JsonValue(std::move(out)));
  return JsonValue(std::move(result));
}

}  // namespace kavrel::engine::cmd::file::exchange
