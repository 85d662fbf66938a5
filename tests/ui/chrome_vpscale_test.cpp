// The status bar's viewport-scale control, headless: when it shows, the
// scale names it offers and shows, choosing a scale (one undo step), and the
// lock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "doc/hatch.hpp"
#include "headless_app.hpp"
#include "ui/chrome/vpscale.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

namespace vpscale = chrome::vpscale;

// Puts a viewport at 1:50 on a layout and checks the scale control in two ways: by calling the
// vpscale functions directly, and by clicking the widgets recorded in the last frame. Sheet builds
// the document and runs the first frames; a test then selects or activates the viewport and runs a
// frame before find() can see the control. Clicks go through the input layer, and their effect is
// read back from the document, the undo depth and the status message.
void click(HeadlessApp& h, float x, float y) {
  h.layer.push(InputEvent::pointer_move(x, y));
  h.layer.push(InputEvent::pointer_button(0, true, x, y));
  h.layer.push(InputEvent::pointer_button(0, false, x, y));
  h.frames(4);
}

// Returns a copy, so a widget found before a click can still be read after it. Any role matches,
// which is how the rows of the open drop-down are found by their scale names.
std::optional<control::Widget> find(std::string_view label) {
  for (const control::Widget& w : control::widgets()) {
    if (w.label == label) return w;
  }
  return std::nullopt;
}

// The status bar's centre line in the 1000 x 700 headless window; the
// toggles start at 656, the model/paper switch ends at 650, so the control
// is right-aligned at 590.
constexpr float kCy = 687;

// Layout1 shown, holding a viewport 100 high showing 5000 (1:50), the
// layout's own sheet viewport and a line; nothing selected.
struct Sheet {
  HeadlessApp h;
  doc::Handle vp, sheet, line;
  // A measurement of 1 makes the drawing metric, 0 imperial. A test can hand in its own session to
  // run with another set of commands.
  explicit Sheet(std::int64_t measurement, engine::Session session = engine::Session()) : h(std::move(session)) {
    engine::Session& s = h.app.session;
    (*s.doc_mut())->header.mut().set("MEASUREMENT", doc::HVal::from_int(measurement));
    // The scale is paper height over view height: 100 / 5000 = 0.02, or 1:50.
    vp = add(2, 5000);
    // Id 1 marks the sheet's own viewport, which the control must pass over even when it is
    // selected.
    sheet = add(1, 10);
    line = *(*s.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, doc::EntityKind(doc::Line{}));
    s.documents[s.active].layout = "Layout1";
    h.frames(2);
  }
  // Only the id and the view height vary; at a fixed height of 100 the scale is 100 / view_height.
  doc::Handle add(std::uint32_t id, double view_height) {
    doc::Viewport v;
    v.center = {150, 100, 0};
    v.width = 200;
    v.height = 100;
    v.view_center = {0, 0};
    v.view_height = view_height;
    v.id = id;
    return *(*h.app.session.doc_mut())->add(doc::Space::paper("Layout1"), doc::Common{}, doc::EntityKind(v));
  }
  engine::DocState& doc() { return h.app.session.documents[h.app.session.active]; }
  // Looks the entity up by its handle at each call, so it shows the present state after a click or
  // an undo. Don't keep the reference across a change.
  const doc::Viewport& get() const {
    return *h.app.session.drawing()->entity(vp)->kind.get_if<doc::Viewport>();
  }
  // Writes to the document directly, without the button, and runs a frame so that the widgets
  // catch up.
  void set_locked(bool locked) {
    (void)(*h.app.session.doc_mut())->modify_entity(vp, [&](doc::Entity& e) {
      e.kind.get_if<doc::Viewport>()->locked = locked;
    });
    h.frames(1);
  }
};

