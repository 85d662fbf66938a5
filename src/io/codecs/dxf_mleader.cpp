// The multileader codec: the MULTILEADER groups as written, the reading
// grammar with its four states, and the two passes that settle references.
#include "io/codecs/dxf_mleader.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/mleader_style.hpp"
#include "io/dxf_write/w.hpp"

namespace kavrel::io::dxf_mleader {

namespace {

// The bit pattern as the signed 32-bit number the group holds: 0xC1000000 is 3238002688, and less
// 4294967296 that is -1056964608.
constexpr std::int64_t kByBlock = -1056964608;  // C1000000
// Limits on what parse() keeps from one record. Lines and vertices are counted over the whole
// record, not per root or per line; what exceeds a limit is read past and dropped.
constexpr std::size_t kMaxRoots = 256;
constexpr std::size_t kMaxLines = 4096;
constexpr std::size_t kMaxVertices = 100000;
constexpr std::size_t kMaxAttribs = 4096;

// Accepts leading blanks and any text after the word. "LEADER_LINE{" therefore also passes for
// "LEADER", and it is the group code and the parser's state that tell the two apart.
bool opens(const dxf::Tag& t, std::string_view word) {
  const std::string s = t.str();
  const std::string_view v = trim_white_space_start(s);
  return v.size() >= word.size() && v.starts_with(word);
}

// x for codes c, y for c + 10, z for c + 20 (the caller maps).
void put(OptPoint& p, int axis, double v) {
  if (axis == 0) p.x = v;
  if (axis == 1) p.y = v;
  if (axis == 2) p.z = v;
}

// The point group a code belongs to: base code (10..16) and axis, for codes
// 10..16, 20..26, 30..36.
bool point_code(std::int32_t code, std::int32_t& base, int& axis) {
  // The tens digit gives the axis and the units digit the point: 25 is base 15, axis 1. Codes
  // ending in 7 to 9 pass as well, with bases the callers do not use.
  if (code >= 10 && code <= 39) {
    base = 10 + code % 10;
    axis = code / 10 - 1;
    return true;
  }
  return false;
}

// The first style whose name matches without regard to case, as a pointer into the drawing's list.
// Callers handle null by using 0.18 for the text height and 0.09 for the gap.
const doc::MLeaderStyle* style_of(const doc::Drawing& d, std::string_view name) {
  for (const doc::MLeaderStyle& s : *d.mleader_styles) {
    if (ascii_iequals(s.name, name)) return &s;
  }
  return nullptr;
}

}  // namespace

// Gives the key form used for lookups in the name maps: " 1f " becomes "1F". An empty text and "0"
// are null references and give none.
std::optional<std::string> handle(const dxf::Tag& t) {
  std::string s = ascii_uppercase(trim_white_space(t.str()));
  if (s.empty() || s == "0") return std::nullopt;
  return s;
}

// Writes the nested context first and the entity's own groups after it, in the grammar parse()
// reads. Codes are reused with other meanings, such as 41 for the text height inside the context
// and the dogleg outside it, so neither the order nor the closing groups can be changed freely.
std::vector<dxf::Tag> entity_tags(const doc::Drawing& d, const doc::MLeader& m, const Refs& refs) {
  dxf_write::W b(0);
  const doc::MLeaderStyle* st = style_of(d, m.style);
  const double style_height = st ? st->text_height : 0.18;
  const double style_gap = st ? st->landing_gap : 0.09;
  // Block content counts only when its handle is known, and it then stands over text. Without the
  // handle the text is written if there is one, otherwise no content at all.
  const bool block = m.block.has_value() && refs.block_handle.has_value();
  const bool text = !block && m.text.has_value();
  double side = 1;
  // Points the dogleg from the landing towards the content. With the landing at x 10 and a dogleg
  // of 0.5, text at x 12 puts the context's base point at 10.5, and text at x 8 puts it at 9.5.
  if (block) side = m.landing.x <= m.block->insert.x ? 1 : -1;
  if (text) side = m.landing.x <= m.text->insert.x ? 1 : -1;
  std::int64_t row_type = 0;
  std::int64_t column = 0;
  // Splits the attachment 1 to 9 into row and column: 5 gives row type 2 and column 1, 8 gives row
  // type 4 and column 1. Values above 9 count as 9, and 0 keeps the top left. read() puts the
  // number together again from groups 174, 175 and 171.
  if (text && m.text->attach != 0) {
    const int a = m.text->attach;
    row_type = a <= 3 ? 0 : (a <= 6 ? 2 : 4);
    column = (std::min(a, 9) - 1) % 3;
  }

  b.i(270, 2);
  b.s(300, "CONTEXT_DATA{");
  b.f(40, 1.0);
  b.p(10, {m.landing.x + side * m.dogleg, m.landing.y, m.landing.z});
  b.f(41, text ? m.text->height : style_height);
  b.f(140, m.arrow_size);
  // A number is needed here even when the multileader has no gap of its own, so the style's is
  // written; completed() turns an equal gap back into none.
  b.f(145, m.landing_gap.value_or(style_gap));
  b.i(174, row_type);
  b.i(175, row_type);
  b.i(176, column);
  b.i(177, 1);
  b.i(290, text ? 1 : 0);
  if (text) {
    const doc::MText& t = *m.text;
    b.s(304, t.contents);
    b.p(11, {0, 0, 1});
    if (refs.text_style_handle) b.s(340, *refs.text_style_handle);
    b.p(12, t.insert);
    // The direction goes out as a vector here and as an angle in 42; read() prefers the vector
    // when both are present.
    b.p(13, {std::cos(t.rotation), std::sin(t.rotation), 0});
    b.f(42, t.rotation);
    b.f(43, t.width);
    b.f(44, 0);
    b.f(45, t.line_spacing);
    b.i(170, t.line_spacing_exact ? 2 : 1);
    b.i(90, kByBlock);
    // This column counts from 1, while groups 176 above and 175 below count from 0.
    b.i(171, column + 1);
    b.i(172, 1);
    b.i(91, -939524096);
    b.f(141, 1.5);
    b.i(92, 0);
    b.i(291, 0);
    b.i(292, 0);
    b.i(173, 0);
    b.i(293, 0);
    b.f(142, 0);
    b.f(143, 0);
    b.i(294, 0);
    b.i(295, 0);
  }
  b.i(296, block ? 1 : 0);
  geom::Vec3 base{};
  const doc::Block* content = nullptr;
  if (block) {
    const doc::Insert& ins = *m.block;
    // If the drawing lacks the block, the reference is still written, but the base stays at the
    // origin and no attribute values follow.
    if (const auto& cb = d.block(ins.block)) {
      content = &*cb;
      base = cb->base;
    }
    b.s(341, *refs.block_handle);
    b.p(14, {0, 0, 1});
    b.p(15, ins.insert);
    b.p(16, ins.scale);
    b.f(46, ins.rotation);
    b.i(93, kByBlock);
    const double c = std::cos(ins.rotation);
    const double s = std::sin(ins.rotation);
    const double sx = ins.scale.x, sy = ins.scale.y, sz = ins.scale.z;
    // Row by row: scale, then rotation, then the move that brings the block's base to the
    // insertion point. With base x 2, scale 3, no rotation and insertion x 10, the move is 10 - 6
    // = 4, and the base lands on 2 * 3 + 4 = 10.
    const double mat[16] = {sx * c, -sy * s, 0, ins.insert.x - (sx * c * base.x - sy * s * base.y),
                            sx * s, sy * c,  0, ins.insert.y - (sx * s * base.x + sy * c * base.y),
                            0,      0,       sz, ins.insert.z - sz * base.z,
                            0,      0,       0,  1};
    for (const double v : mat) b.f(47, v);
  }
  b.p(110, {0, 0, m.landing.z});
  b.p(111, {1, 0, 0});
  b.p(112, {0, 1, 0});
  b.i(297, 0);
  // The lines share one root, as the multileader has a single landing and dogleg. Because read()
  // adds a root's point only to lines of later roots, these lines come back with the vertices they
  // had.
  if (!m.leaders.empty()) {
    b.s(302, "LEADER{");
    b.i(290, 1);
    b.i(291, 1);
    b.p(10, m.landing);
    b.p(11, {side, 0, 0});
    b.i(90, 0);
    b.f(40, m.dogleg);
    for (std::size_t i = 0; i < m.leaders.size(); ++i) {
      b.s(304, "LEADER_LINE{");
      for (const geom::Vec3& p : m.leaders[i]) b.p(10, p);
      b.i(91, static_cast<std::int64_t>(i));
      b.s(305, "}");
    }
    b.i(271, 0);
    b.s(303, "}");
  }
  b.i(272, 9);
  b.i(273, 9);
  b.s(301, "}");

  // The context is closed, so 340 now names the multileader style; inside the context the same
  // code named the text style.
  b.s(340, refs.style_handle);
  // Bit 17 says the entity's own frame setting stands over its style's.
  b.i(90, 593617 | (text && m.text_frame ? std::int64_t{1} << 17 : 0));
  // 0 stands for no leader, 1 for straight lines and 2 for splines; read() drops the lines when it
  // finds 0.
  b.i(170, m.leaders.empty() ? 0 : (m.spline ? 2 : 1));
  b.i(91, kByBlock);
  b.i(171, -2);
  b.i(290, 1);
  b.i(291, m.dogleg > 0 ? 1 : 0);
  b.f(41, m.dogleg);
  b.f(42, m.arrow_size);
  // 1 is block content, 2 is text and 0 is none, in step with the flags 296 and 290 written in the
  // context.
  b.i(172, block ? 1 : (text ? 2 : 0));
  if (refs.text_style_handle) b.s(343, *refs.text_style_handle);
  b.i(173, row_type);
  b.i(95, row_type);
  b.i(174, 1);
  b.i(175, column);
  b.i(92, kByBlock);
  b.i(292, text && m.text_frame ? 1 : 0);
  if (block) {
    const doc::Insert& ins = *m.block;
    b.s(344, *refs.block_handle);
    b.i(93, kByBlock);
    b.p(10, ins.scale);
    b.f(43, ins.rotation);
    b.i(176, 1);
    if (content) {
      // Values are tied to the handles of the block's attribute definitions, not to tags, so each
      // tag is looked up in the block first, ignoring case. Where definitions share a tag, the
      // first one is used.
      std::vector<std::pair<doc::Handle, const std::string*>> defs;
      for (const doc::EntityRef& e : content->entities.iter()) {
        if (const auto* a = e->kind.get_if<doc::Attrib>()) defs.emplace_back(e->handle, &a->tag);
      }
      std::int64_t k = 0;
      for (const doc::Attrib& a : ins.attribs) {
        const auto it = std::find_if(defs.begin(), defs.end(),
                                     [&a](const auto& def) { return ascii_iequals(*def.second, a.tag); });
        // A value whose tag the block does not define has no handle to name and is left out. The
        // counter moves only for values written, so the indexes have no gaps.
        if (it == defs.end()) continue;
        b.s(330, it->first.hex());
        b.i(177, k++);
        b.f(44, 0);
        b.s(302, a.text.value);
      }
    }
  }
  b.i(293, 0);
  b.i(294, 0);
  b.i(178, 0);
  b.i(179, 1);
  b.f(45, 1.0);
  b.i(271, 0);
  b.i(272, 9);
  b.i(273, 9);
  return std::move(b.out);
}

// One pass with a state for each nesting level, since the same code means different things at
// different levels. Values not met stay unset, which lets read() tell a missing group from a zero.
// If the groups end early, what was gathered so far is returned.
Parsed parse(std::span<const dxf::Tag> tags) {
  // Where the grammar starts.
  std::size_t start = 0;
  // Starts after the first AcDbMLeader marker, else after the last marker of any kind, else at the
  // front. The common entity groups ahead use codes such as 330, which would otherwise be taken
  // for attribute handles.
  std::optional<std::size_t> marker;
  std::optional<std::size_t> last100;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (tags[i].code != 100) continue;
    last100 = i;
    const auto s = tags[i].value.text_if();
    if (!marker && s && *s == "AcDbMLeader") marker = i;
  }
  if (marker) {
    start = *marker + 1;
  } else if (last100) {
    start = *last100 + 1;
  }

