// Named views: save (current view or window, with or without the layer
// snapshot), replace, restore across tabs and with the saved layers, delete
// with the snapshot, list, settings, each refusal's text with nothing
// changed, the typed VIEW, and a saved drawing's tile configurations and
// views read back by our reader and by the independent one.
#include "commands/view/named_views/named_views.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/json.hpp"
#include "engine/session.hpp"
#include "ezdxf_support.hpp"
#include "io/dxf_write/write.hpp"
#include "io/io.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

JsonValue json(std::string_view text) { return parse_json(text).value(); }

// Each test starts in the Model tab with two spare layers to snapshot and a known view, centre
// (10, 20) and height 8, which the expected texts below repeat. The saved width follows from the
// canvas: 8 * 1000 / 500 = 16 in the first test, 8 * 1200 / 800 = 12 at the default size.
class NamedViewsTest : public ::testing::Test {
 protected:
  NamedViewsTest() {
    s.new_drawing(/*metric=*/false);
    doc::Drawing& d = **s.doc_mut();
    for (const char* n : {"A", "B"}) d.layers.mut().push_back(doc::Layer::named(n));
    doc().store_view(doc::Space::model(), View{{10, 20}, 8});
  }

  // Looked up on each call rather than kept as a reference, so it follows whatever document is
  // active after a command.
  DocState& doc() { return s.documents[s.active]; }
  const doc::Drawing& drawing() { return *s.drawing(); }
  const doc::Layer& layer(std::string_view name) { return *drawing().layer(name); }
  // The name must match exactly, case included; nullptr means there is no such state. The pointer
  // leads into the drawing's own list, so use it before the next command changes that list.
  const doc::LayerState* state(std::string_view name) {
    for (const doc::LayerState& st : *drawing().layer_states) {
      if (st.name == name) return &st;
    }
    return nullptr;
  }

  // A failure is recorded but does not stop the test: the caller gets an empty string, which then
  // fails its own comparison too.
  std::string ok(std::string_view params) {
    auto r = s.execute("view", json(params));
    EXPECT_TRUE(r) << params << ": " << (r ? "" : r.error().display());
    return r ? to_json(*r) : std::string();
  }
  // Runs a command that should fail and checks that the drawing and the undo list are as before.
  // If the command succeeds it returns "accepted", which is none of the expected messages, so a
  // lost refusal shows up in the caller's comparison.
  std::string refusal(std::string_view params) {
    const SharedDrawing before = doc().drawing;
    const std::size_t steps = doc().undo.size();
    auto r = s.execute("view", json(params));
    EXPECT_EQ(doc().drawing, before) << params;
    EXPECT_EQ(doc().undo.size(), steps) << params;
    return r ? std::string("accepted") : r.error().display();
  }

  Session s;
};

