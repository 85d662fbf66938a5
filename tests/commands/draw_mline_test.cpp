// MLINE and MLSTYLE: scripted multilines, typed sessions with their header
// defaults, explosion, and multiline styles created, changed, renamed,
// deleted, listed and refused.
#include <gtest/gtest.h>

#include "commands/draw/draw.hpp"
#include "commands/draw/mline.hpp"
#include "doc/block.hpp"
#include "doc/mline_ops.hpp"
#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::MLineJust;

// Drops z and the cuts, so comparisons through this helper cover the x and y of each vertex in
// stored order, compared exactly.
std::vector<geom::Vec2> points_of(const doc::MLine& ml) {
  std::vector<geom::Vec2> out;
  for (const auto& v : ml.vertices) out.push_back({v.p.x, v.p.y});
  return out;
}

// Sets the variable straight in the document's header instead of running a command. Tests call it
// before the command that is to read the value.
void header(test::DrawSession& d, std::string_view name, doc::HVal v) {
  (*d.s.doc_mut())->header.mut().set(name, std::move(v));
}

// [SECTION] MLINE

TEST(DrawMline, ScriptedCalls) {
  // An empty `error` marks an accepted call. The fields between `params` and `error` are compared
  // only for accepted calls, so refused rows just fill them with placeholders.
  struct Case {
    const char* params;
    std::vector<geom::Vec2> points;
    bool closed;
    MLineJust just;
    double scale;
    const char* error;
  };
  // Bad input is handled in two ways. A value of the wrong JSON type, such as justification 5 or
  // scale "3", is ignored and the default Top or 1 is used. A value of the right type that is out
  // of range or unknown, such as 1e13 or "middle", is refused. Scale 0 is accepted, and `closed`
  // is dropped when only two distinct points remain.
  const Case cases[] = {
      {R"({"points": [[0,0],[0,0],[10,0]]})", {{0, 0}, {10, 0}}, false, MLineJust::Top, 1, ""},
      {R"({"points": [[0,0],[10,0]], "closed": true})", {{0, 0}, {10, 0}}, false, MLineJust::Top, 1, ""},
      {R"({"points": [[0,0],[10,0],"10,10"], "closed": true, "justification": " B ", "scale": -2})",
       {{0, 0}, {10, 0}, {10, 10}}, true, MLineJust::Bottom, -2, ""},
      {R"({"points": [[0,0],{"x":5,"y":1}], "justification": 5, "scale": "3"})", {{0, 0}, {5, 1}}, false,
       MLineJust::Top, 1, ""},
      {R"({"points": [[0,0],[1,0]], "justification": "z", "scale": 0})", {{0, 0}, {1, 0}}, false, MLineJust::Zero, 0,
       ""},
      {R"({"points": [[0,0],[1,0]], "scale": 1e13})", {}, false, MLineJust::Top, 0,
       "invalid parameters for `mline`: scale is out of range"},
      {R"({"points": [[0,0],[1,0]], "justification": "middle"})", {}, false, MLineJust::Top, 0,
       "invalid parameters for `mline`: justification must be top, zero or bottom"},
      {R"({"points": [[0,0],[0,0]]})", {}, false, MLineJust::Top, 0,
       "invalid parameters for `mline`: need 2 or more distinct points"},
      {R"({"points": [[0,0],"nowhere"]})", {}, false, MLineJust::Top, 0,
       "invalid parameters for `mline`: `points` (2 or more) is required"},
      {R"({"vertices": [[0,0],[1,0]]})", {}, false, MLineJust::Top, 0,
       "invalid parameters for `mline`: `points` (2 or more) is required"},
      {R"({"points": [[0,0],[1,0]], "style": "nosuch"})", {}, false, MLineJust::Top, 0,
       "Cannot find multiline style \"nosuch\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    // Each row gets a new session, so the counts of entities and undo steps below are absolute and
    // rows can't affect one another.
    test::DrawSession d;
    EXPECT_EQ(d.refusal("mline", c.params), c.error);
    // A refused call must leave no entity and no undo step. The `continue` matters because the
    // checks after it read the last entity, and here there is none.
    if (*c.error != '\0') {
      EXPECT_EQ(d.count(), 0u);
      EXPECT_EQ(d.undo_steps(), 0u);
      continue;
    }
    const auto& ml = d.last_as<doc::MLine>();
    EXPECT_EQ(points_of(ml), c.points);
    EXPECT_EQ(ml.closed, c.closed);
    EXPECT_EQ(ml.justification, c.just);
    EXPECT_EQ(ml.scale, c.scale);
    EXPECT_EQ(ml.style, "STANDARD");
    // With no style named, the multiline carries its own copy of the definition, and a
    // default-constructed `MLineStyle` equals that of STANDARD.
    EXPECT_EQ(ml.def, doc::MLineStyle{});
    EXPECT_EQ(d.undo_steps(), 1u);
    // The scripted form remembers nothing.
    EXPECT_EQ(d.drawing().header->get("CMLJUST") == nullptr ||
                  d.drawing().header->get("CMLJUST")->as_i64() == std::optional<std::int64_t>(0),
              true);
  }
}

TEST(DrawMline, ScriptedDefaultsFromTheHeader) {
  test::DrawSession d;
  // CMLSCALE holds text that isn't a number, so the scale falls back to the default for
  // MEASUREMENT 1, which is 20 instead of 1. CMLJUST 2 maps to Bottom.
  header(d, "MEASUREMENT", doc::HVal::from_int(1));
  header(d, "CMLSCALE", doc::HVal::from_str("x"));
  header(d, "CMLJUST", doc::HVal::from_int(2));
  ASSERT_EQ(d.refusal("mline", R"({"points": [[0,0],[1,0]]})"), "");
  EXPECT_EQ(d.last_as<doc::MLine>().scale, 20);
  EXPECT_EQ(d.last_as<doc::MLine>().justification, MLineJust::Bottom);
  // Text that does parse is used once its blanks are trimmed, so " 3 " gives 3 and the MEASUREMENT
  // default no longer applies.
  header(d, "CMLSCALE", doc::HVal::from_str(" 3 "));
  ASSERT_EQ(d.refusal("mline", R"({"points": [[0,0],[1,0]]})"), "");
  EXPECT_EQ(d.last_as<doc::MLine>().scale, 3);
  // A named style is found in any letter case and copied into the multiline.
  ASSERT_EQ(d.refusal("mlstyle", R"({"name": "Wall", "elements": [{"offset": 2}], "current": false})"), "");
  ASSERT_EQ(d.refusal("mline", R"({"points": [[0,0],[1,0]], "style": " WALL "})"), "");
  EXPECT_EQ(d.last_as<doc::MLine>().style, "Wall");
  EXPECT_EQ(d.last_as<doc::MLine>().def.elements.size(), 1u);
}

// One session is driven from start to end, so the order of entries matters: each option changes a
// setting that a later prompt, echo or the finished multiline shows.
TEST(DrawMline, TypedSessionWithOptions) {
  test::DrawSession d;
  d.type({"mline"});
  EXPECT_EQ(d.last_echo(), "Current settings: Justification = Top, Scale = 1.00, Style = STANDARD");
  EXPECT_EQ(d.prompt(), "MLINE Specify start point or [Justification/Scale/STyle]:");
  d.type({"j"});
  EXPECT_EQ(d.prompt(), "MLINE Enter justification type or [Top/Zero/Bottom] <top>:");
  // A wrong answer only echoes the message and leaves the question open, which is why the "b"
  // typed next still answers it.
  d.type({"middle"});
  EXPECT_EQ(d.last_echo(), "Enter Top, Zero or Bottom.");
  d.type({"b"});
  EXPECT_EQ(d.last_echo(), "Current settings: Justification = Bottom, Scale = 1.00, Style = STANDARD");
  EXPECT_EQ(d.drawing().header->get("CMLJUST")->as_i64(), 2);
  d.type({"s"});
  EXPECT_EQ(d.prompt(), "MLINE Enter mline scale <1.00>:");
  // 2e13 is a number but too large, and the typed form reports that with the same message as text
  // that isn't one. The scale question stays open for the -2 that follows.
  d.type({"2e13"});
  EXPECT_EQ(d.last_echo(), "Requires a number.");
  d.type({"-2"});
  // The typed scale is stored in the header as a real, although text is accepted there when read,
  // as the header test above shows. Negative scales are kept with their sign.
  EXPECT_EQ(*d.drawing().header->get("CMLSCALE")->if_real(), -2.0);
  d.type({"st", "?"});
  EXPECT_EQ(d.last_echo(), "Loaded multiline styles: STANDARD");
  EXPECT_EQ(d.prompt(), "MLINE Enter mline style name or [?] <STANDARD>:");
  // Neither "?" nor an unknown name leaves the style prompt, so "standard" below is still an
  // answer to it. The header then receives the style's own spelling, STANDARD.
  d.type({"nosuch"});
  EXPECT_EQ(d.last_echo(), "Cannot find multiline style \"nosuch\".");
  d.type({"standard"});
  EXPECT_EQ(*d.drawing().header->get("CMLSTYLE")->if_str(), "STANDARD");
  d.type({"0,0"});
  EXPECT_EQ(d.prompt(), "MLINE Specify next point or [Undo]:");
  // The second 0,0 repeats the start and adds no vertex. The next two entries bring the chain to
  // three points, and Close is offered.
  d.type({"0,0", "10,0", "10,10"});
  EXPECT_EQ(d.prompt(), "MLINE Specify next point or [Close/Undo]:");
  // "u" takes back 20,20 only, so "c" closes the three points left: (0,0), (10,0), (10,10).
  d.type({"20,20", "u", "c"});
  EXPECT_FALSE(d.running());
  const auto& ml = d.last_as<doc::MLine>();
  EXPECT_EQ(points_of(ml), (std::vector<geom::Vec2>{{0, 0}, {10, 0}, {10, 10}}));
  EXPECT_TRUE(ml.closed);
  EXPECT_EQ(ml.justification, MLineJust::Bottom);
  EXPECT_EQ(ml.scale, -2);
  // The header changes and the multiline are one step.
  EXPECT_EQ(d.undo_steps(), 1u);
}

TEST(DrawMline, TypedEndings) {
  test::DrawSession d;
  // An empty entry ends the command at every stage, but what it leaves depends on the points
  // given: nothing after none or one, an open multiline after two.
  d.type({"mline", ""});
  EXPECT_FALSE(d.running());
  d.type({"mline", "0,0", ""});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.count(), 0u);
  EXPECT_EQ(d.undo_steps(), 0u);
  d.type({"mline", "0,0", "5,0", ""});
  const auto& ml = d.last_as<doc::MLine>();
  EXPECT_EQ(ml.vertices.size(), 2u);
  EXPECT_FALSE(ml.closed);

  // A second session is needed to set MEASUREMENT before the command starts, as the settings line
  // is echoed right at the start.
  test::DrawSession m;
  header(m, "MEASUREMENT", doc::HVal::from_int(1));
  m.type({"mline"});
  EXPECT_EQ(m.last_echo(), "Current settings: Justification = Top, Scale = 20.00, Style = STANDARD");
}

