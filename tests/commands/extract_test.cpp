// Data extraction: which references count (patterns, anonymous blocks,
// deleted definitions, handles), the tag columns, combined and separate
// rows, the two cell renderings, the files byte for byte (CR LF, quoting,
// tabs for .txt, no prefixing), a failed write that keeps the old file, the
// table's style and column widths, the size refusal, and the typed machine.
#include "commands/extract/extract.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <numbers>
#include <cstdlib>
#include <sstream>

#include "attrib_support.hpp"
#include "base/file_io.hpp"
#include "base/json.hpp"
#include "doc/table.hpp"
#include "engine/session.hpp"
#include "io/plot/raster.hpp"
#include "render/space.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace ex = commands::extract;
using doc::Handle;

// Binary mode keeps CR LF as written, which the byte-for-byte comparisons need. A file that cannot
// be opened gives an empty string, the same as an empty file.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// All tests start from three references: two doors with equal attribute values but different
// places and rotations, and one window. The expected rows, counts and handles below follow from
// this setup, so a change here changes most of them.
class ExtractTest : public ::testing::Test, public test::AttribSession {
 protected:
  ExtractTest() {
    // The process id keeps test programs running side by side apart. Tests within one process
    // share the folder name, so the destructor has to remove the folder for the next test to start
    // empty.
    dir = std::filesystem::temp_directory_path() / ("kavrel-extract-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // K is constant: no reference is given a value for it, yet "fixed" appears in the rows of both
    // doors.
    define("Door", {{"MAT", "Oak"}, {"K", "fixed", /*constant=*/true}});
    define("WIN", {{"W", "w"}});
    d1 = place("Door", 10, 5.25, R"({"MAT": "Oak"})");
    EXPECT_TRUE((*s.doc_mut())->modify_entity(d1, [](doc::Entity& e) {
      e.kind.get_if<doc::Insert>()->rotation = std::numbers::pi / 2;
    }));
    // The different case of the name and the tiny negative Y are deliberate test values: the name
    // must still group with "Door", and Y must survive in JSON but print as 0 in text.
    d2 = place("DOOR", 0, -0.00004, R"({"MAT": "Oak"})");
    w1 = place("WIN", 1, 1, R"({"W": "12, rue Haute"})");
    // The setup steps are dropped so that undo_steps() counts only what a test itself causes.
    s.documents[s.active].undo.clear();
  }
  ~ExtractTest() override { std::filesystem::remove_all(dir); }
  std::string path(std::string_view name) const { return (dir / name).string(); }
  std::filesystem::path dir;
  Handle d1;
  Handle d2;
  Handle w1;
};

TEST_F(ExtractTest, CellRenderings) {
  // Text has at most four decimals and no trailing zeros, and -0.00001 must not print as "-0". The
  // near ties follow the stored binary value: 0.00005 lies just above its tie and rounds up to
  // 0.0001, while 0.00015 lies just below and also gives 0.0001.
  for (const auto& [v, text] : std::initializer_list<std::pair<double, const char*>>{
           {12.5, "12.5"}, {3.0, "3"}, {0.123456, "0.1235"}, {-0.00001, "0"}, {90.0, "90"}, {250.0, "250"},
           {0.00005, "0.0001"}, {0.00015, "0.0001"}, {0.125, "0.125"}, {2.00005, "2"}}) {
    EXPECT_EQ(ex::Cell{v}.text(), text) << v;
  }
  // JSON keeps the full number where text rounds it. Infinity cannot be written in JSON and
  // becomes null.
  EXPECT_EQ(to_json(ex::Cell{-0.00004}.json()), "-0.00004");
  EXPECT_EQ(to_json(ex::Cell{std::numeric_limits<double>::infinity()}.json()), "null");
  EXPECT_EQ(ex::Cell{std::uint64_t{7}}.text(), "7");
}

TEST_F(ExtractTest, CombinedGroupsByNameAndValues) {
  // The doors differ in place and rotation, but only name and attribute values decide a group, so
  // they make one row with count 2. A tag that a block lacks leaves an empty cell.
  EXPECT_EQ(to_json(ok("dataextraction", "{}")),
            R"({"columns":["Count","Name","MAT","K","W"],"rows":[[2,"Door","Oak","fixed",""],)"
            R"([1,"WIN","","","12, rue Haute"]]})");
  EXPECT_EQ(undo_steps(), 0u);
}

TEST_F(ExtractTest, SeparateRowsSortedByName) {
  // Block patterns are split at commas, trimmed and matched in any case, and "x" finding nothing
  // is no error. Both rows say "Door", although the second reference was placed as "DOOR". The
  // quarter turn stored in radians comes out as 90 degrees.
  EXPECT_EQ(to_json(ok("eattext", R"({"combine": false, "tags": "mat", "blocks": " door*, x "})")),
            R"({"columns":["Name","Handle","Layer","Position X","Position Y","Rotation","MAT"],"rows":[)"
            R"(["Door",")" + d1.hex() + R"(","0",10.0,5.25,90.0,"Oak"],)"
            R"(["Door",")" + d2.hex() + R"(","0",0.0,-0.00004,0.0,"Oak"]]})");
}

TEST_F(ExtractTest, WhichReferencesCount) {
  // An anonymous block's reference and one in a block definition never; a
  // reference of a deleted definition with its own attributes; handles as
  // given, repeats counted, unknown ones skipped.
  define("*U7", {{"A", "a"}});
  {
    // The reference is pushed straight into model space, past the commands, with a handle of its
    // own taken from the drawing.
    doc::Drawing& d = **s.doc_mut();
    doc::Insert anon;
    anon.block = "*U7";
    d.model.mut().push(doc::Entity{std::move(anon), {}, *d.take_handle()});
  }
  define("GONE", {{"G", "g"}});
  const Handle gone = place("GONE", 0, 0, R"({"G": "left"})");
  (*s.doc_mut())->blocks.mut().erase("GONE");
  // With the definition erased, the name and the value "left" can only come from the reference and
  // its own attributes.
  EXPECT_EQ(to_json(*ok("dataextraction", R"({"blocks": "GONE"})").find("rows")), R"([[1,"GONE","left"]])");
  // The pattern fits "*U7" itself, so the empty result shows that anonymous blocks stay out even
  // when asked for.
  EXPECT_EQ(to_json(*ok("dataextraction", R"({"blocks": "*U*"})").find("rows")), "[]");
  // The window is listed twice and counts 2, while the unknown handle is skipped. No row has a tag
  // Q, so no column is made for it.
  EXPECT_EQ(to_json(ok("dataextraction",
                       R"({"handles": [")" + w1.hex() + R"(", "FFFFF", ")" + w1.hex() + R"("], "tags": "Q"})")),
            R"({"columns":["Count","Name"],"rows":[[2,"WIN"]]})");
  EXPECT_EQ(refused("dataextraction", R"({"at": "nowhere"})"),
            "invalid parameters for `dataextraction`: `at` must be a point [x, y]");
  EXPECT_EQ(refused("eattext", R"({"handles": 3})"),
            "`handles` must be an array of object handles, got 3");
  (void)gone;
}

TEST_F(ExtractTest, FilesByteForByte) {
  const std::string csv = path("out.csv");
  const JsonValue r = ok("dataextraction", R"({"combine": false, "file": ")" + csv + R"("})");
  EXPECT_EQ(to_json(*r.find("file")), "\"" + csv + "\"");
  // Files use the text form, so the second door's -0.00004 is written as 0. Only the field that
  // contains the separator is quoted.
  EXPECT_EQ(slurp(csv),
            "Name,Handle,Layer,Position X,Position Y,Rotation,MAT,K,W\r\n"
            "Door," + d1.hex() + ",0,10,5.25,90,Oak,fixed,\r\n"
            "Door," + d2.hex() + ",0,0,0,0,Oak,fixed,\r\n"
            "WIN," + w1.hex() + ",0,1,1,0,,,\"12, rue Haute\"\r\n");
  // Tab-separated for .TXT; quotes doubled, line breaks kept inside quotes,
  // leading "-" and "=" written as they are.
  ok("attedit", R"({"handle": ")" + d1.hex() + R"(", "values": {"MAT": "5\" \"long\"\nx"}})");
  ok("attedit", R"({"handle": ")" + d2.hex() + R"(", "values": {"MAT": "-2"}})");
  ok("attedit", R"({"handle": ")" + w1.hex() + R"x(", "values": {"W": "=SUM(A1)"}})x");
  const std::string txt = path("Report.TXT");
  ok("dataextraction", R"({"file": ")" + txt + R"("})");
  // The edits gave the doors different values, so the former pair splits into two rows of count 1,
  // sorted by value within the name. The ending is matched in any case.
  EXPECT_EQ(slurp(txt),
            "Count\tName\tMAT\tK\tW\r\n"
            "1\tDoor\t-2\tfixed\t\r\n"
            "1\tDoor\t\"5\"\" \"\"long\"\"\nx\"\tfixed\t\r\n"
            "1\tWIN\t\t\t=SUM(A1)\r\n");
  // No rows: the header line alone.
  ok("dataextraction", R"({"blocks": "none", "file": ")" + path("report.txt.csv") + R"("})");
  // Only the last ending counts, so this file uses commas. Tag columns come from the rows found,
  // so with no rows just the fixed ones remain.
  EXPECT_EQ(slurp(path("report.txt.csv")), "Count,Name\r\n");
  // A name that is only ".txt" has no ending and falls back to the comma. A dot in a folder name,
  // as in "x.d", plays no part.
  EXPECT_EQ(ex::separator_for("a/.txt"), ',');
  EXPECT_EQ(ex::separator_for("out.txt.bak"), ',');
  EXPECT_EQ(ex::separator_for("x.d/out.Txt"), '\t');
}

