// Views and zoom: the current view through paper-space viewports, the zoom
// history, wheel and real-time zoom, the limits and extents zooms, and the
// tiled viewports of the Model tab.
#include "engine/view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "base/json.hpp"
#include "doc/hatch.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "engine/space_extents.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using geom::Vec2;

constexpr std::string_view kDragPrompt = "Drag up to zoom in or down to zoom out; press Esc or Enter to exit";

// Real-time zoom's prompt until Enter.
class DragM : public Interactive {
 public:
  std::string name() const override { return "ZOOM"; }
  Prompt prompt(const Session&) const override {
    Accept a;
    a.enter = true;
    a.text = true;
    return Prompt::ask(std::string(kDragPrompt), a);
  }
  std::expected<Step, EngineError> input(Session&, Input in) override {
    if (const auto* t = in.as<Input::Text>()) texts.push_back(t->text);
    return in.is<Input::Enter>() ? Step::Done : Step::Continue;
  }
  static inline std::vector<std::string> texts;
};

// Asks for a tile as the viewport-joining prompt does.
class JoinM : public DragM {
 public:
  Prompt prompt(const Session&) const override {
    Accept a;
    a.text = true;
    a.enter = true;
    return Prompt::ask("Select dominant viewport", a);
  }
};

template <class M>
std::expected<std::unique_ptr<Interactive>, EngineError> make(const Session&) {
  return std::make_unique<M>();
}

std::expected<JsonValue, EngineError> run_none(Session&, const JsonValue&) { return JsonValue(nullptr); }

CommandSpec row(std::string_view id, CommandSpec::Factory f) {
  return CommandSpec{.shortcut = {},
                     .id = id,
                     .label = "Zoom",
                     .menu = {},
                     .aliases = {},
                     .params = "{}",
                     .factory = f,
                     .available = commands::has_doc,
                     .run = run_none,
                     .modifies = false,
                     .transparent = true};
}

const std::vector<CommandSpec>& rows() {
  static const std::vector<CommandSpec> r = {row("zoom", make<DragM>), row("vports", make<JoinM>),
                                             row("zoomlike", make<JoinM>)};
  return r;
}

void expect_view(const View& v, Vec2 c, double h, double tol = 1e-9) {
  EXPECT_NEAR(v.center.x, c.x, tol);
  EXPECT_NEAR(v.center.y, c.y, tol);
  EXPECT_NEAR(v.height, h, tol);
}

class ViewTest : public ::testing::Test {
 protected:
  ViewTest() : s(commands::Registry{rows()}) { s.new_drawing(false); }
  DocState& doc() { return s.documents[s.active]; }

  // A viewport on Layout1's sheet at (5, 5), 4 × 2, showing model height 20
  // around (100, 50); Layout1 is shown and model space edited through it.
  doc::Handle enter_viewport(bool locked) {
    doc::Viewport vp;
    vp.center = {5, 5, 0};
    vp.width = 4;
    vp.height = 2;
    vp.view_center = {100, 50};
    vp.view_height = 20;
    vp.id = 2;
    vp.locked = locked;
    auto h = (*s.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, doc::EntityKind(vp));
    EXPECT_TRUE(h.has_value());
    doc().saved = doc().drawing;
    doc().layout = "Layout1";
    doc().active_vp = *h;
    doc().store_view(doc::Space::paper("Layout1"), View{{5, 5}, 8});
    return *h;
  }

  const doc::Viewport& viewport(doc::Handle h) {
    return *s.drawing()->layout("Layout1")->entities.get(h)->kind.get_if<doc::Viewport>();
  }

  Session s;
};

TEST_F(ViewTest, SpaceWithoutStoredViewShowsTheDefaultView) {
  doc().views.clear();
  expect_view(doc().view(), {6, 4.5}, 10);
  doc().layout = "Layout2";
  expect_view(doc().view(), {6, 4.5}, 10);
}

