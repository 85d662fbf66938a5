// The scripted forms of ERASE, MOVE, COPY, ROTATE, SCALE and MIRROR: each
// refusal's exact message (and that it changes nothing), locked layers,
// repeated copies with their bound, copies into the source's own space, and
// one undo step per call that changes something.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "commands/modify/modify.hpp"
#include "doc/shapes.hpp"
#include "draw_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;

// Runs each command by its id with JSON parameters on a small drawing, then checks the reply, the
// coordinates, the selection and the undo count. Later calls in a test work on the drawing that
// earlier ones left, so their expected numbers depend on the order of the calls. For bulk
// transforms a plain loop, transformed_one_by_one, works out the expected result on a copy of the
// drawing, and expect_same_records compares it with what transform_entities left in the session.
doc::Line seg(Vec2 a, Vec2 b) { return doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}; }

// Three horizontal unit lines at y = 0, 1, 2 starting at x = 1.
struct Fixture : test::DrawSession {
  Handle a, b, c;
  // The tests expect 0 undo steps right after this setup, so adding entities this way must not
  // count as a step.
  Fixture() {
    a = *s.add_entity(seg({1, 0}, {2, 0}));
    b = *s.add_entity(seg({1, 1}, {2, 1}));
    c = *s.add_entity(seg({1, 2}, {2, 2}));
  }
  // A handle that is not in the drawing gives a default line, so the caller's comparison fails
  // instead of reading through null.
  const doc::Line& line(Handle h) const {
    const doc::EntityRef e = drawing().entity(h);
    static const doc::Line none{};
    if (!e) return none;
    return *e->kind.get_if<doc::Line>();
  }
  // Keeps the order of the reply, which the tests rely on to tell which copy came from which
  // source. A failed call is reported here with its message and gives an empty list, so callers
  // assert the size before they index.
  std::vector<Handle> handles_in(const std::expected<JsonValue, EngineError>& r) const {
    std::vector<Handle> out;
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
    if (!r) return out;
    for (const auto& v : *r->find("handles")->if_array()) out.push_back(*Handle::parse_hex(*v.if_string()));
    return out;
  }
};

// The tolerance is needed for rotations: the cosine of 90 degrees comes out as about 6e-17 in a
// double, not as 0.
void expect_line(const doc::Line& l, Vec2 a, Vec2 b) {
  EXPECT_NEAR(l.a.x, a.x, 1e-12);
  EXPECT_NEAR(l.a.y, a.y, 1e-12);
  EXPECT_NEAR(l.b.x, b.x, 1e-12);
  EXPECT_NEAR(l.b.y, b.y, 1e-12);
}

