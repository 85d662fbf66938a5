// MASSPROP: area, perimeter, box, centroid, moments and product of inertia,
// radii of gyration and principal moments of REGION entities, as numbers
// and as a text report.
#include <cmath>

#include <fmt/format.h>

#include "base/json.hpp"
#include "commands/inquiry/inquiry.hpp"
#include "doc/region_ops.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::inquiry::regions {

namespace {

// Zero of either sign as +0: the sign of a zero must not decide which way a
// principal direction points.
double plain_zero(double v) { return v == 0 ? 0.0 : v; }

JsonValue pair(double a, double b) { return JsonValue(JsonArray{JsonValue(a), JsonValue(b)}); }

std::string f4(double v) { return fmt::format("{:.4f}", plain_zero(v)); }

}  // namespace

std::expected<JsonValue, EngineError> run_massprop(Session& s, const JsonValue& params) {
  // A failure to resolve the targets is passed on as it is, before the document is looked at.
  const auto targets = commands::targets(s, params);
  if (!targets) return std::unexpected(targets.error());
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  std::string message;
  JsonArray list;
  for (const doc::Handle h : *targets) {
    const doc::EntityRef e = d->entity(h);
    const auto* region = e ? e->kind.get_if<doc::Region>() : nullptr;
    // Targets that no longer resolve or are not regions are passed over silently, so a mixed
    // selection reports just its regions. Only a selection without a single region ends in the
    // error after the loop.
    if (region == nullptr) continue;
    const doc::RegionProps p = doc::props(*region);
    // The area test keeps an empty region from dividing by zero; it reports radii of 0. With ixx
    // 16 and area 4 the radius is sqrt(4) = 2. These use ixx and iyy, not the centroid values used
    // below.
    const double kx = p.area > 0 ? std::sqrt(std::fabs(p.ixx / p.area)) : 0;
    const double ky = p.area > 0 ? std::sqrt(std::fabs(p.iyy / p.area)) : 0;
    const double m = (p.ixx_centroid + p.iyy_centroid) / 2;
    const double half = (p.ixx_centroid - p.iyy_centroid) / 2;
    // The principal moments are the mean of the two centroid moments plus and minus r. With 4 and
    // 2 and no product, m = 3, half = 1 and r = 1, which gives 2 and 4. Since r is never negative,
    // m - r is the smaller.
    const double r = std::sqrt(p.ixy_centroid * p.ixy_centroid + half * half);
    // atan2 tells -0 from +0 when its second argument is negative: (+0, -2) gives pi but (-0, -2)
    // gives -pi, which would turn the first direction from (0, 1) to (0, -1). Multiplying a zero
    // product by -2 makes just such a -0, hence the outer plain_zero.
    const double theta =
        std::atan2(plain_zero(-2 * plain_zero(p.ixy_centroid)), plain_zero(p.ixx_centroid - p.iyy_centroid));
    const geom::Vec2 di{plain_zero(std::cos(theta / 2)), plain_zero(std::sin(theta / 2))};
    // This is di turned a quarter turn anticlockwise, so the two directions are perpendicular and
    // of unit length.
    const geom::Vec2 dj{plain_zero(-std::sin(theta / 2)), plain_zero(std::cos(theta / 2))};
    list.emplace_back(JsonObject{
        {"area", JsonValue(p.area)},
        {"boundingBox", JsonValue(JsonArray{pair(p.bounds.min.x, p.bounds.min.y), pair(p.bounds.max.x, p.bounds.max.y)})},
        {"centroid", pair(p.centroid.x, p.centroid.y)},
        {"handle", JsonValue(h.hex())},
        {"momentsOfInertia", pair(p.ixx, p.iyy)},
        {"perimeter", JsonValue(p.perimeter)},
        {"principalDirections", JsonValue(JsonArray{pair(di.x, di.y), pair(dj.x, dj.y)})},
        {"principalMoments", pair(m - r, m + r)},
        {"productOfInertia", JsonValue(p.ixy)},
        {"radiiOfGyration", pair(kx, ky)}});
    const auto fd = [&s](double v) { return fmt_d(s, v); };
    // A report block ends without a newline, so the separator is added only before the second and
    // later regions.
    if (!message.empty()) message += '\n';
    message += "----------------   REGIONS   ----------------\n";
    message += "Area:                    " + fd(p.area) + "\n";
    message += "Perimeter:               " + fd(p.perimeter) + "\n";
    message += "Bounding box:         X: " + fd(p.bounds.min.x) + "  --  " + fd(p.bounds.max.x) + "\n";
    message += "                      Y: " + fd(p.bounds.min.y) + "  --  " + fd(p.bounds.max.y) + "\n";
    message += "Centroid:             X: " + fd(p.centroid.x) + "\n";
    message += "                      Y: " + fd(p.centroid.y) + "\n";
    message += "Moments of inertia:   X: " + fd(p.ixx) + "\n";
    message += "                      Y: " + fd(p.iyy) + "\n";
    message += "Product of inertia:  XY: " + fd(p.ixy) + "\n";
    message += "Radii of gyration:    X: " + fd(kx) + "\n";
    message += "                      Y: " + fd(ky) + "\n";
    message += "Principal moments and X-Y directions about centroid:\n";
    message += "                      I: " + fd(m - r) + " along [" + f4(di.x) + " " + f4(di.y) + "]\n";
    message += "                      J: " + fd(m + r) + " along [" + f4(dj.x) + " " + f4(dj.y) + "]";
  }
  if (list.empty()) return std::unexpected(EngineError::message("Select one or more regions."));
  return JsonValue(JsonObject{{"message", JsonValue(std::move(message))}, {"regions", JsonValue(std::move(list))}});
}

// The interactive form needs nothing from the session here; the selecting is left to SelectRun,
// which is given the command's id and its display name.
MachinePtr make_massprop(const Session& /*s*/) { return std::make_unique<SelectRun>("massprop", "MASSPROP"); }

}  // namespace kavrel::commands::inquiry::regions
