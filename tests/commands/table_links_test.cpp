// Table breaks (table.break and TABLEBREAK), data links (datalink,
// datalinkupdate) with their safe reading of files, and tables with
// formulas, cell styles, breaks and links surviving a DXF save and reopen
// that the independent reader audits clean.
#include "commands/table/breaks.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "base/json.hpp"
#include "commands/table/table.hpp"
#include "doc/table.hpp"
#include "doc/table_geom.hpp"
#include "engine/prompt.hpp"
#include "engine/session.hpp"
#include "ezdxf_support.hpp"
#include "io/io.hpp"
#include "io/plot/plotter.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

namespace br = commands::table::breaks;
using doc::Handle;

// Malformed JSON in a test makes value() throw, so a typo shows up at once and is not taken for a
// refusal by the command.
JsonValue json(std::string_view text) { return parse_json(text).value(); }

// Binary mode keeps "\r\n" as written. The stream closes on return, so the whole text is on disk
// before a command reads it.
void write_file(const std::filesystem::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Each test gets a new session with one empty drawing and a folder of its own, which is deleted
// again at the end. The helpers run commands by id with JSON parameters, or as typed lines, and
// read the outcome back from the current drawing.
class TableLinksTest : public ::testing::Test {
 protected:
  TableLinksTest() {
    s.new_drawing(/*metric=*/false);
    // The process id keeps test programs running side by side out of each other's folder. A folder
    // left behind under the same id is cleared first.
    dir = std::filesystem::temp_directory_path() / ("kavrel_links_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~TableLinksTest() override { std::filesystem::remove_all(dir); }
  DocState& doc() { return s.documents[s.active]; }
  std::expected<JsonValue, EngineError> run(std::string_view id, const std::string& params) {
    return s.execute(id, json(params));
  }
  // A failure is recorded with the command, its parameters and the error, but the test carries on
  // with an empty value.
  JsonValue ok(std::string_view id, const std::string& params) {
    auto r = run(id, params);
    EXPECT_TRUE(r) << id << " " << params << ": " << (r ? "" : r.error().display());
    return r ? *r : JsonValue();
  }
  // A refused command must leave both the drawing and the number of undo steps alone. If the
  // command goes through after all, the "accepted: " text makes the caller's comparison fail and
  // shows the result.
  std::string refusal(std::string_view id, const std::string& params) {
    const SharedDrawing before = doc().drawing;
    const std::size_t steps = doc().undo.size();
    auto r = run(id, params);
    EXPECT_EQ(doc().drawing, before) << params;
    EXPECT_EQ(doc().undo.size(), steps) << params;
    return r ? "accepted: " + to_json(*r) : r.error().display();
  }
  std::string make(const std::string& params) { return std::string(*ok("table", params).find("handle")->as_string()); }
  // The table is looked up anew on every call, so a check made after a command sees the drawing as
  // it then stands. The handle must belong to an existing table.
  const doc::Table& table(const std::string& hex) {
    return *s.drawing()->entity(*Handle::parse_hex(hex))->kind.get_if<doc::Table>();
  }
  std::string text(const std::string& hex, std::size_t r, std::size_t c) { return table(hex).cells[r][c].text; }
  // An ASSERT in a helper leaves only the helper: the failure counts, but the calling test goes
  // on.
  void type(std::string_view line) { ASSERT_TRUE(s.cmdline(line)) << line; }
  // The parameters are built as an object, not pasted together as text, so a path needs no
  // escaping. Members of `more`, itself a JSON object, are added to them. Errors come back as
  // their display text because many callers expect one.
  std::string link(const std::string& h, const std::string& path, const std::string& more = "") {
    JsonObject o{{"handle", h}, {"path", path}};
    if (!more.empty()) {
      const JsonValue extra = json(more);
      for (const JsonMember& m : *extra.if_object()) o.set(m.key, m.value);
    }
    auto r = s.execute("datalink", JsonValue(std::move(o)));
    return r ? to_json(*r) : r.error().display();
  }

  Session s;
  std::filesystem::path dir;
};

// [SECTION] Breaks

TEST_F(TableLinksTest, BreakSettings) {
  const std::string h = make(R"({"at":[0,0],"title":"T","header":["a"],"rows":10})");
  // This is the open start of a parameter object; every call below adds its own members and the
  // closing brace.
  const std::string p = "{\"handle\":\"" + h + "\",";
  EXPECT_EQ(*ok("table.break", p + R"("height":2})").find("parts")->as_u64(), 5u);
  EXPECT_TRUE(table(h).breaks->enabled);
  // Height 0 puts all rows back into one part but leaves breaking switched on, so the record
  // stays.
  EXPECT_EQ(*ok("table.break", p + R"("height":0})").find("parts")->as_u64(), 1u);
  EXPECT_TRUE(table(h).breaks->enabled);
  ok("table.break", p + R"("enabled":false,"height":0})");
  EXPECT_FALSE(table(h).breaks);  // back to the defaults: no record kept
  ok("table.break", p + R"("spacing":0.5})");
  EXPECT_FALSE(table(h).breaks);
  // The direction may be a single letter in either case with blanks around it. With repeatTop off,
  // the second part starts at the row right after the first part's last one instead of showing the
  // head again.
  ok("table.break", p + R"("direction":" D ","height":2,"repeatTop":false})");
  EXPECT_EQ(table(h).breaks->direction, doc::BreakDirection::Down);
  const auto parts = doc::parts(table(h));
  EXPECT_EQ(parts[0].rows.front(), 0u);
  EXPECT_EQ(parts[1].rows.front(), parts[0].rows.back() + 1);  // no repeated head
  std::string many = "[";
  // The list holds 1500 ones and then a -1. Only the first 1000 entries are kept, and the negative
  // one behind them is not refused, whereas [1,-2] further down is.
  for (int i = 0; i < 1500; ++i) many += (i ? ",1" : "1");
  ok("table.break", p + "\"heights\":" + many + ",-1]}");
  EXPECT_EQ(table(h).breaks->heights.size(), 1000u);
  // The refusals below must not touch the record left by the long height list, since the code
  // after them still changes that record.
  const std::string id = "invalid parameters for `table.break`: ";
  EXPECT_EQ(refusal("table.break", p + R"("height":-1})"), id + "invalid height: -1");
  EXPECT_EQ(refusal("table.break", p + R"("spacing":"x"})"), id + "invalid spacing: \"x\"");
  EXPECT_EQ(refusal("table.break", p + R"("heights":5})"), id + "invalid heights: 5");
  EXPECT_EQ(refusal("table.break", p + R"("heights":[1,-2]})"), id + "`heights` must be non-negative numbers");
  EXPECT_EQ(refusal("table.break", p + R"("direction":" Up "})"), id + "invalid direction up (right, left, down)");
  // The offsets are put straight into the drawing, without a command, to give resetPositions
  // something to clear.
  auto dm = s.doc_mut();
  ASSERT_TRUE(dm);
  ASSERT_TRUE((*dm)->modify_entity(*Handle::parse_hex(h), [](doc::Entity& e) {
    e.kind.get_if<doc::Table>()->breaks->offsets = {{1, 1}};
  }));
  // Only the moved positions go; the direction set earlier has to survive.
  ok("table.break", p + R"("resetPositions":true})");
  EXPECT_TRUE(table(h).breaks->offsets.empty());
  EXPECT_EQ(table(h).breaks->direction, doc::BreakDirection::Down);
}

TEST_F(TableLinksTest, BreakMachine) {
  const std::string h = make(R"({"at":[0,0],"rows":10})");
  type("table.break");
  ASSERT_TRUE(s.input(Input::selection({*Handle::parse_hex(h)})));
  // A refused height leaves the command waiting at the same prompt, so the next value can be typed
  // without starting over.
  for (const char* bad : {"0", "-5"}) {
    type(bad);
    EXPECT_EQ(s.history.back(), "Requires a positive number or Off.");
  }
  type("1.5");
  EXPECT_EQ(s.history.back(), "Table in 4 part(s).");
  EXPECT_FALSE(s.running);
  type("table.break");
  ASSERT_TRUE(s.input(Input::selection({*Handle::parse_hex(h)})));
  // "O" is enough for Off. It switches breaking off but keeps the record, which is why the check
  // can still read it.
  type("O");
  EXPECT_FALSE(table(h).breaks->enabled);
}

// The broken tables as pictures (KAVREL_TABLE_OUT names a folder).
TEST_F(TableLinksTest, BreaksPictured) {
  // The pictures are meant to be looked at: the test checks only that they can be drawn, and it is
  // skipped unless a folder is given.
  const char* out = std::getenv("KAVREL_TABLE_OUT");
  if (out == nullptr) GTEST_SKIP() << "KAVREL_TABLE_OUT not set";
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= 12; ++i) rows.push_back({"Item " + std::to_string(i), std::to_string(i * 10)});
  auto h = commands::table::place_table(s, {0, 0}, rows, std::string("Parts list"), std::vector<std::string>{"Name", "Qty"});
  ASSERT_TRUE(h);
  // The same table is broken twice, so the second command replaces the direction of the first.
  // Each picture is written before the next change.
  for (const char* dir_name : {"right", "down"}) {
    ok("table.break", "{\"handle\":\"" + h->hex() + "\",\"height\":2.5,\"direction\":\"" + dir_name + "\"}");
    auto png = io::png_framed(*s.drawing(), doc::Space::model(), 800, 600, std::nullopt);
    ASSERT_TRUE(png);
    std::ofstream(std::string(out) + "/table-break-" + dir_name + ".png", std::ios::binary) << *png;
  }
}

// [SECTION] Data links

TEST_F(TableLinksTest, CsvReaderAndSeparators) {
  // For .csv the content decides, and the comma wins a tie such as "a;b,c". For .tsv and .txt, in
  // either letter case, the result is a tab whatever the text holds. A file named just ".txt" has
  // no extension and is judged by content again.
  EXPECT_EQ(br::separator_for("a.csv", "a;b;c\n1,2"), ';');
  EXPECT_EQ(br::separator_for("a.csv", "a;b,c"), ',');
  EXPECT_EQ(br::separator_for("/x/a.TSV", "a;b"), '\t');
  EXPECT_EQ(br::separator_for("a.txt", "a,b"), '\t');
  EXPECT_EQ(br::separator_for("/x/.txt", "a,b"), ',');
  // Quotes protect separators and line breaks, and a doubled quote stands for one. A quote in the
  // middle of a bare field is ordinary text, and characters after a closing quote join the field,
  // giving "qtail". The blank line becomes a record with one empty field.
  const auto r = br::parse_records("\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\nx\"y,\"q\"tail\n\nlast", ',');
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0], (std::vector<std::string>{"a,b", "say \"hi\"", "two\r\nlines"}));
  EXPECT_EQ(r[1], (std::vector<std::string>{"x\"y", "qtail"}));
  EXPECT_EQ(r[2], (std::vector<std::string>{""}));
  EXPECT_EQ(r[3], (std::vector<std::string>{"last"}));
  // A line break at the end closes the last record and does not open another.
  EXPECT_EQ(br::parse_records("a\n", ',').size(), 1u);
  EXPECT_TRUE(br::parse_records("", ',').empty());
  // Fields past 200 and records past 2000 are dropped without an error.
  std::string wide;
  for (int i = 0; i < 250; ++i) wide += "f,";
  EXPECT_EQ(br::parse_records(wide, ',')[0].size(), 200u);
  std::string tall;
  for (int i = 0; i < 2500; ++i) tall += "r\n";
  EXPECT_EQ(br::parse_records(tall, ',').size(), 2000u);
}

