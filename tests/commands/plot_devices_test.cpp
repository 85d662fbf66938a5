// Plotter devices: built-in lookup, the store in the settings folder, the
// plotter manager's scripted actions and refusals, its typed prompts, and the
// plot options a device completes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "commands/plotters/plotters.hpp"
#include "doc/plotter.hpp"
#include "engine/session.hpp"
#include "layout_support.hpp"
#include "plot_support.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using test::LayoutSession;
using test::PlotFolder;

// The fixture reaches the manager through JSON text with ok and fails, while put writes device
// files directly. That lets a test set up stores the manager would refuse to make, such as a file
// whose name has nothing to do with its device.
class PlotDevices : public ::testing::Test, public PlotFolder, public LayoutSession {
 protected:
  // Runs one command that must succeed. The checks are EXPECT because a fatal ASSERT can't be used
  // in a function that returns a value; on failure the test is marked failed and goes on with a
  // null JSON value.
  JsonValue ok(std::string_view id, std::string_view params) {
    auto v = parse_json(params);
    EXPECT_TRUE(v.has_value()) << params;
    auto r = s.execute(id, v ? *v : JsonValue(nullptr));
    EXPECT_TRUE(r.has_value()) << params << ": " << (r ? "" : r.error().display());
    return r ? *r : JsonValue(nullptr);
  }
  // The mirror of ok: hands back the full error text for an exact comparison. If the command is
  // accepted, it records a failure and returns an empty string.
  std::string fails(std::string_view id, std::string_view params) {
    auto v = parse_json(params);
    EXPECT_TRUE(v.has_value()) << params;
    auto r = s.execute(id, v ? *v : JsonValue(nullptr));
    EXPECT_FALSE(r.has_value()) << params << " was accepted";
    return r ? std::string() : r.error().display();
  }
  // The file name and the device name in c are independent. ASSERT works here because the function
  // returns void, but a failed write only leaves put itself; the calling test continues.
  void put(std::string_view file, const doc::PlotterConfig& c) {
    std::filesystem::create_directories(plotters());
    ASSERT_TRUE(write_file_atomic(plotters() / std::string(file), c.to_file_text()));
  }
  // Reads at most 1 << 20 = 1,048,576 bytes. A file that can't be read gives a marker text, which
  // differs from any real contents it is compared with.
  static std::string text_of(const std::filesystem::path& p) {
    auto t = read_text_file_limited(p, 1 << 20);
    return t ? *t : std::string("<unreadable>");
  }
  // Builds a user device from the built-in factory under a free name. Only the first two papers
  // are kept, which makes the stored file short.
  static doc::PlotterConfig user(std::string name) {
    doc::PlotterConfig c = commands::plotters::builtin(name, doc::PlotOutput::Svg, "");
    c.papers.resize(2);
    return c;
  }
};

TEST_F(PlotDevices, BuiltInDevicesAreFoundByTheirNamesOnly) {
  // Blanks around the name and its case are ignored, and the device comes back under its own
  // spelling.
  const auto png = commands::plotters::find_device("  kavrel png  ");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->name, "Kavrel PNG");
  EXPECT_EQ(png->papers.size(), 25u);
  EXPECT_EQ(png->resolution, 300u);
  EXPECT_EQ(png->orientation, doc::Orientation::Landscape);
  EXPECT_EQ(png->default_paper_name, "ISO A4 (210.00 x 297.00 MM)");
  // Sizes are held in mm: 8.50 inches x 25.4 = 215.9, and the 6.35 margin is a quarter inch.
  const doc::DevicePaper* letter = png->paper("ANSI A (8.50 x 11.00 Inches)");
  ASSERT_NE(letter, nullptr);
  EXPECT_DOUBLE_EQ(letter->width, 215.9);
  EXPECT_DOUBLE_EQ(letter->margins[0], 6.35);
  EXPECT_EQ(png->paper("A4"), nullptr);  // names only: aliases are the plot options' business
  // Paper names also match loosely: case is ignored and the hyphen in `iso-a4` stands for the
  // space in `ISO A4`.
  ASSERT_NE(png->paper("iso-a4 (210.00 x 297.00 mm)"), nullptr);
  EXPECT_DOUBLE_EQ(png->paper("iso-a4 (210.00 x 297.00 mm)")->margins[2], 5);
  // A device may also be given by its file name, but the suffix must then be in lower case, as the
  // last entry of the next list shows.
  EXPECT_TRUE(commands::plotters::find_device("Kavrel PDF.plotter.json"));
  for (const char* none : {"", "   ", "none", " NONE ", "Kavrel PDF.PLOTTER.JSON"}) {
    EXPECT_FALSE(commands::plotters::find_device(none)) << none;
  }
  // Unlike find_device, is_builtin takes the device name only, so a file name is not recognised as
  // a built-in.
  EXPECT_TRUE(commands::plotters::is_builtin(" kavrel pdf "));
  EXPECT_FALSE(commands::plotters::is_builtin("Kavrel PDF.plotter.json"));
}

