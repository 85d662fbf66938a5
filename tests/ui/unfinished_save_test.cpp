// A drawing opened from a file whose last save stopped part-way: the window
// offers the complete drawing that save left beside it, opens it in place
// of the damaged one under the file's own name, or keeps the file as opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "engine/file_hooks.hpp"
#include "headless_app.hpp"
#include "io/io.hpp"
#include "support/file_hooks_scope.hpp"
#include "ui/control/widgets.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

std::expected<doc::Drawing, std::string> read_hook(std::span<const std::uint8_t> bytes, std::string_view name) {
  auto d = io::read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
  if (!d) return std::unexpected(d.error().display());
  return std::move(*d);
}
std::expected<engine::Bytes, std::string> write_hook(const doc::Drawing& d, std::string_view name) {
  auto t = io::write_with(d, name, io::SaveAs{});
  if (!t) return std::unexpected(t.error().display());
  return engine::Bytes(t->begin(), t->end());
}

constexpr std::size_t kWhole = 6;  // the lines of the complete drawing

// A folder of the test's own holding plan.dxf, the first lines of the
// complete drawing only (a damaged file the reader still reads), and beside
// it the complete drawing in plan.dxf.kavrel-tmp.
struct DamagedFile {
  ::kavrel::test::FileHooksScope hooks{{.read = read_hook, .write = write_hook, .plot = nullptr}};
  fs::path dir;
  std::string file, kept;

