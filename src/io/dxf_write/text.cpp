// Text, attribute definitions, block references with their attributes,
// multiline text, feature control frames and leaders.
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/block.hpp"
#include "doc/dimension.hpp"
#include "doc/ocs.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "io/dxf_read/mtext_dxf.hpp"
#include "geom/tol.hpp"
#include "io/dxf_write/parts.hpp"

namespace kavrel::io::dxf_write {

namespace {

struct AttribPart {
  std::string_view tag;
  int flags;
};

int attrib_flags(const doc::Attrib& a) { return (a.invisible ? 1 : 0) | (a.constant ? 2 : 0); }

// Text in a plane facing down was read as world text seen from above (its
// angle turned the other way, left and right justification swapped, the
// points in world coordinates); the file holds it as written in its plane.
// Text in a plane facing up is held in its plane already.
doc::Text as_stored(const doc::Text& t, geom::Vec3 n) {
  if (!(n.z < 0)) return t;
  doc::Text out = t;
  out.rotation = geom::norm_angle(-t.rotation);
  const geom::Vec3 first = t.insert;
  const geom::Vec3 second = t.align_pt.value_or(t.insert);
  switch (t.halign) {
    case doc::HAlign::Right:
      out.halign = doc::HAlign::Left;
      out.insert = first;
      out.align_pt = t.valign == doc::VAlign::Baseline ? std::nullopt : std::optional(second);
      break;
    case doc::HAlign::Left:
      out.halign = doc::HAlign::Right;
      out.align_pt = first;
      break;
    case doc::HAlign::Aligned:
    case doc::HAlign::Fit:
      out.insert = second;
      out.align_pt = first;
      break;
    case doc::HAlign::Center:
    case doc::HAlign::Middle:
      break;
  }
  out.insert = to_ocs(n, out.insert);
  if (out.align_pt) out.align_pt = to_ocs(n, *out.align_pt);
  return out;
}

// The groups TEXT, ATTDEF and ATTRIB share, and each one's closing part;
// `n` the extrusion of the text's plane.
void text_tags(W& w, const doc::Text& t, const AttribPart* attrib, const std::string* prompt, geom::Vec3 n) {
  w.p(10, t.insert);
  w.f(40, t.height);
  w.s(1, guarded(t.value));
  if (t.rotation != 0) w.f(50, degrees(t.rotation));
  if (std::abs(t.width_factor - 1) > 1e-12) w.f(41, t.width_factor);
  if (t.oblique != 0) w.f(51, degrees(t.oblique));
  w.s(7, t.style);
  // Mirrored text would come back unmirrored without its generation flags.
  if (const int generation = (t.backward ? 2 : 0) | (t.upside_down ? 4 : 0); generation != 0) w.i(71, generation);
  if (t.halign != doc::HAlign::Left) w.i(72, static_cast<std::int64_t>(t.halign));
  if (t.align_pt) w.p(11, *t.align_pt);
  if (!default_extrusion(n)) w.p(210, n);
  const auto valign = static_cast<std::int64_t>(t.valign);
  if (!attrib) {
    w.s(100, "AcDbText");
    if (valign != 0) w.i(73, valign);
    return;
  }
  if (prompt) {
    w.s(100, "AcDbAttributeDefinition");
    w.s(3, guarded(*prompt));
  } else {
    w.s(100, "AcDbAttribute");
  }
  w.s(2, std::string(attrib->tag));
  w.i(70, attrib->flags);
  if (valign != 0) w.i(74, valign);
}

// The properties of the attribute definition with this tag in the block, or
// the defaults when the block or the definition is missing.
doc::Common definition_props(const doc::Drawing* d, const std::string& block, std::string_view tag) {
  if (d) {
    if (const auto& b = d->block(block)) {
      for (const doc::EntityRef& e : b->entities.iter()) {
        if (const auto* a = e->kind.get_if<doc::Attrib>(); a && ascii_iequals(a->tag, tag)) return e->common;
      }
    }
  }
  return doc::Common{};
}

}  // namespace

void text(W& w, const doc::Entity& e, const doc::Text& t, std::string_view owner, bool paper) {
  common(w, "TEXT", e, owner, paper);
  w.s(100, "AcDbText");
  if (e.common.thickness() != 0) w.f(39, e.common.thickness());
  text_tags(w, as_stored(t, e.common.extrusion()), nullptr, nullptr, e.common.extrusion());
}

void attdef(W& w, const doc::Entity& e, const doc::Attrib& a, std::string_view owner, bool paper) {
  common(w, "ATTDEF", e, owner, paper);
  w.s(100, "AcDbText");
  const AttribPart part{a.tag, attrib_flags(a)};
  text_tags(w, as_stored(a.text, e.common.extrusion()), &part, &a.prompt, e.common.extrusion());
}

namespace {

// One MTEXT record holding `contents` at `insert`, without column data.
void mtext_record(W& w, const doc::Entity& e, const doc::MText& m, std::string_view owner, bool paper,
                  std::string_view contents, geom::Vec3 insert) {
  common(w, "MTEXT", e, owner, paper);
  w.s(100, "AcDbMText");
  const geom::Vec3 n = e.common.extrusion();
  const bool flat = default_extrusion(n);
  int attach = m.attach >= 1 && m.attach <= 9 ? m.attach : 1;
  // Text in a plane facing down was read as seen from above, left and right
  // swapped; the file holds it as written in its plane.
  if (n.z < 0 && (attach - 1) % 3 != 1) attach += (attach - 1) % 3 == 0 ? 2 : -2;
  w.p(10, insert);
  w.f(40, m.height);
  w.f(41, m.width);
  w.i(71, attach);
  w.i(72, 1);
  // Pieces of at most 250 characters, never cut inside a character. Each
  // piece is guarded on its own: the reader undoes escapes group by group,
  // so a guard cut in two by a piece boundary would come back as text.
  const std::string body = dxf_read::mtext_dxf::encode_contents(contents);
  std::size_t pos = 0;
  std::size_t start = 0;
  std::size_t count = 0;
  while (pos < body.size()) {
    std::size_t next = pos;
    (void)utf8_next(body, next);
    if (next == pos) next = pos + 1;
    if (count == 250) {
      w.s(3, guarded(std::string_view(body).substr(start, pos - start)));
      start = pos;
      count = 0;
    }
    pos = next;
    ++count;
  }
  w.s(1, guarded(std::string_view(body).substr(start)));
  w.s(7, m.style);
  if (flat) {
    if (m.rotation != 0) w.f(50, degrees(m.rotation));
  } else {
    // Other readers take 50 as an angle in the text's own plane and let the
    // world direction 11 win over it; both are written, from one direction.
    const geom::Vec3 dir = doc::ocs::mtext_direction(m.rotation, n);
    w.p(210, n);
    w.p(11, dir);
    const geom::Vec3 o = to_ocs(n, dir);
    if (const double a = std::atan2(o.y, o.x); a != 0 && std::isfinite(a)) {
      w.f(50, degrees(geom::norm_angle(a)));
    }
  }
  w.i(73, m.line_spacing_exact ? 2 : 1);
  w.f(44, m.line_spacing);
}

// The contents of each of `count` static columns: cut after each of the
// first count - 1 column breaks, so that the parts joined in order give the
// contents back; columns the breaks do not reach are empty.
std::vector<std::string> static_parts(std::string_view s, std::size_t count) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < s.size() && out.size() + 1 < count; ++i) {
    if (s[i] != '\\') continue;
    if (s[i + 1] == 'N') {
      out.emplace_back(s.substr(start, i + 2 - start));
      start = i + 2;
    }
    ++i;  // an escaped character is never a break
  }
  out.emplace_back(s.substr(start));
  out.resize(std::max<std::size_t>(count, 1));
  return out;
}