TEST_F(PlotDevices, StoreReadsOnlyPlotterFilesAndDropsDuplicates) {
  // The file and the device inside differ only in case; the list below shows the device's
  // spelling, `office`, not the file's.
  put("Office.plotter.json", user("office"));
  put("old.plotter.json", user("Alpha"));
  put("x.plotter.json", user("Kavrel SVG"));  // a built-in's name never becomes a user device
  std::filesystem::create_directories(plotters());
  ASSERT_TRUE(write_file_atomic(plotters() / "Notes.txt", user("Notes").to_file_text()));
  // The suffix is matched with its case, so this file is passed over; the next one is too, having
  // nothing before the suffix.
  ASSERT_TRUE(write_file_atomic(plotters() / "A.PLOTTER.JSON", user("Upper").to_file_text()));
  ASSERT_TRUE(write_file_atomic(plotters() / ".plotter.json", user("Hidden").to_file_text()));
  const auto names = commands::plotters::device_names();
  // Built-ins come first, then the user devices by device name. In file order `office` would
  // precede `Alpha`, since Office.plotter.json sorts before old.plotter.json.
  EXPECT_EQ(names, (std::vector<std::string>{"Kavrel PDF", "Kavrel PNG", "Kavrel SVG", "Alpha", "office"}));
  EXPECT_TRUE(commands::plotters::find_device("Office"));  // by its file, names differ in case only
  // The file old.plotter.json exists, but the device in it is `Alpha`. A matching file name is not
  // enough: the device inside must bear the name asked for.
  EXPECT_FALSE(commands::plotters::find_device("old"));
  EXPECT_EQ(commands::plotters::find_device("alpha")->name, "Alpha");  // by the scan
  EXPECT_EQ(commands::plotters::unknown_device("plot", "Nope").display(),
            "invalid parameters for `plot`: unknown plotter `Nope` (devices: Kavrel PDF, Kavrel PNG, Kavrel SVG, "
            "Alpha, office)");
}