TEST_F(NamedViewsTest, SaveAndRestoreWithTheLayerSnapshot) {
  s.canvas_width = 1000;
  s.canvas_height = 500;
  const std::size_t steps = doc().undo.size();
  EXPECT_EQ(ok(R"({"option": "save", "name": " Plan "})"),
            R"({"center":[10.0,20.0],"height":8.0,"message":"View \"Plan\" saved.","name":"Plan","width":16.0})");
  // The view and its layer snapshot are recorded as one step, so a single undo takes back both.
  EXPECT_EQ(doc().undo.size(), steps + 1);
  // The snapshot is an ordinary layer state named "*VIEW " plus the view's name, and the view
  // refers to it by that name. View names may not start with an asterisk themselves, as the
  // refusals below show.
  ASSERT_NE(state("*VIEW Plan"), nullptr);
  EXPECT_EQ(drawing().named_views->back().layer_snapshot, "*VIEW Plan");

  // Layers changed, one deleted and one made since the save.
  ASSERT_TRUE(s.execute("layer.set", json(R"({"name": "A", "on": false, "color": 5})")));
  ASSERT_TRUE(s.execute("layer.new", json(R"({"name": "Later", "color": 2})")));
  ASSERT_TRUE(s.execute("layer.delete", json(R"({"name": "B"})")));
  // Moves the camera away, so the view check after the restore cannot pass by accident.
  doc().store_view(doc::Space::model(), View{{0, 0}, 100});

  // The name is found without regard to case, and the message uses the saved spelling.
  EXPECT_EQ(ok(R"({"option": "restore", "name": "plan"})"), R"({"message":"View \"Plan\" restored.","name":"Plan"})");
  EXPECT_EQ(doc().view(), (View{{10, 20}, 8}));
  EXPECT_TRUE(layer("A").on);
  EXPECT_EQ(layer("A").color, doc::Layer::named("A").color);
  // "Later" is not in the snapshot, so the restore leaves its colour alone.
  EXPECT_EQ(layer("Later").color, doc::Color::from_index(2));
  // B is in the snapshot but no longer in the drawing; a restore sets layers that exist and does
  // not bring deleted ones back.
  EXPECT_EQ(drawing().layer("B"), nullptr);

  // A missing snapshot still restores the view.
  std::erase_if((*s.doc_mut())->layer_states.mut(), [](const doc::LayerState& st) { return st.name == "*VIEW Plan"; });
  // This is a success with a longer message, not a refusal, so the caller still gets the view.
  EXPECT_EQ(ok(R"({"option": "r", "name": "Plan"})"),
            R"({"message":"View \"Plan\" restored. Its layer snapshot \"*VIEW Plan\" is missing.","name":"Plan"})");
}

// Restoring over the layers the view saved changes only the view: the same
// drawing and revision, so the canvas keeps its list, and no undo step.
TEST_F(NamedViewsTest, RestoreOverUnchangedLayersChangesOnlyTheView) {
  ok(R"({"option": "save", "name": "Plan"})");
  ok(R"({"option": "save", "name": "Bare", "layerSnapshot": false})");
  // "Plan" has a snapshot equal to the present layers and "Bare" has none; both have to end
  // without touching the drawing.
  for (const char* name : {"Plan", "Bare"}) {
    doc().store_view(doc::Space::model(), View{{0, 0}, 100});
    // Read after the camera has been moved, so the comparisons cover the restore alone.
    const SharedDrawing before = doc().drawing;
    const auto revision = doc().revision;
    const std::size_t steps = doc().undo.size();
    ok(std::string(R"({"option": "restore", "name": ")") + name + "\"}");
    EXPECT_EQ(doc().view(), (View{{10, 20}, 8})) << name;
    EXPECT_EQ(doc().drawing, before) << name;
    EXPECT_EQ(doc().revision, revision) << name;
    EXPECT_EQ(doc().undo.size(), steps) << name;
  }
}

TEST_F(NamedViewsTest, ReplaceWindowAndAspect) {
  ok(R"({"option": "save", "name": "Plan"})");
  // A second view, so that the position of the replaced one can be seen: it leaves its old place
  // and comes back at the end of the list.
  ok(R"({"option": "save", "name": "Other", "layerSnapshot": false})");
  EXPECT_EQ(*json(ok(R"({"option": "s", "name": "PLAN", "layerSnapshot": false})")).find("message")->as_string(),
            "View \"PLAN\" replaced.");
  ASSERT_EQ(drawing().named_views->size(), 2u);
  EXPECT_EQ(drawing().named_views->back().name, "PLAN");
  EXPECT_FALSE(drawing().named_views->back().layer_snapshot);
  // The old snapshot goes with the view it belonged to, even though the new name is spelled
  // differently and no new snapshot is taken.
  EXPECT_EQ(state("*VIEW Plan"), nullptr);

  // Corners in any order give one view.
  const std::string a = ok(R"({"option": "window", "name": "W", "p1": [30, 5], "p2": [10, 10]})");
  const std::string b = ok(R"({"option": "w", "name": "W", "p1": "10,5", "p2": [30, 10]})");
  EXPECT_EQ(json(a).find("center")->if_array()->at(0), json(b).find("center")->if_array()->at(0));
  // A reference into the list, good only until the next command that edits it.
  const doc::NamedView& w = drawing().named_views->back();
  EXPECT_EQ(w.center_x, 20);
  EXPECT_EQ(w.center_y, 7.5);
  EXPECT_EQ(w.width, 20);
  EXPECT_EQ(w.height, 5);

  // 20 wide and 5 high into a square view area: height 20.
  s.canvas_width = 600;
  s.canvas_height = 600;
  ok(R"({"option": "restore", "name": "w"})");
  // The height is the larger of the view's own 5 and what its width needs, 20 * 600 / 600 = 20, so
  // the whole window fits.
  EXPECT_EQ(doc().view(), (View{{20, 7.5}, 20}));
}

