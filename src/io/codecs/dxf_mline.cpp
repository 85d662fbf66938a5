// The multiline codec: style planning and output, MLINE records with their
// element parameters, and reading both back.
#include "io/codecs/dxf_mline.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_map>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/mline_ops.hpp"
#include "io/codecs/records.hpp"
#include "io/codecs/stores.hpp"

namespace kavrel::io::dxf_mline {

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 3.141592653589793 / 180.0;
// These caps bound what a file can make the reader hold. The cut cap counts the cuts of one vertex
// over its lists together, not those of one list.
constexpr std::size_t kMaxVertices = 100000;
constexpr std::size_t kMaxLists = 16;
constexpr std::size_t kMaxParams = 2001;
constexpr std::size_t kMaxCuts = 1000;
constexpr std::size_t kMaxElements = 16;
constexpr std::size_t kMaxStyles = 10000;
constexpr std::size_t kMaxNameChars = 32;  // of a style name in an MLINE

// An angle that is not finite, or overflows in the conversion, is written as 0, so no infinity or
// NaN reaches the file.
double deg(double rad) noexcept {
  const double d = rad * kRadToDeg;
  return std::isfinite(d) ? d : 0.0;
}

// A blank name becomes BYLAYER, and the two reserved names are written in upper case whatever
// their spelling. Other names pass through unchanged.
std::string linetype_out(const std::string& lt) {
  if (trim_white_space(lt).empty()) return "BYLAYER";
  if (ascii_iequals(lt, "BYLAYER")) return "BYLAYER";
  if (ascii_iequals(lt, "BYBLOCK")) return "BYBLOCK";
  return lt;
}

std::string linetype_in(const std::string& lt) {
  if (lt.empty() || ascii_iequals(lt, "BYLAYER")) return "ByLayer";
  if (ascii_iequals(lt, "BYBLOCK")) return "ByBlock";
  return lt;
}

// Values outside 0 to 255, among them 256 and negative numbers, fall back to by-layer, so the
// narrowing cast sees 1 to 255 only.
doc::Color color_in(std::int64_t v) {
  if (v == 0) return doc::Color::by_block();
  if (v >= 1 && v <= 255) return doc::Color::from_index(static_cast<std::uint8_t>(v));
  return doc::Color::by_layer();
}

// read_style tests the same bits one by one, so a bit changed here must change there too. Line
// caps and joints, for example, give 2 + 16 + 256 = 274.
std::int64_t flags_of(const doc::MLineStyle& s) {
  std::int64_t f = 0;
  if (s.fill) f |= 1;
  if (s.joints) f |= 2;
  if (s.start_caps.line) f |= 16;
  if (s.start_caps.inner_arcs) f |= 32;
  if (s.start_caps.outer_arc) f |= 64;
  if (s.end_caps.line) f |= 256;
  if (s.end_caps.inner_arcs) f |= 512;
  if (s.end_caps.outer_arc) f |= 1024;
  return f;
}

// The first `n` Unicode scalar values of a UTF-8 text.
std::string first_chars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  std::size_t count = 0;
  while (i < s.size() && count < n) {
    // The lead byte is stepped over first and then its continuation bytes, so the cut never falls
    // inside a character. With n = 1, a text that starts with a two-byte letter keeps both bytes.
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    ++count;
  }
  return std::string(s.substr(0, i));
}

// Counts the bytes that are not UTF-8 continuation bytes, which for valid text is the unit
// first_chars cuts by. The two must agree, or a name cut on writing would not be recognised by its
// length on reading.
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

bool is_standard(std::string_view n) { return ascii_iequals(n, "STANDARD"); }

}  // namespace

// Looks a name up without regard to case or surrounding white space. A name the plan lacks, such
// as a blank one, gets the handle of the standard style, and "0" only if that is absent as well.
std::string Plan::handle(std::string_view name) const {
  const std::string_view n = trim_white_space(name);
  for (const auto& [s, h] : styles) {
    if (ascii_iequals(s.name, n)) return h;
  }
  for (const auto& [s, h] : styles) {
    if (is_standard(s.name)) return h;
  }
  return "0";
}

