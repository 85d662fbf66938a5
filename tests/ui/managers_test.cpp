// The manager windows' routing, number text and field parsing, the run's
// window state store and the lists rebuilt from the drawing.
#include "ui/managers/managers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "doc/header.hpp"
#include "doc/library.hpp"
#include "headless_app.hpp"
#include "ui/managers/lists.hpp"
#include "ui/managers/temp.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// Several names lead to one kind, and a name need not equal its kind: `ddptype` opens "ptype" and
// `st` opens "textstyle".
TEST(ManagerRoute, BareNamesOpenTheirKinds) {
  const std::pair<const char*, const char*> cases[] = {
      {"lt", "linetype"},      {"ltype", "linetype"},      {"linetype", "linetype"},
      {"st", "textstyle"},     {"style", "textstyle"},     {"ts", "tablestyle"},
      {"tablestyle", "tablestyle"}, {"mls", "mleaderstyle"}, {"mleaderstyle", "mleaderstyle"},
      {"plot", "plot"},        {"print", "plot"},          {"battman", "battman"},
      {"ddptype", "ptype"},    {"pagesetup", "pagesetup"}, {"csettings", "csettings"},
      {"constraintsettings", "csettings"},
  };
  for (const auto& [name, kind] : cases) {
    // A new app for each name, so a dialog opened by the one before cannot satisfy the check.
    HeadlessApp h;
    const auto reply = managers::route(h.app, name, nullptr);
    ASSERT_TRUE(reply) << name;
    // A reply holding JSON null means that the name was handled; an empty optional means that it
    // was not.
    EXPECT_TRUE(reply->is_null());
    EXPECT_EQ(h.app.ui_state.dialog, kind) << name;
  }
  // "textstyle" and "ptype" are kinds, not names, so they open nothing here. "PLOT" shows that the
  // match is by exact case, and "plots" that a longer word does not match.
  for (const char* name : {"textstyle", "ptype", "PLOT", "plots", ""}) {
    HeadlessApp h;
    EXPECT_FALSE(managers::route(h.app, name, nullptr)) << name;
    EXPECT_FALSE(h.app.ui_state.dialog) << name;
  }
}

TEST(ManagerRoute, ArgumentsGoToTheEngineAndPlotAdvancesItsGeneration) {
  HeadlessApp h;
  // An empty object already counts as arguments. Only null makes the call a bare name that opens
  // the window.
  EXPECT_FALSE(managers::route(h.app, "plot", JsonObject{}));
  EXPECT_FALSE(h.app.ui_state.dialog);
  // The counter is global and other tests advance it too, so the checks compare with its value
  // here and not with a fixed number. `plot` and `print` add one each, and `lt` adds none.
  const std::uint32_t before = managers::PLOT_GEN.load();
  ASSERT_TRUE(managers::route(h.app, "plot", nullptr));
  ASSERT_TRUE(managers::route(h.app, "print", nullptr));
  EXPECT_EQ(managers::PLOT_GEN.load(), before + 2);
  ASSERT_TRUE(managers::route(h.app, "lt", nullptr));
  EXPECT_EQ(managers::PLOT_GEN.load(), before + 2);
}

TEST(ManagerFrame, UnknownKindClosesAtOnce) {
  HeadlessApp h;
  // The kind is set directly, past the routing, since no routed name leads to this one. The known
  // kind below stays open for two frames, which shows that the frame does not close every dialog.
  h.app.ui_state.dialog = "nonsense";
  h.frames(1);
  EXPECT_FALSE(h.app.ui_state.dialog);
  h.app.ui_state.dialog = "linetype";
  h.frames(2);
  EXPECT_EQ(h.app.ui_state.dialog, "linetype");
}