TEST_F(ViewTest, HistoryRecordsChangesOnlyAndKeepsTheLastFifty) {
  const View start = doc().view();
  doc().set_view(start);
  EXPECT_TRUE(doc().zoom_history.empty());
  for (int i = 1; i <= 51; ++i) doc().set_view(View{{static_cast<double>(i), 0}, 10});
  ASSERT_EQ(doc().zoom_history.size(), DocState::kMaxZoomHistory);
  // The first entry (the start view) fell out; the oldest kept is view 1.
  expect_view(doc().zoom_history.front(), {1, 0}, 10);
  expect_view(doc().zoom_history.back(), {50, 0}, 10);
  expect_view(doc().view(), {51, 0}, 10);
}

TEST_F(ViewTest, SettersIgnoreViewsThatCannotBeShown) {
  const double inf = std::numeric_limits<double>::infinity();
  const View before = doc().view();
  for (const View& bad : {View{{inf, 0}, 1}, View{{0, std::nan("")}, 1}, View{{0, 0}, 0}, View{{0, 0}, 1e-13},
                          View{{0, 0}, inf}, View{{0, 0}, -5}}) {
    doc().set_view(bad);
    doc().set_view_quiet(bad);
    doc().set_zoom_frame(bad);
  }
  EXPECT_EQ(doc().view(), before);
  EXPECT_TRUE(doc().zoom_history.empty());
}

