// VIEWPORT and WIPEOUT records, with the viewport's private frozen-layer and
// layer-colour lists.
#include "io/dxf_read/viewport.hpp"

#include <cstdint>
#include <string>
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

doc::Wipeout wipeout(std::span<const dxf::Tag> tags) {
  const T r(tags);
  const geom::Vec3 ins = r.p(10);
  const geom::Vec3 u = r.p(11);
  const geom::Vec3 v = r.p(12);
  doc::Wipeout w;
  const std::vector<geom::Vec2> clip = r.pts(14);
  w.boundary.reserve(clip.size());
  for (const geom::Vec2 p : clip) {
    const double a = p.x + 0.5;
    const double b = 0.5 - p.y;
    w.boundary.push_back({ins.x + u.x * a + v.x * b, ins.y + u.y * a + v.y * b});
  }
  return w;
}

}  // namespace kavrel::io::dxf_read