// The height block every MTEXT of linked columns carries.
void defined_height(W& w, double h) {
  w.s(1000, "ACAD_MTEXT_DEFINED_HEIGHT_BEGIN");
  w.i(1070, 46);
  w.f(1040, h);
  w.s(1000, "ACAD_MTEXT_DEFINED_HEIGHT_END");
}

}  // namespace

void mtext(W& w, const doc::Entity& e, const doc::MText& m, std::string_view owner, bool paper, const Ctx& ctx) {
  if (!m.columns || ctx.version >= dxf::Version::R2018) {
    mtext_record(w, e, m, owner, paper, m.contents, m.insert);
    for (dxf::Tag& t : dxf_read::mtext_dxf::column_tags(m)) w.add(t.code, std::move(t.value));
    return;
  }
  // Files before 2018 keep each further column as an MTEXT of its own, which
  // the first lists in its extended data with the column settings. Static
  // columns are cut at their column breaks; dynamic ones flow, so the first
  // keeps all the text and the others stand empty for other programs to fill.
  const doc::MTextColumns& c = *m.columns;
  const bool dynamic = c.type == doc::MTextColumnType::Dynamic;
  const bool manual = dynamic && !c.auto_height;
  const std::size_t count = manual ? std::max<std::size_t>(c.heights.size(), 1) : std::max<std::size_t>(c.count, 1);
  std::vector<std::string> parts;
  if (dynamic) {
    parts.assign(count, std::string());
    parts.front() = m.contents;
  } else {
    parts = static_parts(m.contents, count);
  }
  const auto height_of = [&](std::size_t i) { return manual ? (i < c.heights.size() ? c.heights[i] : 0.0) : c.height; };
  std::vector<std::uint64_t> handles;
  for (std::size_t i = 1; i < count; ++i) handles.push_back(w.take_value());

  mtext_record(w, e, m, owner, paper, parts.front(), m.insert);
  w.s(1001, "ACAD");
  w.s(1000, "ACAD_MTEXT_COLUMN_INFO_BEGIN");
  const auto info = [&w](std::int64_t code, std::int64_t v) {
    w.i(1070, code);
    w.i(1070, v);
  };
  info(75, dynamic ? 2 : 1);
  info(79, c.auto_height ? 1 : 0);
  info(76, c.count);
  info(78, c.flow_reversed ? 1 : 0);
  w.i(1070, 48);
  w.f(1040, m.width);
  w.i(1070, 49);
  w.f(1040, c.gutter);
  if (manual) {
    info(50, static_cast<std::int64_t>(c.heights.size()));
    for (const double h : c.heights) w.f(1040, h);
  }
  w.s(1000, "ACAD_MTEXT_COLUMN_INFO_END");
  w.s(1000, "ACAD_MTEXT_COLUMNS_BEGIN");
  info(47, static_cast<std::int64_t>(count));
  for (const std::uint64_t h : handles) w.s(1005, W::hex(h));
  w.s(1000, "ACAD_MTEXT_COLUMNS_END");
  defined_height(w, height_of(0));

  // Each column a column width and a gutter further along the text.
  const geom::Vec3 n = e.common.extrusion();
  const geom::Vec3 dir = default_extrusion(n) ? geom::Vec3{std::cos(m.rotation), std::sin(m.rotation), 0}
                                           : doc::ocs::mtext_direction(m.rotation, n);
  const double pitch = m.width + c.gutter;
  doc::Entity column = e;
  for (std::size_t i = 1; i < count; ++i) {
    column.handle = doc::Handle(handles[i - 1]);
    const double d = pitch * static_cast<double>(i);
    mtext_record(w, column, m, owner, paper, parts[i], m.insert + geom::Vec3{dir.x * d, dir.y * d, dir.z * d});
    w.s(1001, "ACAD");
    defined_height(w, height_of(i));
  }
}