TEST_F(NamedViewsTest, PaperAndModelViewsSwitchTabs) {
  ASSERT_TRUE(s.execute("layout.set", json(R"({"name": "Layout1"})")));
  ok(R"({"option": "save", "name": "Sheet"})");
  // A view remembers the layout it was saved in; in the Model tab `space` is left unset.
  EXPECT_EQ(drawing().named_views->back().space, "Layout1");
  ASSERT_TRUE(s.execute("layout.set", json(R"({"name": "Model"})")));
  ok(R"({"option": "save", "name": "Ground"})");
  EXPECT_FALSE(drawing().named_views->back().space);

  ok(R"({"option": "restore", "name": "sheet"})");
  // The restore has to change the tab as well, since the Model tab was current.
  EXPECT_EQ(doc().layout, "Layout1");
  ok(R"({"option": "restore", "name": "ground"})");
  EXPECT_FALSE(doc().layout);
  EXPECT_EQ(doc().view().center, (geom::Vec2{10, 20}));

  // A paper view of a layout that has gone.
  (*s.doc_mut())->named_views.mut().push_back(doc::NamedView{.name = "Lost", .space = "Nowhere"});
  // "Lost" was put straight into the list because a save takes its space from the current tab and
  // so could not name a missing layout.
  EXPECT_EQ(refusal(R"({"option": "restore", "name": "Lost"})"),
            "View \"Lost\" belongs to layout \"Nowhere\", which does not exist.");
}

