// Draw order: front, back, above and under in the current space, the
// annotation and hatch commands, the parameter errors and DRAWORDER's
// option prompt; one undo step per change.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "commands/draworder/draworder.hpp"
#include "doc/dimension.hpp"
#include "doc/hatch.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;

// Sets up drawings with a known draw order, runs the ordering commands and compares the sequence
// of handles in the model afterwards. Seven adds lines numbered 0 to 6 from back to front and
// keeps their handles, so params() can build a call from those numbers and order() can turn the
// result back into them. The tests cover scripted calls, refusals, the text and hatch commands,
// and prompts answered one at a time.
struct Seven {
  Session s;
  std::vector<Handle> h;
  Seven() {
    (void)s.new_drawing(false);
    for (int i = 0; i < 7; ++i) {
      h.push_back(*s.add_entity(doc::Line{{0, double(i), 0}, {1, double(i), 0}}));
    }
  }
  // The positions (in the original numbering) in draw order now.
  std::vector<int> order() {
    std::vector<int> out;
    for (const Handle x : s.drawing()->model->handles()) {
      // A handle that is not among the seven comes out as 7, so a stray entity shows up in the
      // comparison.
      out.push_back(int(std::find(h.begin(), h.end(), x) - h.begin()));
    }
    return out;
  }
  // A null order leaves that key out, for commands that carry the ordering in their id. An empty
  // refs list leaves out "reference", so the call lacks the parameter instead of holding an empty
  // list.
  JsonValue params(std::vector<int> objs, std::vector<int> refs, const char* order) {
    JsonArray a, r;
    for (int i : objs) a.emplace_back(h[i].hex());
    for (int i : refs) r.emplace_back(h[i].hex());
    JsonObject o{{"handles", JsonValue(std::move(a))}};
    if (order) o.set("order", order);
    if (!refs.empty()) o.set("reference", JsonValue(std::move(r)));
    return JsonValue(std::move(o));
  }
};

