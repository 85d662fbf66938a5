// Helices, wipeouts and paper-space viewports, with the overall viewport of
// the sheet that goes before a layout's first viewport.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/hatch.hpp"
#include "doc/helix.hpp"
#include "doc/helix_ops.hpp"
#include "doc/layout.hpp"
#include "doc/shapes.hpp"
#include "io/dxf_raw.hpp"
#include "io/dxf_write/parts.hpp"
#include "render/paper.hpp"

namespace kavrel::io::dxf_write {

void plan_viewports(const doc::Drawing& d, Ctx& ctx) {
  for (const doc::Layout& l : *d.layouts) {
    const doc::Entity* first = nullptr;
    bool has_overall = false;
    for (const doc::EntityRef& e : l.entities.iter()) {
      const auto* vp = e->kind.get_if<doc::Viewport>();
      if (!vp) continue;
      if (!first) first = &*e;
      has_overall |= vp->id == 1;
    }
    if (!first || has_overall) continue;
    geom::Vec2 size{12, 9};
    if (const auto sheet = render::paper::sheet(d, l.name)) size = {sheet->width, sheet->height};
    ctx.overall_viewports.emplace(first->handle.value, size);
  }
}

void helix(W& w, const doc::Entity& e, const doc::Helix& h, std::string_view owner, bool paper) {
  common(w, "HELIX", e, owner, paper);
  w.s(100, "AcDbSpline");
  const auto hs = doc::spline3_cached(h);
  const geom::Spline& s = hs->spline;
  const std::size_t n = std::min(s.control.size(), hs->elevations.size());
  w.i(70, 0);
  w.i(71, static_cast<std::int64_t>(s.degree));
  w.i(72, static_cast<std::int64_t>(s.knots.size()));
  w.i(73, static_cast<std::int64_t>(n));
  w.i(74, 0);
  w.f(42, 1e-10);
  w.f(43, 1e-10);
  for (const double k : s.knots) w.f(40, k);
  for (std::size_t i = 0; i < n; ++i) w.p(10, {s.control[i].x, s.control[i].y, hs->elevations[i]});
  w.s(100, "AcDbHelix");
  w.i(90, 29);
  w.i(91, 63);
  w.p(10, h.center);
  w.p(11, {h.center.x + h.base_radius * std::cos(h.start_angle), h.center.y + h.base_radius * std::sin(h.start_angle),
           h.center.z});
  w.p(12, {0, 0, 1});
  w.f(40, h.base_radius);
  w.f(41, h.turns);
  const double pitch = h.turns > 0 ? h.height / h.turns : 0.0;
  w.f(42, std::isfinite(pitch) ? pitch : 0.0);
  w.i(290, h.ccw ? 1 : 0);
  w.i(280, static_cast<std::int64_t>(h.constrain));
}

void wipeout(W& w, const doc::Entity& e, const doc::Wipeout& wo, std::string_view owner, bool paper) {
  common(w, "WIPEOUT", e, owner, paper);
  w.s(100, "AcDbWipeout");
  double x0 = std::numeric_limits<double>::infinity();
  double y0 = x0;
  double x1 = -x0;
  double y1 = -x0;
  for (const geom::Vec2& p : wo.boundary) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  if (!(x0 <= x1)) x0 = y0 = x1 = y1 = 0;
  const double wd = x1 - x0 > 0 ? x1 - x0 : 1;
  const double ht = y1 - y0 > 0 ? y1 - y0 : 1;
  w.i(90, 0);
  w.p(10, {x0, y0, 0});
  w.p(11, {wd, 0, 0});
  w.p(12, {0, ht, 0});
  w.f(13, 1.0);
  w.f(23, 1.0);
  w.i(70, 7);
  w.i(280, 1);
  w.i(281, 50);
  w.i(282, 50);
  w.i(283, 0);
  w.i(71, 2);
  std::vector<geom::Vec2> pts = wo.boundary;
  if (!pts.empty() && (pts.back().x != pts.front().x || pts.back().y != pts.front().y)) pts.push_back(pts.front());
  w.i(91, static_cast<std::int64_t>(pts.size()));
  for (const geom::Vec2& p : pts) {
    w.f(14, (p.x - x0) / wd - 0.5);
    w.f(24, 0.5 - (p.y - y0) / ht);
  }
}

void viewport(W& w, const doc::Entity& e, const doc::Viewport& vp, std::string_view owner, bool paper, const Ctx& ctx) {
  if (const auto it = ctx.overall_viewports.find(e.handle.value); it != ctx.overall_viewports.end()) {
    // The sheet itself, which other programs expect as viewport 1.
    const double sw = it->second.x;
    const double sh = it->second.y;
    w.s(0, "VIEWPORT");
    w.s(5, w.take());
    w.s(330, std::string(owner));
    w.s(100, "AcDbEntity");
    w.i(67, 1);
    w.s(8, "0");
    w.s(100, "AcDbViewport");
    w.p(10, {sw / 2, sh / 2, 0});
    w.f(40, sw);
    w.f(41, sh);
    w.i(68, 1);
    w.i(69, 1);
    w.p2(12, sw / 2, sh / 2);
    w.f(45, sh);
    w.i(90, 32768);
    w.s(1001, "KAVREL");
    w.s(1000, "PAPERVIEW");
  }
  common(w, "VIEWPORT", e, owner, paper);
  w.s(100, "AcDbViewport");
  w.p(10, vp.center);
  w.f(40, vp.width);
  w.f(41, vp.height);
  w.i(68, vp.on ? (vp.id == 0 ? 1 : std::min<std::int64_t>(vp.id, 32767)) : 0);
  w.i(69, vp.id);
  w.p2(12, vp.view_center.x, vp.view_center.y);
  w.f(45, vp.view_height);
  const bool clipped = vp.clip && *vp.clip != e.handle && ctx.drawing && ctx.drawing->entity(*vp.clip);
  w.i(90, 32768 + (vp.locked ? 16384 : 0) + (clipped ? 65536 : 0) + (vp.on ? 0 : 131072));
  if (clipped) w.s(340, vp.clip->hex());
  // Other programs know the frozen layers only by these handles; the
  // program's own list below keeps the names, also of layers a file lacks.
  for (const std::string& n : vp.frozen_layers) {
    if (std::string h = Ctx::find(ctx.layers, n); !h.empty()) w.s(331, h);
  }
  if (vp.frozen_layers.empty() && vp.layer_colors.empty()) return;
  w.s(1001, "KAVREL");
  if (!vp.frozen_layers.empty()) {
    w.s(1000, "VPFROZEN");
    w.s(1002, "{");
    for (const std::string& n : vp.frozen_layers) w.s(1000, n);
    w.s(1002, "}");
  }
  if (!vp.layer_colors.empty()) {
    w.s(1000, "VPCOLORS");
    w.s(1002, "{");
    for (const auto& [layer, color] : vp.layer_colors) {
      w.s(1000, layer);
      w.s(1000, color.name());
    }
    w.s(1002, "}");
  }
}

namespace {

// A colour as a raw 420 value (the kind in the top byte); none for the
// kinds a layer colour cannot take.
std::optional<std::int64_t> raw_layer_color(const doc::Color& c) {
  std::uint32_t u = 0;
  switch (c.kind()) {
    case doc::Color::Kind::Index:
      if (c.index() == 0) return std::nullopt;
      u = 0xC3000000u | c.index();
      break;
    case doc::Color::Kind::True: {
      const auto rgb = c.rgb();
      u = 0xC2000000u | (std::uint32_t{rgb.r} << 16) | (std::uint32_t{rgb.g} << 8) | std::uint32_t{rgb.b};
      break;
    }
    case doc::Color::Kind::ByLayer:
    case doc::Color::Kind::ByBlock:
      return std::nullopt;
  }
  return static_cast<std::int64_t>(static_cast<std::int32_t>(u));
}

const doc::ForeignObject* kept_object(const doc::Foreign& f, doc::Handle h) {
  for (const doc::ForeignObject& o : f.objects) {
    if (o.handle == h) return &o;
  }
  return nullptr;
}

// The layer's other per-viewport overrides from the file read: the XRECORDs
// its kept extension dictionary names under "ADSK_XREC_LAYER_..." (the
// colours are the viewports' own and never kept). A dictionary that holds
// anything else stays whole and alone.
std::vector<LayerColorPlan::Kept> kept_overrides(const doc::Drawing& d, std::string_view layer) {
  const doc::Foreign& f = *d.foreign;
  if (f.objects.empty()) return {};
  const auto x = f.record_extras.find({"LAYER", ascii_uppercase(trim_white_space(layer))});
  if (x == f.record_extras.end() || !x->second.xdict) return {};
  const doc::ForeignObject* dict = kept_object(f, *x->second.xdict);
  if (!dict || !ascii_iequals(dict->dxf_type, "DICTIONARY")) return {};
  std::vector<LayerColorPlan::Kept> out;
  const auto& t = dict->tags;
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i].code != 3 || (t[i + 1].code != 350 && t[i + 1].code != 360)) continue;
    const std::string name(trim_white_space(t[i].value));
    const auto h = doc::Handle::parse_hex(trim_white_space(t[i + 1].value));
    const doc::ForeignObject* rec = h ? kept_object(f, *h) : nullptr;
    if (!ascii_uppercase(name).starts_with("ADSK_XREC_LAYER_") || !rec || !ascii_iequals(rec->dxf_type, "XRECORD")) {
      return {};
    }
    out.push_back({name, {}, rec});
    ++i;
  }
  return out;
}