TEST(ModifyScripted, RefusalsChangeNothing) {
  struct Case {
    const char* id;
    const char* params;
    const char* error;
  };
  // The messages also pin the order of the checks: with neither point given, `from` is asked for
  // before `to`. A `delta` that is not a point, such as "x", leads to the same demand for `from`.
  const Case cases[] = {
      // A misspelt key never falls back to the selection.
      {"erase", R"({"handls": ["100"]})", "invalid parameters for `erase`: unknown key `handls`"},
      {"move", R"({"Handles": ["100"], "delta": [1, 0]})", "invalid parameters for `move`: unknown key `Handles`"},
      {"erase", R"([1])", "invalid parameters for `erase`: parameters must be a JSON object"},
      {"move", R"({"handles": "100", "delta": [1, 0]})", "`handles` must be an array of object handles, got \"100\""},
      // The targets are read before the points.
      {"move", R"({"handles": [-1]})", "`handles`: -1 is not an object handle (a hex string such as \"1A2\")"},
      {"move", R"({"handles": ["100"]})", "invalid parameters for `move`: `from` ([x, y]) is required"},
      {"move", R"({"handles": ["100"], "from": [0, 0]})", "invalid parameters for `move`: `to` ([x, y]) is required"},
      {"copy", R"({"handles": ["100"], "delta": "x"})", "invalid parameters for `copy`: `from` ([x, y]) is required"},
      {"copy", R"({"handles": ["100"], "delta": [1, 0], "cnt": 2})", "invalid parameters for `copy`: unknown key `cnt`"},
      {"rotate", R"({"handles": ["100"], "angle": 90})", "invalid parameters for `rotate`: `base` ([x, y]) is required"},
      {"rotate", R"({"handles": ["100"], "base": [0, 0]})",
       "invalid parameters for `rotate`: `angle` (number) is required"},
      {"scale", R"({"handles": ["100"], "base": [0, 0]})",
       "invalid parameters for `scale`: `factor` (number) is required"},
      {"scale", R"({"handles": ["100"], "base": [0, 0], "factor": 0})",
       "invalid parameters for `scale`: factor must be positive"},
      {"scale", R"({"handles": ["100"], "base": [0, 0], "factor": -2})",
       "invalid parameters for `scale`: factor must be positive"},
      {"mirror", R"({"handles": ["100"], "p1": [1, 1], "p2": [1, 1]})",
       "invalid parameters for `mirror`: mirror line points coincide"},
      {"mirror", R"({"handles": ["100"], "p1": [1, 1]})", "invalid parameters for `mirror`: `p2` ([x, y]) is required"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.id) + " " + k.params);
    Fixture f;
    // With two real objects selected, a command that wrongly fell back to the selection would
    // change the drawing and be caught below.
    f.s.set_selection({f.a, f.b});
    const auto before = f.s.state()->drawing;
    EXPECT_EQ(f.refusal(k.id, k.params), k.error);
    EXPECT_EQ(f.s.state()->drawing, before);
    EXPECT_EQ(f.undo_steps(), 0u);
    EXPECT_EQ(f.s.selection(), (std::vector<Handle>{f.a, f.b}));
  }
}

TEST(ModifyScripted, EraseCountsOnlyWhatWasRemoved) {
  Fixture f;
  f.lock(f.c);
  f.s.set_selection({f.b});
  // Three kinds of target in one call: a hex string, a well-formed handle that names nothing, and
  // a handle as a decimal number. The unknown one and the locked one are passed over without
  // refusing the call, so only a is erased.
  const std::string params = "{\"handles\": [\"" + f.a.hex() + "\", \"FFFF\", " + std::to_string(f.c.value) + "]}";
  auto r = f.call("erase", params);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(*r, JsonValue(JsonObject{{"erased", JsonValue(std::uint64_t{1})}}));
  EXPECT_EQ(f.count(), 2u);  // b and the locked c stay
  // b was selected but not among the targets, so erase empties the whole selection and does not
  // just take out what it removed.
  EXPECT_TRUE(f.s.selection().empty());
  EXPECT_EQ(f.undo_steps(), 1u);
  // Nothing removable: no step, and still the selection is cleared.
  f.s.set_selection({f.b});
  EXPECT_EQ(*f.call("erase", R"({"handles": ["FFFF"]})"), JsonValue(JsonObject{{"erased", JsonValue(std::uint64_t{0})}}));
  EXPECT_EQ(f.undo_steps(), 1u);
  EXPECT_TRUE(f.s.selection().empty());
  // Without handles, or without parameters at all: the selection.
  f.s.set_selection({f.b});
  // Null parameters go straight to execute and must act like an empty object. b is erased, which
  // leaves only the locked c, and the undo below brings the count back to 2.
  EXPECT_TRUE(f.s.execute("erase", JsonValue(nullptr)).has_value());
  EXPECT_EQ(f.count(), 1u);
  ASSERT_TRUE(f.s.undo().has_value());
  EXPECT_EQ(f.count(), 2u);
}

