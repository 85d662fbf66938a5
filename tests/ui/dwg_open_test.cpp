// Opening a DWG file off the interface thread, through a stand-in converter:
// the window keeps drawing and answering while it converts, a second open
// is refused in words, the status bar's Cancel kills the converter at once
// and leaves nothing behind, and a finished conversion opens the drawing
// and answers the control request that asked for it.
#include "ui/app/dwg_open.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "base/json.hpp"
#include "dwg/warm.hpp"
#include "headless_app.hpp"
#include "support/paths.hpp"
#include "ui/control/request.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;
using control::make_request;
using control::RequestQueue;

class DwgOpenWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kavrel-ui-dwg-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "temp");
    h_.app.requests = std::make_shared<RequestQueue>();
  }
  void TearDown() override { fs::remove_all(root_); }

  dwg::Converter stand_in(std::vector<std::string> mode) const {
    dwg::Converter c;
    c.argv = {"/bin/sh", std::string(KAVREL_TEST_DATA_DIR) + "/dwg/stand_in.sh"};
    c.argv.insert(c.argv.end(), mode.begin(), mode.end());
    c.needs = {std::string(KAVREL_TEST_DATA_DIR) + "/dwg/stand_in.sh"};
    c.temp_root = root_ / "temp";
    c.limits.timeout = std::chrono::seconds(60);
    return c;
  }
  fs::path file(const std::string& name, const std::string& bytes) const {
    const fs::path p = root_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // Runs frames (a few milliseconds apart) until `done` or about five seconds.
  template <class F>
  bool frames_until(F done) {
    for (int i = 0; i < 500; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      h_.frames(1);
    }
    return done();
  }

  fs::path root_;
  HeadlessApp h_;
};

// The program's warm converter, on a clock of the test's: nothing at the
// window's first frames; started at idle priority once the window has been
// quiet a while; ended after a while without a DWG, and started again by a
// file dialog.
TEST_F(DwgOpenWindow, TheConverterIsWarmedOnlyOnceTheWindowHasSettled) {
  using namespace std::chrono_literals;
  const fs::path starts = root_ / "starts";
  const std::string script = std::string(KAVREL_TEST_DATA_DIR) + "/dwg/warm_stand_in.sh";
  dwg::Converter c;
  c.argv = {"/bin/false"};
  c.serve_argv = {"/bin/sh", script, "serve", starts.string()};
  c.needs = {script};
  c.temp_root = root_ / "temp";
  h_.app.dwg_converter = c;
  h_.app.keep_dwg_converter_warm = true;
  auto now = std::chrono::steady_clock::now();
  h_.app.warm_clock = [&now] { return now; };
  const auto started = [&] {
    std::vector<pid_t> pids;
    std::ifstream f(starts);
    for (long pid = 0; f >> pid;) pids.push_back(static_cast<pid_t>(pid));
    return pids;
  };
  const auto wait_for = [](auto done) {
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(10ms);
    return done();
  };
  h_.frames(5);
  now += dwg::WarmPlan::kQuiet - 1ms;
  h_.frames(2);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(started().empty()) << "started before the window settled";
  // The frame the plan's start falls due in was asked for.
  ASSERT_FALSE(h_.shell.repaints.empty());
  EXPECT_LE(h_.shell.repaints.back(), 2ms);
  now += 2ms;
  h_.frames(1);
  ASSERT_TRUE(wait_for([&] { return started().size() == 1; }));
  const pid_t first = started().front();
  EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(first)), 19);
  now += dwg::WarmPlan::kRelease - 1s;
  h_.frames(1);
  EXPECT_EQ(::kill(first, 0), 0);
  now += 1s;
  h_.frames(1);
  EXPECT_TRUE(wait_for([&] { return ::kill(first, 0) != 0; })) << "not released";
  EXPECT_TRUE(fs::is_empty(root_ / "temp"));
  // Not started at idle again; a file dialog starts it.
  now += dwg::WarmPlan::kQuiet * 2;
  h_.frames(2);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(started().size(), 1u);
  ASSERT_TRUE(h_.app.ask_path(DialogRequest::Kind::Open, "", {}, [](CadApp&, std::optional<std::string>) {}));
  h_.frames(2);
  EXPECT_TRUE(wait_for([&] { return started().size() == 2; }));
  dwg::stop_warm();
}