TEST(DrawMline, PreviewSkipsARepeatedPoint) {
  test::DrawSession d;
  d.type({"mline", "0,0"});
  // With the cursor on the only point there is just one distinct point, so there is no multiline
  // to show. Moving to (5,0) gives two and one preview entity.
  EXPECT_TRUE(d.s.preview({0, 0}).empty());
  const auto pv = d.s.preview({5, 0});
  ASSERT_EQ(pv.size(), 1u);
  EXPECT_EQ(points_of(*pv[0].kind.get_if<doc::MLine>()), (std::vector<geom::Vec2>{{0, 0}, {5, 0}}));
}

TEST(DrawMline, ExplodeTakesElementColoursAndLinetypes) {
  doc::MLineStyle st;
  // The two elements cover opposite cases. The first has its own colour and a ByLayer linetype, so
  // it should take CENTER from the entity. The second is ByBlock with its own linetype, so it
  // should take colour 3 and keep DASHED.
  st.elements = {{0.5, color::Color::from_index(1), "ByLayer"}, {-0.5, color::Color::by_block(), "DASHED"}};
  st.start_caps.line = true;
  const std::vector<geom::Vec2> pts = {{0, 0}, {10, 0}};
  // Zero justification and scale 1 leave the offsets as they are, so the first element runs along
  // y = 0.5 from x = 0 to 10.
  const doc::MLine ml = doc::new_mline(st, pts, false, MLineJust::Zero, 1);
  doc::Entity e;
  e.kind = ml;
  e.common.color = color::Color::from_index(3);
  e.common.linetype = "CENTER";
  const auto parts = commands::draw::explode(e, ml);
  // Two element lines come first, in element order, followed by the one start cap line. The
  // indexes below rely on that order.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].common.color, color::Color::from_index(1));
  EXPECT_EQ(parts[0].common.linetype, "CENTER");
  EXPECT_EQ(parts[1].common.color, color::Color::from_index(3));
  EXPECT_EQ(parts[1].common.linetype, "DASHED");
  const auto& l0 = *parts[0].kind.get_if<doc::Line>();
  EXPECT_NEAR(l0.a.x, 0, 1e-12);
  EXPECT_NEAR(l0.a.y, 0.5, 1e-12);
  EXPECT_NEAR(l0.b.x, 10, 1e-12);
  EXPECT_NEAR(l0.b.y, 0.5, 1e-12);
  // The start cap line keeps the multiline's own properties.
  EXPECT_NE(parts[2].kind.get_if<doc::Line>(), nullptr);
  EXPECT_EQ(parts[2].common, e.common);
}

