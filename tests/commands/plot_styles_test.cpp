// PLOTSTYLE and STYLESMANAGER: the plot style of objects and of new objects,
// the report of named styles, and the plot style tables a drawing keeps
// (created, edited, deleted, saved to and loaded from files).
#include <gtest/gtest.h>

#include <filesystem>

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "doc/layer.hpp"
#include "engine/session.hpp"
#include "layout_support.hpp"
#include "plot_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::LayoutSession;
using test::PlotFolder;

// Commands run through ok and fails, and table then looks at what the drawing itself holds, so a
// test can tell a change in the drawing from what the command merely reports.
class PlotStyles : public ::testing::Test, public PlotFolder, public LayoutSession {
 protected:
  // On failure the test is marked failed but continues with a null JSON value, since a fatal check
  // can't be used in a function that returns one.
  JsonValue ok(std::string_view id, std::string_view params) {
    auto v = parse_json(params);
    EXPECT_TRUE(v.has_value()) << params;
    auto r = s.execute(id, v ? *v : JsonValue(nullptr));
    EXPECT_TRUE(r.has_value()) << params << ": " << (r ? "" : r.error().display());
    return r ? *r : JsonValue(nullptr);
  }
  // Returns the whole error text; an accepted command is recorded as a failure and gives an empty
  // string.
  std::string fails(std::string_view id, std::string_view params) {
    auto v = parse_json(params);
    EXPECT_TRUE(v.has_value()) << params;
    auto r = s.execute(id, v ? *v : JsonValue(nullptr));
    EXPECT_FALSE(r.has_value()) << params << " was accepted";
    return r ? std::string() : r.error().display();
  }
  // Searches only the tables kept in the drawing, by exact name, so a built-in without a drawing
  // copy gives nullptr. The pointer leads into the drawing's own list: look the table up again
  // after a command that edits tables.
  const doc::PlotStyleTable* table(std::string_view name) const {
    for (const auto& t : *drawing().plot_style_tables) {
      if (t.name == name) return &t;
    }
    return nullptr;
  }
};

TEST_F(PlotStyles, CurrentStyleForNewObjects) {
  EXPECT_EQ(to_json(ok("plotstyle", "{}")),
            R"({"current":"ByLayer","styles":["Normal","Black","Screened 50%","Thick"]})")
      << "the built-in named tables' styles, Normal first";
  // ByLayer is recognised with blanks around it and in any case, and is stored in its usual
  // spelling.
  EXPECT_EQ(to_json(ok("plotstyle", R"({"name": " BYLAYER "})")), R"({"current":"ByLayer"})");
  EXPECT_EQ(to_json(ok("plotstyle", R"({"name": "Thick"})")), R"({"current":"Thick"})");
  // Only the two calls that set a style count; the report before them added no step.
  EXPECT_EQ(depth(), 2u);  // one undo step each
  const doc::Handle h = line(doc::Space::model(), {0, 0}, {1, 1});
  (void)h;
  EXPECT_EQ(s.current_common().plot_style(), "Thick");
  EXPECT_EQ(*ok("plotstyle", "{}").find("current")->if_string(), "Thick");
}

