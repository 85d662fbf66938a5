// MSPACE and PSPACE: which viewport model space is edited through, their
// refusals, and that neither records an undo step; the family's command rows.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/ascii.hpp"

#include "commands/layout/layout.hpp"
#include "layout_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::LayoutSession;

// Two viewports that share the square (2..4, 2..4), so a point there tests draw order, and a paper
// line that serves as an entity which is no viewport. The fixture ends with Layout1 shown and an
// empty undo history, so depth() counts just what a test does.
struct TwoViewports : LayoutSession {
  doc::Handle a;  // (0..4, 0..4)
  doc::Handle b;  // (2..6, 2..6), drawn over a
  doc::Handle line;
  TwoViewports() {
    // The order of these two calls matters: `a` has to be added first to be the default choice,
    // and `b` second to lie on top in the overlap.
    a = viewport("Layout1", {2, 2}, 4, 4, 8, 2);
    b = viewport("Layout1", {4, 4}, 4, 4, 8, 3);
    // The member `line` hides the inherited function of the same name, so the call has to be
    // qualified.
    line = LayoutSession::line(doc::Space::paper("Layout1"), {0, 0}, {1, 0});
    settle();
    show("Layout1");
  }
};

TEST(LayoutSpace, MspaceChoosesAViewport) {
  struct Case {
    JsonObject params;
    int expect;  // 0: a, 1: b
  };
  // Supplies the handles written into the table. Each case then runs on a fixture of its own,
  // which works because the same construction steps give the same handles each time.
  TwoViewports probe;
  // A usable `handle` wins over `at`: `a` is chosen although (5, 5) lies only in `b`. The text
  // "zz" is no handle and is passed over, so `at` decides. With neither usable, the first viewport
  // is taken.
  const std::vector<Case> cases{
      {{}, 0},
      {{{"handle", ascii_lowercase(probe.b.hex())}}, 1},
      {{{"handle", "zz"}, {"at", JsonArray{5, 5}}}, 1},
      {{{"handle", probe.a.hex()}, {"at", JsonArray{5, 5}}}, 0},
      {{{"at", JsonArray{3, 3}}}, 1},  // the overlap: the later one
      {{{"at", JsonArray{1, 1}}}, 0},
      {{{"at", JsonArray{5}}}, 0},  // not a point: ignored
  };
  for (const Case& c : cases) {
    TwoViewports f;
    // The selection starts with the paper line so that the check for an empty one below proves
    // that MSPACE cleared it.
    f.s.set_selection({f.line});
    auto r = f.run("mspace", c.params);
    ASSERT_TRUE(r) << to_json(JsonValue(c.params)) << ": " << r.error().display();
    const doc::Handle want = c.expect == 0 ? f.a : f.b;
    EXPECT_EQ(to_json(*r), "{\"viewport\":\"" + want.hex() + "\"}");
    EXPECT_EQ(f.doc().active_vp, want);
    EXPECT_TRUE(f.s.selection().empty());
    EXPECT_EQ(f.s.history.back(), "MSPACE");
    EXPECT_EQ(f.depth(), 0u);
  }
}

TEST(LayoutSpace, MspaceKeepsTheActiveOneAndPspaceLeaves) {
  TwoViewports f;
  ASSERT_TRUE(f.run("mspace", {{"handle", f.b.hex()}}));
  // Without parameters the viewport already active stays: `b` remains, although a first call would
  // pick `a`.
  ASSERT_TRUE(f.run("mspace"));
  EXPECT_EQ(f.doc().active_vp, f.b);
  // While a viewport is active the session's space is model space, even though the layout is still
  // the tab shown.
  EXPECT_TRUE(f.s.space().is_model());
  // Parameters that PSPACE does not know are ignored rather than refused.
  auto r = f.run("pspace", {{"anything", 1}});
  ASSERT_TRUE(r);
  EXPECT_EQ(to_json(*r), R"({"space":"paper"})");
  EXPECT_FALSE(f.doc().active_vp);
  EXPECT_FALSE(f.s.space().is_model());
  // PSPACE does not remember the viewport it left, so this starts again from the first one, `a`,
  // and not from `b`.
  ASSERT_TRUE(f.run("mspace"));
  EXPECT_EQ(f.doc().active_vp, f.a);
  f.s.set_selection({f.line});
  ASSERT_TRUE(f.run("pspace"));  // already on paper: still empties the selection
  EXPECT_TRUE(f.s.selection().empty());
  EXPECT_EQ(f.depth(), 0u);
}

TEST(LayoutSpace, Refusals) {
  {
    LayoutSession f;
    EXPECT_EQ(f.refusal("mspace"), "invalid parameters for `mspace`: ** Command not allowed in Model Tab **");
    EXPECT_EQ(f.refusal("pspace"), "invalid parameters for `pspace`: ** Command not allowed in Model Tab **");
  }
  TwoViewports f;
  // The handle of an existing entity that is no viewport is an error, unlike unreadable text such
  // as "zz", which is passed over.
  EXPECT_EQ(f.refusal("mspace", {{"handle", f.line.hex()}}),
            "invalid parameters for `mspace`: `handle` is not a viewport in this layout");
  EXPECT_EQ(f.refusal("mspace", {{"at", JsonArray{50, 50}}}), "invalid parameters for `mspace`: no viewport at that point");
  // With both viewports off the layout still holds them, but none can be entered, and the refusal
  // has a message of its own.
  for (const doc::Handle h : {f.a, f.b}) {
    (void)(*f.s.doc_mut())->modify_entity(h, [](doc::Entity& e) { e.kind.get_if<doc::Viewport>()->on = false; });
  }
  EXPECT_EQ(f.refusal("mspace"), "invalid parameters for `mspace`: There are no active model space viewports.");
  EXPECT_FALSE(f.doc().active_vp);
}