TEST_F(NamedViewsTest, DeleteListSettingsAndRefusals) {
  ok(R"({"option": "save", "name": "Plan"})");
  ok(R"({"option": "save", "name": "Section A-A", "layerSnapshot": false})");
  const auto listed = s.execute("view", json(R"({"option": "list"})"));
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed->find("message")->as_string(),
            "Saved views:\n"
            "  Plan                            Model\n"
            "  Section A-A                     Model");
  // `layerSnapshot` is a flag in the listing, not the name of the layer state.
  EXPECT_EQ(to_json(listed->find("views")->if_array()->at(0)),
            R"({"center":[10.0,20.0],"height":8.0,"layerSnapshot":true,"name":"Plan","space":"Model","width":12.0})");

  // One character repeated 256 times, already too long for a name although each character is
  // allowed.
  const std::string long_name(256, 'v');
  struct Case {
    std::string params;
    std::string message;
  };
  // Two views exist while these rows run, so a delete pattern that wrongly matched would remove
  // something and be caught by refusal(). A window is refused both when its corners coincide and
  // when it is merely flat, as from [0, 1] to [5, 1].
  for (const Case& c : {
           Case{R"({"option": "x"})",
                "invalid parameters for `view`: option must be save, window, restore, delete, list or settings"},
           Case{R"({"option": "save"})", "invalid parameters for `view`: `name` is required"},
           Case{R"({"option": "restore"})", "invalid parameters for `view`: `name` is required"},
           Case{R"({"option": "window", "name": "W", "p1": [0, 0]})",
                "invalid parameters for `view`: `p1` and `p2` (the window) are required"},
           Case{R"({"option": "window", "name": "W", "p1": [1, 1], "p2": [1, 1]})", "The window has no area."},
           Case{R"({"option": "window", "name": "W", "p1": [0, 1], "p2": [5, 1]})", "The window has no area."},
           Case{R"({"option": "save", "name": "*x"})", "\"*x\" is not a valid view name."},
           Case{R"({"option": "save", "name": "a;b"})", "\"a;b\" is not a valid view name."},
           Case{R"({"option": "save", "name": ")" + long_name + "\"}", "\"" + long_name + "\" is not a valid view name."},
           Case{R"({"option": "restore", "name": "Nope"})", "Could not find view \"Nope\"."},
           Case{R"({"option": "o"})", "Orthographic views are not available yet: Kavrel views are 2D."},
           // An empty or blank pattern would match every view.
           Case{R"({"option": "delete"})", "invalid parameters for `view`: `names` is required"},
           Case{R"({"option": "delete", "names": ""})", "invalid parameters for `view`: `names` is required"},
           Case{R"({"option": "delete", "names": " , "})", "invalid parameters for `view`: `names` is required"},
           Case{R"({"option": "delete", "names": "Z*"})", "No matching views found."},
       }) {
    EXPECT_EQ(refusal(c.params), c.message) << c.params;
  }

  // Deleting a view drops its snapshot.
  EXPECT_EQ(ok(R"({"option": "d", "names": ["pl*"]})"), R"({"deleted":["Plan"],"message":"1 view(s) deleted."})");
  EXPECT_EQ(state("*VIEW Plan"), nullptr);
  // A delete takes its pattern from `name` as well as `names`; a bare asterisk is a valid way to
  // ask for all of them, unlike a blank one.
  ok(R"({"option": "delete", "name": "*"})");
  EXPECT_EQ(*json(ok(R"({"option": "?"})")).find("message")->as_string(), "Saved views:\n  (none)");

  // Without a value `settings` only reports; with one it stores the value and reports the new
  // state.
  EXPECT_EQ(ok(R"({"option": "settings"})"), R"({"layerSnapshot":true})");
  EXPECT_EQ(ok(R"({"option": "e", "layerSnapshot": false})"), R"({"layerSnapshot":false})");
  ok(R"({"option": "save", "name": "Bare"})");
  // The save gave no `layerSnapshot`, so the stored setting decided.
  EXPECT_FALSE(drawing().named_views->back().layer_snapshot);
}