TEST_F(DwgOpenWindow, TheWindowAnswersWhileItConvertsAndCancelStopsItAtOnce) {
  const fs::path pid_file = root_ / "converter.pid";
  h_.app.dwg_converter = stand_in({"hang", pid_file.string()});
  const fs::path plan = file("plan.dwg", "AC1024 made up drawing");
  const std::size_t documents = h_.app.session.documents.size();

  auto [open, open_reply] = make_request("app.open", JsonObject{{"path", plan.string()}});
  ASSERT_TRUE(h_.app.requests->push(std::move(open)));
  h_.frames(2);
  ASSERT_TRUE(h_.app.dwg_opening);
  ASSERT_TRUE(frames_until([&] { return fs::exists(pid_file) && fs::file_size(pid_file) > 0; }));

  // The window keeps drawing and answering the control channel.
  auto [state, state_reply] = make_request("cmdline.state", nullptr);
  ASSERT_TRUE(h_.app.requests->push(std::move(state)));
  h_.frames(1);
  EXPECT_EQ(state_reply.wait(std::chrono::seconds(1)).find("ok")->as_bool(), true);
  const auto progress = h_.app.dwg_open_progress();
  ASSERT_TRUE(progress);
  EXPECT_TRUE(progress->starts_with("plan.dwg: converting the DWG file (")) << *progress;

  // A second open while it converts is refused in words; nothing else starts.
  auto second = h_.app.run("open", JsonObject{{"path", file("other.dwg", "AC1018 made up").string()}});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(),
            "plan.dwg is still being opened: wait for it, or cancel it in the status bar, before opening another "
            "drawing");
  const std::string typed = "open {\"path\": \"" + file("typed.dwg", "AC1018 made up").string() + "\"}";
  EXPECT_EQ(h_.app.cmdline(typed), second.error());

  // The status bar's Cancel, clicked as a user would.
  auto [find, find_reply] = make_request("ui.elements", JsonObject{{"label", "Cancel"}, {"role", "button"}});
  ASSERT_TRUE(h_.app.requests->push(std::move(find)));
  h_.frames(1);
  const JsonValue found = find_reply.wait(std::chrono::seconds(1));
  const JsonValue* list = found.find("result");
  ASSERT_TRUE(list && list->if_array() && list->if_array()->size() == 1) << to_json(found);
  const JsonValue* rect = (*list->if_array())[0].find("rect");
  const auto& r = *rect->if_array();
  const float x = static_cast<float>(*r[0].as_f64() + *r[2].as_f64() / 2);
  const float y = static_cast<float>(*r[1].as_f64() + *r[3].as_f64() / 2);
  const auto clicked = std::chrono::steady_clock::now();
  h_.app.queue_input(InputEvent::pointer_button(0, true, x, y, {}));
  h_.app.queue_input(InputEvent::pointer_button(0, false, x, y, {}));
  ASSERT_TRUE(frames_until([&] { return !h_.app.dwg_opening; }));
  EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(3));

  const JsonValue reply = open_reply.wait(std::chrono::seconds(1));
  EXPECT_EQ(to_json(reply), R"({"error":"DWG: opening was cancelled","ok":false})");
  EXPECT_EQ(h_.app.status.text, "DWG: opening was cancelled");
  EXPECT_EQ(h_.app.session.documents.size(), documents);
  // The converter's processes are gone and its private folder with them.
  int pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(frames_until([&] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, comm, run_state;
    return !(stat >> pid_text >> comm >> run_state) || run_state == "Z";
  })) << pid;
  EXPECT_TRUE(fs::is_empty(root_ / "temp"));
}

TEST_F(DwgOpenWindow, AFinishedConversionOpensTheDrawingAndAnswersItsRequest) {
  h_.app.dwg_converter = stand_in({"body"});
  const std::string dxf =
      "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1018\r\n  0\r\nENDSEC\r\n"
      "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLINE\r\n  5\r\n2A\r\n  8\r\n0\r\n 10\r\n0\r\n 20\r\n0\r\n"
      " 11\r\n10\r\n 21\r\n5\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  const fs::path plan = file("site.dwg", "AC1018 made up\n" + dxf);
  auto [open, open_reply] = make_request("app.open", JsonObject{{"path", plan.string()}});
  ASSERT_TRUE(h_.app.requests->push(std::move(open)));
  h_.frames(1);
  ASSERT_TRUE(frames_until([&] { return !h_.app.dwg_opening; }));
  const JsonValue reply = open_reply.wait(std::chrono::seconds(1));
  ASSERT_EQ(reply.find("ok")->as_bool(), true) << to_json(reply);
  const JsonValue* result = reply.find("result");
  EXPECT_EQ(to_json(*result->find("entities")), "1");
  EXPECT_EQ(to_json(*result->find("warnings")), "[]");
  const engine::DocState* doc = h_.app.session.state();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->title, "site.dwg");
  EXPECT_EQ(doc->path, plan.string());
  EXPECT_EQ(doc->drawing->model->size(), 1u);
  EXPECT_TRUE(fs::is_empty(root_ / "temp"));
}