TEST_F(PlotStyles, AssignSkipsLockedLayersAndRefusesBeforeChanging) {
  (*s.doc_mut())->layers.mut().push_back(doc::Layer::named("Frozen"));
  (*s.doc_mut())->layers.mut().back().locked = true;
  // One object per case: a is on an open layer, b on the locked one, and c in the paper space of
  // Layout1.
  const doc::Handle a = line(doc::Space::model(), {0, 0}, {1, 1});
  doc::Common locked;
  locked.layer = "Frozen";
  const doc::Handle b = *(*s.doc_mut())->add(doc::Space::model(), locked, doc::EntityKind(doc::Line{{0, 0, 0}, {2, 2, 0}}));
  const doc::Handle c = circle(doc::Space::paper("Layout1"), {5, 5}, 1);
  settle();
  s.set_selection({a, b, c});
  // Two of the three selected objects change, as b is skipped without an error. `Heavy` is in none
  // of the styles reported for a new drawing, yet it can be assigned.
  EXPECT_EQ(to_json(ok("plotstyle", R"({"name": "Heavy"})")), R"({"changed":2,"plotStyle":"Heavy"})");
  EXPECT_EQ(drawing().entity(a)->common.plot_style(), "Heavy");
  EXPECT_EQ(drawing().entity(b)->common.plot_style(), "ByLayer");
  EXPECT_EQ(drawing().entity(c)->common.plot_style(), "Heavy");
  // Both objects change in a single undo step; the setup edits above are not counted.
  EXPECT_EQ(depth(), 1u);

  // The valid handle comes first on purpose: if handles were applied one by one, a would already
  // be `Light` when FFFFF is found missing.
  JsonObject bad{{"name", "Light"}, {"handles", JsonValue(JsonArray{JsonValue(a.hex()), JsonValue("FFFFF")})}};
  EXPECT_EQ(refusal("plotstyle", bad), "invalid parameters for `plotstyle`: no object FFFFF");
  EXPECT_EQ(drawing().entity(a)->common.plot_style(), "Heavy");  // nothing changed
  EXPECT_EQ(fails("plotstyle", R"({"name": "   "})"), "invalid parameters for `plotstyle`: the plot style name is empty");
  EXPECT_EQ(fails("plotstyle", R"({"name": 3})"), "invalid parameters for `plotstyle`: `name` must be a plot style name");
  EXPECT_EQ(depth(), 1u);
}

TEST_F(PlotStyles, NewTablesAndTheirNames) {
  // A name without an extension makes a colour-dependent table with its fixed 255 styles. The .stb
  // ending below makes a named table instead, which starts with one style.
  EXPECT_EQ(ok("stylesmanager", R"({"action": "new", "name": "plain"})").find("styles")->as_u64(), 255u);
  const JsonValue named = ok("stylesmanager", R"({"action": "new", "name": "plain.stb"})");
  EXPECT_EQ(to_json(named),
            R"({"builtin":false,"description":"","inDrawing":false,"kind":"named","name":"plain.stb","styles":1})");
  EXPECT_EQ(fails("stylesmanager", R"({"action": "new", "name": "x.stb", "kind": "colorDependent"})"),
            "invalid parameters for `stylesmanager`: a colour-dependent table's name ends in .ctb");
  ok("stylesmanager", R"({"action": "new", "name": "mono", "from": "monochrome.ctb"})");
  // The extension is added before the check for duplicates, so `mono` collides with the `mono.ctb`
  // made just above.
  EXPECT_EQ(fails("stylesmanager", R"({"action": "new", "name": "mono", "from": "monochrome.ctb"})"),
            "invalid parameters for `stylesmanager`: plot style table `mono.ctb` already exists");
  ASSERT_NE(table("mono.ctb"), nullptr);
  EXPECT_EQ(table("mono.ctb")->styles[0].color, (std::optional<color::Rgb>{color::Rgb{0, 0, 0}}));

  // A drawing copy of a built-in hides it until deleted.
  ok("stylesmanager", R"({"action": "new", "name": "monochrome.ctb"})");
  const JsonValue list = ok("stylesmanager", "{}");
  // Counts the entries, because the copy must take the built-in's place in the list and not stand
  // beside it.
  std::size_t shown = 0;
  for (const JsonValue& t : *list.find("tables")->if_array()) {
    if (*t.find("name")->if_string() == "monochrome.ctb") {
      ++shown;
      EXPECT_EQ(*t.find("inDrawing")->as_bool(), true);
      EXPECT_EQ(*t.find("builtin")->as_bool(), false);
    }
  }
  EXPECT_EQ(shown, 1u);
  // The table is matched without regard to case, and the reply repeats the name as it was typed.
  EXPECT_EQ(to_json(ok("stylesmanager", R"({"action": "delete", "name": "MONOCHROME.ctb"})")),
            R"({"deleted":"MONOCHROME.ctb"})");
  // With the copy gone, the name leads only to the built-in, which delete refuses.
  EXPECT_EQ(fails("stylesmanager", R"({"action": "delete", "name": "monochrome.ctb"})"),
            "invalid parameters for `stylesmanager`: the drawing keeps no plot style table `monochrome.ctb` (built-in "
            "tables can't be deleted)");
}