TEST_F(TableLinksTest, LinkFillsAndKeepsTitle) {
  const std::string h = make(R"({"at":[0,0],"title":"Stock","cols":2,"rows":1})");
  write_file(dir / "stock.csv", "Bolt;4\r\nNut;9\r\n");
  // The title row stays on top, so the data starts at row 1 and two records make three rows.
  EXPECT_EQ(link(h, (dir / "stock.csv").string()), "{\"cols\":2,\"handle\":\"" + h + "\",\"rows\":3}");
  EXPECT_EQ(text(h, 0, 0), "Stock");
  EXPECT_EQ(text(h, 2, 1), "9");
  EXPECT_EQ(table(h).data_link->start_row, 1u);
  // A formula in the table follows the new data after an update.
  write_file(dir / "stock.csv", "Bolt;4\r\nNut;9\r\nWasher;20\r\n");
  ok("table.insertcol", "{\"handle\":\"" + h + "\"}");
  // The table has only three rows at this point, so a range down to B9 reaches outside it.
  ok("table.set", "{\"handle\":\"" + h + "\",\"row\":0,\"col\":2,\"text\":\"=sum(B2:B9)\"}");
  EXPECT_EQ(text(h, 0, 2), "#REF");
  // The whole update has to count as a single undo step.
  const std::size_t steps = doc().undo.size();
  EXPECT_EQ(to_json(ok("datalinkupdate", "{}")), R"({"errors":[],"message":"1 data link(s) updated.","updated":1})");
  EXPECT_EQ(doc().undo.size(), steps + 1);
  // The title and three records make four rows. The width follows the file again, so the inserted
  // third column is gone, along with the formula in it, and the title's merge spans two columns.
  EXPECT_EQ(table(h).cells.size(), 4u);
  EXPECT_EQ(table(h).col_widths.size(), 2u);  // the file has two fields
  EXPECT_EQ(table(h).cells[0][0].merged, (std::pair<std::uint32_t, std::uint32_t>{1, 2}));
  // startRow beyond the table keeps every row; an empty file gives one empty row.
  const std::string k = make(R"({"at":[0,0],"rows":10})");
  // Ten rows are kept and the empty file adds one, which makes 11.
  write_file(dir / "empty.csv", "");
  EXPECT_EQ(link(k, (dir / "empty.csv").string(), R"({"startRow":50})"),
            "{\"cols\":1,\"handle\":\"" + k + "\",\"rows\":11}");
  ok("datalink", "{\"handle\":\"" + k + "\",\"remove\":true}");
  EXPECT_FALSE(table(k).data_link);
  // Naming a table without a link is no error; it simply does not count as updated.
  EXPECT_EQ(to_json(ok("datalinkupdate", "{\"handles\":[\"" + k + "\"]}")),
            R"({"errors":[],"message":"0 data link(s) updated.","updated":0})");
  // A path of blanks counts as no path at all.
  EXPECT_EQ(refusal("datalink", "{\"handle\":\"" + k + "\",\"path\":\" \"}"),
            "invalid parameters for `datalink`: `path` of a CSV file is required");
}