TEST_F(ExtractTest, AFailedWriteKeepsTheOldFile) {
  const std::string csv = path("keep.csv");
  {
    // The inner block closes the stream, so "old" is on disk before the command runs.
    std::ofstream f(csv, std::ios::binary);
    f << "old";
  }
  // The fault strikes at the rename, after the new contents have been written under another name.
  // The setting outlives the command, so the previous value has to be put back before any later
  // write.
  const auto previous = set_write_fault_for_tests({WriteStep::Rename, ENOSPC});
  const std::string refusal = refused("dataextraction", R"({"file": ")" + csv + R"(", "at": [0, 0]})");
  (void)set_write_fault_for_tests(previous);
  EXPECT_EQ(refusal, csv + ": No space left on device");
  EXPECT_EQ(slurp(csv), "old");
  // A single entry in the folder means that the temporary file was removed as well.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  EXPECT_EQ(refused("dataextraction", R"({"file": ")" + path("no/such/dir.csv") + R"("})").rfind(path("no/such/dir.csv") + ": ", 0),
            0u);
}

TEST_F(ExtractTest, TablePlacedWithStyleWidthsAndTitle) {
  (*s.doc_mut())->header.mut().set_str("CTABLESTYLE", "Missing");
  // The current style named in the header does not exist, so the first style is used. An empty
  // title still asks for a title row; leaving `title` out, as further down, gives none.
  const JsonValue r = ok("dataextraction", R"({"at": [3, 4], "title": ""})");
  const doc::EntityRef e = drawing().entity(*Handle::parse_hex(*r.find("table")->if_string()));
  ASSERT_TRUE(e);
  const auto* t = e->kind.get_if<doc::Table>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->style, drawing().table_styles->front().name);
  EXPECT_TRUE(t->title);
  EXPECT_TRUE(t->header);
  ASSERT_EQ(t->cells.size(), 4u);  // title, header, two rows
  EXPECT_EQ(t->cells[1][4].text, "W");
  EXPECT_EQ(t->cells[3][4].text, "12, rue Haute");
  const double h = drawing().table_styles->front().text_height;
  const double m = drawing().table_styles->front().margin;
  // A column is as wide as its longest cell needs: the text height, a margin on both sides, and
  // 0.9 of the height for each character. "Count" has 5 characters and "12, rue Haute" has 13.
  EXPECT_DOUBLE_EQ(t->col_widths[0], h + 2 * m + 0.9 * h * 5);   // "Count"
  EXPECT_DOUBLE_EQ(t->col_widths[4], h + 2 * m + 0.9 * h * 13);  // "12, rue Haute"
  EXPECT_EQ(t->insert, (geom::Vec3{3, 4, 0}));
  EXPECT_EQ(undo_steps(), 1u);
  // Without a title there is no title row.
  const JsonValue plain = ok("dataextraction", R"({"at": [0, 0]})");
  const auto* t2 = drawing().entity(*Handle::parse_hex(*plain.find("table")->if_string()))->kind.get_if<doc::Table>();
  EXPECT_FALSE(t2->title);
  EXPECT_EQ(t2->cells.size(), 3u);
}