// [SECTION] MLSTYLE

JsonValue listing(test::DrawSession& d, std::string_view params) {
  // Serves for changes as well as plain listings, since a successful call returns the listing too.
  // It uses EXPECT because a fatal ASSERT can't be used in a function that returns a value; on
  // failure the caller gets a JSON null.
  auto r = d.call("mlstyle", params);
  EXPECT_TRUE(r.has_value()) << params << ": " << (r ? "" : r.error().display());
  return r ? *r : JsonValue(nullptr);
}

// Keeps the stored order, so the tests can also check that a change or rename leaves a style in
// its place.
std::vector<std::string> style_names(const doc::Drawing& dr) {
  std::vector<std::string> out;
  for (const auto& s : *dr.mline_styles) out.push_back(s.name);
  return out;
}

// A missing CMLSTYLE, or one that isn't text, counts as STANDARD, so this works in a drawing where
// no style was ever made current.
std::string cmlstyle(const test::DrawSession& d) {
  const doc::HVal* v = d.drawing().header->get("CMLSTYLE");
  return v != nullptr && v->if_str() != nullptr ? *v->if_str() : "STANDARD";
}

TEST(DrawMlstyle, Listing) {
  test::DrawSession d;
  // Parameters that aren't an object, or that hold only a blank name, count as a request to list
  // and are not refused. None of them records an undo step.
  for (const char* p : {"{}", "null", "[1]", R"({"name": "   "})"}) {
    const JsonValue v = listing(d, p);
    EXPECT_EQ(*v.find("current")->if_string(), "STANDARD") << p;
    ASSERT_EQ(v.find("styles")->if_array()->size(), 1u);
  }
  EXPECT_EQ(d.undo_steps(), 0u);
  const JsonValue v = listing(d, "{}");
  // Pins the whole JSON text, including key order and the null for no fill. Angles are listed in
  // radians: 1.5707963267948966 is 90 degrees.
  EXPECT_EQ(to_json(*v.find("styles")),
            R"([{"name":"STANDARD","description":"","elements":[{"offset":0.5,"color":{"kind":"byLayer"},)"
            R"("linetype":"ByLayer"},{"offset":-0.5,"color":{"kind":"byLayer"},"linetype":"ByLayer"}],)"
            R"("startCaps":{"line":false,"outerArc":false,"innerArcs":false,"angle":1.5707963267948966},)"
            R"("endCaps":{"line":false,"outerArc":false,"innerArcs":false,"angle":1.5707963267948966},)"
            R"("joints":false,"fill":null}])");
}

