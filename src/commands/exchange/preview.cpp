// PREVIEW: one sheet drawn as it comes out on paper into a PNG of a chosen
// width, white background, with the sheet's page setup (or a default one for
// model space). It builds and rasterises the display list itself rather than
// going through the plot hook or a plotter device.
//
// run_preview: target and page ─► paper, orientation ─► sheet in drawing
//            units ─► image size ─► display list ─► window ─► PNG
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/saturate.hpp"
#include "commands/exchange/exchange.hpp"
#include "commands/file/file.hpp"
#include "engine/session.hpp"
#include "io/plot/raster.hpp"
#include "render/paper.hpp"
#include "render/pen.hpp"
#include "render/space.hpp"

namespace kavrel::commands::exchange {

namespace {

constexpr std::string_view kPreviewId = "preview";
constexpr std::uint64_t kDefaultWidthPx = 1200;
constexpr std::uint64_t kMinSidePx = 16;
constexpr std::uint64_t kMaxSidePx = 4096;
constexpr double kMaxPaperMm = 100000;

double positive_or(double v, double fallback) { return std::isfinite(v) && v > 0 ? v : fallback; }

// A scale that is zero, negative, not finite or not a number is treated as absent rather than
// refused, and the callers then use 1.
std::optional<double> positive_scale(const JsonValue& params) {
  const JsonValue* s = params.find("scale");
  const auto v = s != nullptr ? s->as_f64() : std::nullopt;
  if (v && std::isfinite(*v) && *v > 0) return v;
  return std::nullopt;
}

}  // namespace

std::expected<JsonValue, EngineError> run_preview(Session& session, const JsonValue& params) {
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const JsonValue empty{JsonObject{}};
  // Parameters that are not an object count as empty. `p` may refer to `empty`, so that value has
  // to live as long as the function uses `p`.
  const JsonValue& p = params.is_object() ? params : empty;

  // Target and page setup.
  doc::Space space = session.space();
  if (const JsonValue* l = p.find("layout"); l != nullptr && l->if_string() != nullptr) {
    const std::string& text = *l->if_string();
    if (ascii_iequals(text, "model")) {
      space = doc::Space::model();
    } else {
      const auto it = std::find_if(d->layouts->begin(), d->layouts->end(),
                                   [&](const doc::Layout& x) { return ascii_iequals(x.name, text); });
      if (it == d->layouts->end()) return std::unexpected(commands::bad(kPreviewId, "no layout `" + text + "`"));
      // Takes the layout's stored name, so the reply shows its own spelling and not the one typed.
      space = doc::Space::paper(it->name);
    }
  }
  const bool model = space.is_model();
  const double unit = render::paper::paper_unit_mm(*d);
  doc::PageSetup page;
  if (model) {
    // Model space has no page setup of its own here: with one millimetre per drawing unit it
    // starts from A4, otherwise it keeps the PageSetup defaults.
    if (unit == 1) {
      const auto a4 = render::paper::paper_size("A4");
      page.paper = std::string(a4->name);
      page.width_mm = a4->width;
      page.height_mm = a4->height;
    }
  } else {
    for (const doc::Layout& l : *d->layouts) {
      if (ascii_iequals(l.name, space.layout())) {
        page = l.page_setup;
        break;
      }
    }
  }
  // Replaces the size but not the margins or orientation, which still come from the page setup. An
  // unknown name is an error, while a value that is not a string is ignored.
  if (const JsonValue* v = p.find("paper"); v != nullptr && v->if_string() != nullptr) {
    const auto size = render::paper::paper_size(*v->if_string());
    if (!size) return std::unexpected(commands::bad(kPreviewId, "unknown paper size `" + *v->if_string() + "`"));
    page.paper = std::string(size->name);
    page.width_mm = size->width;
    page.height_mm = size->height;
  }
  if (const JsonValue* v = p.find("landscape"); v != nullptr && v->if_bool() != nullptr) page.landscape = *v->if_bool();
  // Model space is fitted to the sheet unless told otherwise; a layout is shown at its own scale.
  const bool fit = commands::bool_or(p, "fit", model);
  const bool lineweights = commands::bool_or(p, "lineweights", model ? true : page.lineweights);
  const std::optional<double> scale = positive_scale(p);

  // The sheet in drawing units.
  const double wmm = std::min(positive_or(page.width_mm, 215.9), kMaxPaperMm);
  const double hmm = std::min(positive_or(page.height_mm, 279.4), kMaxPaperMm);
  // Orientation comes from the landscape flag alone, whichever side the page setup calls width.
  // Dividing by the millimetres per unit gives drawing units: 210 by 297 in landscape with a unit
  // of 25.4 makes W about 11.69 and H about 8.27.
  const double W = (page.landscape ? std::max(wmm, hmm) : std::min(wmm, hmm)) / unit;
  const double H = (page.landscape ? std::min(wmm, hmm) : std::max(wmm, hmm)) / unit;
  std::array<double, 4> m{};
  for (std::size_t i = 0; i < 4; ++i) {
    const double v = page.margins_mm[i];
    // Index 0 is taken off the left, 1 the bottom, 2 the right and 3 the top. Negative or
    // non-finite margins count as 0.
    m[i] = std::isfinite(v) && v >= 0 ? v / unit : 0;
  }
  geom::Bounds2 printable{{m[0], m[1]}, {W - m[2], H - m[3]}};
  // Margins that leave no room are dropped altogether, so the printable area always has a positive
  // size to fit into.
  if (!(W > m[0] + m[2]) || !(H > m[1] + m[3])) printable = geom::Bounds2{{0, 0}, {W, H}};
  const geom::Vec2 pw = printable.max - printable.min;
  const geom::Vec2 pc = (printable.min + printable.max) * 0.5;

  // Image size.
  std::uint64_t px = kDefaultWidthPx;
  if (const JsonValue* v = p.find("width"); v != nullptr && v->as_u64()) px = *v->as_u64();
  px = std::clamp(px, kMinSidePx, kMaxSidePx);
  // The height follows the sheet's proportions: 297 by 210 at 1200 pixels gives 848.48, cut to
  // 848. On very long sheets the limits break that ratio, and view.scale below makes up for it.
  const std::uint64_t py =
      std::clamp<std::uint64_t>(saturating_cast<std::uint64_t>(std::trunc(H * static_cast<double>(px) / W)),
                                kMinSidePx, kMaxSidePx);
  const double pxd = static_cast<double>(px);
  const double pyd = static_cast<double>(py);

  const auto fit_zoom = [&](const geom::Bounds2& b) {
    const geom::Vec2 size = b.max - b.min;
    // The smaller ratio lets both directions fit: a 380 by 277 drawing on a 190 by 277 area gives
    // 0.5. The tiny lower limits prevent division by zero when the drawing is a point or a
    // straight horizontal or vertical line.
    const double z = std::min(pw.x / std::max(size.x, 1e-12), pw.y / std::max(size.y, 1e-12));
    return std::isfinite(z) && z > 0 ? z : 1.0;
  };
  // A first estimate of the zoom, needed because the tolerance must be set before the list is
  // built. The final zoom uses the list's own extents, known only afterwards, so the two may
  // differ slightly.
  double z1 = scale.value_or(1.0);
  if (fit) {
    const geom::Bounds2 ext = d->extents(space);
    z1 = !ext.is_valid() ? 1.0 : fit_zoom(ext);
  }

  render::BuildOptions bo;
  // Half a pixel in drawing units. With W 297, 1200 pixels and a zoom of 1 there are about 4.04
  // pixels per unit, so the tolerance is about 0.124.
  bo.tolerance = 0.5 / ((pxd / W) * z1);
  if (!(std::isfinite(bo.tolerance) && bo.tolerance > 0)) bo.tolerance = 0.01;
  bo.min_pattern = 0;
  bo.point_height = 0;
  bo.text = true;
  bo.fill = true;
  bo.lineweights = lineweights;
  bo.block_cache = false;
  render::DisplayList list;
  render::build_space(list, *d, space, bo, /*plot=*/true);

  // The world window the sheet shows.
  geom::Vec2 lo;
  geom::Vec2 hi;
  double z = scale.value_or(1.0);
  // An unfitted layout has its sheet corner at the origin, and a larger scale shows less of it:
  // scale 2 covers half of W and H.
  if (!model && !fit) {
    lo = {0, 0};
    hi = {W / z, H / z};
  } else {
    geom::Vec2 c{0, 0};
    // Fitting overrides a given scale. If the list has no valid extents, the zoom stays 1 and the
    // origin is placed at the centre of the printable area.
    if (fit) z = 1;
    if (list.extents.is_valid()) {
      c = (list.extents.min + list.extents.max) * 0.5;
      if (fit) z = fit_zoom(list.extents);
    }
    // Puts the drawing's centre on the centre of the printable area, not of the paper. With a 100
    // by 80 sheet, pc (50, 40), c (10, 10) and z 2, the window runs from (-15, -10) to (35, 30).
    lo = c + (geom::Vec2{0, 0} - pc) / z;
    hi = c + (geom::Vec2{W, H} - pc) / z;
  }
  const geom::Vec2 a{std::min(lo.x, hi.x), std::min(lo.y, hi.y)};
  const geom::Vec2 b{std::max(lo.x, hi.x), std::max(lo.y, hi.y)};
  // Extreme coordinates or scales can overflow to infinity or NaN, and no usable view could be
  // made from such a window.
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) {
    return std::unexpected(commands::bad(kPreviewId, "the drawing is too large to preview at this scale"));
  }
  // Model space is stroked by its pens at the zoom the sheet shows it at.
  if (model) render::pen::apply(list, z * unit);