  enum class State : std::uint8_t { Entity, Context, Root, Line };
  State state = State::Entity;
  Parsed p;
  std::optional<std::string> pending_attr;
  bool root_ok = false;
  bool line_ok = false;
  bool vertex_open = false;
  std::size_t lines = 0;
  std::size_t vertices = 0;
  for (std::size_t i = start; i < tags.size(); ++i) {
    const dxf::Tag& t = tags[i];
    const std::int32_t c = t.code;
    std::int32_t base = 0;
    int axis = 0;
    switch (state) {
      case State::Entity:
        if (point_code(c, base, axis) && base == 10) {
          put(p.e_scale, axis, t.f64());
        } else if (c == 41) {
          p.e_dogleg = t.f64();
        } else if (c == 42) {
          p.e_arrow = t.f64();
        } else if (c == 43) {
          p.e_rotation = t.f64();
        } else if (c == 95) {
          // This and 173 only fill a side that is still unset. In the usual order the context
          // comes first, so its 174 and 175 stand.
          if (!p.right_type) p.right_type = t.value.as_i64();
        } else if (c == 170) {
          p.line_type = t.value.as_i64();
        } else if (c == 172) {
          p.content_type = t.value.as_i64();
        } else if (c == 173) {
          if (!p.left_type) p.left_type = t.value.as_i64();
        } else if (c == 291) {
          p.dogleg_on = t.value.as_i64() != 0;
        } else if (c == 292) {
          p.text_frame = t.value.as_i64() != 0;
        } else if (c == 300) {
          if (opens(t, "CONTEXT_DATA")) state = State::Context;
        } else if (c == 330) {
          pending_attr = handle(t);
        } else if (c == 302) {
          // A value belongs to the 330 handle last seen before it. The handle is cleared after
          // use, so a second 302 without a new 330 is dropped.
          if (pending_attr && p.attribs.size() < kMaxAttribs) p.attribs.emplace_back(*pending_attr, t.str());
          pending_attr.reset();
        } else if (c == 340) {
          p.style_handle = handle(t);
        } else if (c == 343) {
          p.e_text_style = handle(t);
        } else if (c == 344) {
          p.e_block = handle(t);
        }
        break;
      case State::Context:
        // Every code from 10 to 39 ends in this branch; points that are not kept, such as the
        // normals in 11 and 14, get no target and are skipped.
        if (point_code(c, base, axis)) {
          OptPoint* target = base == 10   ? &p.base
                             : base == 12 ? &p.text_at
                             : base == 13 ? &p.text_dir
                             : base == 15 ? &p.block_at
                             : base == 16 ? &p.block_scale
                                          : nullptr;
          if (target) put(*target, axis, t.f64());
        } else if (c == 41) {
          p.text_height = t.f64();
        } else if (c == 42) {
          p.text_rotation = t.f64();
        } else if (c == 43) {
          p.text_width = t.f64();
        } else if (c == 45) {
          p.spacing = t.f64();
        } else if (c == 46) {
          p.block_rotation = t.f64();
        } else if (c == 140) {
          p.arrow = t.f64();
        } else if (c == 145) {
          p.landing_gap = t.f64();
        } else if (c == 170) {
          p.spacing_style = t.value.as_i64();
        } else if (c == 171) {
          p.column = t.value.as_i64();
        } else if (c == 174) {
          p.left_type = t.value.as_i64();
        } else if (c == 175) {
          p.right_type = t.value.as_i64();
        } else if (c == 290) {
          p.has_text = t.value.as_i64() != 0;
        } else if (c == 296) {
          p.has_block = t.value.as_i64() != 0;
        } else if (c == 304) {
          p.contents = t.str();
        } else if (c == 340) {
          p.text_style = handle(t);
        } else if (c == 341) {
          p.block = handle(t);
        } else if (c == 302) {
          if (opens(t, "LEADER")) {
            // A root over the limit still changes the state, so its groups are skipped as a root's
            // and not read as context values: its group 40 or 10 must not reach the context.
            root_ok = p.roots.size() < kMaxRoots;
            if (root_ok) p.roots.emplace_back();
            state = State::Root;
          }
        } else if (c == 301) {
          state = State::Entity;
        }
        break;
      case State::Root:
        if (c == 10 || c == 20 || c == 30) {
          if (root_ok) put(p.roots.back().point, c / 10 - 1, t.f64());
        } else if (c == 40) {
          if (root_ok) p.roots.back().dogleg = t.f64();
        } else if (c == 304) {
          if (opens(t, "LEADER_LINE")) {
            // A line is kept only inside a kept root. This also protects back() below, which needs
            // a root that was really added.
            line_ok = root_ok && lines < kMaxLines;
            if (line_ok) {
              ++lines;
              p.roots.back().lines.emplace_back();
            }
            // Without this, a 20 or 30 that comes before the line's first 10 would reach for a
            // vertex the new line does not have.
            vertex_open = false;
            state = State::Line;
          }
        } else if (c == 303) {
          state = State::Context;
        } else if (c == 301) {
          state = State::Entity;
        }
        break;
      case State::Line:
        if (c == 10) {
          // Group 10 starts a vertex with y and z at 0. When the vertex is not kept the flag goes
          // off, so its 20 and 30 cannot overwrite the vertex before it.
          vertex_open = line_ok && vertices < kMaxVertices;
          if (vertex_open) {
            ++vertices;
            p.roots.back().lines.back().push_back({t.f64(), 0, 0});
          }
        } else if (c == 20) {
          if (vertex_open) p.roots.back().lines.back().back().y = t.f64();
        } else if (c == 30) {
          if (vertex_open) p.roots.back().lines.back().back().z = t.f64();
        } else if (c == 305) {
          state = State::Root;
        } else if (c == 303) {
          // Closing groups of the outer levels are accepted here as well, so a missing 305 does
          // not make the line swallow the rest of the record.
          state = State::Context;
        } else if (c == 301) {
          state = State::Entity;
        }
        break;
    }
  }
  return p;
}

