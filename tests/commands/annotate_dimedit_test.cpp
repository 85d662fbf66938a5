// Editing existing dimensions: overrides and the style update, association,
// spacing, DIMEDIT and DIMTEDIT, in scripted calls and typed sessions; each
// dimension named twice is edited once, every edit drops the picture block,
// a refused call changes nothing and an empty edit records no undo step.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "commands/annotate/dimedit/dimedit.hpp"
#include "doc/dimension.hpp"
#include "doc/drawing.hpp"
#include "draw_support.hpp"
#include "engine/prompt.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;

const doc::Dimension& dim_at(const test::DrawSession& d, doc::Handle h) {
  const doc::Dimension* p = commands::dimedit::find_dim(d.drawing(), h);
  EXPECT_NE(p, nullptr) << h.hex();
  static const doc::Dimension none{};
  return p != nullptr ? *p : none;
}

// No open prompt reads as an empty string.
std::string shown(const test::DrawSession& d) {
  const auto p = d.s.current_prompt();
  return p ? p->display() : std::string();
}

// Gives the dimension a picture block name, as a save would.
void give_block(test::DrawSession& d, doc::Handle h) {
  // The handle must belong to a dimension, since the result of get_if is used unchecked. Tests set
  // this name to see afterwards whether an edit has dropped it.
  ASSERT_TRUE((*d.s.doc_mut())->modify_entity(h, [](doc::Entity& e) {
    e.kind.get_if<doc::Dimension>()->block = "*D9";
  }));
}

// Three horizontal linear dimensions of a 10-unit line, a radius dimension
// and the line itself.
struct Dims {
  test::DrawSession d;
  doc::Handle line, a, b, c, radius, circle;

  // The checks here are EXPECT and not ASSERT, because the fatal form returns from the function
  // and cannot be used in a constructor.
  Dims() {
    EXPECT_TRUE(d.call("line", R"({"points": [[0,0],[10,0]]})"));
    line = d.last().handle;
    circle = d.handle_of(d.call("circle", R"({"center": [30,0], "radius": 4})"));
    // The three dimensions measure the same line at the heights 2, 5 and 3, and the tests below
    // rely on these values.
    a = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,2]})"));
    b = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,5]})"));
    c = d.handle_of(d.call("dimaligned", R"({"p1": [0,0], "p2": [10,0], "at": [5,3]})"));
    radius = d.handle_of(d.call("dimradius", R"({"handle": ")" + circle.hex() + R"(", "at": [36,0]})"));
  }
  std::string hs(std::initializer_list<doc::Handle> hs) const {
    std::string out = "[";
    // The size is 1 while just the bracket is there, so the first handle gets no comma: 0x100 and
    // 0x101 give ["100","101"]. Repeated handles stay in, which the tests use to name a dimension
    // twice.
    for (const doc::Handle h : hs) out += (out.size() > 1 ? ",\"" : "\"") + h.hex() + "\"";
    return out + "]";
  }
};

TEST(AnnotateDimedit, DimsOfKeepsFirstSeenOrderOnce) {
  Dims f;
  // The line is no dimension and 0xFFFF does not exist, so both are dropped without an error. The
  // repeats of b and a are dropped too, and b stays first because it was named first.
  const std::vector<doc::Handle> given{f.b, f.line, f.a, f.b, doc::Handle(0xFFFF), f.a};
  EXPECT_EQ(commands::annotate::dims_of(f.d.drawing(), given), (std::vector<doc::Handle>{f.b, f.a}));
}

