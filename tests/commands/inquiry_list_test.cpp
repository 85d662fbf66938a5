// LIST reports (header, the described kinds, the JSON body of the others,
// paper space), the entity summary, PICKFIRST, and the TIME and STATUS
// reports with their header defaults.
#include "commands/inquiry/inquiry.hpp"

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "doc/header.hpp"
#include "doc/layout.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"
#include "inquiry_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::InquirySession;
using V = std::vector<std::string>;

// Report lines are padded to fixed columns, so the expected strings spell their leading blanks as
// a count: sp(18) is the indent before the type name.
std::string sp(std::size_t n) { return std::string(n, ' '); }

// An entity with a chosen handle and layer in model space.
doc::Handle put(InquirySession& t, doc::EntityKind k, std::uint64_t handle, std::string layer = "0") {
  // The entity is pushed straight into model space without running a command, so the handle is
  // exactly the one the caller chose. The caller must pick a number that is not yet in use in the
  // drawing.
  doc::Drawing* d = *t.s.doc_mut();
  doc::Entity e;
  e.kind = std::move(k);
  e.handle = doc::Handle{handle};
  e.common.layer = std::move(layer);
  d->model.mut().push(std::move(e));
  // The handle is built again from the number because `e` has already been moved into the drawing.
  return doc::Handle{handle};
}

// From (1,2) to (4,6) the deltas are 3 and 4, so the length is 5 and the angle is atan(4/3), about
// 53.13 degrees. It prints as 53 because angles default to no decimals while lengths show four.
// Handle 0x2A prints as upper-case hex without a prefix.
TEST(InquiryList, LineReport) {
  InquirySession t;
  const doc::Handle h = put(t, doc::Line{{1, 2, 0}, {4, 6, 0}}, 0x2A, "Walls");
  EXPECT_EQ(commands::inquiry::list_text(t.s, h),
            sp(18) + "LINE     Layer: \"Walls\"\n" + sp(28) + "Space: Model space\n" + sp(19) + "Handle = 2A\n" +
                sp(14) + "from point, X=1.0000  Y=2.0000  Z=0.0000\n" + sp(16) +
                "to point, X=4.0000  Y=6.0000  Z=0.0000\n" + sp(10) + "Length = 5.0000,  Angle in XY Plane = 53");
}

TEST(InquiryList, DescribedKindsAndJsonBodies) {
  InquirySession t;
  doc::LwPolyline open;
  // The vertices form a 3-4-5 triangle. Left open, its length is 3 + 4 = 7. Closed, the edge back
  // to the start adds 5, giving a perimeter of 12 and an area of 3 * 4 / 2 = 6.
  open.vertices = {geom::PolyVertex{{0, 0}}, geom::PolyVertex{{3, 0}}, geom::PolyVertex{{3, 4}}};
  // The copy is taken before `closed` is set, so the two polylines differ in that flag alone.
  doc::LwPolyline closed = open;
  closed.closed = true;
  doc::Text text;
  text.insert = {1, 2, 0};
  text.height = 2.5;
  text.value = "Hi";
  // `body` holds the lines that follow the three common ones (type and layer, space, handle),
  // which LineReport already covers.
  struct Case {
    doc::EntityKind kind;
    V body;
  };
  // For radius 2 the circumference and the area are both 4 pi, hence 12.5664 twice. The arc stores
  // its angles in radians and reports degrees, so pi/2 becomes 90. A text's start point shows X
  // and Y without Z.
  const Case cases[] = {
      {doc::Circle{{1, 1, 0}, 2},
       {sp(12) + "center point, X=1.0000  Y=1.0000  Z=0.0000", sp(12) + "radius 2.0000",
        sp(5) + "circumference 12.5664", sp(13) + "area 12.5664"}},
      {doc::Arc{{0, 0, 0}, 1, 0, std::numbers::pi / 2},
       {sp(12) + "center point, X=0.0000  Y=0.0000  Z=0.0000", sp(12) + "radius 1.0000", sp(12) + "start angle 0",
        sp(14) + "end angle 90"}},
      {doc::EntityKind(open),
       {sp(12) + "Open", sp(4) + "Constant width    0.0000", sp(11) + "length   7.0000",
        sp(10) + "at point  X=0.0000  Y=0.0000  Z=0.0000", sp(10) + "at point  X=3.0000  Y=0.0000  Z=0.0000",
        sp(10) + "at point  X=3.0000  Y=4.0000  Z=0.0000"}},
      {doc::EntityKind(closed),
       {sp(12) + "Closed", sp(4) + "Constant width    0.0000", sp(13) + "area   6.0000", sp(8) + "perimeter   12.0000",
        sp(10) + "at point  X=0.0000  Y=0.0000  Z=0.0000", sp(10) + "at point  X=3.0000  Y=0.0000  Z=0.0000",
        sp(10) + "at point  X=3.0000  Y=4.0000  Z=0.0000"}},
      {doc::EntityKind(text),
       {sp(12) + "Style = \"Standard\"", sp(7) + "start point, X=1.0000  Y=2.0000", sp(10) + "height 2.5000",
        sp(11) + "text Hi", sp(8) + "rotation angle 0"}},
  };
  for (const Case& c : cases) {
    const doc::Handle h = t.add(c.kind);
    const std::string report = commands::inquiry::list_text(t.s, h);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits the report at newlines: each pass pushes the piece before the newline and moves
    // `start` past it. For "a\nb" the loop pushes "a", and the push after the loop adds the
    // unterminated "b".
    for (std::size_t nl; (nl = report.find('\n', start)) != std::string::npos; start = nl + 1) {
      lines.push_back(report.substr(start, nl - start));
    }
    lines.push_back(report.substr(start));
    // Forming begin() + 3 below needs at least three lines; ASSERT stops the test here rather than
    // letting the iterator run past the end.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(V(lines.begin() + 3, lines.end()), c.body) << c.kind.type_name();
  }
  // Any other kind: its compact JSON form.
  const doc::Handle p = t.add(doc::Point{{1, 2, 0}});
  const std::string report = commands::inquiry::list_text(t.s, p);
  EXPECT_NE(report.find(sp(18) + "POINT     Layer: \"0\""), std::string::npos);
  // The JSON body is the last line of the report, so the search runs backwards from the end.
  const std::size_t last = report.rfind('\n');
  // The 18 characters are ten blanks of indent plus the eight of {"type": at the start of the
  // object.
  EXPECT_EQ(report.substr(last + 1, 18), sp(10) + "{\"type\":");
  // Index last + 11 is the opening brace, just past the newline and ten blanks. Finding no blank
  // from there to the end shows that the JSON is written compactly.
  EXPECT_EQ(report.find(' ', last + 11), std::string::npos);
}