// Builds what the groups alone can tell. Handles are not followed: the block has no name yet and
// the styles are "Standard" until resolve(), given the same groups, and then apply() settle them.
doc::MLeader read(std::span<const dxf::Tag> tags) {
  const Parsed p = parse(tags);
  doc::MLeader m;
  for (std::size_t r = 0; r < p.roots.size(); ++r) {
    for (const std::vector<geom::Vec3>& line : p.roots[r].lines) {
      if (line.empty()) continue;
      m.leaders.push_back(line);
      // Only one landing can be kept, so a later root's own point becomes the last vertex of each
      // of its lines. A second root at (20, 5) with a line from (0, 0) gives (0, 0), (20, 5).
      if (r > 0 && p.roots[r].point.present()) m.leaders.back().push_back(p.roots[r].point.value());
    }
  }
  // Must come before the dogleg is worked out, which is 0 when no leader is left.
  if (p.line_type && *p.line_type == 0) m.leaders.clear();

  // The landing is the first point found in this order: a root's, the context's base, the text's,
  // the block's. Content without a position of its own is later placed at the landing.
  const auto first_root = std::find_if(p.roots.begin(), p.roots.end(), [](const Root& r) { return r.point.present(); });
  if (first_root != p.roots.end()) {
    m.landing = first_root->point.value();
  } else if (p.base.present()) {
    m.landing = p.base.value();
  } else if (p.text_at.present()) {
    m.landing = p.text_at.value();
  } else if (p.block_at.present()) {
    m.landing = p.block_at.value();
  }

  m.dogleg = 0;
  // An absent 291 counts as on. The first root that states a length decides, then the entity's own
  // value; a negative or missing length becomes 0.
  if (!m.leaders.empty() && !(p.dogleg_on && !*p.dogleg_on)) {
    std::optional<double> v;
    for (const Root& r : p.roots) {
      if (r.dogleg) {
        v = r.dogleg;
        break;
      }
    }
    if (!v) v = p.e_dogleg;
    m.dogleg = v && *v >= 0 ? *v : 0;
  }
  // A zero or negative arrow size counts as missing, so the entity's value and then 0.18 are
  // tried.
  if (p.arrow && *p.arrow > 0) {
    m.arrow_size = *p.arrow;
  } else if (p.e_arrow && *p.e_arrow > 0) {
    m.arrow_size = *p.e_arrow;
  } else {
    m.arrow_size = 0.18;
  }
  m.spline = p.line_type && *p.line_type == 2;
  m.style = "Standard";

  // The context's flags decide when present, even when they say no; the entity's content type only
  // stands in for a missing flag. Block content again goes before text.
  const bool block = p.has_block ? *p.has_block : (p.content_type && *p.content_type == 1);
  const bool text = !block && (p.has_text ? *p.has_text : (p.content_type && *p.content_type == 2));
  if (block) {
    doc::Insert ins;
    ins.block.clear();
    ins.insert = p.block_at.present() ? p.block_at.value() : m.landing;
    if (p.block_scale.present()) {
      ins.scale = p.block_scale.value();
    } else if (p.e_scale.present()) {
      ins.scale = p.e_scale.value();
    } else {
      ins.scale = {1, 1, 1};
    }
    for (double* s : {&ins.scale.x, &ins.scale.y, &ins.scale.z}) {
      // A zero would flatten the block along that axis, so it is read as 1.
      if (*s == 0) *s = 1;
    }
    ins.rotation = p.block_rotation ? *p.block_rotation : p.e_rotation.value_or(0);
    m.block = std::move(ins);
  } else if (text) {
    doc::MText t;
    t.style = "Standard";
    t.contents = p.contents.value_or(std::string());
    t.insert = p.text_at.present() ? p.text_at.value() : m.landing;
    t.height = p.text_height && *p.text_height > 0 ? *p.text_height : 0.18;
    t.width = p.text_width ? std::max(*p.text_width, 0.0) : 0.0;
    const geom::Vec3 dir = p.text_dir.value();
    // The vector wins over the angle unless it has no part in the plane, where it gives no
    // direction. (0, 1, 0) gives a quarter turn.
    if (p.text_dir.present() && !(dir.x == 0 && dir.y == 0)) {
      t.rotation = std::atan2(dir.y, dir.x);
    } else {
      t.rotation = p.text_rotation.value_or(0);
    }
    t.line_spacing = p.spacing && *p.spacing > 0 ? *p.spacing : 1.0;
    t.line_spacing_exact = p.spacing_style && *p.spacing_style == 2;
    std::int64_t side = 0;
    // Text to the left of the landing is met by the leader on its right side, so the right
    // attachment applies; otherwise the left one does. The other side's value stands in when the
    // wanted one is missing.
    if (t.insert.x < m.landing.x) {
      side = p.right_type ? *p.right_type : p.left_type.value_or(0);
    } else {
      side = p.left_type ? *p.left_type : p.right_type.value_or(0);
    }
    // Turns the side's type into the offset of a row of three and adds the column: type 2 with
    // column 2 gives 3 + 2 = 5. Types not listed count as the top row, and the column is held to 1
    // to 3, so the result stays within 1 to 9.
    const int row = side == 2 || side == 9 ? 3 : (side == 3 || side == 4 || side == 5 ? 6 : 0);
    const std::int64_t col = p.column ? std::clamp<std::int64_t>(*p.column, 1, 3) : 1;
    t.attach = static_cast<std::uint8_t>(row + col);
    m.text = std::move(t);
    m.text_frame = p.text_frame;
    // Only the size of the gap is kept: -0.09 becomes 0.09. An infinite or undefined value leaves
    // the gap unset.
    if (p.landing_gap && std::isfinite(*p.landing_gap)) m.landing_gap = std::fabs(*p.landing_gap);
  }
  return m;
}