TEST(AnnotateDimedit, RefusalsTable) {
  Dims f;
  const std::string dim = "\"" + f.a.hex() + "\"";
  const std::string line = "\"" + f.line.hex() + "\"";
  struct Case {
    const char* id;
    std::string params;
    std::string message;
  };
  // The mode is put in lower case before it is looked up, so `Spin` is reported as `spin`. The
  // oblique form reports its errors under `dimedit`. DIMOVERRIDE lists unknown names and known
  // names with unusable values together, and an angle given as the text "9" does not count as a
  // number.
  const Case cases[] = {
      {"dimedit", "{\"handles\": [" + line + "]}", "invalid parameters for `dimedit`: select dimensions"},
      {"dimedit", "{\"handle\": " + dim + ", \"mode\": \"Spin\"}",
       "invalid parameters for `dimedit`: unknown mode `spin` (home, new, rotate, oblique)"},
      {"dimedit", "{\"handle\": " + dim + ", \"angle\": \"x\"}",
       "invalid parameters for `dimedit`: `angle` must be a number (degrees)"},
      {"dimedit", "{\"handle\": " + dim + ", \"mode\": \"rotate\"}",
       "invalid parameters for `dimedit`: `angle` (degrees) is required"},
      {"dimedit.oblique", "{\"handle\": " + line + "}", "invalid parameters for `dimedit`: select dimensions"},
      {"dimoverride", "{\"handle\": " + dim + ", \"dimfoo\": 1, \"dimtxt\": \"abc\"}",
       "invalid parameters for `dimoverride`: no valid dimension variables given (ignored: dimfoo, dimtxt)"},
      {"dimtedit", "{\"handle\": " + line + "}", "invalid parameters for `dimtedit`: select dimensions"},
      {"dimtedit", "{\"handle\": " + dim + ", \"mode\": \"angle\", \"angle\": \"9\"}",
       "invalid parameters for `dimtedit`: `angle` (degrees) is required"},
      {"dimspace", "{\"handles\": [" + dim + "]}", "invalid parameters for `dimspace`: `base` dimension is required"},
      {"dimspace", "{\"base\": " + line + ", \"handles\": [" + dim + "]}",
       "invalid parameters for `dimspace`: `base` is not a dimension"},
      {"dimspace", "{\"base\": \"" + f.radius.hex() + "\", \"handles\": [" + dim + "]}",
       "invalid parameters for `dimspace`: base must be a linear or aligned dimension"},
  };
  // Kept from before the calls, so that a refusal which altered the drawing after all would show
  // as a difference.
  const auto before = f.d.s.state()->drawing;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    EXPECT_EQ(f.d.refusal(c.id, c.params), c.message);
  }
  EXPECT_EQ(f.d.s.state()->drawing, before);
}

TEST(AnnotateDimedit, OverrideAppliesThroughTheProperties) {
  Dims f;
  give_block(f.d, f.a);
  // Read after the block name has been set, so that the preparation is not counted.
  const std::size_t steps = f.d.undo_steps();
  // Named twice, counted once.
  auto r = f.d.call("dimoverride", "{\"handles\": " + f.hs({f.a, f.a, f.b}) + ", \"dimtxt\": 0.25}");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("changed"), JsonValue(2));
  EXPECT_EQ(dim_at(f.d, f.a).overrides.at("textHeight"), JsonValue(0.25));
  // The stored picture no longer fits the changed dimension and has to be dropped with the edit.
  EXPECT_FALSE(dim_at(f.d, f.a).block.has_value());
  EXPECT_EQ(f.d.undo_steps(), steps + 1);
  // The same again changes nothing and records nothing.
  ASSERT_TRUE(f.d.call("dimoverride", "{\"handles\": " + f.hs({f.a, f.b}) + ", \"dimtxt\": 0.25}"));
  EXPECT_EQ(f.d.undo_steps(), steps + 1);
  // One target that is gone: nothing changes.
  EXPECT_EQ(f.d.refusal("dimoverride", "{\"handles\": " + f.hs({f.c, doc::Handle(0xFFFF)}) + ", \"dimtxt\": 0.3}"),
            "no such entity Handle(65535)");
  // The valid dimension was named before the missing one and is still untouched, so no edit may be
  // kept when a later target turns out to be missing.
  EXPECT_TRUE(dim_at(f.d, f.c).overrides.empty());
  // Clear empties first, then the given pairs apply.
  ASSERT_TRUE(f.d.call("dimoverride", "{\"handle\": \"" + f.a.hex() + "\", \"clear\": true, \"dimasz\": 0.5}"));
  // The earlier textHeight is gone and the new arrowSize is the single entry, which fixes the
  // order: clearing after the assignment would leave none.
  EXPECT_EQ(dim_at(f.d, f.a).overrides.size(), 1u);
  EXPECT_EQ(dim_at(f.d, f.a).overrides.count("arrowSize"), 1u);
}