TEST(DrawOrder, Table) {
  struct Case {
    const char* order;
    std::vector<int> objs;
    std::vector<int> refs;
    std::vector<int> expect;
    std::size_t moved;
  };
  // Moved objects keep their order among themselves, whatever order they are named in: front with
  // {5, 2} ends in 2, 5. Above places them right after the frontmost reference, so 0 and 6 land
  // behind 5 but in front of 4. Under places them right before the rearmost reference, 1. The
  // order word may have spaces and capitals.
  for (const Case& c : {
           Case{"front", {5, 2}, {}, {0, 1, 3, 4, 6, 2, 5}, 2},
           Case{"back", {2, 5}, {}, {2, 5, 0, 1, 3, 4, 6}, 2},
           Case{"above", {0, 6}, {1, 4}, {1, 2, 3, 4, 0, 6, 5}, 2},
           Case{"under", {0, 6}, {1, 4}, {0, 6, 1, 2, 3, 4, 5}, 2},
           Case{" BACK ", {3, 3}, {}, {3, 0, 1, 2, 4, 5, 6}, 1},
           Case{"front", {5, 6}, {}, {0, 1, 2, 3, 4, 5, 6}, 2},
           Case{"back", {1, 0}, {}, {0, 1, 2, 3, 4, 5, 6}, 2},
           Case{"above", {5, 6}, {4, 2}, {0, 1, 2, 3, 4, 5, 6}, 2},
           Case{"under", {0}, {1, 3}, {0, 1, 2, 3, 4, 5, 6}, 1},
       }) {
    SCOPED_TRACE(c.order);
    Seven f;
    // Taken after the setup, so steps left by adding the lines do not count.
    const std::size_t steps = f.s.state()->undo.size();
    auto r = f.s.execute("draworder", f.params(c.objs, c.refs, c.order));
    ASSERT_TRUE(r) << r.error().display();
    // This counts the distinct objects named, not those that changed place: front with {5, 6}
    // reports 2 although nothing moves, and {3, 3} reports 1.
    EXPECT_EQ(*r->find("moved")->as_u64(), c.moved);
    EXPECT_EQ(f.order(), c.expect);
    // A step only when the order changed.
    const bool changed = c.expect != std::vector<int>{0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(f.s.state()->undo.size(), steps + (changed ? 1 : 0));
  }
}

TEST(DrawOrder, Refusals) {
  Seven f;
  // An unexpected success becomes the text "accepted", so it fails the comparison with a readable
  // message.
  const auto err = [&](const char* id, const JsonValue& p) {
    auto r = f.s.execute(id, p);
    return r ? std::string("accepted") : r.error().display();
  };
  EXPECT_EQ(err("draworder", f.params({0}, {0}, "above")),
            "no reference objects");
  EXPECT_EQ(err("draworder", f.params({0}, {}, "under")),
            "invalid parameters for `draworder`: `reference` (object handles) is required");
  EXPECT_EQ(err("draworder.above", f.params({0}, {}, nullptr)),
            "invalid parameters for `draworder.above`: `reference` (object handles) is required");
  EXPECT_EQ(err("draworder", JsonValue(JsonObject{{"order", 3}})),
            "invalid parameters for `draworder`: `order` must be \"front\", \"back\", \"above\" or \"under\", got 3");
  EXPECT_EQ(err("texttofront", JsonValue(JsonObject{{"objects", " "}})),
            "invalid parameters for `texttofront`: `objects` must be \"text\", \"dimensions\", \"leaders\" or \"all\", "
            "got \" \"");
  EXPECT_EQ(f.order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  // A layout the drawing lacks: nothing moves, before the reference check.
  f.s.documents[f.s.active].layout = "Nowhere";
  // The same call was refused at the top of this test; with the unknown layout it succeeds and
  // reports 0 moved.
  auto r = f.s.execute("draworder", f.params({0}, {0}, "above"));
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(*r->find("moved")->as_u64(), 0u);
}

TEST(DrawOrder, AnnotationsAndHatches) {
  Session s;
  (void)s.new_drawing(false);
  // The dimension starts at the very back and the hatch at the front, so both commands below have
  // a real move to make.
  const Handle dim = *s.add_entity(doc::EntityKind(doc::Dimension{}));
  const Handle text = *s.add_entity(doc::EntityKind(doc::Text{}));
  const Handle line = *s.add_entity(doc::Line{});
  const Handle hatch = *s.add_entity(doc::EntityKind(doc::Hatch{}));
  // Only the dimension moves, from first to last; the text stays where it was because "objects"
  // limits the call.
  auto r = s.execute("texttofront", JsonValue(JsonObject{{"objects", "dimensions"}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r->find("message")->as_string(), "1 object(s) brought to front.");
  EXPECT_EQ(s.drawing()->model->handles(), (std::vector<Handle>{text, line, hatch, dim}));
  auto h = s.execute("hatchtoback", JsonValue(nullptr));
  ASSERT_TRUE(h);
  EXPECT_EQ(*h->find("message")->as_string(), "1 hatch object(s) sent to back.");
  EXPECT_EQ(s.drawing()->model->handles(), (std::vector<Handle>{hatch, text, line, dim}));
  ASSERT_TRUE(s.cmdline("texttofront"));
  // The unknown word is reported but does not end the command, so "t" then answers the same prompt
  // and means text.
  ASSERT_TRUE(s.input(Input::text("x")));
  EXPECT_EQ(s.history.back(), "Invalid option keyword.");
  ASSERT_TRUE(s.input(Input::text("t")));
  EXPECT_EQ(s.history.back(), "1 object(s) brought to front.");
  EXPECT_EQ(s.drawing()->model->handles().back(), text);
}

TEST(DrawOrder, InteractiveAboveAsksForReferences) {
  Seven f;
  // The object is selected before the command starts, so the first prompt is already the ordering
  // option.
  f.s.set_selection({f.h[0]});
  ASSERT_TRUE(f.s.start("draworder"));
  EXPECT_EQ(f.s.current_prompt()->text, "Enter object ordering option");
  ASSERT_TRUE(f.s.input(Input::text("a")));
  EXPECT_EQ(f.s.current_prompt()->text, "Select reference objects");
  // The selection alone does not finish the step; the Enter after it closes the reference set and
  // makes the change.
  ASSERT_TRUE(f.s.input(Input::selection({f.h[3]})));
  ASSERT_TRUE(f.s.input(Input::enter()));
  EXPECT_FALSE(f.s.running);
  EXPECT_EQ(f.order(), (std::vector<int>{1, 2, 3, 0, 4, 5, 6}));
  // The selection made beforehand is cleared once the command ends.
  EXPECT_TRUE(f.s.selection().empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