TEST_F(TableLinksTest, ExportReadsBack) {
  const std::string h = make(R"({"at":[0,0],"cells":[["a,1","b"],["c","say \"x\""]]})");
  const std::string path = (dir / "round.tsv").string();
  ok("tableexport", "{\"handle\":\"" + h + "\",\"separator\":\"tab\",\"path\":\"" + path + "\"}");
  // The second table starts with one column and has to grow to the two in the file. The link names
  // no separator: the .tsv extension alone selects the tab.
  const std::string k = make(R"({"at":[0,0],"cols":1})");
  link(k, path);
  EXPECT_EQ(text(k, 0, 0), "a,1");
  EXPECT_EQ(text(k, 1, 1), "say \"x\"");
}

TEST_F(TableLinksTest, UnsafeFilesRefused) {
  const std::string h = make(R"({"at":[0,0],"rows":2})");
  const std::string id = "invalid parameters for `datalinkupdate`: ";
  // The read is part of the datalink command, but its errors carry the name datalinkupdate.
  EXPECT_EQ(link(h, dir.string()), id + dir.string() + ": not a regular file");
  const std::filesystem::path fifo = dir / "pipe.csv";
  // Opening a pipe that nobody writes to would normally block, so the kind of file has to be
  // checked before it is opened for reading.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(link(h, fifo.string()), id + fifo.string() + ": not a regular file");
  {
    // The inner block closes the stream, so all 8 MiB are on disk when the link reads them.
    // Without a line break they form one record.
    std::ofstream big(dir / "big.csv", std::ios::binary);
    big << std::string(8 * 1024 * 1024, 'x');
  }
  EXPECT_NE(link(h, (dir / "big.csv").string()).find("\"rows\":1"), std::string::npos);  // exactly 8 MiB is read
  {
    std::ofstream big(dir / "big.csv", std::ios::binary | std::ios::app);
    // A single byte more goes over the limit.
    big << 'x';
  }
  EXPECT_EQ(link(h, (dir / "big.csv").string()), id + (dir / "big.csv").string() + ": larger than 8 MB");
  // Only the start of the message is compared, because the reason after it comes from the system.
  EXPECT_EQ(link(h, (dir / "missing.csv").string()).rfind(id + (dir / "missing.csv").string() + ": ", 0), 0u);
  // The failed read keeps the link set and the cells as they were.
  EXPECT_EQ(table(h).data_link->path, (dir / "missing.csv").string());
  // A relative path is taken from the drawing's folder.
  write_file(dir / "rel.csv", "r1\n");
  // The drawing needs a path of its own before "rel.csv" has a folder to start from.
  doc().path = (dir / "plan.dxf").string();
  link(h, "rel.csv");
  EXPECT_EQ(text(h, 0, 0), "r1");
}