TEST_F(ExtractTest, ThePlacedTableDrawsItsGridAndTexts) {
  // The picture is kept when KAVREL_KEEP_PICTURES names a folder, to be looked at.
  ok("dataextraction", R"({"at": [0, 0], "title": "Doors and windows", "combine": false})");
  render::DisplayList list;
  render::build_space(list, drawing(), doc::Space::model(), render::BuildOptions{}, /*plot=*/false);
  const geom::Bounds2 box = drawing().extents(doc::Space::model());
  const raster::View view = raster::View::fit(box, 900, 300, 0.05);
  raster::RasterOptions options;
  const auto image = raster::render(list, view, options);
  ASSERT_TRUE(image);
  std::size_t ink = 0;
  // Pixels are four bytes each, and a red value below 128 counts as ink. The picture has 900 x 300
  // = 270000 pixels, so the limit of 2000 tells a drawn table from a blank one without fixing its
  // exact look.
  for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4) ink += image->rgba[i] < 128 ? 1 : 0;
  EXPECT_GT(ink, 2000u);
  if (const char* keep = std::getenv("KAVREL_KEEP_PICTURES")) {
    const auto png = raster::encode_png(*image);
    ASSERT_TRUE(png);
    std::ofstream(std::filesystem::path(keep) / "extraction_table.png", std::ios::binary) << *png;
  }
}