TEST(ModifyScripted, MoveSkipsLockedObjectsAndMovesEachOnce) {
  Fixture f;
  f.lock(f.b);
  // a is listed twice, yet the selection is expected to hold 3 objects further down and a to move
  // once.
  f.s.set_selection({f.a, f.b, f.c, f.a});
  auto r = f.call("move", R"({"from": [1, 1], "to": [4, 5]})");
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(*r, JsonValue(JsonObject{{"moved", JsonValue(std::uint64_t{2})}}));
  // The displacement is `to` minus `from`, (4 - 1, 5 - 1) = (3, 4), so a goes from (1, 0) to (4,
  // 4).
  expect_line(f.line(f.a), {4, 4}, {5, 4});
  expect_line(f.line(f.b), {1, 1}, {2, 1});
  expect_line(f.line(f.c), {4, 6}, {5, 6});
  EXPECT_EQ(f.undo_steps(), 1u);
  EXPECT_EQ(f.s.selection().size(), 3u);  // only erase changes the selection
  // A repeated handle moves its object once.
  r = f.call("move", "{\"handles\": [\"" + f.a.hex() + "\", \"" + f.a.hex() + "\"], \"delta\": [1, 0]}");
  EXPECT_EQ(*r, JsonValue(JsonObject{{"moved", JsonValue(std::uint64_t{1})}}));
  expect_line(f.line(f.a), {5, 4}, {6, 4});
  // A zero displacement changes nothing and records no step.
  r = f.call("move", R"({"delta": [0, 0]})");
  // The reply counts the unlocked targets, here a and c from the selection, even when the
  // displacement is zero. The undo count stays at the 2 steps of the earlier moves.
  EXPECT_EQ(*r, JsonValue(JsonObject{{"moved", JsonValue(std::uint64_t{2})}}));
  EXPECT_EQ(f.undo_steps(), 2u);
}

TEST(ModifyScripted, CopyCountsAndTheirBound) {
  struct Case {
    const char* count;  // JSON text, or "" for none
    std::size_t copies;
  };
  // Zero, negative numbers, 2.0 and a quoted number all give one copy, as if no count were given.
  // Too large a count is cut to 10000 and not refused.
  const Case cases[] = {{"", 1}, {"3", 3}, {"0", 1}, {"-2", 1}, {"2.0", 1}, {"\"4\"", 1}, {"50000", 10000}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.count);
    test::DrawSession d;
    const Handle h = *d.s.add_entity(seg({0, 0}, {1, 0}));
    std::string params = "{\"handle\": \"" + h.hex() + "\", \"delta\": [10, 0]";
    // The empty text leaves the key out altogether, which tests the default.
    if (*k.count != '\0') params += std::string(", \"count\": ") + k.count;
    params += "}";
    auto r = d.call("copy", params);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    ASSERT_EQ(r->find("handles")->if_array()->size(), k.copies);
    EXPECT_EQ(d.count(), k.copies + 1);
    EXPECT_EQ(d.undo_steps(), 1u);
    // The i-th copy lies i × delta away, in that order.
    const auto es = d.entities();
    // The original is at index 0, so index k.copies is the last copy: with a count of 3 it starts
    // at x = 30. These products are exact in a double, so no tolerance is needed.
    EXPECT_EQ(es[k.copies]->kind.get_if<doc::Line>()->a.x, 10.0 * static_cast<double>(k.copies));
  }
  // Sets of copies are made set by set, each set in the order of the handles.
  Fixture f;
  // b is named before a although a was drawn first, so the order of the result can only come from
  // the list.
  auto r = f.call("copy", "{\"handles\": [\"" + f.b.hex() + "\", \"" + f.a.hex() + "\"], \"delta\": [0, 10], \"count\": 2}");
  const auto made = f.handles_in(r);
  ASSERT_EQ(made.size(), 4u);
  expect_line(f.line(made[0]), {1, 11}, {2, 11});
  expect_line(f.line(made[1]), {1, 10}, {2, 10});
  expect_line(f.line(made[2]), {1, 21}, {2, 21});
  expect_line(f.line(made[3]), {1, 20}, {2, 20});
}

TEST(ModifyScripted, CopyIsBoundedBeforeAnythingIsMade) {
  Fixture f;
  // The limit applies to the objects made, not to the count: 3 selected objects times 34 is 102
  // and is refused, while 3 times 33 is 99 and passes.
  f.s.settings.maxarray = 100;
  f.s.set_selection({f.a, f.b, f.c});
  EXPECT_EQ(f.refusal("copy", R"({"delta": [1, 0], "count": 34})"),
            "The copy would create 102 objects; the limit is 100 (MAXARRAY). Use a smaller count or select fewer "
            "objects.");
  EXPECT_EQ(f.count(), 3u);
  EXPECT_EQ(f.undo_steps(), 0u);
  EXPECT_EQ(f.handles_in(f.call("copy", R"({"delta": [1, 0], "count": 33})")).size(), 99u);
}