TEST(ChromeVpScale, Labels) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    bool metric;
    double scale;
    std::string_view text;
  };
  for (const Case& c : {
           // A name matches within a small relative tolerance: 5e-7 off still reads 1:50, while
           // 2e-5 off gives 50 / 1.00002 and reads 1:49.999. Imperial names are inches per foot,
           // so 1/4" is 0.25 / 12 = 1/48. Scales above 1 put the number first, and zero, negative
           // or non-finite ones read "?".
           Case{true, 0.02, "1:50"},
           Case{false, 0.02, "1:50"},
           Case{false, 0.5, "1:2"},  // metric names match first
           Case{false, 1.0 / 48, "1/4\" = 1'-0\""},
           Case{false, 1.0 / 1536, "1/128\" = 1'-0\""},
           Case{false, 1.5 / 12, "1:8"},
           Case{true, 1.0 / 48, "1:48"},  // no imperial names in a metric drawing
           Case{true, 1.0 / 30, "1:30"},
           Case{true, 0.02 * (1 + 5e-7), "1:50"},
           Case{true, 0.02 * (1 + 2e-5), "1:49.999"},
           Case{true, 0.3, "1:3.333"},
           Case{true, 2.5, "2.5:1"},
           Case{true, 3, "3:1"},
           Case{true, 1.0 / 3, "1:3"},
           Case{true, 0, "?"},
           Case{true, -0.02, "?"},
           Case{true, kNaN, "?"},
           Case{true, kInf, "?"},
       }) {
    EXPECT_EQ(vpscale::label(c.metric, c.scale), c.text) << c.metric << " " << c.scale;
  }
  // The imperial list is the 20 metric names followed by 16 more, so its own names fill indexes 20
  // to 35.
  EXPECT_EQ(vpscale::entries(true).size(), 20u);
  EXPECT_EQ(vpscale::entries(false).size(), 36u);
  EXPECT_EQ(vpscale::entries(false)[20].name, "1/128\" = 1'-0\"");
  EXPECT_EQ(vpscale::entries(false)[35].name, "1'-0\" = 1'-0\"");
}

TEST(ChromeVpScale, ShownOnlyForTheActiveOrTheOneSelectedViewportOfALayout) {
  struct Case {
    const char* name;
    bool model_tab;
    bool active;
    std::vector<int> selected;  // 0 the viewport, 1 the sheet's, 2 the line
    bool shown;
  };
  for (const Case& c : {
           Case{"the viewport selected", false, false, {0}, true},
           Case{"edited through the viewport", false, true, {}, true},
           Case{"active wins over a selected line", false, true, {2}, true},
           Case{"nothing selected", false, false, {}, false},
           Case{"two selected", false, false, {0, 2}, false},
           Case{"the sheet's own viewport", false, false, {1}, false},
           Case{"a line", false, false, {2}, false},
           Case{"the Model tab", true, false, {0}, false},
       }) {
    // A new sheet for each case, so no selection, active viewport or tab carries over.
    Sheet f(1);
    // In the order of the numbers in Case::selected, which index this array.
    const doc::Handle handles[] = {f.vp, f.sheet, f.line};
    std::vector<doc::Handle> selection;
    for (int i : c.selected) selection.push_back(handles[i]);
    f.h.app.session.set_selection(selection);
    if (c.active) f.doc().active_vp = f.vp;
    // No layout means the Model tab; the viewport stays selected, yet the control must go.
    if (c.model_tab) f.doc().layout.reset();
    f.h.frames(1);
    const auto t = vpscale::target(f.h.app);
    EXPECT_EQ(t.has_value(), c.shown) << c.name;
    if (t) {
      EXPECT_EQ(t->handle, f.vp) << c.name;
    }
    const auto box = find("Viewport scale");
    EXPECT_EQ(box.has_value(), c.shown) << c.name;
    EXPECT_EQ(find("Lock viewport").has_value(), c.shown) << c.name;
    if (box) {
      // Lock button 20 in from the right edge, the box 4 left of it.
      EXPECT_NEAR(find("Lock viewport")->x, 570, 0.5) << c.name;
      // From the right edge at 590: the lock button starts at 590 - 20 = 570, and the box ends at
      // 570 - 4 = 566.
      EXPECT_NEAR(box->x + box->width, 566, 0.5) << c.name;
    }
  }
}

TEST(ChromeVpScale, ChoosingAScaleSetsTheViewHeightAsOneUndoStep) {
  struct Case {
    std::int64_t measurement;
    std::string_view pick;
    double view_height;
    bool imperial_listed;
  };
  // The expected view height is 100 divided by the scale: 100 / 0.01 = 10000, 100 / 0.5 = 200 and
  // 100 / 10 = 10.
  for (const Case& c : {Case{1, "1:100", 10000, false}, Case{0, "1:2", 200, true}, Case{1, "10:1", 10, false}}) {
    Sheet f(c.measurement);
    f.h.app.session.set_selection({f.vp});
    f.h.frames(1);
    EXPECT_EQ(vpscale::label(vpscale::metric(f.h.app), vpscale::scale_of(f.get())), "1:50");
    const auto box = find("Viewport scale");
    ASSERT_TRUE(box);
    click(f.h, box->x + 4, kCy);
    // The closed box is recorded as "Viewport scale", so a widget labelled 1:50 can only be a row
    // of the list.
    const auto current = find("1:50");
    ASSERT_TRUE(current) << "the drop-down is open";
    EXPECT_EQ(current->selected, std::optional<bool>(true));
    EXPECT_EQ(find("1/128\" = 1'-0\"").has_value(), c.imperial_listed) << c.measurement;
    const auto row = find(c.pick);
    ASSERT_TRUE(row) << c.pick;
    EXPECT_EQ(row->selected, std::optional<bool>(false));
    // Read after the list is open, so the rise of one counts the choice alone.
    const std::uint32_t depth = f.h.app.session.state()->depth();
    const std::uint64_t generation = f.h.app.canvas.list_generation;
    click(f.h, row->x + 4, row->y + row->height / 2);
    EXPECT_DOUBLE_EQ(f.get().view_height, c.view_height) << c.pick;
    EXPECT_EQ(f.h.app.session.state()->depth(), depth + 1);
    EXPECT_GT(f.h.app.canvas.list_generation, generation) << "the cached display list was dropped";
    EXPECT_FALSE(find(c.pick)) << "the drop-down closed";
    ASSERT_TRUE(f.h.app.session.undo());
    // A single undo brings back the old height, so the choice left no second step behind.
    EXPECT_EQ(f.get().view_height, 5000);
  }
}