TEST(InquiryList, PaperSpaceAndScriptedForm) {
  InquirySession t;
  const doc::Handle a = t.line(0, 0, 1, 0);
  doc::Drawing* d = *t.s.doc_mut();
  doc::Entity e;
  e.kind = doc::Circle{{0, 0, 0}, 1};
  e.handle = doc::Handle{0x777};
  // The circle goes into the first layout's own entity list instead of the model, and that is what
  // makes the report say Paper space.
  d->layouts.mut().front().entities.push(std::move(e));
  EXPECT_NE(commands::inquiry::list_text(t.s, doc::Handle{0x777}).find("Space: Paper space"), std::string::npos);
  // Handles are passed as hex strings, so "777" names the entity stored under 0x777. The reports
  // come back in the order given, with a blank line between them.
  const std::string both = t.message("list", "{\"handles\": [\"" + a.hex() + "\", \"777\"]}");
  EXPECT_EQ(both, commands::inquiry::list_text(t.s, a) + "\n\n" + commands::inquiry::list_text(t.s, doc::Handle{0x777}));
  // An unknown handle is not refused: it contributes an empty report, and the separator before it
  // stays, so the message ends in two newlines.
  EXPECT_EQ(t.message("list", "{\"handles\": [\"" + a.hex() + "\", \"FFFF\"]}"),
            commands::inquiry::list_text(t.s, a) + "\n\n");
  EXPECT_EQ(t.message("list", "{}"), "");
  // The message starts with the parameter itself, without the "invalid parameters for" prefix that
  // the DIST, ID and AREA refusals carry. Only its first 26 characters are compared, which is the
  // length of the expected text.
  EXPECT_EQ(t.refusal("list", R"({"handles": "x"})").substr(0, 26), "`handles` must be an array");
}

TEST(InquiryList, PickfirstListsAtOnceElsePrompts) {
  InquirySession t;
  const doc::Handle a = t.line(0, 0, 1, 0);
  const doc::Handle b = t.line(0, 1, 1, 1);
  // The selection must be set before the command is typed, since PICKFIRST makes LIST use what is
  // already selected.
  t.s.set_selection({a, b});
  const V lines = t.type({"list"});
  // A line's report has six lines, so two entities give 12. The blank line between scripted
  // reports is not counted here.
  EXPECT_EQ(lines.size(), 12u);
  EXPECT_FALSE(t.running());
  // With PICKFIRST off, the command stays active and asks for objects instead of reporting at
  // once.
  t.s.settings.pickfirst = false;
  t.type({"list"});
  EXPECT_EQ(t.prompt(), "Select objects:");
  (void)t.s.input(Input::selection({b}));
  // Enter closes the selection. Only `b` was picked at the prompt, so one six-line report appears
  // and the command ends.
  EXPECT_EQ(t.type({""}).size(), 6u);
  EXPECT_FALSE(t.running());
}