// Gathers the styles to write: the drawing's own, a standard one put first if there is none, then
// those that only multilines carry. Handles are taken from the writer last, the dictionary's
// before the styles', and entity_tags and objects must both use handles from the same plan to
// agree.
Plan plan(const doc::Drawing& d, std::span<const doc::Entity* const> entities, dxf_write::W& w) {
  std::vector<doc::MLineStyle> list = *d.mline_styles;
  if (std::none_of(list.begin(), list.end(), [](const doc::MLineStyle& s) { return is_standard(s.name); })) {
    list.insert(list.begin(), doc::MLineStyle{});
  }
  // Names by upper case, so a drawing of many multilines plans in linear time.
  std::unordered_map<std::string, bool> known;
  for (const doc::MLineStyle& s : list) known.emplace(ascii_uppercase(s.name), true);
  for (const doc::Entity* e : entities) {
    const auto* ml = e->kind.get_if<doc::MLine>();
    if (!ml) continue;
    const std::string_view n = trim_white_space(ml->style);
    // The insertion both tests and records the name, so of several multilines that share an
    // unlisted style the first one's definition is kept.
    if (!known.emplace(ascii_uppercase(n), true).second) continue;
    doc::MLineStyle copy = ml->def;
    // The copy takes the name the multiline refers to, since that is what Plan::handle will be
    // asked for.
    copy.name = std::string(n);
    list.push_back(std::move(copy));
  }
  Plan p;
  p.dict_handle = w.take();
  for (doc::MLineStyle& s : list) {
    // A blank name gets neither a handle nor a record, and multilines that carry one end up with
    // the standard style.
    if (trim_white_space(s.name).empty()) continue;
    std::string h = w.take();
    p.styles.emplace_back(std::move(s), std::move(h));
  }
  return p;
}

namespace {

// The pieces of `on_pieces`, put in `out` (cleared first), whose room is kept
// from call to call.
void pieces_into(std::span<const std::pair<double, double>> gaps, double length,
                 std::vector<std::pair<double, double>>& out) {
  out.clear();
  // c is the end of the ground covered so far. The gaps must come in ascending order of start.
  // With gaps (2, 4) and (3, 6) on a length of 10 the pieces are (0, 2) and (6, 10).
  double c = 0;
  for (const auto& [lo, hi] : gaps) {
    if (lo > c + 1e-12) out.emplace_back(c, lo);
    // Taking the larger end keeps a gap that lies inside an earlier one from moving c backwards,
    // which would bring back a stretch already cut.
    c = std::max(c, hi);
  }
  if (length > c + 1e-12) out.emplace_back(c, length);
}

}  // namespace

// Makes a fresh list for each call. The gaps must be sorted by start, as pieces_into walks them
// once.
std::vector<std::pair<double, double>> on_pieces(std::span<const std::pair<double, double>> gaps, double length) {
  std::vector<std::pair<double, double>> out;
  pieces_into(gaps, length, out);
  return out;
}