bool handle_code(std::int32_t c) { return (c >= 320 && c <= 369) || (c >= 390 && c <= 399) || c == 1005; }

// A handle of the file read as written: a linetype or other named record by
// its name, an entity as it is while it still exists; else none.
std::string written_handle(const doc::Drawing& d, const Ctx& ctx, std::string_view text) {
  const auto h = doc::Handle::parse_hex(trim_white_space(text));
  if (!h || h->value == 0) return {};
  if (const auto ref = d.foreign->named_refs.find(*h); ref != d.foreign->named_refs.end()) {
    if (ref->second.first == "LTYPE") return Ctx::find(ctx.linetypes, ref->second.second);
    if (ref->second.first == "LAYER") return Ctx::find(ctx.layers, ref->second.second);
    return {};
  }
  return d.entity(*h) ? h->hex() : std::string();
}

}  // namespace

LayerColorPlan plan_layer_colors(W& w, const doc::Drawing& d) {
  LayerColorPlan plan;
  std::map<std::string, std::vector<std::pair<std::string, std::int64_t>>> found;
  for (const doc::Layout& l : *d.layouts) {
    for (const doc::EntityRef& e : l.entities.iter()) {
      const auto* vp = e->kind.get_if<doc::Viewport>();
      // A viewport without a handle takes one only as it is written.
      if (!vp || e->handle.value == 0) continue;
      for (const auto& [layer, color] : vp->layer_colors) {
        if (const auto raw = raw_layer_color(color)) found[ascii_uppercase(layer)].emplace_back(e->handle.hex(), *raw);
      }
    }
  }
  if (found.empty()) return plan;
  for (const doc::Layer& l : *d.layers) {
    if (l.name.empty()) continue;
    const auto it = found.find(ascii_uppercase(l.name));
    if (it == found.end() || plan.layers.contains(it->first)) continue;
    LayerColorPlan::Entry entry;
    entry.dict = w.take();
    entry.xrecord = w.take();
    entry.colors = std::move(it->second);
    // The layer's record takes this dictionary, so the one kept from the
    // file is not written: its other overrides move here.
    entry.kept = kept_overrides(d, l.name);
    for (LayerColorPlan::Kept& k : entry.kept) k.handle = w.take();
    plan.layers.emplace(it->first, std::move(entry));
  }
  return plan;
}