TEST(AnnotateDimedit, OverrideTextTable) {
  struct Case {
    const char* extra;
    std::string text;
    std::string result;
  };
  // A `text` that is not a string empties the text instead of being refused. An unknown variable
  // next to usable parameters is reported under `ignored`, and the call still succeeds.
  const Case cases[] = {
      {R"("text": "<> mm")", "<> mm", R"({"changed":2})"},
      {R"("text": 5)", "", R"({"changed":2})"},
      {R"("text": "X", "dimtxt": 0.2, "dimzz": 1)", "X", R"({"changed":2,"ignored":["dimzz"]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    Dims f;
    // Starting from the text "old" shows that the empty result in the second row comes from the
    // call.
    ASSERT_TRUE(f.d.call("dimedit", "{\"handle\": \"" + f.a.hex() + "\", \"mode\": \"new\", \"text\": \"old\"}"));
    auto r = f.d.call("dimoverride", "{\"handles\": " + f.hs({f.a, f.line, f.b, f.a}) + ", " + c.extra + "}");
    ASSERT_TRUE(r) << r.error().display();
    // The count is that of the dimensions addressed: a is named twice but counted once, and the
    // line is left out. In the second row b has an empty text from the start and is counted all
    // the same.
    EXPECT_EQ(to_json(*r), c.result);
    EXPECT_EQ(dim_at(f.d, f.a).text, c.text);
    EXPECT_EQ(dim_at(f.d, f.b).text, c.text);
  }
}

TEST(AnnotateDimedit, OverrideTypedSession) {
  Dims f;
  f.d.type({"dimoverride"});
  EXPECT_EQ(shown(f.d), "Enter dimension variable name to override or [Clear overrides]:");
  // An unknown name is answered with a message, and the same prompt accepts the next name.
  f.d.type({"dimbogus"});
  EXPECT_EQ(f.d.last_echo(), "Unknown dimension variable \"dimbogus\".");
  f.d.type({"dimtxt"});
  EXPECT_EQ(shown(f.d), "Enter new value for dimension variable DIMTXT:");
  // The value leads back to the question for a variable name; the empty line there ends the list
  // and starts the selection.
  f.d.type({"0.25", ""});
  EXPECT_EQ(shown(f.d), "Select objects:");
  // Selecting does not finish the step; the Enter that follows does, so more objects could be
  // added in between.
  ASSERT_TRUE(f.d.s.input(Input::selection({f.a, f.b})));
  ASSERT_TRUE(f.d.s.input(Input::enter()));
  EXPECT_FALSE(f.d.running());
  EXPECT_EQ(f.d.last_echo(), "2 dimension(s) changed.");
  EXPECT_EQ(dim_at(f.d, f.b).overrides.at("textHeight"), JsonValue(0.25));

  // "c" clears and goes straight to the selection; values before it stay.
  f.d.type({"dimoverride", "dimasz", "abc", "c"});
  EXPECT_EQ(shown(f.d), "Select objects:");
  ASSERT_TRUE(f.d.s.input(Input::selection({f.a})));
  ASSERT_TRUE(f.d.s.input(Input::enter()));
  // The textHeight set by the first run is gone as well, which shows that the clearing itself took
  // effect.
  EXPECT_EQ(dim_at(f.d, f.a).overrides.size(), 0u);  // "abc" refused, cleared

  // Enter at the first prompt cancels; Enter with nothing selected ends.
  f.d.type({"dimoverride", ""});
  EXPECT_FALSE(f.d.running());
  EXPECT_EQ(f.d.last_echo(), "*Cancel*");
  f.d.type({"dimoverride", "dimtxt", "1", ""});
  // Read while the command is waiting for a selection, after a valid value has been entered, so
  // the check covers the values given up with it.
  const std::size_t steps = f.d.undo_steps();
  ASSERT_TRUE(f.d.s.input(Input::enter()));
  EXPECT_FALSE(f.d.running());
  EXPECT_EQ(f.d.undo_steps(), steps);
}

TEST(AnnotateDimedit, UpdateMovesToTheCurrentStyleName) {
  Dims f;
  // An override of its own, which the update must leave in place while the style name changes.
  ASSERT_TRUE(f.d.call("dimoverride", "{\"handle\": \"" + f.a.hex() + "\", \"dimtxt\": 0.3}"));
  (*f.d.s.doc_mut())->header.mut().set_str("DIMSTYLE", "Nope");
  auto r = f.d.call("dimstyle.update", "{\"handles\": " + f.hs({f.a, f.line, f.b, f.a}) + "}");
  ASSERT_TRUE(r);
  // The line is passed over and the second mention of a does not count.
  EXPECT_EQ(to_json(*r), R"({"updated":2})");
  EXPECT_EQ(dim_at(f.d, f.a).style, "Nope");
  EXPECT_EQ(dim_at(f.d, f.a).overrides.size(), 1u);
  // A dimension that was not named keeps its style even though the current style has changed.
  EXPECT_EQ(dim_at(f.d, f.c).style, "Standard");
  const std::size_t steps = f.d.undo_steps();
  // Both dimensions carry the current style name already, so the call succeeds without leaving an
  // undo step.
  ASSERT_TRUE(f.d.call("dimstyle.update", "{\"handles\": " + f.hs({f.a, f.b}) + "}"));
  EXPECT_EQ(f.d.undo_steps(), steps);
  // The typed form is the select-then-run machine named DIMSTYLE.
  f.d.s.set_selection({f.c});
  f.d.type({"dimstyle.update"});
  EXPECT_EQ(dim_at(f.d, f.c).style, "Nope");
}

TEST(AnnotateDimedit, ReassociateAndDisassociate) {
  Dims f;
  // a was drawn from the line's ends: it is associated; drawn in space it is not.
  ASSERT_TRUE(f.d.call("dimdisassociate", "{\"handles\": " + f.hs({f.a, f.b, f.c}) + "}"));
  // Placed far from the other objects, so no geometry lies at its points.
  const doc::Handle free = f.d.handle_of(f.d.call("dimlinear", R"({"p1": [50,50], "p2": [60,50], "at": [55,52]})"));
  auto r = f.d.call("dimreassociate", "{\"handles\": " + f.hs({f.a, f.a, free, f.line}) + "}");
  ASSERT_TRUE(r);
  // Two dimensions are looked at, a and the free one, and just a finds geometry: both of its
  // points lie on the ends of the line, which gives 2 points.
  EXPECT_EQ(to_json(*r),
            R"({"associated":1,"dimensions":2,"message":"1 of 2 dimension(s) associated.","points":2})");
  EXPECT_EQ(dim_at(f.d, f.a).assoc.size(), 2u);
  EXPECT_EQ(dim_at(f.d, f.a).assoc[0].handle, f.line);

  // A selection without dimensions is no error here; the counts are all zero.
  r = f.d.call("dimreassociate", "{\"handles\": " + f.hs({f.line, f.circle}) + "}");
  EXPECT_EQ(to_json(*r),
            R"({"associated":0,"dimensions":0,"message":"0 of 0 dimension(s) associated.","points":0})");

  // Attached again so that the next call has two dimensions to detach. The free one in that call
  // has no association and is not counted.
  ASSERT_TRUE(f.d.call("dimreassociate", "{\"handles\": " + f.hs({f.b}) + "}"));
  r = f.d.call("dimdisassociate", "{\"handles\": " + f.hs({f.a, f.b, free, f.b}) + "}");
  EXPECT_EQ(to_json(*r), R"({"disassociated":2,"message":"2 disassociated."})");
  EXPECT_TRUE(dim_at(f.d, f.a).assoc.empty());
  // Nothing left to detach: no undo step.
  const std::size_t steps = f.d.undo_steps();
  r = f.d.call("dimdisassociate", "{\"handles\": " + f.hs({f.a, f.b}) + "}");
  EXPECT_EQ(to_json(*r), R"({"disassociated":0,"message":"0 disassociated."})");
  EXPECT_EQ(f.d.undo_steps(), steps);
  // Typed: the selection first, then the counts as a message.
  f.d.type({"dimreassociate"});
  ASSERT_TRUE(f.d.s.input(Input::selection({f.a, free})));
  ASSERT_TRUE(f.d.s.input(Input::enter()));
  EXPECT_EQ(f.d.last_echo(), "1 of 2 dimension(s) associated.");
}

TEST(AnnotateDimedit, SpaceMovesToEqualSteps) {
  test::DrawSession d;
  // The base lies at y = 2, the others at 5, 3 and -4, and they are handed over out of order on
  // purpose.
  const auto base = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,2]})"));
  const auto far = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,5]})"));
  const auto near = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,3]})"));
  const auto below = d.handle_of(d.call("dimaligned", R"({"p1": [0,0], "p2": [10,0], "at": [5,-4]})"));
  const auto circle = d.handle_of(d.call("circle", R"({"center": [30,0], "radius": 4})"));
  const auto rad = d.handle_of(d.call("dimradius", "{\"handle\": \"" + circle.hex() + "\", \"at\": [36,0]}"));
  auto r = d.call("dimspace", "{\"base\": \"" + base.hex() + "\", \"handles\": [\"" + far.hex() + "\",\"" +
                                  near.hex() + "\",\"" + below.hex() + "\",\"" + rad.hex() + "\",\"" + base.hex() +
                                  "\"], \"spacing\": 0.5}");
  ASSERT_TRUE(r) << r.error().display();
  // Three are moved: the radius dimension does not fit the base's direction and is passed over,
  // and the base is not moved against itself.
  EXPECT_EQ(to_json(*r), R"({"spaced":3})");
  // The order follows the positions along the base's offset direction and not the order in the
  // call: -4, 3, 5 become 2.5, 3.0, 3.5. The one from below the points therefore ends up above the
  // base, as the nearest.
  EXPECT_DOUBLE_EQ(dim_at(d, below).defpt.y, 2.5);
  EXPECT_DOUBLE_EQ(dim_at(d, near).defpt.y, 3.0);
  EXPECT_DOUBLE_EQ(dim_at(d, far).defpt.y, 3.5);
  EXPECT_DOUBLE_EQ(dim_at(d, base).defpt.y, 2.0);
  // Auto: 2 × DIMDLI × DIMSCALE when the style's scale is 0.
  ASSERT_TRUE(d.call("dimoverride", "{\"handle\": \"" + base.hex() + "\", \"dimscale\": 0}"));
  (*d.s.doc_mut())->header.mut().set("DIMSCALE", doc::HVal::from_real(2));
  ASSERT_TRUE(d.call("dimspace", "{\"base\": \"" + base.hex() + "\", \"handles\": [\"" + far.hex() + "\"]}"));
  // The base's own scale is now 0, so the header's 2 applies: the step is 2 · 0.38 · 2 = 1.52 and
  // the line ends at 3.52.
  EXPECT_NEAR(dim_at(d, far).defpt.y, 2 + 2 * 0.38 * 2, 1e-12);
  // Spacing 0 puts them on the base's line.
  ASSERT_TRUE(d.call("dimspace", "{\"base\": \"" + base.hex() + "\", \"handles\": [\"" + far.hex() + "\"], \"spacing\": 0}"));
  // Zero is a valid spacing of its own and does not fall back to the automatic one.
  EXPECT_DOUBLE_EQ(dim_at(d, far).defpt.y, 2.0);
}