TEST_F(PlotStyles, EditingStyles) {
  // Style names ignore case, and a doubled # before the colour is accepted.
  JsonValue t = ok("stylesmanager",
                   R"({"action": "set", "name": "default.ctb", "style": {"name": "color_1", "color": "##FF0000",
                       "lineweight": 0.29, "screening": 50.7, "end": "round"}})");
  // The table helper sees only the drawing's tables, so finding default.ctb shows that the edit is
  // kept in the drawing.
  ASSERT_NE(table("default.ctb"), nullptr);
  const doc::PlotStyle& c1 = table("default.ctb")->styles[0];
  EXPECT_EQ(c1.color, (std::optional<color::Rgb>{color::Rgb{255, 0, 0}}));
  EXPECT_EQ(c1.lineweight, std::optional<std::uint16_t>(29));  // rounded, not truncated to 28
  // Screening drops its fraction, 50.7 to 50, whereas lineweight is rounded.
  EXPECT_EQ(c1.screening, 50);
  EXPECT_EQ(c1.end, doc::EndStyle::Round);
  // Lineweights as entered, read back in hundredths.
  const struct {
    double mm;
    std::uint16_t hundredths;
  } weights[] = {{0, 0}, {0.05, 5}, {0.13, 13}, {0.29, 29}, {0.57, 57}, {1.15, 115}, {2.11, 211}};
  // Values such as 0.29, 0.57 and 1.15 have no exact binary form, so times 100 they can fall just
  // under the whole number; cutting off the fraction would then lose a hundredth.
  for (const auto& w : weights) {
    ok("stylesmanager", "{\"action\": \"set\", \"name\": \"default.ctb\", \"style\": {\"name\": \"Color_2\", "
                        "\"lineweight\": " + fmt_real(w.mm) + "}}");
    EXPECT_EQ(table("default.ctb")->styles[1].lineweight, std::optional<std::uint16_t>(w.hundredths)) << w.mm;
  }
  // `object`, in any case, clears the lineweight, so the style holds no value of its own.
  ok("stylesmanager", R"({"action": "set", "name": "default.ctb", "style": {"name": "Color_2", "lineweight": "OBJECT"}})");
  EXPECT_FALSE(table("default.ctb")->styles[1].lineweight);

  const std::size_t steps = depth();
  // Matching differs by field: ` get` with a blank is no action and `Solid` is no fill, while `
  // normal ` is still recognised as the Normal style. Null is allowed for `color` and `lineweight`
  // but not for `end`.
  const struct {
    const char* params;
    const char* message;
  } cases[] = {
      {R"({"action": "fly"})", "unknown action `fly` (list, get, new, set, delete, load, save)"},
      {R"({"action": " get"})", "unknown action ` get` (list, get, new, set, delete, load, save)"},
      {R"({"action": "get"})", "`name` (the table) is required"},
      {R"({"action": "get", "name": "nope.ctb"})", "no plot style table `nope.ctb`"},
      {R"({"action": "set", "name": "default.ctb", "style": {"name": "Color_300"}})",
       "`default.ctb` has no style `Color_300` (colour-dependent styles are Color_1 to Color_255)"},
      {R"({"action": "set", "name": "default.ctb", "removeStyle": "Color_1"})",
       "a colour-dependent table always has 255 styles"},
      {R"({"action": "set", "name": "default.stb", "removeStyle": " normal "})", "the Normal style can't be removed"},
      {R"({"action": "set", "name": "default.stb", "removeStyle": "Bold"})", "`default.stb` has no style `Bold`"},
      {R"({"action": "set", "name": "default.ctb", "style": {"name": "Color_1", "lineweight": 2.2}})",
       "`lineweight` must be 0 to 2.11 mm or null"},
      {R"({"action": "set", "name": "default.ctb", "style": {"name": "Color_1", "screening": -1}})",
       "`screening` must be 0 to 100"},
      {R"({"action": "set", "name": "default.ctb", "style": {"name": "Color_1", "color": "red"}})",
       "`color` must be \"#rrggbb\" or null"},
      {R"({"action": "set", "name": "default.ctb", "style": {"name": "Color_1", "color": 5}})",
       "`color` must be a string or null"},
      {R"({"action": "set", "name": "default.ctb", "style": {"name": "Color_1", "end": null}})",
       "`end` must be object, butt, square, round or diamond"},
      {R"({"action": "set", "name": "default.ctb", "style": {"name": "Color_1", "fill": "Solid"}})",
       "`fill` must be object, solid, checkerboard, crosshatch, diamonds, horizontalBars, slantLeft, slantRight, "
       "squareDots or verticalBars"},
      {R"({"action": "set", "name": "default.ctb", "style": {"color": "#000000"}})", "`style.name` is required"},
      {R"({"action": "load"})", "`path` or `text` is required"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fails("stylesmanager", c.params), "invalid parameters for `stylesmanager`: " + std::string(c.message))
        << c.params;
  }
  // None of the refusals left an undo step.
  EXPECT_EQ(depth(), steps);

  // A name refused in a colour-dependent table is fine in a named one: an unknown style is added
  // at the end.
  t = ok("stylesmanager", R"({"action": "set", "name": "default.stb", "style": {"name": "Color_300"}})");
  EXPECT_EQ(*t.find("styles")->if_array()->back().find("name")->if_string(), "Color_300");
}