// An empty KAVREL_CONFIG_DIR counts as unset: the XDG folder, else the home
// folder's, else none at all.
TEST_F(PlotDevices, EmptyConfigDirCountsAsUnset) {
  // Copies the value into a string, because the pointer from getenv may become invalid at the next
  // setenv. The optional keeps an unset variable apart from an empty one, so each can be put back
  // as it was.
  const auto keep = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto home = keep("HOME");
  const auto xdg = keep("XDG_CONFIG_HOME");
  ::setenv("KAVREL_CONFIG_DIR", "", 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", (dir / "home").c_str(), 1);
  // With the first two places empty or unset, the device has to land under HOME, in
  // .config/kavrel/plotters.
  ok("plottermanager", R"({"action": "new", "name": "Office"})");
  EXPECT_EQ(names_in(dir / "home" / ".config" / "kavrel" / "plotters"),
            (std::vector<std::string>{"Office.plotter.json"}));
  ::setenv("HOME", "", 1);
  // An empty HOME counts as unset too, so no folder is left. Reading then gives an empty list
  // without an error, while creating a device is refused.
  EXPECT_TRUE(commands::plotters::user_devices().empty());
  EXPECT_EQ(fails("plottermanager", R"({"action": "new", "name": "Office"})"),
            "invalid parameters for `plottermanager`: there is no settings folder for plotter configurations");
  // The three built-ins need no folder and stay available.
  EXPECT_EQ(commands::plotters::device_names().size(), 3u);
  // The environment belongs to the whole process, so it is restored for later tests. The checks
  // above are all EXPECT for this reason too: a fatal one would return early and skip these lines.
  home ? ::setenv("HOME", home->c_str(), 1) : ::unsetenv("HOME");
  // XDG_CONFIG_HOME was unset above, so there is nothing to do when it had no value before.
  if (xdg) ::setenv("XDG_CONFIG_HOME", xdg->c_str(), 1);
}

TEST_F(PlotDevices, NewDeviceIsSavedPrivatelyAndAtomically) {
  const JsonValue made = ok("plottermanager", R"({"action": "new", "name": "Draft", "output": "png",
                                                  "resolution": 150})");
  // The keys come out in alphabetical order. The j delimiter is needed because the paper name ends
  // in a parenthesis followed by a quote, which would close a plain raw string.
  EXPECT_EQ(to_json(made),
            R"j({"builtin":false,"defaultPaper":"ISO A4 (210.00 x 297.00 MM)","description":"","name":"Draft",)j"
            R"("output":"png","papers":25})");
  // A single entry also shows that the atomic write left no temporary file behind.
  EXPECT_EQ(names_in(plotters()), (std::vector<std::string>{"Draft.plotter.json"}));
  struct stat st {};
  ASSERT_EQ(::stat(plotters().c_str(), &st), 0);
  // The mask 0777 drops the file type bits from st_mode. The folder must be 0700 and the file
  // 0600, so neither group nor others get any access.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((plotters() / "Draft.plotter.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto draft = commands::plotters::find_device("draft");
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->resolution, 150u);
  EXPECT_EQ(draft->output, doc::PlotOutput::Png);

  // A copy takes its settings from the source: png and 150 dpi come from Draft, where the built-in
  // PNG device would have given 300.
  const JsonValue copy = ok("plottermanager", R"({"action": "new", "name": "Copy", "from": "Draft"})");
  EXPECT_EQ(*copy.find("output")->if_string(), "png");
  EXPECT_EQ(commands::plotters::find_device("Copy")->resolution, 150u);
}