TEST(FmtNum, FourDecimalsTrimmed) {
  const std::pair<double, const char*> cases[] = {
      {2, "2"},         {0.125, "0.125"}, {1.0 / 3, "0.3333"}, {2.50001, "2.5"},
      {100, "100"},     {-0.00001, "-0"}, {-12.5, "-12.5"},    {1e6, "1000000"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(managers::fmt_num(value), text) << value;
  // A float widened to double is slightly off, about 7.3000002 here, and the rounding hides it.
  EXPECT_EQ(managers::fmt_num(7.3f), "7.3");
  EXPECT_EQ(managers::fmt_num(0.1f), "0.1");
}

// Spaces around the number, a plus sign and an exponent are accepted. `1e999` is well formed but
// overflows a double, so it is refused like `inf`.
TEST(NumField, CommittedTextParsesToAFiniteNumber) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"1e3", 1000.0}, {" 7 ", 7.0},  {"+2.5", 2.5},           {"abc", std::nullopt},
      {"inf", std::nullopt}, {"nan", std::nullopt}, {"", std::nullopt}, {"1e999", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(managers::parse_field_number(text), value) << text;
}

TEST(NumField, EditCommitsOnceWhenFocusLeaves) {
  HeadlessApp h;
  managers::TempStore store;
  std::optional<double> got;
  int commits = 0;
  ImVec2 at;
  // Draws one whole ImGui frame with just the field in it and counts each value the field hands
  // back. The field's position is noted every time for the mouse steps below.
  auto frame = [&](double shown) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::Begin("num-field-test");
    at = ImGui::GetCursorScreenPos();
    if (auto v = managers::num_field(store, std::pair<std::string_view, std::size_t>{"ltscale", 0}, shown)) {
      got = v;
      ++commits;
    }
    ImGui::End();
    ImGui::Render();
  };
  ImGuiIO& io = ImGui::GetIO();
  frame(1.5);
  frame(1.5);  // the window shows from its second frame
  io.MousePos = ImVec2(at.x + 10, at.y + 5);
  frame(1.5);
  io.MousePos = ImVec2(at.x + 10, at.y + 5);
  // Press and release get a frame each: ImGui compares the button state between frames, so both
  // within one gap would go unseen.
  io.MouseDown[0] = true;
  frame(1.5);
  io.MouseDown[0] = false;
  frame(1.5);
  // Select all, type the new value, then press Enter.
  io.KeyCtrl = true;
  // Selecting everything first makes the typed text replace the shown 1.5 instead of being
  // inserted into it. `KeyMap` turns the ImGui key into an index of `KeysDown`.
  io.KeysDown[io.KeyMap[ImGuiKey_A]] = true;
  frame(1.5);
  io.KeysDown[io.KeyMap[ImGuiKey_A]] = false;
  io.KeyCtrl = false;
  frame(1.5);
  io.AddInputCharactersUTF8(" 1e3 ");
  frame(1.5);
  // Typing alone hands nothing back; the value comes only after Enter.
  EXPECT_EQ(commits, 0);
  io.KeysDown[io.KeyMap[ImGuiKey_Enter]] = true;
  frame(1.5);
  io.KeysDown[io.KeyMap[ImGuiKey_Enter]] = false;
  // These further frames would raise the count to 2 if the field handed its value back again after
  // Enter.
  frame(1.5);
  frame(1.5);
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(got, 1000.0);
}

// A slot holds one value of one type. Reading it as another type gives nothing, and a write of
// another type replaces what was there.
TEST(TempStore, SlotsRememberTheirType) {
  managers::TempStore store;
  EXPECT_FALSE(managers::temp<std::string>(store, "plot_state"));
  managers::set_temp(store, "plot_state", std::string("text"));
  EXPECT_FALSE(managers::temp<managers::PlotState>(store, "plot_state"));
  managers::PlotState state;
  state.layout = "Layout1";
  state.generation = 7;
  managers::set_temp(store, "plot_state", state);
  EXPECT_EQ(managers::temp<managers::PlotState>(store, "plot_state"), state);
  EXPECT_FALSE(managers::temp<std::string>(store, "plot_state"));
}

