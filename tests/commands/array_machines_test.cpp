// Typed sessions of ARRAYRECT, ARRAYPOLAR, ARRAY, ARRAYEDIT and ARRAYCLOSE:
// the defaults from the objects, each option of the main prompts with its
// refusals, MAXARRAY's bound on counts, and one undo step per command.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "array_support.hpp"
#include "commands/array/array.hpp"
#include "doc/block.hpp"
#include "doc/shapes.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using doc::Handle;
using geom::Vec2;

// Drives the array commands as a user would, one typed line or selection at a time, against a
// closed box 10 wide and 4 high. Each test reads the prompt to see the default the command worked
// out, answers it, and checks the echo; a refused answer leaves the same question open, so the
// next line typed answers it again. The finished array is then found in the model and its record
// compared with the answers. The defaults come from the box's size and centre, so changing its
// corners changes most of the expected prompts.
struct Typed : test::ArraySession {
  Handle box;
  Typed() {
    doc::LwPolyline p;
    for (const Vec2 v : {Vec2{0, 0}, Vec2{10, 0}, Vec2{10, 4}, Vec2{0, 4}}) p.vertices.push_back({v, 0, 0, 0});
    p.closed = true;
    box = *s.add_entity(p);
  }
  // Feeds one line; the line it echoed, if any (a refusal is echoed).
  std::string answer(std::string_view line) {
    // The history's length tells a new echo from an old one: an empty result means the line was
    // taken without a message. When several lines are echoed only the last is returned; `echoed`
    // finds the others.
    const std::size_t before = s.history.size();
    auto r = s.cmdline(line);
    if (!r) return r.error().display();
    return s.history.size() > before ? s.history.back() : std::string();
  }
  std::string input(Input in) {
    const std::size_t before = s.history.size();
    auto r = s.input(std::move(in));
    if (!r) return r.error().display();
    return s.history.size() > before ? s.history.back() : std::string();
  }
  // The running command's prompt without the command's name.
  std::string prompt() const {
    // Empty when no prompt is open, so comparing prompts is also safe after a command has ended.
    const auto p = s.current_prompt();
    return p ? p->display() : std::string();
  }
  bool echoed(std::string_view line) const {
    // Compares whole lines, so the text has to match exactly.
    return std::find(s.history.begin(), s.history.end(), line) != s.history.end();
  }
  Handle the_array() const {
    // Stops at the first array in the model, which is enough while a test makes just one, and
    // gives the null handle when there is none.
    for (const auto& e : drawing().model->iter()) {
      if (drawing().array_params(*e)) return e->handle;
    }
    return Handle{};
  }
};