TEST_F(ExtractTest, TooMuchDataForATableWritesNothing) {
  doc::Drawing& d = **s.doc_mut();
  // Each reference names a different block, so none combine: 1999 rows and the two from the setup
  // make 2001.
  for (int i = 0; i < 1999; ++i) {
    doc::Insert ins;
    ins.block = "B" + std::to_string(i);
    d.model.mut().push(doc::Entity{std::move(ins), {}, *d.take_handle()});
  }
  s.documents[s.active].undo.clear();
  const std::string csv = path("big.csv");
  // Both a table and a file are asked for, and the refusal for the table has to come before the
  // file is written.
  EXPECT_EQ(refused("dataextraction", R"({"at": [0, 0], "file": ")" + csv + R"("})"),
            "Too much data for a table (2001 rows, 5 columns).");
  EXPECT_FALSE(std::filesystem::exists(csv));
  // Without a table the rows are fine.
  EXPECT_EQ(ok("dataextraction", "{}").find("rows")->if_array()->size(), 2001u);
}

TEST_F(ExtractTest, TypedExtraction) {
  type({"dataextraction"});
  EXPECT_EQ(ask(), "Enter block names to extract <*>:");
  type({""});
  EXPECT_EQ(ask(), "Combine identical rows? [Yes/No] <Yes>:");
  // A wrong keyword is answered and the same question stays open, so the Enter that follows still
  // takes Yes.
  EXPECT_EQ(feed(Input::text("x")), "Invalid option keyword.");
  type({""});
  EXPECT_EQ(ask(), "Where should the data go? [Table/File/Both] <Table>:");
  type({""});
  EXPECT_EQ(ask(), "Specify insertion point of the table:");
  EXPECT_EQ(line_text("2,3"), "2 rows extracted.");
  EXPECT_FALSE(running());
  EXPECT_EQ(undo_steps(), 1u);

  // File: the default name follows the drawing (never saved: its title).
  type({"dx", "win", "n", "f"});
  EXPECT_EQ(ask(), "Enter file name <" + ex::default_file(s) + ">:");
  EXPECT_TRUE(ex::default_file(s).ends_with(".csv"));
  const std::string bad = path("no/such/x.csv");
  // A failed write does not end the command. It stays at the file name, so another name can be
  // typed without repeating the earlier answers.
  EXPECT_EQ(line_text(bad).rfind(bad + ": ", 0), 0u);
  EXPECT_TRUE(running());
  // The history length is noted here so that only the lines echoed by the next answer are
  // compared.
  const std::size_t from = s.history.size();
  type({path("one.csv")});
  EXPECT_EQ(echoed(from), (std::vector<std::string>{"1 row extracted.", "Written to " + path("one.csv") + "."}));
  EXPECT_EQ(slurp(path("one.csv")), "Name,Handle,Layer,Position X,Position Y,Rotation,W\r\nWIN," + w1.hex() +
                                        ",0,1,1,0,\"12, rue Haute\"\r\n");

  // Both, then Enter at the point: cancelled, nothing written.
  type({"dx", "", "", "b"});
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_FALSE(running());
  EXPECT_EQ(s.history.back(), "*Cancel*");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