TEST_F(ViewTest, ZoomAboutAPoint) {
  struct Case {
    double factor;
    Vec2 at;
    Vec2 center;
    double height;
  };
  // From centre (6, 4.5), height 10.
  const Case cases[] = {
      {2, {6, 4.5}, {6, 4.5}, 5},         // about the centre: height halves, centre stays
      {2, {0, 0}, {3, 2.25}, 5},          // the corner stays where it was on screen
      {0.5, {0, 0}, {12, 9}, 20},         // zooming out moves away from it
      {1e30, {6, 4.5}, {6, 4.5}, 1e-9},   // heights never go below 1e-9
      {1e-30, {6, 4.5}, {6, 4.5}, 1e12},  // nor above 1e12
      {0, {0, 0}, {6, 4.5}, 10},          // factors that are not positive and finite are ignored
      {-2, {0, 0}, {6, 4.5}, 10},        {std::nan(""), {0, 0}, {6, 4.5}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    doc().store_view(View{{6, 4.5}, 10});
    ASSERT_TRUE(s.zoom_about(c.factor, c.at.x, c.at.y));
    expect_view(doc().view(), c.center, c.height, 1e-9 * std::max(1.0, c.height));
  }
  EXPECT_TRUE(doc().zoom_history.empty());
}

TEST_F(ViewTest, ZoomWithoutDocumentFails) {
  Session empty(commands::Registry{rows()});
  EXPECT_EQ(empty.zoom_about(2, 0, 0).error(), EngineError::no_document());
  EXPECT_EQ(empty.zoom_extents().error(), EngineError::no_document());
  EXPECT_EQ(empty.zoom_limits().error(), EngineError::no_document());
  EXPECT_EQ(empty.activate_tile(0).error(), EngineError::no_document());
  EXPECT_DOUBLE_EQ(empty.pixel_size(), 10.0 / 800);
}

TEST_F(ViewTest, ViewThroughAViewportIsTheCanvasSeenAtTheViewportScale) {
  enter_viewport(/*locked=*/false);
  // Scale 10 model units per sheet unit: the sheet view (5, 5) height 8 is
  // the model view at the viewport's centre, 80 high.
  expect_view(doc().view(), {100, 50}, 80);
  EXPECT_EQ(doc().edit_space(), "Layout1");
  EXPECT_TRUE(s.space().is_model());
}

TEST_F(ViewTest, ZoomThroughUnlockedViewportChangesTheViewportAndRaisesTheRevision) {
  const doc::Handle h = enter_viewport(/*locked=*/false);
  const std::uint64_t rev = doc().revision;
  ASSERT_TRUE(s.zoom_about(2, 100, 50));
  expect_view(doc().view(), {100, 50}, 40);
  EXPECT_NEAR(viewport(h).view_height, 10, 1e-12);
  EXPECT_TRUE(doc().modified());
  // A canvas that caches the sheet by revision must see the new picture.
  EXPECT_GT(doc().revision, rev);
  // The paper view stays.
  expect_view(*doc().stored_view(doc::Space::paper("Layout1")), {5, 5}, 8);
}

TEST_F(ViewTest, PanThroughViewportRaisesTheRevision) {
  const doc::Handle h = enter_viewport(/*locked=*/false);
  const std::uint64_t rev = doc().revision;
  doc().set_view(View{{130, 50}, 80});
  EXPECT_NEAR(viewport(h).view_center.x, 130, 1e-9);
  EXPECT_GT(doc().revision, rev);
  ASSERT_EQ(doc().zoom_history.size(), 1u);
  expect_view(doc().zoom_history[0], {100, 50}, 80);
}

TEST_F(ViewTest, ZoomThroughLockedViewportMovesThePaperView) {
  const doc::Handle h = enter_viewport(/*locked=*/true);
  const SharedDrawing before = doc().drawing;
  const std::uint64_t rev = doc().revision;
  ASSERT_TRUE(s.zoom_about(2, 100, 50));
  EXPECT_EQ(doc().drawing, before);
  EXPECT_FALSE(doc().modified());
  EXPECT_DOUBLE_EQ(viewport(h).view_height, 20);
  expect_view(*doc().stored_view(doc::Space::paper("Layout1")), {5, 5}, 4);
  expect_view(doc().view(), {100, 50}, 40);
  // Only the paper view (the camera) moved: the sheet's list stays.
  EXPECT_EQ(doc().revision, rev);
}

TEST_F(ViewTest, StoringTheCurrentViewThroughAViewportKeepsItsView) {
  const doc::Handle h = enter_viewport(/*locked=*/false);
  doc().store_view(doc().view());
  EXPECT_NEAR(viewport(h).view_center.x, 100, 1e-9);
  EXPECT_NEAR(viewport(h).view_center.y, 50, 1e-9);
  EXPECT_NEAR(viewport(h).view_height, 20, 1e-9);
}

TEST_F(ViewTest, ZoomFrameOfUnlockedViewportIsItsOwnView) {
  const doc::Handle h = enter_viewport(/*locked=*/false);
  expect_view(doc().zoom_frame(), {100, 50}, 20);
  EXPECT_DOUBLE_EQ(doc().zoom_aspect(1.5), 2.0);
  ASSERT_TRUE(doc().zoom_viewport());
  // A window zoom on the viewport: its view becomes the window, with history.
  doc().set_zoom_frame(View{{110, 60}, 5});
  EXPECT_NEAR(viewport(h).view_center.x, 110, 1e-9);
  EXPECT_NEAR(viewport(h).view_center.y, 60, 1e-9);
  EXPECT_NEAR(viewport(h).view_height, 5, 1e-9);
  EXPECT_EQ(doc().zoom_history.size(), 1u);

  enter_viewport(/*locked=*/true);
  expect_view(doc().zoom_frame(), doc().view().center, doc().view().height);
  EXPECT_DOUBLE_EQ(doc().zoom_aspect(1.5), 1.5);
  EXPECT_FALSE(doc().zoom_viewport());
}

TEST_F(ViewTest, ZoomExtents) {
  struct Case {
    const char* name;
    std::vector<doc::Line> lines;
    std::optional<geom::Vec3> limmax;
    Vec2 center;
    double height;
  };
  const Case cases[] = {
      // No entities, no limits in the header: (0, 0) to (12, 9).
      {"empty", {}, std::nullopt, {6, 4.5}, 9.45},
      {"empty with limits", {}, geom::Vec3{40, 10, 0}, {20, 5}, 40 / 1.5 * 1.05},
      {"wide", {doc::Line{{0, 0, 0}, {100, 10, 0}}}, std::nullopt, {50, 5}, 100 / 1.5 * 1.05},
      {"tall", {doc::Line{{0, 0, 0}, {1, 30, 0}}}, std::nullopt, {0.5, 15}, 31.5},
      {"point", {doc::Line{{2, 3, 0}, {2, 3, 0}}}, std::nullopt, {2, 3}, 1.05e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc::Drawing d = doc::Drawing::bare();
    if (c.limmax) d.header.mut().set("LIMMAX", doc::HVal::from_point(*c.limmax));
    for (const doc::Line& l : c.lines) ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, l));
    s.open_drawing(std::move(d), "t", std::nullopt);
    ASSERT_TRUE(s.zoom_extents());
    expect_view(doc().view(), c.center, c.height, 1e-9 * c.height);
    // The previous view is kept for ZOOM Previous.
    EXPECT_EQ(doc().zoom_history.size(), 1u);
  }
}