// The scripted refusals, each with its exact message; none writes a file.
TEST_F(PlotDevices, ManagerRefusals) {
  ok("plottermanager", R"({"action": "new", "name": "Office"})");
  // This file makes the name `spare` unusable below even though no device is called that: file
  // names are compared without regard to case, so a new device can't land on Spare.plotter.json.
  put("Spare.plotter.json", user("Other"));  // a file whose device has another name
  // Messages are given without their common prefix. The numbers sit at the edges: 49 and 2401 are
  // one step outside 50-2400, and 5081 is one over 5080. 300.0 is in range but refused for being
  // written as a real number. Margins run left, bottom, right, top, so 100 + 110 = 210 uses up the
  // whole A4 width and leaves nothing to print on.
  const struct {
    const char* params;
    const char* message;
  } cases[] = {
      {R"({"action": "fly"})", "unknown action `fly` (list, get, new, set, delete, load, save)"},
      {R"({"action": "get"})", "`name` (a plotter name) is required"},
      {R"({"action": "new", "name": "kavrel svg"})", "plotter `kavrel svg` already exists"},
      {R"({"action": "new", "name": "OFFICE"})", "plotter `OFFICE` already exists"},
      {R"({"action": "new", "name": "spare"})", "a plotter file `spare.plotter.json` already exists"},
      {R"({"action": "set", "name": "Kavrel PNG"})",
       "`Kavrel PNG` is built in: make a copy with action new, from `Kavrel PNG`"},
      {R"({"action": "set", "name": "Office", "resolution": 2401})", "`resolution` must be 50-2400 dpi"},
      {R"({"action": "set", "name": "Office", "resolution": 300.0})", "`resolution` must be 50-2400 dpi"},
      {R"({"action": "set", "name": "Office", "resolution": 49})", "`resolution` must be 50-2400 dpi"},
      {R"({"action": "set", "name": "Office", "output": "gif"})", "`output` must be pdf, png or svg"},
      {R"({"action": "set", "name": "Office", "paper": {"name": "Half", "width": 148}})",
       "`paper.width` and `paper.height` (mm) are both required"},
      {R"({"action": "set", "name": "Office", "paper": {"name": "Half", "width": 5081, "height": 10}})",
       "`width` must be a size in mm, up to 5080"},
      {R"j({"action": "set", "name": "Office", "paper": {"name": "ISO A4 (210.00 x 297.00 MM)",
             "margins": [100, 0, 110, 0]}})j",
       "`paper.margins` must be [left, bottom, right, top] in mm, leaving a printable area"},
      {R"({"action": "set", "name": "Office", "removePaper": "Z9"})", "`Office` has no paper `Z9`"},
      {R"({"action": "delete", "name": "Kavrel PDF"})", "`Kavrel PDF` is built in and can't be deleted"},
      {R"({"action": "delete", "name": "Ghost"})",
       "unknown plotter `Ghost` (devices: Kavrel PDF, Kavrel PNG, Kavrel SVG, Office, Other)"},
      {R"({"action": "load"})", "`text` (the file's contents) is required"},
      {R"({"action": "load", "text": "{}"})", "not a Kavrel plotter configuration (no `kavrelPlotter`)"},
  };
  // Many of the cases name Office in a set, so its text is kept to show that a refused edit leaves
  // the file byte for byte as it was.
  const std::string before = text_of(plotters() / "Office.plotter.json");
  for (const auto& c : cases) {
    EXPECT_EQ(fails("plottermanager", c.params), "invalid parameters for `plottermanager`: " + std::string(c.message))
        << c.params;
  }
  // No refused `new` or `load` added a file, and no refused `delete` removed one.
  EXPECT_EQ(names_in(plotters()), (std::vector<std::string>{"Office.plotter.json", "Spare.plotter.json"}));
  EXPECT_EQ(text_of(plotters() / "Office.plotter.json"), before);
}

TEST_F(PlotDevices, SetEditsPapersAndKeepsAtLeastOne) {
  ok("plottermanager", R"({"action": "new", "name": "Office"})");
  // The paper is added before the default is looked up, so one call can do both: `half` finds the
  // new paper, and the reply gives its stored spelling, `Half`.
  JsonValue r = ok("plottermanager", R"({"action": "set", "name": "office", "paper": {"name": "Half", "width": 148,
                                         "height": 210}, "defaultPaper": "half"})");
  EXPECT_EQ(*r.find("defaultPaper")->if_string(), "Half");
  const auto office = commands::plotters::find_device("Office");
  ASSERT_TRUE(office);
  ASSERT_NE(office->paper("Half"), nullptr);
  // A new paper without margins gets zero on all four sides.
  EXPECT_EQ(office->paper("Half")->margins, (std::array<double, 4>{0, 0, 0, 0}));
  // For a paper the device already has, fields left out keep their values: only the margins change
  // here and the width stays 210. A paper with a new name needs both width and height.
  r = ok("plottermanager", R"j({"action": "set", "name": "Office", "paper": {"name": "ISO A4 (210.00 x 297.00 MM)",
                               "margins": [10, 10, 10, 10]}})j");
  // The device is looked up again to see the state after the second set.
  const auto office_now = commands::plotters::find_device("Office");
  ASSERT_TRUE(office_now);
  const doc::DevicePaper* a4 = office_now->paper("ISO A4 (210.00 x 297.00 MM)");
  ASSERT_NE(a4, nullptr);
  EXPECT_EQ(a4->width, 210);
  EXPECT_EQ(a4->margins, (std::array<double, 4>{10, 10, 10, 10}));

  // `new` takes the same edits as `set`. With A0 removed, A1 becomes the first paper, and so the
  // one left when the list is cut from the back below.
  ok("plottermanager", R"j({"action": "new", "name": "Solo", "removePaper": "ISO A0 (841.00 x 1189.00 MM)"})j");
  doc::PlotterConfig solo = *commands::plotters::find_device("Solo");
  while (solo.papers.size() > 1) solo.papers.pop_back();
  // Cutting the list may have dropped the default paper, so the default is moved to the one that
  // remains.
  solo.default_paper_name = solo.papers[0].name;
  // Uses the file name the manager gave the device, so this replaces its file and makes no second
  // one.
  put("Solo.plotter.json", solo);
  const std::string before = text_of(plotters() / "Solo.plotter.json");
  // A1 is in the list, so the refusal comes from the rule on the last paper and not from a failed
  // lookup.
  EXPECT_EQ(fails("plottermanager", R"j({"action": "set", "name": "Solo", "removePaper": "ISO A1 (594.00 x 841.00 MM)"})j"),
            "invalid parameters for `plottermanager`: a plotter needs at least one paper");
  EXPECT_EQ(text_of(plotters() / "Solo.plotter.json"), before);
}