// Parses the groups again, because the multileader holds no handles. It settles the text style and
// the block name, and returns what needs the finished drawing for apply(). The map keys must be in
// the form handle() gives.
Pending resolve(std::span<const dxf::Tag> tags, doc::MLeader& m, const NameMap& text_styles,
                const NameMap& block_records) {
  Parsed p = parse(tags);
  // The context's handle is tried first, the entity's only if the first is missing or unknown.
  const auto lookup = [](const NameMap& map, const std::optional<std::string>& first,
                         const std::optional<std::string>& second) -> std::optional<std::string> {
    if (first) {
      if (const auto it = map.find(*first); it != map.end()) return it->second;
    }
    if (second) {
      if (const auto it = map.find(*second); it != map.end()) return it->second;
    }
    return std::nullopt;
  };
  if (m.text) {
    if (auto n = lookup(text_styles, p.text_style, p.e_text_style); n && !n->empty()) m.text->style = std::move(*n);
  }
  if (m.block) {
    if (auto n = lookup(block_records, p.block, p.e_block); n && !n->empty()) {
      m.block->block = std::move(*n);
    } else {
      // A block reference that cannot be named is dropped, whereas a text with an unknown style
      // keeps "Standard".
      m.block.reset();
    }
  }
  return Pending{std::move(p.attribs), std::move(p.style_handle)};
}