// The extents found when a drawing is opened are kept for the zoom that
// follows, and only for the drawing version they were found in: each kind of
// change between two zooms must be seen.
TEST_F(ViewTest, ZoomExtentsSeesEveryChangeSinceTheLastOne) {
  doc::Drawing d = doc::Drawing::bare();
  ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, doc::Line{{0, 0, 0}, {100, 10, 0}}));
  s.open_drawing(std::move(d), "t", std::nullopt);
  ASSERT_TRUE(s.zoom_extents());
  expect_view(doc().view(), {50, 5}, 100 / 1.5 * 1.05);

  // A command's edit (a new drawing version).
  ASSERT_TRUE(s.add_entity(doc::Line{{0, 0, 0}, {1000, 10, 0}}));
  ASSERT_TRUE(s.zoom_extents());
  expect_view(doc().view(), {500, 5}, 1000 / 1.5 * 1.05, 1e-9);

  // A write in place (the drawing held by nothing else).
  doc().undo.clear();
  doc().saved.reset();
  const doc::Drawing* before = s.drawing();
  ASSERT_TRUE((*s.doc_mut())->add(doc::Space::model(), doc::Common{}, doc::Line{{0, 0, 0}, {0, 3000, 0}}));
  ASSERT_EQ(s.drawing(), before);
  ASSERT_TRUE(s.zoom_extents());
  expect_view(doc().view(), {500, 1500}, 3000 * 1.05, 1e-9);

  // Another space of the same version, and another document.
  doc().layout = "Layout1";
  ASSERT_TRUE(s.zoom_extents());
  expect_view(doc().view(), {11.0 / 2, 8.5 / 2}, 8.5 * 1.05);
  doc().layout.reset();
  doc::Drawing other = doc::Drawing::bare();
  ASSERT_TRUE(other.add(doc::Space::model(), doc::Common{}, doc::Line{{-20, 0, 0}, {-10, 1, 0}}));
  s.open_drawing(std::move(other), "u", std::nullopt);
  ASSERT_TRUE(s.zoom_extents());
  expect_view(doc().view(), {-15, 0.5}, 10 / 1.5 * 1.05, 1e-9);
}

// REGEN raises the revision of a drawing it leaves as it was: the extents
// worked out before still stand (the canvas asks for them to learn whether
// its view holds the whole drawing), and the next write forgets them.
TEST_F(ViewTest, ExtentsWorkedOutOutliveARegenButNotAnEdit) {
  doc::Drawing d = doc::Drawing::bare();
  ASSERT_TRUE(d.add(doc::Space::model(), doc::Common{}, doc::Line{{0, 0, 0}, {100, 10, 0}}));
  s.open_drawing(std::move(d), "t", std::nullopt);
  const geom::Bounds2 box = space_extents(doc(), doc::Space::model());
  const std::uint64_t revision = doc().revision;
  s.touch();  // what REGEN does
  ASSERT_GT(doc().revision, revision);
  const auto known = known_space_extents(doc(), doc::Space::model());
  ASSERT_TRUE(known.has_value());
  EXPECT_EQ(known->min, box.min);
  EXPECT_EQ(known->max, box.max);
  ASSERT_TRUE(s.doc_mut());
  EXPECT_FALSE(known_space_extents(doc(), doc::Space::model()).has_value());
}

