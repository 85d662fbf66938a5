// PDF options and sheets: the plot options read from JSON, the spaces that
// become pages, each page's paper, printable area, scale and placement, its
// display list built for plotting, its layers and its hyperlink areas.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/plot_style.hpp"
#include "io/plot/pdf.hpp"
#include "io/plot/plotter.hpp"
#include "render/paper.hpp"
#include "render/pen.hpp"
#include "render/space.hpp"

namespace kavrel::io {

namespace {

// A null pointer and a value of another type both give nothing. The result of `find` can thus be
// passed straight in, and a mistyped option behaves like a missing one; the next two helpers work
// the same way.
std::optional<double> number_of(const JsonValue* v) {
  if (v == nullptr) return std::nullopt;
  const JsonNumber* n = v->if_number();
  if (n == nullptr) return std::nullopt;
  return n->as_f64();
}

std::optional<bool> bool_of(const JsonValue* v) {
  if (v == nullptr || v->if_bool() == nullptr) return std::nullopt;
  return *v->if_bool();
}

std::optional<std::string> string_of(const JsonValue* v) {
  if (v == nullptr || v->if_string() == nullptr) return std::nullopt;
  return *v->if_string();
}

// Needs both a handle and a URL that is not blank after trimming; anything else drops the link
// without an error.
std::optional<PdfLink> link_of(const JsonValue& v) {
  const JsonObject* o = v.if_object();
  if (o == nullptr) return std::nullopt;
  const JsonValue* h = o->find("handle");
  const JsonValue* u = o->find("url");
  if (h == nullptr || u == nullptr || u->if_string() == nullptr) return std::nullopt;
  PdfLink link;
  // A string handle is read as hexadecimal and a number as a plain integer, so "1F" and 31 name
  // the same entity.
  if (const std::string* s = h->if_string()) {
    const auto parsed = doc::Handle::parse_hex(*s);
    if (!parsed) return std::nullopt;
    link.handle = parsed->value;
  } else if (const JsonNumber* n = h->if_number(); n != nullptr && n->is_integer() && n->as_u64()) {
    link.handle = *n->as_u64();
  } else {
    return std::nullopt;
  }
  link.url = std::string(trim_white_space(*u->if_string()));
  if (link.url.empty()) return std::nullopt;
  return link;
}

// Steps over whole code points, so the cut never falls inside a multi-byte character: one
// character of "éa" keeps two bytes. A shorter string is returned whole.
std::string first_chars(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t k = 0; k < n && pos < s.size(); ++k) (void)utf8_next(s, pos);
  return std::string(s.substr(0, pos));
}

// Matches names without regard to ASCII case. The pointer refers into the drawing's own list and
// lasts only as long as that list is unchanged.
const doc::Layout* find_layout(const doc::Drawing& drawing, std::string_view name) {
  for (const doc::Layout& l : *drawing.layouts) {
    if (ascii_iequals(l.name, name)) return &l;
  }
  return nullptr;
}

}  // namespace

