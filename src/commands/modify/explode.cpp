// EXPLODE: compound objects replaced by the simpler objects they are made of,
// the pieces in the current space whichever space the source lived in. Every
// replacement is computed on a working copy first; the drawing is taken once.
#include <cmath>
#include <numbers>
#include <string>
#include <unordered_set>

#include "base/json.hpp"
#include "commands/array/array.hpp"
#include "commands/draw/draw.hpp"
#include "commands/draw/mline.hpp"
#include "commands/modify/modify.hpp"
#include "commands/modify/work.hpp"
#include "commands/tolerance/tolerance.hpp"
#include "doc/anno.hpp"
#include "doc/block.hpp"
#include "doc/dimension.hpp"
#include "doc/helix_ops.hpp"
#include "doc/mline.hpp"
#include "doc/region_ops.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "fonts/mtext.hpp"
#include "render/builder.hpp"
#include "render/dim.hpp"

namespace kavrel::commands::modify {

namespace {

using doc::Entity;
using doc::EntityKind;
using doc::KindId;
using geom::Vec2;

using Pieces = std::optional<std::vector<Entity>>;

// Starts a piece from the source's common properties, so layer and colour carry over; the third
// member is left empty, and the geometry comes from the kind alone.
Entity like(const Entity& src, EntityKind kind) { return Entity{std::move(kind), src.common, {}}; }

// The kinds that explode_kind resizes for their annotation scale before taking them apart; a kind
// left out here is exploded at its stored size.
bool anno_kind(KindId id) {
  switch (id) {
    case KindId::Text:
    case KindId::MText:
    case KindId::Insert:
    case KindId::Dimension:
    case KindId::MLeader:
    case KindId::Hatch: return true;
    default: return false;
  }
}

// A segment as a line or a counter-clockwise arc in the plane z = 0.
EntityKind segment_kind(const geom::Segment& seg) {
  if (const auto* l = seg.line()) return doc::Line{{l->start.x, l->start.y, 0}, {l->end.x, l->end.y, 0}};
  // Whatever is not a line is read as an arc without a check, so a further segment type would need
  // its own branch above. The radius loses its sign and both angles are normalised, because
  // doc::Arc is built here as a plain counter-clockwise arc.
  const geom::Arc& a = seg.arc()->arc;
  return doc::Arc{{a.center.x, a.center.y, 0}, std::fabs(a.radius), geom::norm_angle(a.start),
                  geom::norm_angle(a.end)};
}

// Gives one Text per line of the plain text, stacked along the direction a quarter turn clockwise
// from the rotation. Formatting inside the contents is gone by then, so each line gets the style,
// height and rotation of the whole object.
std::vector<Entity> mtext_pieces(const Entity& e, const doc::MText& m) {
  std::vector<Entity> out;
  const std::string plain = fonts::mtext::plain_mtext(m.contents);
  const Vec2 down = Vec2::polar(m.rotation - std::numbers::pi / 2);
  std::size_t start = 0;
  // There is no end condition because the last line has no newline after it: the loop leaves once
  // find fails. Empty contents therefore still give one empty Text, and a closing newline gives an
  // empty last one.
  for (std::size_t i = 0;; ++i) {
    const std::size_t nl = plain.find('\n', start);
    doc::Text t;
    t.value = plain.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    t.style = m.style;
    t.height = m.height;
    t.rotation = m.rotation;
    // The first line sits one text height below the insertion point and each further one 5/3 of a
    // height lower. With height 3 and rotation 0 the lines land 3, 8 and 13 units below it.
    const Vec2 at = Vec2{m.insert.x, m.insert.y} + down * ((1 + 5.0 / 3.0 * static_cast<double>(i)) * m.height);
    t.insert = {at.x, at.y, 0};
    out.push_back(like(e, std::move(t)));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// A block's objects placed by the reference: layer "0" goes to the
// reference's layer and ByBlock colour takes its colour.
void place(std::vector<Entity>& out, const Entity& ref, Entity piece, const geom::Mat3& m) {
  piece.kind.transform(m);
  if (piece.common.layer == "0") piece.common.layer = ref.common.layer;
  // A reference that is itself ByBlock hands ByBlock on, so the colour stays open for an outer
  // block to decide.
  if (piece.common.color == color::Color::by_block()) piece.common.color = ref.common.color;
  out.push_back(std::move(piece));
}

// Takes the reference apart by one level only: a reference inside the block comes out as a
// reference. The result nullopt means "leave the object alone", which explode() treats differently
// from an empty list.
Pieces insert_pieces(const doc::Drawing& d, const Entity& e, const doc::Insert& ins) {
  const auto& block = d.block(ins.block);
  if (!block) return std::nullopt;
  // Unexplodable blocks and external drawings stay references.
  if (!block->explodable || block->xref_path) return std::nullopt;
  const geom::Mat3 m = ins.transform(Vec2{block->base.x, block->base.y});
  std::vector<Entity> out;
  // Arrays get the first say, and the plain placement below runs only when explode_array has no
  // pieces to give. The test stands after the block checks, so an array whose block may not be
  // exploded stays whole.
  if (auto pieces = array::explode_array(d, e)) return pieces;
  out.reserve(static_cast<std::size_t>(block->entities.size()));
  for (const auto& piece : block->entities.iter()) place(out, e, *piece, m);
  return out;
}

// Rebuilds the dimension from the geometry used for drawing it: lines, filled triangles, text and
// definition points become separate objects, in that order.
Pieces dimension_pieces(const doc::Drawing& d, const Entity& e, const doc::Dimension& dim) {
  const render::DimGeometry g = render::dimension_in(d, dim);
  std::vector<Entity> out;
  for (const auto& path : g.lines) {
    // A path of two points becomes a Line and a longer one a single open polyline with straight
    // segments; a path with fewer than two points is dropped.
    if (path.size() == 2) {
      out.push_back(like(e, doc::Line{{path[0].x, path[0].y, 0}, {path[1].x, path[1].y, 0}}));
    } else if (path.size() > 2) {
      doc::LwPolyline lw;
      for (const Vec2 p : path) lw.vertices.push_back(geom::PolyVertex{p, 0, 0, 0});
      out.push_back(like(e, std::move(lw)));
    }
  }
  for (const auto& fill : g.fills) {
    if (fill.size() != 3) continue;
    doc::Solid s;
    // Solid has four corners and the fill three, so index 3 is held at 2 and the last corner is
    // repeated, which keeps the shape a triangle.
    for (std::size_t i = 0; i < 4; ++i) s.corners[i] = {fill[std::min<std::size_t>(i, 2)].x, fill[std::min<std::size_t>(i, 2)].y, 0};
    out.push_back(like(e, s));
  }
  if (!g.text.empty()) {
    const doc::DimStyle* found = d.dim_style(dim.style);
    // Overrides stored on the dimension go on top of its style, or on top of a default style when
    // the named one is missing, so the text style matches what this dimension asks for.
    const doc::DimStyle style = (found != nullptr ? *found : doc::DimStyle{}).with_overrides(dim.overrides);
    doc::MText t;
    t.contents = g.text;
    t.style = style.text_style;
    t.insert = {g.text_pos.x, g.text_pos.y, 0};
    t.height = g.text_height;
    t.rotation = g.text_rotation;
    t.width = 0;
    t.attach = 5;
    t.line_spacing = 1;
    t.line_spacing_exact = false;
    out.push_back(like(e, std::move(t)));
  }
  // The points that mark the definition points, on Defpoints as drawn.
  const doc::Layer* defpoints = d.layer("Defpoints");
  for (const Vec2 p : render::dim::defpoints(dim)) {
    Entity mark = like(e, doc::Point{{p.x, p.y, 0}});
    // In a drawing without that layer the mark keeps the dimension's own layer; none is created
    // here.
    if (defpoints != nullptr) mark.common.layer = defpoints->name;
    out.push_back(std::move(mark));
  }
  return out;
}

}  // namespace

// Returns the pieces without touching the drawing, or nullopt for a kind that cannot be exploded.
// The pieces are not in any space yet; explode() stores them.
Pieces explode_kind(const doc::Drawing& d, const Entity& source) {
  Entity e = source;
  // Works on a copy so that the scale can be settled first: the object is resized by its drawing
  // factor, then its scale list is cleared. As like() copies the common properties, a list left in
  // place would pass to the pieces.
  if (!e.common.anno_scales().empty() && anno_kind(e.kind.id())) {
    const doc::AnnoDraw how = d.anno_draw(e);
    if (how.kind == doc::AnnoDraw::Kind::Scaled) e = doc::anno::anno_scaled(e, how.factor);
    e.common.set_anno_scales({});
  }
  const EntityKind& k = e.kind;
  if (const auto* h = k.get_if<doc::Helix>()) {
    return std::vector<Entity>{like(e, doc::spline3(*h).spline)};
  }
  if (const auto* m = k.get_if<doc::MText>()) return mtext_pieces(e, *m);
  if (const auto* lw = k.get_if<doc::LwPolyline>()) {
    std::vector<Entity> out;
    for (const auto& seg : geom::Polyline{lw->vertices, lw->closed}.segments()) out.push_back(like(e, segment_kind(seg)));
    return out;
  }
  if (const auto* p3 = k.get_if<doc::Polyline3d>()) {
    std::vector<Entity> out;
    // Joins neighbouring points, so four points give three lines; starting at 1 also makes an
    // empty point list harmless. The points keep their z, unlike those from segment_kind.
    for (std::size_t i = 1; i < p3->points.size(); ++i) out.push_back(like(e, doc::Line{p3->points[i - 1], p3->points[i]}));
    return out;
  }
  if (const auto* ins = k.get_if<doc::Insert>()) return insert_pieces(d, e, *ins);
  if (const auto* dim = k.get_if<doc::Dimension>()) return dimension_pieces(d, e, *dim);
  if (const auto* ml = k.get_if<doc::MLine>()) return draw::explode(e, *ml);
  if (const auto* r = k.get_if<doc::Region>()) {
    std::vector<Entity> out;
    for (const auto& seg : doc::segments(*r)) out.push_back(like(e, segment_kind(seg)));
    return out;
  }
  if (k.get_if<doc::Tolerance>() != nullptr) return tolerance::explode(d, e);
  return std::nullopt;
}

// Replaces the objects on a working copy and commits once at the end, so an error return at any
// handle leaves the session's drawing as it was, including for objects already processed.
std::expected<std::vector<doc::Handle>, EngineError> explode(Session& s, std::span<const doc::Handle> handles) {
  const doc::Drawing* current = s.drawing();
  if (current == nullptr) return std::unexpected(EngineError::no_document());
  doc::Drawing w = *current;
  const doc::Space space = s.space();
  std::unordered_set<doc::Handle> seen;
  std::vector<doc::Handle> made;
  bool changed = false;
  std::uint64_t total = 0;
  for (const doc::Handle h : handles) {
    // A handle listed twice is handled once; its object is gone from the working copy after the
    // first pass.
    if (!seen.insert(h).second) continue;
    const doc::EntityRef e = w.entity(h);
    if (!e || work::locked(w, *e)) continue;
    auto pieces = explode_kind(w, *e);
    if (!pieces) continue;
    // The sum runs over the whole call, not per object: many small blocks reach the limit just as
    // one large block does. Exactly kExpandLimit pieces still pass.
    total += pieces->size();
    // Bounded like the display list's expansion of blocks, before any
    // handle is spent.
    if (total > render::kExpandLimit) {
      return std::unexpected(EngineError::message("Exploding would make more than " +
                                                  std::to_string(render::kExpandLimit) + " objects."));
    }
    // Asked of the working copy, where the pieces of earlier objects have already used their
    // handles.
    if (!work::handles_left(w, pieces->size())) {
      return std::unexpected(EngineError::message(std::string(work::kNoHandleLeft)));
    }
    if (!w.space_of(h)) continue;
    // The source leaves before its pieces arrive, and the pieces go to the current space even when
    // the source was in another one.
    w.remove_entity(h);
    changed = true;
    for (auto& piece : *pieces) {
      auto nh = work::push(w, space, std::move(piece));
      if (!nh) return std::unexpected(nh.error());
      made.push_back(*nh);
    }
  }
  // When every object was skipped nothing is committed, but the selection is still cleared and an
  // empty list returned.
  if (changed) {
    if (auto ok = work::commit(s, std::move(w)); !ok) return std::unexpected(ok.error());
  }
  s.set_selection({});
  return made;
}

// The scripted form: resolves the targets from the parameters, and reports the handles of the new
// pieces.
Run run_explode(Session& s, const JsonValue& p) {
  auto targets = commands::targets(s, p);
  if (!targets) return std::unexpected(targets.error());
  auto made = explode(s, *targets);
  if (!made) return std::unexpected(made.error());
  return draw::added_all(*made);
}

}  // namespace kavrel::commands::modify