// On a sheet, ZOOM Extents leaves out the layout's first viewport: it is the
// sheet's own view, never drawn, and often far larger than what is.
TEST_F(ViewTest, ZoomExtentsOfASheetLeavesOutItsOwnView) {
  doc::Drawing d = doc::Drawing::bare();
  doc::Viewport sheet;
  sheet.center = {-500, -500, 0};
  sheet.width = 2000;
  sheet.height = 1500;
  sheet.id = 1;
  ASSERT_TRUE(d.add(doc::Space::paper("Layout1"), doc::Common{}, doc::EntityKind(sheet)));
  ASSERT_TRUE(d.add(doc::Space::paper("Layout1"), doc::Common{}, doc::Line{{1, 1, 0}, {3, 2, 0}}));
  s.open_drawing(std::move(d), "t", std::nullopt);
  doc().layout = "Layout1";
  ASSERT_TRUE(s.zoom_extents());
  expect_view(doc().view(), {2, 1.5}, 2 / 1.5 * 1.05);
}

TEST_F(ViewTest, ZoomExtentsThroughAViewportFitsTheViewport) {
  const doc::Handle h = enter_viewport(/*locked=*/false);
  ASSERT_TRUE(s.add_entity(doc::Line{{0, 0, 0}, {100, 10, 0}}));
  ASSERT_TRUE(s.zoom_extents());
  // The viewport's aspect (4 × 2), not the canvas's, decides the height.
  EXPECT_NEAR(viewport(h).view_center.x, 50, 1e-9);
  EXPECT_NEAR(viewport(h).view_center.y, 5, 1e-9);
  EXPECT_NEAR(viewport(h).view_height, 52.5, 1e-9);
  EXPECT_EQ(doc().zoom_history.size(), 1u);
}

TEST_F(ViewTest, ZoomExtentsOfAnEmptySheetShowsThePaper) {
  doc().layout = "Layout1";
  ASSERT_TRUE(s.zoom_extents());
  expect_view(doc().view(), {11.0 / 2, 8.5 / 2}, 8.5 * 1.05);
}

TEST_F(ViewTest, ZoomExtentsOfAMillionEntities) {
  doc::Drawing d = doc::Drawing::bare();
  doc::EntityStore& model = d.model.mut();
  for (int i = 0; i < 1'000'000; ++i) {
    const double x = static_cast<double>(i % 1000);
    const double y = static_cast<double>(i / 1000);
    model.push(doc::Entity{doc::Line{{x, y, 0}, {x + 0.5, y + 2, 0}}, doc::Common{}, *d.take_handle()});
  }
  s.open_drawing(std::move(d), "big", std::nullopt);
  ASSERT_TRUE(s.zoom_extents());
  // Extents (0, 0) to (999.5, 1001) on a 1.5 aspect canvas.
  expect_view(doc().view(), {499.75, 500.5}, 1001 * 1.05, 1e-9);
}

TEST_F(ViewTest, ZoomLimitsOfALayoutAreItsSheet) {
  doc().layout = "Layout1";
  // The default page setup: ANSI A in landscape, in inches.
  const auto box = s.zoom_limits();
  ASSERT_TRUE(box);
  EXPECT_DOUBLE_EQ(box->max.x, 279.4 / 25.4);
  EXPECT_DOUBLE_EQ(box->max.y, 215.9 / 25.4);
  (*s.doc_mut())->header.mut().set("MEASUREMENT", doc::HVal::from_int(1));
  EXPECT_DOUBLE_EQ(s.zoom_limits()->max.x, 279.4);
}

TEST_F(ViewTest, RealtimeZoomFollowsTheDrag) {
  // Not active without the real-time zoom prompt.
  ASSERT_TRUE(s.realtime_zoom(-400));
  expect_view(doc().view(), {6, 4.5}, 10);

  ASSERT_TRUE(s.cmdline("zoom"));
  ASSERT_TRUE(s.realtime_zoom_active());
  const std::uint64_t rev = doc().revision;
  ASSERT_TRUE(s.realtime_zoom(-400));  // up by half of 800 pixels
  expect_view(doc().view(), {6, 4.5}, 5);
  ASSERT_TRUE(s.realtime_zoom(400));
  expect_view(doc().view(), {6, 4.5}, 10);
  ASSERT_TRUE(s.realtime_zoom(std::nan("")));
  expect_view(doc().view(), {6, 4.5}, 10);
  EXPECT_EQ(doc().revision, rev);
  EXPECT_TRUE(doc().zoom_history.empty());
}

