// The plot style manager and its grid: the table shown, the table toolbar,
// the layout row and the grid's edits, pressed through the headless frame.
#include "ui/plotstyles/plotstyles.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/plot_style.hpp"
#include "engine/session.hpp"
#include "headless_app.hpp"
#include "plot_harness.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

using plot_test::Driver;

const doc::PlotStyleTable* own_table(const Driver& d, std::string_view name) {
  for (const doc::PlotStyleTable& t : d.h.app.session.drawing()->plot_style_tables.get()) {
    if (ascii_iequals(t.name, name)) return &t;
  }
  return nullptr;
}

TEST(PlotStyles, TableShownAndHelpers) {
  const std::vector<std::string> names = {"mine.ctb", "default.ctb", "monochrome.ctb"};
  using A = plotstyles::LayoutAssignment;
  EXPECT_EQ(plotstyles::selected_table(names, std::string("MINE.ctb"), A{"L", "monochrome.ctb"}), "MINE.ctb");
  EXPECT_EQ(plotstyles::selected_table(names, std::string("gone.ctb"), A{"L", "Monochrome.CTB"}), "Monochrome.CTB");
  EXPECT_EQ(plotstyles::selected_table(names, std::nullopt, A{"L", "elsewhere.ctb"}), "mine.ctb");
  EXPECT_EQ(plotstyles::selected_table(names, std::nullopt, std::nullopt), "mine.ctb");
  EXPECT_EQ(plotstyles::selected_table({}, std::nullopt, std::nullopt), "");
  EXPECT_EQ(plotstyles::copy_stem("monochrome.ctb"), "monochrome");
  EXPECT_EQ(plotstyles::copy_stem("a.b.stb"), "a.b");
  EXPECT_EQ(plotstyles::copy_stem("plain"), "plain");
  EXPECT_EQ(plotstyles::lineweight_choices().size(), 12u);
  EXPECT_EQ(plotstyles::lineweight_hundredths(0.25), 25u);
  EXPECT_EQ(plotstyles::lineweight_hundredths(2.11), 211u);
  EXPECT_EQ(plotstyles::lineweight_hundredths(1e9), 65535u);
}

// Tables are created, copied, deleted and assigned; a second "New CTB"
// fails and says so; built-ins cannot be deleted.
TEST(PlotStyles, TableToolbarAndLayoutRow) {
  Driver d;
  d.h.app.session.documents[0].layout = "Layout1";
  d.h.type_line("STYLESMANAGER");
  d.h.frames(2);
  ASSERT_EQ(d.h.app.ui_state.dialog, "stylesmanager");
  ASSERT_TRUE(Driver::find("Plot Style Manager", "window"));
  ASSERT_TRUE(Driver::find("Layout Layout1: None", "label"));
  const std::optional<control::Widget> del = Driver::find("Delete", "button");
  ASSERT_TRUE(del);
  EXPECT_FALSE(del->enabled);  // a built-in table

  const std::size_t undo = d.h.app.session.state()->undo.size();
  ASSERT_TRUE(d.press("New CTB", "button"));
  EXPECT_TRUE(own_table(d, "new.ctb"));
  EXPECT_EQ(d.h.app.session.state()->undo.size(), undo + 1);
  ASSERT_TRUE(d.press("New CTB", "button"));
  EXPECT_EQ(d.h.app.session.state()->undo.size(), undo + 1);
  EXPECT_FALSE(d.h.app.session.history.empty());

  // The first listed table is shown; copy it, then pick and delete the copy.
  const std::string shown = *d.h.app.temp_store.get<std::string>("pstyle_sel");
  ASSERT_TRUE(d.press("Copy", "button"));
  const std::string copy = plotstyles::copy_stem(shown) + "-copy";
  ASSERT_TRUE(own_table(d, copy + ".ctb") || own_table(d, copy + ".stb") || own_table(d, copy));

  ASSERT_TRUE(d.pick(shown, "monochrome.ctb"));
  ASSERT_TRUE(d.press("Use for this layout", "button"));
  EXPECT_EQ(d.h.app.session.drawing()->layouts->front().page_setup.plot_style_table, "monochrome.ctb");
  ASSERT_TRUE(Driver::find("Layout Layout1: monochrome.ctb", "label"));
  EXPECT_FALSE(Driver::find("Use for this layout", "button")->enabled);
  ASSERT_TRUE(d.press("Display plot styles", "checkbox"));
  EXPECT_TRUE(d.h.app.session.drawing()->layouts->front().page_setup.show_plot_styles);

  ASSERT_TRUE(d.pick("monochrome.ctb", "new.ctb"));
  ASSERT_TRUE(Driver::find("Delete", "button")->enabled);
  ASSERT_TRUE(d.press("Delete", "button"));
  EXPECT_FALSE(own_table(d, "new.ctb"));
}