std::vector<dxf::Tag> entity_tags(const doc::MLine& ml, const std::string& style_handle, geom::Vec3 extrusion) {
  dxf_write::W b(0);
  const std::size_t n = ml.vertices.size();
  // The number of segments: four vertices give 4 when closed and 3 when open. Fewer than two
  // vertices give none, even with the closed flag set.
  const std::size_t s = n < 2 ? 0 : (ml.closed ? n : n - 1);
  // Only the name is cut here. The handle that follows still points at the style with its full
  // name, and style_named undoes the cut on reading.
  b.s(2, first_chars(ml.style, kMaxNameChars));
  b.s(340, style_handle);
  b.f(40, ml.scale);
  b.i(70, ml.justification == doc::MLineJust::Zero ? 1 : (ml.justification == doc::MLineJust::Bottom ? 2 : 0));
  b.i(71, (n > 0 ? 1 : 0) | (ml.closed ? 2 : 0) | (ml.no_start_caps ? 4 : 0) | (ml.no_end_caps ? 8 : 0));
  b.i(72, static_cast<std::int64_t>(n));
  b.i(73, static_cast<std::int64_t>(ml.def.elements.size()));
  b.p(10, n > 0 ? ml.vertices.front().p : geom::Vec3{});
  b.p(210, extrusion);
  // Without vertices the record ends after its header, and the front vertex is not touched.
  if (n == 0) return std::move(b.out);

  const std::vector<geom::Vec2> dirs = doc::directions(ml);
  const std::vector<geom::Vec2> miters = doc::miters(ml);
  const std::vector<double> offsets = doc::offsets(ml);
  // Room for a record without cuts (nine groups a vertex, four an element
  // at each), made once; the lists below keep theirs from element to element.
  const std::size_t elements = ml.def.elements.size();
  b.out.reserve(b.out.size() + n * (9 + elements * 4));
  std::vector<std::pair<double, double>> gaps;
  std::vector<std::pair<double, double>> pieces;
  std::vector<double> params;
  for (std::size_t i = 0; i < n; ++i) {
    const doc::MLineVertex& v = ml.vertices[i];
    b.p(11, v.p);
    // The last vertex of an open multiline starts no segment and repeats the direction of the one
    // before it: with three vertices s is 2, so vertex 2 uses direction 1.
    const std::size_t di = s == 0 ? 0 : std::min(i, s - 1);
    const geom::Vec2 dir = di < dirs.size() ? dirs[di] : geom::Vec2{1, 0};
    b.f(12, dir.x);
    b.f(22, dir.y);
    b.f(32, 0);
    const geom::Vec2 m = i < miters.size() ? miters[i] : geom::Vec2{0, 0};
    // The miter vector's length matters, so it is split: groups 13 and 23 carry the unit
    // direction, and the length goes into the first element parameter below. An offset of 0.5 on a
    // miter of length 1.414 is written as 0.707.
    const double mlen = std::hypot(m.x, m.y);
    b.f(13, mlen > 1e-9 ? m.x / mlen : 0.0);
    b.f(23, mlen > 1e-9 ? m.y / mlen : 0.0);
    b.f(33, 0);
    for (std::size_t k = 0; k < ml.def.elements.size(); ++k) {
      const double o = k < offsets.size() ? offsets[k] : 0.0;
      double length = 0;
      if (i < s) {
        // The element's own segment runs between the two offset corner points, so its length
        // differs from the distance between vertices where the miters lean. The modulo joins the
        // last vertex of a closed multiline to the first.
        const std::size_t j = (i + 1) % n;
        const geom::Vec2 mj = j < miters.size() ? miters[j] : geom::Vec2{0, 0};
        const double ax = v.p.x + o * m.x;
        const double ay = v.p.y + o * m.y;
        const double bx = ml.vertices[j].p.x + o * mj.x;
        const double by = ml.vertices[j].p.y + o * mj.y;
        length = std::hypot(bx - ax, by - ay);
      }
      gaps.clear();
      for (const doc::MLineCut& c : v.cuts) {
        // A cut that is not finite is dropped before the comparisons and the sort, where a NaN
        // would give meaningless bounds.
        if (c.element != k || !std::isfinite(c.start) || !std::isfinite(c.end)) continue;
        // The ends may come in either order and may overrun the segment. On a length of 5, a cut
        // from 8 to 3 becomes (3, 5), and one that lies wholly outside vanishes.
        const double lo = std::max(std::min(c.start, c.end), 0.0);
        const double hi = std::min(std::max(c.start, c.end), length);
        if (lo < hi) gaps.emplace_back(lo, hi);
      }
      // pieces_into relies on this order, as cuts are stored in no particular sequence.
      std::stable_sort(gaps.begin(), gaps.end(), [](const auto& a, const auto& c) {
        return std::strong_order(a.first, c.first) < 0;
      });
      pieces_into(gaps, length, pieces);
      // The first parameter is the distance along the unit miter, and the second is where the
      // first drawn piece starts. Later ones alternate between the end of a piece and the start of
      // the next, measured from that first start.
      params.assign(1, o * mlen);
      // A vertex that starts no segment still writes two parameters for each element, so the lists
      // match the element count at each vertex.
      if (i >= s) {
        params.push_back(0);
      } else if (pieces.empty()) {
        // Nothing is drawn here, so the line is said to start at the segment's far end.
        // read_entity turns that back into one cut from 0 to the length.
        params.push_back(length);
      } else {
        // On a length of 10 with cuts (0, 2) and (5, 6) the pieces are (2, 5) and (6, 10), so a1
        // is 2 and the values after the miter distance are 2, 3, 4.
        const double a1 = pieces.front().first;
        params.push_back(a1);
        for (std::size_t q = 0; q < pieces.size(); ++q) {
          if (q > 0) params.push_back(pieces[q].first - a1);
          const bool last = q + 1 == pieces.size();
          // A last piece that reaches the segment's end leaves its end unwritten. If the end were
          // written, the reader would take the odd value left over for a cut that runs on from
          // there.
          if (last && std::abs(pieces[q].second - length) <= 1e-9) break;
          params.push_back(pieces[q].second - a1);
        }
      }
      b.i(74, static_cast<std::int64_t>(params.size()));
      for (const double x : params) b.f(41, x);
      b.i(75, 0);
    }
  }
  return std::move(b.out);
}