// A device is written back to, and deleted from, the very file it was read
// from, even when that file's name does not follow from the device's name.
TEST_F(PlotDevices, SetAndDeleteActOnTheSourceFile) {
  put("old.plotter.json", user("Office"));
  ok("plottermanager", R"({"action": "set", "name": "Office", "resolution": 600})");
  // Had the write gone by the device's name, Office.plotter.json would appear here as a second
  // file.
  EXPECT_EQ(names_in(plotters()), (std::vector<std::string>{"old.plotter.json"}));
  EXPECT_EQ(doc::PlotterConfig::from_file_text(text_of(plotters() / "old.plotter.json"))->resolution, 600u);
  // The name is matched without regard to case, and the reply gives the stored spelling.
  EXPECT_EQ(to_json(ok("plottermanager", R"({"action": "delete", "name": "office"})")), R"({"deleted":"Office"})");
  EXPECT_TRUE(names_in(plotters()).empty());
}

// Loading never replaces another device; a built-in's text loads under a new
// name; save to a path goes through the atomic writer.
TEST_F(PlotDevices, LoadAndSave) {
  // Without a `path`, save writes no file and returns the contents in `text`.
  const JsonValue saved = ok("plottermanager", R"({"action": "save", "name": "Kavrel PDF"})");
  const std::string text = *saved.find("text")->if_string();
  // The request is built as an object because the saved text is itself JSON, full of quotes that a
  // literal would have to escape. With no `name`, load falls back on the name inside the text,
  // here the built-in's.
  JsonObject load{{"action", "load"}, {"text", text}};
  EXPECT_EQ(refusal("plottermanager", load),
            "invalid parameters for `plottermanager`: `Kavrel PDF` is a built-in plotter's name: pass another `name`");
  load.set("name", "Office");
  ASSERT_TRUE(run("plottermanager", load));
  EXPECT_EQ(commands::plotters::find_device("Office")->papers.size(), 25u);
  // A second load under the same name would overwrite the first device.
  EXPECT_EQ(refusal("plottermanager", load),
            "invalid parameters for `plottermanager`: plotter `Office` already exists");

  const JsonValue to_file =
      *run("plottermanager", {{"action", "save"}, {"name", "office"}, {"path", path("office.json")}});
  EXPECT_EQ(*to_file.find("path")->if_string(), path("office.json"));
  // The file holds `Office`: the name passed to load replaced `Kavrel PDF` in the device itself,
  // and asking for `office` does not change it.
  EXPECT_EQ(doc::PlotterConfig::from_file_text(text_of(path("office.json")))->name, "Office");
  const std::string refused =
      refusal("plottermanager", {{"action", "save"}, {"name", "office"}, {"path", path("none/x.json")}});
  // Only the start is compared, since the rest of the message is the reason the write failed.
  EXPECT_TRUE(refused.starts_with("invalid parameters for `plottermanager`: " + path("none/x.json") + ": "))
      << refused;
  // The failed save created no `none` folder and left no partial file.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"office.json", "plotters"}));
}