  DamagedFile() {
    dir = fs::temp_directory_path() / ("kavrel-unfinished-save-test-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = (dir / "plan.dxf").string();
    kept = temporary_path(dir / "plan.dxf").string();
    engine::Session s;
    s.new_drawing(true);
    for (std::size_t i = 0; i < kWhole; ++i) {
      const double y = static_cast<double>(i) * 10;
      EXPECT_TRUE(s.add_entity(doc::Line{{0, y, 0}, {100, y, 0}}));
    }
    const std::string whole_dxf = (dir / "whole.dxf").string();
    auto saved = s.execute("saveas", JsonValue(JsonObject{{"path", whole_dxf}}));
    EXPECT_TRUE(saved) << saved.error().display();
    auto whole = read_text_file_limited(whole_dxf, std::uint64_t{1} << 26);
    EXPECT_TRUE(whole);
    // Cut before the fourth line of the entities, closed as a file just
    // long enough to read.
    std::size_t at = whole->find("ENTITIES");
    for (int i = 0; i < 4 && at != std::string::npos; ++i) at = whole->find("\r\n  0\r\nLINE\r\n", at + 1);
    EXPECT_NE(at, std::string::npos);
    // Written before the kept file is in place: this write's own temporary
    // has that name.
    EXPECT_TRUE(write_file_atomic(file, whole->substr(0, at + 2) + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n"));
    fs::rename(whole_dxf, kept);
  }
  ~DamagedFile() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

std::vector<control::Widget> buttons(std::string_view label) {
  std::vector<control::Widget> out;
  for (const control::Widget& w : control::widgets()) {
    if (w.role == "button" && w.label == label) out.push_back(w);
  }
  return out;
}

void click(HeadlessApp& h, std::string_view label) {
  h.frames(3);
  const std::vector<control::Widget> found = buttons(label);
  ASSERT_EQ(found.size(), 1u) << label;
  h.click(found[0].x + found[0].width / 2, found[0].y + found[0].height / 2);
}

bool offered(const HeadlessApp& h) {
  const std::vector<std::string>& order = h.app.modals.order();
  return std::find(order.begin(), order.end(), "qz_unfinished_save") != order.end();
}

bool any_popup_open() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

// The drawing the damaged file opens as: fewer lines than the whole.
std::size_t opened_entities(HeadlessApp& h, const DamagedFile& f) {
  h.app.open_path(f.file);
  const engine::DocState& d = *h.app.session.state();
  EXPECT_EQ(d.path, f.file) << h.app.status.text;
  return d.drawing->model->size();
}

TEST(UnfinishedSave, OpenKeptDrawingReplacesTheDamagedOneUnderItsName) {
  DamagedFile f;
  HeadlessApp h;
  const std::size_t cut = opened_entities(h, f);
  ASSERT_LT(cut, kWhole);
  ASSERT_EQ(h.app.session.documents.size(), 2u);
  const std::uint64_t damaged = h.app.session.state()->uid;
  h.frames(2);
  ASSERT_TRUE(offered(h));
  ASSERT_EQ(buttons("Keep As Opened").size(), 1u);

  click(h, "Open Kept Drawing");
  EXPECT_FALSE(h.app.unfinished_save);
  EXPECT_FALSE(offered(h));
  EXPECT_FALSE(any_popup_open());
  // In place of the damaged drawing, not beside it.
  ASSERT_EQ(h.app.session.documents.size(), 2u);
  const engine::DocState& d = *h.app.session.state();
  EXPECT_NE(d.uid, damaged);
  for (const engine::DocState& other : h.app.session.documents) EXPECT_NE(other.uid, damaged);
  EXPECT_EQ(d.drawing->model->size(), kWhole);
  EXPECT_EQ(d.path, f.file);
  EXPECT_EQ(d.title, "plan.dxf");
  EXPECT_TRUE(d.modified());  // the file does not hold it yet
  EXPECT_NE(h.app.status.text.find(f.kept), std::string::npos) << h.app.status.text;
  EXPECT_TRUE(fs::exists(f.kept));

  // A save writes it over the damaged file, which then opens whole and says
  // nothing of an unfinished save.
  auto saved = h.app.run("qsave", JsonObject{});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_FALSE(fs::exists(f.kept));
  auto again = h.app.run("open", JsonObject{{"path", f.file}});
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again->find("entities"), JsonValue(static_cast<std::uint64_t>(kWhole)));
  EXPECT_EQ(again->find("unfinishedSave"), nullptr);
}

TEST(UnfinishedSave, KeepAndEscapeLeaveTheDamagedDrawingAndTheKeptFile) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Keep As Opened");
    DamagedFile f;
    HeadlessApp h;
    const std::size_t cut = opened_entities(h, f);
    const std::uint64_t damaged = h.app.session.state()->uid;
    h.frames(2);
    ASSERT_TRUE(offered(h));
    if (escape) {
      h.layer.push(InputEvent::key_event(Key::Escape, true));
      h.layer.push(InputEvent::key_event(Key::Escape, false));
      h.frames(3);
    } else {
      click(h, "Keep As Opened");
    }
    EXPECT_FALSE(h.app.unfinished_save);
    EXPECT_FALSE(offered(h));
    EXPECT_FALSE(any_popup_open());
    ASSERT_EQ(h.app.session.documents.size(), 2u);
    const engine::DocState& d = *h.app.session.state();
    EXPECT_EQ(d.uid, damaged);
    EXPECT_EQ(d.drawing->model->size(), cut);
    EXPECT_EQ(d.path, f.file);
    EXPECT_FALSE(d.modified());
    EXPECT_TRUE(fs::exists(f.kept));
    h.frames(2);
    EXPECT_FALSE(offered(h));
  }
}

// The offer goes with the drawing it was made for, and an open that says
// nothing of an unfinished save makes none.
TEST(UnfinishedSave, NoOfferWithoutTheDamagedDrawing) {
  DamagedFile f;
  HeadlessApp h;
  (void)opened_entities(h, f);
  h.frames(2);
  ASSERT_TRUE(offered(h));
  ASSERT_TRUE(h.app.session.execute("close", JsonValue(JsonObject{})));
  h.frames(2);
  EXPECT_FALSE(h.app.unfinished_save);
  EXPECT_FALSE(offered(h));
  EXPECT_FALSE(any_popup_open());

  fs::remove(f.kept);
  h.app.open_path(f.file);
  h.frames(2);
  EXPECT_FALSE(h.app.unfinished_save);
  EXPECT_FALSE(offered(h));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