// Writes the dictionary first, then one record for each style, with the handles the plan already
// gave out. The same trimmed name goes into the dictionary entry and the record.
std::vector<dxf::Tag> objects(const Plan& plan, const std::string& owner) {
  dxf_write::W b(0);
  b.s(0, "DICTIONARY");
  b.s(5, plan.dict_handle);
  b.s(330, owner);
  b.s(100, "AcDbDictionary");
  b.i(281, 1);
  for (const auto& [s, h] : plan.styles) {
    b.s(3, std::string(trim_white_space(s.name)));
    b.s(350, h);
  }
  for (const auto& [s, h] : plan.styles) {
    b.s(0, "MLINESTYLE");
    b.s(5, h);
    b.group("ACAD_REACTORS", 330, plan.dict_handle);
    b.s(330, plan.dict_handle);
    b.s(100, "AcDbMlineStyle");
    b.s(2, std::string(trim_white_space(s.name)));
    b.i(70, flags_of(s));
    b.s(3, s.description);
    // This colour must come before the first group 49, because read_style takes a 62 ahead of the
    // elements for the fill. Whether there is a fill at all is told by bit 1 of the flags, not by
    // the 256.
    b.i(62, s.fill ? s.fill->to_aci() : 256);
    b.f(51, deg(s.start_caps.angle));
    b.f(52, deg(s.end_caps.angle));
    b.i(71, static_cast<std::int64_t>(s.elements.size()));
    for (const doc::MLineElement& el : s.elements) {
      // The offset opens the element, and the colour and linetype after it belong to the element
      // opened last, so this order has to stay.
      b.f(49, el.offset);
      b.i(62, el.color.to_aci());
      b.s(6, linetype_out(el.linetype));
    }
  }
  return std::move(b.out);
}

namespace {

struct RawVertex {
  geom::Vec3 p;
  geom::Vec3 dir;
  geom::Vec3 miter;
  // The vertex's element parameter lists: lists_[first_list, first_list + lists).
  std::size_t first_list = 0;
  std::size_t lists = 0;
};

// One element parameter list: values_[begin, begin + size).
struct RawList {
  std::size_t begin = 0;
  std::size_t size = 0;
};

// The groups of one MLINE as read, in flat lists that keep their memory from
// one record to the next: a file of many multilines then reads without an
// allocation per vertex and per list. Values only ever join the list begun
// last, so each list's values stay together.
struct RawMLine {
  std::vector<RawVertex> verts;
  std::vector<RawList> lists;
  std::vector<double> values;

