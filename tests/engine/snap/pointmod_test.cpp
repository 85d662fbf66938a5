// Point modifiers as a user types them at a point prompt: snap overrides,
// from, mid between two points, axis filters, angle locks, tracking; their
// sub-prompts and limits; and the snap candidate list.
#include "engine/snap/pointmod.hpp"

#include <gtest/gtest.h>

#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;

// Records every point it is given; the base point of its prompt is the
// origin once `based` is set.
class PointsM : public Interactive {
 public:
  std::string name() const override { return "POINTS"; }
  Prompt prompt(const Session&) const override {
    Accept a;
    a.point = true;
    a.enter = true;
    Prompt p = Prompt::ask("Specify point", a).kw({"Close"});
    if (based) p.base = Vec2{0, 0};
    return p;
  }
  std::expected<Step, EngineError> input(Session&, Input in) override {
    if (in.is<Input::Enter>()) return Step::Done;
    if (const auto* p = in.as<Input::Point>()) got.push_back(p->p);
    if (const auto* k = in.as<Input::Picked>()) got.push_back(k->hit.point);
    return Step::Continue;
  }
  static inline std::vector<Vec2> got;
  static inline bool based = false;
};

std::expected<std::unique_ptr<Interactive>, EngineError> make_points(const Session&) {
  return std::make_unique<PointsM>();
}

const std::vector<CommandSpec>& rows() {
  static const std::vector<CommandSpec> r = {CommandSpec{
      .shortcut = {}, .id = "points", .label = "Points", .menu = {}, .aliases = {}, .params = "{}",
      .factory = make_points, .available = commands::has_doc, .run = nullptr, .modifies = false, .transparent = false}};
  return r;
}

struct Fixture {
  Session s{commands::Registry{rows()}};
  explicit Fixture(bool based = false) {
    PointsM::got.clear();
    PointsM::based = based;
    s.new_drawing(false);
    (void)s.add_entity(doc::Line{{0, 0, 0}, {10, 0, 0}});
    EXPECT_TRUE(s.cmdline("points"));
  }
  // Types one word at the prompt (a space would be an Enter).
  void type(std::string_view w) { ASSERT_TRUE(s.typed(w)); }
  std::string prompt() const { return s.current_prompt()->display(); }
};

TEST(PointModifiers, Words) {
  const std::pair<const char*, std::optional<std::uint32_t>> snaps[] = {
      {"ENDP", 1}, {"_end", 1}, {"'endpoint", 1}, {"en", std::nullopt}, {"endpoints", std::nullopt},
      {"cen", 4},  {"centre", 4}, {"appint", 2048}, {"app", 2048}, {"none", 0}, {"non", 0}, {"per", 128},
  };
  for (const auto& [word, mask] : snaps) EXPECT_EQ(pointmod::parse_snap(word), mask) << word;
  const std::pair<const char*, bool> filters[] = {{".x", true}, {".Y", true}, {".xz", true}, {".yz", true},
                                                  {".xyz", false}, {".yx", false}, {" .x", false}};
  for (const auto& [word, ok] : filters) EXPECT_EQ(pointmod::Axes::parse(word).has_value(), ok) << word;
  EXPECT_EQ(pointmod::Axes::parse(".xy")->name(), ".XY");
  EXPECT_EQ(pointmod::Axes::parse(".x")->letters(false), "YZ");
  EXPECT_EQ(pointmod::snap_name(3), "None");
  EXPECT_EQ(pointmod::snap_name(2), "Midpoint");
}

TEST(PointModifiers, FromMidAndFilters) {
  {
    Fixture f;
    f.type("from");
    EXPECT_EQ(f.prompt(), "Base point:");
    ASSERT_TRUE(f.s.input(Input::point({10, 10})));
    EXPECT_EQ(f.prompt(), "<Offset>:");
    f.type("@5,0");
    EXPECT_EQ(PointsM::got, std::vector<Vec2>{Vec2(15, 10)});
    EXPECT_EQ(f.prompt(), "Specify point or [Close]:");
  }
  for (const char* word : {"m2p", "mtp"}) {
    Fixture f;
    f.type(word);
    EXPECT_EQ(f.prompt(), "First point of mid:");
    f.type("0,0");
    EXPECT_EQ(f.prompt(), "Second point of mid:");
    f.type("4,2");
    EXPECT_EQ(PointsM::got, std::vector<Vec2>{Vec2(2, 1)}) << word;
  }
  {
    Fixture f;
    f.type(".x");
    EXPECT_EQ(f.prompt(), ".X of:");
    f.type("3,7");
    EXPECT_EQ(f.prompt(), "(need YZ):");
    f.type("9,9");
    EXPECT_EQ(PointsM::got, std::vector<Vec2>{Vec2(3, 9)});
  }
}

// Leading "'" and "_" are dropped before a modifier word is read, so a
// transparent-looking 'tk opens tracking rather than starting a command.
TEST(PointModifiers, PrefixedWordsOpenTheirSubPrompts) {
  const std::pair<const char*, const char*> cases[] = {
      {"tk", "First tracking point:"},   {"_tk", "First tracking point:"}, {"'tk", "First tracking point:"},
      {"'_tk", "First tracking point:"}, {"'from", "Base point:"},        {"'_m2p", "First point of mid:"},
      {"'track", "First tracking point:"},
  };
  for (const auto& [word, prompt] : cases) {
    Fixture f;
    const std::size_t lines = f.s.history.size();
    f.type(word);
    EXPECT_EQ(f.prompt(), prompt) << word;
    EXPECT_EQ(f.s.history.size(), lines) << word << ": " << f.s.history.back();
  }
  // A leading "'" that is no modifier still starts a command.
  Fixture f;
  const auto r = f.s.typed("'nosuch");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "unknown command `nosuch`");
}

