// MLEADER's building steps, shared by its machine and its scripted form: a
// multileader shaped by the current multileader style from points and text,
// then the leader type and the block content applied to it.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/annotate/annotate.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "doc/extents.hpp"
#include "doc/mleader_style.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::annotate {

namespace {

constexpr std::string_view kMLeaderId = "mleader";

// DIMSCALE as a factor: an integer, a real or a number in text; 1 when
// missing, unreadable or not finite.
double mleader_dimscale(const doc::Drawing& d) {
  const doc::HVal* v = d.header->get("DIMSCALE");
  if (v == nullptr) return 1;
  std::optional<double> f;
  if (const auto* i = v->if_int()) f = static_cast<double>(*i);
  if (const auto* r = v->if_real()) f = *r;
  if (const auto* t = v->if_str()) f = parse_real(trim_white_space(*t));
  return f && std::isfinite(*f) ? *f : 1.0;
}

// Falls back in steps: the style named by CMLEADERSTYLE, then the first style of the drawing, then
// a default-built one, so the caller has a style to read in each case. The result is a copy.
doc::MLeaderStyle current_mleader_style(const doc::Drawing& d) {
  const std::string name = d.header->str("CMLEADERSTYLE", "Standard");
  if (const doc::MLeaderStyle* s = d.mleader_style(name)) return *s;
  if (!d.mleader_styles->empty()) return d.mleader_styles->front();
  return doc::MLeaderStyle{};
}

// Turns each newline into the MTEXT paragraph code, so two typed lines become two paragraphs;
// other characters are copied through unchanged.
std::string paragraphs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') {
      out += "\\P";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Turns the segment from prev to p onto the nearest multiple of `step` (radians) and keeps its
// length. From (0, 0) with a step of pi/2, the point (10, 1) lies at about 0.1 rad, rounds to 0
// and comes back as about (10.05, 0).
Vec2 snap_leader_angle(Vec2 prev, Vec2 p, double step) {
  const double dx = p.x - prev.x;
  const double dy = p.y - prev.y;
  const double len = std::hypot(dx, dy);
  // The negated comparisons also catch NaN. A segment without length, or a step that is zero,
  // negative or not finite, returns p untouched, so a step of 0 means no constraint and the
  // division below has a usable divisor.
  if (!(len > 1e-12) || !std::isfinite(step) || !(step > 1e-9)) return p;
  constexpr double kTurn = 2 * std::numbers::pi;
  double a = std::atan2(dy, dx);
  // Multiples are counted from 0 up to a full turn, which matters when the step does not divide
  // the turn: with a step of 100 degrees, -80 is taken as 280 and goes to 300, not to -100.
  if (a < 0) a += kTurn;
  // Adding a full turn to a tiny negative angle can round up to the full turn itself, which is
  // direction 0.
  if (a >= kTurn) a = 0;
  const double snapped = step * std::round(a / step);
  return {prev.x + len * std::cos(snapped), prev.y + len * std::sin(snapped)};
}

// Expects the points from arrowhead to landing. Gives none only for an empty list or a session
// without a drawing. Leader type and block content are put on afterwards by
// mleader_content::apply.
std::optional<doc::EntityKind> mleader_kind(const Session& s, std::span<const Vec2> points, std::string_view text,
                                            bool landing) {
  const doc::Drawing* d = s.drawing();
  if (points.empty() || d == nullptr) return std::nullopt;
  const doc::MLeaderStyle st = current_mleader_style(*d);
  // Sizes of an annotative style stay unscaled here; the others are multiplied by DIMSCALE, so a
  // text height of 0.18 at DIMSCALE 10 becomes 1.8.
  const double f = st.annotative ? 1.0 : mleader_dimscale(*d);
  const double arrow = st.arrow_size * f;
  const double height = st.text_height * f;
  const double gap = st.landing_gap * f;
  const double dogleg = st.dogleg * f;
  const Vec2 last = points.back();
  // +1 puts the text to the right of the landing, -1 to the left. Left needs a landing strictly
  // left of the arrowhead, so a single point or a vertical leader goes right.
  const double side = points.size() == 1 || !(last.x < points.front().x) ? 1.0 : -1.0;
  doc::MLeader m;
  std::vector<doc::Vec3> line;
  // Stops before the last point, which is kept apart as the landing. A single point leaves one
  // empty line in `leaders`, so readers must test for that before taking its first point.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) line.push_back({points[i].x, points[i].y, 0});
  m.leaders.push_back(std::move(line));
  m.landing = {last.x, last.y, 0};
  m.dogleg = landing ? dogleg : 0;
  if (!text.empty()) {
    doc::MText mt;
    mt.style = st.text_style;
    mt.contents = paragraphs(text);
    // Uses m.dogleg, not the style's value, so the text moves in when the landing is off. With the
    // landing at x = 10, dogleg 0.36 and gap 0.09, the text starts at 10.45 on the right or 9.55
    // on the left.
    mt.insert = {last.x + side * (m.dogleg + gap), last.y, 0};
    mt.height = height;
    mt.width = 0;
    mt.rotation = 0;
    mt.line_spacing = 1.0;
    mt.line_spacing_exact = false;
    // Attachment 4 is middle left and 6 is middle right, so the text grows away from the leader.
    mt.attach = side > 0 ? 4 : 6;
    m.text = std::move(mt);
  }
  m.arrow_size = arrow;
  m.style = st.name;
  m.spline = false;
  return doc::EntityKind(std::move(m));
}

namespace mleader_content {

// Edits the given kind in place and hands it back; a kind that is not a multileader passes through
// unchanged. The order counts: the side is read before None clears the leaders, and the block
// comes last because it uses the dogleg that None may have set to 0.
std::expected<doc::EntityKind, EngineError> apply(const Session& s, doc::EntityKind kind,
                                                  const MLeaderContent& content) {
  doc::MLeader* m = kind.get_if<doc::MLeader>();
  if (m == nullptr) return kind;
  m->spline = content.leader_type == LeaderType::Spline;
  const bool left =
      !m->leaders.empty() && !m->leaders.front().empty() && m->landing.x < m->leaders.front().front().x;
  const double e = left ? -1.0 : 1.0;
  // With no line there is nothing to stand off from, so the text moves onto the landing point
  // itself, attached by its top left corner (1).
  if (content.leader_type == LeaderType::None) {
    m->leaders.clear();
    m->dogleg = 0;
    if (m->text) {
      m->text->insert = m->landing;
      m->text->attach = 1;
    }
  }
  if (content.block) {
    const doc::Vec3 p{m->landing.x + e * m->dogleg, m->landing.y, m->landing.z};
    doc::Insert ins;
    ins.block = *content.block;
    ins.insert = p;
    if (content.center) {
      const doc::Drawing* d = s.drawing();
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      // The block is measured as if inserted at p, then moved so that the centre of its box falls
      // on p. With p = (10, 0) and a box centre of (12, 1), the insertion point becomes (8, -1). A
      // box that is not valid leaves the insertion at p.
      const doc::Entity probe{doc::EntityKind(ins), doc::Common{}, doc::Handle{}};
      const geom::Bounds2 box = doc::extents::entity_bounds(*d, probe, 0);
      if (box.is_valid()) {
        const Vec2 c = box.center();
        if (std::isfinite(c.x) && std::isfinite(c.y)) ins.insert = {2 * p.x - c.x, 2 * p.y - c.y, p.z};
      }
    }
    // Block content replaces text, so a text built earlier is dropped.
    m->text.reset();
    m->block = std::move(ins);
  }
  return kind;
}

std::expected<std::string, EngineError> block_name(const Session& s, std::string_view name) {
  const std::string_view trimmed = trim_white_space(name);
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // Names that start with an asterisk belong to anonymous and layout blocks and are reported as
  // not found. The name returned is the drawing's own spelling, not the typed one.
  const auto& b = d->block(trimmed);
  if (!b || b->name.starts_with('*')) {
    return std::unexpected(EngineError::message("Block \"" + std::string(trimmed) + "\" not found."));
  }
  return b->name;
}

// A value that is missing or not a string leaves its default; a string outside the accepted words
// is an error. `blockAttach` is read only when a block is named.
std::expected<MLeaderContent, EngineError> json_content(const Session& s, const JsonValue& params) {
  MLeaderContent out;
  if (!params.is_object()) return out;
  if (const JsonValue* t = params.find("leaderType"); t != nullptr && t->if_string() != nullptr) {
    const std::string lt = ascii_lowercase(*t->if_string());
    if (lt == "straight") {
      out.leader_type = LeaderType::Straight;
    } else if (lt == "spline") {
      out.leader_type = LeaderType::Spline;
    } else if (lt == "none") {
      out.leader_type = LeaderType::None;
    } else {
      return std::unexpected(bad(kMLeaderId, "`leaderType` must be \"straight\", \"spline\" or \"none\""));
    }
  }
  const JsonValue* b = params.find("block");
  if (b == nullptr || b->if_string() == nullptr) return out;
  out.center = true;
  if (const JsonValue* a = params.find("blockAttach"); a != nullptr && a->if_string() != nullptr) {
    const std::string at = ascii_lowercase(*a->if_string());
    if (at == "center") {
      out.center = true;
    } else if (at == "insertion") {
      out.center = false;
    } else {
      return std::unexpected(bad(kMLeaderId, "`blockAttach` must be \"center\" or \"insertion\""));
    }
  }
  auto name = block_name(s, *b->if_string());
  if (!name) return std::unexpected(bad(kMLeaderId, name.error().display()));
  out.block = std::move(*name);
  return out;
}

}  // namespace mleader_content

Run run_mleader(Session& s, const JsonValue& params) {
  const auto points = leader_points(params);
  if (!points) return std::unexpected(bad(kMLeaderId, "`points` (arrow \u2026 landing) is required"));
  if (points->size() > kMaxLeaderPoints) return std::unexpected(bad(kMLeaderId, "at most 100000 points"));
  auto content = mleader_content::json_content(s, params);
  if (!content) return std::unexpected(content.error());
  // One point is enough only for leader type none, where it places the content. Two or more points
  // must pass the distinct test whatever the type.
  const bool single = points->size() == 1 && content->leader_type == LeaderType::None;
  // Points that all fall on one spot give no leader line to draw: refused
  // like a list without a landing point.
  if (!single && (points->size() < 2 || !has_two_distinct(*points))) {
    return std::unexpected(bad(kMLeaderId, "need an arrowhead and a landing point"));
  }
  std::string text;
  if (const JsonValue* t = params.find("text"); t != nullptr && t->if_string() != nullptr) text = *t->if_string();
  auto kind = mleader_kind(s, *points, text, /*landing=*/true);
  if (!kind) return std::unexpected(bad(kMLeaderId, "bad points"));
  // When both text and a block are given, the block wins here.
  auto built = mleader_content::apply(s, std::move(*kind), *content);
  if (!built) return std::unexpected(built.error());
  auto h = s.add_entity(std::move(*built));
  if (!h) return std::unexpected(h.error());
  return handle_result(*h);
}

}  // namespace kavrel::commands::annotate