  void clear() noexcept {
    verts.clear();
    lists.clear();
    values.clear();
  }
  // k must be below v.lists, which is not checked here. The span points into `values` and is good
  // only until that vector grows or is cleared.
  std::span<const double> list(const RawVertex& v, std::size_t k) const noexcept {
    const RawList& l = lists[v.first_list + k];
    return std::span<const double>(values).subspan(l.begin, l.size);
  }
};

geom::Vec2 unit_or_zero(double x, double y) {
  const double l = std::hypot(x, y);
  // The negated comparison also catches a NaN length, which `l <= 1e-9` would let through.
  if (!(l > 1e-9) || !std::isfinite(l)) return {0, 0};
  return {x / l, y / l};
}

void set_coord(RawVertex& v, std::int32_t code, double x) {
  geom::Vec3* target = nullptr;
  // The last digit of the group code picks the vector and the first digit picks the axis, so 23 is
  // the y of the miter.
  switch (code % 10) {
    case 1:
      target = &v.p;
      break;
    case 2:
      target = &v.dir;
      break;
    case 3:
      target = &v.miter;
      break;
    default:
      return;
  }
  switch (code / 10) {
    case 1:
      target->x = x;
      break;
    case 2:
      target->y = x;
      break;
    case 3:
      target->z = x;
      break;
    default:
      break;
  }
}

}  // namespace