TEST(ArrayMachines, RectDefaultsSpacingsAndFinish) {
  Typed f;
  f.s.set_selection({f.box});
  f.type({"arrayrect"});
  EXPECT_TRUE(f.echoed("Type = Rectangular  Associative = Yes"));
  // Enter takes the option in angle brackets, here eXit, which is how the tests below finish a
  // command with an empty line.
  EXPECT_EQ(f.prompt(),
            "Select grip to edit array or [ASsociative/Base point/COUnt/Spacing/COLumns/Rows/Levels/eXit] <eXit>:");
  EXPECT_EQ(f.answer("5,5"), "Editing the array with grips is not available yet; choose an option.");
  f.type({"COL"});
  EXPECT_EQ(f.prompt(), "Enter the number of columns <4>:");
  f.type({"10"});
  // The default distance is one and a half times the box: 1.5 × 10 = 15 for columns and 1.5 × 4 =
  // 6 for rows.
  EXPECT_EQ(f.prompt(), "Specify the distance between columns or [Total] <15.0000>:");
  f.type({"T"});
  // Ten columns have nine gaps, so the offered total is 9 × 15 = 135. The answer 90 is divided the
  // same way and gives the spacing of 10 shown later under Spacing.
  EXPECT_EQ(f.prompt(), "Specify the distance between the first and last column <135.0000>:");
  f.type({"90"});
  f.type({"R"});
  EXPECT_EQ(f.prompt(), "Enter the number of rows <3>:");
  f.type({"2", "T"});
  EXPECT_EQ(f.prompt(), "Specify the distance between the first and last row <6.0000>:");
  f.type({"8"});
  EXPECT_EQ(f.prompt(), "Specify the incrementing elevation between rows <0.0000>:");
  // The refusal leaves the elevation question open, so the 0 typed next answers it and S then
  // reaches the main prompt.
  EXPECT_EQ(f.answer("x"), "Requires a number.");
  f.type({"0", "S"});
  EXPECT_EQ(f.prompt(), "Specify the distance between columns or [Unit cell] <10.0000>:");
  f.type({"U", "0,0"});
  // Corners (0, 0) and (4, 0) give a cell without height. Only the second corner is asked again;
  // the first is kept.
  EXPECT_EQ(f.answer("4,0"), "The unit cell must have a width and a height.");
  EXPECT_EQ(f.prompt(), "Specify other corner:");
  // The cell's sides keep their signs: from (0, 0) to (-2, 3) the columns run left by 2 and the
  // rows up by 3. The empty line then finishes.
  f.type({"-2,3", ""});
  EXPECT_FALSE(f.running());
  const Handle arr = f.the_array();
  ASSERT_NE(arr, Handle{});
  const auto& k = std::get<doc::RectArray>(f.record(arr).kind);
  EXPECT_EQ(k.cols, 10u);
  EXPECT_EQ(k.rows, 2u);
  EXPECT_EQ(k.col_spacing, -2.0);
  EXPECT_EQ(k.row_spacing, 3.0);
  // With no base point given, the box's centre is used.
  EXPECT_EQ(f.insert_of(arr).insert, (geom::Vec3{5, 2, 0}));
  EXPECT_TRUE(f.s.selection().empty());
  EXPECT_EQ(f.undo_steps(), 1u);
}

TEST(ArrayMachines, RectCountsAreBoundByMaxarray) {
  Typed f;
  std::vector<Handle> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(f.line({0, 0}, {1, static_cast<double>(i)}));
  f.s.set_selection(ten);
  f.type({"arrayrect", "COU"});
  // The bound on one count allows for the others: with 10 lines and the default 3 rows, 3333
  // columns make 99990 objects and 3334 would make 100020. A fraction and a zero get the same
  // message.
  const std::string msg = "Requires an integer between 1 and 3333 (MAXARRAY limits the size of the array).";
  EXPECT_EQ(f.answer("3334"), msg);
  EXPECT_EQ(f.answer("2.5"), msg);
  EXPECT_EQ(f.answer("0"), msg);
  f.type({"3333"});
  EXPECT_EQ(f.prompt(), "Enter the number of rows <3>:");
  f.type({"1", "L"});
  // The rows are now 1, so each level holds 3333 × 10 = 33330 objects. Three levels fit and a
  // fourth does not.
  EXPECT_EQ(f.answer("4"), "Requires an integer between 1 and 3 (MAXARRAY limits the size of the array).");
  // 3333 × 1 × 2 × 10 objects stay within the limit.
  f.type({"2", "4", ""});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.undo_steps(), 1u);
  EXPECT_EQ(f.record(f.the_array()).levels, 2u);
  // Enter at an empty selection ends without change.
  Typed g;
  g.type({"arrayrect", ""});
  EXPECT_FALSE(g.running());
  EXPECT_EQ(g.undo_steps(), 0u);
  g.s.set_selection({g.box});
  g.type({"arrayrect", "L", "2", "1"});
  // Lowered only after the counts were accepted, so the check at the finish is the one that has to
  // catch 4 × 3 × 2 = 24.
  g.s.settings.maxarray = 20;
  EXPECT_EQ(g.answer(""),
            "The array would create 24 objects; the limit is 20 (MAXARRAY). Use fewer items or select fewer objects.");
  // A refusal at the finish keeps the command and its answers, so the user can change an option
  // and try again.
  EXPECT_TRUE(g.running());
  EXPECT_TRUE(g.anonymous().empty());
  g.type({"AS", "N"});
  EXPECT_EQ(g.answer(""), "Levels need an associative array; the copies are made on one level.");
  // `answer` also returns errors, so this confirms that the text reached the history as a note.
  EXPECT_TRUE(g.echoed("Levels need an associative array; the copies are made on one level."));
  // Without levels 4 × 3 = 12 entities remain in all, the original box included.
  EXPECT_EQ(g.count(), 12u);
}

