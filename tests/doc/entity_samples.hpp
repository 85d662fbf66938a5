// Sample entity kinds for the JSON, equality, copy and finite-walk tests: every
// one of the 30 kinds and each dimension type, snap and mark, filled from a
// value source. The plain source gives small readable values (golden texts);
// the random source gives hostile ones (NaN, infinities, -0, huge integers,
// invalid UTF-8, empty and absent parts).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/dimension.hpp"
#include "doc/entity.hpp"
#include "doc/hatch.hpp"
#include "doc/mline.hpp"
#include "doc/region.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "geom/spline.hpp"

namespace kavrel::doc::samples {

// Fills entity records from a value source, so that one set of builders gives both readable and
// hostile samples. all() calls the builders in kind order, and they draw numbers, strings, flags,
// list lengths and presence from the Source passed by reference. That source is the state they
// share: it advances as values are drawn, so the order of the draws fixes the samples, and
// reordering them gives other values for the same seed. Derived classes supply six kinds of draw;
// uint and pick are built on u64.
class Source {
 public:
  virtual ~Source() = default;
  virtual double num() = 0;
  virtual std::string str() = 0;
  virtual bool flag() = 0;
  virtual std::uint64_t u64() = 0;
  // A list length (0 allowed).
  virtual std::size_t count() = 0;
  // Whether an optional part is present.
  virtual bool present() = 0;
  // Keeps the low bits by masking with the largest value of I, which is all ones for an unsigned
  // type. For uint8_t, 300 & 255 = 44, and the largest u64 gives 255.
  template <class I>
  I uint() {
    return static_cast<I>(u64() & static_cast<std::uint64_t>(std::numeric_limits<I>::max()));
  }
  // The list must not be empty, as its size is the divisor.
  template <class T>
  T pick(std::initializer_list<T> items) {
    return items.begin()[u64() % items.size()];
  }
};

// Small, deterministic, readable values; lists of one or two, optional parts
// present.
class PlainSource final : public Source {
 public:
  // Starts at 0.5 and rises by halves, so no number is zero or comes twice from one source, and
  // each has a short exact decimal form.
  double num() override { return 0.5 * static_cast<double>(++n_); }
  std::string str() override { return "s" + std::to_string(++s_); }
  bool flag() override { return (++f_ % 2) == 1; }
  std::uint64_t u64() override { return ++u_; }
  // Gives 2, 1, 2, 1 and so on, never 0, so a test that reads the first element can rely on this
  // source.
  std::size_t count() override { return 1 + (++c_ % 2); }
  bool present() override { return true; }

 private:
  // Separate counters, so an extra string does not shift the numbers that follow.
  int n_ = 0, s_ = 0, f_ = 0, c_ = 0;
  std::uint64_t u_ = 0;
};

class RandomSource final : public Source {
 public:
  explicit RandomSource(std::uint64_t seed) : rng_(seed) {}
  double num() override {
    // Half of the draws land in the six special cases, the other half in the default range.
    switch (rng_() % 12) {
      case 0:
        return std::numeric_limits<double>::quiet_NaN();
      case 1:
        return std::numeric_limits<double>::infinity();
      case 2:
        return -std::numeric_limits<double>::infinity();
      case 3:
        return -0.0;
      case 4:
        // A whole number from 0 to 999 scaled by a power of two from -100 to 99, for very small
        // and very large magnitudes.
        return std::ldexp(static_cast<double>(rng_() % 1000), static_cast<int>(rng_() % 200) - 100);
      case 5:
        // Any 64-bit pattern read as signed: whole numbers up to about 9.2e18 in size, well past
        // 2^53, where a double no longer holds every integer.
        return static_cast<double>(static_cast<std::int64_t>(rng_()));
      default:
        // The standard fixes the output of mt19937_64 but not the algorithm of this distribution,
        // so one seed can give other numbers with another standard library.
        return std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
    }
  }
  std::string str() override {
    // Some pieces need escaping in JSON, some are valid UTF-8 of several bytes and some are
    // invalid. They are joined at random, so one string can mix them.
    static const char* const kPieces[] = {"a", "Z", "\"", "\\", "\n", "\x01", "\xC3\xA9", "\xE2\x82\xAC",
                                          "\xF0\x9F\x98\x80", "\xFF", "\xC3", "\xED\xA0\x80", " ", "%%c", "\x7F"};
    std::string s;
    // Zero to five pieces, so the empty string turns up too.
    const std::size_t n = rng_() % 6;
    for (std::size_t i = 0; i < n; ++i) s += kPieces[rng_() % std::size(kPieces)];
    return s;
  }
  bool flag() override { return (rng_() & 1) != 0; }
  std::uint64_t u64() override {
    // A third each: any 64-bit value, the largest one, and a digit from 0 to 9. The largest does
    // not fit a signed 64-bit integer, so a writer that went through one would be caught.
    switch (rng_() % 3) {
      case 0:
        return rng_();
      case 1:
        return std::numeric_limits<std::uint64_t>::max();
      default:
        return rng_() % 10;
    }
  }
  std::size_t count() override { return rng_() % 4; }
  bool present() override { return (rng_() % 3) != 0; }

