// VIEWPORT and WIPEOUT records, with the viewport's private frozen-layer and
// layer-colour lists.
#include "io/dxf_read/viewport.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "io/dxf_ext.hpp"
#include "io/dxf_read/cursor.hpp"

namespace kavrel::io::dxf_read {

namespace {

// Private lists are read from their first groups only.
constexpr std::size_t kMaxListGroups = 4096;

std::span<const dxf::Tag> capped(std::span<const dxf::Tag> s) {
  return s.size() > kMaxListGroups ? s.first(kMaxListGroups) : s;
}

// The VPCOLORS list: 1000 texts in pairs, a layer name and its colour; a
// pair whose colour does not parse is passed over.
std::vector<std::pair<std::string, doc::Color>> layer_colors(std::span<const dxf::Tag> x) {
  std::vector<std::pair<std::string, doc::Color>> out;
  std::vector<std::string> texts;
  for (const dxf::Tag& t : capped(dxf_ext::xdata_list(x, "VPCOLORS"))) {
    if (t.code == 1000) texts.push_back(t.str());
  }
  for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
    if (auto c = doc::Color::parse(texts[i + 1])) out.emplace_back(std::move(texts[i]), *c);
  }
  return out;
}

}  // namespace

bool is_paper_view(std::span<const dxf::Tag> tags) {
  for (const dxf::Tag& t : dxf_ext::xdata(tags, "KAVREL")) {
    if (t.code != 1000) continue;
    const std::string s = t.str();
    return ascii_iequals(trim_white_space(s), "paperview");
  }
  return false;
}

doc::Viewport viewport(std::span<const dxf::Tag> tags) {
  const T r(tags);
  doc::Viewport v;
  v.center = r.p(10);
  v.width = r.f64(40, 1.0);
  v.height = r.f64(41, 1.0);
  v.view_center = {r.f64(12), r.f64(22)};
  v.view_height = r.f64(45, 1.0);
  v.id = static_cast<std::uint32_t>(static_cast<std::uint64_t>(r.i64(69)) & 0xFFFFFFFFu);
  const std::int64_t status = r.i64(90);
  v.locked = (status & 16384) != 0;
  v.on = (status & 131072) == 0;
  if ((status & 65536) != 0 && r.has(340)) {
    if (auto h = doc::Handle::parse_hex(r.str(340)); h && h->value != 0) v.clip = *h;
  }
  const std::span<const dxf::Tag> x = dxf_ext::xdata(tags, "KAVREL");
  for (const dxf::Tag& t : capped(dxf_ext::xdata_list(x, "VPFROZEN"))) {
    if (t.code == 1000) v.frozen_layers.push_back(t.str());
  }
  v.layer_colors = layer_colors(x);
  return v;
}

namespace {

// The handle the record's extension dictionary group names, or empty.
std::string xdict_key(std::span<const dxf::Tag> tags) {
  bool inside = false;
  for (const dxf::Tag& t : tags) {
    if (t.code == 102) {
      const std::string s = t.str();
      inside = ascii_iequals(trim_white_space(s), "{ACAD_XDICTIONARY");
    } else if (t.code == 360 && inside) {
      return dxf_ext::handle_key(t.str());
    } else if (t.code == 100) {
      break;
    }
  }
  return {};
}

// A raw colour (kind in the top byte, then an index or red, green, blue);
// none for by-layer, by-block and unknown kinds.
std::optional<doc::Color> raw_color(std::int64_t v) {
  const auto u = static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFu);
  switch (u >> 24) {
    case 0xC2:
      return doc::Color::from_rgb({static_cast<std::uint8_t>((u >> 16) & 0xFF),
                                   static_cast<std::uint8_t>((u >> 8) & 0xFF), static_cast<std::uint8_t>(u & 0xFF)});
    case 0xC3:
      if ((u & 0xFF) >= 1) return doc::Color::from_index(static_cast<std::uint8_t>(u & 0xFF));
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

void apply_layer_color_overrides(doc::Drawing& d, const Objects& objects, std::span<const dxf::Section> sections) {
  // Dictionary key -> the XRECORD it lists the colours in.
  std::unordered_map<std::string, std::span<const dxf::Tag>> by_dict;
  for (const auto& [key, name] : objects.names) {
    if (name != "ADSK_XREC_LAYER_COLOR_OVR") continue;
    const auto it = objects.xrecords.find(key);
    if (it == objects.xrecords.end()) continue;
    std::string owner = dxf_ext::handle_key(dxf_ext::owner(it->second).value_or(""));
    if (!owner.empty()) by_dict.insert_or_assign(std::move(owner), it->second);
  }
  if (by_dict.empty()) return;
  // Viewport handle -> its layout's store, for the viewports of the layouts.
  std::unordered_map<std::uint64_t, doc::EntityStore*> viewports;
  for (doc::Layout& l : d.layouts.mut()) {
    for (const doc::EntityRef& e : l.entities.iter()) {
      if (e->kind.get_if<doc::Viewport>()) viewports.try_emplace(e->handle.value, &l.entities);
    }
  }
  for (const dxf::Section& s : sections) {
    if (s.name != "TABLES") continue;
    for (const dxf::Section& rec : dxf::records(s.tags)) {
      if (rec.name != "LAYER") continue;
      const auto it = by_dict.find(xdict_key(rec.tags));
      if (it == by_dict.end()) continue;
      const std::string layer = T(rec.tags).str(2);
      if (layer.empty()) continue;
      // The viewport the next colour is for; 0 for none (no entity has it).
      std::uint64_t vp = 0;
      for (const dxf::Tag& t : capped(it->second)) {
        if (t.code == 335) {
          const auto h = doc::Handle::parse_hex(t.str());
          vp = h ? h->value : 0;
          continue;
        }
        if (t.code != 420 || vp == 0) continue;
        const auto color = raw_color(t.value.as_i64());
        const auto at = viewports.find(vp);
        vp = 0;
        if (!color || at == viewports.end()) continue;
        at->second->modify(doc::Handle{at->first}, [&](doc::Entity& e) {
          auto& list = e.kind.get_if<doc::Viewport>()->layer_colors;
          const auto same =
              std::find_if(list.begin(), list.end(), [&](const auto& p) { return ascii_iequals(p.first, layer); });
          if (same != list.end()) {
            same->second = *color;
          } else {
            list.emplace_back(layer, *color);
          }
        });
      }
    }
  }
}

doc::Wipeout wipeout(std::span<const dxf::Tag> tags) {
  const T r(tags);
  const geom::Vec3 ins = r.p(10);
  const geom::Vec3 u = r.p(11);
  const geom::Vec3 v = r.p(12);
  doc::Wipeout w;
  std::vector<geom::Vec2> clip = r.pts(14);
  if (clip.size() == 2) {
    // Two corners: the rectangular form other programs write.
    const geom::Vec2 a = clip[0], b = clip[1];
    clip = {a, {b.x, a.y}, b, {a.x, b.y}};
  }
  w.boundary.reserve(clip.size());
  for (const geom::Vec2 p : clip) {
    const double a = p.x + 0.5;
    const double b = 0.5 - p.y;
    w.boundary.push_back({ins.x + u.x * a + v.x * b, ins.y + u.y * a + v.y * b});
  }
  return w;
}

}  // namespace kavrel::io::dxf_read
