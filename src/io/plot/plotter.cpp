// The plot hook and framed export: picks the writer by file name or by the
// plot options' "output", works out sheet, resolution and placement for PNG
// plots, and checks export windows before any drawing work.
#include "io/plot/plotter.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/saturate.hpp"
#include "io/plot/pdf.hpp"
#include "io/plot/raster.hpp"
#include "io/plot/svg.hpp"
#include "render/paper.hpp"
#include "render/pen.hpp"
#include "render/space.hpp"

namespace kavrel::io {

namespace {

// A missing window gives false, and so does one with a NaN corner, since comparisons with NaN
// fail. Equal corners pass, so a window of zero width counts as ordered; callers fall back to the
// extents when this is false.
bool ordered(const std::optional<geom::Bounds2>& w) {
  return w && w->min.x <= w->max.x && w->min.y <= w->max.y;
}

}  // namespace

// Elements that are not numbers are skipped, so [10, "x", 5, 10, 5] reads as 10, 5, 10, 5. One
// number out of range discards the whole set rather than being clamped, so a plot never mixes
// given margins with defaults.
std::optional<std::array<double, 4>> plotter::margins(const JsonValue& options) {
  const JsonObject* o = options.if_object();
  if (o == nullptr) return std::nullopt;
  const JsonValue* m = o->find("margins");
  if (m == nullptr || m->if_array() == nullptr) return std::nullopt;
  std::array<double, 4> out{};
  std::size_t n = 0;
  for (const JsonValue& v : *m->if_array()) {
    const JsonNumber* num = v.if_number();
    if (num == nullptr) continue;
    // Tested before the store below, so a fifth number ends the read instead of writing past the
    // array.
    if (n == 4) return std::nullopt;
    const double d = num->as_f64();
    if (!std::isfinite(d) || d < 0 || d > 1000) return std::nullopt;
    out[n++] = d;
  }
  if (n != 4) return std::nullopt;
  return out;
}

namespace {

// Dots per inch for PNG plots. A missing, non-numeric or non-finite value gives 300, and others
// are clamped: 20 becomes 50, 10,000 becomes 2,400.
double resolution_of(const JsonValue& options) {
  const JsonObject* o = options.if_object();
  const JsonValue* r = o != nullptr ? o->find("resolution") : nullptr;
  double dpi = 300;
  if (r != nullptr && r->if_number() != nullptr && std::isfinite(r->if_number()->as_f64())) {
    dpi = r->if_number()->as_f64();
  }
  return std::clamp(dpi, 50.0, 2400.0);
}

// Works in three steps: the sheet fixes the pixel size, the pixel size fixes the tolerance the
// list is built to, and the finished list fixes the final placement. The scale is therefore
// computed twice for fitted plots, first from an estimate and then from the list.
std::expected<std::string, IoError> png_plot(const doc::Drawing& drawing, const doc::Space& space,
                                             const JsonValue& json,
                                             const std::optional<std::array<double, 4>>& margins) {
  const PdfOptions o = PdfOptions::from_json(json);
  auto sp = plotter::sheet(drawing, space, o, margins);
  if (!sp) return std::unexpected(sp.error());
  const render::Sheet& sh = sp->sheet;
  // Pixels per sheet unit. With a unit of 1 mm at 300 dpi this is about 11.81, so a 297 by 210
  // sheet comes to about 3507 by 2480 pixels.
  double k = sh.unit_mm / 25.4 * resolution_of(json);
  const double W = sh.width * k;
  const double H = sh.height * k;
  // Shrinks the image to at most 40 million pixels and 16,384 a side, and never enlarges it. The
  // area ratio goes through a square root because both sides scale by the factor. The same 297 by
  // 210 mm sheet at 2,400 dpi would be 28,063 by 19,842 pixels; the factor is about 0.268, giving
  // about 7521 by 5318.
  const double f = std::min({std::sqrt(40'000'000.0 / std::max(W * H, 1.0)), 16'384.0 / std::max({W, H, 1.0}), 1.0});
  // An infinite pixel area makes the factor 0. The negated comparison refuses that and NaN alike.
  if (!(f > 0)) return std::unexpected(IoError::message("the sheet is too large to plot as an image"));
  k *= f;
  const auto side = [](double v) {
    // Fractions of a pixel are dropped, but a very thin sheet still gets a side of 1, which the
    // renderer needs.
    return std::clamp<std::uint32_t>(saturating_cast<std::uint32_t>(std::trunc(v)), 1, raster::kMaxSide);
  };
  const std::uint32_t w_px = side(sh.width * k);
  const std::uint32_t h_px = side(sh.height * k);
  const bool model = space.is_model();
  const bool lineweights = o.lineweights.value_or(model ? true : sp->page.lineweights);

  // Model space has no place of its own on the sheet, so it is always placed by a scale; a layout
  // is only when the options ask for a fit. Otherwise s stays 1 and the list is taken in sheet
  // units.
  const bool fitted = model || o.fit.value_or(false);
  const bool windowed = model && ordered(o.window);
  // For a plot without a window this is only an estimate, needed because the tolerance must be
  // known before the list exists. The list's own extents replace it below.
  geom::Bounds2 region = windowed ? *o.window : drawing.extents(space);
  double s = 1;
  const auto scale_for = [&](const geom::Bounds2& r) {
    // An explicit scale counts only when no fit is asked for; with both given, the fit wins.
    if (!o.fit.value_or(false) && o.scale) return *o.scale;
    return plotter::fit_scale(r, sh.printable);
  };
  if (fitted) s = scale_for(region);

  render::BuildOptions bo;
  // A fifth of a pixel, in drawing units, as k * s is pixels per drawing unit. At k = 11.81 and s
  // = 0.01 it is about 1.7 units.
  bo.tolerance = std::max(0.2 / (k * s), 1e-9);
  // A scale of 0 makes the division infinite, which the lower bound above lets through.
  if (!std::isfinite(bo.tolerance)) bo.tolerance = 1e-9;
  bo.min_pattern = 0;
  bo.point_height = 0;
  bo.plot_styles = pdf::plot_styles_for(drawing, sp->page.plot_style_table);
  bo.text = true;
  bo.fill = true;
  bo.lineweights = lineweights;
  bo.block_cache = false;
  bo.array_budget = render::kExpandLimit;
  render::DisplayList list;
  render::build_space(list, drawing, space, bo, /*plot=*/true);
  // Comes before the painting, so a list cut short by a limit costs no rendering.
  if (auto ok = plotter::whole(list); !ok) return std::unexpected(ok.error());

  raster::View view;
  view.width = w_px;
  view.height = h_px;
  // The image's centre in sheet units, taken from the whole pixel counts rather than from the
  // sheet's size. That puts the sheet's origin exactly on the image's lower left corner even
  // though the sides were truncated.
  const geom::Vec2 c{w_px / (2 * k), h_px / (2 * k)};
  if (fitted) {
    region = windowed ? *o.window : list.extents;
    s = scale_for(region);
    // Moves the view so that the region's middle lands on the middle of the printable area, not of
    // the image. If the image centre is at 148.5 and the printable middle at 150, the offset is
    // -1.5 sheet units; at s = 0.01 the view centre moves 150 drawing units left, and the region
    // appears 1.5 sheet units to the right.
    const geom::Vec2 offset = s != 0 ? (c - plotter::box_mid(sh.printable)) / s : geom::Vec2{0, 0};
    const geom::Vec2 centre = plotter::box_mid(region) + offset;
    view.cx = centre.x;
    view.cy = centre.y;
    view.scale = k * s;
  } else {
    view.cx = c.x;
    view.cy = c.y;
    view.scale = k;
  }
  // Model space is stroked by its pens at the plot scale (a layout's list
  // comes stroked in its own millimetres).
  if (model) render::pen::apply(list, (fitted ? s : 1.0) * sh.unit_mm);
  raster::RasterOptions ro;
  ro.min_width = 1;
  // Pixels per millimetre of pen width: at 11.81 a 0.5 mm line is about 5.9 pixels wide. With 0
  // the renderer draws every polyline at min_width.
  ro.px_per_mm = lineweights ? static_cast<float>(k / sh.unit_mm) : 0.0f;
  ro.background = {255, 255, 255};
  ro.anti_alias = true;
  auto png = raster::render_png(list, view, ro);
  if (!png) return std::unexpected(IoError::message("render failed"));
  return std::move(*png);
}

}  // namespace

std::expected<void, IoError> check_window(const geom::Bounds2& w) {
  const double c[4] = {w.min.x, w.min.y, w.max.x, w.max.y};
  // Must come first: std::max below keeps its old value when compared with NaN, so a NaN
  // coordinate would pass the magnitude test unseen.
  if (!std::all_of(std::begin(c), std::end(c), [](double v) { return std::isfinite(v); })) {
    return std::unexpected(IoError::message("export window: coordinates must be finite numbers"));
  }
  double m = 0;
  for (const double v : c) m = std::max(m, std::abs(v));
  if (m > 1e12) return std::unexpected(IoError::message("export window: coordinates must lie within ±1e12"));
  const double width = w.max.x - w.min.x;
  const double height = w.max.y - w.min.y;
  // The smallest side grows with the coordinates, as doubles lose absolute precision far from the
  // origin. Near 1e6 a side must be at least 0.001, near the origin 1e-9.
  const double t = 1e-9 * std::max(m, 1.0);
  // A window with swapped corners has a negative side and is refused here too.
  if (!(width >= t && height >= t)) {
    return std::unexpected(IoError::message(fmt::format("export window: width and height must be positive (got {} x {})",
                                                        fmt_real(width), fmt_real(height))));
  }
  return {};
}

std::expected<std::string, IoError> write_framed(const doc::Drawing& drawing, std::string_view path,
                                                 const std::optional<geom::Bounds2>& window) {
  const std::string e = ext(path);
  // Templates are saved in drawing form.
  if (e == "dwt") return write_framed(drawing, std::string(path) + ".dwg", std::nullopt);
  // Only the picture kinds use the window; for DXF and DWG it is ignored, so a bad one is no error
  // there.
  if (window && (e == "png" || e == "svg" || e == "pdf")) {
    if (auto ok = check_window(*window); !ok) return std::unexpected(ok.error());
  }
  // A path without an extension goes to the file writer as well.
  if (e.empty() || e == "dxf" || e == "dwg") return write_with(drawing, path, SaveAs{});
  if (e == "svg") return svg::export_window(drawing, doc::Space::model(), window);
  if (e == "png") return png_framed(drawing, doc::Space::model(), kFramedPngWidth, kFramedPngHeight, window);
  if (e == "pdf") {
    PdfOptions o;
    o.compress = true;
    o.layers = true;
    o.window = window;
    // Kept in a local because the span passed below points at it during the call.
    const doc::Space model = doc::Space::model();
    return pdf::pdf_sheets(drawing, std::span<const doc::Space>(&model, 1), o);
  }
  return std::unexpected(IoError::unsupported(e));
}

namespace {

// The whole bytes handed to the sink in one piece; their count.
std::expected<std::uint64_t, IoError> hand_on(std::expected<std::string, IoError> bytes, const svg::Sink& sink) {
  // A failed export returns before the sink is called, so the sink receives nothing of it.
  if (!bytes) return std::unexpected(bytes.error());
  if (!sink(*bytes)) return std::unexpected(IoError::message("the file could not be written"));
  return bytes->size();
}

}  // namespace

std::expected<std::uint64_t, IoError> write_framed(const doc::Drawing& drawing, std::string_view path,
                                                   const std::optional<geom::Bounds2>& window, const svg::Sink& sink) {
  // The string form checks the window itself. The SVG path below bypasses that form and so repeats
  // the check.
  if (ext(path) != "svg") return hand_on(write_framed(drawing, path, window), sink);
  if (window) {
    if (auto ok = check_window(*window); !ok) return std::unexpected(ok.error());
  }
  return svg::export_window(drawing, doc::Space::model(), window, sink);
}

namespace {

// The chord tolerance of a picture of `px_per_unit` pixels per drawing
// unit: a quarter of a pixel, as the canvas draws. Curves flattened finer
// than the pixels cost their points many times over in the list and in
// Cairo's strokes (a plan's circles and arcs at a thousandth of a unit made
// a picture of 200,000 entities take ten seconds). Without a scale, the
// fixed fine one.
double picture_tolerance(double px_per_unit) {
  // At 2 pixels per unit this is 0.125 units. A scale of 0, which png_framed passes when it has no
  // estimate, divides to infinity and takes the fixed 0.001.
  const double t = 0.25 / px_per_unit;
  return std::isfinite(t) && t > 0 ? std::max(t, 1e-9) : 0.001;
}

// The space as the screen shows it (text and fills, no lineweights), built
// to the picture's tolerance.
std::expected<render::DisplayList, IoError> screen_list(const doc::Drawing& drawing, const doc::Space& space,
                                                        double tolerance) {
  render::BuildOptions bo;
  bo.array_budget = render::kExpandLimit;
  bo.tolerance = tolerance;
  bo.min_pattern = 0;
  bo.point_height = 0;
  bo.text = true;
  bo.fill = true;
  bo.lineweights = false;
  render::DisplayList list;
  render::build_space(list, drawing, space, bo, /*plot=*/false);
  if (auto ok = plotter::whole(list); !ok) return std::unexpected(ok.error());
  return list;
}

std::expected<std::string, IoError> screen_png(const render::DisplayList& list, const raster::View& view) {
  raster::RasterOptions ro;
  ro.min_width = 1;
  // Strokes every polyline at min_width, matching a list built without lineweights.
  ro.px_per_mm = 0;
  ro.background = {33, 40, 48};
  ro.anti_alias = true;
  auto png = raster::render_png(list, view, ro);
  if (!png) return std::unexpected(IoError::message("render failed"));
  return std::move(*png);
}

}  // namespace

std::expected<std::string, IoError> png_framed(const doc::Drawing& drawing, const doc::Space& space,
                                               std::uint32_t width, std::uint32_t height,
                                               const std::optional<geom::Bounds2>& window) {
  // A given window fills the picture without a margin, while a fit to extents leaves 5 percent.
  if (window) return png_at(drawing, space, raster::View::fit(*window, width, height, 0));
  // The picture fits the list's extents. The drawing's own, known before the
  // list, give its scale for the tolerance; where they are much wider
  // (texts' boxes are estimated there without their fonts) the list is built
  // again at the picture's own scale.
  const geom::Bounds2 guess = drawing.extents(space);
  // The 0 stands for no estimate: it selects the fixed tolerance and also rules out the second
  // build below.
  const double guessed = guess.is_valid() ? raster::View::fit(guess, width, height, 0.05).scale : 0;
  auto list = screen_list(drawing, space, picture_tolerance(guessed));
  if (!list) return std::unexpected(list.error());
  const raster::View view = raster::View::fit(list->extents, width, height, 0.05);
  // Up to twice the estimated scale, a quarter-pixel error grows to at most half a pixel and the
  // list is kept. At an estimate of 1 pixel per unit and a real scale of 3 it would be 0.75
  // pixels, so the list is rebuilt with a tolerance of about 0.083. The view stays the one fitted
  // to the first list.
  if (guessed > 0 && view.scale > 2 * guessed) {
    list = screen_list(drawing, space, picture_tolerance(view.scale));
    if (!list) return std::unexpected(list.error());
  }
  return screen_png(*list, view);
}

std::expected<std::string, IoError> png_at(const doc::Drawing& drawing, const doc::Space& space,
                                           const raster::View& view) {
  const auto list = screen_list(drawing, space, picture_tolerance(view.scale));
  if (!list) return std::unexpected(list.error());
  return screen_png(*list, view);
}

namespace plotter {

std::expected<void, IoError> whole(const render::DisplayList& list) {
  if (!list.truncated && list.omitted_copies == 0) return {};
  return std::unexpected(
      IoError::message("The plot would be incomplete: the drawing holds more than one plot can draw."));
}

geom::Vec2 box_mid(const geom::Bounds2& b) {
  if (!b.is_valid()) return {0, 0};
  // Adding half the size to the minimum avoids the overflow that summing two huge coordinates
  // could cause.
  return {b.min.x + (b.max.x - b.min.x) / 2, b.min.y + (b.max.y - b.min.y) / 2};
}

double fit_scale(const geom::Bounds2& region, const geom::Bounds2& area) {
  if (!region.is_valid()) return 1;
  const double aw = area.is_valid() ? area.max.x - area.min.x : 0;
  const double ah = area.is_valid() ? area.max.y - area.min.y : 0;
  // The tighter axis decides: a 100 by 50 region in a 277 by 190 area gives min(2.77, 3.8) = 2.77.
  // The tiny lower bound gives a flat region a huge ratio on its empty axis, so the other axis
  // sets the scale. An invalid area yields 0 and so falls back to 1.
  const double s = std::min(aw / std::max(region.max.x - region.min.x, 1e-12),
                            ah / std::max(region.max.y - region.min.y, 1e-12));
  return std::isfinite(s) && s > 0 ? s : 1;
}

std::expected<SheetAndPage, IoError> sheet(const doc::Drawing& drawing, const doc::Space& space,
                                           const PdfOptions& options,
                                           const std::optional<std::array<double, 4>>& margins) {
  auto page = pdf::page_for(drawing, space, options);
  if (!page) return std::unexpected(page.error());
  // Applies to model space only. A layout's margins arrive already written into the drawing copy
  // that plot makes.
  if (space.is_model() && margins) page->margins_mm = *margins;
  // Braced initialisers are evaluated left to right, so the sheet is computed from the page before
  // the page is moved from.
  return SheetAndPage{pdf::sheet_of_page(*page, render::paper::paper_unit_mm(drawing)), std::move(*page)};
}

namespace {

// The window an SVG plot of the space is framed by: the options' window in
// model space (none: the extents), the sheet of a layout.
std::expected<std::optional<geom::Bounds2>, IoError> svg_window(const doc::Drawing& drawing, const doc::Space& space,
                                                                const JsonValue& options) {
  const PdfOptions o = PdfOptions::from_json(options);
  if (space.is_model()) return ordered(o.window) ? o.window : std::nullopt;
  auto sp = sheet(drawing, space, o, std::nullopt);
  if (!sp) return std::unexpected(sp.error());
  return geom::Bounds2{{0, 0}, {sp->sheet.width, sp->sheet.height}};
}

// The drawing a plot of a layout draws with the options' margins, when
// they are given; none when the drawing itself is plotted.
std::optional<doc::Drawing> with_margins(const doc::Drawing& drawing, const doc::Space& space,
                                         const std::optional<std::array<double, 4>>& margins) {
  if (space.is_model() || !margins) return std::nullopt;
  std::optional<doc::Drawing> copy = drawing;
  // Found in the read-only list: walking the writable one would copy every
  // layout it passes.
  const auto& layouts = *drawing.layouts;
  const auto it = std::find_if(layouts.begin(), layouts.end(),
                               [&](const doc::Layout& l) { return ascii_iequals(l.name, space.layout()); });
  // When no layout has the name, the unchanged copy is returned and the later steps deal with the
  // unknown space.
  if (it != layouts.end()) {
    // The position found in the read-only list serves as the index into the writable one.
    copy->layouts.mut()[static_cast<std::size_t>(it - layouts.begin())].page_setup.margins_mm = *margins;
  }
  return copy;
}

// The options' "output", lowercase; "pdf" when it is not a string.
std::string output_of(const JsonValue& options) {
  const JsonObject* obj = options.if_object();
  const JsonValue* out = obj != nullptr ? obj->find("output") : nullptr;
  if (out == nullptr || out->if_string() == nullptr) return "pdf";
  return ascii_lowercase(*out->if_string());
}

}  // namespace

std::expected<std::string, IoError> svg(const doc::Drawing& drawing, const doc::Space& space,
                                        const JsonValue& options) {
  const auto window = svg_window(drawing, space, options);
  if (!window) return std::unexpected(window.error());
  return svg::export_window(drawing, space, *window);
}

std::expected<std::uint64_t, IoError> svg(const doc::Drawing& drawing, const doc::Space& space,
                                          const JsonValue& options, const svg::Sink& sink) {
  const auto window = svg_window(drawing, space, options);
  if (!window) return std::unexpected(window.error());
  return svg::export_window(drawing, space, *window, sink);
}

std::expected<std::string, IoError> plot(const doc::Drawing& drawing, const doc::Space& space,
                                         const JsonValue& options) {
  const auto margins = plotter::margins(options);
  // Margins take two routes: for a layout they go into this copy, for model space png_plot
  // receives them directly. The copy is a local, so the reference below stays valid until the plot
  // returns.
  const std::optional<doc::Drawing> copy = with_margins(drawing, space, margins);
  const doc::Drawing& d = copy ? *copy : drawing;
  const std::string kind = output_of(options);
  if (kind == "pdf") return pdf::plot(d, space, options);
  if (kind == "svg") return svg(d, space, options);
  if (kind == "png") return png_plot(d, space, options, margins);
  return std::unexpected(IoError::unsupported(kind));
}

std::expected<std::uint64_t, IoError> plot(const doc::Drawing& drawing, const doc::Space& space,
                                           const JsonValue& options, const svg::Sink& sink) {
  // Only SVG is streamed; other kinds, including unsupported ones, go through the string form and
  // reach the sink whole or as an error.
  if (output_of(options) != "svg") return hand_on(plot(drawing, space, options), sink);
  const std::optional<doc::Drawing> copy = with_margins(drawing, space, plotter::margins(options));
  return svg(copy ? *copy : drawing, space, options, sink);
}

}  // namespace plotter

}  // namespace kavrel::io
