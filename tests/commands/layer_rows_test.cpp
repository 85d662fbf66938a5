// The layer family's registry rows: ids in order with their labels, menus,
// aliases, parameter texts and flags; every row resolves by id and alias; rows
// not built yet refuse, scripted and typed, without touching the drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "commands/layer/layer.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// Holds the expected registry rows of the layer commands and checks the real ones against them.
// The first test compares table() with specs() position by position and then looks up each id and
// alias in the registry; the second goes through the same table to check refusals. A row that is
// added, moved or reworded in specs() therefore needs the same change in table(), in the same
// place.
struct Row {
  const char* id;
  const char* label;
  // The path from the outermost menu inwards; empty for a row that has no menu entry.
  std::vector<std::string_view> menu;
  std::vector<std::string_view> aliases;
  // Compared character for character with the registry's text, including arrows and spacing.
  const char* params;
  bool typed;  // the row has a machine when typed
  // False makes the second test expect a refusal from this row, both scripted and typed.
  bool built;
};

const std::vector<Row>& table() {
  using V = std::vector<std::string_view>;
  // Built on the first call and then shared by both tests. The string views point at literals,
  // which live as long as the program.
  static const std::vector<Row> rows = {
      {"layer", "Layers", V{"Format", "Layers"}, V{"la", "layers", "-layer"},
       "{} → layers, states (typed -LAYER: option prompts)", true, true},
      {"layer.new", "New Layer", {}, {}, "{name, color?, linetype?, lineweight? (mm), current?: bool}", false, true},
      {"layer.set",
       "Set Layer Properties",
       {},
       {},
       "{name, on?, frozen?, locked?, plot?, color?, linetype?, lineweight?, "
       "transparency?, description?, "
       "newVpFreeze?, plotStyle? (named plot style), newName?}",
       false,
       true},
      {"layer.current", "Make Current", V{"Format", "Layer Tools", "Make Current"}, V{"clayer"}, "{name}", false, true},
      {"layer.delete", "Delete Layer", {}, {}, "{name}", false, true},
      {"laymcur", "Make Object's Layer Current", {}, {}, "{handles?}", false, true},
      {"laymch", "Layer Match", V{"Format", "Layer Tools", "Layer Match"}, {}, "{handles?, layer}", false, true},
      {"laycur",
       "Change to Current Layer",
       V{"Format", "Layer Tools", "Change to Current Layer"},
       {},
       "{handles?}",
       true,
       true},
      {"layiso", "Isolate Layer", V{"Format", "Layer Tools", "Isolate Layer"}, {}, "{handles?}", false, true},
      {"layuniso", "Unisolate Layer", V{"Format", "Layer Tools", "Unisolate Layer"}, {}, "", false, true},
      {"layfrz", "Freeze Layer", V{"Format", "Layer Tools", "Freeze Layer"}, {}, "{handles?}", true, true},
      {"layoff", "Layer Off", V{"Format", "Layer Tools", "Layer Off"}, {}, "{handles?}", true, true},
      {"laylck", "Lock Layer", V{"Format", "Layer Tools", "Lock Layer"}, {}, "{handles?}", true, true},
      {"layulk", "Unlock Layer", V{"Format", "Layer Tools", "Unlock Layer"}, {}, "{handles?}", true, true},
      {"layon", "Turn All Layers On", {}, {}, "", false, true},
      {"laythw", "Thaw All Layers", {}, {}, "", false, true},
      {"layerp", "Previous Layer", V{"Format", "Layer Tools", "Previous Layer"}, {}, "", false, true},
      {"layerstate.save", "Save Layer State", V{"Format", "Layer States Manager..."}, {}, "{name}", false, true},
      {"layerstate.restore", "Restore Layer State", {}, {}, "{name}", false, true},
      {"layerstate.list", "List Layer States", {}, {}, "{} → states", false, true},
      {"layerstate.delete", "Delete Layer State", {}, {}, "{name}", false, true},
      {"layerstate.rename", "Rename Layer State", {}, {}, "{from, to}", false, true},
      {"laymrg",
       "Layer Merge",
       V{"Format", "Layer Tools", "Layer Merge"},
       {},
       "{from: [names], to} (the from layers' objects move to `to`, then the "
       "from layers are deleted)",
       true,
       true},
      {"laydel",
       "Layer Delete",
       V{"Format", "Layer Tools", "Layer Delete"},
       {},
       "{names: [...]} (deletes the layers and every object on them)",
       true,
       true},
  };
  return rows;
}