TEST(DrawMlstyle, CreateAndChange) {
  test::DrawSession d;
  JsonValue v = listing(d, R"({"name": " WALL ", "elements": [{"offset": 0.5}, {"offset": -0.5, "color": 1}],
                              "description": "outer", "fill": 1, "joints": true,
                              "startCaps": {"line": true, "angle": 170}, "endCaps": null})");
  // A style becomes current unless `current` is false, and its name is trimmed before it is
  // stored.
  EXPECT_EQ(*v.find("current")->if_string(), "WALL");
  EXPECT_EQ(style_names(d.drawing()), (std::vector<std::string>{"STANDARD", "WALL"}));
  const doc::MLineStyle& w = (*d.drawing().mline_styles)[1];
  EXPECT_EQ(w.elements[0].color, color::Color::by_layer());
  EXPECT_EQ(w.elements[1].color, color::Color::from_index(1));
  EXPECT_EQ(w.elements[1].linetype, "ByLayer");
  EXPECT_EQ(w.fill, color::Color::from_index(1));
  EXPECT_TRUE(w.joints);
  EXPECT_TRUE(w.start_caps.line);
  // Cap angles are given in degrees and stored in radians: 170 × π / 180 = 2.96706.
  EXPECT_EQ(w.start_caps.angle, 2.9670597283903604);
  EXPECT_EQ(w.description, "outer");
  EXPECT_EQ(d.undo_steps(), 1u);

  // Not made current; a copy of another style; fill removed.
  listing(d, R"({"name": "Copy", "copyFrom": "wall", "current": false, "fill": false})");
  EXPECT_EQ(cmlstyle(d), "WALL");
  const doc::MLineStyle& c = (*d.drawing().mline_styles)[2];
  EXPECT_EQ(c.name, "Copy");
  // The copy starts with everything from WALL, found here as "wall". Only `fill` is overridden:
  // false removes it, while `joints` stays true.
  EXPECT_EQ(c.elements, w.elements);
  EXPECT_FALSE(c.fill.has_value());
  EXPECT_TRUE(c.joints);

  // Changing in place keeps the stored name and position; true keeps a fill
  // and sets ByLayer without one.
  listing(d, R"({"name": "copy", "fill": true, "elements": [{"offset": 1, "linetype": "  HIDDEN "}]})");
  EXPECT_EQ(style_names(d.drawing()), (std::vector<std::string>{"STANDARD", "WALL", "Copy"}));
  EXPECT_EQ((*d.drawing().mline_styles)[2].fill, color::Color::by_layer());
  EXPECT_EQ((*d.drawing().mline_styles)[2].elements[0].linetype, "HIDDEN");
  EXPECT_EQ(cmlstyle(d), "Copy");
}