TEST_F(PlotStyles, SaveAndLoadFiles) {
  // Without a `path` the contents come back as `text`, which load accepts directly; the `name`
  // given to load replaces the one in the text.
  const JsonValue text = ok("stylesmanager", R"({"action": "save", "name": "monochrome.stb"})");
  JsonObject load{{"action", "load"}, {"text", *text.find("text")}, {"name", "copy.stb"}};
  ASSERT_TRUE(run("stylesmanager", load));
  ASSERT_NE(table("copy.stb"), nullptr);

  auto saved = run("stylesmanager", {{"action", "save"}, {"name", "copy.stb"}, {"path", path("copy.stb.json")}});
  ASSERT_TRUE(saved);
  // `bytes` must equal the size of the file on disk.
  EXPECT_EQ(saved->find("bytes")->as_u64(), std::filesystem::file_size(path("copy.stb.json")));
  auto loaded = run("stylesmanager", {{"action", "load"}, {"path", path("copy.stb.json")}, {"name", "again.stb"}});
  ASSERT_TRUE(loaded) << loaded.error().display();
  // Only the styles are compared, since the two tables differ in name.
  EXPECT_EQ(table("again.stb")->styles, table("copy.stb")->styles);

  // Over 4 MiB: refused before reading; a missing file names its path.
  {
    // 4 x 1024 x 1024 + 1 = 4,194,305 bytes, one more than the limit. The contents are only
    // blanks, so parsing them would give a different message from the one on size.
    const std::string big(4 * 1024 * 1024 + 1, ' ');
    ASSERT_TRUE(write_file_atomic(path("big.json"), big));
  }
  EXPECT_EQ(refusal("stylesmanager", {{"action", "load"}, {"path", path("big.json")}}),
            "invalid parameters for `stylesmanager`: " + path("big.json") + ": the plot style table file is too large");
  EXPECT_EQ(refusal("stylesmanager", {{"action", "load"}, {"path", path("none.json")}}),
            "invalid parameters for `stylesmanager`: " + path("none.json") + ": not found");
  // The folder `no` doesn't exist and save doesn't create it. Only the start of the message is
  // compared, as the rest is the reason the write failed.
  const std::string bad = refusal("stylesmanager", {{"action", "save"}, {"name", "copy.stb"}, {"path", path("no/x")}});
  EXPECT_TRUE(bad.starts_with("invalid parameters for `stylesmanager`: " + path("no/x") + ": ")) << bad;
  // Only the two files written successfully remain, with nothing left over from the failed save.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"big.json", "copy.stb.json"}));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