TEST(ModifyScripted, CopyWithoutHandlesLeftMakesNothing) {
  // The seed is put so close to the top of the 64-bit range that three copies cannot all get a
  // handle.
  Fixture f;
  (*f.s.doc_mut())->handseed = std::numeric_limits<std::uint64_t>::max() - 2;
  f.s.state_mut().value()->undo.clear();
  const auto before = f.s.state()->drawing;
  EXPECT_EQ(f.refusal("copy", "{\"handles\": [\"" + f.a.hex() + "\", \"" + f.b.hex() + "\", \"" + f.c.hex() +
                                  "\"], \"delta\": [1, 0]}"),
            "no handle left: the drawing's handle seed is used up");
  // The call must be all or nothing: copies made before the handles ran out must not stay in the
  // drawing.
  EXPECT_EQ(f.s.state()->drawing, before);
  EXPECT_EQ(f.undo_steps(), 0u);
}

TEST(ModifyScripted, CopiesOfLockedObjectsAndCopiesIntoTheirOwnSpace) {
  Fixture f;
  f.lock(f.a);
  // Added through the document itself so that the line lands in a layout and not in model space.
  const Handle paper = *(*f.s.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, seg({0, 0}, {0, 1}));
  // The points are given here as the text "0,0" and as an object with x and y, two forms accepted
  // besides the [x, y] array.
  auto made = f.handles_in(f.call("copy", "{\"handles\": [\"" + f.a.hex() + "\", \"" + paper.hex() +
                                              "\"], \"from\": \"0,0\", \"to\": {\"x\": 5, \"y\": 0}}"));
  ASSERT_EQ(made.size(), 2u);
  // Copying leaves the source as it is, so a lock does not prevent it, and the copy stays on the
  // locked layer.
  EXPECT_EQ(f.drawing().entity(made[0])->common.layer, "Fixed");
  expect_line(f.line(made[0]), {6, 0}, {7, 0});
  ASSERT_TRUE(f.drawing().space_of(made[1]));
  EXPECT_EQ(*f.drawing().space_of(made[1]), doc::Space::paper("Layout1"));
  // Three original lines and the copy of a make 4; the copy of the paper line must not be added
  // here.
  EXPECT_EQ(f.drawing().model->size(), 4u);
}