// Reading never fails: a missing or unusable value leaves the default or an empty optional. Empty
// optionals matter, because `page_for` and `sheet` then choose by layout or model space.
PdfOptions PdfOptions::from_json(const JsonValue& json) {
  PdfOptions o;
  const JsonObject* obj = json.if_object();
  if (obj == nullptr) return o;
  const auto w = number_of(obj->find("width"));
  const auto h = number_of(obj->find("height"));
  if (w && h && std::isfinite(*w) && std::isfinite(*h) && *w > 0 && *h > 0) o.size = {*w, *h};
  if (const auto t = string_of(obj->find("text"))) o.text_as_geometry = ascii_iequals(*t, "geometry");
  o.layers = bool_of(obj->find("layers")).value_or(true);
  o.offLayers = bool_of(obj->find("offLayers")).value_or(false);
  if (const JsonValue* links = obj->find("links"); links != nullptr && links->if_array() != nullptr) {
    const JsonArray& a = *links->if_array();
    // The limit counts the entries looked at, not the links kept, so unusable entries use it up
    // too.
    for (std::size_t i = 0; i < a.size() && i < 10'000; ++i) {
      if (auto link = link_of(a[i])) o.links.push_back(std::move(*link));
    }
  }
  if (const auto t = string_of(obj->find("plotStyleTable"))) o.plotStyleTable = first_chars(*t, 260);
  o.paper = string_of(obj->find("paper"));
  o.landscape = bool_of(obj->find("landscape"));
  o.fit = bool_of(obj->find("fit"));
  if (const auto s = number_of(obj->find("scale")); s && std::isfinite(*s) && *s > 0) o.scale = *s;
  o.lineweights = bool_of(obj->find("lineweights"));
  o.compress = bool_of(obj->find("compress")).value_or(true);
  o.title = string_of(obj->find("title")).value_or("");
  if (const JsonValue* win = obj->find("window"); win != nullptr && win->if_array() != nullptr) {
    const JsonArray& a = *win->if_array();
    double c[4] = {};
    // The window must be exactly two corners of two finite numbers. The first bad part clears
    // `ok`, which ends both loops and drops the whole window.
    bool ok = a.size() == 2;
    for (std::size_t i = 0; ok && i < 2; ++i) {
      const JsonArray* corner = a[i].if_array();
      ok = corner != nullptr && corner->size() == 2;
      for (std::size_t k = 0; ok && k < 2; ++k) {
        const auto v = number_of(&(*corner)[k]);
        ok = v && std::isfinite(*v);
        if (ok) c[i * 2 + k] = *v;
      }
    }
    if (ok) {
      // Corners may come in any order: [[10,8],[2,5]] becomes min (2,5) and max (10,8). A window
      // without width or height is then ignored.
      const geom::Bounds2 b{{std::min(c[0], c[2]), std::min(c[1], c[3])}, {std::max(c[0], c[2]), std::max(c[1], c[3])}};
      if (b.max.x > b.min.x && b.max.y > b.min.y) o.window = b;
    }
  }
  return o;
}