TEST(PointModifiers, AngleLockAndTracking) {
  {
    Fixture f(/*based=*/true);
    f.type("<30");
    EXPECT_EQ(f.s.history.back(), "Angle Override: 30");
    f.type("2");
    ASSERT_EQ(PointsM::got.size(), 1u);
    EXPECT_NEAR(PointsM::got[0].x, 1.7320508, 1e-6);
    EXPECT_NEAR(PointsM::got[0].y, 1, 1e-12);
  }
  {
    Fixture f;
    f.type("tk");
    EXPECT_EQ(f.prompt(), "First tracking point:");
    f.type("0,0");
    EXPECT_EQ(f.prompt(), "Next point (Press ENTER to end tracking):");
    f.type("5,1");
    f.type("6,8");
    EXPECT_TRUE(PointsM::got.empty());
    ASSERT_TRUE(f.s.input(Input::enter()));
    EXPECT_EQ(PointsM::got, std::vector<Vec2>{Vec2(5, 8)});
  }
  {
    Fixture f;
    f.type("tt");
    EXPECT_EQ(f.prompt(), "Specify temporary OTRACK point:");
    f.type("3,3");
    EXPECT_EQ(f.s.tracker.acquired.size(), 1u);
    EXPECT_TRUE(PointsM::got.empty());
  }
}

TEST(PointModifiers, SnapOverrides) {
  Fixture f;
  f.type("end");
  EXPECT_EQ(f.prompt(), "Endpoint of:");
  f.type("mid");
  EXPECT_EQ(f.s.frames.size(), 1u);
  EXPECT_EQ(f.prompt(), "Midpoint of:");
  // The view is 10 units high on 800 pixels: an aperture of 10 pixels is
  // 0.125 units.
  f.type("5.1,0.05");
  EXPECT_EQ(PointsM::got, std::vector<Vec2>{Vec2(5, 0)});
  f.type("end");
  f.type("5,5");
  EXPECT_EQ(f.s.history.back(), "No Endpoint found for specified point.");
  EXPECT_TRUE(f.s.frames.empty());
  EXPECT_TRUE(f.s.running);
  // "from", then "end" on the base: the base is snapped, the offset follows.
  f.type("from");
  f.type("end");
  f.type("9.95,0.05");
  EXPECT_EQ(f.prompt(), "<Offset>:");
  f.type("@1,1");
  EXPECT_EQ(PointsM::got.back(), (Vec2{11, 1}));
}

TEST(PointModifiers, LimitsAndBadInput) {
  Fixture f;
  for (int i = 0; i < 32; ++i) f.type("from");
  EXPECT_EQ(f.s.frames.size(), 32u);
  f.type("m2p");
  EXPECT_EQ(f.s.history.back(), "Too many point modifiers.");
  EXPECT_EQ(f.s.frames.size(), 32u);
  ASSERT_TRUE(f.s.input(Input::keyword("Close")));
  EXPECT_EQ(f.s.history.back(), "Invalid point.");
  EXPECT_EQ(f.s.frames.size(), 32u);
  ASSERT_TRUE(f.s.input(Input::cancel()));
  EXPECT_TRUE(f.s.frames.empty());
  EXPECT_FALSE(f.s.running);
  // Esc drops pending modifiers too.
  ASSERT_TRUE(f.s.cmdline("points"));
  f.type("from");
  f.s.cancel();
  EXPECT_TRUE(f.s.frames.empty());
}

TEST(PointModifiers, TypedDistances) {
  Fixture f(/*based=*/true);
  f.s.cursor = {3, 4};
  f.type("10");
  f.s.settings.orthomode = true;
  f.type("10");
  // On a tracking path under the cursor, the distance runs along the path
  // from its anchor.
  snap::tracking::Path ray{{snap::tracking::PathShape::Ray{{1, 1}, {0, 1}}}, "Polar", {1, 1}, 0};
  f.s.tracker.current = snap::tracking::Track{{ray}, {1, 6}, std::nullopt};
  f.s.cursor = {1, 6};
  f.type("7");
  ASSERT_EQ(PointsM::got.size(), 3u);
  EXPECT_EQ(PointsM::got[0], (Vec2{6, 8}));
  EXPECT_EQ(PointsM::got[1], (Vec2{0, 10}));
  EXPECT_EQ(PointsM::got[2], (Vec2{1, 8}));
  // A canvas pick is delivered with its snap result.
  CursorSnap pick;
  pick.point = {2, 2};
  ASSERT_TRUE(f.s.input_snapped(pick));
  EXPECT_EQ(PointsM::got.back(), (Vec2{2, 2}));
}

TEST(PointModifiers, SnapCandidates) {
  doc::Drawing d = doc::Drawing::bare();
  (void)d.add(doc::Space::model(), doc::Common{}, doc::Line{{0, 0, 0}, {2, 0, 0}});
  const auto list = pointmod::snap_candidates(d, doc::Space::model(), kSnapEndpoint | kSnapMidpoint | kSnapNearest,
                                              std::nullopt, false, {0.3, 0.1}, 1.5);
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[0].label, "Endpoint");  // what a click takes
  EXPECT_EQ(list[0].point, (Vec2{0, 0}));
  EXPECT_EQ(list[1].label, "Nearest");   // then by distance
  EXPECT_EQ(list[2].label, "Midpoint");
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_FALSE(list[i].kind == list[0].kind && list[i].point == list[0].point);
  EXPECT_TRUE(pointmod::snap_candidates(d, doc::Space::model(), kSnapModeHatch, std::nullopt, false, {0, 0}, 1).empty());
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