TEST_F(PlotDevices, TypedPlotterManager) {
  // The history length before the command lets since() pick out only the lines this command adds.
  std::size_t mark = s.history.size();
  type("plottermanager");
  EXPECT_EQ(prompt(), "PLOTTERMANAGER Enter a plotter option or [?/New/Delete/Paper] <?>:");
  // An empty answer takes the default shown in angle brackets, here `?`, which lists the devices
  // and ends the command.
  type("");
  EXPECT_FALSE(s.running);
  const auto listed = since(mark);
  ASSERT_GE(listed.size(), 3u);
  EXPECT_NE(std::find(listed.begin(), listed.end(), "Kavrel PDF (PDF, built-in, 25 paper sizes)"), listed.end());

  type("plottermanager");
  answer("n");
  // A name already taken is refused without regard to case and quoted as typed. The prompt stays
  // open, so the next answer is again a name.
  answer("kavrel png");
  EXPECT_EQ(s.history.back(), "Plotter \"kavrel png\" already exists.");
  answer("Office");
  EXPECT_EQ(prompt(), "PLOTTERMANAGER Enter the output or [Pdf/PNg/Svg] <pdf>:");
  // A bad output shows the scripted message without its prefix, and the question stays open; the
  // empty answer that follows then takes pdf.
  answer("gif");
  EXPECT_EQ(s.history.back(), "`output` must be pdf, png or svg");
  answer("");
  EXPECT_EQ(s.history.back(), "Plotter \"Office\" created.");
  EXPECT_EQ(commands::plotters::find_device("Office")->output, doc::PlotOutput::Pdf);

  type("plottermanager");
  answer("p");
  // Built-ins can't be edited here either; the command goes on asking for a plotter.
  answer("Kavrel SVG");
  EXPECT_EQ(s.history.back(), "\"Kavrel SVG\" is built in; create a new plotter first.");
  answer("office");
  answer("Half");
  // Both sizes belong in one answer, so a lone 210 is refused and the prompt waits for a
  // width,height pair.
  answer("210");
  EXPECT_EQ(s.history.back(), "Enter width,height in mm.");
  answer("148,210");
  EXPECT_EQ(s.history.back(), "Paper \"Half\" added to \"Office\".");
  EXPECT_NE(commands::plotters::find_device("Office")->paper("Half"), nullptr);

  type("plottermanager");
  answer("d");
  // The refusal doesn't end the command: the next answer is taken as another name to delete.
  answer("Kavrel PDF");
  EXPECT_EQ(s.history.back(), "`Kavrel PDF` is built in and can't be deleted");
  answer("Office");
  EXPECT_EQ(s.history.back(), "Plotter \"Office\" deleted.");
  EXPECT_FALSE(commands::plotters::find_device("Office"));
}