void layer_color_xdict(W& w, std::size_t start, const LayerColorPlan& plan, std::string_view layer) {
  if (plan.layers.empty()) return;
  const auto it = plan.layers.find(ascii_uppercase(layer));
  if (it == plan.layers.end()) return;
  // The group follows the record's handle (0, 5).
  W group(0);
  group.group("ACAD_XDICTIONARY", 360, it->second.dict);
  w.out.insert(w.out.begin() + static_cast<std::ptrdiff_t>(start + 2), group.out.begin(), group.out.end());
}

namespace {

// A kept XRECORD of per-viewport overrides under its new handle and owner:
// its data as read, each handle as written; a viewport that no longer
// exists takes its override with it.
void kept_xrecord(W& w, const LayerColorPlan::Kept& k, const std::string& owner, const Ctx& ctx) {
  const auto& t = k.xrecord->tags;
  std::size_t i = 0;
  while (i < t.size() && !(t[i].code == 100 && trim_white_space(t[i].value) == "AcDbXrecord")) ++i;
  if (i == t.size() || !ctx.drawing) return;
  w.s(0, "XRECORD");
  w.s(5, k.handle);
  w.s(330, owner);
  w.s(100, "AcDbXrecord");
  for (++i; i < t.size(); ++i) {
    if (t[i].code == 102 && !trim_white_space(t[i].value).starts_with("{")) continue;
    if (t[i].code == 102) {
      // One override: its viewport (335) and value, dropped whole when a
      // handle in it no longer names anything written.
      std::vector<dxf::Tag> group{dxf_raw::tag(t[i])};
      bool whole = true;
      std::size_t j = i + 1;
      for (; j < t.size() && t[j].code != 102; ++j) {
        if (!handle_code(t[j].code)) {
          group.push_back(dxf_raw::tag(t[j]));
          continue;
        }
        const std::string h = written_handle(*ctx.drawing, ctx, t[j].value);
        whole = whole && !h.empty();
        group.push_back(dxf::Tag{t[j].code, dxf::Value::make_text(h)});
      }
      group.push_back(dxf::Tag{102, dxf::Value::make_text("}")});
      if (whole) w.out.insert(w.out.end(), group.begin(), group.end());
      i = j;
      continue;
    }
    if (handle_code(t[i].code)) continue;
    w.out.push_back(dxf_raw::tag(t[i]));
  }
}

}  // namespace