namespace {

// The finished copy of one multileader; none when nothing could be found.
doc::MLeader completed(const doc::Drawing& d, doc::MLeader m, const Pending& pending, const NameMap& styles) {
  // The style is settled first because the gap is compared with this style's gap below.
  if (pending.style) {
    if (const auto it = styles.find(*pending.style); it != styles.end() && !it->second.empty()) m.style = it->second;
  }
  // A gap that is the style's own is the style's: kept as none, as a save
  // of a multileader without its own gap writes it.
  const doc::MLeaderStyle* st = style_of(d, m.style);
  if (m.landing_gap && *m.landing_gap == (st ? st->landing_gap : 0.09)) m.landing_gap.reset();
  // The block's attribute list is built anew from the pending values. Entries whose handle is
  // unreadable, unknown in the block or not an attribute definition are passed over.
  if (!pending.attribs.empty() && m.block) {
    std::vector<doc::Attrib> attribs;
    if (const auto& content = d.block(m.block->block)) {
      // Definitions lie in the block's own coordinates; this matrix brings their text to where the
      // block is inserted.
      const geom::Mat3 mat = m.block->transform({content->base.x, content->base.y});
      for (const auto& [text, value] : pending.attribs) {
        const auto h = doc::Handle::parse_hex(text);
        if (!h) continue;
        const doc::EntityRef e = content->entities.get(*h);
        if (!e) continue;
        const auto* def = e->kind.get_if<doc::Attrib>();
        if (!def) continue;
        doc::EntityKind moved(def->text);
        moved.transform(mat);
        doc::Attrib a;
        a.tag = def->tag;
        a.text = *moved.get_if<doc::Text>();
        // Has to follow the copy of the definition's text, which would otherwise put the
        // definition's own value back.
        a.text.value = value;
        a.invisible = def->invisible;
        a.constant = false;
        attribs.push_back(std::move(a));
      }
    }
    m.block->attribs = std::move(attribs);
  }
  return m;
}

}  // namespace

