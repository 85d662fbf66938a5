// The parametric overlay over the canvas.
//
// draw_overlay ─► refresh (engine asked only when the key changed)
//              ─► dimensional annotations ─► constraint bars ─► summary
//              ─► act_take (the editor of a double-clicked label)
//
// [SECTION] Storage kept from frame to frame
// [SECTION] Dimensional constraints
// [SECTION] Constraint bars
#include "ui/parametric/overlay.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "doc/drawing.hpp"
#include "doc/header.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "engine/units.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/parametric/glyphs.hpp"
#include "ui/theme/theme.hpp"

namespace kavrel::ui::parametric {

using doc::Handle;

namespace {

using canvas::ScreenPt;
using canvas::ScreenRect;
using geom::Vec2;

// Distance of a dimension line from what it measures, in screen points; dimensions() turns it into
// drawing units, so it looks the same at every zoom.
constexpr double kOffset = 26;
constexpr float kLabelFont = 11.5f;
// Limits the work of one frame. Hidden dimensional constraints count towards it too, because they
// are counted before their visibility is tested.
constexpr std::size_t kMaxDims = 2000;
constexpr std::size_t kMaxGlyphs = 5000;
// The most glyphs one object's bar shows; further ones are counted in its draft but not stored.
constexpr std::size_t kMaxCells = 16;
constexpr std::uint32_t kDimColour = 0x9fb6d6;
constexpr std::uint32_t kBadColour = 0xff8a6a;

std::uint32_t opaque(std::uint32_t hex) { return IM_COL32((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, 255); }

// A colour at opacity f (the toolkit blends straight alpha).
std::uint32_t faded(std::uint32_t hex, double f) {
  // Clamping comes first so that the result fits the alpha byte: 0.5 gives 128, and anything above
  // 1 gives 255.
  const auto a = static_cast<std::uint32_t>(std::lround(std::clamp(f, 0.0, 1.0) * 255));
  return (opaque(hex) & 0x00FFFFFFu) | (a << 24);
}

ImVec2 im(ScreenPt p) { return {p.x, p.y}; }

// Brings an angle into one positive turn, so -90 degrees becomes 270. A value that is not finite
// becomes 0, since fmod would pass a NaN on to every point computed from it.
double wrap_angle(double a) {
  if (!std::isfinite(a)) return 0;
  a = std::fmod(a, 2 * std::numbers::pi);
  if (a < 0) a += 2 * std::numbers::pi;
  return a;
}

Vec2 v2(const geom::Vec3& p) { return {p.x, p.y}; }

// The two points of a single reference: a whole line, or a polyline segment.
std::optional<std::pair<Vec2, Vec2>> ref_segment(const doc::Drawing& d, const doc::GeomRef& r) {
  const doc::EntityRef e = d.entity(r.handle);
  if (!e) return std::nullopt;
  if (const auto* l = e->kind.get_if<doc::Line>()) {
    // Only the whole line names a segment; a reference to one of its ends or its middle is a point
    // and gives nothing here.
    if (r.sub.kind() != doc::Sub::Kind::Whole) return std::nullopt;
    return std::pair{v2(l->a), v2(l->b)};
  }
  const auto* pl = e->kind.get_if<doc::LwPolyline>();
  if (pl == nullptr || r.sub.kind() != doc::Sub::Kind::Segment) return std::nullopt;
  const std::size_t i = r.sub.index();
  const std::size_t n = pl->vertices.size();
  if (i >= n) return std::nullopt;
  if (i + 1 < n) return std::pair{pl->vertices[i].p, pl->vertices[i + 1].p};
  // The closing segment has the index of the last vertex: with four vertices, segment 3 runs from
  // vertex 3 back to vertex 0. An open polyline has no such segment.
  if (pl->closed && n > 1) return std::pair{pl->vertices[i].p, pl->vertices[0].p};
  return std::nullopt;
}

// The two points a distance is taken between. One reference must be a segment and gives its own
// ends; with two or more, the first two are each reduced to a point by ref_point(), so a whole
// line counts by its middle.
std::optional<std::pair<Vec2, Vec2>> measured(const doc::Drawing& d, const doc::Constraint& c) {
  if (c.refs.size() == 1) return ref_segment(d, c.refs[0]);
  if (c.refs.size() < 2) return std::nullopt;
  const auto a = ref_point(d, c.refs[0]);
  const auto b = ref_point(d, c.refs[1]);
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

double cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
double len(Vec2 a) { return std::hypot(a.x, a.y); }

std::string_view kind_name(const doc::ConstraintKind& k) { return k.name(); }

}  // namespace

// [SECTION] Storage kept from frame to frame

namespace reuse {

// 64-bit keys to 32-bit values by open addressing over slots that a new
// frame empties but keeps.
class FlatIndex {
 public:
  // Marks an empty slot and so can never be stored as a value. Emptiness is read from the value
  // alone, which leaves every key usable, 0 included.
  static constexpr std::uint32_t kNone = UINT32_MAX;
  // Empties the index, with room for `expected` keys before it grows.
  void clear(std::size_t expected) {
    // The slot count must be a power of two because mask() relies on it, and at least twice the
    // keys expected: 100 keys ask for 256 slots.
    std::size_t room = 16;
    while (room < 2 * expected) room <<= 1;
    if (slots_.size() < room) slots_.resize(room);
    // Old keys may stay behind, since a slot's key is not read until its value has been found to
    // be set.
    for (Slot& s : slots_) s.value = kNone;
    used_ = 0;
  }
  // Needs an earlier clear() or try_emplace(), as there must be slots to probe. The search ends
  // because at least half of the slots are empty.
  std::uint32_t find(std::uint64_t key) const {
    for (std::size_t i = home(key);; i = (i + 1) & mask()) {
      const Slot& s = slots_[i];
      if (s.value == kNone) return kNone;
      if (s.key == key) return s.value;
    }
  }
  // The value held for `key`, `value` put there when there was none.
  std::uint32_t try_emplace(std::uint64_t key, std::uint32_t value) {
    // Growing before the table is more than half full keeps probe runs short and guarantees an
    // empty slot: 16 slots take 8 keys, and the ninth doubles them.
    if (2 * (used_ + 1) > slots_.size()) grow();
    for (std::size_t i = home(key);; i = (i + 1) & mask()) {
      Slot& s = slots_[i];
      if (s.value == kNone) {
        s = {key, value};
        ++used_;
        return value;
      }
      if (s.key == key) return s.value;
    }
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t value = kNone;
  };
  std::size_t mask() const { return slots_.size() - 1; }
  // The slot comes from bit 32 upwards because the low bits of a product depend only on the low
  // bits of the key. Grid squares that differ only in x, which sits in the key's upper half, would
  // otherwise share one slot.
  std::size_t home(std::uint64_t key) const { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask(); }
  void grow() {
    // A key's slot depends on the table size, so every held key is inserted again. The count
    // restarts at 0 because try_emplace() counts them anew, and the doubled table leaves no need
    // to grow during the loop.
    std::vector<Slot> old(std::max<std::size_t>(16, 2 * slots_.size()));
    old.swap(slots_);
    used_ = 0;
    for (const Slot& s : old) {
      if (s.value != kNone) (void)try_emplace(s.key, s.value);
    }
  }
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// Edges are inclusive: two rectangles that merely share an edge already touch.
bool touches(const ScreenRect& a, const ScreenRect& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// The bars placed this frame, bucketed by 64-point squares so that a new bar
// is tested against its neighbours only. Each square lists its bars as a
// chain through `links_` from the last one placed there.
class Placed {
 public:
  // The lists keep their memory for the next frame. This must run before the first hits(), because
  // it also gives the index its slots.
  void clear() {
    rects_.clear();
    links_.clear();
    squares_.clear(0);
  }
  bool hits(const ScreenRect& r) const {
    bool hit = false;
    visit(r, [&](std::uint64_t key) {
      for (std::uint32_t l = squares_.find(key); l != FlatIndex::kNone; l = links_[l].next) {
        // A bar lying in several squares may be tested more than once, which costs a little but
        // cannot change the answer.
        if (touches(rects_[links_[l].rect], r)) hit = true;
      }
    });
    return hit;
  }
  void add(const ScreenRect& r) {
    const auto i = static_cast<std::uint32_t>(rects_.size());
    rects_.push_back(r);
    visit(r, [&](std::uint64_t key) {
      const auto l = static_cast<std::uint32_t>(links_.size());
      // The index never overwrites, so the first bar in a square stays the head of its chain and
      // later ones are linked in right behind it: bars 0, 1 and 2 are chained as 0, 2, 1. Getting
      // back l itself means the square was empty.
      const std::uint32_t head = squares_.try_emplace(key, l);
      links_.push_back({i, head == l ? FlatIndex::kNone : links_[head].next});
      if (head != l) links_[head].next = l;
    });
  }

 private:
  template <class F>
  static void visit(const ScreenRect& r, F f) {
    // floor() rather than truncation, so that the squares left of and above zero have the same
    // size as the others. With the inclusive loops below, two bars that share an edge also share a
    // square, which is what touches() needs to see them.
    const auto cell = [](float v) { return static_cast<std::int64_t>(std::floor(v / 64)); };
    const std::int64_t x0 = cell(r.min.x), x1 = cell(r.max.x), y0 = cell(r.min.y), y1 = cell(r.max.y);
    for (std::int64_t y = y0; y <= y1; ++y) {
      // x fills the upper half of the key and y the lower; negative squares wrap around but stay
      // distinct.
      for (std::int64_t x = x0; x <= x1; ++x) f((static_cast<std::uint64_t>(x) << 32) ^ static_cast<std::uint32_t>(y));
    }
  }
  struct Link {
    std::uint32_t rect;
    std::uint32_t next;
  };
  std::vector<ScreenRect> rects_;
  std::vector<Link> links_;
  FlatIndex squares_;
};

// What a label's text and tooltip were made of: the constraint's kind, name
// and expression, the value and the units it was written in, and the
// interface language.
struct LabelMemo {
  // The number part of the memo. A plain comparison would find a NaN different from itself, and
  // the label would then be written again in every frame.
  struct Number {
    std::optional<double> value;
    int lunits = 0, luprec = 0;
    bool operator==(const Number& o) const noexcept {
      // By their bits: a NaN is the same NaN, and 0 is not -0.
      const auto bits = [](const std::optional<double>& v) {
        return v ? std::optional(std::bit_cast<std::uint64_t>(*v)) : std::nullopt;
      };
      return bits(value) == bits(o.value) && lunits == o.lunits && luprec == o.luprec;
    }
  };
  bool made = false;
  doc::ConstraintKind kind;
  std::string name, expr, lang;
  Number number;
  // True when the kept text and tooltip can be shown again. The short comparisons run before the
  // strings, and a memo that was never filled matches nothing.
  bool made_of(const doc::Constraint& c, const Number& n, std::string_view language) const {
    return made && kind == c.kind && number == n && name == c.name && expr == c.expr && lang == language;
  }
  // Must follow every rewrite of the label, or the next frame would compare with stale sources.
  // Assigning into the strings reuses their memory.
  void keep(const doc::Constraint& c, const Number& n, std::string_view language) {
    made = true;
    kind = c.kind;
    name.assign(c.name);
    expr.assign(c.expr);
    lang.assign(language);
    number = n;
  }
};

// An object's bar before it is placed: where, and the first cells (glyph
// positions) of the glyphs naming it, with how many there were.
struct BarDraft {
  Vec2 anchor;
  Handle handle;
  // May exceed the size of `cells`, so readers must take the smaller of the two.
  std::uint32_t count = 0;
  std::array<std::uint32_t, kMaxCells> cells{};
};

}  // namespace reuse

using reuse::BarDraft;
using reuse::FlatIndex;
using reuse::LabelMemo;

// Working storage kept between frames so that drawing settles into allocating little. Only
// `labels` and `cell_lang` carry meaning from one frame to the next; the rest is emptied or
// overwritten before it is read.
struct Scratch {
  FlatIndex glyph_of;             // constraint id to the first glyph's position
  std::vector<LabelMemo> labels;  // beside the records' labels
  std::string cell_lang;          // the language of the cells' tooltips
  std::string strip;              // a bar's freedom text
  std::vector<Handle> handles, done;
  std::vector<Vec2> points;
  std::vector<BarDraft> drafts;
  FlatIndex draft_of, dof_of;
  reuse::Placed placed;
};

// Defined where Scratch is complete, as delete needs the full type to run its destructor.
void ScratchFree::operator()(Scratch* s) const noexcept { delete s; }

namespace {

// [SECTION] Dimensional constraints

struct DimFrame {
  const doc::Drawing& d;
  const canvas::ScreenView& view;
  ImDrawList& painter;
  std::uint32_t colour;
  // In drawing units, already divided by the view's scale.
  double offset;
  std::size_t* arrows;
  ScreenPt at(Vec2 p) const { return view.to_screen(p); }
  void line(Vec2 a, Vec2 b) const { painter.AddLine(im(at(a)), im(at(b)), colour, 1.0f); }
  // `from` sets only the direction; the size of the head is fixed on the screen. Each head is
  // counted in the painted record.
  void head(Vec2 tip, Vec2 from) const {
    arrow(painter, colour, at(tip), at(from));
    ++*arrows;
  }
};

// The label centre, after drawing the lines; none draws nothing more.
std::optional<ScreenPt> dim_geometry(const DimFrame& f, const doc::Constraint& c) {
  using Tag = doc::ConstraintKind::Tag;
  const Tag tag = c.kind.tag();
  if (tag == Tag::Radius || tag == Tag::Diameter) {
    if (c.refs.empty()) return std::nullopt;
    const doc::EntityRef e = f.d.entity(c.refs[0].handle);
    if (!e) return std::nullopt;
    Vec2 centre;
    double r = 0;
    if (const auto* ci = e->kind.get_if<doc::Circle>()) {
      centre = v2(ci->center);
      r = ci->radius;
    } else if (const auto* a = e->kind.get_if<doc::Arc>()) {
      centre = v2(a->center);
      r = a->radius;
    } else {
      return std::nullopt;
    }
    // The factor is the sine and cosine of 45 degrees, so the line ends up and to the right on the
    // circle: radius 10 gives 7.07 each way. An arc is treated as its full circle, whatever its
    // start and end.
    const double k = r * 0.7071067811865476;
    const Vec2 far{centre.x + k, centre.y + k};
    const Vec2 start = tag == Tag::Radius ? centre : Vec2{centre.x - k, centre.y - k};
    f.line(start, far);
    f.head(far, start);
    // A diameter starts at the opposite point of the circle and so gets a head at both ends; a
    // radius starts at the centre and has one.
    if (tag == Tag::Diameter) f.head(start, far);
    const ScreenPt s = f.at(far);
    // These offsets are screen points, so the label keeps its distance to the line's end at every
    // zoom.
    return ScreenPt{s.x + 18, s.y - 12};
  }
  if (tag == Tag::Distance) {
    const auto pts = measured(f.d, c);
    if (!pts) return std::nullopt;
    const auto [p1, p2] = *pts;
    Vec2 q1, q2;
    switch (c.kind.axis()) {
      case doc::DistAxis::Aligned: {
        const Vec2 d{p2.x - p1.x, p2.y - p1.y};
        const double l = len(d);
        // Written as a negation so that a NaN length is refused along with two coinciding points,
        // which give no direction.
        if (!(l >= 1e-12)) return std::nullopt;
        Vec2 u{d.x / l, d.y / l};
        // Turns the direction to the right, or upwards when it is vertical, so that the side of
        // the dimension line does not depend on the order of the points. From (10, 0) to (0, 0)
        // the direction (-1, 0) becomes (1, 0), and the normal (0, 1) puts the line above.
        if (!(u.x > 1e-9 || (std::fabs(u.x) < 1e-9 && u.y >= 0))) u = {-u.x, -u.y};
        const Vec2 n{-u.y, u.x};
        q1 = {p1.x + f.offset * n.x, p1.y + f.offset * n.y};
        q2 = {p2.x + f.offset * n.x, p2.y + f.offset * n.y};
        break;
      }
      case doc::DistAxis::Horizontal: {
        // Measured from the higher point, so the line clears both; the two extension lines then
        // differ in length when the points differ in height.
        const double y = std::max(p1.y, p2.y) + f.offset;
        q1 = {p1.x, y};
        q2 = {p2.x, y};
        break;
      }
      case doc::DistAxis::Vertical: {
        const double x = std::max(p1.x, p2.x) + f.offset;
        q1 = {x, p1.y};
        q2 = {x, p2.y};
        break;
      }
    }
    // Draws from the measured point to the dimension line and 4 screen points past it. Where both
    // ends coincide there is no direction to continue in, so the end stays as it is.
    const auto extension = [&](Vec2 p, Vec2 q) {
      const ScreenPt a = f.at(p), b = f.at(q);
      ImVec2 end = im(b);
      if (len({q.x - p.x, q.y - p.y}) > 0.001) {
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float l = std::max(std::hypot(dx, dy), 0.001f);
        end = {b.x + 4 * dx / l, b.y + 4 * dy / l};
      }
      f.painter.AddLine(im(a), end, f.colour, 1.0f);
    };
    extension(p1, q1);
    extension(p2, q2);
    f.line(q1, q2);
    const ScreenPt s1 = f.at(q1), s2 = f.at(q2);
    // Two heads of 8 points each need 16; on a line of 18 points or less they would run into each
    // other and are left out.
    if (std::hypot(s2.x - s1.x, s2.y - s1.y) > 18) {
      f.head(q1, q2);
      f.head(q2, q1);
    }
    return ScreenPt{(s1.x + s2.x) / 2, (s1.y + s2.y) / 2};
  }
  if (tag == Tag::Angular) {
    if (c.refs.size() < 2) return std::nullopt;
    const auto l1 = ref_segment(f.d, c.refs[0]);
    const auto l2 = ref_segment(f.d, c.refs[1]);
    if (!l1 || !l2) return std::nullopt;
    const Vec2 a1 = l1->first, a2 = l2->first;
    const Vec2 d1{l1->second.x - a1.x, l1->second.y - a1.y};
    const Vec2 d2{l2->second.x - a2.x, l2->second.y - a2.y};
    const double den = cross(d1, d2);
    // The cross product is the product of both lengths and the sine of the angle, so comparing it
    // with the lengths makes the parallel test independent of how long the lines are. The lower
    // bounds keep the limit above zero, so a line of no length is refused too and the division
    // below never meets 0.
    if (std::fabs(den) < 1e-12 * std::max(len(d1), 1e-12) * std::max(len(d2), 1e-12)) return std::nullopt;
    // The position along the first line where the second crosses it. It may lie outside 0 to 1, so
    // lines that would only meet when extended are measured as well.
    const double t = cross({a2.x - a1.x, a2.y - a1.y}, d2) / den;
    const Vec2 x{a1.x + d1.x * t, a1.y + d1.y * t};
    if (!std::isfinite(x.x) || !std::isfinite(x.y)) return std::nullopt;
    // The end away from the crossing gives the direction of each side. The nearer end may be the
    // crossing itself, from which no angle can be taken.
    const auto farther = [&](const std::pair<Vec2, Vec2>& l) {
      const double da = len({l.first.x - x.x, l.first.y - x.y});
      const double db = len({l.second.x - x.x, l.second.y - x.y});
      return da > db ? l.first : l.second;
    };
    const Vec2 e1 = farther(*l1), e2 = farther(*l2);
    const double t1 = wrap_angle(std::atan2(e1.y - x.y, e1.x - x.x));
    const double t2 = wrap_angle(std::atan2(e2.y - x.y, e2.x - x.x));
    double sweep = t2 - t1;
    // Takes the short way round: from 350 to 10 degrees the difference is -340 and becomes a sweep
    // of 20.
    if (sweep > std::numbers::pi) sweep -= 2 * std::numbers::pi;
    if (sweep < -std::numbers::pi) sweep += 2 * std::numbers::pi;
    // The offset already cancels the zoom, so the arc has a radius of about 42 points on the
    // screen.
    const double radius = 1.6 * f.offset;
    Vec2 arc[25];
    ImVec2 pts[25];
    for (int i = 0; i <= 24; ++i) {
      const double a = t1 + sweep * i / 24;
      arc[i] = {x.x + radius * std::cos(a), x.y + radius * std::sin(a)};
      pts[i] = im(f.at(arc[i]));
    }
    f.painter.AddPolyline(pts, 25, f.colour, ImDrawFlags_None, 1.0f);
    // The direction is taken from two points further along the arc, so that the head follows the
    // curve instead of pointing across it.
    f.head(arc[0], arc[2]);
    f.head(arc[24], arc[22]);
    const double m = t1 + sweep / 2;
    // On the bisector of the drawn angle, outside the arc, where the label does not cover it.
    return f.at({x.x + 1.35 * radius * std::cos(m), x.y + 1.35 * radius * std::sin(m)});
  }
  return std::nullopt;
}

ImVec2 label_size(std::string_view text) {
  // The huge width and the wrap width of 0 keep the text on one line. Passing its end matters
  // because a string view need not be zero-terminated.
  return ImGui::GetFont()->CalcTextSizeA(kLabelFont, 1e30f, 0.0f, text.data(), text.data() + text.size());
}

void tooltip(std::string_view text) {
  ImGui::BeginTooltip();
  // Painted unformatted, so a percent sign in a constraint's name or expression appears as typed.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
}

bool inside(const ScreenRect& r, ScreenPt p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

// The frame's records written over the last frame's: entries are taken in
// turn and those left over are dropped at the end.
class Recorder {
 public:
  // Only records without reusable text are emptied here. Labels and bars keep last frame's
  // entries, so whoever takes one must set all of its fields.
  explicit Recorder(Painted& p) : p_(p) {
    p_.coincidences.clear();
    p_.summary.reset();
    p_.arrows = 0;
  }
  // Drops the entries this frame did not take. A frame that ends early has taken none and so
  // leaves both lists empty.
  ~Recorder() {
    p_.labels.resize(labels_);
    p_.bars.resize(bars_);
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  // How many labels the frame has taken so far.
  std::size_t labels() const noexcept { return labels_; }
  // The reference holds until the next label is taken, since growing the list may move its
  // entries.
  Painted::Label& label() { return next(p_.labels, labels_); }
  Painted::Bar& bar() { return next(p_.bars, bars_); }
  template <class T>
  static T& next(std::vector<T>& v, std::size_t& n) {
    if (n == v.size()) v.emplace_back();
    return v[n++];
  }

 private:
  Painted& p_;
  std::size_t labels_ = 0, bars_ = 0;
};

struct Frame {
  CadApp& app;
  Cache& cache;
  Scratch& s;
  Recorder& rec;
  ImDrawList& painter;
  const canvas::ScreenView& view;
  const doc::Drawing& d;
  // Empty unless the overlay is hovered with a valid mouse position; without it there are no
  // tooltips, highlights or double clicks.
  std::optional<ScreenPt> mouse;  // over the canvas
  std::uint32_t chip_fill = 0;
  // Set while labels are drawn and applied by draw_overlay() once the drawing is done. Where chips
  // overlap, the one drawn last, on top, wins.
  std::optional<Act> opened;
};

bool has_handle(const std::vector<Handle>& list, Handle h) { return std::ranges::find(list, h) != list.end(); }

void dimensions(Frame& fr) {
  const doc::ParametricSettings& set = fr.d.parametric->settings;
  const std::vector<Glyph>& glyphs = fr.cache.glyphs;
  FlatIndex& glyph_of = fr.s.glyph_of;
  // Room is made for every glyph up front. When several glyphs carry the same id, the first one
  // stays.
  glyph_of.clear(glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) (void)glyph_of.try_emplace(glyphs[i].id, static_cast<std::uint32_t>(i));
  // These values hold when the header lacks the variable or it is not an integer. Found values are
  // clamped before the cast, so a huge integer cannot change its meaning on the way to int.
  int lunits = 2, luprec = 4;
  if (const doc::HVal* v = fr.d.header->get("LUNITS")) {
    if (const std::int64_t* i = v->if_int()) lunits = static_cast<int>(std::clamp<std::int64_t>(*i, -1000, 1000));
  }
  if (const doc::HVal* v = fr.d.header->get("LUPREC")) {
    if (const std::int64_t* i = v->if_int()) luprec = static_cast<int>(std::clamp<std::int64_t>(*i, -1000, 1000));
  }
  std::vector<LabelMemo>& memo = fr.s.labels;
  const std::string_view lang = i18n::current();
  // The lower bound keeps a scale of 0 from causing a division by zero.
  const double offset = kOffset / std::max(fr.view.scale, 1e-300);
  const ScreenRect& cr = fr.view.rect;
  // Labels centred up to 40 points outside the canvas are still drawn, so that one crossing the
  // edge does not vanish while part of it shows.
  const ScreenRect cull{{cr.min.x - 40, cr.min.y - 40}, {cr.max.x + 40, cr.max.y + 40}};
  std::size_t seen = 0;
  for (const doc::Constraint& c : *fr.d.constraints) {
    if (!c.kind.is_dimensional()) continue;
    if (++seen > kMaxDims) break;
    bool visible = set.dims_visible;
    // An exception reverses the general setting, and one listed object among the references is
    // enough: with dimensions hidden, a constraint on a listed object shows.
    if (std::ranges::any_of(c.refs, [&](const doc::GeomRef& r) { return has_handle(set.dim_exceptions, r.handle); })) {
      visible = !visible;
    }
    if (!visible) continue;
    const std::uint32_t at = glyph_of.find(c.id);
    // Without a glyph from the engine the label keeps the normal colour and, having no value,
    // shows the expression.
    const Glyph* g = at == FlatIndex::kNone ? nullptr : &glyphs[at];
    const std::uint32_t colour = opaque(g != nullptr && !g->satisfied ? kBadColour : kDimColour);
    const DimFrame df{fr.d, fr.view, fr.painter, colour, offset, &fr.cache.painted.arrows};
    const std::optional<ScreenPt> centre = dim_geometry(df, c);
    // The geometry comes first because it yields the centre; its lines are therefore painted even
    // where the label itself is left out.
    if (!centre || !inside(cull, *centre)) continue;
    const std::size_t slot = fr.rec.labels();
    // Has to be asked before the label is taken, which appends the entry and changes the size.
    const bool fresh = slot == fr.cache.painted.labels.size();
    Painted::Label& out = fr.rec.label();
    // The text and the tooltip stay while what they are made of does (a
    // label the last frame did not have has neither).
    if (slot == memo.size()) memo.emplace_back();
    LabelMemo& m = memo[slot];
    // Memos outlive the label list, which shrinks with the frame. An old memo could match the
    // sources of a newly added label whose text is still empty.
    if (fresh) m.made = false;
    const LabelMemo::Number number{g != nullptr ? g->value : std::nullopt, lunits, luprec};
    if (!m.made_of(c, number, lang)) {
      std::string& text = out.text;
      text.assign(c.name);
      text += '=';
      // The measured value replaces only an expression that is itself a number. One such as "d1*2"
      // is shown as written, so that the dependency stays visible.
      if (number.value && plain_number(c.expr)) {
        if (c.kind.tag() == doc::ConstraintKind::Tag::Angular) {
          text += trim_num(*number.value, 2);
          text += "\u00b0";
        } else {
          text += engine::units::format_distance(lunits, luprec, *number.value);
        }
      } else {
        text += c.expr;
      }
      i18n::format_to(out.tooltip, "{kind} constraint {name} = {expression}  (double-click to edit)",
                      {{"kind", i18n::t(kind_name(c.kind))}, {"name", c.name}, {"expression", c.expr}});
      m.keep(c, number, lang);
    }
    const std::string& text = out.text;
    const ImVec2 ts = label_size(text);
    // The added 22 points are 19 in front of the text for the lock and 3 behind it: a text 40 wide
    // gives a chip of 62. In height there are 2 points above and 2 below.
    const ScreenRect chip{{centre->x - (ts.x + 22) / 2, centre->y - (ts.y + 4) / 2},
                          {centre->x + (ts.x + 22) / 2, centre->y + (ts.y + 4) / 2}};
    fr.painter.AddRectFilled(im(chip.min), im(chip.max), fr.chip_fill, 2.0f);
    // Centres the 13-point lock in the chip, whatever the height of the text.
    const float lock_top = (chip.min.y + chip.max.y) / 2 - 6.5f;
    lock(fr.painter, {chip.min.x + 3, lock_top, chip.min.x + 16, lock_top + 13}, colour);
    if (!text.empty()) {
      fr.painter.AddText(ImGui::GetFont(), kLabelFont, {chip.min.x + 19, chip.min.y + 2}, colour, text.data(),
                         text.data() + text.size());
    }
    control::record_area(text, "button", "dimcon", c.id, chip.min.x, chip.min.y, chip.max.x, chip.max.y);
    if (fr.mouse && inside(chip, *fr.mouse)) {
      tooltip(out.tooltip);
      if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        // The editor starts from the expression, not from the formatted value, and is anchored at
        // the middle of the chip's left edge.
        fr.opened = Act{c.name, c.expr, {chip.min.x, (chip.min.y + chip.max.y) / 2}};
      }
    }
    out.id = c.id;
    out.colour = colour;
    out.chip = chip;
  }
}

// [SECTION] Constraint bars

void bars(Frame& fr) {
  const doc::ParametricSettings& set = fr.d.parametric->settings;
  // Transparency 0 gives opacity 1, 50 gives 0.625, and from 90 on it stays at 0.325, so a visible
  // bar never fades away completely.
  const double f = 1 - 0.75 * std::min<double>(set.bar_transparency, 90) / 100;
  // Comparing the two flags lets an exception reverse the setting: a listed object shows its bar
  // when bars are off and hides it when they are on.
  const auto bar_visible = [&](Handle h) { return set.bars_visible != has_handle(set.bar_exceptions, h); };
  Scratch& s = fr.s;
  const std::vector<Glyph>& glyphs = fr.cache.glyphs;
  std::vector<Vec2>& points = s.points;
  std::vector<BarDraft>& drafts = s.drafts;
  points.clear();
  drafts.clear();
  // Its values are positions in `drafts`, so both must be emptied together.
  s.draft_of.clear(0);
  std::size_t seen = 0;
  for (std::size_t gi = 0; gi < glyphs.size(); ++gi) {
    const Glyph& g = glyphs[gi];
    if (g.dimensional) continue;
    if (++seen > kMaxGlyphs) break;
    std::vector<Handle>& hs = s.handles;
    hs.clear();
    for (const std::string& text : g.handles) {
      // A handle that does not read as hexadecimal is skipped, so `hs` can be shorter than the
      // glyph's own list.
      if (const auto h = Handle::parse_hex(text)) hs.push_back(*h);
    }
    // Coincidences become small squares at the shared point instead of cells in a bar. One visible
    // object among them is enough to show the square.
    if (g.kind == "Coincident") {
      if (!g.anchors.empty() && !hs.empty() && std::ranges::any_of(hs, bar_visible)) points.push_back(g.anchors[0]);
      continue;
    }
    std::vector<Handle>& done = s.done;
    done.clear();
    for (std::size_t i = 0; i < hs.size(); ++i) {
      const Handle h = hs[i];
      // An object named twice by the same constraint gets one cell for it, not two.
      if (has_handle(done, h) || !bar_visible(h)) continue;
      done.push_back(h);
      Vec2 anchor;
      // Anchors belong to handles by position only when there are as many of each; otherwise the
      // first anchor serves them all. With no anchor the object gets nothing from this glyph.
      if (g.anchors.size() == hs.size()) {
        anchor = g.anchors[i];
      } else if (!g.anchors.empty()) {
        anchor = g.anchors[0];
      } else {
        continue;
      }
      const auto fresh = static_cast<std::uint32_t>(drafts.size());
      // Getting `fresh` back means the object is new, and its draft must be appended at once so
      // that the stored position is right. An object's bar thus stands at the anchor of its first
      // glyph.
      const std::uint32_t at = s.draft_of.try_emplace(h.value, fresh);
      if (at == fresh) drafts.push_back({anchor, h});
      BarDraft& b = drafts[at];
      // Beyond 16 glyphs only the count goes on: 20 constraints leave count at 20 and 16 cells
      // filled.
      if (b.count < kMaxCells) b.cells[b.count] = static_cast<std::uint32_t>(gi);
      ++b.count;
    }
  }
  const ScreenRect& cr = fr.view.rect;
  for (const Vec2 p : points) {
    const ScreenPt sp = fr.view.to_screen(p);
    if (!inside(cr, sp)) continue;
    const std::uint32_t c = faded(0x3d8bfd, f);
    fr.painter.AddRectFilled({sp.x - 3, sp.y - 3}, {sp.x + 3, sp.y + 3}, c);
    fr.cache.painted.coincidences.emplace_back(sp, c);
  }
  const std::vector<ObjectDof>& objects = fr.cache.dof.objects;
  // Finds an object's freedom report by its handle, so that each bar need not search the whole
  // list.
  s.dof_of.clear(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (const auto h = Handle::parse_hex(objects[i].handle)) (void)s.dof_of.try_emplace(h->value, static_cast<std::uint32_t>(i));
  }
  s.placed.clear();
  const std::string_view lang = i18n::current();
  // Compared before the new language is stored; the other way round a change would never be
  // noticed and old tooltips would stay.
  const bool same_language = s.cell_lang == lang;
  s.cell_lang.assign(lang);
  for (const BarDraft& b : drafts) {
    const ScreenPt a = fr.view.to_screen(b.anchor);
    if (!inside(cr, a)) continue;
    const std::size_t n = std::min<std::size_t>(b.count, kMaxCells);
    std::optional<std::uint32_t> strip;
    if (const std::uint32_t o = s.dof_of.find(b.handle.value); o != FlatIndex::kNone) {
      // The text goes into the shared strip buffer, which the next bar overwrites, so it is used
      // up within this pass. The result is the strip's colour, or nothing when there is no strip
      // to show.
      strip = dof_text_to(s.strip, objects[o].status, objects[o].dof);
    }
    // Two points of margin on each side, 18 per cell and 6 for the strip: three cells with a strip
    // make 64.
    const float width = 4 + 18.0f * static_cast<float>(n) + (strip ? 6 : 0);
    ScreenRect r{{a.x + 8, a.y + 8}, {a.x + 8 + width, a.y + 8 + 22}};
    // A step of 24 clears a bar 22 high and leaves a gap of 2. After 12 steps the bar stays where
    // it is, overlap or not, which bounds both the search and the distance from its object.
    for (int moves = 0; moves < 12 && s.placed.hits(r); ++moves) {
      r.min.y += 24;
      r.max.y += 24;
    }
    // Recorded at its final place, so that later bars keep clear of it.
    s.placed.add(r);
    Painted::Bar& out = fr.rec.bar();
    out.handle = b.handle.hex();
    out.rect = r;
    out.fill = faded(0xb9bec6, f);
    fr.painter.AddRectFilled(im(r.min), im(r.max), out.fill, 4.0f);
    fr.painter.AddRect({r.min.x + 0.5f, r.min.y + 0.5f}, {r.max.x - 0.5f, r.max.y - 0.5f}, faded(0x6e7580, f), 4.0f,
                       0, 1.0f);
    std::size_t cells = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const Glyph& g = glyphs[b.cells[k]];
      const std::string& kind = g.kind;
      const float x = r.min.x + 2 + 18.0f * static_cast<float>(k);
      const ScreenRect rect{{x, r.min.y + 2}, {x + 18, r.min.y + 20}};
      // Asked before the cell is taken, for the same reason as with the labels.
      const bool fresh = cells == out.cells.size();
      Painted::Cell& cell = Recorder::next(out.cells, cells);
      // The tooltip stays while the cell's kind, id and language do.
      if (fresh || !same_language || cell.id != g.id || cell.kind != kind) {
        const std::string id_text = std::to_string(g.id);
        i18n::format_to(cell.tooltip, "{kind} (constraint {id})", {{"kind", i18n::t(kind)}, {"id", id_text}});
      }
      // One constraint can have a cell in the bars of several objects; mixing in the object's
      // handle tells those cells apart.
      control::record_area(cell.tooltip, "button", "cbar", (b.handle.value << 32) ^ g.id, rect.min.x, rect.min.y,
                           rect.max.x, rect.max.y);
      if (fr.mouse && inside(rect, *fr.mouse)) {
        // Painted before the glyph so that the highlight lies beneath it.
        fr.painter.AddRectFilled({rect.min.x + 1, rect.min.y + 1}, {rect.max.x - 1, rect.max.y - 1}, opaque(0xf2f4f7),
                                 3.0f);
        tooltip(cell.tooltip);
      }
      paint_glyph(fr.painter, {rect.min.x + 2, rect.min.y + 2, rect.max.x - 2, rect.max.y - 2}, kind, opaque(0x262b33));
      // Stored after the comparison above, which needs last frame's kind and id to decide whether
      // the tooltip still fits.
      cell.kind.assign(kind);
      cell.id = g.id;
      cell.rect = rect;
    }
    // The record may come from a longer bar of the last frame, whose extra cells must go.
    out.cells.resize(cells);
    if (strip) {
      // The strip never gets fainter than half opacity, even where the bar itself goes down to
      // 0.325, so its colour stays readable.
      const double k = std::max(f, 0.5);
      const std::uint32_t c = faded(*strip, k);
      const ScreenRect sr{{r.max.x - 7, r.min.y + 3}, {r.max.x - 2, r.max.y - 3}};
      fr.painter.AddRectFilled(im(sr.min), im(sr.max), c, 2.0f);
      // Two points larger on each side than the strip, which is only 5 wide and hard to hit with
      // the mouse.
      const ScreenRect area{{sr.min.x - 2, sr.min.y - 2}, {sr.max.x + 2, sr.max.y + 2}};
      control::record_area(s.strip, "button", "cbar_dof", b.handle.value, area.min.x, area.min.y, area.max.x,
                           area.max.y);
      if (fr.mouse && inside(area, *fr.mouse)) tooltip(s.strip);
      if (out.strip_text) {
        out.strip_text->assign(s.strip);
      } else {
        out.strip_text.emplace(s.strip);
      }
      out.strip_colour = c;
    } else {
      // A reused record would otherwise keep the strip of the bar that had this place last frame.
      out.strip_text.reset();
      out.strip_colour = 0;
    }
  }
}

// Shows the freedom of the whole drawing at the lower left. It goes with the bars: with bars off
// and no exceptions there is none, nor when the report yields no text.
void summary(Frame& fr) {
  const doc::ParametricSettings& set = fr.d.parametric->settings;
  const auto text = dof_text(fr.cache.dof.status, fr.cache.dof.dof);
  if (!text || (!set.bars_visible && set.bar_exceptions.empty())) return;
  const ImVec2 ts = label_size(text->first);
  const ScreenRect& cr = fr.view.rect;
  // The box is 4 points taller than its text and ends 6 above the canvas's lower edge.
  const ImVec2 a{cr.min.x + 96, cr.max.y - 10 - ts.y};
  fr.painter.AddRectFilled(a, {a.x + ts.x + 8, cr.max.y - 6}, fr.chip_fill, 2.0f);
  if (!text->first.empty()) {
    fr.painter.AddText(ImGui::GetFont(), kLabelFont, {a.x + 4, a.y + 2}, opaque(text->second), text->first.data(),
                       text->first.data() + text->first.size());
  }
  fr.cache.painted.summary = text->first;
}

// Asks the engine for the glyphs and the freedom report when the document,
// its drawing instance or its revision changed.
void refresh(CadApp& app, Cache& cache, const engine::DocState& doc) {
  CacheKey key{doc.drawing, doc.revision, doc.uid};
  if (cache.key == key) return;
  // Stored before the engine is asked, so a failed request is not repeated in every frame. The
  // cache then stays empty until the key changes.
  cache.key = std::move(key);
  cache.glyphs.clear();
  cache.dof = Dof{};
  // Without constraints there is nothing to ask; the cleared glyphs and report are already the
  // right answer.
  if (!doc.drawing || doc.drawing->constraints->empty()) return;
  ++cache.requests;
  if (auto r = app.session.execute("constraints.inspect", JsonValue(JsonObject{}))) {
    // The two requests stand alone: if this one fails, the freedom report is still asked for and
    // kept.
    if (auto g = read_glyphs(*r)) cache.glyphs = std::move(*g);
  }
  ++cache.requests;
  if (auto r = app.session.execute("constraints.dof", JsonValue(JsonObject{{"handles", JsonArray{}}}))) {
    if (auto d = read_dof(*r)) cache.dof = std::move(*d);
  }
}

}  // namespace

// Answers from the records of the last painted frame. Label chips and whole bars count, edges
// included; coincidence squares and the summary do not.
bool Painted::hit(ScreenPt p) const {
  const auto in = [&](const ScreenRect& r) { return inside(r, p); };
  return std::ranges::any_of(labels, [&](const Label& l) { return in(l.chip); }) ||
         std::ranges::any_of(bars, [&](const Bar& b) { return in(b.rect); });
}

// Accepts an optional sign, digits with at most one point, and an optional exponent, with white
// space around it ignored. "-.5", "5." and "1e3" pass; ".", "1e", "2+3" and an empty text do not.
bool plain_number(std::string_view expr) {
  const std::string_view s = trim_white_space(expr);
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - from;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // Digits before and after the point count together, so either side may be missing but not both.
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  // Anything left over, such as a unit or an operator, makes the text an expression.
  return i == s.size();
}

std::optional<Vec2> ref_point(const doc::Drawing& d, const doc::GeomRef& r) {
  const doc::EntityRef e = d.entity(r.handle);
  if (!e) return std::nullopt;
  using K = doc::Sub::Kind;
  const K part = r.sub.kind();
  if (const auto* l = e->kind.get_if<doc::Line>()) {
    if (part == K::Start) return v2(l->a);
    if (part == K::End) return v2(l->b);
    // A whole line stands for its middle, which is what measured() uses when a distance refers to
    // two objects.
    if (part == K::Mid || part == K::Whole) return Vec2{(l->a.x + l->b.x) / 2, (l->a.y + l->b.y) / 2};
    return std::nullopt;
  }
  if (const auto* p = e->kind.get_if<doc::Point>()) return v2(p->p);
  if (const auto* c = e->kind.get_if<doc::Circle>()) return v2(c->center);
  if (const auto* a = e->kind.get_if<doc::Arc>()) {
    const Vec2 c = v2(a->center);
    const double r0 = std::fabs(a->radius);
    const double s = wrap_angle(a->start), t = wrap_angle(a->end);
    const auto at = [&](double ang) { return Vec2{c.x + r0 * std::cos(ang), c.y + r0 * std::sin(ang)}; };
    if (part == K::Start) return at(s);
    if (part == K::End) return at(t);
    if (part == K::Mid) {
      // The span from start to end counted forwards: from 350 to 10 degrees it is 20, and the
      // middle lies at 0 degrees. A span of nearly nothing is read as a full circle, whose middle
      // is opposite the start.
      const double w = wrap_angle(t - s);
      return at(w <= 1e-9 ? s + std::numbers::pi : s + w / 2);
    }
    // Every other part of an arc, the whole arc included, is represented by its centre.
    return c;
  }
  if (const auto* pl = e->kind.get_if<doc::LwPolyline>()) {
    const std::size_t n = pl->vertices.size();
    const std::size_t i = r.sub.index();
    if (part == K::Vertex) {
      if (i >= n) return std::nullopt;
      return pl->vertices[i].p;
    }
    if (part == K::Segment) {
      if (i >= n) return std::nullopt;
      std::size_t j = i + 1;
      // After the last vertex a closed polyline goes on to the first, by the same rule as in
      // ref_segment().
      if (j == n) {
        if (!pl->closed || n < 2) return std::nullopt;
        j = 0;
      }
      const Vec2 a = pl->vertices[i].p, b = pl->vertices[j].p;
      return Vec2{(a.x + b.x) / 2, (a.y + b.y) / 2};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

void arrow(ImDrawList& painter, std::uint32_t colour, ScreenPt tip, ScreenPt from) {
  const float dx = tip.x - from.x, dy = tip.y - from.y;
  // The lower bound avoids dividing by zero when both points coincide; the head then shrinks to
  // nothing at the tip.
  const float l = std::max(std::hypot(dx, dy), 0.001f);
  const float ux = dx / l, uy = dy / l;
  // The head is 8 points long and 5 wide at its base.
  const ImVec2 base{tip.x - 8 * ux, tip.y - 8 * uy};
  painter.AddTriangleFilled(im(tip), {base.x - 2.5f * uy, base.y + 2.5f * ux}, {base.x + 2.5f * uy, base.y - 2.5f * ux},
                            colour);
}

// Draws the editor for one frame and decides whether it goes on. While it is open the typed text
// lives in the cached act; on closing, the act is cleared and only a commit changes the drawing.
ActOutcome act_take(CadApp& app, Cache& cache) {
  if (!cache.act) return ActOutcome::Cancelled;
  Act& act = *cache.act;
  ImGui::SetNextWindowPos({act.anchor.x, act.anchor.y - 12});
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
  // The window takes its rounding when it begins, so the style is restored directly afterwards and
  // does not reach anything inside.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, ImGui::GetStyle().PopupRounding);
  ImGui::Begin("##dimcon_edit", nullptr, flags);
  ImGui::PopStyleVar();
  // Over the canvas whatever window was focused before.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  const std::string label = act.name + " =";
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(140);
  // Repeated until the field reports itself active, because the focus asked for here may take
  // effect only in a later frame.
  if (!cache.act_focused) ImGui::SetKeyboardFocusHere();
  ImGui::InputText("##dimcon_edit_te", &act.expr, ImGuiInputTextFlags_AutoSelectAll);
  // Both questions refer to the last item submitted, so they must directly follow the field.
  const bool active = ImGui::IsItemActive();
  const bool lost = ImGui::IsItemDeactivated();
  ImGui::End();
  if (active) cache.act_focused = true;
  const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
  ActOutcome outcome = ActOutcome::Open;
  // Losing focus commits only when Enter caused it; clicking elsewhere discards the text.
  if (lost) outcome = enter ? ActOutcome::Committed : ActOutcome::Cancelled;
  // Tested last, so Escape overrides a commit in the same frame and also closes an editor that
  // never became active.
  if (escape) outcome = ActOutcome::Cancelled;
  if (outcome == ActOutcome::Open) return outcome;
  // `act` refers into the cache, so its contents are moved out before the reset destroys them. The
  // cache is then already closed when the command runs.
  const Act done = std::move(act);
  cache.act.reset();
  cache.act_focused = false;
  if (outcome == ActOutcome::Committed) {
    // A refused expression leaves the drawing as it was; the label shows it.
    (void)app.run("parameters",
                  JsonValue(JsonObject{{"name", done.name}, {"expr", std::string(trim_white_space(done.expr))}}));
  }
  return outcome;
}

void draw_overlay(CadApp& app, Cache& cache, ImDrawList& painter, const canvas::ScreenView& view, bool hovered) {
  // Created before the early returns, so that a frame without a document or constraints also
  // clears what the last one recorded and hit() finds nothing stale.
  Recorder rec(cache.painted);
  const engine::DocState* doc = app.session.state();
  if (doc == nullptr) return;
  // Comes before the test for a drawing, so that closing one also drops its glyphs and report.
  refresh(app, cache, *doc);
  const doc::Drawing* d = doc->drawing.get();
  if (d == nullptr || d->constraints->empty()) {
    // An editor left open for a constraint that is gone must not survive until constraints appear
    // again.
    cache.act.reset();
    cache.act_focused = false;
    return;
  }
  if (!cache.scratch) cache.scratch.reset(new Scratch);
  Frame fr{app, cache, *cache.scratch, rec, painter, view, *d, std::nullopt, 0, std::nullopt};
  if (hovered && ImGui::IsMousePosValid()) fr.mouse = ScreenPt{ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y};
  const theme::Rgba chip = Tokens::get().model_background;
  // The chips let a little of the drawing through: an alpha of 255 becomes 217.
  fr.chip_fill = IM_COL32(chip.r, chip.g, chip.b, static_cast<int>(std::lround(chip.a * 0.85)));
  dimensions(fr);
  // Painted after the dimensions, so bars lie over labels where the two meet.
  bars(fr);
  summary(fr);
  if (fr.opened) {
    // Replaces an editor that is already open, discarding its text; clearing the flag makes the
    // new field ask for focus.
    cache.act = std::move(fr.opened);
    cache.act_focused = false;
  }
  // Has to stay last: a commit runs a command that may change the drawing, which the steps above
  // still read by reference.
  if (cache.act) (void)act_take(app, cache);
}

}  // namespace kavrel::ui::parametric