TEST(LayoutRows, TheFamilyInOrder) {
  // The expected row. `interactive` stands for having a factory, and `built` for the row's check
  // passing once a drawing is open.
  struct Row {
    std::string_view id;
    std::string_view label;
    std::vector<std::string_view> aliases;
    bool interactive;
    bool modifies;
    bool built;
  };
  // The order is part of the test: rows are compared by position, and the checks after the loop
  // pick rows by index.
  const std::vector<Row> want{
      {"layout", "Layout", {"lo"}, true, true, true},
      {"layout.new", "New Layout", {}, true, true, true},
      {"layout.delete", "Delete Layout", {}, false, true, true},
      {"layout.rename", "Rename Layout", {}, false, true, true},
      {"layout.copy", "Copy Layout", {}, false, true, true},
      {"layout.list", "List Layouts", {}, false, false, true},
      {"mview", "Viewports", {"mv"}, true, true, true},
      {"mview.polygonal", "Polygonal Viewport", {}, true, true, true},
      {"vpclip", "Clip Viewport", {}, true, true, true},
      {"vports", "New Viewports...", {}, true, true, true},
      {"vports.1", "1 Viewport", {}, true, true, true},
      {"vports.2", "2 Viewports", {}, true, true, true},
      {"vports.3", "3 Viewports", {}, true, true, true},
      {"vports.4", "4 Viewports", {}, true, true, true},
      {"viewport.set", "Viewport Properties", {}, false, true, true},
      {"vplayer", "Viewport Layer Freeze", {}, true, true, true},
      {"pagesetup", "Page Setup Manager...", {}, false, true, true},
      {"plot", "Print...", {"print"}, false, false, true},
      {"exportpdf", "Export to PDF...", {}, false, false, true},
      {"mspace", "Model Space (in viewport)", {"ms"}, false, false, true},
      {"pspace", "Paper Space", {"ps"}, false, false, true},
      {"plotstyle", "Plot Style...", {}, false, true, true},
      {"stylesmanager", "Plot Style Manager...", {}, false, true, true},
      {"plottermanager", "Plotter Manager...", {}, true, false, true},
      {"-plottermanager", "Plotter Manager", {}, true, false, true},
  };
  const auto rows = commands::layout::specs();
  // Has to stop the test on a difference, because the loop indexes both lists by the size of
  // `want`.
  ASSERT_EQ(rows.size(), want.size());
  // This session shows the Model tab, so a check that passes here asks for an open drawing and not
  // for a shown layout. MSPACE passes its check here and refuses only when it runs.
  LayoutSession f;
  Session empty;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const CommandSpec& r = rows[i];
    const Row& w = want[i];
    EXPECT_EQ(r.id, w.id) << i;
    EXPECT_EQ(r.label, w.label) << w.id;
    EXPECT_EQ(r.aliases, w.aliases) << w.id;
    EXPECT_EQ(r.factory != nullptr, w.interactive) << w.id;
    EXPECT_EQ(r.modifies, w.modifies) << w.id;
    EXPECT_FALSE(r.transparent) << w.id;
    // True for both "plottermanager" and "-plottermanager", the two rows whose check passes with
    // no drawing open.
    const bool without_drawing = w.id.ends_with("plottermanager");
    if (without_drawing) {
      EXPECT_TRUE(r.check(empty).has_value()) << w.id;
    } else {
      EXPECT_EQ(r.check(empty).error(), "no drawing open") << w.id;
    }
    EXPECT_EQ(r.check(f.s).has_value(), w.built) << w.id;
    // Every row is reachable through the registry, this family's row first.
    const CommandSpec* found = commands::find_command(w.id);
    ASSERT_NE(found, nullptr) << w.id;
    EXPECT_EQ(found->label, w.label) << w.id;
  }
  // Counted from 0, row 17 is `plot`, row 1 is `layout.new` and row 20 is `pspace`. A row inserted
  // earlier in the family shifts these indexes.
  EXPECT_EQ(rows[17].shortcut, std::optional<std::string_view>("Cmd+P"));
  EXPECT_EQ(rows[1].menu, (std::vector<std::string_view>{"Insert", "Layout", "New Layout"}));
  EXPECT_EQ(rows[20].params, "");
}

TEST(LayoutRows, TypedAliases) {
  TwoViewports f;
  f.type("ms");
  EXPECT_EQ(f.doc().active_vp, f.a);
  f.type("ps");
  EXPECT_FALSE(f.doc().active_vp);
  f.type("lo");
  // The running command carries its full id, not the alias that was typed.
  EXPECT_EQ(f.s.running->id, "layout");
  // The command is still waiting for an answer, so it has to end before the next command line is
  // typed.
  f.s.cancel();
  // vports.2 in a layout: MVIEW for two viewports, without the options.
  f.type("vports.2");
  EXPECT_EQ(f.prompt(), "VPORTS.2 Specify first corner or [Fit] <Fit>:");
  const std::size_t mark = f.s.history.size();
  // ON is refused as an answer at this prompt, and the command stays open, hence the cancel that
  // follows.
  f.answer("ON");
  EXPECT_EQ(f.since(mark).back(), "Requires a point or option keyword.");
  f.s.cancel();
  // mview.polygonal ignores an `option` of its own.
  auto r = f.run("mview.polygonal", {{"option", "on"}, {"points", JsonArray{JsonArray{7, 0}, JsonArray{9, 0}, JsonArray{8, 2}}}});
  // Had the option been obeyed, no viewport would be drawn. The `boundary` in the reply shows that
  // the three points were used.
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(r->find("boundary"));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