TEST(DrawMlstyle, Refusals) {
  struct Case {
    const char* params;
    const char* error;
  };
  // One character above the limit of 31. `p32` must be a named string that outlives the table,
  // because `Case` keeps only a pointer to its characters.
  const std::string long_name(32, 'A');
  const std::string p32 = R"({"name": ")" + long_name + "\"}";
  const Case cases[] = {
      {R"({"name": "A/B"})", "invalid parameters for `mlstyle`: style names have up to 31 characters and none of "
                             "<>/\\\":;?*|,=`"},
      {p32.c_str(), "invalid parameters for `mlstyle`: style names have up to 31 characters and none of "
                    "<>/\\\":;?*|,=`"},
      {R"({"name": "W", "elements": 3})", "invalid parameters for `mlstyle`: `elements` must be an array"},
      {R"({"name": "W", "elements": []})", "invalid parameters for `mlstyle`: a style has 1 to 16 elements"},
      {R"({"name": "W", "elements": [{"color": 1}]})",
       "invalid parameters for `mlstyle`: each element needs a finite `offset`"},
      {R"({"name": "W", "elements": [{"offset": 1e12}]})",
       "invalid parameters for `mlstyle`: each element needs a finite `offset`"},
      {R"({"name": "W", "elements": [{"offset": 0, "color": "mauve"}]})",
       "invalid parameters for `mlstyle`: unknown colour \"mauve\""},
      {R"({"name": "W", "fill": "12345"})", "invalid parameters for `mlstyle`: unknown fill colour \"12345\""},
      {R"({"name": "W", "fill": 70000})", "invalid parameters for `mlstyle`: unknown fill colour 70000"},
      {R"({"name": "W", "startCaps": true})", "invalid parameters for `mlstyle`: `startCaps` must be an object"},
      {R"({"name": "W", "endCaps": {"angle": 9.9}})", "invalid parameters for `mlstyle`: cap angles must be 10..170 degrees"},
      {R"({"name": "W", "copyFrom": "nosuch"})", "Cannot find multiline style \"nosuch\"."},
      {R"({"delete": "standard"})", "The STANDARD and the current multiline style can't be deleted (STANDARD)."},
      {R"({"delete": "nosuch"})", "Cannot find multiline style \"nosuch\"."},
      {R"({"name": "STANDARD", "rename": "Other"})", "The STANDARD multiline style can't be renamed."},
      {R"({"name": "nosuch", "rename": "Other"})", "Cannot find multiline style \"nosuch\"."},
      {R"({"name": "Standard", "rename": "   "})",
       "invalid parameters for `mlstyle`: `rename` needs a name of up to 31 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    test::DrawSession d;
    // The last row of the table also fixes an order of checks: a blank `rename` is reported even
    // for STANDARD, before the rule that STANDARD can't be renamed.
    EXPECT_EQ(d.refusal("mlstyle", c.params), c.error);
    EXPECT_EQ(style_names(d.drawing()), std::vector<std::string>{"STANDARD"});
    EXPECT_EQ(d.undo_steps(), 0u);
  }
}