TEST_F(PlotDevices, PlotOptionsFromTheDevice) {
  // Turns either outcome into a string, so options and refusals can be compared the same way.
  const auto opts = [&](std::string_view params, std::string_view id = "plot") {
    auto r = commands::plotters::plot_options(s, *parse_json(params), id);
    return r ? to_json(*r) : r.error().display();
  };
  // With no device and no layout, the parameters pass through unchanged.
  EXPECT_EQ(opts(R"({"fit": true})"), R"({"fit":true})");
  // The device is replaced by what it stands for: output, resolution, orientation, and the size
  // and margins of its default paper. Width and height stay 210 x 297 even in landscape; the turn
  // is carried by the flag alone.
  EXPECT_EQ(opts(R"({"device": "Kavrel PNG", "layout": "model"})"),
            R"({"height":297.0,"landscape":true,"layout":"model","margins":[5.0,5.0,5.0,5.0],"output":"png",)"
            R"("resolution":300,"width":210.0})");
  // The caller's orientation wins over the device's, but its resolution does not: 600 goes in and
  // the device's 300 comes out.
  EXPECT_EQ(opts(R"({"device": "Kavrel PNG", "landscape": false, "resolution": 600})"),
            R"({"height":297.0,"landscape":false,"margins":[5.0,5.0,5.0,5.0],"output":"png","resolution":300,)"
            R"("width":210.0})");
  // The command decides the output here: exportpdf gives pdf even for a PNG device.
  EXPECT_EQ(opts(R"({"device": "Kavrel PNG"})", "exportpdf").find(R"("output":"pdf")") != std::string::npos, true);
  // Here the alias `letter` is accepted and leads to the 8.50 x 11.00 inch paper: 11 x 25.4 =
  // 279.4 mm.
  const auto letter =
      commands::plotters::plot_options(s, *parse_json(R"({"device": "Kavrel PDF", "paper": "letter"})"), "plot");
  ASSERT_TRUE(letter);
  EXPECT_NEAR(*letter->find("width")->as_f64(), 215.9, 1e-9);
  EXPECT_NEAR(*letter->find("height")->as_f64(), 279.4, 1e-9);
  EXPECT_EQ(to_json(*letter->find("margins")), "[6.35,6.35,6.35,6.35]");
  // The paper name has been turned into width, height and margins, so it is not passed on.
  EXPECT_FALSE(letter->find("paper"));
  EXPECT_TRUE(opts(R"({"device": "Kavrel PDF", "paper": "Z9"})")
                  .starts_with("invalid parameters for `plot`: plotter `Kavrel PDF` has no paper `Z9` (papers: ISO A0 "
                               "(841.00 x 1189.00 MM), "));
  // A layout whose page setup names a device: output and resolution only.
  ASSERT_TRUE(run("pagesetup", {{"layout", "Layout1"}, {"device", "Kavrel SVG"}}));
  // The layout is found without regard to case, while the options keep the caller's spelling.
  EXPECT_EQ(opts(R"({"layout": "layout1"})"), R"({"layout":"layout1","output":"svg","resolution":300})");
  // A device that no longer exists is no device.
  ok("plottermanager", R"({"action": "new", "name": "Gone"})");
  ASSERT_TRUE(run("pagesetup", {{"layout", "Layout2"}, {"device", "Gone"}}));
  // Deleting after the assignment leaves the page setup with a name that leads nowhere; the
  // options then come back just as they were passed, without an error.
  ok("plottermanager", R"({"action": "delete", "name": "Gone"})");
  EXPECT_EQ(opts(R"({"layout": "Layout2"})"), R"({"layout":"Layout2"})");
}

TEST_F(PlotDevices, PageDeviceAppliesPaperAndOrientation) {
  doc::PageSetup page;
  page.device = "None";
  page.paper = "ISO A3 (297.00 x 420.00 MM)";
  page.landscape = false;
  // The page is edited in place. Naming a real device in the parameters gives true and brings in
  // the device's orientation, so landscape turns on; the size and margins are filled in from the
  // paper the page already names.
  auto r = commands::plotters::page_device("pagesetup", *parse_json(R"({"device": "Kavrel SVG"})"), page);
  ASSERT_TRUE(r);
  EXPECT_TRUE(*r);
  EXPECT_EQ(page.device, "Kavrel SVG");
  EXPECT_TRUE(page.landscape);
  EXPECT_EQ(page.width_mm, 297);
  EXPECT_EQ(page.margins_mm[0], 5);

  page.device = "kavrel pdf";
  page.landscape = false;
  // With no device in the parameters, the page's own device is only put into its proper spelling.
  // The result is false and the page keeps its orientation.
  r = commands::plotters::page_device("pagesetup", JsonValue(JsonObject{}), page);
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_EQ(page.device, "Kavrel PDF");
  EXPECT_FALSE(page.landscape);

  // `none` in any case, with blanks around it, is stored as `None` and is not an error, unlike a
  // value that isn't a string.
  r = commands::plotters::page_device("pagesetup", *parse_json(R"({"device": "  none "})"), page);
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_EQ(page.device, "None");
  r = commands::plotters::page_device("pagesetup", *parse_json(R"({"device": 5})"), page);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "invalid parameters for `pagesetup`: `device` must be a plotter name");
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