TEST(AnnotateDimedit, SpaceTypedSession) {
  test::DrawSession d;
  ASSERT_TRUE(d.call("line", R"({"points": [[0,-9],[10,-9]]})"));
  const auto line = d.last().handle;
  const auto base = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,2]})"));
  const auto other = d.handle_of(d.call("dimlinear", R"({"p1": [0,0], "p2": [10,0], "at": [5,7]})"));
  d.type({"dimspace"});
  EXPECT_EQ(shown(d), "Select base dimension:");
  // An object of the wrong kind is refused and the command goes on asking for the base.
  ASSERT_TRUE(d.s.input(Input::selection({line})));
  EXPECT_EQ(d.last_echo(), "Select a dimension.");
  // The base is taken as soon as it is selected, while the list of dimensions after it waits for
  // Enter.
  ASSERT_TRUE(d.s.input(Input::selection({base})));
  EXPECT_EQ(shown(d), "Select dimensions to space:");
  ASSERT_TRUE(d.s.input(Input::selection({other})));
  ASSERT_TRUE(d.s.input(Input::enter()));
  EXPECT_EQ(shown(d), "Enter value or [Auto] <Auto>:");
  // A refused value leaves the prompt open, so the next number completes the command.
  d.type({"-1"});
  EXPECT_EQ(d.last_echo(), "Requires a non-negative number or Auto.");
  d.type({"1.5"});
  EXPECT_FALSE(d.running());
  EXPECT_EQ(d.last_echo(), "1 dimension(s) spaced.");
  // The base is at y = 2, and 2 + 1.5 = 3.5, wherever the other dimension was before.
  EXPECT_DOUBLE_EQ(dim_at(d, other).defpt.y, 3.5);
}