// The grid edits a built-in table's style: the first edit keeps an edited
// copy under the built-in's name; each edit is one undo step.
TEST(PlotStyles, GridEditsColourGrayscaleScreeningLinetypeAndLineweight) {
  Driver d;
  ASSERT_TRUE(d.h.app.run("stylesmanager", nullptr));
  d.h.frames(2);
  const std::string first = *d.h.app.temp_store.get<std::string>("pstyle_sel");
  if (first != "default.ctb") {
    ASSERT_TRUE(d.pick(first, "default.ctb"));
  }
  ASSERT_TRUE(Driver::find("Color_255", "label"));
  EXPECT_FALSE(Driver::find("Remove", "button"));

  const auto style1 = [&d]() -> const doc::PlotStyle* {
    const doc::PlotStyleTable* t = own_table(d, "default.ctb");
    return t == nullptr ? nullptr : &t->styles.front();
  };
  std::size_t undo = d.h.app.session.state()->undo.size();
  // Grayscale of Color_1 (the first grayscale box).
  ASSERT_TRUE(d.press("grayscale", "checkbox"));
  ASSERT_NE(style1(), nullptr);
  EXPECT_TRUE(style1()->grayscale);
  EXPECT_EQ(d.h.app.session.state()->undo.size(), ++undo);

  // "Object" cleared: black, and the colour button from the next frame on.
  if (!style1()->color) {
    ASSERT_TRUE(d.press("Object", "checkbox"));
    ASSERT_TRUE(style1()->color);
    EXPECT_EQ(doc::rgb_hex::serialize(*style1()->color), "#000000");
    EXPECT_EQ(d.h.app.session.state()->undo.size(), ++undo);
    EXPECT_TRUE(Driver::find("#000000", "color"));
  }

  // Lineweight and linetype of Color_1 (the first combo of each).
  ASSERT_TRUE(d.pick(style1()->lineweight ? "" : "Use object lineweight", "0.25 mm"));
  EXPECT_EQ(style1()->lineweight, std::optional<std::uint16_t>(25));
  EXPECT_EQ(d.h.app.session.state()->undo.size(), ++undo);
  EXPECT_TRUE(Driver::find("0.25 mm", "combo"));
  ASSERT_TRUE(d.pick("Use object linetype", "Continuous"));
  EXPECT_EQ(style1()->linetype, std::optional<std::string>("Continuous"));
  EXPECT_EQ(d.h.app.session.state()->undo.size(), ++undo);

  // Screening dragged down: one request when the drag ends.
  const std::optional<control::Widget> screen = Driver::find("100 %", "field");
  ASSERT_TRUE(screen);
  const float x = std::round(screen->x + screen->width / 2), y = std::round(screen->y + screen->height / 2);
  d.h.layer.push(InputEvent::pointer_move(x, y));
  d.h.frames(1);
  d.h.layer.push(InputEvent::pointer_button(0, true, x, y));
  d.h.frames(1);
  for (int i = 1; i <= 4; ++i) {
    d.h.layer.push(InputEvent::pointer_move(x - 10.0f * static_cast<float>(i), y));
    d.h.frames(1);
  }
  EXPECT_EQ(d.h.app.session.state()->undo.size(), undo);  // nothing sent while dragging
  d.h.layer.push(InputEvent::pointer_button(0, false, x - 40, y));
  d.h.frames(2);
  EXPECT_LT(style1()->screening, 100);
  EXPECT_EQ(d.h.app.session.state()->undo.size(), ++undo);
}

// A named table: "Normal" cannot be removed, others can; "Add" adds a style
// and empties the field.
TEST(PlotStyles, NamedTableRowsAndNewStyle) {
  Driver d;
  ASSERT_TRUE(d.h.app.run("stylesmanager", JsonObject{{"action", "new"}, {"name", "mine.stb"}}));
  ASSERT_TRUE(d.h.app.run("stylesmanager", nullptr));
  d.h.frames(2);
  ASSERT_EQ(*d.h.app.temp_store.get<std::string>("pstyle_sel"), "mine.stb");
  const std::optional<control::Widget> add = Driver::find("Add", "button");
  ASSERT_TRUE(add);
  EXPECT_FALSE(add->enabled);
  ASSERT_TRUE(d.press("", "field"));
  d.h.layer.push(InputEvent::text_event("  Hatched "));
  d.h.frames(2);
  ASSERT_TRUE(Driver::find("Add", "button")->enabled);
  ASSERT_TRUE(d.press("Add", "button"));
  const doc::PlotStyleTable* t = own_table(d, "mine.stb");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->styles.size(), 2u);
  EXPECT_EQ(t->styles[1].name, "Hatched");
  EXPECT_EQ(d.h.app.temp_store.get<std::string>("pstyle_new"), "");

  // Normal's Remove is disabled; Hatched's removes it.
  std::vector<control::Widget> removes;
  for (const control::Widget& w : control::widgets()) {
    if (w.label == "Remove" && w.role == "button") removes.push_back(w);
  }
  ASSERT_EQ(removes.size(), 2u);
  EXPECT_FALSE(removes[0].enabled);
  EXPECT_TRUE(removes[1].enabled);
  d.click(removes[1]);
  EXPECT_EQ(own_table(d, "mine.stb")->styles.size(), 1u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