// A DWG the converter refuses is answered as the open command refuses any
// file: in its own words, naming the file.
TEST_F(DwgOpenWindow, ARefusedFileIsAnsweredInTheOpenCommandsWordsWithItsPath) {
  h_.app.dwg_converter = stand_in({"refuse"});
  const fs::path plan = file("refused.dwg", "AC1018 made up\n");
  auto [open, open_reply] = make_request("app.open", JsonObject{{"path", plan.string()}});
  ASSERT_TRUE(h_.app.requests->push(std::move(open)));
  h_.frames(1);
  ASSERT_TRUE(frames_until([&] { return !h_.app.dwg_opening; }));
  const JsonValue reply = open_reply.wait(std::chrono::seconds(1));
  const std::string want = "invalid parameters for `open`: " + plan.string() + ": DWG: the file is damaged";
  EXPECT_EQ(to_json(reply), to_json(JsonValue(JsonObject{{"error", want}, {"ok", false}})));
  EXPECT_EQ(h_.app.session.history.back(), want);
  EXPECT_TRUE(fs::is_empty(root_ / "temp"));
}

TEST(DwgOpen, OnlyDwgTheConverterReadsGoesToTheWorker) {
  const fs::path dir = fs::temp_directory_path() / ("kavrel-ui-dwg-kind-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::pair<const char*, bool> cases[] = {
      {"AC1015 and more", true}, {"AC1032 and more", true}, {"AC1009 and more", false},
      {"AC2.10\0\0\0\0", false}, {"  0\r\nSECTION\r\n", false}, {"AC10", false},
  };
  for (const auto& [bytes, converts] : cases) {
    const fs::path p = dir / "x.dwg";
    std::ofstream(p, std::ios::binary) << bytes;
    EXPECT_EQ(opens_through_converter(p.string()), converts) << bytes;
  }
  EXPECT_FALSE(opens_through_converter((dir / "missing.dwg").string()));
  fs::remove_all(dir);
}

TEST(DwgOpen, APathThatIsNoRegularFileIsRefusedAtOnce) {
  const fs::path dir = fs::temp_directory_path() / ("kavrel-ui-dwg-fifo-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path fifo = dir / "plan.dwg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& p : {fifo, dir, fs::path("/dev/null")}) {
    HeadlessApp h;
    const std::size_t docs = h.app.session.documents.size();
    // A read of the FIFO would wait for a writer: the open runs beside the
    // test, which lets it go by writing if it is still waiting.
    auto opened = std::async(std::launch::async, [&] { return h.app.run("open", JsonObject{{"path", p.string()}}); });
    if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << p << ": the open waited on the file";
      std::ofstream(fifo) << "x";
    }
    const auto reply = opened.get();
    ASSERT_FALSE(reply) << p;
    EXPECT_EQ(reply.error(),
              "invalid parameters for `open`: " + p.string() + ": not a regular file; only drawing files can be opened");
    EXPECT_EQ(h.app.session.history.back(), reply.error());
    EXPECT_EQ(h.app.session.documents.size(), docs);
  }
  // Typed with its parameters: the command's echo comes first, then the
  // refusal, once.
  for (const fs::path& p : {dir, fs::path("/dev/zero")}) {
    HeadlessApp h;
    const std::size_t before = h.app.session.history.size();
    const std::optional<std::string> shown = h.app.cmdline("open {\"path\": \"" + p.string() + "\"}");
    const std::string refusal =
        "invalid parameters for `open`: " + p.string() + ": not a regular file; only drawing files can be opened";
    EXPECT_EQ(shown, refusal);
    const std::vector<std::string> said(h.app.session.history.begin() + static_cast<std::ptrdiff_t>(before),
                                        h.app.session.history.end());
    EXPECT_EQ(said, (std::vector<std::string>{"Command: OPEN", refusal})) << p;
  }
  fs::remove_all(dir);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