doc::MLine read_entity(std::span<const dxf::Tag> tags) {
  const std::span<const dxf::Tag> body = codecs::from_marker(tags, "AcDbMline");
  doc::MLine ml;
  std::string style;
  double scale = 1;
  std::int64_t just = 0;
  std::int64_t flags = 0;
  // One scratch record per thread is reused from call to call, so it must be cleared first. The
  // multiline returned holds copies and no view into it.
  thread_local RawMLine raw;
  raw.clear();
  std::vector<RawVertex>& verts = raw.verts;
  bool params_on = false;
  for (const dxf::Tag& t : body) {
    // The vertex cap ends the record: this group and all after it are ignored.
    if (t.code == 11 && verts.size() >= kMaxVertices) break;
    switch (t.code) {
      case 2:
        style = t.str();
        break;
      case 40:
        scale = t.f64();
        break;
      case 70:
        just = t.value.as_i64();
        break;
      case 71:
        flags = t.value.as_i64();
        break;
      case 11:
        verts.emplace_back();
        verts.back().p.x = t.f64();
        // Lists are appended to one shared vector, so a new vertex's lists begin at its current
        // end.
        verts.back().first_list = raw.lists.size();
        params_on = false;
        break;
      case 21:
      case 31:
      case 12:
      case 22:
      case 32:
      case 13:
      case 23:
      case 33:
        if (!verts.empty()) set_coord(verts.back(), t.code, t.f64());
        break;
      case 74:
        if (!verts.empty() && verts.back().lists < kMaxLists) {
          raw.lists.push_back(RawList{raw.values.size(), 0});
          ++verts.back().lists;
          params_on = true;
        } else {
          // With the vertex's lists full, the values that follow must be skipped, or they would
          // join the last list kept.
          params_on = false;
        }
        break;
      case 41:
        // Only the vertex's last list takes values: it is the last list of all.
        if (params_on && !verts.empty() && verts.back().lists > 0) {
          RawList& list = raw.lists.back();
          // The test comes before the push, so a list ends at 2002 values at most: two leading
          // ones and 1000 pairs.
          if (list.size <= kMaxParams) {
            raw.values.push_back(t.f64());
            ++list.size;
          }
        }
        break;
      default:
        break;
    }
  }
  ml.style = style.empty() ? std::string("STANDARD") : std::move(style);
  ml.scale = std::isfinite(scale) ? scale : 0.0;
  ml.justification = just == 1 ? doc::MLineJust::Zero : (just == 2 ? doc::MLineJust::Bottom : doc::MLineJust::Top);
  ml.closed = (flags & 2) != 0;
  ml.no_start_caps = (flags & 4) != 0;
  ml.no_end_caps = (flags & 8) != 0;

  // The provisional style: offsets from the first vertex's parameters.
  doc::MLineStyle& def = ml.def;
  def.name = ml.style;
  std::size_t count = 1;
  // The element count is taken from the first vertex's lists and kept between 1 and 16, so a
  // multiline without lists still has one element.
  if (!verts.empty()) count = std::clamp<std::size_t>(verts.front().lists, 1, kMaxElements);
  geom::Vec2 d{1, 0};
  if (!verts.empty()) {
    d = unit_or_zero(verts.front().dir.x, verts.front().dir.y);
    // A missing or zero direction is replaced by the one from the first vertex to the second, and
    // a lone vertex uses the x axis.
    if (d.x == 0 && d.y == 0) {
      if (verts.size() >= 2) {
        d = unit_or_zero(verts[1].p.x - verts[0].p.x, verts[1].p.y - verts[0].p.y);
      } else {
        d = {1, 0};
      }
    }
  }
  geom::Vec2 m{0, 0};
  if (!verts.empty()) m = unit_or_zero(verts.front().miter.x, verts.front().miter.y);
  // Without a usable miter the left-hand normal of the direction stands in, which makes the sine
  // below 1.
  if (m.x == 0 && m.y == 0) m = {-d.y, d.x};
  const double sine = d.x * m.y - d.y * m.x;
  // A scale of 0, which is also what a non-finite scale was turned into, must not divide the
  // offsets.
  const double divisor = std::abs(ml.scale) > 1e-12 ? ml.scale : 1.0;
  def.elements.clear();
  def.elements.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    double v = 0;
    if (!verts.empty() && k < verts.front().lists) {
      const std::span<const double> first = raw.list(verts.front(), k);
      if (!first.empty()) v = first.front();
    }
    // Undoes the miter and the scale: the sine turns the distance along the miter into one square
    // to the line. A value of 0.707 with a sine of 0.707 and a scale of 2 gives an offset of 0.25.
    double off = v * sine / divisor;
    if (!std::isfinite(off)) off = 0;
    def.elements.push_back(doc::MLineElement{off, doc::Color::by_layer(), "ByLayer"});
  }

  ml.vertices.reserve(verts.size());
  for (const RawVertex& rv : verts) {
    doc::MLineVertex& mv = ml.vertices.emplace_back();
    mv.p = rv.p;
    // At most one cut per two values of each list: reserved at once.
    std::size_t most = 0;
    for (std::size_t k = 0; k < rv.lists; ++k) most += raw.lists[rv.first_list + k].size / 2 + 1;
    for (std::size_t k = 0; k < rv.lists; ++k) {
      const std::span<const double> u = raw.list(rv, k);
      // The first value is the miter distance, so a list needs a second one before it can say
      // anything about cuts.
      if (u.size() < 2) continue;
      if (mv.cuts.capacity() == 0) mv.cuts.reserve(std::min(most, kMaxCuts));
      const auto add = [&](double a, double b) {
        // Empty and reversed pairs and those with a NaN fail the comparison and are dropped. The
        // cap holds for the vertex as a whole.
        if (a < b && mv.cuts.size() < kMaxCuts) mv.cuts.push_back(doc::MLineCut{k, a, b});
      };
      // g is where the first piece starts, and later values count from it. After the miter
      // distance, the values 2, 3, 4 give the cuts (0, 2) and (5, 6).
      const double g = u[1];
      if (g > 1e-12) add(0, g);
      std::size_t q = 2;
      for (; q + 1 < u.size(); q += 2) add(g + u[q], g + u[q + 1]);
      // An odd value left over ends the last piece with nothing after it, so the cut runs to the
      // segment's end. The length is not known here; entity_tags clamps the large end to it.
      if (q < u.size()) add(g + u[q], 1e12);
    }
  }
  // A huge record's lists are not held on to for the next one.
  constexpr std::size_t kKeep = std::size_t{1} << 16;
  // This has to stay after the last use of `raw`, as assigning a new record drops the lists that
  // `verts` refers to.
  if (raw.values.capacity() > kKeep || raw.lists.capacity() > kKeep || raw.verts.capacity() > kKeep) raw = RawMLine{};
  return ml;
}

