// INSERT, DIMENSION, TOLERANCE and LEADER records. Array counts are clamped
// here, before anything downstream allocates per copy.
#include "io/dxf_read/insert.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "io/dxf_ext.hpp"
#include "io/dxf_read/common.hpp"
#include "io/dxf_read/cursor.hpp"

namespace kavrel::io::dxf_read {

namespace {

constexpr std::int64_t kMaxArray = 10000;
constexpr std::size_t kMaxToleranceChars = 4096;

// The first n Unicode scalar values of s (an invalid byte counts as one).
std::string first_chars(std::string s, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) == 0x80) continue;  // continuation byte
    if (count == n) {
      s.resize(i);
      return s;
    }
    ++count;
  }
  return s;
}

}  // namespace

doc::Insert insert(std::span<const dxf::Tag> tags, const doc::Common& c) {
  const T r(tags);
  doc::Insert k;
  k.block = r.str(2);
  k.insert = r.p(10);
  k.scale = {r.f64(41, 1.0), r.f64(42, 1.0), r.f64(43, 1.0)};
  k.rotation = r.f64(50) * kDegToRad;
  k.cols = static_cast<std::uint32_t>(std::clamp<std::int64_t>(r.i64(70, 1), 1, kMaxArray));
  k.rows = static_cast<std::uint32_t>(std::clamp<std::int64_t>(r.i64(71, 1), 1, kMaxArray));
  k.col_spacing = r.f64(44);
  k.row_spacing = r.f64(45);
  const geom::Vec3 n = c.extrusion();
  if (n.z < 0 && std::hypot(n.x, n.y) <= 0.001 * std::abs(n.z)) {
    k.insert = ocs_n(n, k.insert);
    k.scale.x = -k.scale.x;
    k.rotation = -k.rotation;
    k.col_spacing = -k.col_spacing;
  }
  return k;
}

doc::Dimension dimension(std::span<const dxf::Tag> tags, const doc::Common& c) {
  const T r(tags);
  doc::Dimension d;
  const std::int64_t flags = r.i64(70);
  switch (flags & 15) {
    case 0: d.kind.v = doc::DimKind::Linear{r.f64(50) * kDegToRad}; break;
    case 2: d.kind.v = doc::DimKind::Angular{}; break;
    case 3: d.kind.v = doc::DimKind::Diameter{}; break;
    case 4: d.kind.v = doc::DimKind::Radius{}; break;
    case 5: d.kind.v = doc::DimKind::Angular3P{}; break;
    case 6: d.kind.v = doc::DimKind::Ordinate{(flags & 64) != 0}; break;
    case 8: d.kind.v = doc::DimKind::ArcLength{}; break;
    default: d.kind.v = doc::DimKind::Aligned{}; break;
  }
  d.defpt = r.p(10);
  d.text_mid = r.p(11);
  if (c.extrusion().z < 0) d.text_mid = ocs_n(c.extrusion(), d.text_mid);
  d.p13 = r.p(13);
  d.p14 = r.p(14);
  d.p15 = r.p(15);
  d.p16 = r.p(16);
  d.measurement = r.f64(42);
  d.text_rotation = r.f64(53) * kDegToRad;
  d.user_text_pos = (flags & 128) != 0;
  d.text = r.str(1);
  d.style = r.str(3, "Standard");
  if (std::string b = r.str(2); !b.empty()) d.block = std::move(b);
  // The program's own extended data: followed geometry, marks, and the extra
  // point that makes an arc-length dimension.
  d.assoc = dxf_ext::read_assoc(tags);
  d.marks = dxf_ext::read_marks(tags);
  if (auto p15 = dxf_ext::read_arclen(tags)) {
    d.kind.v = doc::DimKind::ArcLength{};
    d.p15 = *p15;
  }
  return d;
}

doc::Tolerance tolerance(std::span<const dxf::Tag> tags) {
  const T r(tags);
  doc::Tolerance t;
  t.insert = r.p(10);
  const geom::Vec3 dir = r.p(11);
  if (r.has(11) || r.has(21) || r.has(31)) t.dir = dir;
  if (!(std::hypot(t.dir.x, t.dir.y) > 1e-12)) t.dir = {1, 0, 0};
  t.style = r.str(3, "Standard");
  t.text = first_chars(r.str(1), kMaxToleranceChars);
  // A binary file may hold the rows' breaks as raw line feeds, where a text
  // file has "^J": the model takes the file form either way.
  for (std::size_t at = t.text.find('\n'); at != std::string::npos; at = t.text.find('\n', at)) {
    const bool crlf = at > 0 && t.text[at - 1] == '\r';
    if (crlf) --at;
    t.text.replace(at, crlf ? 2 : 1, "^J");
    at += 2;
  }
  return t;
}

doc::Leader leader(std::span<const dxf::Tag> tags) {
  const T r(tags);
  doc::Leader l;
  for (const geom::Vec2 p : r.pts(10)) l.vertices.push_back({p.x, p.y, 0});
  l.arrow = r.i64(71, 1) != 0;
  l.spline = r.i64(72) != 0;
  l.style = r.str(3, "Standard");
  // The annotation the leader ends at, kept for other programs.
  static constexpr std::int32_t kLinkCodes[] = {73, 74, 75, 40, 41, 340, 211, 212, 213};
  if (std::ranges::none_of(kLinkCodes, [&](std::int32_t c) { return r.has(c); })) return l;
  doc::LeaderLink& k = l.link.emplace();
  k.kind = std::clamp<std::int64_t>(r.i64(73, 3), 0, 3);
  if (const Tag* h = r.first(340)) k.annotation = doc::Handle::parse_hex(trim_white_space(h->str()));
  if (k.annotation && k.annotation->value == 0) k.annotation.reset();
  k.text_height = r.f64(40);
  k.text_width = r.f64(41);
  k.hook_direction = r.i64(74) != 0 ? 1 : 0;
  k.hook_line = r.i64(75) != 0 ? 1 : 0;
  if (r.has(211)) k.horizontal = r.p(211);
  if (r.has(212)) k.block_offset = r.p(212);
  if (r.has(213)) k.annotation_offset = r.p(213);
  return l;
}

}  // namespace kavrel::io::dxf_read