TEST(ModifyScripted, RotateScaleMirror) {
  {
    test::DrawSession d;
    const Handle h = *d.s.add_entity(seg({1, 0}, {2, 0}));
    auto r = d.call("rotate", "{\"handle\": \"" + h.hex() + "\", \"base\": [0, 0], \"angle\": 90}");
    ASSERT_TRUE(r.has_value());
    // Without `copy` the object is changed in place, so the reply names the same handle that was
    // passed in.
    EXPECT_EQ(*r, JsonValue(JsonObject{{"handles", JsonValue(JsonArray{JsonValue(h.hex())})}}));
    const auto& l = *d.drawing().entity(h)->kind.get_if<doc::Line>();
    // Angles are in degrees and turn counterclockwise here: 90 takes (1, 0) to (0, 1) and (2, 0)
    // to (0, 2).
    expect_line(l, {0, 1}, {0, 2});
    // Rotated copies: the original stays.
    auto made = d.call("rotate", "{\"handle\": \"" + h.hex() + "\", \"base\": [0, 0], \"angle\": 90, \"copy\": true}");
    EXPECT_EQ(d.count(), 2u);
    EXPECT_EQ(d.undo_steps(), 2u);
  }
  {
    Fixture f;
    auto r = f.call("scale", "{\"handle\": \"" + f.a.hex() + "\", \"base\": [1, 0], \"factor\": 3}");
    ASSERT_TRUE(r.has_value());
    // The base point (1, 0) stays put and the other end lies at 1 + (2 - 1) × 3 = 4.
    expect_line(f.line(f.a), {1, 0}, {4, 0});
    // "copy" counts only as the value true.
    r = f.call("scale", "{\"handle\": \"" + f.a.hex() + "\", \"base\": [1, 0], \"factor\": 0.5, \"copy\": 1}");
    EXPECT_EQ(f.count(), 3u);
    // The number 1 is not taken as true, so the line itself shrinks: 1 + (4 - 1) × 0.5 = 2.5, and
    // the count stays at 3.
    expect_line(f.line(f.a), {1, 0}, {2.5, 0});
  }
  {
    Fixture f;
    f.lock(f.b);
    // Without erase: mirrored copies, the originals stay.
    auto made = f.handles_in(f.call("mirror", "{\"handles\": [\"" + f.a.hex() + "\", \"" + f.b.hex() +
                                                  "\"], \"p1\": [0, 0], \"p2\": [0, 1]}"));
    // The locked b is mirrored as well, since without `erase` only new objects are made.
    ASSERT_EQ(made.size(), 2u);
    expect_line(f.line(made[0]), {-1, 0}, {-2, 0});
    expect_line(f.line(f.a), {1, 0}, {2, 0});
    // With erase: the originals themselves, the locked one left alone.
    auto same = f.handles_in(f.call("mirror", "{\"handles\": [\"" + f.a.hex() + "\", \"" + f.b.hex() +
                                                  "\"], \"p1\": [0, 0], \"p2\": [0, 1], \"erase\": true}"));
    // The reply lists only the objects that were changed, so a caller cannot take the locked b for
    // mirrored.
    EXPECT_EQ(same, std::vector<Handle>{f.a});
    expect_line(f.line(f.a), {-1, 0}, {-2, 0});
    expect_line(f.line(f.b), {1, 1}, {2, 1});
    EXPECT_EQ(f.undo_steps(), 2u);
  }
}

// The objects a transform moves, found one by one as a reader would:
// model space first, then the layouts; locked layers (ASCII case ignored)
// skipped; each once, in the order of the list.
std::vector<Handle> transformed_one_by_one(doc::Drawing& d, std::span<const Handle> handles, const geom::Mat3& m) {
  std::vector<Handle> out;
  for (const Handle h : handles) {
    const doc::EntityRef e = d.entity(h);
    // Only handles already accepted are in `out`, so a repeated locked or missing handle is simply
    // passed over again.
    if (!e || std::ranges::find(out, h) != out.end()) continue;
    const doc::Layer* l = d.layer(e->common.layer);
    if (l != nullptr && l->locked) continue;
    // Under the identity the record is left alone, but its handle is still listed below, because
    // the command must name it too.
    if (m != geom::Mat3::identity()) {
      EXPECT_TRUE(d.modify_entity(h, [&](doc::Entity& x) { x.kind.transform(m); }));
    }
    out.push_back(h);
  }
  return out;
}

// Collects references and not entities, so comparing two such lists asks whether they hold the
// very same records. expect_same_records looks through the references to compare contents.
std::vector<doc::EntityRef> records(const doc::EntityStore& store) {
  return std::vector<doc::EntityRef>(store.iter().begin(), store.iter().end());
}

void expect_same_records(const doc::EntityStore& got, const doc::EntityStore& want) {
  const auto a = records(got);
  const auto b = records(want);
  // Stops this helper before the loop could read past the end of the shorter list.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(*a[i], *b[i]) << "record " << i;
}

