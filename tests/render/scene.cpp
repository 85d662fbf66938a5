// Parser of the test-drawing text form (see scene.hpp and
// tests/data/render/README).
#include "scene.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

#include "base/ascii.hpp"
#include "base/saturate.hpp"
#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/mline.hpp"
#include "doc/plot_style.hpp"
#include "doc/table.hpp"
#include "doc/text.hpp"
#include "doc/tolerance.hpp"
#include "geom/spline.hpp"

namespace kavrel::render::test {
namespace {

// Angles in the text form are written in degrees and the document model holds radians, so they are
// multiplied by this on the way in.
constexpr double kDeg = 3.141592653589793 / 180;

// The words of one input line after its kind, sorted by form. Positional arguments keep their
// order; an option given twice keeps its last value.
struct Line {
  std::vector<std::string> args;
  std::map<std::string, std::string> opts;
  std::vector<std::string> flags;  // bare words after the kind that name options
};

// Splits a line at blanks. A quote may open inside a word, so text="a b" is one token, text=a b,
// with the quotes gone; "" gives an empty token. A # starts a comment only where a token would
// begin, so a#b stays whole. An unclosed quote runs to the end of the line.
std::vector<std::string> tokens(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size() || s[i] == '#') break;
    std::string tok;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') {
      if (s[i] == '"') {
        ++i;
        while (i < s.size() && s[i] != '"') tok.push_back(s[i++]);
        ++i;
        continue;
      }
      tok.push_back(s[i++]);
    }
    out.push_back(tok);
  }
  return out;
}

// Thrown from any depth of the parser and caught in parse_scene, which puts the line number in
// front of the text.
struct Error {
  std::string text;
};

double num(const std::string& s) {
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end pointer is compared as well, since from_chars stops quietly at the first character it
  // cannot use: 5mm would otherwise read as 5.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
    if (s == "nan") return std::nan("");
    throw Error{"not a number: " + s};
  }
  return v;
}

