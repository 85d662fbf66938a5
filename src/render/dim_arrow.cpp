// Built-in dimension arrowheads (see dim_arrow.hpp).
#include "render/dim_arrow.hpp"

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "base/ascii.hpp"

namespace kavrel::render {
namespace {

// Indexed by the numeric value of Arrowhead::Kind, so the entries must stay in the enum's order.
// block_name() does no search or range check: a kind inserted in the enum but not here would shift
// every later name.
constexpr std::array<std::string_view, 20> kBlockNames = {
    "_ClosedFilled", "_ClosedBlank", "_Closed", "_Dot",      "_DotSmall",    "_DotBlank",    "_Oblique",
    "_ArchTick",     "_Open",        "_Open90", "_Open30",   "_Origin",      "_Origin2",     "_Small",
    "_BoxFilled",    "_BoxBlank",    "_DatumFilled", "_DatumBlank", "_Integral", "_None"};

using K = Arrowhead::Kind;

// Keys are written the way parse() reduces a name, in lowercase letters and digits only; a key
// with an underscore, blank or capital could never match. Order is free, and several spellings may
// share a kind. Each name in kBlockNames has its reduced form here, so block_name() parses back to
// the same kind.
constexpr std::array<std::pair<std::string_view, K>, 30> kNames = {{
    {"filled", K::ClosedFilled},
    {"closedfilled", K::ClosedFilled},
    {"blank", K::ClosedBlank},
    {"closedblank", K::ClosedBlank},
    {"closed", K::Closed},
    {"dot", K::Dot},
    {"dotsmall", K::DotSmall},
    {"dotblank", K::DotBlank},
    {"oblique", K::Oblique},
    {"tick", K::ArchTick},
    {"archtick", K::ArchTick},
    {"architecturaltick", K::ArchTick},
    {"open", K::Open},
    {"open90", K::Open90},
    {"rightangle", K::Open90},
    {"open30", K::Open30},
    {"origin", K::Origin},
    {"originindicator", K::Origin},
    {"origin2", K::Origin2},
    {"originindicator2", K::Origin2},
    {"small", K::Small},
    {"boxfilled", K::BoxFilled},
    {"box", K::BoxBlank},
    {"boxblank", K::BoxBlank},
    {"datumfilled", K::DatumFilled},
    {"datumtrianglefilled", K::DatumFilled},
    {"datumblank", K::DatumBlank},
    {"datumtriangle", K::DatumBlank},
    {"integral", K::Integral},
    {"none", K::None},
}};


// d turned by +45 degrees, kept in the right half plane, unit length.
Vec2 u45(Vec2 d) {
  Vec2 u{d.x - d.y, d.x + d.y};
  // Opposite directions give the same slant, so the ticks at both ends of a line lean alike: (1,
  // 0) gives (1, 1), and (-1, 0) gives (-1, -1), which is flipped to (1, 1). The tolerance keeps
  // rounding noise in x from deciding the sign when u is vertical.
  if (u.x < -1e-12 || (std::fabs(u.x) <= 1e-12 && u.y < 0)) u = -u;
  const double l = u.length();
  return l <= 1e-9 ? Vec2{} : u / l;
}

// Rotates d by the angle whose cosine is c and sine is s; negating s turns it the other way.
Vec2 turn(Vec2 d, double c, double s) { return {d.x * c - d.y * s, d.x * s + d.y * c}; }

}  // namespace

Arrowhead Arrowhead::parse(std::string_view name) {
  while (!name.empty() && is_ascii_space(name.front())) name.remove_prefix(1);
  while (!name.empty() && is_ascii_space(name.back())) name.remove_suffix(1);
  while (!name.empty() && name.front() == '_') name.remove_prefix(1);
  std::string key;
  for (char c : name) {
    // Anything but ASCII letters and digits is dropped, inner blanks included: "_Origin Indicator
    // 2" becomes "originindicator2".
    if (c >= 'A' && c <= 'Z') {
      key += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      key += c;
    }
  }
  for (const auto& [n, k] : kNames) {
    if (n == key) return {k};
  }
  // An empty name also ends here, since no key is empty.
  return {K::ClosedFilled};
}

std::string_view Arrowhead::block_name() const noexcept { return kBlockNames[static_cast<std::size_t>(kind)]; }

namespace dim {

namespace {

// The fan and the circle as disc() and circle_pts() give them, in place.
std::array<Vec2, 72> disc_points(Vec2 c, double r) {
  std::array<Vec2, 72> out;
  for (int i = 0; i < 24; ++i) {
    // Each slice spans 15 degrees, and a1 is computed by the same expression as the next slice's
    // a0, so neighbours meet without a gap.
    const double a0 = i * 2 * M_PI / 24, a1 = (i + 1) * 2 * M_PI / 24;
    out[3 * i] = c;
    out[3 * i + 1] = c + Vec2{std::cos(a0), std::sin(a0)} * r;
    out[3 * i + 2] = c + Vec2{std::cos(a1), std::sin(a1)} * r;
  }
  return out;
}

std::array<Vec2, 25> circle_points(Vec2 c, double r) {
  std::array<Vec2, 25> out;
  for (int i = 0; i <= 24; ++i) {
    const double a = i * 2 * M_PI / 24;
    out[i] = c + Vec2{std::cos(a), std::sin(a)} * r;
  }
  // The sine of 2 * M_PI is not exactly zero in floating point, so the first point is copied to
  // close the circle exactly.
  out.back() = out.front();
  return out;
}

// Collects the pieces as lists for callers that keep them.
class Collect final : public ArrowOut {
 public:
  ArrowGeom geo;
  // The points are copied because the span refers to storage that lasts only for the call.
  void stroke(std::span<const Vec2> points) override { geo.strokes.emplace_back(points.begin(), points.end()); }
  void fill(std::span<const Vec2> points) override { geo.fill.insert(geo.fill.end(), points.begin(), points.end()); }
};

}  // namespace

std::vector<Vec2> disc(Vec2 c, double r) {
  const std::array<Vec2, 72> pts = disc_points(c, r);
  return {pts.begin(), pts.end()};
}

std::vector<Vec2> circle_pts(Vec2 c, double r) {
  const std::array<Vec2, 25> pts = circle_points(c, r);
  return {pts.begin(), pts.end()};
}

ArrowGeom arrowhead(Arrowhead kind, Vec2 t, Vec2 d, double size) {
  Collect out;
  arrowhead(kind, t, d, size, out);
  return std::move(out.geo);
}

// Every shape is built from the tip t, the direction d, its perpendicular n and the point b one
// size behind the tip. Offsets scale with z, and d is not normalised here, so a longer d enlarges
// the shapes that use it.
void arrowhead(Arrowhead kind, Vec2 t, Vec2 d, double size, ArrowOut& out) {
  if (!std::isfinite(d.x) || !std::isfinite(d.y) || (d.x == 0 && d.y == 0)) d = {1, 0};
  // A non-finite size becomes zero, which collapses the pieces onto the tip instead of sending out
  // NaN coordinates.
  const double z = std::isfinite(size) ? std::fabs(size) : 0.0;
  const Vec2 n = d.perp();
  const Vec2 b = t - d * z;
  const auto stroke = [&](std::initializer_list<Vec2> pts) { out.stroke({pts.begin(), pts.size()}); };
  const auto fill = [&](std::initializer_list<Vec2> pts) { out.fill({pts.begin(), pts.size()}); };
  switch (kind.kind) {
    case K::ClosedFilled:
      // With t at the origin, d = (1, 0) and z = 3, the base corners are (-3, 0.5) and (-3, -0.5).
      fill({t, b + n * (z / 6), b - n * (z / 6)});
      return;
    case K::ClosedBlank:
      stroke({t, b + n * (z / 6), b - n * (z / 6), t});
      return;
    case K::Closed:
      stroke({t, b + n * (z / 6), b - n * (z / 6), t});
      stroke({b, t});
      return;
    case K::Dot:
      out.fill(disc_points(t, z / 4));
      return;
    case K::DotSmall:
      out.fill(disc_points(t, z / 8));
      return;
    case K::DotBlank:
      out.stroke(circle_points(t, z / 4));
      return;
    case K::Oblique: {
      const Vec2 u = u45(d);
      stroke({t - u * (z / 2), t + u * (z / 2)});
      return;
    }
    case K::ArchTick: {
      const Vec2 u = u45(d);
      const Vec2 m = u.perp();
      // The bar is z long and z/8 thick, centred on the tip.
      const Vec2 c1 = t - u * (z / 2) - m * (z / 16), c2 = t + u * (z / 2) - m * (z / 16);
      const Vec2 c3 = t + u * (z / 2) + m * (z / 16), c4 = t - u * (z / 2) + m * (z / 16);
      fill({c1, c2, c3, c1, c3, c4});
      return;
    }
    case K::Open: {
      const double s = 0.1643989873053573, c = 0.9863939238321437;
      stroke({t - turn(d, c, s) * z, t, t - turn(d, c, -s) * z});
      return;
    }
    case K::Open90:
      // The arms are d turned 45 degrees each way without normalising: for d = (1, 0), z = 2 and t
      // at the origin they end at (-1, -1) and (-1, 1).
      stroke({t - Vec2{d.x - d.y, d.x + d.y} * (z / 2), t, t - Vec2{d.x + d.y, d.y - d.x} * (z / 2)});
      return;
    case K::Open30: {
      const double s = 0.25881904510252074, c = 0.9659258262890683;
      stroke({t - turn(d, c, s) * z, t, t - turn(d, c, -s) * z});
      return;
    }
    case K::Origin:
      out.stroke(circle_points(t, z / 2));
      return;
    case K::Origin2:
      out.stroke(circle_points(t, z / 2));
      out.stroke(circle_points(t, z / 4));
      return;
    case K::Small:
      fill({t, t - d * (z / 2) + n * (z / 12), t - d * (z / 2) - n * (z / 12)});
      return;
    case K::BoxFilled:
    case K::BoxBlank: {
      // Corners run in order around a square of side z/2 centred on the tip, so the fill can split
      // it along q1 to q3.
      const Vec2 q1 = t - d * (z / 4) - n * (z / 4), q2 = t + d * (z / 4) - n * (z / 4);
      const Vec2 q3 = t + d * (z / 4) + n * (z / 4), q4 = t - d * (z / 4) + n * (z / 4);
      if (kind.kind == K::BoxFilled) {
        fill({q1, q2, q3, q1, q3, q4});
      } else {
        stroke({q1, q2, q3, q4, q1});
      }
      return;
    }
    case K::DatumFilled:
      // The wide side passes through the tip and the apex lies at b, the reverse of the closed
      // arrow.
      fill({t + n * (z / 2), t - n * (z / 2), b});
      return;
    case K::DatumBlank:
      stroke({t + n * (z / 2), t - n * (z / 2), b, t + n * (z / 2)});
      return;
    case K::Integral: {
      const Vec2 u = u45(d);
      const Vec2 m = u.perp();
      std::array<Vec2, 17> pts;
      for (int i = -8; i <= 8; ++i) {
        // One full sine period along u, from -z/2 to z/2, passing through the tip at i = 0.
        pts[i + 8] = t + u * (i / 8.0 * (z / 2)) + m * (std::sin(i * M_PI / 8) * 0.12 * z);
      }
      out.stroke(pts);
      return;
    }
    case K::None:
      return;
  }
}

}  // namespace dim
}  // namespace kavrel::render