TEST_F(ViewTest, PixelSizeFollowsViewAndCanvas) {
  EXPECT_DOUBLE_EQ(s.pixel_size(), 10.0 / 800);
  s.canvas_height = 0;
  EXPECT_DOUBLE_EQ(s.pixel_size(), 10.0);
}

TEST_F(ViewTest, ViewJsonForm) {
  EXPECT_EQ(to_json(view_json(View{{1.5, -2}, 10})), R"({"center":[1.5,-2.0],"height":10.0})");
  EXPECT_EQ(to_json(view_json(View{{std::nan(""), 0}, 1})), R"({"center":[null,0.0],"height":1.0})");
}

// [SECTION] Tiles

class TileTest : public ViewTest {
 protected:
  // Left and right halves of the canvas.
  void tile_two() {
    doc::VportConfig c;
    c.name = "*ACTIVE";
    c.tiles = {doc::VportTile{{0, 0}, {0.5, 1}, {1, 1}, 5, 0}, doc::VportTile{{0.5, 0}, {1, 1}, {20, 20}, 8, 0}};
    (*s.doc_mut())->vport_configs.mut().push_back(c);
  }
};

TEST_F(TileTest, NoTilesWithoutAnActiveConfigurationOfTwo) {
  EXPECT_TRUE(s.model_tiles().empty());
  EXPECT_EQ(s.activate_tile(0).error(), EngineError::message("No such viewport."));
  doc::VportConfig one{"*Active", {doc::VportTile{{0, 0}, {1, 1}, {1, 1}, 5, 0}}};
  (*s.doc_mut())->vport_configs.mut().push_back(one);
  EXPECT_TRUE(s.model_tiles().empty());
  EXPECT_EQ(s.activate_tile(0).error(), EngineError::message("No such viewport."));
}

TEST_F(TileTest, ActivatingATileSwapsViews) {
  tile_two();
  auto tiles = s.model_tiles();
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_TRUE(tiles[0].active);
  EXPECT_EQ(tiles[0].center, (Vec2{6, 4.5}));  // the current tile shows the model view
  EXPECT_EQ(tiles[1].center, (Vec2{20, 20}));

  const std::uint64_t rev = doc().revision;
  ASSERT_TRUE(s.activate_tile(1));
  EXPECT_EQ(doc().revision, rev);  // the tiles share one list: a camera change
  expect_view(doc().view(), {20, 20}, 8);
  tiles = s.model_tiles();
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_FALSE(tiles[0].active);
  EXPECT_TRUE(tiles[1].active);
  EXPECT_EQ(tiles[0].center, (Vec2{6, 4.5}));  // remembered from when it was current
  EXPECT_DOUBLE_EQ(tiles[0].height, 10);

  // Activating the active tile changes nothing.
  ASSERT_TRUE(s.activate_tile(1));
  EXPECT_EQ(doc().revision, rev);
  EXPECT_EQ(s.activate_tile(2).error(), EngineError::message("No such viewport."));

  // Not on a layout tab.
  doc().layout = "Layout1";
  EXPECT_TRUE(s.model_tiles().empty());
}

TEST_F(TileTest, ClickOnATileAnswersAViewportPrompt) {
  tile_two();
  DragM::texts.clear();
  ASSERT_TRUE(s.cmdline("vports"));
  ASSERT_TRUE(s.click_tile(1));
  EXPECT_EQ(DragM::texts, std::vector<std::string>{"2"});
  EXPECT_TRUE(s.model_tiles()[0].active);
  s.cancel();
  ASSERT_TRUE(s.click_tile(1));
  EXPECT_TRUE(s.model_tiles()[1].active);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