  raster::View view;
  view.cx = (a.x + b.x) / 2;
  view.cy = (a.y + b.y) / 2;
  // The smaller of the two scales keeps the whole window in the picture when rounding or the size
  // limits have changed its proportions.
  view.scale = std::min(pxd / std::max(b.x - a.x, 1e-9), pyd / std::max(b.y - a.y, 1e-9));
  if (!(std::isfinite(view.scale) && view.scale > 0)) view.scale = 1;
  view.width = static_cast<std::uint32_t>(px);
  view.height = static_cast<std::uint32_t>(py);
  raster::RasterOptions ro;
  ro.min_width = 1;
  const double per_mm = (pxd / W) / unit;
  // Pixels per drawing unit divided by millimetres per unit. For 1200 pixels over 11.69 units of
  // 25.4 mm this is about 4.04; zero is passed when lineweights are off.
  ro.px_per_mm = lineweights && std::isfinite(per_mm) ? static_cast<float>(per_mm) : 0.0f;
  ro.background = {255, 255, 255};
  ro.anti_alias = true;
  const auto png = raster::render_png(list, view, ro);
  if (!png) return std::unexpected(commands::bad(kPreviewId, "rendering the preview failed"));

  JsonObject o;
  o.set("data", JsonValue(commands::file::base64_encode(
                    std::span(reinterpret_cast<const std::uint8_t*>(png->data()), png->size()))));
  // Height and width are the clamped sizes actually drawn, which can differ from the width asked
  // for.
  o.set("height", JsonValue(py));
  o.set("landscape", JsonValue(page.landscape));
  o.set("layout", JsonValue(model ? std::string("Model") : space.layout()));
  o.set("paper", JsonValue(page.paper));
  o.set("width", JsonValue(px));
  return JsonValue(std::move(o));
}

}  // namespace kavrel::commands::exchange
