// LEADER: a classic leader (vertices from the arrowhead) in the current
// dimension style, with an optional multiline text beside its last vertex.
// Scripted only; MLEADER is the interactive way to draw leaders.
#include <cmath>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "commands/annotate/annotate.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::annotate {

namespace {

constexpr std::string_view kLeaderId = "leader";
// Text height when the leader's dimension style is missing.
constexpr double kLeaderFallbackHeight = 0.18;

}  // namespace

std::optional<std::vector<Vec2>> leader_points(const JsonValue& params) {
  if (!params.is_object()) return std::nullopt;
  return points_param(params, "points");
}

bool has_two_distinct(std::span<const Vec2> points) {
  for (const Vec2 p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  }
  return distinct_points(points).size() >= 2;
}

Run run_leader(Session& s, const JsonValue& params) {
  const auto points = leader_points(params);
  if (!points) return std::unexpected(bad(kLeaderId, "`points` is required"));
  if (points->size() > kMaxLeaderPoints) return std::unexpected(bad(kLeaderId, "at most 100000 points"));
  // A list whose points all fall on one spot has no direction for its
  // arrowhead: refused like a list that is too short.
  if (points->size() < 2 || !has_two_distinct(*points)) return std::unexpected(bad(kLeaderId, "need 2+ points"));
  const std::string dimstyle = style(s);
  doc::Leader leader;
  leader.vertices.reserve(points->size());
  for (const Vec2 p : *points) leader.vertices.push_back({p.x, p.y, 0});
  leader.arrow = true;
  leader.spline = false;
  leader.style = dimstyle;
  const JsonValue* text = params.find("text");
  const bool with_text = text != nullptr && text->if_string() != nullptr;
  auto h = s.add_entity(std::move(leader));
  if (!h) return std::unexpected(h.error());
  JsonArray handles{JsonValue(h->hex())};
  if (with_text) {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    const doc::DimStyle* ds = d->dim_style(dimstyle);
    const double height = ds != nullptr ? ds->text_height : kLeaderFallbackHeight;
    const Vec2 last = points->back();
    doc::MText mt;
    mt.style = "Standard";
    mt.contents = *text->if_string();
    mt.insert = {last.x + height / 2, last.y + height / 2, 0};
    mt.height = height;
    mt.width = 0;
    mt.rotation = 0;
    mt.line_spacing = 1.0;
    mt.line_spacing_exact = false;
    mt.attach = 4;
    auto th = s.add_entity(std::move(mt));
    if (!th) return std::unexpected(th.error());
    handles.emplace_back(th->hex());
  }
  return JsonValue(JsonObject{{"handles", JsonValue(std::move(handles))}});
}

}  // namespace kavrel::commands::annotate