void insert(W& w, const doc::Entity& e, const doc::Insert& ins, std::string_view owner, bool paper, const Ctx& ctx) {
  common(w, "INSERT", e, owner, paper);
  // A grid of references has a subclass of its own, by which readers tell
  // it from a single reference.
  w.s(100, ins.is_array() ? "AcDbMInsertBlock" : "AcDbBlockReference");
  if (!ins.attribs.empty()) w.i(66, 1);
  w.s(2, ins.block);
  // A reference whose plane faces down was read into world coordinates with
  // its x mirrored; the file gets it back in its own plane.
  const geom::Vec3 n = e.common.extrusion();
  const bool down = n.z < 0 && std::hypot(n.x, n.y) <= 0.001 * std::abs(n.z);
  const double flip = down ? -1.0 : 1.0;
  w.p(10, down ? to_ocs(n, ins.insert) : ins.insert);
  w.f(41, flip * ins.scale.x);
  w.f(42, ins.scale.y);
  w.f(43, ins.scale.z);
  w.f(50, degrees(flip * ins.rotation));
  if (ins.is_array()) {
    w.i(70, ins.cols);
    w.i(71, ins.rows);
    w.f(44, flip * ins.col_spacing);
    w.f(45, ins.row_spacing);
  }
  if (!default_extrusion(n)) w.p(210, n);
  if (ins.attribs.empty()) return;
  const std::string me = e.handle.hex();
  for (const doc::Attrib& a : ins.attribs) {
    const doc::Common def = definition_props(ctx.drawing, ins.block, a.tag);
    doc::Common drawn = a.props.over(def);
    // A layer 0 that comes from the definition stands for the insert's
    // layer; an attribute placed on layer 0 itself stays there.
    if (!a.props.layer && drawn.layer == "0") drawn.layer = e.common.layer;
    w.s(0, "ATTRIB");
    w.s(5, w.take());
    w.s(330, me);
    w.s(100, "AcDbEntity");
    layer_and_props(w, drawn, &def);
    w.s(100, "AcDbText");
    const AttribPart part{a.tag, attrib_flags(a)};
    text_tags(w, a.text, &part, nullptr, a.extrusion);
  }
  w.s(0, "SEQEND");
  w.s(5, w.take());
  w.s(330, me);
  w.s(100, "AcDbEntity");
  w.s(8, e.common.layer.empty() ? std::string("0") : e.common.layer);
}