// Needs the drawing's blocks and multileader styles in place, since it looks both up. Each
// multileader is found by handle, finished as a copy and written back to the store it came from.
void apply(doc::Drawing& d, std::span<const std::pair<doc::Handle, Pending>> pending, const NameMap& styles) {
  std::vector<const std::pair<doc::Handle, Pending>*> kept;
  for (const auto& entry : pending) {
    if (entry.second.style || !entry.second.attribs.empty()) kept.push_back(&entry);
  }
  if (kept.empty()) return;
  // Handles that the drawing's own lookup does not find are sought in the blocks. Gathering them
  // first means the blocks are walked once, not once per multileader.
  std::unordered_set<std::uint64_t> outside;
  for (const auto* entry : kept) {
    if (!d.entity(entry->first)) outside.insert(entry->first.value);
  }
  std::unordered_map<std::uint64_t, std::string> in_block;
  if (!outside.empty()) {
    for (const auto& [key, b] : *d.blocks) {
      if (!b) continue;
      for (const doc::EntityRef& e : b->entities.iter()) {
        // If two blocks hold the same handle, the first one met keeps it.
        if (outside.contains(e->handle.value)) in_block.try_emplace(e->handle.value, key);
      }
    }
  }
  for (const auto* entry : kept) {
    const doc::Handle h = entry->first;
    const auto block_it = in_block.find(h.value);
    doc::EntityRef found;
    if (block_it != in_block.end()) {
      if (const auto& b = d.block(block_it->second)) found = b->entities.get(h);
    } else {
      found = d.model->get(h);
      if (!found) {
        for (const doc::Layout& l : *d.layouts) {
          // The assignment in the condition is intended: it keeps the entity found and ends the
          // search.
          if ((found = l.entities.get(h))) break;
        }
      }
    }
    if (!found) continue;
    const auto* ml = found->kind.get_if<doc::MLeader>();
    if (!ml) continue;
    // The copy is finished while the drawing is only read, and the store is opened for change
    // afterwards. The writer below moves the copy out, so it can serve for one write only.
    doc::MLeader copy = completed(d, *ml, entry->second, styles);
    const auto write = [&copy](doc::Entity& e) { e.kind = doc::EntityKind(std::move(copy)); };
    if (block_it != in_block.end()) {
      if (doc::Block* b = d.block_mut(block_it->second)) (void)b->entities.modify(h, write);
      // An entity in a block is done here; the lookup by space below is for the model and the
      // layouts.
      continue;
    }
    const auto space = d.space_of(h);
    if (!space) continue;
    if (doc::EntityStore* store = d.space_mut(*space)) (void)store->modify(h, write);
  }
}

}  // namespace kavrel::io::dxf_mleader