namespace pdf {

// Settles the page in layers, later ones winning: the layout's setup or the model default, then a
// named paper, then an explicit size, then orientation and style table. An unknown layout or paper
// name is an error.
std::expected<doc::PageSetup, IoError> page_for(const doc::Drawing& drawing, const doc::Space& space,
                                                const PdfOptions& options) {
  doc::PageSetup page;
  if (!space.is_model()) {
    const doc::Layout* l = find_layout(drawing, space.layout());
    if (l == nullptr) return std::unexpected(IoError::message(fmt::format("no layout `{}`", space.layout())));
    // Model space has no layout to copy from. It keeps the default page setup unless one paper
    // unit is a millimetre, in which case it starts from A4.
    page = l->page_setup;
  } else if (render::paper::paper_unit_mm(drawing) == 1.0) {
    if (const auto a4 = render::paper::paper_size("A4")) {
      page.paper = std::string(a4->name);
      page.width_mm = a4->width;
      page.height_mm = a4->height;
    }
  }
  if (options.paper) {
    const auto p = render::paper::paper_size(*options.paper);
    if (!p) return std::unexpected(IoError::message(fmt::format("unknown paper size `{}`", *options.paper)));
    page.paper = std::string(p->name);
    page.width_mm = p->width;
    page.height_mm = p->height;
  }
  if (options.size) {
    const auto [w, h] = *options.size;
    page.paper = fmt::format("User ({:.2f} x {:.2f} MM)", w, h);
    page.width_mm = std::min(w, 5080.0);
    page.height_mm = std::min(h, 5080.0);
  }
  if (options.landscape) page.landscape = *options.landscape;
  if (options.plotStyleTable) page.plot_style_table = *options.plotStyleTable;
  // Applies to every source of the size, including the layout's own setup, so later steps get
  // sides between 1 and 5080 mm.
  page.width_mm = std::clamp(page.width_mm, 1.0, 5080.0);
  page.height_mm = std::clamp(page.height_mm, 1.0, 5080.0);
  return page;
}

// Converts a page setup from millimetres to paper units, `u` being the millimetres in one unit. A
// 297 x 210 landscape page with u = 25.4 becomes about 11.69 x 8.27.
render::Sheet sheet_of_page(const doc::PageSetup& ps, double u) {
  const auto positive_or = [](double v, double def) { return std::isfinite(v) && v > 0 ? v : def; };
  const auto margin = [u](double v) { return (std::isfinite(v) && v >= 0 ? v : 0.0) / u; };
  const double w = std::min(positive_or(ps.width_mm, 215.9), 100000.0);
  const double h = std::min(positive_or(ps.height_mm, 279.4), 100000.0);
  render::Sheet s;
  // Orientation alone decides which side is the width, so 210 x 297 and 297 x 210 give the same
  // sheet.
  s.width = (ps.landscape ? std::max(w, h) : std::min(w, h)) / u;
  s.height = (ps.landscape ? std::min(w, h) : std::max(w, h)) / u;
  const double left = margin(ps.margins_mm[0]);
  const double bottom = margin(ps.margins_mm[1]);
  const double right = margin(ps.margins_mm[2]);
  const double top = margin(ps.margins_mm[3]);
  // Margins that leave no room between them are dropped altogether, and the whole sheet becomes
  // printable, so the printable box always has a positive size.
  if (s.width > left + right && s.height > bottom + top) {
    s.printable = {{left, bottom}, {s.width - right, s.height - top}};
  } else {
    s.printable = {{0, 0}, {s.width, s.height}};
  }
  s.unit_mm = u;
  return s;
}

// An unknown table name gives a null pointer, not an error, and the sheet is then built without
// plot styles.
std::shared_ptr<const doc::PlotStyleTable> plot_styles_for(const doc::Drawing& drawing, std::string_view name) {
  auto t = doc::plotstyle::plot_style_table(*drawing.plot_style_tables, name);
  if (!t) return nullptr;
  return std::make_shared<const doc::PlotStyleTable>(std::move(*t));
}

// Builds one page in a fixed order: paper first, then a provisional scale for the curve tolerance,
// then the display list, then the final scale and placement, and last the layers and links, which
// read the finished list.
std::expected<SheetPage, IoError> sheet(const doc::Drawing& drawing, const doc::Space& space,
                                        const PdfOptions& options) {
  auto page = page_for(drawing, space, options);
  if (!page) return std::unexpected(page.error());
  const double u = render::paper::paper_unit_mm(drawing);
  const render::Sheet sh = sheet_of_page(*page, u);
  const bool model = space.is_model();
  const bool lineweights = options.lineweights.value_or(model ? true : page->lineweights);
  const double s = options.scale.value_or(1.0);
  const bool use_window = model && options.window.has_value();
  geom::Bounds2 region = use_window ? *options.window : drawing.extents(space);
  const bool fit = options.fit.value_or(model);
  // This scale only serves the tolerance, which must be known before the list is built. The final
  // one is worked out afterwards from what the list really covers.
  const double s0 = fit ? plotter::fit_scale(region, sh.printable) : s;

  render::BuildOptions bo;
  // Allows 0.05 mm of curve error on paper, expressed in drawing units. With u = 1 and a scale of
  // 0.01 that is 5 drawing units. The floor avoids a division by zero.
  const double tol = (0.05 / u) / std::max(s0, 1e-300);
  bo.tolerance = std::isfinite(tol) && tol > 0 ? tol : 0.001;
  bo.min_pattern = 0;
  bo.point_height = use_window ? options.window->max.y - options.window->min.y : 0;
  bo.plot_styles = plot_styles_for(drawing, page->plot_style_table);
  bo.text = true;
  bo.fill = true;
  bo.lineweights = lineweights;
  bo.block_cache = false;
  bo.array_budget = render::kExpandLimit;
  // Glyphs are written as font text or outline curves, never as triangles.
  bo.glyph_records = true;

  SheetPage out;
  render::build_space(out.list, drawing, space, bo, /*plot=*/true);
  if (auto ok = plotter::whole(out.list); !ok) return std::unexpected(ok.error());
  // Without a window, the extents of the built list replace the earlier estimate, so fit and
  // centring follow what is drawn.
  region = use_window ? *options.window : out.list.extents;
  out.scale = fit ? plotter::fit_scale(region, sh.printable) : s;
  // A layout's list comes stroked in its own millimetres; model space is
  // stroked here, once the plot scale is known.
  if (model) render::pen::apply(out.list, out.scale * u);
  geom::Bounds2 clip = sh.printable;
  // Fitted pages and model space put the middle of the region on the middle of the printable area
  // and clip to that area. A layout that is not fitted keeps its own sheet coordinates and clips
  // to the full sheet.
  if (fit || model) {
    out.center = plotter::box_mid(region);
    out.paper_center = plotter::box_mid(sh.printable);
  } else {
    clip = {{0, 0}, {sh.width, sh.height}};
  }
  // PDF points per paper unit, at 72 points to the inch: 72 when the unit is an inch (u = 25.4),
  // about 2.83 when it is a millimetre.
  const double k = u * 72.0 / 25.4;
  out.points_per_unit = k;
  out.width_pt = sh.width * k;
  out.height_pt = sh.height * k;
  out.clip = {clip.min * k, clip.max * k};

  const std::size_t layer_count = drawing.layers->size();
  if (options.layers) {
    std::vector<bool> seen(layer_count);
    // Lists each layer the page uses once, in order of first use, up to 4096. Ids past the layer
    // table are skipped before they could index `seen`.
    for (const std::uint32_t L : out.list.layer_ids) {
      if (out.layers.size() >= 4096) break;
      if (L >= layer_count || seen[L]) continue;
      seen[L] = true;
      out.layers.push_back(L);
    }
  }
  if (!options.links.empty()) {
    std::map<std::uint64_t, geom::Bounds2> boxes;
    // Links that share a handle share one box here, yet the loop over `options.links` below still
    // gives each of them its own area.
    for (const PdfLink& l : options.links) boxes.emplace(l.handle, geom::Bounds2{});
    for (const render::DPrim& p : out.list.prims) {
      // Construction lines and rays run on without end, so they have no box that could serve as a
      // link area.
      if (p.kind == render::PrimKind::XLine || p.kind == render::PrimKind::Ray) continue;
      const auto it = boxes.find(p.owner);
      if (it == boxes.end()) continue;
      // Runs after scale and centres are set, because the boxes must be in page points to be
      // compared with `out.clip`.
      for (const geom::Vec2& v : out.list.vertices(p)) it->second.extend(out.map(v));
    }
    for (const PdfLink& l : options.links) {
      const geom::Bounds2& b = boxes[l.handle];
      // The box stays invalid when nothing on this page belongs to the handle, and the link is
      // then left off this page.
      if (!b.is_valid()) continue;
      // Two points of padding give thin shapes a usable area: a line from (100,200) to (300,200)
      // becomes 98,198 to 302,202. The area is then cut to the clip box and dropped if nothing
      // remains.
      const double x0 = std::max(b.min.x - 2, out.clip.min.x);
      const double y0 = std::max(b.min.y - 2, out.clip.min.y);
      const double x1 = std::min(b.max.x + 2, out.clip.max.x);
      const double y1 = std::min(b.max.y + 2, out.clip.max.y);
      if (x1 > x0 && y1 > y0) out.links.push_back({x0, y0, x1, y1, l.url});
    }
  }
  out.name = model ? "Model" : space.layout();
  return out;
}

// Builds all pages before collecting fonts, so that a face used on several sheets is subset once
// with the glyphs of all of them. The first sheet that fails ends the plot with its error.
std::expected<std::string, IoError> pdf_sheets(const doc::Drawing& drawing, std::span<const doc::Space> spaces,
                                               const PdfOptions& options) {
  if (spaces.empty()) return std::unexpected(IoError::message("there are no sheets to plot"));
  if (spaces.size() > 256) return std::unexpected(IoError::message("at most 256 sheets fit in one PDF"));
  std::optional<doc::Drawing> shown;
  if (options.layers && options.offLayers) {
    const auto& ls = *drawing.layers;
    // The drawing is copied only if some layer is off but not frozen. Otherwise the copy would
    // change nothing.
    if (std::any_of(ls.begin(), ls.end(), [](const doc::Layer& l) { return !l.on && !l.frozen; })) {
      shown = drawing;
      for (doc::Layer& l : shown->layers.mut()) {
        if (!l.frozen) l.on = true;
      }
    }
  }
  // Pages are built from the copy if there is one, while `assemble` gets the caller's drawing.
  // Layer indices fit both, since only the `on` flags differ.
  const doc::Drawing& source = shown ? *shown : drawing;
  std::vector<SheetPage> pages;
  pages.reserve(spaces.size());
  for (const doc::Space& space : spaces) {
    auto page = sheet(source, space, options);
    if (!page) return std::unexpected(page.error());
    pages.push_back(std::move(*page));
  }
  // `front()` is valid because an empty list of spaces was refused above and each space has added
  // a page.
  const std::string title = options.title.empty() ? pages.front().name : options.title;
  // With text as geometry the set stays empty, so `font_of` finds no font for any text.
  const Fonts fonts = options.text_as_geometry ? Fonts{} : Fonts::collect(pages);
  return assemble(drawing, pages, fonts, options.compress, title);
}

// Chooses the spaces from `layouts`: the given space when the key is absent, all sheets for the
// string "all", otherwise the named ones in list order. A repeated name gives a repeated page, and
// an empty list ends in the error from `pdf_sheets`.
std::expected<std::string, IoError> plot(const doc::Drawing& drawing, const doc::Space& space,
                                         const JsonValue& json) {
  const PdfOptions options = PdfOptions::from_json(json);
  const JsonObject* obj = json.if_object();
  const JsonValue* layouts = obj != nullptr ? obj->find("layouts") : nullptr;
  if (layouts == nullptr) return pdf_sheets(drawing, std::span<const doc::Space>(&space, 1), options);
  const IoError not_list = IoError::message("`layouts` must be a list of layout names");
  std::vector<doc::Space> spaces;
  if (const std::string* s = layouts->if_string()) {
    if (!ascii_iequals(*s, "all")) return std::unexpected(not_list);
    // Under "all", an empty model space adds no page.
    if (drawing.model->size() > 0) spaces.push_back(doc::Space::model());
    std::vector<const doc::Layout*> order;
    for (const doc::Layout& l : *drawing.layouts) order.push_back(&l);
    // Sorting pointers leaves the drawing's own list alone, and the stable sort keeps layouts with
    // equal tab order in the drawing's order.
    std::stable_sort(order.begin(), order.end(),
                     [](const doc::Layout* a, const doc::Layout* b) { return a->tab_order < b->tab_order; });
    for (const doc::Layout* l : order) spaces.push_back(doc::Space::paper(l->name));
    return pdf_sheets(drawing, spaces, options);
  }
  const JsonArray* list = layouts->if_array();
  if (list == nullptr) return std::unexpected(not_list);
  // Refuses an overlong list before any name is looked up. The "all" branch relies on the same
  // check in `pdf_sheets`.
  if (list->size() > 256) return std::unexpected(IoError::message("at most 256 sheets fit in one PDF"));
  for (const JsonValue& v : *list) {
    const std::string* name = v.if_string();
    if (name == nullptr) return std::unexpected(not_list);
    // Tested before the layouts, so "model" in any case means model space even if a layout has
    // that name.
    if (ascii_iequals(*name, "model")) {
      spaces.push_back(doc::Space::model());
      continue;
    }
    const doc::Layout* l = find_layout(drawing, *name);
    if (l == nullptr) return std::unexpected(IoError::message(fmt::format("no layout `{}`", *name)));
    // Takes the layout's own spelling, not the caller's, because the name becomes the page name
    // and possibly the document title.
    spaces.push_back(doc::Space::paper(l->name));
  }
  return pdf_sheets(drawing, spaces, options);
}

}  // namespace pdf

}  // namespace kavrel::io