TEST(LayerRows, TwentyFourRowsInOrder) {
  const auto rows = commands::layer::specs();
  // Must stop the test on a mismatch, because the loop below uses one index for both lists.
  ASSERT_EQ(rows.size(), table().size());
  // A fixed count as well, so that a row dropped from both lists at once is still noticed.
  ASSERT_EQ(rows.size(), 24u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& want = table()[i];
    // Adds the row's id to any failure in this turn of the loop, since the checks below don't
    // print it themselves.
    SCOPED_TRACE(want.id);
    EXPECT_EQ(rows[i].id, want.id);
    EXPECT_EQ(rows[i].label, want.label);
    EXPECT_EQ(rows[i].menu, want.menu);
    EXPECT_EQ(rows[i].aliases, want.aliases);
    EXPECT_EQ(rows[i].params, want.params);
    EXPECT_FALSE(rows[i].shortcut.has_value());
    EXPECT_FALSE(rows[i].transparent);
    // Listing the states is the one layer command that leaves the drawing unchanged.
    EXPECT_EQ(rows[i].modifies, rows[i].id != "layerstate.list");
    EXPECT_NE(rows[i].run, nullptr);
    // A row has a factory exactly when it prompts after being typed: "layfrz" has one, "layiso"
    // has none.
    EXPECT_EQ(rows[i].factory != nullptr, want.typed);
    // The registry holds the same row under its id and each alias.
    const CommandSpec* found = commands::find_command(want.id);
    // Stops here on a missing row, since the next check reads through the pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->label, want.label);
    // Lookup ignores case and returns the registered id, so "LAYER.NEW" gives "layer.new". An
    // alias also leads to the id: "clayer" gives "layer.current".
    EXPECT_EQ(commands::resolve_alias(ascii_uppercase(want.id)), want.id);
    for (std::string_view alias : want.aliases) EXPECT_EQ(commands::resolve_alias(alias), want.id) << alias;
  }
}

TEST(LayerRows, NoDrawingThenUnbuiltRowsRefuse) {
  Session empty;
  for (const Row& row : table()) {
    // Null parameters would not do for rows such as "layer.new", which takes a name. The error is
    // still the one about the drawing, so that check comes before any complaint about parameters.
    auto r = empty.execute(row.id, JsonValue(nullptr));
    ASSERT_FALSE(r.has_value()) << row.id;
    EXPECT_EQ(r.error().display(), "command `" + std::string(row.id) + "` is not available right now: no drawing open");
  }

  Session s;
  s.new_drawing(/*metric=*/false);
  // Kept to show at the end that the refusals neither changed the drawing nor recorded an undo
  // step.
  const SharedDrawing before = s.documents[s.active].drawing;
  for (const Row& row : table()) {
    if (row.built) continue;
    SCOPED_TRACE(row.id);
    // Scripted and typed calls must give this same text, so it is built once per row.
    const std::string refusal =
        "command `" + std::string(row.id) + "` is not available right now: not available in this build";
    auto scripted = s.execute(row.id, parse_json("{}").value());
    ASSERT_FALSE(scripted.has_value());
    EXPECT_EQ(scripted.error().display(), refusal);
    auto typed = s.cmdline(ascii_uppercase(row.id));
    ASSERT_FALSE(typed.has_value());
    EXPECT_EQ(typed.error().display(), refusal);
    // A refused command must not stay running, or the next typed line would be taken as an answer
    // to it.
    EXPECT_FALSE(s.running.has_value());
  }
  EXPECT_EQ(s.documents[s.active].drawing, before);
  EXPECT_EQ(s.documents[s.active].undo.size(), 0u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