void tolerance(W& w, const doc::Entity& e, const doc::Tolerance& t, std::string_view owner, bool paper) {
  common(w, "TOLERANCE", e, owner, paper);
  w.s(100, "AcDbFcf");
  w.s(3, t.style);
  w.p(10, t.insert);
  // Rows are separated by line feeds in the model; a file carries them as
  // "^J" (a raw line feed would end the value).
  std::string rows = guarded(t.text);
  for (std::size_t at = rows.find('\n'); at != std::string::npos; at = rows.find('\n', at + 2)) rows.replace(at, 1, "^J");
  w.s(1, rows);
  if (!default_extrusion(e.common.extrusion())) w.p(210, e.common.extrusion());
  w.p(11, t.dir);
}

void leader(W& w, const doc::Entity& e, const doc::Leader& l, std::string_view owner, bool paper, const Ctx& ctx) {
  common(w, "LEADER", e, owner, paper);
  w.s(100, "AcDbLeader");
  w.s(3, l.style);
  w.i(71, l.arrow ? 1 : 0);
  w.i(72, l.spline ? 1 : 0);
  const doc::LeaderLink* k = l.link ? &*l.link : nullptr;
  if (k) {
    w.i(73, k->kind);
    w.i(74, k->hook_direction);
    w.i(75, k->hook_line);
    w.f(40, k->text_height);
    w.f(41, k->text_width);
  }
  w.i(76, static_cast<std::int64_t>(l.vertices.size()));
  for (const geom::Vec3& v : l.vertices) w.p(10, v);
  // The annotation is named only while the drawing still has it.
  if (k && k->annotation && ctx.drawing && ctx.drawing->entity(*k->annotation)) w.s(340, k->annotation->hex());
  if (!default_extrusion(e.common.extrusion())) w.p(210, e.common.extrusion());
  if (!k) return;
  if (k->horizontal) w.p(211, *k->horizontal);
  if (k->block_offset) w.p(212, *k->block_offset);
  if (k->annotation_offset) w.p(213, *k->annotation_offset);
}

}  // namespace kavrel::io::dxf_write