// At the end both machines hold the whole array (items or columns, rows,
// levels and objects) to MAXARRAY, and a non-associative one is told it
// keeps one level.
TEST(ArrayMachines, FinishChecksTheTotalInBothKinds) {
  struct Case {
    // Names the row in a failure message.
    const char* what;
    std::vector<std::string> start;  // to the main prompt, with two levels
    const char* refusal;             // with MAXARRAY 10
    std::size_t count;               // entities after the plain copies
  };
  const Case cases[] = {
      {"rectangular", {"arrayrect", "L", "2", "1"},
       "The array would create 24 objects; the limit is 10 (MAXARRAY). Use fewer items or select fewer objects.", 12},
      {"polar", {"arraypolar", "0,20", "L", "2", "1"},
       "The array would create 12 objects; the limit is 10 (MAXARRAY). Use fewer items or select fewer objects.", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Typed f;
    f.s.set_selection({f.box});
    for (const std::string& line : c.start) f.type({line});
    // The start lines have to pass first; a limit of 10 any earlier could refuse the level count
    // and never reach the finish.
    f.s.settings.maxarray = 10;
    EXPECT_EQ(f.answer(""), c.refusal);
    EXPECT_TRUE(f.running());
    EXPECT_EQ(f.undo_steps(), 0u);
    // Leaves room for the 12 plain rectangular copies, which are themselves more than 10.
    f.s.settings.maxarray = 100;
    f.type({"AS", "N"});
    EXPECT_EQ(f.answer(""), "Levels need an associative array; the copies are made on one level.");
    EXPECT_FALSE(f.running());
    // Plain copies stand in the model directly, so no block is made for them.
    EXPECT_TRUE(f.anonymous().empty());
    EXPECT_EQ(f.count(), c.count);
  }
}

TEST(ArrayMachines, PolarAnglesRowsAndArrayType) {
  Typed f;
  f.s.set_selection({f.box});
  f.type({"array"});
  EXPECT_EQ(f.prompt(), "Enter array type or [Rectangular/PAth/POlar] <Rectangular>:");
  EXPECT_EQ(f.answer("zz"), "Invalid option keyword.");
  f.type({"PO"});
  EXPECT_EQ(f.prompt(), "Specify center point of array or [Base point/Axis of rotation]:");
  f.type({"A"});
  // The centre question stays open after this, which is why a point can be typed next.
  EXPECT_EQ(f.last_echo(), "A rotation axis (3D) is not available yet; specify the center point.");
  f.type({"0,20"});
  // ARRAY keeps its own name after the type is chosen, though the polar questions are now being
  // asked.
  EXPECT_EQ(f.s.running->machine->name(), "ARRAY");
  f.type({"A"});
  EXPECT_EQ(f.prompt(), "Specify the angle between items <60.0000>:");
  f.type({"45"});
  // Opens the fill question just to read its default, then presses Enter to keep the value, so
  // looking does not alter the array.
  auto fill = [&] {
    f.type({"F"});
    std::string p = f.prompt();
    f.type({""});
    return p;
  };
  // Six items have five gaps: 5 × 45 = 225.
  EXPECT_EQ(fill(), "Specify the angle to fill (+=ccw, -=cw) <225.0000>:");
  f.type({"I", "5", "A", "72"});
  // Five items at 72 degrees close the circle, so the fill is the full 360 and not 4 × 72 = 288.
  EXPECT_EQ(fill(), "Specify the angle to fill (+=ccw, -=cw) <360.0000>:");
  f.type({"I", "6", "A"});
  // Five gaps of 100 degrees would span 500.
  EXPECT_EQ(f.answer("100"), "The items would span more than 360 degrees; enter a smaller angle or fewer items.");
  EXPECT_EQ(f.answer("0"), "Requires a nonzero angle.");
  f.type({"", "F"});
  EXPECT_EQ(f.answer("400"), "Requires a fill angle between -360 and 360 degrees (not 0).");
  // A negative fill runs clockwise. Two rows have one gap, so a total of 10 is also the spacing.
  f.type({"-90", "ROW", "2", "T", "10"});
  EXPECT_EQ(f.prompt(), "Specify the incrementing elevation between rows <0.0000>:");
  f.type({"", "ROT"});
  EXPECT_EQ(f.answer("maybe"), "Requires Yes or No.");
  f.type({"N", ""});
  EXPECT_FALSE(f.running());
  const Handle arr = f.the_array();
  ASSERT_NE(arr, Handle{});
  const auto& k = std::get<doc::PolarArray>(f.record(arr).kind);
  EXPECT_EQ(k.items, 6u);
  EXPECT_EQ(k.fill, -90.0);
  EXPECT_EQ(k.rows, 2u);
  EXPECT_EQ(k.row_spacing, 10.0);
  EXPECT_FALSE(k.rotate);
  EXPECT_EQ(f.insert_of(arr).insert, (geom::Vec3{5, 2, 0}));
  // The centre is recorded relative to the base point: (0, 20) less the box's centre (5, 2) is
  // (-5, 18).
  EXPECT_EQ(k.center, (Vec2{-5, 18}));
  EXPECT_EQ(f.undo_steps(), 1u);
}

// The ROWs and Levels questions, which the rectangular and polar machines
// share: each question in turn with its default, both Total forms, and the
// notes a non-associative array gets for row elevations and levels.
TEST(ArrayMachines, RowsAndLevelsAskAlikeInBothKinds) {
  struct Case {
    const char* what;
    std::vector<std::string> start;  // to the main prompt
    const char* rows;                // the main prompt's keyword for rows
    const char* row_count;
    const char* spacing;  // the objects' default row and level spacing
    const char* span;     // three of them
  };
  const Case cases[] = {
      {"rectangular", {"arrayrect"}, "R", "3", "6.0000", "18.0000"},
      {"polar", {"arraypolar", "0,20"}, "ROW", "1", "15.0000", "45.0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Typed f;
    f.s.set_selection({f.box});
    for (const std::string& line : c.start) f.type({line});
    // Association is turned off first, since the notes on elevations and levels appear only for
    // plain copies.
    f.type({"AS", "N", c.rows});
    EXPECT_EQ(f.prompt(), "Enter the number of rows <" + std::string(c.row_count) + ">:");
    f.type({"4"});
    EXPECT_EQ(f.prompt(), "Specify the distance between rows or [Total] <" + std::string(c.spacing) + ">:");
    f.type({"T"});
    EXPECT_EQ(f.prompt(), "Specify the distance between the first and last row <" + std::string(c.span) + ">:");
    // Four rows have three gaps, so a total of 30 records a spacing of 10.
    f.type({"30"});
    EXPECT_EQ(f.prompt(), "Specify the incrementing elevation between rows <0.0000>:");
    EXPECT_EQ(f.answer("2"), "Row elevations need an associative array; the copies stay at the same elevation.");
    f.type({"L"});
    EXPECT_EQ(f.prompt(), "Enter the number of levels <1>:");
    f.type({"3"});
    EXPECT_EQ(f.prompt(), "Specify the distance between levels or [Total] <" + std::string(c.spacing) + ">:");
    EXPECT_EQ(f.answer("5"), "Levels need an associative array; the copies are made on one level.");
    // Enter keeps the three levels. Their two gaps at the 5 just given make the offered total 10,
    // and the answer 20 makes the spacing 10.
    f.type({"L", "", "T"});
    EXPECT_EQ(f.prompt(), "Specify the distance between the first and last level <10.0000>:");
    f.type({"20", "AS", "Y", ""});
    EXPECT_FALSE(f.running());
    const doc::ArrayParams r = f.record(f.the_array());
    // The notes did not discard anything: the levels and the row elevation of 2 answered while
    // association was off are still used once it is turned on again.
    EXPECT_EQ(r.levels, 3u);
    EXPECT_EQ(r.level_spacing, 10.0);
    if (const auto* k = std::get_if<doc::RectArray>(&r.kind)) {
      EXPECT_EQ(std::tuple(k->rows, k->row_spacing, k->row_elevation), std::tuple(4u, 10.0, 2.0));
    } else {
      const auto& p = std::get<doc::PolarArray>(r.kind);
      EXPECT_EQ(std::tuple(p.rows, p.row_spacing, p.row_elevation), std::tuple(4u, 10.0, 2.0));
    }
  }
}

TEST(ArrayMachines, ArrayRectangularAndPathTypes) {
  Typed f;
  f.type({"array"});
  EXPECT_EQ(f.prompt(), "Select objects:");
  EXPECT_EQ(f.input(Input::selection({f.box})), "1 found, 1 total");
  // The first empty line ends the selection, the second takes the default type.
  f.type({"", ""});
  EXPECT_TRUE(f.echoed("Type = Rectangular  Associative = Yes"));
  EXPECT_EQ(f.s.running->machine->name(), "ARRAY");
  f.type({""});
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.holder(f.the_array()).entities.size(), 12u);
  // The path type hands the objects to the path array.
  const Handle path = f.line({0, -10}, {50, -10});
  const Handle dot = f.circle({0, -9}, 0.5);
  f.s.set_selection({dot});
  f.type({"array", "PA"});
  EXPECT_EQ(f.prompt(), "Select path curve:");
  // The point picks the line halfway along and 3 is the number of items.
  f.type({"25,-10", "3"});
  EXPECT_FALSE(f.running());
  EXPECT_TRUE(f.echoed("Type = Path  Associative = No (3 items)"));
  (void)path;
}

TEST(ArrayMachines, EditLoopThroughEveryOption) {
  Typed f;
  const Handle arr = f.handle_of(f.call("arrayrect", Typed::objects({f.box}, R"(, "cols": 5, "rows": 1, "colSpacing": 20, "base": [0, 0])")));
  const Handle plain = f.line({0, 50}, {1, 50});
  // Not pre-selected: the machine asks for the array.
  f.type({"arrayedit"});
  EXPECT_EQ(f.prompt(), "Select array:");
  EXPECT_EQ(f.input(Input::selection({plain})), "The object is not an associative array.");
  // An object that is no array is passed over when an array is selected with it; alone, it was
  // refused above.
  EXPECT_EQ(f.input(Input::selection({plain, arr})), "");
  EXPECT_EQ(f.prompt(), "Enter an option or [Source/REPlace/Base point/Rows/Columns/Levels/RESet/eXit] <eXit>:");
  // Items is a polar option, so a rectangular array's prompt does not take it.
  EXPECT_EQ(f.answer("Items"), "Invalid option keyword.");
  f.type({"C", "", "T"});
  // Five columns have four gaps: 4 × 20 = 80 is offered, and 100 gives the 25 checked below.
  EXPECT_EQ(f.prompt(), "Specify the distance between the first and last column <80.0000>:");
  f.type({"100"});
  // The record changes as soon as an option is answered, while the command is still running.
  EXPECT_EQ(std::get<doc::RectArray>(f.record(arr).kind).col_spacing, 25.0);
  f.type({"R", "2", "3"});
  EXPECT_EQ(f.prompt(), "Specify the incrementing elevation between rows <0.0000>:");
  f.type({"0", "L", "2"});
  f.type({"T"});
  EXPECT_EQ(f.answer(""), "");
  f.type({"RES"});
  EXPECT_EQ(f.last_echo(), "Replaced items were restored.");
  // Replace item (1, 0, 0) with a circle.
  const Handle c = f.circle({200, 200}, 1);
  f.type({"REP"});
  EXPECT_EQ(f.prompt(), "Select replacement objects:");
  EXPECT_EQ(f.input(Input::selection({c})), "1 found, 1 total");
  f.type({""});
  EXPECT_EQ(f.prompt(), "Select base point of replacement objects or [Key point] <centroid>:");
  f.type({""});
  EXPECT_EQ(f.prompt(), "Select an item in array to replace or [Source objects]:");
  EXPECT_EQ(f.answer("-500,-500"), "No array item there; select an item of the array.");
  // Column 1 now covers x from 25 to 35, so the point lies on its left edge. Rows are 3 apart and
  // the box is 4 high, so neighbours overlap from y = 3 to 4; y = 2 meets row 0 alone.
  f.type({"25,2"});
  ASSERT_EQ(f.record(arr).replaced.size(), 1u);
  EXPECT_EQ(f.record(arr).replaced[0].i, 1u);
  f.type({""});
  // Base point, then Source: the command ends with item 0's copies open.
  f.type({"B", "1,1"});
  EXPECT_EQ(f.insert_of(arr).insert, (geom::Vec3{1, 1, 0}));
  f.type({"S"});
  EXPECT_EQ(f.prompt(), "Select item in array:");
  // Moving the base left the items in place, so (5, 2) is still inside item 0. Picking it ends the
  // command without a further Enter.
  EXPECT_EQ(f.answer("5,2"), "Edit the source objects, then enter ARRAYCLOSE to save or discard the changes.");
  EXPECT_FALSE(f.running());
  // Objects added directly by the test do not count as steps, and the many options answered form a
  // single one.
  EXPECT_EQ(f.undo_steps(), 2u);  // the creation and this whole edit
  ASSERT_TRUE(f.record(arr).source_edit.has_value());
  EXPECT_EQ(f.s.selection().size(), 1u);
  // While it is open ARRAYEDIT does not start; ARRAYCLOSE asks.
  EXPECT_EQ(f.answer("arrayedit"), "An array's source objects are being edited; enter ARRAYCLOSE first.");
  EXPECT_FALSE(f.running());
  f.type({"arrayclose"});
  EXPECT_EQ(f.prompt(), "Save changes to array? [Yes/No] <Yes>:");
  f.type({"N"});
  EXPECT_FALSE(f.running());
  EXPECT_FALSE(f.record(arr).source_edit.has_value());
  // Discarding the changes still closes the source edit, which is a step of its own.
  EXPECT_EQ(f.undo_steps(), 3u);
  EXPECT_EQ(f.answer("arrayclose"), "No array is being edited.");
  EXPECT_FALSE(f.running());
}

TEST(ArrayMachines, EditPolarOptionsAndCountLimit) {
  Typed f;
  const Handle arr =
      f.handle_of(f.call("arraypolar", Typed::objects({f.box}, R"(, "center": [0, 0], "count": 12)")));
  // Selecting the array beforehand skips the question for it.
  f.s.set_selection({arr});
  f.type({"arrayedit"});
  EXPECT_EQ(f.prompt(),
            "Enter an option or [Source/REPlace/Base point/Items/Angle between/Fill angle/Rows/Levels/ROTate items/RESet/"
            "eXit] <eXit>:");
  f.type({"A"});
  EXPECT_EQ(f.prompt(), "Specify the angle between items <30.0000>:");
  f.type({"", "I", "10", "A"});
  // Ten items have nine gaps: 9 × 45 = 405. The same nine at 30 degrees give the fill of 270
  // checked below.
  EXPECT_EQ(f.answer("45"), "The items would span more than 360 degrees; enter a smaller angle or fewer items.");
  f.type({"30", "ROT", "N", ""});
  const auto& k = std::get<doc::PolarArray>(f.record(arr).kind);
  EXPECT_EQ(k.items, 10u);
  EXPECT_NEAR(k.fill, 270.0, 1e-9);
  EXPECT_FALSE(k.rotate);
  // MAXARRAY over the source's objects and the other counts.
  f.s.settings.maxarray = 100;
  f.s.set_selection({arr});
  f.type({"arrayedit", "I"});
  // One source object, one row and one level leave the whole limit of 100 to the items.
  EXPECT_EQ(f.answer("101"), "Requires an integer between 1 and 100 (MAXARRAY limits the size of the array).");
  f.type({"", "R", "", "T"});
  // A single row has no gaps, so the total offered is zero and Enter cannot accept it.
  EXPECT_EQ(f.answer(""), "Requires a nonzero distance.");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