TEST(AnnotateDimedit, DimeditModesTable) {
  const double pi = std::numbers::pi;
  struct Case {
    const char* params;  // after the handles
    double rotation;
    std::string text;
    std::optional<double> oblique;
  };
  // The mode ignores case. Angles are brought into one turn: 450 degrees become 90 and -90 become
  // 270. A new text of nothing but `<>` and blanks is stored as empty, while a text with more in
  // it keeps its outer blanks.
  const Case cases[] = {
      {R"("mode": "ROTATE", "angle": 450)", pi / 2, "", std::nullopt},
      {R"("mode": "rotate", "angle": -90)", 3 * pi / 2, "", std::nullopt},
      {R"("mode": "new", "text": "  <>  ")", 0, "", std::nullopt},
      {R"("mode": "new", "text": " <> TYP ")", 0, " <> TYP ", std::nullopt},
      {R"("mode": "oblique", "angle": 30)", 0, "", pi / 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    Dims f;
    give_block(f.d, f.a);
    auto r = f.d.call("dimedit", "{\"handles\": " + f.hs({f.a, f.a, f.line}) + ", " + c.params + "}");
    ASSERT_TRUE(r) << r.error().display();
    // The dimension named twice is counted once and the line not at all.
    EXPECT_EQ(to_json(*r), R"({"changed":1})");
    const doc::Dimension& dm = dim_at(f.d, f.a);
    EXPECT_NEAR(dm.text_rotation, c.rotation, 1e-12);
    EXPECT_EQ(dm.text, c.text);
    EXPECT_EQ(dm.marks.oblique.has_value(), c.oblique.has_value());
    if (c.oblique) {
      EXPECT_NEAR(*dm.marks.oblique, *c.oblique, 1e-12);
    }
    EXPECT_FALSE(dm.block.has_value());
  }
}

TEST(AnnotateDimedit, ObliqueSkipsOtherKindsAndHomeResets) {
  Dims f;
  give_block(f.d, f.radius);
  // The oblique form has its mode fixed, so the `home` given here has no effect. The radius
  // dimension is skipped, which leaves a and c.
  auto r = f.d.call("dimedit.oblique", "{\"handles\": " + f.hs({f.a, f.c, f.radius}) + ", \"mode\": \"home\", \"angle\": 15}");
  EXPECT_EQ(to_json(*r), R"({"changed":2})");
  EXPECT_NEAR(*dim_at(f.d, f.c).marks.oblique, 15 * std::numbers::pi / 180, 1e-12);
  // The skipped dimension is not touched at all and so keeps its picture block.
  EXPECT_EQ(dim_at(f.d, f.radius).block, "*D9");
  // Oblique without an angle removes the slant and is not an error, unlike rotate, which requires
  // one.
  r = f.d.call("dimedit", "{\"handles\": " + f.hs({f.a, f.c}) + ", \"mode\": \"oblique\"}");
  EXPECT_FALSE(dim_at(f.d, f.a).marks.oblique.has_value());
  // Gives the dimension a text justification and a rotation first, so that the reset has something
  // to undo.
  ASSERT_TRUE(f.d.call("dimtedit", "{\"handle\": \"" + f.a.hex() + "\", \"mode\": \"right\", \"angle\": 10}"));
  ASSERT_TRUE(f.d.call("dimedit", "{\"handle\": \"" + f.a.hex() + "\", \"mode\": \"rotate\", \"angle\": 10}"));
  // With no mode given, the call means home.
  ASSERT_TRUE(f.d.call("dimedit", "{\"handle\": \"" + f.a.hex() + "\"}"));
  EXPECT_EQ(dim_at(f.d, f.a).text_rotation, 0);
  EXPECT_EQ(dim_at(f.d, f.a).overrides.count("textJust"), 0u);
}

TEST(AnnotateDimedit, DimeditTypedSessions) {
  Dims f;
  f.d.type({"dimedit"});
  EXPECT_EQ(shown(f.d), "Enter type of dimension editing or [Home/New/Rotate/Oblique] <Home>:");
  f.d.type({"spin"});
  EXPECT_EQ(f.d.last_echo(), "Invalid option keyword.");
  // The refused text leaves the question for the angle open, so the number that follows answers
  // it.
  f.d.type({"R", "abc"});
  EXPECT_EQ(f.d.last_echo(), "Requires a valid angle.");
  f.d.type({"90"});
  EXPECT_EQ(shown(f.d), "Select objects:");
  // The line among the selected objects is ignored and does not enter the count.
  ASSERT_TRUE(f.d.s.input(Input::selection({f.a, f.line})));
  ASSERT_TRUE(f.d.s.input(Input::enter()));
  EXPECT_EQ(f.d.last_echo(), "1 dimension(s) changed.");
  EXPECT_NEAR(dim_at(f.d, f.a).text_rotation, std::numbers::pi / 2, 1e-12);

  f.d.type({"dimedit", "N", "<> mm"});
  ASSERT_TRUE(f.d.s.input(Input::selection({f.b})));
  ASSERT_TRUE(f.d.s.input(Input::enter()));
  EXPECT_EQ(dim_at(f.d, f.b).text, "<> mm");

  // Only non-dimensions selected.
  f.d.type({"dimedit", ""});
  ASSERT_TRUE(f.d.s.input(Input::selection({f.line})));
  ASSERT_TRUE(f.d.s.input(Input::enter()));
  // The command ends here with a message, where the scripted call refuses the same input.
  EXPECT_EQ(f.d.last_echo(), "No dimensions selected.");
  EXPECT_FALSE(f.d.running());

  // Oblique from the menu with a PICKFIRST selection asks for the angle at once.
  f.d.s.set_selection({f.a, f.c});
  f.d.type({"dimedit.oblique"});
  EXPECT_EQ(shown(f.d), "Enter obliquing angle (press ENTER for none):");
  f.d.type({"45"});
  EXPECT_EQ(f.d.last_echo(), "2 dimension(s) changed.");
  EXPECT_NEAR(*dim_at(f.d, f.c).marks.oblique, std::numbers::pi / 4, 1e-12);
  // The selection made beforehand is used up by the command.
  EXPECT_TRUE(f.d.s.selection().empty());
}

TEST(AnnotateDimedit, TeditScripted) {
  Dims f;
  auto r = f.d.call("dimtedit.left", "{\"handles\": " + f.hs({f.a, f.b, f.a}) + "}");
  EXPECT_EQ(to_json(*r), R"({"changed":2})");
  // The side is stored as an override of the justification: 1 for left and 2 for right.
  EXPECT_EQ(dim_at(f.d, f.b).overrides.at("textJust"), JsonValue(1));
  ASSERT_TRUE(f.d.call("dimtedit.right", "{\"handle\": \"" + f.a.hex() + "\"}"));
  EXPECT_EQ(dim_at(f.d, f.a).overrides.at("textJust"), JsonValue(2));
  ASSERT_TRUE(f.d.call("dimtedit", "{\"handle\": \"" + f.a.hex() + "\", \"mode\": \"angle\", \"angle\": 400}"));
  // The angle is kept as given, 400 degrees, where the rotate mode of DIMEDIT brings it into one
  // turn.
  EXPECT_NEAR(dim_at(f.d, f.a).text_rotation, 400 * std::numbers::pi / 180, 1e-12);
  // Moving the text drags the dimension line along (text-move 0).
  ASSERT_TRUE(f.d.call("dimtedit", "{\"handle\": \"" + f.a.hex() + "\", \"at\": [3,6]}"));
  EXPECT_EQ(dim_at(f.d, f.a).text_mid, (doc::Vec3{3, 6, 0}));
  EXPECT_TRUE(dim_at(f.d, f.a).user_text_pos);
  // The line started at y = 2 and has followed the text up towards y = 6.
  EXPECT_GT(dim_at(f.d, f.a).defpt.y, 5.0);
  // Home takes back all three text edits made above: the position, the rotation and the
  // justification.
  ASSERT_TRUE(f.d.call("dimtedit.home", "{\"handle\": \"" + f.a.hex() + "\"}"));
  EXPECT_FALSE(dim_at(f.d, f.a).user_text_pos);
  EXPECT_EQ(dim_at(f.d, f.a).text_rotation, 0);
  EXPECT_EQ(dim_at(f.d, f.a).overrides.count("textJust"), 0u);
  // With text-move 1 only the text moves.
  ASSERT_TRUE(f.d.call("dimoverride", "{\"handle\": \"" + f.b.hex() + "\", \"dimtmove\": 1}"));
  ASSERT_TRUE(f.d.call("dimtedit", "{\"handle\": \"" + f.b.hex() + "\", \"at\": [3,9]}"));
  // The text went to y = 9, but the dimension line stays at 5, where it was created.
  EXPECT_DOUBLE_EQ(dim_at(f.d, f.b).defpt.y, 5.0);
}

TEST(AnnotateDimedit, TeditTypedSessions) {
  Dims f;
  f.d.type({"dimtedit"});
  EXPECT_EQ(shown(f.d), "Select dimension:");
  // The wrong object is refused, and the next selection can still supply the dimension.
  ASSERT_TRUE(f.d.s.input(Input::selection({f.line})));
  EXPECT_EQ(f.d.last_echo(), "Object selected is not a dimension.");
  ASSERT_TRUE(f.d.s.input(Input::selection({f.a})));
  EXPECT_EQ(shown(f.d), "Specify new location for dimension text or [Left/Right/Center/Home/Angle]:");
  // The preview drags the text and the line with the cursor.
  const auto preview = f.d.s.preview(Vec2{4, 7});
  // Fatal on a mismatch, because the next line reads the first entity.
  ASSERT_EQ(preview.size(), 1u);
  EXPECT_EQ(preview[0].kind.get_if<doc::Dimension>()->text_mid, (doc::Vec3{4, 7, 0}));
  f.d.type({"4,7"});
  EXPECT_FALSE(f.d.running());
  EXPECT_EQ(dim_at(f.d, f.a).text_mid, (doc::Vec3{4, 7, 0}));

  // One dimension preselected with a line: chosen at once.
  f.d.s.set_selection({f.line, f.b});
  f.d.type({"dimtedit", "A"});
  EXPECT_EQ(shown(f.d), "Specify angle for dimension text:");
  f.d.type({"30"});
  EXPECT_NEAR(dim_at(f.d, f.b).text_rotation, std::numbers::pi / 6, 1e-12);
  // Two preselected: asks which.
  f.d.s.set_selection({f.a, f.b});
  f.d.type({"dimtedit.angle"});
  EXPECT_EQ(shown(f.d), "Select dimension:");
  // The answer may be a dimension outside the earlier selection. This form goes straight to the
  // angle afterwards, so the number needs no keyword before it.
  ASSERT_TRUE(f.d.s.input(Input::selection({f.c})));
  f.d.type({"15"});
  EXPECT_NEAR(dim_at(f.d, f.c).text_rotation, std::numbers::pi / 12, 1e-12);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