TEST(DrawMlstyle, RenameAndDelete) {
  test::DrawSession d;
  listing(d, R"({"name": "WALL"})");
  listing(d, R"({"name": "Other", "current": false})");
  // Same style in other letter case.
  listing(d, R"({"name": "WALL", "rename": "wall"})");
  // Renaming the current style must also update CMLSTYLE, or the header would go on naming the old
  // spelling.
  EXPECT_EQ(cmlstyle(d), "wall");
  // Names are compared without regard to case, so OTHER collides with Other. Changing WALL to wall
  // above passes because the match is the style itself.
  EXPECT_EQ(d.refusal("mlstyle", R"({"name": "wall", "rename": "OTHER"})"),
            "A multiline style named OTHER already exists.");
  // Only the length of the new name is tested.
  listing(d, R"({"name": "Other", "rename": "A/B"})");
  EXPECT_EQ(style_names(d.drawing()), (std::vector<std::string>{"STANDARD", "wall", "A/B"}));
  // The name in parentheses is the current style's stored spelling, not the text given in the
  // call.
  EXPECT_EQ(d.refusal("mlstyle", R"({"delete": "WALL"})"),
            "The STANDARD and the current multiline style can't be deleted (wall).");
  listing(d, R"({"delete": " a/b "})");
  EXPECT_EQ(style_names(d.drawing()), (std::vector<std::string>{"STANDARD", "wall"}));
}