TEST(InquirySummary, KeysAndValues) {
  doc::Entity e;
  e.kind = doc::Line{{0, 0, 0}, {1, 0, 0}};
  e.handle = doc::Handle{255};
  e.common.layer = "Walls";
  // Index 8 has no colour name, so it is written as "Color 8", unlike index 1, which the status
  // report calls Red.
  e.common.color = doc::Color::from_index(8);
  const JsonValue v = commands::inquiry::entity_summary(e);
  // The keys come out in alphabetical order, which puts color and geometry first. The 30
  // characters end at the colon after "geometry".
  EXPECT_EQ(to_json(v).substr(0, 30), R"({"color":"Color 8","geometry":)");
  // The nested geometry object writes its type in lower case, while the summary's own `type`
  // further down is capitalised.
  EXPECT_EQ(*v.find("geometry")->find("type")->if_string(), "line");
  EXPECT_EQ(*v.find("layer")->if_string(), "Walls");
  EXPECT_EQ(*v.find("handle")->if_string(), "FF");
  EXPECT_EQ(*v.find("type")->if_string(), "Line");
  // The entity never sets a transparency, so this is the default.
  EXPECT_EQ(*v.find("transparency")->if_string(), "ByLayer");
}

TEST(InquiryTime, RevisionAndRecordedEdits) {
  InquirySession t;
  EXPECT_EQ(t.message("time", "{}"), "Drawing revision: 1\nEdits recorded: 0");
  ASSERT_TRUE(t.call("line", R"({"points": [[0, 0], [1, 1]]})"));
  EXPECT_EQ(t.message("time", "{}"), "Drawing revision: 2\nEdits recorded: 1");
  // Undo lowers the number of recorded edits but still raises the revision: it goes 1, 2, 3 while
  // the edits go 0, 1, 0. The revision therefore never returns to an earlier value here.
  ASSERT_TRUE(t.s.undo());
  EXPECT_EQ(t.message("time", "{}"), "Drawing revision: 3\nEdits recorded: 0");
  // Typed: the message line by line.
  EXPECT_EQ(t.type({"time"}), (V{"Drawing revision: 3", "Edits recorded: 0"}));
  // The run functions are called directly, not through execute(), so the message checked is their
  // own and not the one for an unavailable command.
  Session none;
  EXPECT_EQ(commands::inquiry::run_time(none, JsonObject{}).error().display(), "no active document");
  EXPECT_EQ(commands::inquiry::run_status(none, JsonObject{}).error().display(), "no active document");
}

TEST(InquiryStatus, EmptyDrawingAndCurrentColours) {
  InquirySession t;
  doc::Drawing* d = *t.s.doc_mut();
  // Setting LIMMIN fixes the point that the limits line prints. Limits are formatted as lengths
  // with four decimals, while the extents of an empty drawing appear as a bare 0.
  d->header.mut().set("LIMMIN", doc::HVal::from_point({0, 0, 0}));
  EXPECT_EQ(t.message("status", "{}"), "0 objects in " + t.doc().title +
                                           "\nModel space limits are X: 0.0000  Y: 0.0000  (Off)\n"
                                           "Model space uses X: 0  Y: 0\n" +
                                           sp(17) + "X: 0  Y: 0\nCurrent layer: 0\nCurrent color: ByLayer\n"
                                                    "Current linetype: ByLayer");
  // 0 and 256 are the ByBlock and ByLayer codes. 65537 is 65536 + 1 and reads as colour 1. A
  // string value is not parsed as a name: "red" falls back to ByLayer.
  const std::pair<doc::HVal, const char*> colours[] = {
      {doc::HVal::from_int(0), "ByBlock"},     {doc::HVal::from_int(1), "Red"},
      {doc::HVal::from_int(256), "ByLayer"},   {doc::HVal::from_int(65537), "Red"},
      {doc::HVal::from_str("red"), "ByLayer"}, {doc::HVal::from_int(8), "Color 8"},
  };
  for (const auto& [value, want] : colours) {
    (*t.s.doc_mut())->header.mut().set("CECOLOR", value);
    const std::string m = t.message("status", "{}");
    // The newlines on both sides make the match cover the whole line, so a longer colour name
    // cannot pass for a shorter one.
    EXPECT_NE(m.find(std::string("\nCurrent color: ") + want + "\n"), std::string::npos) << want << "\n" << m;
  }
}

TEST(InquiryStatus, CountsEverySpaceAndShowsExtents) {
  InquirySession t;
  t.line(1, 2, 5, 7);
  doc::Drawing* d = *t.s.doc_mut();
  for (doc::Layout& l : d->layouts.mut()) {
    doc::Entity e;
    e.kind = doc::Circle{{0, 0, 0}, 1};
    // Each circle takes a fresh handle from the drawing, so no two entities share one.
    e.handle = *d->take_handle();
    l.entities.push(std::move(e));
  }
  const std::string m = t.message("status", "{}");
  // One line in model space plus one circle in each of the new drawing's two layouts makes 3.
  EXPECT_EQ(m.substr(0, m.find('\n')), "3 objects in " + t.doc().title);
  // The extents cover model space alone. If the paper space circles of radius 1 around the origin
  // counted, the lower corner would be -1,-1 and not 1,2.
  EXPECT_NE(m.find("Model space uses X: 1.0000  Y: 2.0000\n" + sp(17) + "X: 5.0000  Y: 7.0000"), std::string::npos);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