 private:
  std::mt19937_64 rng_;
};

// Braces evaluate their elements left to right, unlike function arguments, so the first coordinate
// is drawn first. The builders that fill records in braces depend on this too.
inline geom::Vec2 v2(Source& s) { return {s.num(), s.num()}; }
inline geom::Vec3 v3(Source& s) { return {s.num(), s.num(), s.num()}; }

// Draws the length first and then calls make once per element. The element type comes from
// decltype, which does not call make and so draws nothing.
template <class F>
auto list(Source& s, F make) {
  std::vector<decltype(make())> out;
  const std::size_t n = s.count();
  for (std::size_t i = 0; i < n; ++i) out.push_back(make());
  return out;
}
// An absent part draws only its presence and skips make, so the values after it depend on whether
// it was there.
template <class F>
auto opt(Source& s, F make) -> std::optional<decltype(make())> {
  if (!s.present()) return std::nullopt;
  return make();
}

// The first draw picks the form and later ones fill it. The largest u64 leaves 3 when divided by
// 4, which selects an RGB colour.
inline Color color(Source& s) {
  switch (s.u64() % 4) {
    case 0:
      return Color::by_layer();
    case 1:
      return Color::by_block();
    case 2:
      return Color::from_index(s.uint<std::uint8_t>());
    default:
      return Color::from_rgb({s.uint<std::uint8_t>(), s.uint<std::uint8_t>(), s.uint<std::uint8_t>()});
  }
}
inline Lineweight lineweight(Source& s) {
  switch (s.u64() % 4) {
    case 0:
      return Lineweight::by_layer();
    case 1:
      return Lineweight::by_block();
    case 2:
      return Lineweight::default_weight();
    default:
      return Lineweight::mm100(s.uint<std::uint16_t>());
  }
}
inline Transparency transparency(Source& s) {
  switch (s.u64() % 3) {
    case 0:
      return Transparency::by_layer();
    case 1:
      return Transparency::by_block();
    default:
      return Transparency::percent(s.uint<std::uint8_t>());
  }
}

inline geom::PolyVertex pv(Source& s) { return {v2(s), s.num(), s.num(), s.num()}; }
// Vertices and sources each draw a length of their own, with the flag drawn between them.
inline HatchLoop loop(Source& s) {
  return {list(s, [&] { return pv(s); }), s.flag(), list(s, [&] { return Handle{s.u64()}; })};
}

inline Text text(Source& s) {
  Text t;
  t.insert = v3(s);
  t.align_pt = opt(s, [&] { return v3(s); });
  t.height = s.num();
  t.value = s.str();
  t.rotation = s.num();
  t.width_factor = s.num();
  t.oblique = s.num();
  t.style = s.str();
  // The modulus bounds the cast value, 0 to 5 here, and has to be kept in step with the
  // enumerators of HAlign.
  t.halign = static_cast<HAlign>(s.u64() % 6);
  t.valign = static_cast<VAlign>(s.u64() % 4);
  return t;
}
inline MText mtext(Source& s) {
  MText m;
  m.insert = v3(s);
  m.height = s.num();
  m.width = s.num();
  m.attach = s.uint<std::uint8_t>();
  m.rotation = s.num();
  m.style = s.str();
  m.contents = s.str();
  m.line_spacing = s.num();
  m.line_spacing_exact = s.flag();
  m.columns = opt(s, [&] {
    MTextColumns c;
    c.type = s.flag() ? MTextColumnType::Dynamic : MTextColumnType::Static;
    c.count = s.uint<std::uint16_t>();
    c.gutter = s.num();
    c.height = s.num();
    c.auto_height = s.flag();
    c.heights = list(s, [&] { return s.num(); });
    c.flow_reversed = s.flag();
    return c;
  });
  return m;
}
inline AttribProps props(Source& s) {
  AttribProps p;
  // Each override is present or absent by itself, so mixtures occur with a random source.
  p.layer = opt(s, [&] { return s.str(); });
  p.color = opt(s, [&] { return color(s); });
  p.linetype = opt(s, [&] { return s.str(); });
  p.lineweight = opt(s, [&] { return lineweight(s); });
  return p;
}
inline Attrib attrib(Source& s) { return {s.str(), text(s), s.flag(), s.flag(), s.str(), props(s)}; }
inline Insert insert(Source& s) {
  Insert i;
  i.block = s.str();
  i.insert = v3(s);
  i.scale = v3(s);
  i.rotation = s.num();
  i.attribs = list(s, [&] { return attrib(s); });
  i.cols = s.uint<std::uint32_t>();
  i.rows = s.uint<std::uint32_t>();
  i.col_spacing = s.num();
  i.row_spacing = s.num();
  return i;
}

// depth counts the nesting from 0. Above 2 the divisor drops from 7 to 5, which cuts off arrays
// and objects, so values at depth 3 are scalars and the recursion ends. Strings occur as keys but
// not as values.
inline JsonValue json(Source& s, int depth = 0) {
  switch (s.u64() % (depth > 2 ? 5 : 7)) {
    case 0:
      return JsonValue(nullptr);
    case 1:
      return JsonValue(s.flag());
    case 2:
      return JsonValue(s.u64());
    case 3:  // JSON numbers are never NaN or infinite: not drawn from num()
      // The added 0.25 keeps the number from being whole, so it stays a float when parsed back.
      // The range is 0.25 to 999.25.
      return JsonValue(static_cast<double>(s.u64() % 1000) + 0.25);
    case 4:
      // Gives -1 to -1000; taking the remainder before the cast keeps the negation from
      // overflowing.
      return JsonValue(-static_cast<std::int64_t>(s.u64() % 1000) - 1);
    case 5:
      return JsonValue(list(s, [&] { return json(s, depth + 1); }));
    default: {
      JsonObject o;
      const std::size_t n = s.count();
      for (std::size_t i = 0; i < n; ++i) o.set(s.str(), json(s, depth + 1));
      return o;
    }
  }
}

// which comes from the caller and not from the source, so a caller that counts upward reaches all
// seven forms in turn.
inline AssocSnap snap(Source& s, std::size_t which) {
  switch (which % 7) {
    case 0:
      return {AssocSnap::Start{}};
    case 1:
      return {AssocSnap::End{}};
    case 2:
      return {AssocSnap::Mid{}};
    case 3:
      return {AssocSnap::Center{}};
    case 4:
      return {AssocSnap::OnCircle{s.num()}};
    case 5:
      return {AssocSnap::Intersection{Handle{s.u64()}}};
    default:
      return {AssocSnap::Vertex{s.u64()}};
  }
}

// Eight forms, from 0 for linear to 7 for arc length. Only linear and ordinate draw a value, so
// the type also affects the draws that follow.
inline DimKind dim_kind(Source& s, std::size_t which) {
  switch (which % 8) {
    case 0:
      return {DimKind::Linear{s.num()}};
    case 1:
      return {DimKind::Aligned{}};
    case 2:
      return {DimKind::Angular{}};
    case 3:
      return {DimKind::Angular3P{}};
    case 4:
      return {DimKind::Diameter{}};
    case 5:
      return {DimKind::Radius{}};
    case 6:
      return {DimKind::Ordinate{s.flag()}};
    default:
      return {DimKind::ArcLength{}};
  }
}

inline DimMarks marks(Source& s) {
  DimMarks m;
  m.oblique = opt(s, [&] { return s.num(); });
  m.jog_line = opt(s, [&] { return v3(s); });
  m.jogged = opt(s, [&] { return JoggedRadius{v3(s), v3(s)}; });
  m.breaks = list(s, [&] { return DimBreak{v3(s), s.num(), s.flag()}; });
  m.inspect = opt(s, [&] { return Inspection{s.uint<std::uint8_t>(), s.str(), s.str()}; });
  return m;
}

inline Dimension dimension(Source& s, std::size_t kind_no, std::size_t snap_no) {
  Dimension d;
  d.kind = dim_kind(s, kind_no);
  d.defpt = v3(s);
  d.text_mid = v3(s);
  d.p13 = v3(s);
  d.p14 = v3(s);
  d.p15 = v3(s);
  d.p16 = v3(s);
  d.text = s.str();
  d.style = s.str();
  d.measurement = s.num();
  d.text_rotation = s.num();
  d.user_text_pos = s.flag();
  d.block = opt(s, [&] { return s.str(); });
  const std::size_t n = s.count();
  // Since C++17 the right side of an assignment is evaluated first, so the value is drawn before
  // its key. A repeated key keeps the later value.
  for (std::size_t i = 0; i < n; ++i) d.overrides[s.str()] = json(s);
  // snap_no is this call's own copy, raised through the lambda's reference capture. Starting at 6
  // with two entries, the snaps are 6, a vertex, and 7 % 7 = 0, a start.
  d.assoc = list(s, [&] { return DimAssoc{s.str(), Handle{s.u64()}, snap(s, snap_no++)}; });
  d.marks = marks(s);
  return d;
}

inline MLine mline(Source& s) {
  MLine m;
  m.style = s.str();
  m.def.name = s.str();
  m.def.description = s.str();
  // Can be empty with a random source, although a default MLine has two elements.
  m.def.elements = list(s, [&] { return MLineElement{s.num(), color(s), s.str()}; });
  m.def.start_caps = {s.flag(), s.flag(), s.flag(), s.num()};
  m.def.end_caps = {s.flag(), s.flag(), s.flag(), s.num()};
  m.def.joints = s.flag();
  m.def.fill = opt(s, [&] { return color(s); });
  m.scale = s.num();
  m.justification = static_cast<MLineJust>(s.u64() % 3);
  m.closed = s.flag();
  m.no_start_caps = s.flag();
  m.no_end_caps = s.flag();
  // Each vertex draws its point, then the length of its own cut list, then the cuts.
  m.vertices = list(s, [&] {
    return MLineVertex{v3(s), list(s, [&] { return MLineCut{s.u64(), s.num(), s.num()}; })};
  });
  return m;
}

inline Hatch hatch(Source& s) {
  Hatch h;
  h.pattern = s.str();
  h.solid = s.flag();
  h.loops = list(s, [&] { return loop(s); });
  h.scale = s.num();
  h.angle = s.num();
  h.associative = s.flag();
  h.style = s.uint<std::uint8_t>();
  h.elevation = s.num();
  h.gradient = opt(s, [&] { return Gradient{s.str(), color(s), color(s), s.num(), s.flag()}; });
  h.origin = v2(s);
  h.background = opt(s, [&] { return color(s); });
  h.pattern_lines = list(s, [&] {
    return PatternLine{s.num(), v2(s), v2(s), list(s, [&] { return s.num(); })};
  });
  return h;
}

inline Table table(Source& s) {
  Table t;
  t.insert = v3(s);
  t.col_widths = list(s, [&] { return s.num(); });
  t.row_heights = list(s, [&] { return s.num(); });
  // Each row draws its own length, so rows can differ and need not match col_widths or
  // row_heights.
  t.cells = list(s, [&] {
    return list(s, [&] {
      TableCell c;
      c.text = s.str();
      c.merged = opt(s, [&] { return std::pair{s.uint<std::uint32_t>(), s.uint<std::uint32_t>()}; });
      // style is a plain string, so an empty one stands for absence here, unlike formula, which is
      // optional.
      c.style = s.present() ? s.str() : std::string();
      c.formula = opt(s, [&] { return s.str(); });
      return c;
    });
  });
  t.style = s.str();
  t.text_height = s.num();
  t.title = s.flag();
  t.header = s.flag();
  t.row_styles = list(s, [&] { return s.str(); });
  t.breaks = opt(s, [&] {
    TableBreak b;
    b.enabled = s.flag();
    b.direction = static_cast<BreakDirection>(s.u64() % 3);
    b.repeat_top = s.flag();
    b.repeat_bottom = s.flag();
    b.height = s.num();
    b.heights = list(s, [&] { return s.num(); });
    b.spacing = s.num();
    b.offsets = list(s, [&] { return v2(s); });
    return b;
  });
  t.data_link = opt(s, [&] { return DataLink{s.str(), s.u64()}; });
  return t;
}

// A named sample kind.
struct Sample {
  // Doubles as the golden file's name, so it has to be unique and usable in a path.
  std::string name;
  EntityKind kind;
};

// One sample of each of the 30 kinds in kind order, then one dimension of
// every other type (with the snaps and marks cycling).
inline std::vector<Sample> all(Source& s) {
  std::vector<Sample> out;
  // With a fresh plain source the line runs from (0.5, 1, 1.5) to (2, 2.5, 3), and the point goes
  // on at 3.5.
  out.push_back({"line", Line{v3(s), v3(s)}});
  out.push_back({"point", Point{v3(s), s.num()}});
  out.push_back({"circle", Circle{v3(s), s.num()}});
  out.push_back({"arc", Arc{v3(s), s.num(), s.num(), s.num()}});
  out.push_back({"ellipse", Ellipse{v3(s), v3(s), s.num(), s.num(), s.num()}});
  {
    LwPolyline lw;
    lw.vertices = list(s, [&] { return pv(s); });
    lw.closed = s.flag();
    lw.const_width = s.num();
    lw.elevation = s.num();
    lw.plinegen = s.flag();
    out.push_back({"lwPolyline", lw});
  }
  out.push_back({"polyline3d", Polyline3d{list(s, [&] { return v3(s); }), s.flag()}});
  {
    geom::Spline sp;
    // The degree and the lengths of the lists are drawn independently, so they need not fit
    // together. These splines serve for storing, comparing and writing, not for evaluating a
    // curve.
    sp.degree = s.u64();
    sp.knots = list(s, [&] { return s.num(); });
    sp.control = list(s, [&] { return v2(s); });
    sp.weights = list(s, [&] { return s.num(); });
    sp.fit = list(s, [&] { return v2(s); });
    sp.closed = s.flag();
    sp.fit_opts.knots = static_cast<geom::KnotParam>(s.u64() % 3);
    sp.fit_opts.start_tangent = opt(s, [&] { return v2(s); });
    sp.fit_opts.end_tangent = opt(s, [&] { return v2(s); });
    sp.fit_opts.tolerance = s.num();
    out.push_back({"spline", sp});
  }
  out.push_back({"helix", Helix{v3(s), s.num(), s.num(), s.num(), s.num(), s.num(), s.flag(),
                                static_cast<HelixConstrain>(s.u64() % 3)}});
  {
    // The two kinds have the same payload layout but get separate draws, so their samples hold
    // different numbers.
    Ray r;
    r.base = v3(s);
    r.dir = v3(s);
    out.push_back({"ray", r});
    XLine x;
    x.base = v3(s);
    x.dir = v3(s);
    out.push_back({"xLine", x});
  }
  out.push_back({"text", text(s)});
  out.push_back({"mText", mtext(s)});
  out.push_back({"attDef", attrib(s)});
  out.push_back({"insert", insert(s)});
  // The linear type, with its snaps starting at the first form. The other seven types follow after
  // the last kind, which keeps positions 0 to 29 equal to the kind ids.
  out.push_back({"dimension", dimension(s, 0, 0)});
  out.push_back({"mLine", mline(s)});
  out.push_back({"leader", Leader{list(s, [&] { return v3(s); }), s.flag(), s.flag(), s.str(), std::nullopt}});
  {
    MLeader m;
    // Each inner list has a length of its own, and a random source can give some without points.
    m.leaders = list(s, [&] { return list(s, [&] { return v3(s); }); });
    m.landing = v3(s);
    m.dogleg = s.num();
    m.text = opt(s, [&] { return mtext(s); });
    m.style = s.str();
    m.arrow_size = s.num();
    m.spline = s.flag();
    m.block = opt(s, [&] { return insert(s); });
    out.push_back({"mLeader", m});
  }
  out.push_back({"hatch", hatch(s)});
  {
    Solid so;
    Trace tr;
    for (auto& c : so.corners) c = v3(s);
    for (auto& c : tr.corners) c = v3(s);
    out.push_back({"solid", so});
    out.push_back({"trace", tr});
    Face3d f;
    for (auto& c : f.corners) c = v3(s);
    f.hidden_edges = s.uint<std::uint8_t>();
    out.push_back({"face3d", f});
  }
  out.push_back({"region", Region{list(s, [&] { return loop(s); })}});
  {
    Viewport v;
    v.center = v3(s);
    v.width = s.num();
    v.height = s.num();
    v.view_center = v2(s);
    v.view_height = s.num();
    v.id = s.uint<std::uint32_t>();
    v.locked = s.flag();
    v.frozen_layers = list(s, [&] { return s.str(); });
    v.layer_colors = list(s, [&] { return std::pair{s.str(), color(s)}; });
    v.clip = opt(s, [&] { return Handle{s.u64()}; });
    v.on = s.flag();
    out.push_back({"viewport", v});
  }
  {
    Image im;
    im.insert = v3(s);
    im.u = v3(s);
    im.v = v3(s);
    im.size = v2(s);
    im.path = s.str();
    // An empty name stands for none, as with the style of a table cell.
    im.name = s.present() ? s.str() : std::string();
    im.clip = list(s, [&] { return v2(s); });
    im.clipping = s.flag();
    im.display = s.uint<std::uint16_t>();
    im.brightness = s.uint<std::uint8_t>();
    im.contrast = s.uint<std::uint8_t>();
    im.fade = s.uint<std::uint8_t>();
    im.pixel_size = v2(s);
    im.resolution_units = s.uint<std::uint8_t>();
    out.push_back({"image", im});
  }
  out.push_back({"wipeout", Wipeout{list(s, [&] { return v2(s); })}});
  out.push_back({"table", table(s)});
  out.push_back({"tolerance", Tolerance{v3(s), v3(s), s.str(), s.str()}});
  // Codes run from -5 to 1994, the remainder 0 to 1999 less 5, so negative ones are included.
  out.push_back({"unknown", Unknown{s.str(), list(s, [&] {
                                      return RawTag{static_cast<std::int32_t>(s.u64() % 2000) - 5, s.str()};
                                    })}});
  // k is both the type and the first snap. With at least one association each, as the plain source
  // gives, the values 0 to 7 reach every one of the seven snaps.
  for (std::size_t k = 1; k < 8; ++k) {
    out.push_back({"dimension_" + std::to_string(k), dimension(s, k, k)});
  }
  return out;
}

}  // namespace kavrel::doc::samples