TEST(ChromeVpScale, LockedViewportOffersNoScalesAndTheButtonUnlocks) {
  Sheet f(1);
  f.h.app.session.set_selection({f.vp});
  f.set_locked(true);
  // While locked the box goes by another label, and clicking it must neither open the list nor
  // change the view.
  ASSERT_FALSE(find("Viewport scale"));
  const auto box = find("Viewport is locked");
  ASSERT_TRUE(box);
  click(f.h, box->x + 4, kCy);
  EXPECT_FALSE(find("1:100")) << "no drop-down";
  EXPECT_EQ(f.get().view_height, 5000);
  const auto unlock = find("Unlock viewport");
  ASSERT_TRUE(unlock);
  const std::uint32_t depth = f.h.app.session.state()->depth();
  click(f.h, unlock->x + 9, kCy);
  EXPECT_FALSE(f.get().locked);
  EXPECT_EQ(f.h.app.session.state()->depth(), depth + 1);
  EXPECT_TRUE(find("Viewport scale"));
  // And back: the lock button locks.
  click(f.h, find("Lock viewport")->x + 9, kCy);
  EXPECT_TRUE(f.get().locked);
}

TEST(ChromeVpScale, ViewportWithoutAViewHeightShowsNoSelectedScale) {
  Sheet f(1);
  (void)(*f.h.app.session.doc_mut())->modify_entity(f.vp, [](doc::Entity& e) {
    // A height of 0 gives no usable scale, so the label is "?" and no row may be marked as
    // current.
    e.kind.get_if<doc::Viewport>()->view_height = 0;
  });
  f.h.app.session.set_selection({f.vp});
  f.h.frames(1);
  EXPECT_EQ(vpscale::label(true, vpscale::scale_of(f.get())), "?");
  click(f.h, find("Viewport scale")->x + 4, kCy);
  std::size_t rows = 0;
  for (const vpscale::Entry& e : vpscale::entries(true)) {
    if (const auto w = find(e.name)) {
      ++rows;
      EXPECT_EQ(w->selected, std::optional<bool>(false)) << e.name;
    }
  }
  // Without this count the loop would also pass with the list closed, as it checks only the rows
  // it finds.
  EXPECT_GT(rows, 10u) << "the drop-down is open";
  // Choosing a scale gives it a view height again.
  const auto row = find("1:10");
  ASSERT_TRUE(row);
  click(f.h, row->x + 4, row->y + row->height / 2);
  // 1:10 needs only the paper height: 100 * 10 = 1000, whatever the view height was before.
  EXPECT_DOUBLE_EQ(f.get().view_height, 1000);
}

TEST(ChromeVpScale, ARefusedChangeBecomesTheStatusMessage) {
  // An engine without the request refuses every change.
  static const std::vector<engine::CommandSpec> rows = [] {
    std::vector<engine::CommandSpec> out;
    for (const engine::CommandSpec& row : commands::command_specs()) {
      // Leaves out just the request that the lock button needs; the other commands stay.
      if (row.id != "viewport.set") out.push_back(row);
    }
    return out;
  }();
  Sheet f(1, engine::Session(commands::Registry{rows, nullptr}));
  f.h.app.session.set_selection({f.vp});
  f.h.frames(1);
  const auto lock = find("Lock viewport");
  ASSERT_TRUE(lock);
  click(f.h, lock->x + 9, kCy);
  EXPECT_FALSE(f.get().locked);
  // The message has to name the refused request, and the time above 0 shows that it was stamped
  // when set.
  EXPECT_NE(f.h.app.status.text.find("viewport.set"), std::string::npos) << f.h.app.status.text;
  EXPECT_GT(f.h.app.status.at_ms, 0);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