// The drawing's own layouts are replaced, so it holds just the ones listed, in the order given.
doc::Drawing with_layouts(std::initializer_list<std::pair<const char*, std::uint32_t>> layouts) {
  doc::Drawing d = doc::Drawing::new_imperial();
  std::vector<doc::Layout> list;
  for (const auto& [name, order] : layouts) list.push_back(doc::Layout::named(name, order));
  d.layouts.mut() = doc::LayoutList(std::move(list));
  return d;
}

// B and C share order 1 and keep their order in the list, then A follows with 2. "Model" comes
// first in the plot list and has no page setup row.
TEST(ManagerLists, LayoutsFollowTabOrderStably) {
  const doc::Drawing d = with_layouts({{"A", 2}, {"B", 1}, {"C", 1}});
  EXPECT_EQ(managers::plot_layouts(d), (std::vector<std::string>{"Model", "B", "C", "A"}));
  std::vector<std::string> rows;
  for (const managers::PageSetupRow& r : managers::page_setup_rows(d)) rows.push_back(r.name);
  EXPECT_EQ(rows, (std::vector<std::string>{"B", "C", "A"}));
}

TEST(ManagerLists, LinetypeRowsLeaveOutByNamesInAnyCase) {
  doc::Drawing d = doc::Drawing::new_imperial();
  const double dash[] = {0.5, -0.25, 0};
  // The two special names are written in different case on purpose for the check: both are left
  // out whatever their case. "hidden" is lower case so that it can be compared with the library's
  // HIDDEN further down.
  d.linetypes.mut() = {doc::Linetype::simple("BYLAYER", "", {}), doc::Linetype::simple("Continuous", "Solid", {}),
                       doc::Linetype::simple("byblock", "", {}), doc::Linetype::simple("hidden", "Hidden", dash)};
  std::vector<std::string> names;
  for (const managers::LinetypeRow& r : managers::linetype_rows(d)) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Continuous", "hidden"}));
  EXPECT_EQ(managers::linetype_rows(d)[1].pattern, (std::vector<double>{0.5, -0.25, 0}));
  EXPECT_EQ(managers::plot_style_linetype_names(d), (std::vector<std::string>{"Continuous", "hidden"}));
  // Loaded names are matched without regard to case, so a drawing with "hidden" is not offered
  // "HIDDEN" again.
  const std::vector<std::string> unloaded = managers::unloaded_linetypes(d);
  for (const std::string& n : unloaded) {
    EXPECT_NE(n, "HIDDEN");
    EXPECT_NE(n, "CONTINUOUS");
  }
  // With every standard linetype loaded nothing is left to offer.
  std::vector<doc::Linetype> every = doc::library::standard_linetypes();
  d.linetypes.mut() = every;
  EXPECT_TRUE(managers::unloaded_linetypes(d).empty());
}

// The current "b" matches "B" in any case, and the result takes the spelling and order of the full
// list: turning on C gives B, C, and turning off B leaves nothing.
TEST(ManagerLists, ConstraintKindToggle) {
  const std::vector<std::string> all = {"A", "B", "C"};
  const std::vector<std::string> current = {"b"};
  EXPECT_EQ(managers::toggle_constraint_kind(all, current, "C", true), (std::vector<std::string>{"B", "C"}));
  EXPECT_TRUE(managers::toggle_constraint_kind(all, current, "B", false).empty());
}

TEST(ManagerFrame, PointStyleValues) {
  struct Case {
    std::optional<double> pdsize;
    bool relative;
    double size;
  };
  // A missing or zero size means relative with 5 as the value, a negative one means relative with
  // the sign dropped, so -10 gives 10, and a positive one is an absolute size.
  const Case cases[] = {{std::nullopt, true, 5}, {0.0, true, 5}, {-10.0, true, 10}, {2.5, false, 2.5}};
  for (const Case& c : cases) {
    doc::Header header;
    header.set("PDMODE", doc::HVal::from_int(34));
    if (c.pdsize) header.set("PDSIZE", doc::HVal::from_real(*c.pdsize));
    const managers::PointStyleValues v = managers::point_style_values(header);
    EXPECT_EQ(v.mode, 34);
    EXPECT_EQ(v.relative, c.relative);
    EXPECT_EQ(v.size, c.size);
  }
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