TEST(DrawMlstyle, StylesInUse) {
  test::DrawSession d;
  // WALL becomes current here and Block does not, so the multiline drawn next without a `style`
  // uses WALL.
  listing(d, R"({"name": "WALL"})");
  listing(d, R"({"name": "Block", "current": false})");
  ASSERT_EQ(d.refusal("mline", R"({"points": [[0,0],[1,0]]})"), "");
  // Only the description of a style in use may change.
  listing(d, R"({"name": "wall", "description": "used"})");
  EXPECT_EQ((*d.drawing().mline_styles)[1].description, "used");
  // Taken after the accepted description change, so the check below covers just the two refused
  // calls. The first shows that an allowed description doesn't carry a forbidden `joints` through.
  const auto before = d.undo_steps();
  EXPECT_EQ(d.refusal("mlstyle", R"({"name": "wall", "description": "x", "joints": true})"),
            "Multiline style WALL is in use: its elements and properties can't be changed.");
  EXPECT_EQ(d.refusal("mlstyle", R"({"name": "wall", "rename": "W2"})"),
            "Multiline style WALL is in use and can't be renamed.");
  EXPECT_EQ(d.undo_steps(), before);
  // Makes STANDARD current, so that the refusal to delete WALL comes from its use and not from its
  // being the current style.
  listing(d, R"({"name": "STANDARD"})");
  EXPECT_EQ(d.refusal("mlstyle", R"({"delete": "wall"})"), "Multiline style WALL is in use and can't be deleted.");
  // A use inside a block definition counts too.
  {
    // Builds the block directly in the document. Its multiline has only a style name, spelled
    // BLOCK where the style is stored as Block, so the use must be found by name in any letter
    // case.
    doc::Drawing& dr = **d.s.doc_mut();
    doc::Block b = doc::Block::named("B");
    doc::Entity e;
    e.handle = *dr.take_handle();
    doc::MLine ml;
    ml.style = "BLOCK";
    e.kind = ml;
    b.entities.push(std::move(e));
    dr.blocks.mut().emplace("B", make_cow<doc::Block>(std::move(b)));
  }
  EXPECT_EQ(d.refusal("mlstyle", R"({"delete": "Block"})"), "Multiline style Block is in use and can't be deleted.");
  EXPECT_TRUE(commands::draw::mline_in_use(d.drawing(), "block"));
  // An unknown name simply counts as not in use; it is no error.
  EXPECT_FALSE(commands::draw::mline_in_use(d.drawing(), "nosuch"));
}

TEST(DrawMlstyle, ColourValues) {
  using commands::draw::color_value;
  // Whole numbers are colour indexes, with 0 for ByBlock and 256 for ByLayer. Out-of-range,
  // fractional and boolean values give no colour, so the true and false accepted for `fill` have
  // to be handled apart from this function.
  EXPECT_EQ(color_value(JsonValue(1)), color::Color::from_index(1));
  EXPECT_EQ(color_value(JsonValue(256)), color::Color::by_layer());
  EXPECT_EQ(color_value(JsonValue(0)), color::Color::by_block());
  EXPECT_EQ(color_value(JsonValue("red")), color::Color::from_index(1));
  EXPECT_FALSE(color_value(JsonValue(70000)).has_value());
  EXPECT_FALSE(color_value(JsonValue(-1)).has_value());
  EXPECT_FALSE(color_value(JsonValue(1.5)).has_value());
  EXPECT_FALSE(color_value(JsonValue(true)).has_value());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