// Splits at commas and needs a number in each place, so "1,2," fails on its empty tail. The result
// holds at least one number; callers must check the size before they read further.
std::vector<double> nums(const std::string& s) {
  std::vector<double> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = s.find(',', start);
    out.push_back(num(s.substr(start, comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

Vec2 v2(const std::string& s) {
  const auto n = nums(s);
  if (n.size() != 2) throw Error{"expected x,y: " + s};
  return {n[0], n[1]};
}
// The text form is flat: a point takes exactly two numbers and z is 0. A third number is an error
// from v2, not a height.
geom::Vec3 v3(const std::string& s) { return {v2(s).x, v2(s).y, 0}; }

Color color(const std::string& s) {
  if (ascii_iequals(s, "bylayer")) return Color::by_layer();
  if (ascii_iequals(s, "byblock")) return Color::by_block();
  const auto n = nums(s);
  // Three numbers are red, green and blue; otherwise the first number is a colour index. So
  // 255,0,0 is a true colour and 1 is index 1.
  if (n.size() == 3) {
    return Color::from_rgb({saturating_cast<std::uint8_t>(n[0]), saturating_cast<std::uint8_t>(n[1]),
                            saturating_cast<std::uint8_t>(n[2])});
  }
  return Color::from_index(saturating_cast<std::uint8_t>(n.at(0)));
}

Lineweight lineweight(const std::string& s) {
  if (ascii_iequals(s, "bylayer")) return Lineweight::by_layer();
  if (ascii_iequals(s, "byblock")) return Lineweight::by_block();
  if (ascii_iequals(s, "default")) return Lineweight::default_weight();
  return Lineweight::mm100(saturating_cast<std::uint16_t>(num(s)));
}

// Builds the scene one line at a time. A line is sorted into words, offered to directive(), and
// otherwise becomes an entity, whose geometry make_kind() reads and which goes to the place
// store() names. The order of lines matters: block and layout redirect the entities after them
// until end, attrib adds to the last insert, and build records the drawing as the lines above it
// left it.
class Parser {
 public:
  Scene scene;

  // Needs at least one token, because the first is the kind; parse_scene skips lines that have
  // none.
  void line(const std::vector<std::string>& t) {
    const std::string& kind = t[0];
    Line l;
    // These words are flags for whichever kind they follow, and quoting does not change that since
    // the quotes are gone by now. A block named title would be taken as a flag and leave its name
    // argument missing. A new flag must be added here, or it lands among the arguments.
    static const std::vector<std::string> kFlags = {"closed", "plinegen", "solid",      "invisible", "hidden",
                                                    "off",    "frozen",   "noplot",     "portrait",  "plot",
                                                    "lineweights", "notext", "nofill",   "gray",      "title",
                                                    "header",      "joints", "caps",     "centered",  "spline",
                                                    "noarrow", "frame"};
    for (std::size_t i = 1; i < t.size(); ++i) {
      if (std::find(kFlags.begin(), kFlags.end(), t[i]) != kFlags.end()) {
        l.flags.push_back(t[i]);
        continue;
      }
      const std::size_t eq = t[i].find('=');
      // An option starts with a letter and is cut at its first =, so the value may contain more of
      // them. Coordinates and dash lengths start with a digit or a sign and stay arguments. A text
      // such as a=b is read as an option, quoted or not.
      if (eq != std::string::npos && eq > 0 && std::isalpha(static_cast<unsigned char>(t[i][0]))) {
        l.opts[t[i].substr(0, eq)] = t[i].substr(eq + 1);
      } else {
        l.args.push_back(t[i]);
      }
    }
    // Directives come first; what none of them claims is tried as an entity. A misspelt directive
    // is therefore reported as an unknown kind.
    if (directive(kind, l)) return;
    entity(kind, l);
  }

 private:
  doc::Drawing& d() { return scene.drawing; }

  std::string arg(const Line& l, std::size_t i) {
    if (i >= l.args.size()) throw Error{"missing argument " + std::to_string(i + 1)};
    return l.args[i];
  }
  // An absent option gives nullopt, and the callers then mostly leave the field as the model's
  // constructor set it.
  std::optional<std::string> opt(const Line& l, const std::string& k) {
    const auto it = l.opts.find(k);
    if (it == l.opts.end()) return std::nullopt;
    return it->second;
  }
  bool has(const Line& l, const std::string& word) {
    for (const auto& a : l.flags) {
      if (a == word) return true;
    }
    return false;
  }

  bool directive(const std::string& kind, const Line& l) {
    if (kind == "header") {
      const std::string type = arg(l, 1);
      const std::string value = arg(l, 2);
      // A type other than int and real makes the value a string, so a misspelt type is not an
      // error.
      doc::HVal v = type == "int"    ? doc::HVal::from_int(saturating_cast<std::int64_t>(num(value)))
                    : type == "real" ? doc::HVal::from_real(num(value))
                                     : doc::HVal::from_str(value);
      d().header.mut().set(arg(l, 0), v);
      return true;
    }
    if (kind == "layer") {
      doc::Layer layer = doc::Layer::named(arg(l, 0));
      if (auto c = opt(l, "color")) layer.color = color(*c);
      if (auto w = opt(l, "lw")) layer.lineweight = lineweight(*w);
      if (auto t = opt(l, "lt")) layer.linetype = *t;
      if (auto p = opt(l, "plotstyle")) layer.plot_style = *p;
      // The three switches are written whether or not their flags appear, so a layer line without
      // flags is on, thawed and plotted. The layer is appended, not merged with an earlier one of
      // the same name.
      layer.on = !has(l, "off");
      layer.frozen = has(l, "frozen");
      layer.plot = !has(l, "noplot");
      d().layers.mut().push_back(layer);
      return true;
    }
    if (kind == "linetype") {
      doc::Linetype lt;
      lt.name = arg(l, 0);
      for (std::size_t i = 1; i < l.args.size(); ++i) {
        // LEN, or LEN:TEXT:SCALE:X:Y[:ROT[:abs]] for an element carrying a text.
        const std::string& a = l.args[i];
        std::vector<std::string> parts;
        for (std::size_t start = 0;;) {
          const std::size_t colon = a.find(':', start);
          parts.push_back(a.substr(start, colon - start));
          if (colon == std::string::npos) break;
          start = colon + 1;
        }
        doc::DashElement e = doc::DashElement::plain(num(parts[0]));
        // The text fields count only when all of them up to Y are there; with fewer parts just the
        // length is used. For example 0.5:GAS:0.1:0:-0.05:90 is a dash of 0.5 with the text GAS at
        // scale 0.1, turned by 90 degrees.
        if (parts.size() >= 5) {
          e.text = parts[1];
          e.scale = num(parts[2]);
          e.x_offset = num(parts[3]);
          e.y_offset = num(parts[4]);
          if (parts.size() >= 6) e.rotation = num(parts[5]) * kDeg;
          e.absolute = parts.size() >= 7 && parts[6] == "abs";
        }
        lt.elements.push_back(e);
      }
      d().linetypes.mut().push_back(lt);
      return true;
    }
    if (kind == "plotstyles") {
      // plotstyles NAME ctb|stb: a colour-dependent table gets its 255 plain
      // styles, a named one "Normal".
      doc::PlotStyleTable t;
      t.name = arg(l, 0);
      if (arg(l, 1) == "ctb") {
        t = doc::PlotStyleTable::color_dependent(t.name, "", [](doc::PlotStyle&) {});
      } else {
        t.kind = doc::PlotStyleKind::Named;
        t.styles.push_back(doc::PlotStyle::object("Normal"));
      }
      d().plot_style_tables.mut().push_back(t);
      return true;
    }
    if (kind == "pstyle") {
      // pstyle TABLE STYLE [color=r,g,b] [screen=N] [gray] [lw=N] [lt=NAME] [end=N] [join=N] [fill=N]
      doc::PlotStyleTable* t = nullptr;
      // The pointer goes into the drawing's own list, so the edits below change the stored table.
      // It holds for this line alone, because a later plotstyles line may move the list.
      for (auto& x : d().plot_style_tables.mut()) {
        if (x.name == arg(l, 0)) t = &x;
      }
      if (!t) throw Error{"no plot style table " + arg(l, 0)};
      doc::PlotStyle* ps = nullptr;
      for (auto& x : t->styles) {
        if (x.name == arg(l, 1)) ps = &x;
      }
      // A style not in the table yet is appended, and its address is taken after the push, which
      // may move the vector. Further pstyle lines with the same name change the same style.
      if (!ps) {
        t->styles.push_back(doc::PlotStyle::object(arg(l, 1)));
        ps = &t->styles.back();
      }
      if (auto c = opt(l, "color")) {
        const auto n = nums(*c);
        ps->color = color::Rgb{saturating_cast<std::uint8_t>(n.at(0)), saturating_cast<std::uint8_t>(n.at(1)),
                               saturating_cast<std::uint8_t>(n.at(2))};
      }
      if (auto v = opt(l, "screen")) ps->screening = saturating_cast<std::uint8_t>(num(*v));
      // Unlike the options around it this is written each time: a second line for the same style
      // without gray turns grayscale off again.
      ps->grayscale = has(l, "gray");
      if (auto v = opt(l, "lw")) ps->lineweight = saturating_cast<std::uint16_t>(num(*v));
      if (auto v = opt(l, "lt")) ps->linetype = *v;
      if (auto v = opt(l, "end")) ps->end = static_cast<doc::EndStyle>(saturating_cast<std::uint8_t>(num(*v)));
      if (auto v = opt(l, "join")) ps->join = static_cast<doc::JoinStyle>(saturating_cast<std::uint8_t>(num(*v)));
      if (auto v = opt(l, "fill")) ps->fill = static_cast<doc::FillStyle>(saturating_cast<std::uint8_t>(num(*v)));
      return true;
    }
    if (kind == "style") {
      doc::TextStyle st;
      st.name = arg(l, 0);
      if (auto f = opt(l, "font")) st.font = *f;
      d().text_styles.mut().push_back(st);
      return true;
    }
    if (kind == "block") {
      doc::Block b = doc::Block::named(arg(l, 0));
      if (auto base = opt(l, "base")) b.base = v3(*base);
      // The name is copied out first because the block is moved into the map before the key is
      // looked up. A block of the same name is replaced, along with its entities.
      const std::string name = b.name;
      d().blocks.mut()[name] = make_cow<doc::Block>(std::move(b));
      target_block_ = arg(l, 0);
      return true;
    }
    if (kind == "layout") {
      // A layout that exists already is reopened, so its page can be changed or entities added to
      // it; otherwise one is appended with the next tab order.
      auto& layouts = d().layouts.mut();
      doc::Layout* lay = nullptr;
      for (auto& x : layouts) {
        if (x.name == arg(l, 0)) lay = &x;
      }
      if (!lay) {
        layouts.push_back(doc::Layout::named(arg(l, 0), doc::next_tab_order(layouts)));
        lay = &layouts.back();
      }
      if (auto p = opt(l, "paper")) {
        const Vec2 wh = v2(*p);
        lay->page_setup.width_mm = wh.x;
        lay->page_setup.height_mm = wh.y;
      }
      if (auto m = opt(l, "margins")) {
        const auto n = nums(*m);
        // Up to four margins are set in the order given; with fewer numbers the rest keep their
        // values.
        for (std::size_t i = 0; i < 4 && i < n.size(); ++i) lay->page_setup.margins_mm[i] = n[i];
      }
      if (has(l, "portrait")) lay->page_setup.landscape = false;
      target_layout_ = arg(l, 0);
      return true;
    }
    if (kind == "end") {
      // Closes whichever of the two is open and sends the following entities back to model space.
      // Blocks do not nest, as there is one target and not a stack.
      target_block_.reset();
      target_layout_.reset();
      return true;
    }
    if (kind == "build") {
      BuildRequest r;
      r.label = arg(l, 0);
      if (arg(l, 0) != "model") r.space = doc::Space::paper(arg(l, 0));
      r.plot = has(l, "plot");
      r.options.lineweights = has(l, "lineweights");
      r.options.text = !has(l, "notext");
      r.options.fill = !has(l, "nofill");
      if (auto t = opt(l, "tol")) r.options.tolerance = num(*t);
      if (auto t = opt(l, "minpat")) r.options.min_pattern = num(*t);
      if (auto t = opt(l, "pheight")) r.options.point_height = num(*t);
      if (auto t = opt(l, "styles")) {
        for (const doc::PlotStyleTable& table : *d().plot_style_tables) {
          // The table is copied into the request, so pstyle lines after this build do not change
          // what it plots with. A name that matches nothing is an error, not a build without
          // styles.
          if (table.name == *t) r.options.plot_styles = std::make_shared<const doc::PlotStyleTable>(table);
        }
        if (!r.options.plot_styles) throw Error{"no plot style table " + *t};
        r.label += " styles=" + *t;
      }
      // The label repeats the flags in the order they were written, so builds of one space can be
      // told apart: "build model plot note=thin" is labelled "model plot (thin)".
      for (const auto& f : l.flags) r.label += " " + f;
      if (auto n = opt(l, "note")) r.label += " (" + *n + ")";
      // A copy of the drawing as it stands. One text can build, add entities and build again, and
      // the first request keeps the earlier state.
      r.drawing = std::make_shared<const doc::Drawing>(d());
      scene.builds.push_back(r);
      return true;
    }
    if (kind == "attrib") {
      if (!last_insert_) throw Error{"attrib without a preceding insert"};
      doc::Attrib a;
      a.tag = arg(l, 0);
      a.text.insert = v3(arg(l, 1));
      a.text.height = num(arg(l, 2));
      a.text.value = arg(l, 3);
      a.invisible = has(l, "invisible");
      if (auto c = opt(l, "color")) a.props.color = color(*c);
      if (auto ly = opt(l, "layer")) a.props.layer = *ly;
      // The insert is looked up by handle in the store that is the target now. An attrib line must
      // therefore come before a block, layout or end line moves the target away from where its
      // insert went.
      store()->modify(*last_insert_, [&](doc::Entity& e) { e.kind.get_if<doc::Insert>()->attribs.push_back(a); });
      return true;
    }
    return false;
  }

  // An open block comes before an open layout, and model space is used when neither is open. The
  // target is found by name on each call, so no pointer is kept while the lists behind it grow.
  doc::EntityStore* store() {
    if (target_block_) {
      doc::Block* b = d().block_mut(*target_block_);
      if (!b) throw Error{"no block " + *target_block_};
      return &b->entities;
    }
    if (target_layout_) return d().space_mut(doc::Space::paper(*target_layout_));
    return &d().model.mut();
  }

  std::vector<Vec2> points_from(const Line& l, std::size_t first) {
    std::vector<Vec2> out;
    for (std::size_t i = first; i < l.args.size(); ++i) {
      out.push_back(v2(l.args[i]));
    }
    return out;
  }

  // Reads the properties common to the kinds, then the geometry, and adds the entity under a fresh
  // handle. The text cannot choose handles; clip= of a viewport must name one the drawing gave
  // out.
  void entity(const std::string& kind, const Line& l) {
    doc::Common c;
    if (auto v = opt(l, "layer")) c.layer = *v;
    if (auto v = opt(l, "color")) c.color = color(*v);
    if (auto v = opt(l, "lw")) c.lineweight = lineweight(*v);
    if (auto v = opt(l, "lt")) c.linetype = *v;
    if (auto v = opt(l, "ltscale")) c.ltscale = num(*v);
    if (has(l, "invisible")) c.visible = false;
    if (auto v = opt(l, "anno")) {
      // Each number is the scale's second term: anno=50 adds the scale named 1:50 with the factors
      // 1 and 50. The name drops any fraction, the factor keeps it.
      for (const double f : nums(*v)) c.anno_scales_mut().emplace_back("1:" + std::to_string(static_cast<int>(f)), 1.0, f);
    }
    doc::EntityKind k = make_kind(kind, l);
    const auto h = d().take_handle();
    if (!h) throw Error{"no handle left"};
    store()->push(doc::Entity{std::move(k), std::move(c), *h});
    if (kind == "insert") last_insert_ = *h;
    // Hidden is kept as a handle in a set of the drawing, apart from invisible, which is a
    // property of the entity itself. That is why it has to wait until the handle is known.
    if (has(l, "hidden")) d().hidden_objects.mut().insert(*h);
  }

  doc::EntityKind make_kind(const std::string& kind, const Line& l) {
    if (kind == "line") return doc::Line{v3(arg(l, 0)), v3(arg(l, 1))};
    if (kind == "point") return doc::Point{v3(arg(l, 0)), num(opt(l, "angle").value_or("0")) * kDeg};
    if (kind == "circle") return doc::Circle{v3(arg(l, 0)), num(arg(l, 1))};
    if (kind == "arc") return doc::Arc{v3(arg(l, 0)), num(arg(l, 1)), num(arg(l, 2)) * kDeg, num(arg(l, 3)) * kDeg};
    if (kind == "ellipse") {
      doc::Ellipse e;
      e.center = v3(arg(l, 0));
      e.major = v3(arg(l, 1));
      e.ratio = num(arg(l, 2));
      // The two angles count together: with one of them missing, the ellipse keeps its default
      // start and end.
      if (l.args.size() > 4) {
        e.start = num(arg(l, 3)) * kDeg;
        e.end = num(arg(l, 4)) * kDeg;
      }
      return e;
    }
    if (kind == "lwpoly") {
      doc::LwPolyline p;
      p.closed = has(l, "closed");
      p.plinegen = has(l, "plinegen");
      if (auto w = opt(l, "cw")) p.const_width = num(*w);
      for (const auto& a : l.args) {
        const auto n = nums(a);
        // A vertex is x,y[,bulge[,start,end]], and its bulge and widths belong to the span that
        // leaves it: 10,0,0,1,1 starts a straight span of width 1 at 10,0. A lone start width is
        // ignored. Fewer than two numbers make at() throw, which parse_scene reports.
        geom::PolyVertex v{{n.at(0), n.at(1)}};
        if (n.size() > 2) v.bulge = n[2];
        if (n.size() > 4) {
          v.start_width = n[3];
          v.end_width = n[4];
        }
        p.vertices.push_back(v);
      }
      return p;
    }
    if (kind == "poly3d") {
      doc::Polyline3d p;
      p.closed = has(l, "closed");
      for (const Vec2 v : points_from(l, 0)) p.points.push_back({v.x, v.y, 0});
      return p;
    }
    if (kind == "spline") return geom::Spline::from_control(points_from(l, 0), 3);
    if (kind == "helix") {
      doc::Helix h;
      h.center = v3(arg(l, 0));
      h.base_radius = h.top_radius = num(arg(l, 1));
      h.turns = num(arg(l, 2));
      h.height = num(arg(l, 3));
      return h;
    }
    if (kind == "ray" || kind == "xline") {
      doc::RayLine r{v3(arg(l, 0)), v3(arg(l, 1))};
      if (kind == "ray") return doc::Ray{r};
      return doc::XLine{r};
    }
    if (kind == "text") {
      doc::Text t;
      t.insert = v3(arg(l, 0));
      t.height = num(arg(l, 1));
      t.value = arg(l, 2);
      if (auto r = opt(l, "rot")) t.rotation = num(*r) * kDeg;
      if (auto s = opt(l, "style")) t.style = *s;
      if (auto a = opt(l, "align")) {
        // align=H,V[,x,y]: horizontal and vertical alignment and the second point.
        const auto n = nums(*a);
        t.halign = static_cast<decltype(t.halign)>(saturating_cast<std::uint8_t>(n.at(0)));
        t.valign = static_cast<decltype(t.valign)>(saturating_cast<std::uint8_t>(n.at(1)));
        // The second point is taken when both of its coordinates are given; otherwise the text has
        // its insertion point alone.
        if (n.size() >= 4) t.align_pt = geom::Vec3{n[2], n[3], 0};
      }
      return t;
    }
    if (kind == "mtext") {
      doc::MText t;
      t.insert = v3(arg(l, 0));
      t.height = num(arg(l, 1));
      t.contents = arg(l, 2);
      if (auto a = opt(l, "attach")) t.attach = saturating_cast<std::uint8_t>(num(*a));
      if (auto w = opt(l, "width")) t.width = num(*w);
      return t;
    }
    if (kind == "attdef") {
      doc::Attrib a;
      a.text.insert = v3(arg(l, 0));
      a.text.height = num(arg(l, 1));
      a.tag = arg(l, 2);
      return a;
    }
    if (kind == "insert") {
      doc::Insert ins;
      ins.block = arg(l, 0);
      ins.insert = v3(arg(l, 1));
      if (auto s = opt(l, "scale")) {
        const Vec2 sc = v2(*s);
        ins.scale = {sc.x, sc.y, 1};
      }
      if (auto r = opt(l, "rot")) ins.rotation = num(*r) * kDeg;
      if (auto v = opt(l, "cols")) ins.cols = saturating_cast<std::uint32_t>(num(*v));
      if (auto v = opt(l, "rows")) ins.rows = saturating_cast<std::uint32_t>(num(*v));
      if (auto v = opt(l, "dx")) ins.col_spacing = num(*v);
      if (auto v = opt(l, "dy")) ins.row_spacing = num(*v);
      return ins;
    }
    if (kind == "dimension") {
      doc::Dimension dim;
      if (auto b = opt(l, "block")) dim.block = *b;
      const std::string k = opt(l, "kind").value_or("linear");
      if (k == "linear") {
        dim.kind.v = doc::DimKind::Linear{opt(l, "rot") ? num(*opt(l, "rot")) * kDeg : 0.0};
      } else if (k == "aligned") {
        dim.kind.v = doc::DimKind::Aligned{};
      } else if (k == "angular") {
        dim.kind.v = doc::DimKind::Angular{};
      } else if (k == "angular3p") {
        dim.kind.v = doc::DimKind::Angular3P{};
      } else if (k == "diameter") {
        dim.kind.v = doc::DimKind::Diameter{};
      } else if (k == "radius") {
        dim.kind.v = doc::DimKind::Radius{};
      } else if (k == "ordinate" || k == "ordinatex") {
        dim.kind.v = doc::DimKind::Ordinate{k == "ordinatex"};
      } else if (k == "arc") {
        dim.kind.v = doc::DimKind::ArcLength{};
      } else {
        throw Error{"unknown dimension kind " + k};
      }
      if (auto v = opt(l, "defpt")) dim.defpt = v3(*v);
      if (auto v = opt(l, "p13")) dim.p13 = v3(*v);
      if (auto v = opt(l, "p14")) dim.p14 = v3(*v);
      if (auto v = opt(l, "p15")) dim.p15 = v3(*v);
      if (auto v = opt(l, "p16")) dim.p16 = v3(*v);
      if (auto v = opt(l, "textmid")) {
        dim.text_mid = v3(*v);
        // Giving a position also marks it as placed by the user; the coordinates alone would not
        // say so.
        dim.user_text_pos = true;
      }
      if (auto v = opt(l, "text")) dim.text = *v;
      if (auto v = opt(l, "style")) dim.style = *v;
      if (auto v = opt(l, "jog")) {
        const auto n = nums(*v);  // centre x, y, jog x, y
        if (n.size() != 4) throw Error{"jog needs cx,cy,jx,jy"};
        dim.marks.jogged = doc::JoggedRadius{{n[0], n[1], 0}, {n[2], n[3], 0}};
      }
      // Style overrides: dim.FIELD=VALUE, a JSON value or else a text.
      for (const auto& [key, value] : l.opts) {
        if (!key.starts_with("dim.")) continue;
        auto parsed = parse_json(value);
        // The four characters of "dim." are cut from the key, so dim.DIMTXT=2.5 sets DIMTXT to the
        // number 2.5. A value that is not JSON, such as a bare word, is kept as a string.
        dim.overrides[key.substr(4)] = parsed ? std::move(*parsed) : JsonValue(value);
      }
      return dim;
    }
    if (kind == "mline") {
      doc::MLine m;
      // The multiline carries its own copy of the current style, and the options below change that
      // copy, so the drawing's style and other multilines stay as they are.
      m.def = d().current_mline_style();
      m.justification = doc::MLineJust::Zero;
      if (auto e = opt(l, "elements")) {
        // elements=OFFSET/COLOR/LINETYPE;...
        m.def.elements.clear();
        std::size_t start = 0;
        while (start <= e->size()) {
          const std::size_t semi = e->find(';', start);
          const std::string item = e->substr(start, semi - start);
          const std::size_t s1 = item.find('/'), s2 = item.find('/', s1 + 1);
          // An item needs both slashes: 0.5/1/Continuous is an element at offset 0.5, in colour 1,
          // with that linetype. A semicolon at the end leaves an empty item, which num() rejects.
          m.def.elements.push_back({num(item.substr(0, s1)), color(item.substr(s1 + 1, s2 - s1 - 1)), item.substr(s2 + 1)});
          if (semi == std::string::npos) break;
          start = semi + 1;
        }
      }
      if (auto f = opt(l, "fill")) m.def.fill = color(*f);
      // Joints follow the flag alone, whatever the current style says, while caps below can switch
      // the caps on but not off.
      m.def.joints = has(l, "joints");
      if (has(l, "caps")) {
        m.def.start_caps.line = m.def.end_caps.line = true;
        m.def.start_caps.outer_arc = m.def.end_caps.outer_arc = true;
        m.def.start_caps.inner_arcs = m.def.end_caps.inner_arcs = true;
      }
      m.closed = has(l, "closed");
      for (const Vec2 v : points_from(l, 0)) m.vertices.push_back(doc::MLineVertex{{v.x, v.y, 0}, {}});
      return m;
    }
    if (kind == "leader") {
      doc::Leader ld;
      for (const Vec2 v : points_from(l, 0)) ld.vertices.push_back({v.x, v.y, 0});
      ld.spline = has(l, "spline");
      ld.arrow = !has(l, "noarrow");
      return ld;
    }
    if (kind == "mleader") {
      doc::MLeader m;
      std::vector<geom::Vec3> path;
      for (const Vec2 v : points_from(l, 0)) path.push_back({v.x, v.y, 0});
      m.leaders.push_back(path);
      m.landing = v3(opt(l, "landing").value_or("0,0"));
      m.dogleg = num(opt(l, "dogleg").value_or("0"));
      m.arrow_size = num(opt(l, "arrow").value_or("1"));
      m.spline = has(l, "spline");
      m.text_frame = has(l, "frame");
      if (auto g = opt(l, "gap")) m.landing_gap = num(*g);
      if (auto t = opt(l, "text")) {
        doc::MText mt;
        // The text starts where the dogleg ends, to the right of the landing, so both must be read
        // before it: landing=10,5 with dogleg=2 puts the text at 12,5.
        mt.insert = m.landing + geom::Vec3{m.dogleg, 0, 0};
        mt.height = num(opt(l, "h").value_or("1"));
        mt.contents = *t;
        if (auto r = opt(l, "rot")) mt.rotation = num(*r) * kDeg;
        if (auto a = opt(l, "attach")) mt.attach = saturating_cast<std::uint8_t>(num(*a));
        m.text = mt;
      }
      return m;
    }
    if (kind == "hatch") {
      doc::Hatch h;
      h.solid = has(l, "solid");
      // The solid flag wins over a pattern option, so the name and the flag cannot disagree.
      h.pattern = h.solid ? "SOLID" : opt(l, "pattern").value_or("ANSI31");
      if (auto v = opt(l, "scale")) h.scale = num(*v);
      if (auto v = opt(l, "angle")) h.angle = num(*v) * kDeg;
      if (auto v = opt(l, "style")) h.style = saturating_cast<std::uint8_t>(num(*v));
      if (auto v = opt(l, "bg")) h.background = color(*v);
      if (auto v = opt(l, "gradient")) {
        // gradient=NAME/COLOR1/COLOR2
        const std::size_t s1 = v->find('/'), s2 = v->find('/', s1 + 1);
        h.gradient = doc::Gradient{v->substr(0, s1), color(v->substr(s1 + 1, s2 - s1 - 1)), color(v->substr(s2 + 1)),
                                   0, has(l, "centered")};
      }
      doc::HatchLoop loop;
      for (const auto& a : l.args) {
        // A | standing alone between blanks closes one loop and starts the next. No mark follows
        // the last loop, so it is added after the cycle, and a | at the end would add an empty
        // loop.
        if (a == "|") {
          h.loops.push_back(loop);
          loop = {};
          continue;
        }
        const auto n = nums(a);
        if (n.size() < 2) throw Error{"expected x,y[,bulge]: " + a};
        loop.vertices.push_back({Vec2{n[0], n[1]}, n.size() > 2 ? n[2] : 0.0});
      }
      h.loops.push_back(loop);
      return h;
    }
    if (kind == "solid" || kind == "trace" || kind == "face3d") {
      std::array<geom::Vec3, 4> c{};
      // Four corners are required; a triangle has to repeat one of its points.
      for (std::size_t i = 0; i < 4; ++i) c[i] = v3(arg(l, i));
      if (kind == "solid") return doc::Solid{c};
      if (kind == "trace") return doc::Trace{doc::Solid{c}};
      // This is the option hidden=N, a number for the face's edges. The bare word hidden is a flag
      // and hides the whole entity instead.
      return doc::Face3d{c, static_cast<std::uint8_t>(num(opt(l, "hidden").value_or("0")))};
    }
    if (kind == "region") {
      doc::Region r;
      doc::HatchLoop loop;
      loop.outer = true;
      for (const Vec2 v : points_from(l, 0)) loop.vertices.push_back({v});
      r.loops.push_back(loop);
      return r;
    }
    if (kind == "viewport") {
      doc::Viewport vp;
      vp.center = v3(arg(l, 0));
      const Vec2 wh = v2(arg(l, 1));
      vp.width = wh.x;
      vp.height = wh.y;
      vp.view_center = v2(arg(l, 2));
      vp.view_height = num(arg(l, 3));
      vp.id = static_cast<std::uint32_t>(num(opt(l, "id").value_or("2")));
      // The handle is read as hexadecimal, so clip=2A means 42.
      if (auto c = opt(l, "clip")) vp.clip = doc::Handle{static_cast<std::uint64_t>(std::stoull(*c, nullptr, 16))};
      if (auto f = opt(l, "frozen")) vp.frozen_layers.push_back(*f);
      if (auto c = opt(l, "vpcolor")) {
        const std::size_t colon = c->find(':');
        // The layer name ends at the first colon and the rest is a colour: vpcolor=A:255,0,0 gives
        // layer A that colour in this viewport.
        vp.layer_colors.emplace_back(c->substr(0, colon), color(c->substr(colon + 1)));
      }
      vp.on = !has(l, "off");
      return vp;
    }
    if (kind == "image") {
      doc::Image im;
      im.insert = v3(arg(l, 0));
      im.u = v3(arg(l, 1));
      im.v = v3(arg(l, 2));
      im.size = v2(arg(l, 3));
      return im;
    }
    if (kind == "wipeout") return doc::Wipeout{points_from(l, 0)};
    if (kind == "table") {
      doc::Table t;
      t.insert = v3(arg(l, 0));
      if (auto v = opt(l, "cols")) t.col_widths = nums(*v);
      if (auto v = opt(l, "rows")) t.row_heights = nums(*v);
      if (auto v = opt(l, "th")) t.text_height = num(*v);
      t.title = has(l, "title");
      t.header = has(l, "header");
      if (auto v = opt(l, "cells")) {
        // cells=a|b|c/d|e|f: rows split by "/", cells by "|".
        std::size_t start = 0;
        while (true) {
          const std::size_t slash = v->find('/', start);
          const std::string row = v->substr(start, slash - start);
          std::vector<doc::TableCell> cells;
          std::size_t cs = 0;
          while (true) {
            const std::size_t bar = row.find('|', cs);
            doc::TableCell c;
            // An empty piece still makes a cell, so a||c keeps c in the third column. Rows may
            // differ in length.
            c.text = row.substr(cs, bar - cs);
            cells.push_back(c);
            if (bar == std::string::npos) break;
            cs = bar + 1;
          }
          t.cells.push_back(cells);
          if (slash == std::string::npos) break;
          start = slash + 1;
        }
      }
      if (auto v = opt(l, "merge")) {
        const auto n = nums(*v);  // row,col,rows,cols
        const auto r = static_cast<std::size_t>(n.at(0)), c = static_cast<std::size_t>(n.at(1));
        // The grid grows as far as the merged cell, so a merge works without cells= or beyond the
        // cells given. For example merge=0,0,1,2 makes the first cell span one row and two
        // columns.
        if (t.cells.size() <= r) t.cells.resize(r + 1);
        if (t.cells[r].size() <= c) t.cells[r].resize(c + 1);
        t.cells[r][c].merged = std::pair{static_cast<std::uint32_t>(n.at(2)), static_cast<std::uint32_t>(n.at(3))};
      }
      return t;
    }
    if (kind == "tolerance") {
      doc::Tolerance t;
      t.insert = v3(arg(l, 0));
      t.text = arg(l, 1);
      if (auto v = opt(l, "dir")) t.dir = v3(*v);
      return t;
    }
    if (kind == "unknown") {
      doc::Unknown u{arg(l, 0), {}};
      if (auto b = opt(l, "block")) u.tags.push_back({2, *b});
      return u;
    }
    throw Error{"unknown kind: " + kind};
  }

  std::optional<std::string> target_block_;
  std::optional<std::string> target_layout_;
  // Stays set after end and is replaced by the next insert, so several attrib lines in a row go to
  // the same one.
  std::optional<doc::Handle> last_insert_;
};

}  // namespace

// Stops at the first line that fails and returns its message instead of a scene, so a caller does
// not get a half-read drawing.
std::expected<Scene, std::string> parse_scene(std::string_view text) {
  Parser p;
  std::size_t line_no = 0;
  std::size_t pos = 0;
  // The test is <= because pos may equal the size after a final newline; substr allows that and
  // gives an empty last line. An empty text is read as one empty line and yields an empty scene.
  while (pos <= text.size()) {
    const std::size_t nl = text.find('\n', pos);
    const std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // Blank and comment lines are counted too, so the number in a message is the one an editor
    // shows.
    ++line_no;
    const auto t = tokens(raw);
    if (!t.empty()) {
      try {
        p.line(t);
      } catch (const Error& e) {
        // Besides Error, the standard exceptions are caught below: at() on too few numbers and
        // stoull on a bad handle throw those, and they get the same line prefix.
        return std::unexpected("line " + std::to_string(line_no) + ": " + e.text);
      } catch (const std::exception& e) {
        return std::unexpected("line " + std::to_string(line_no) + ": " + e.what());
      }
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  // The move is spelled out because scene is a member of a local object, and returning it plainly
  // would copy it.
  return std::move(p.scene);
}

}  // namespace kavrel::render::test