namespace {

std::optional<doc::MLineStyle> read_style(std::span<const dxf::Tag> rec) {
  doc::MLineStyle s;
  s.elements.clear();
  // A colour read before the first element is held here, since the flag that decides whether it is
  // a fill may come before or after it.
  doc::Color pending = doc::Color::by_layer();
  std::int64_t flags = 0;
  for (const dxf::Tag& t : codecs::from_marker(rec, "AcDbMlineStyle")) {
    switch (t.code) {
      case 2:
        s.name = t.str();
        break;
      case 3:
        s.description = t.str();
        break;
      case 49:
        if (s.elements.size() < kMaxElements) {
          s.elements.push_back(doc::MLineElement{t.f64(), doc::Color::by_layer(), "ByLayer"});
        }
        break;
      case 62:
        if (s.elements.empty()) {
          pending = color_in(t.value.as_i64());
        } else {
          s.elements.back().color = color_in(t.value.as_i64());
        }
        break;
      case 6:
        if (!s.elements.empty()) s.elements.back().linetype = t.str();
        break;
      case 51:
        s.start_caps.angle = t.f64() * kDegToRad;
        break;
      case 52:
        s.end_caps.angle = t.f64() * kDegToRad;
        break;
      case 70:
        flags = t.value.as_i64();
        break;
      default:
        break;
    }
  }
  // A style without a name cannot be referred to, so the record is given up, and the constructor
  // of Styles passes over it.
  if (trim_white_space(s.name).empty()) return std::nullopt;
  for (doc::MLineElement& e : s.elements) e.linetype = linetype_in(e.linetype);
  if (flags & 1) s.fill = pending;
  s.joints = (flags & 2) != 0;
  s.start_caps.line = (flags & 16) != 0;
  s.start_caps.inner_arcs = (flags & 32) != 0;
  s.start_caps.outer_arc = (flags & 64) != 0;
  s.end_caps.line = (flags & 256) != 0;
  s.end_caps.inner_arcs = (flags & 512) != 0;
  s.end_caps.outer_arc = (flags & 1024) != 0;
  return doc::sanitized(std::move(s));
}

// trim_white_space, answered at once for the common name that starts and
// ends with a printable ASCII character (a multiline's style name is looked
// at for every multiline read).
std::string_view trimmed(std::string_view s) noexcept {
  const auto plain = [](char c) { return c > 0x20 && c < 0x7F; };
  if (!s.empty() && plain(s.front()) && plain(s.back())) return s;
  return trim_white_space(s);
}

// The table style a multiline names. An MLINE holds only the first 32
// characters of its style's name: a name of that length that names no style
// in full is matched against the first 32 characters of the styles' names.
const doc::MLineStyle* style_named(const std::string& name, const Styles::Map& map, const Styles::Map& cut) {
  const std::string key = ascii_uppercase(trimmed(name));
  // A match on the whole name wins, so a style whose name is exactly 32 characters long is not
  // mistaken for the cut form of a longer one.
  if (const auto it = map.find(key); it != map.end()) return &it->second;
  if (char_count(name) != kMaxNameChars) return nullptr;
  const auto it = cut.find(key);
  return it == cut.end() ? nullptr : &it->second;
}

// True when the multiline found its style by the cut name, which then
// becomes the style's whole name again.
bool renamed(const doc::MLine& ml, const doc::MLineStyle& st) {
  if (ml.style == st.name) return false;
  // A difference in case or surrounding white space alone does not count, so the multiline keeps
  // its own spelling.
  return !ascii_iequals(trimmed(ml.style), trimmed(st.name));
}

}  // namespace