TEST_F(TableLinksTest, LinkFromAFileNeedsConfirmation) {
  write_file(dir / "secret.csv", "KEY,abc\n");
  write_file(dir / "data.csv", "v,1\n");
  // A drawing file that names a link: read back from DXF, its link is
  // not trusted.
  const std::string h = make(R"({"at":[0,0],"rows":1,"cols":2})");
  link(h, (dir / "data.csv").string());
  // The link is first filled from data.csv, then its path is changed in the drawing without a
  // command. The cells therefore still hold "v" and "1", and any "KEY" that appears must come from
  // the other file.
  auto dm = s.doc_mut();
  ASSERT_TRUE(dm);
  ASSERT_TRUE((*dm)->modify_entity(*Handle::parse_hex(h), [&](doc::Entity& e) {
    e.kind.get_if<doc::Table>()->data_link->path = (dir / "secret.csv").string();
  }));
  const std::string path = (dir / "linked.dxf").string();
  // The drawing is only turned into bytes here; nothing is written under this path, and the same
  // bytes are read a second time further down.
  auto bytes = io::write_with(*s.drawing(), path, io::SaveAs{});
  ASSERT_TRUE(bytes) << bytes.error().display();
  auto back = io::read(*bytes, path);
  ASSERT_TRUE(back) << back.error().display();
  s.open_drawing(std::move(*back), "linked", path);
  ASSERT_TRUE(table(h).data_link);
  EXPECT_FALSE(table(h).data_link->confirmed);

  const std::string secret = (dir / "secret.csv").string();
  const std::string refused = "invalid parameters for `datalinkupdate`: the data link of table " + h + " to " + secret +
                              " came with the drawing file; confirm it to read the file";
  // An unconfirmed link does not make the command fail. It succeeds with nothing updated, and the
  // refusal is added to the message.
  JsonValue r = ok("datalinkupdate", "{}");
  EXPECT_EQ(*r.find("updated")->as_u64(), 0u);
  EXPECT_EQ(*r.find("message")->as_string(), "0 data link(s) updated.\n" + refused);
  EXPECT_EQ(text(h, 0, 0), "v");
  EXPECT_EQ(text(h, 0, 1), "1");

  // Typed: a yes/no question naming the path; No reads nothing.
  type("datalinkupdate");
  ASSERT_TRUE(s.input(Input::selection({*Handle::parse_hex(h)})));
  // The first Enter ends the selection and brings up the question; the next one takes the default
  // answer, No.
  ASSERT_TRUE(s.input(Input::enter()));
  ASSERT_TRUE(s.current_prompt());
  EXPECT_EQ(s.current_prompt()->display(),
            "Read the data link file " + secret + " that came with the drawing? [Yes/No] <No>:");
  ASSERT_TRUE(s.input(Input::enter()));
  EXPECT_EQ(s.history.back(), "0 data link(s) updated.");
  EXPECT_EQ(text(h, 0, 0), "v");
  type("datalinkupdate");
  ASSERT_TRUE(s.input(Input::selection({*Handle::parse_hex(h)})));
  ASSERT_TRUE(s.input(Input::enter()));
  type("y");
  EXPECT_EQ(s.history.back(), "1 data link(s) updated.");
  EXPECT_EQ(text(h, 0, 0), "KEY");
  // The answer is stored with the link in the open drawing.
  EXPECT_TRUE(table(h).data_link->confirmed);

  // Scripted with "confirm": true reads it too.
  auto again = io::read(*bytes, path);
  ASSERT_TRUE(again);
  s.open_drawing(std::move(*again), "linked2", path);
  r = ok("datalinkupdate", "{\"confirm\":true}");
  EXPECT_EQ(*r.find("updated")->as_u64(), 1u);
}