TEST_F(NamedViewsTest, TypedView) {
  ASSERT_TRUE(s.cmdline("VIEW"));
  EXPECT_EQ(s.current_prompt()->display(),
            "Enter an option or [?/Delete/Orthographic/Restore/Save/sEttings/Window]:");
  // A wrong keyword still counts as a handled line: the message goes to the history and the same
  // prompt stays open for the next answer.
  ASSERT_TRUE(s.cmdline("q"));
  EXPECT_EQ(s.history.back(), "Invalid option keyword.");
  ASSERT_TRUE(s.cmdline("s"));
  // A bad name is asked for again, so the next line is read as a name and not as an option.
  ASSERT_TRUE(s.cmdline("a:b"));
  EXPECT_EQ(s.history.back(), "\"a:b\" is not a valid view name.");
  ASSERT_TRUE(s.cmdline("Front elevation"));  // the whole line, blank included
  EXPECT_EQ(s.history.back(), "View \"Front elevation\" saved.");
  EXPECT_FALSE(s.running);

  ASSERT_TRUE(s.cmdline("-VIEW"));
  ASSERT_TRUE(s.cmdline("w"));
  ASSERT_TRUE(s.cmdline("Detail 1"));
  ASSERT_TRUE(s.cmdline("0,0"));
  EXPECT_EQ(s.current_prompt()->text, "Specify opposite corner");
  // With one corner fixed, moving the cursor previews a single shape.
  EXPECT_EQ(s.preview({4, 2}).size(), 1u);
  ASSERT_TRUE(s.cmdline("4,2"));
  EXPECT_EQ(s.history.back(), "View \"Detail 1\" saved.");
  EXPECT_EQ(drawing().named_views->back().width, 4);

  ASSERT_TRUE(s.cmdline("view"));
  ASSERT_TRUE(s.cmdline("e"));
  ASSERT_TRUE(s.cmdline("l"));
  // The default in angle brackets is the present value of the setting.
  EXPECT_EQ(s.current_prompt()->display(), "Save layer settings with views? [Yes/No] <Yes>:");
  ASSERT_TRUE(s.cmdline("maybe"));
  EXPECT_EQ(s.history.back(), "Requires Yes or No.");
  ASSERT_TRUE(s.cmdline("n"));
  EXPECT_FALSE(s.settings.viewLayerSnapshot);

  ASSERT_TRUE(s.cmdline("view"));
  ASSERT_TRUE(s.cmdline("?"));
  ASSERT_TRUE(s.cmdline(""));
  // The history ends with the last line of the listing. "Detail 1" was saved after "Front
  // elevation", so the views come in the order they were saved, not by alphabet.
  EXPECT_EQ(s.history.back(), "  Detail 1                        Model");
  ASSERT_TRUE(s.cmdline("view"));
  ASSERT_TRUE(s.cmdline("d"));
  ASSERT_TRUE(s.cmdline(""));  // nothing deleted
  EXPECT_EQ(drawing().named_views->size(), 2u);
}

TEST_F(NamedViewsTest, ConfigurationsAndViewsSurviveSavingAndTheIndependentReader) {
  // Four tiles are live and then saved as "Quad", so the file holds two configurations of four
  // tiles each.
  ASSERT_TRUE(s.execute("-vports", json(R"({"option": "4"})")));
  ASSERT_TRUE(s.execute("-vports", json(R"({"option": "save", "name": "Quad"})")));
  ok(R"({"option": "save", "name": "Plan"})");
  ok(R"({"option": "window", "name": "Bare", "p1": [0, 0], "p2": [4, 3], "layerSnapshot": false})");

  const std::string bytes = io::dxf_write::bytes(drawing(), dxf::Version::R2018, false);
  auto back = io::read(bytes, "views.dxf");
  ASSERT_TRUE(back) << back.error().display();
  // Whole lists are compared, so each number has to come back from the file exactly as it was.
  EXPECT_EQ(*back->vport_configs, *drawing().vport_configs);
  EXPECT_EQ(*back->named_views, *drawing().named_views);
  bool snapshot = false;
  for (const doc::LayerState& st : *back->layer_states) snapshot = snapshot || st.name == "*VIEW Plan";
  EXPECT_TRUE(snapshot);

  // The process id keeps test processes running at the same time from sharing one file.
  const auto path = std::filesystem::temp_directory_path() / ("kavrel_views_" + std::to_string(::getpid()) + ".dxf");
  {
    // The enclosing block closes the stream, so all bytes are on disk before the other reader
    // opens the file. Binary mode stops any conversion of line ends.
    std::ofstream f(path, std::ios::binary);
    f << bytes;
  }
  // A DXF file stores one viewport entry per tile, with the configuration's name repeated, so the
  // script counts entries by name. It sorts what it prints to keep the output independent of table
  // order.
  const std::string script =
      "import sys, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "tiles = {}\n"
      "for v in d.viewports: tiles[v.dxf.name] = tiles.get(v.dxf.name, 0) + 1\n"
      "print(sorted(tiles.items()), sorted(v.dxf.name for v in d.views), len(a.errors))\n";
  // The final 0 is the number of errors the audit found.
  EXPECT_EQ(test::run_ezdxf(script, path.string()), "[('*Active', 4), ('Quad', 4)] ['Bare', 'Plan'] 0\n");
  std::filesystem::remove(path);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