void layer_color_objects(W& w, const LayerColorPlan& plan, const Ctx& ctx) {
  for (const auto& [name, entry] : plan.layers) {
    const std::string owner = Ctx::find(ctx.layers, name);
    if (owner.empty()) continue;
    w.s(0, "DICTIONARY");
    w.s(5, entry.dict);
    w.s(330, owner);
    w.s(100, "AcDbDictionary");
    w.i(280, 1);
    w.i(281, 1);
    w.s(3, "ADSK_XREC_LAYER_COLOR_OVR");
    w.s(350, entry.xrecord);
    for (const LayerColorPlan::Kept& k : entry.kept) {
      w.s(3, k.name);
      w.s(350, k.handle);
    }
    w.s(0, "XRECORD");
    w.s(5, entry.xrecord);
    w.s(330, entry.dict);
    w.s(100, "AcDbXrecord");
    w.i(280, 1);
    for (const auto& [viewport, raw] : entry.colors) {
      w.s(102, "{ADSK_LYR_COLOR_OVERRIDE");
      w.s(335, viewport);
      w.i(420, raw);
      w.s(102, "}");
    }
    for (const LayerColorPlan::Kept& k : entry.kept) kept_xrecord(w, k, entry.dict, ctx);
  }
}

}  // namespace kavrel::io::dxf_write