// [SECTION] Saving

TEST_F(TableLinksTest, SavedTablesReopenEqualAndAuditClean) {
  // Without the Python module the test fails instead of being skipped, so a run cannot pass with
  // this check left out.
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1"), 0)
      << "python3-ezdxf is needed to check written DXF files";
  write_file(dir / "parts.csv", "Bolt,4\nNut,9\n");
  ok("tablestyle.cellstyle", R"({"name":"Total","fill":"yellow","precision":3,"borders":{"outside":{"lineweight":0.5}}})");
  const std::string h = make(R"({"at":[0,0],"title":"Parts","header":["Name","Qty"],"rows":2})");
  // Starting at row 2 keeps title and header. Two records bring the table to four rows, so the row
  // inserted next has index 4.
  link(h, (dir / "parts.csv").string(), R"({"startRow":2})");
  ok("table.insertrow", "{\"handle\":\"" + h + "\"}");
  // No formula text is given, so the command chooses the cells itself; the result, 4 + 9 = 13, is
  // the total of the column above.
  ok("table.formula", "{\"handle\":\"" + h + "\",\"row\":4,\"col\":1}");
  ok("table.cellstyle", "{\"handle\":\"" + h + "\",\"style\":\"Total\",\"row\":4}");
  ok("table.break", "{\"handle\":\"" + h + "\",\"height\":1.5,\"direction\":\"down\"}");
  EXPECT_EQ(text(h, 4, 1), "13");
  const std::string path = (dir / "tables.dxf").string();
  auto bytes = io::write_with(*s.drawing(), path, io::SaveAs{});
  ASSERT_TRUE(bytes) << bytes.error().display();
  // The copy on disk is for the Python reader; the program's own reader works from the bytes. The
  // temporary stream closes at the end of the statement.
  std::ofstream(path, std::ios::binary) << *bytes;
  auto back = io::read(*bytes, path);
  ASSERT_TRUE(back) << back.error().display();
  const doc::Table* t = back->entity(*Handle::parse_hex(h))->kind.get_if<doc::Table>();
  ASSERT_NE(t, nullptr);
  // The comparison covers the table as a whole, so everything set above has to come back
  // unchanged, including formula, link and breaks.
  EXPECT_EQ(*t, table(h));
  EXPECT_EQ(*back->table_style("Standard"), *s.drawing()->table_style("Standard"));
  const std::string script =
      "import sys, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "a = d.audit()\n"
      "print('audit ok' if not a.has_errors else 'audit errors %d' % len(a.errors))\n"
      "print(len(d.modelspace().query('ACAD_TABLE')))\n";
  // The output must match exactly: an audit without errors and a single table entity in model
  // space, so the broken table is not saved as several.
  EXPECT_EQ(test::run_ezdxf(script, path), "audit ok\n1\n");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
