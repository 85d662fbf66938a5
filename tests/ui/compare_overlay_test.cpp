// The comparison overlay's decisions: when it shows, which handles it
// outlines, the area counter, the areas on screen and the zoom step that
// keys its cache.
#include "ui/canvas/compare_overlay.hpp"

#include <gtest/gtest.h>

#include "engine/session.hpp"

namespace kavrel::ui::canvas::compare_overlay {
namespace {
namespace KAVREL_UNITY_ID {

// Checks what the comparison overlay decides to show, using a session with one hand-made
// comparison and nothing drawn on screen. The builder opens a drawing first, because the
// comparison is tied to that drawing's uid. The tests then change the layout, viewport, active
// drawing or cursor and ask the overlay functions again.
engine::Session with_comparison() {
  engine::Session s;
  (void)s.new_drawing(false);
  engine::compare::Comparison c;
  c.doc_uid = s.state()->uid;
  c.added = {doc::Handle(1), doc::Handle(2)};
  c.removed = {doc::Handle(3)};
  c.changed = {{doc::Handle(4), doc::Handle(4)}};
  c.regions = {geom::Bounds2{{0, 0}, {10, 5}}, geom::Bounds2{{20, 20}, {30, 30}}};
  s.comparison = c;
  return s;
}

TEST(CompareOverlay, ShownOnlyForItsDocumentAndSpace) {
  engine::Session s = with_comparison();
  EXPECT_TRUE(visible(s));
  s.documents[s.active].layout = "Layout1";
  EXPECT_FALSE(visible(s));
  s.comparison->space = "Layout1";
  EXPECT_TRUE(visible(s));
  s.documents[s.active].active_vp = doc::Handle(9);
  EXPECT_FALSE(visible(s));
  s.documents[s.active].active_vp.reset();
  (void)s.new_drawing(false);
  EXPECT_FALSE(visible(s));
}

TEST(CompareOverlay, OutlinesChangedObjectsOnBothSides) {
  const engine::Session s = with_comparison();
  const auto [here, there] = outlined(s);
  // Added handles belong here and removed ones there; a changed pair gives one handle to each
  // side, so 4 is in both lists.
  EXPECT_EQ(here, (std::vector<doc::Handle>{doc::Handle(1), doc::Handle(2), doc::Handle(4)}));
  EXPECT_EQ(there, (std::vector<doc::Handle>{doc::Handle(3), doc::Handle(4)}));
}

TEST(CompareOverlay, CounterAndZoomStep) {
  engine::Session s = with_comparison();
  EXPECT_EQ(counter(s), "\u2013/2");
  s.comparison->cursor = 1;
  // The cursor counts from zero, so 1 reads as 2/2; while unset it reads as a dash.
  EXPECT_EQ(counter(s), "2/2");
  s.comparison->regions.clear();
  EXPECT_FALSE(counter(s));
  EXPECT_EQ(zoom_step(1.2), zoom_step(1.4));
  EXPECT_NE(zoom_step(1.4), zoom_step(1.42));
  // Zero has a step too, the same as a tiny positive scale.
  EXPECT_EQ(zoom_step(0), zoom_step(1e-300));
}

TEST(CompareOverlay, AreasGrowBySixPoints) {
  const ScreenView view = ScreenView::fit(ScreenRect{{0, 0}, {100, 100}}, {0, 0}, 100);
  const ScreenRect r = area_rect(view, geom::Bounds2{{0, 0}, {10, 10}});
  const ScreenPt a = view.to_screen({0, 0});
  const ScreenPt b = view.to_screen({10, 10});
  // The corners are compared on screen, since y may run the other way there.
  EXPECT_FLOAT_EQ(r.min.x, std::min(a.x, b.x) - 6);
  EXPECT_FLOAT_EQ(r.max.y, std::max(a.y, b.y) + 6);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::canvas::compare_overlay