// A drawing of several chunks, a locked layer named in another case by
// some of its objects, and objects in a layout: a transform of many
// objects at once moves and names the same ones as one by one.
TEST(ModifyScripted, TransformOfManyMatchesOneByOne) {
  test::DrawSession f;
  std::vector<Handle> model;
  std::vector<Handle> paper;
  {
    doc::Drawing& d = **f.s.doc_mut();
    d.ensure_layer("Fixed");
    d.layer_mut("Fixed")->locked = true;
    for (int i = 0; i < 2600; ++i) {
      doc::Common c;
      // Every seventh object is locked, under both spellings: i = 3 gets "FIXED" and i = 10 gets
      // "Fixed".
      if (i % 7 == 3) c.layer = i % 2 == 0 ? "Fixed" : "FIXED";
      const double y = i;
      model.push_back(*d.add(doc::Space::model(), c, seg({0, y}, {1, y})));
    }
    for (int i = 0; i < 3; ++i) {
      doc::Common c;
      if (i == 1) c.layer = "fixed";
      paper.push_back(*d.add(doc::Space::paper("Layout1"), c, seg({0, 0}, {0, 1.0 + i})));
    }
  }
  // Without several chunks the cases that jump between them would prove nothing, so the test stops
  // here if the store packs more objects into a chunk.
  ASSERT_GE(f.drawing().model->chunks().size(), 3u);
  const Handle missing{0xFFFFFF};
  std::vector<Handle> reversed(model.rbegin(), model.rend());
  // Of these twelve, model[10], model[3] and paper[1] are locked, one is missing and two are
  // repeats of movable ones. The expected list is paper[2], model[2500], paper[0], model[1500],
  // model[0].
  std::vector<Handle> mixed = {paper[2], model[2500], missing, model[10], paper[0], model[10], paper[1], model[3],
                               model[1500], paper[2], model[2500], model[0]};
  std::vector<Handle> movable;
  // The index is unsigned, so it is tested before it is decremented: the body sees size - 1 down
  // to 0 and never a wrapped value.
  for (std::size_t i = model.size(); i-- > 0;) {
    if (i % 7 != 3) movable.push_back(model[i]);
  }
  movable.push_back(paper[0]);
  std::vector<Handle> everything = model;
  everything.insert(everything.end(), paper.begin(), paper.end());
  everything.insert(everything.end(), model.begin(), model.begin() + 100);
  struct Case {
    const char* label;
    std::vector<Handle> handles;
  };
  const Case cases[] = {
      {"model space in draw order", model},
      {"model space backwards", reversed},
      {"every movable one backwards, each once", movable},
      {"across chunks and spaces, repeated and missing", mixed},
      {"everything, then some again", everything},
      {"only missing", {missing, missing}},
      {"none", {}},
  };
  const geom::Mat3 matrices[] = {geom::Mat3::translate(10, 5), geom::Mat3::rotate_about(1, 2, 0.5),
                                 geom::Mat3::identity()};
  for (const Case& k : cases) {
    for (const geom::Mat3& m : matrices) {
      SCOPED_TRACE(k.label);
      // Taken anew in each round, because the transforms add up: every round starts from the
      // drawing the previous one left. The identity check at the end needs this copy to refer to
      // the session's own records.
      const doc::Drawing before = f.drawing();
      doc::Drawing want = before;
      const std::vector<Handle> named = transformed_one_by_one(want, k.handles, m);
      // Starts from the same coordinates and applies the same matrix as the loop did on `want`, so
      // the results are compared exactly, without a tolerance.
      auto got = commands::modify::transform_entities(f.s, k.handles, m, /*copy=*/false);
      ASSERT_TRUE(got.has_value()) << got.error().display();
      EXPECT_EQ(*got, named);
      expect_same_records(*f.drawing().model, *want.model);
      expect_same_records(f.drawing().layout("Layout1")->entities, want.layout("Layout1")->entities);
      // False for the identity and also when no target could be moved, as with only missing
      // handles or an empty list.
      const bool changed = !named.empty() && m != geom::Mat3::identity();
      // Objects nothing changed stay the very records they were.
      if (!changed) {
        // Compares the references themselves: a record replaced by an equal one would pass the
        // checks above but fail here.
        EXPECT_EQ(records(*f.drawing().model), records(*before.model));
      }
    }
  }
}

TEST(ModifyScripted, TransformsNeedADrawing) {
  // A session in which no drawing has been opened. The parameters below are well formed, so the
  // missing drawing is the only reason left to refuse.
  Session s;
  const Handle h{0x100};
  EXPECT_EQ(commands::modify::transform_entities(s, std::span(&h, 1), geom::Mat3::translate(1, 0), false).error(),
            EngineError::no_document());
  EXPECT_EQ(commands::modify::erase(s, std::span(&h, 1)).error(), EngineError::no_document());
  EXPECT_EQ(commands::modify::run_move(s, *parse_json(R"({"handles": ["100"], "delta": [1, 0]})")).error(),
            EngineError::no_document());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