// Merges the styles of the OBJECTS sections into the given table, then builds the two lookup maps
// from the result. A style read from the file replaces the one of the same name in place, and new
// names are added at the end. The maps must come last, as they hold copies of the finished table.
Styles::Styles(std::span<const dxf::Section> sections, std::vector<doc::MLineStyle> table) : table_(std::move(table)) {
  std::vector<doc::MLineStyle> parsed;
  std::size_t taken = 0;
  for (const dxf::Section& s : sections) {
    if (s.name != "OBJECTS") continue;
    codecs::each_record(s.tags, [&](std::string_view type, std::span<const dxf::Tag> rec) {
      if (type != "MLINESTYLE" || taken >= kMaxStyles) return;
      // Records are counted before they are parsed, so those without a name use up the cap as
      // well.
      ++taken;
      if (auto st = read_style(rec)) parsed.push_back(std::move(*st));
    });
  }
  if (!parsed.empty()) {
    read_any_ = true;
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < table_.size(); ++i) index.try_emplace(ascii_uppercase(table_[i].name), i);
    for (doc::MLineStyle& st : parsed) {
      const std::string key = ascii_uppercase(st.name);
      if (const auto it = index.find(key); it != index.end()) {
        table_[it->second] = std::move(st);
      } else {
        // The size before the push is the index the style is about to get. Entering it at once
        // lets a later record of the same name replace this one instead of adding a second.
        index.emplace(key, table_.size());
        table_.push_back(std::move(st));
      }
    }
  }
  for (const doc::MLineStyle& st : table_) {
    map_[ascii_uppercase(trim_white_space(st.name))] = st;
    if (char_count(st.name) > kMaxNameChars) {
      // The first style in table order keeps a cut name.
      cut_.try_emplace(ascii_uppercase(trim_white_space(first_chars(st.name, kMaxNameChars))), st);
    }
  }
}

// Null means there is nothing to change: the style is unknown, its element count differs, or the
// multiline already matches. The pointer leads into this object's maps, so it must not outlive the
// object.
const doc::MLineStyle* Styles::style_for(const doc::MLine& ml) const {
  const doc::MLineStyle* st = style_named(ml.style, map_, cut_);
  // On a different element count the multiline keeps the provisional definition taken from its own
  // parameters, so its offsets and the element numbers in its cuts still fit together.
  if (!st || st->elements.size() != ml.def.elements.size()) return nullptr;
  if (ml.def == *st && !renamed(ml, *st)) return nullptr;
  return st;
}

void Styles::apply(doc::MLine& ml, const doc::MLineStyle& style) {
  ml.def = style;
  if (renamed(ml, style)) ml.style = style.name;
}

void Styles::apply(doc::MLine& ml) const {
  if (const doc::MLineStyle* st = style_for(ml)) apply(ml, *st);
}

namespace {

void fill(doc::EntityStore& store, const Styles& styles) {
  // The matches are collected first and changed afterwards, so the store is not modified while it
  // is being walked. Multilines that need no change never reach modify.
  std::vector<std::pair<doc::Handle, const doc::MLineStyle*>> todo;
  for (const doc::EntityRef& e : store.iter()) {
    const auto* ml = e->kind.get_if<doc::MLine>();
    if (!ml) continue;
    if (const doc::MLineStyle* st = styles.style_for(*ml)) todo.emplace_back(e->handle, st);
  }
  for (const auto& [h, style] : todo) {
    (void)store.modify(h, [style](doc::Entity& e) {
      if (auto* ml = e.kind.get_if<doc::MLine>()) Styles::apply(*ml, *style);
    });
  }
}

}  // namespace

void resolve(std::span<const dxf::Section> sections, doc::Drawing& d) {
  resolve(Styles(sections, *d.mline_styles), d, /*entities_done=*/false);
}

void resolve(const Styles& styles, doc::Drawing& d, bool entities_done) {
  // The drawing's table is opened for change only if the file gave at least one usable style;
  // otherwise it stays as it was.
  if (styles.read_any()) d.mline_styles.mut() = styles.table();
  // The caller says the multilines already have their styles, so only the table had to be set.
  if (entities_done) return;
  // Looks for a multiline in the model, the layouts and the blocks first, so a drawing without one
  // skips the pass over its stores.
  bool any = codecs::holds<doc::MLine>(*d.model);
  for (const doc::Layout& l : *d.layouts) any = any || codecs::holds<doc::MLine>(l.entities);
  for (const auto& [key, b] : *d.blocks) any = any || (b && codecs::holds<doc::MLine>(b->entities));
  if (!any) return;
  codecs::each_store(
      d, [](const doc::Block& b) { return codecs::holds<doc::MLine>(b.entities); },
      [&](doc::EntityStore& s) { fill(s, styles); });
}

}  // namespace kavrel::io::dxf_mline
