// The real program under Xvfb: it starts, shows its window, writes its log
// file, leaves a damaged workspace file alone, quits cleanly on SIGTERM, is
// driven and pictured through its control channel, and opens outsized and
// damaged drawings within bounded memory.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/json.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Child {
  pid_t pid = -1;
  fs::path out;  // standard output and error
};

fs::path fresh_dir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("kavrel-e2e-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Starts kavrel with the given arguments and extra environment entries.
Child start(const fs::path& dir, const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  const char* exe = std::getenv("KAVREL_EXE");
  EXPECT_NE(exe, nullptr) << "KAVREL_EXE names the program under test";
  std::vector<std::string> argv_s{exe ? exe : "kavrel"};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<std::string> env_s;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('='));
    if (env.count(key) || key == "KAVREL_CONFIG_DIR" || key == "KAVREL_CONTROL_PORT") continue;
    env_s.push_back(entry);
  }
  for (const auto& [k, v] : env) env_s.push_back(k + "=" + v);
  if (const char* preload = std::getenv("KAVREL_E2E_PRELOAD")) env_s.push_back(std::string("LD_PRELOAD=") + preload);
  std::vector<char*> argv, envp;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env_s) envp.push_back(s.data());
  envp.push_back(nullptr);

  Child run;
  run.out = dir / "output.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, run.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  EXPECT_EQ(::posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

// The exit status, or -1 after the time limit (the child is then killed).
int wait_exit(pid_t pid, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Waits until the program's output holds `text`; false when it ended first.
bool wait_for_text(const fs::path& out, const std::string& text, pid_t pid) {
  for (int i = 0; i < 600; ++i) {
    if (slurp(out).find(text) != std::string::npos) return true;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A small scripted client of the control channel.
class Client {
 public:
  explicit Client(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    timeval tv{30, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~Client() { ::close(fd_); }
  bool connected() const { return connected_; }
  // Sends one request line and gives the reply line.
  std::string call(const std::string& request) {
    const std::string line = request + "\n";
    if (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return "";
    for (;;) {
      const std::size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string reply = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return reply;
      }
      char chunk[4096];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

// A screenshot of the window as `name`.png in `dir`, its path; a copy goes
// to the folder KAVREL_E2E_KEEP names, for looking at after the run.
std::string screenshot(Client& client, const fs::path& dir, const std::string& name) {
    const std::string path = (dir / (name + ".png")).string();
    EXPECT_NE(client.call(R"({"method": "ui.screenshot", "params": {"path": ")" + path + R"("}})").find(R"("ok":true)"),
              std::string::npos)
        << name;
    const char* keep = std::getenv("KAVREL_E2E_KEEP");
    if (keep != nullptr && *keep != '\0') {
      fs::copy_file(path, fs::path(keep) / (name + ".png"), fs::copy_options::overwrite_existing);
    }
  return path;
}

// The rectangle [x, y, w, h] of the first drawn element with that role and
// label, from the element list; none while it is not drawn.
std::optional<std::array<double, 4>> element_rect(Client& client, const std::string& role, const std::string& label) {
  const std::string reply = client.call(R"({"method": "ui.elements", "params": {"role": ")" + role +
                                        R"(", "label": ")" + label + R"("}})");
  auto v = kavrel::parse_json(reply);
  const kavrel::JsonValue* result = v ? v->find("result") : nullptr;
  const kavrel::JsonArray* list = result ? result->if_array() : nullptr;
  if (!list || list->empty()) return std::nullopt;
  const kavrel::JsonValue* rect = (*list)[0].find("rect");
  const kavrel::JsonArray* xywh = rect ? rect->if_array() : nullptr;
  if (!xywh || xywh->size() != 4) return std::nullopt;
  std::array<double, 4> r{};
  for (std::size_t i = 0; i < 4; ++i) r[i] = (*xywh)[i].as_f64().value_or(0);
  return r;
}

// Joins a client thread on every way out of a test: an ASSERT that returns
// while the thread still waits for its reply first ends the program, which
// ends the wait (a thread left joinable would end the whole test binary).
struct JoinOnExit {
  JoinOnExit(std::thread& thread, pid_t pid) : thread(thread), pid(pid) {}
  JoinOnExit(const JoinOnExit&) = delete;
  JoinOnExit& operator=(const JoinOnExit&) = delete;
  ~JoinOnExit() {
    if (!thread.joinable()) return;
    if (pid > 0) {
      int status = 0;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    thread.join();
  }
  std::thread& thread;
  pid_t pid;
};

// The port the program reports when it was given port 0.
std::uint16_t bound_port(const fs::path& out, pid_t pid) {
  const std::string marker = "control server bound 127.0.0.1:";
  for (int i = 0; i < 600; ++i) {
    const std::string text = slurp(out);
    if (const std::size_t at = text.find(marker); at != std::string::npos) {
      return static_cast<std::uint16_t>(std::stoi(text.substr(at + marker.size())));
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

TEST(Window, StartsShowsItsWindowAndQuitsCleanly) {
  const fs::path dir = fresh_dir("start");
  const fs::path shot = dir / "shot.png";
  Child run = start(dir, {"--sample", "--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"}});
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  {
    Client client(port);
    const std::string reply =
        client.call(R"({"method": "ui.screenshot", "params": {"path": ")" + shot.string() + R"("}})");
    ASSERT_NE(reply.find(R"("ok":true)"), std::string::npos) << reply;
  }
  // The window manager's way to end a program: a clean exit.
  ASSERT_EQ(::kill(run.pid, SIGTERM), 0);
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);

  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr);
  EXPECT_GE(w, 900);
  EXPECT_GE(h, 560);
  // The window draws its title text and the command line over the
  // background: several colours, light text, not one dark sheet.
  std::set<unsigned> colours;
  long light = 0;
  for (int i = 0; i < w * h; ++i) {
    const unsigned char* p = px + 3 * i;
    colours.insert(unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2]);
    if (p[0] > 180 && p[1] > 180 && p[2] > 180) ++light;
  }
  // The title bar (top 28 rows) holds its text, in the secondary text colour.
  long title_light = 0;
  for (int y = 0; y < 28 && y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = px + 3 * (y * w + x);
      if (p[0] > 140 && p[1] > 140 && p[2] > 140) ++title_light;
    }
  }
  stbi_image_free(px);
  EXPECT_GE(colours.size(), 3u);
  EXPECT_GT(light, 50);
  EXPECT_GT(title_light, 20);

  const std::string log = slurp(dir / "cfg" / "logs" / "kavrel.log");
  EXPECT_NE(log.find("INFO  [main] kavrel: kavrel 0.5.0 ("), std::string::npos) << log;
  EXPECT_NE(log.find(", log file " + (dir / "cfg" / "logs" / "kavrel.log").string()), std::string::npos) << log;
  // Nothing changed in the interface, so no workspace file was written.
  EXPECT_FALSE(fs::exists(dir / "cfg" / "workspace.json"));
  EXPECT_EQ(fs::status(dir / "cfg").permissions() & fs::perms::all, fs::perms::owner_all);
  fs::remove_all(dir);
}

TEST(Window, DamagedWorkspaceIsReportedAndLeftUnchanged) {
  const fs::path dir = fresh_dir("workspace");
  fs::create_directories(dir / "cfg");
  const std::string damaged = R"({"version": 2, "workspace": {}})";
  std::ofstream(dir / "cfg" / "workspace.json") << damaged;
  Child run = start(dir, {"--control", "x"}, {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}});
  ASSERT_TRUE(wait_for_text(run.out, "Kavrel workspace: ", run.pid)) << slurp(run.out);
  ASSERT_EQ(::kill(run.pid, SIGTERM), 0);
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0);
  const std::string out = slurp(run.out);
  EXPECT_NE(out.find("Kavrel workspace: Workspace could not be restored; its file was left unchanged. " +
                     (dir / "cfg" / "workspace.json").string() + ": unsupported workspace version"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("--control: \"x\" is not a port number; the control channel is off"), std::string::npos) << out;
  EXPECT_EQ(slurp(dir / "cfg" / "workspace.json"), damaged);
  fs::remove_all(dir);
}

// Settings the run could not take are told in the window, each whole in
// the command line's history: two damaged files, entries that are not text
// or not valid, a settings folder that is a file.
TEST(Window, DamagedSettingsAreToldInTheWindow) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> files;  // under the settings folder; "" names the folder itself
    std::vector<std::string> told;
  };
  const std::vector<Case> cases = {
      {"both", {{"settings.json", "garbage{"}, {"workspace.json", R"({"version": 2})"}},
       {"Workspace could not be restored", "Settings could not be read; the file was kept as settings.json.damaged"}},
      {"types",
       {{"settings.json", R"({"kavrel.prefs": 5, "kavrel.profile": "{\"sysvars\": 7, \"snapMarkerSize\": \"x\"}"})"}},
       {R"(Settings: "kavrel.prefs" is not text and was left out)",
        "Settings: the profile's drafting variables are not a JSON object",
        R"(Settings: the profile's "snapMarkerSize" is not valid)"}},
      {"file", {{"", "not a folder"}}, {"the settings folder", "is not a folder"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = fresh_dir("settings-" + c.name);
    const fs::path cfg = dir / "cfg";
    for (const auto& [name, text] : c.files) {
      if (name.empty()) {
        std::ofstream(cfg) << text;
        continue;
      }
      fs::create_directories(cfg);
      std::ofstream(cfg / name) << text;
    }
    Child run = start(dir, {"--control", "0"}, {{"KAVREL_CONFIG_DIR", cfg.string()}, {"KAVREL_NO_FILE_DIALOG", "1"}});
    const std::uint16_t port = bound_port(run.out, run.pid);
    ASSERT_NE(port, 0) << slurp(run.out);
    {
      Client client(port);
      const std::string state = client.call(R"({"method": "cmdline.state"})");
      auto v = kavrel::parse_json(state);
      const kavrel::JsonValue* result = v ? v->find("result") : nullptr;
      const kavrel::JsonValue* history = result ? result->find("history") : nullptr;
      ASSERT_TRUE(history && history->is_array()) << state;
      for (const std::string& part : c.told) {
        const auto& lines = *history->if_array();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const kavrel::JsonValue& line) {
          const auto text = line.as_string();
          return text && text->starts_with("Warning: ") && text->find(part) != std::string_view::npos;
        })) << part << " in " << state;
      }
    }
    ASSERT_EQ(::kill(run.pid, SIGTERM), 0);
    EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
    fs::remove_all(dir);
  }
}

TEST(Window, DrivenThroughTheControlChannel) {
  const fs::path dir = fresh_dir("control");
  // Without vertical synchronisation the frame cap paces the frames.
  Child run = start(dir, {"--sample", "--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"},
                     {"KAVREL_VSYNC", " OFF "}});
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  Client client(port);
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(client.call(R"({"id": 1, "method": "cmdline.state"})"),
            R"({"id":1,"ok":true,"result":{"accept":null,"buffer":"","history":[],"historyExpanded":false,)"
            R"("keywords":[],"prompt":"Command:","running":null}})");
  // Typed as a user types: text, then Enter, delivered over the next frames.
  EXPECT_EQ(client.call(R"({"id": 2, "method": "ui.text", "params": {"text": "hello"}})"),
            R"({"id":2,"ok":true,"result":null})");
  EXPECT_EQ(client.call(R"({"id": 3, "method": "ui.key", "params": {"key": "Enter"}})"),
            R"({"id":3,"ok":true,"result":null})");
  std::string state;
  for (int i = 0; i < 100; ++i) {
    state = client.call(R"({"id": 4, "method": "cmdline.state"})");
    if (state.find("unknown command `hello`") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(state.find(R"("history":["unknown command `hello`"])"), std::string::npos) << state;
  // The sample is open; a line typed as a user types it adds one entity.
  const auto entities = [&client] {
    const std::string got = client.call(R"({"id": 8, "method": "ui.inspect"})");
    const std::size_t at = got.find(R"("entities":)");
    return at == std::string::npos ? -1L : std::stol(got.substr(at + 11));
  };
  const std::string inspected = client.call(R"({"id": 8, "method": "ui.inspect"})");
  EXPECT_NE(inspected.find(R"("title":"Bracket")"), std::string::npos) << inspected;
  const long before = entities();
  EXPECT_GT(before, 0);
  EXPECT_EQ(client.call(R"({"id": 9, "method": "ui.text", "params": {"text": "line 0,0 10,10"}})"),
            R"({"id":9,"ok":true,"result":null})");
  EXPECT_EQ(client.call(R"({"id": 10, "method": "ui.key", "params": {"key": "Enter"}})"),
            R"({"id":10,"ok":true,"result":null})");
  EXPECT_EQ(client.call(R"({"id": 11, "method": "ui.key", "params": {"key": "Enter"}})"),
            R"({"id":11,"ok":true,"result":null})");
  long after = before;
  for (int i = 0; i < 100 && after == before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    after = entities();
  }
  EXPECT_EQ(after, before + 1) << client.call(R"({"id": 4, "method": "cmdline.state"})");
  EXPECT_NE(inspected.find(R"("window":[)"), std::string::npos) << inspected;
  // Interface state changes reach the workspace file.
  EXPECT_NE(client.call(R"({"id": 5, "method": "ui.set", "params": {"showToolbar": false}})").find("\"ok\":true"),
            std::string::npos);

  const fs::path shot = dir / "shot.png";
  const std::string reply = client.call(R"({"id": 6, "method": "ui.screenshot", "params": {"path": ")" +
                                        shot.string() + R"("}})");
  EXPECT_NE(reply.find(R"("ok":true)"), std::string::npos) << reply;
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr) << reply;
  EXPECT_NE(reply.find("\"width\":" + std::to_string(w)), std::string::npos) << reply;
  // The history lines show in the strip above the command line, which sits
  // 10 points above the canvas's bottom edge (the status bar is 26 high):
  // grey text pixels there, left of the bar's middle (their edges too: the
  // 12.5-point face leaves few pixels at the text's full grey).
  long history_light = 0;
  for (int y = h - 26 - 34 - 52; y < h - 26 - 34 && y > 0; ++y) {
    for (int x = w / 4; x < w / 2; ++x) {
      const unsigned char* p = px + 3 * (y * w + x);
      if (p[0] > 110 && p[0] < 200 && p[2] > 110 && p[2] < 210 && std::abs(p[0] - p[2]) < 30) ++history_light;
    }
  }
  // The canvas below the history shows the sample drawing: its white outlines
  // and red centre lines on the dark model background.
  long white = 0, red = 0, background = 0;
  for (int y = h / 5; y < h * 9 / 10; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = px + 3 * (y * w + x);
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++white;
      if (p[0] > 200 && p[1] < 80 && p[2] < 80) ++red;
      if (p[0] == 0x22 && p[1] == 0x28 && p[2] == 0x2f) ++background;
    }
  }
  stbi_image_free(px);
  EXPECT_GT(history_light, 50);
  EXPECT_GT(white, 3000) << "the drawing's outlines";
  EXPECT_GT(red, 300) << "the drawing's centre lines";
  EXPECT_GT(background, static_cast<long>(w) * h / 4) << "the canvas background";

  // Two clicks in window points with no command running select by an
  // implied window, through the canvas's view.
  EXPECT_NE(client.call(R"({"method": "ui.pointer", "params": {"x": 300, "y": 250, "space": "window"}})")
                .find(R"("ok":true)"),
            std::string::npos);
  EXPECT_NE(client.call(R"({"method": "ui.pointer", "params": {"x": 900, "y": 600, "space": "window"}})")
                .find(R"("ok":true)"),
            std::string::npos);
  const std::string selected = client.call(R"({"id": 18, "method": "ui.inspect"})");
  EXPECT_NE(selected.find(R"("selection":[")"), std::string::npos) << selected;
  EXPECT_NE(client.call(R"({"method": "cmdline.key", "params": {"key": "esc"}})").find(R"("ok":true)"),
            std::string::npos);
  // A screenshot without a path lands in a private folder under a fresh name.
  const std::string unnamed = client.call(R"({"id": 19, "method": "ui.screenshot"})");
  const std::size_t named_at = unnamed.find(R"("path":")");
  ASSERT_NE(named_at, std::string::npos) << unnamed;
  const fs::path written = unnamed.substr(named_at + 8, unnamed.find('"', named_at + 8) - named_at - 8);
  EXPECT_TRUE(written.filename().string().starts_with("kavrel-shot-")) << written;
  EXPECT_NE(written.parent_path(), fs::temp_directory_path());
  EXPECT_TRUE(fs::is_regular_file(written)) << written;
  EXPECT_EQ(fs::status(written.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  fs::remove(written);

  // Keys reach the command line without any field to focus: "li", then Tab
  // (the window's raw-input hook turns it into the completion key), then
  // Enter starts the completed command.
  EXPECT_EQ(client.call(R"({"id": 12, "method": "ui.text", "params": {"text": "li"}})"),
            R"({"id":12,"ok":true,"result":null})");
  EXPECT_EQ(client.call(R"({"id": 13, "method": "ui.key", "params": {"key": "Tab"}})"),
            R"({"id":13,"ok":true,"result":null})");
  for (int i = 0; i < 100; ++i) {
    state = client.call(R"({"id": 14, "method": "cmdline.state"})");
    if (state.find(R"("buffer":"LINE")") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(state.find(R"("buffer":"LINE")"), std::string::npos) << state;
  EXPECT_EQ(client.call(R"({"id": 15, "method": "ui.key", "params": {"key": "Enter"}})"),
            R"({"id":15,"ok":true,"result":null})");
  for (int i = 0; i < 100; ++i) {
    state = client.call(R"({"id": 16, "method": "cmdline.state"})");
    if (state.find(R"("running":"line")") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(state.find(R"("running":"line")"), std::string::npos) << state;
  EXPECT_NE(state.find(R"("buffer":"")"), std::string::npos) << state;

  // The drawing holds an unsaved line: a client's quit is refused as a
  // scripted Close All is, and the window stays; "discard" lets it go.
  EXPECT_EQ(client.call(R"({"id": 7, "method": "app.quit"})"),
            R"({"error":"invalid parameters for `app.quit`: unsaved changes in Bracket: save it first, or pass )"
            R"(\"discard\": true to close without saving","id":7,"ok":false})");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(client.call(R"({"id": 17, "method": "cmdline.state"})").find(R"("ok":true)"), std::string::npos);
  EXPECT_EQ(client.call(R"({"id": 7, "method": "app.quit", "params": {"discard": true}})"),
            R"({"id":7,"ok":true,"result":null})");
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
  EXPECT_NE(slurp(dir / "cfg" / "workspace.json").find("\"showToolbar\": false"), std::string::npos);
  fs::remove_all(dir);
}

// A DWG file of the corpus opens in the real window through the installed
// converter: the open's reply comes once the drawing is in, the window
// answers another connection meanwhile, and the picture shows the drawing's
// layers in their colours (a layer table read as all off draws nothing); the
// 2018 file stores its layer colours as files from 2004 on do, and the
// states file its layers' states as files from R2000 on do: NOTES (green)
// off, FILL (grey) frozen and so not drawn, DIMS (yellow) locked and AXES
// (blue) frozen only in new viewports, both drawn.
TEST(Window, DwgFileOpensInItsLayerColours) {
  const char* corpus = std::getenv("KAVREL_CORPUS_DIR");
  if (corpus == nullptr || *corpus == '\0') GTEST_SKIP() << "KAVREL_CORPUS_DIR is not set (tools/test sets it)";
  const struct {
    const char* name;
    bool notes_and_fill;  // NOTES and FILL drawn
  } files[] = {{"mixed_r2000", true}, {"mixed_r2018", true}, {"mixed_states_r2018", false}};
  for (const auto& [name, notes_and_fill] : files) {
    SCOPED_TRACE(name);
    const fs::path dwg = fs::path(corpus) / "dwg" / (std::string(name) + ".dwg");
    ASSERT_TRUE(fs::is_regular_file(dwg)) << dwg;
    const fs::path dir = fresh_dir(std::string("dwg-") + name);
    Child run = start(dir, {"--control", "0"},
                      {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"},
                       {"KAVREL_VSYNC", " OFF "}});
    const std::uint16_t port = bound_port(run.out, run.pid);
    ASSERT_NE(port, 0) << slurp(run.out);
    Client client(port);
    ASSERT_TRUE(client.connected());
    // While the first connection waits for its open, a second one is answered.
    std::string side_reply;
    std::thread side([&] {
      Client other(port);
      side_reply = other.call(R"({"id": 2, "method": "cmdline.state"})");
    });
    const std::string opened = client.call(R"({"id": 1, "method": "app.open", "params": {"path": ")" + dwg.string() +
                                           R"("}})");
    side.join();
    ASSERT_NE(opened.find(R"("ok":true)"), std::string::npos)
        << opened << " (is the DWG converter installed? tools/setup installs it)";
    EXPECT_NE(opened.find(R"("entities":30)"), std::string::npos) << opened;
    EXPECT_NE(opened.find(R"("warnings":[])"), std::string::npos) << opened;
    EXPECT_NE(side_reply.find(R"("ok":true)"), std::string::npos) << side_reply;

    const fs::path shot = dir / (std::string(name) + ".png");
    const std::string reply = client.call(R"({"id": 3, "method": "ui.screenshot", "params": {"path": ")" +
                                          shot.string() + R"("}})");
    ASSERT_NE(reply.find(R"("ok":true)"), std::string::npos) << reply;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << reply;
    // The walls are red, the axes blue, the notes green and the dimensions
    // yellow: each layer's colour is on the canvas.
    long red = 0, blue = 0, green = 0, yellow = 0, grey = 0;
    for (int y = h / 6; y < h * 9 / 10; ++y) {
      for (int x = 0; x < w * 3 / 4; ++x) {
        const unsigned char* p = px + 3 * (y * w + x);
        if (p[0] > 200 && p[1] < 80 && p[2] < 80) ++red;
        if (p[0] < 80 && p[1] < 80 && p[2] > 200) ++blue;
        if (p[0] < 80 && p[1] > 200 && p[2] < 80) ++green;
        if (p[0] > 200 && p[1] > 200 && p[2] < 80) ++yellow;
        // Colour 8 (128, 128, 128), the solid hatch's.
        if (p[0] >= 120 && p[0] <= 136 && p[1] >= 120 && p[1] <= 136 && p[2] >= 120 && p[2] <= 136) ++grey;
      }
    }
    stbi_image_free(px);
    EXPECT_GT(red, 100) << shot;
    EXPECT_GT(blue, 50) << shot;
    EXPECT_GT(yellow, 20) << shot;
    if (notes_and_fill) {
      EXPECT_GT(green, 50) << shot;
      EXPECT_GT(grey, 500) << shot;
    } else {
      EXPECT_EQ(green, 0) << shot;
      EXPECT_LT(grey, 100) << shot;
    }
    std::printf("%s: red %ld blue %ld green %ld yellow %ld grey %ld\n", name, red, blue, green, yellow, grey);
    const char* keep = std::getenv("KAVREL_E2E_KEEP");
    if (keep != nullptr && *keep != '\0') {
      fs::copy_file(shot, fs::path(keep) / shot.filename(), fs::copy_options::overwrite_existing);
    }

    EXPECT_EQ(client.call(R"({"id": 4, "method": "app.quit", "params": {"discard": true}})"),
              R"({"id":4,"ok":true,"result":null})");
    EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
    fs::remove_all(dir);
  }
}

// A conversion that takes its time: the status bar shows it with a Cancel,
// and a click on Cancel ends it at once: the open's reply says so, the
// converter's processes are gone and its temporary folder with them. A
// stand-in `node` first on PATH plays the slow converter.
TEST(Window, SlowDwgConversionShowsProgressAndCancels) {
  const char* corpus = std::getenv("KAVREL_CORPUS_DIR");
  if (corpus == nullptr || *corpus == '\0') GTEST_SKIP() << "KAVREL_CORPUS_DIR is not set (tools/test sets it)";
  const fs::path dwg = fs::path(corpus) / "dwg" / "mixed_r2000.dwg";
  const fs::path dir = fresh_dir("dwg-cancel");
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "tmp");
  {
    std::ofstream node(dir / "bin" / "node");
    node << "#!/bin/sh\nsleep 60 &\necho $! > " << (dir / "sleeper.pid").string() << "\nwait\n";
  }
  fs::permissions(dir / "bin" / "node", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  Child run = start(dir, {"--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"},
                     {"KAVREL_VSYNC", " OFF "}, {"TMPDIR", (dir / "tmp").string()},
                     {"PATH", (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}});
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  std::string opened;
  std::thread opener([&] {
    Client waiting(port);
    opened = waiting.call(R"({"id": 1, "method": "app.open", "params": {"path": ")" + dwg.string() + R"("}})");
  });
  const JoinOnExit join_opener{opener, run.pid};
  Client client(port);
  std::optional<std::array<double, 4>> cancel;
  for (int i = 0; i < 100 && !cancel; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel = element_rect(client, "button", "Cancel");
  }
  ASSERT_TRUE(cancel) << "no Cancel in the status bar";
  const fs::path shot = dir / "converting.png";
  EXPECT_NE(client.call(R"({"id": 3, "method": "ui.screenshot", "params": {"path": ")" + shot.string() + R"("}})")
                .find(R"("ok":true)"),
            std::string::npos);
  const char* keep = std::getenv("KAVREL_E2E_KEEP");
  if (keep != nullptr && *keep != '\0') {
    fs::copy_file(shot, fs::path(keep) / "converting.png", fs::copy_options::overwrite_existing);
  }
  const auto at = [](double v) { return std::to_string(static_cast<int>(v)); };
  const std::string click = R"({"id": 4, "method": "ui.click", "params": {"x": )" + at((*cancel)[0] + (*cancel)[2] / 2) +
                            R"(, "y": )" + at((*cancel)[1] + (*cancel)[3] / 2) + "}}";
  const auto clicked = std::chrono::steady_clock::now();
  EXPECT_NE(client.call(click).find(R"("ok":true)"), std::string::npos);
  opener.join();
  EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(5));
  EXPECT_EQ(opened, R"({"error":"DWG: opening was cancelled","id":1,"ok":false})");
  int pid = 0;
  std::ifstream(dir / "sleeper.pid") >> pid;
  ASSERT_GT(pid, 0);
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, comm, state;
    gone = !(stat >> pid_text >> comm >> state) || state == "Z";
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone) << "the converter's process " << pid << " outlived the cancel";
  EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "a temporary file was left";
  EXPECT_EQ(client.call(R"({"id": 5, "method": "app.quit", "params": {"discard": true}})"),
            R"({"id":5,"ok":true,"result":null})");
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
  fs::remove_all(dir);
}

// Each word of the text one entry of the command line, as a space or Enter
// ends it; a trailing space gives one more, empty entry. The last reply.
std::string type_words(Client& client, const std::string& text) {
  std::string reply;
  std::size_t from = 0;
  for (;;) {
    const std::size_t space = text.find(' ', from);
    const std::string word = text.substr(from, space == std::string::npos ? std::string::npos : space - from);
    reply = client.call(R"({"method": "cmdline.input", "params": {"text": ")" + word + R"("}})");
    if (space == std::string::npos) return reply;
    from = space + 1;
  }
}

// Beside the sample, the objects the picking tests aim at: a block reference
// of one line (1100,0)-(1110,0), a text at (1200, 0), a dimension along
// y = 54, a hatch with ANSI31 lines 2.5 apart in a square.
void add_pick_targets(Client& client) {
  const auto command = [&client](const std::string& name, const std::string& params) {
    return client.call(R"({"method": "command", "params": {"command": ")" + name + R"(", "params": )" + params +
                       "}}");
  };
  EXPECT_NE(type_words(client, "line 1000,0 1010,0 ").find(R"("ok":true)"), std::string::npos);
  type_words(client, "-block PB 1000,0 L ");
  EXPECT_NE(command("insert", R"({"name": "PB", "at": [1100, 0]})").find(R"("ok":true)"), std::string::npos);
  EXPECT_NE(command("text", R"({"at": [1200, 0], "height": 1, "text": "Hello"})").find(R"("ok":true)"),
            std::string::npos);
  EXPECT_NE(type_words(client, "dimlinear 1200,50 1210,50 1205,54").find(R"("ok":true)"), std::string::npos);
  EXPECT_NE(command("rectang", R"({"p1": [1300, 0], "p2": [1320, 20]})").find(R"("ok":true)"), std::string::npos);
  const std::string hatched = command("hatch", R"({"points": [[1310, 5]], "pattern": "ANSI31", "scale": 20})");
  EXPECT_NE(hatched.find(R"("ok":true)"), std::string::npos) << hatched;
}

// Commands that pick one object take it where it is drawn, by points given
// on the canvas through the control channel: NCOPY on a block reference's line, TEXTEDIT inside a
// text, DIMEDIT and DIMTEDIT on a dimension made in this session, HATCHEDIT
// on a pattern line.
TEST(Window, CommandsPickWhatIsDrawn) {
  const fs::path dir = fresh_dir("pick");
  Child run = start(dir, {"--sample", "--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"},
                     {"KAVREL_VSYNC", " OFF "}});
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  Client client(port);
  ASSERT_TRUE(client.connected());
  const auto typed = [&client](const std::string& text) { return type_words(client, text); };
  // A point given on the canvas, in drawing units.
  const auto at = [&client](double x, double y) {
    char req[200];
    std::snprintf(req, sizeof req, R"({"method": "ui.pointer", "params": {"x": %.4f, "y": %.4f, "space": "world"}})",
                  x, y);
    return client.call(req);
  };
  const auto entities = [&client] {
    const std::string got = client.call(R"({"method": "ui.inspect"})");
    const std::size_t pos = got.find(R"("entities":)");
    return pos == std::string::npos ? -1L : std::stol(got.substr(pos + 11));
  };
  add_pick_targets(client);
  const long before = entities();

  // NCOPY: the reference on its line, then Enter twice copies in place.
  typed("ncopy");
  std::string reply = at(1105, 0);
  EXPECT_NE(reply.find(R"("ok":true)"), std::string::npos) << reply;
  std::string state = client.call(R"({"method": "cmdline.state"})");
  EXPECT_NE(state.find("Nested object: Line"), std::string::npos) << state;
  typed("");
  typed("");
  EXPECT_EQ(entities(), before + 1);

  // TEXTEDIT inside the text's box, away from its insertion point.
  typed("textedit");
  reply = at(1202, 0.5);
  EXPECT_NE(reply.find("<Hello>"), std::string::npos) << reply;
  client.call(R"({"method": "cmdline.key", "params": {"key": "esc"}})");

  // DIMEDIT on the dimension line, DIMTEDIT on an extension line.
  typed("dimedit N <>mm");
  at(1202, 54);
  reply = typed("");
  EXPECT_NE(reply.find("1 dimension(s) changed."), std::string::npos) << reply;
  typed("dimtedit");
  reply = at(1200, 52);
  EXPECT_NE(reply.find("Specify new location for dimension text"), std::string::npos) << reply;
  at(1205, 58);

  // HATCHEDIT on a pattern line (x - y a multiple of 2.5 times root 2),
  // nine units from the boundary.
  typed("hatchedit");
  reply = at(1311.0765, 10);
  EXPECT_NE(reply.find("Enter a hatch option"), std::string::npos) << reply;
  client.call(R"({"method": "cmdline.key", "params": {"key": "esc"}})");

  // Zoomed to the dimension (its text and line moved up to y = 58), a click
  // on an extension line takes it for DIMTEDIT once more.
  typed("zoom w 1195,45 1215,60");
  typed("dimtedit");
  reply = at(1210, 55);
  EXPECT_NE(reply.find("Specify new location for dimension text"), std::string::npos) << reply;
  const fs::path shot = dir / "pick.png";
  client.call(R"({"method": "ui.screenshot", "params": {"path": ")" + shot.string() + R"("}})");
  client.call(R"({"method": "cmdline.key", "params": {"key": "esc"}})");

  EXPECT_EQ(client.call(R"({"id": 7, "method": "app.quit", "params": {"discard": true}})"),
            R"({"id":7,"ok":true,"result":null})");
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
  if (std::getenv("KAVREL_E2E_KEEP") == nullptr) fs::remove_all(dir);
}

// The same picks by real clicks: each at the pixel where the object is
// drawn, worked out from the canvas rectangle and view the window reports.
TEST(Window, ClicksPickWhatIsDrawn) {
  const fs::path dir = fresh_dir("click");
  Child run = start(dir, {"--sample", "--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"},
                     {"KAVREL_VSYNC", " OFF "}});
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  Client client(port);
  ASSERT_TRUE(client.connected());
  const auto typed = [&client](const std::string& text) { return type_words(client, text); };
  const auto number = [](const kavrel::JsonValue* v) { return v ? v->as_f64().value_or(NAN) : NAN; };
  // A click where the drawing point is shown. The reply comes before the
  // click's frames: the command line is read until it has answered.
  const auto click = [&](double wx, double wy) {
    const std::string before = client.call(R"({"method": "cmdline.state"})");
    // A window on a busy machine may not have laid out its canvas for the
    // frame after the last command yet: ask again until it has.
    auto inspected = kavrel::parse_json("null");
    const kavrel::JsonArray* rect = nullptr;
    const kavrel::JsonValue* view = nullptr;
    const kavrel::JsonArray* centre = nullptr;
    for (int i = 0; i < 200; ++i) {
      inspected = kavrel::parse_json(client.call(R"({"method": "ui.inspect"})"));
      const kavrel::JsonValue* r = inspected ? inspected->find("result") : nullptr;
      rect = r && r->find("canvasRect") ? r->find("canvasRect")->if_array() : nullptr;
      view = r ? r->find("view") : nullptr;
      centre = view && view->find("center") ? view->find("center")->if_array() : nullptr;
      if (rect && rect->size() == 4 && centre && centre->size() == 2) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!rect || rect->size() != 4 || !centre || centre->size() != 2) return std::string("no view");
    const double s = number(&(*rect)[3]) / number(view->find("height"));
    const double x = number(&(*rect)[0]) + number(&(*rect)[2]) / 2 + (wx - number(&(*centre)[0])) * s;
    const double y = number(&(*rect)[1]) + number(&(*rect)[3]) / 2 - (wy - number(&(*centre)[1])) * s;
    char req[200];
    std::snprintf(req, sizeof req, R"({"method": "ui.click", "params": {"x": %.3f, "y": %.3f}})", x, y);
    if (client.call(req).find(R"("ok":true)") == std::string::npos) return std::string("refused");
    std::string state = before;
    for (int i = 0; i < 200 && state == before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      state = client.call(R"({"method": "cmdline.state"})");
    }
    return state;
  };
  const auto esc = [&client] { client.call(R"({"method": "cmdline.key", "params": {"key": "esc"}})"); };
  add_pick_targets(client);

  // NCOPY on the reference's line.
  typed("zoom w 1095,-5 1115,5");
  typed("ncopy");
  std::string state = click(1106, 0);
  EXPECT_NE(state.find("Nested object: Line"), std::string::npos) << state;
  esc();
  // TEXTEDIT inside the text's box, away from its insertion point.
  typed("zoom w 1198,-2 1206,3");
  typed("textedit");
  state = click(1202, 0.5);
  EXPECT_NE(state.find("<Hello>"), std::string::npos) << state;
  esc();
  // DIMEDIT on the dimension line, DIMTEDIT on an extension line, then the
  // text's new place by a click too.
  typed("zoom w 1198,48 1212,58");
  typed("dimedit N <>mm");
  state = click(1202, 54);
  EXPECT_NE(state.find("1 found"), std::string::npos) << state;
  EXPECT_NE(typed("").find("1 dimension(s) changed."), std::string::npos);
  typed("dimtedit");
  state = click(1200, 52);
  EXPECT_NE(state.find("Specify new location for dimension text"), std::string::npos) << state;
  state = click(1205, 56);
  EXPECT_NE(state.find(R"("prompt":"Command:")"), std::string::npos) << state;
  // HATCHEDIT on a pattern line (x - y a multiple of 2.5 times root 2), nine
  // units from the boundary, zoomed so the lines are far apart on screen.
  typed("zoom w 1306,5 1316,15");
  typed("hatchedit");
  state = click(1311.0765, 10);
  EXPECT_NE(state.find("Enter a hatch option"), std::string::npos) << state;
  const fs::path shot = dir / "click.png";
  client.call(R"({"method": "ui.screenshot", "params": {"path": ")" + shot.string() + R"("}})");
  esc();

  EXPECT_EQ(client.call(R"({"id": 7, "method": "app.quit", "params": {"discard": true}})"),
            R"({"id":7,"ok":true,"result":null})");
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
  if (std::getenv("KAVREL_E2E_KEEP") == nullptr) fs::remove_all(dir);
}

TEST(Window, DockAreaTakesADraggedTab) {
  const fs::path dir = fresh_dir("dock");
  Child run = start(dir, {"--sample", "--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"},
                     {"KAVREL_VSYNC", " OFF "}});
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  Client client(port);
  ASSERT_TRUE(client.connected());
  // The tabs the dock area drew, from the element list.
  const auto tab = [&client](const std::string& label) { return element_rect(client, "tab", label); };
  std::optional<std::array<double, 4>> layers, tools;
  for (int i = 0; i < 100 && !(layers && tools); ++i) {
    layers = tab("Layers");
    tools = tab("Tool Sets");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(layers && tools) << client.call(R"({"method": "ui.elements"})");
  // Layers dropped in the middle of the Tool Sets column joins its group.
  const double fx = (*layers)[0] + (*layers)[2] / 2, fy = (*layers)[1] + (*layers)[3] / 2;
  const double tx = (*tools)[0] + 110, ty = (*tools)[1] + 300;
  char drag[256];
  std::snprintf(drag, sizeof drag, R"({"method": "ui.drag", "params": {"x": %.1f, "y": %.1f, "to": [%.1f, %.1f]}})",
                fx, fy, tx, ty);
  EXPECT_NE(client.call(drag).find(R"("ok":true)"), std::string::npos);
  std::string docking;
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    docking = client.call(R"({"method": "command", "params": {"command": "ui.dock", "params": {"operation": "activate", "panel": "toolSets"}}})");
    if (docking.find(R"("panels":["toolSets","layers"])") != std::string::npos) break;
  }
  EXPECT_NE(docking.find(R"("panels":["toolSets","layers"])"), std::string::npos) << docking;
  EXPECT_EQ(client.call(R"({"id": 7, "method": "app.quit"})"), R"({"id":7,"ok":true,"result":null})");
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
  fs::remove_all(dir);
}

// A run killed while a drawing was unsaved leaves its autosave file behind;
// the next run offers it in the recovery window, Open brings the drawing
// back as an unsaved copy, and an orderly exit keeps its file for later.
TEST(Window, KilledRunsDrawingIsOfferedAndReopened) {
  const fs::path dir = fresh_dir("recovery");
  const fs::path cfg = dir / "cfg";
  const std::map<std::string, std::string> env{
      {"KAVREL_CONFIG_DIR", cfg.string()}, {"KAVREL_NO_FILE_DIALOG", "1"}, {"KAVREL_VSYNC", " OFF "}};
  Child first = start(dir, {"--sample", "--control", "0"}, env);
  std::uint16_t port = bound_port(first.out, first.pid);
  ASSERT_NE(port, 0) << slurp(first.out);
  const fs::path autosave = cfg / "autosave";
  const fs::path saved = dir / "bracket.dxf";
  {
    Client client(port);
    ASSERT_TRUE(client.connected());
    const std::string reply =
        client.call(R"({"id": 1, "method": "app.save", "params": {"path": ")" + saved.string() + R"("}})");
    ASSERT_NE(reply.find(R"("ok":true)"), std::string::npos) << reply;
  }
  // What the dead run's autosave looks like: its drawing under the run's
  // name, and no live lock.
  fs::create_directories(autosave);
  fs::permissions(autosave, fs::perms::owner_all);
  const fs::path orphan = autosave / ("Bracket_" + std::to_string(first.pid) + "-1a2b_1.sv$");
  fs::copy_file(saved, orphan);
  ASSERT_EQ(::kill(first.pid, SIGKILL), 0);
  EXPECT_EQ(wait_exit(first.pid, std::chrono::seconds(10)), 128 + SIGKILL);

  Child second = start(dir, {"--control", "0"}, env);
  port = bound_port(second.out, second.pid);
  ASSERT_NE(port, 0) << slurp(second.out);
  Client client(port);
  ASSERT_TRUE(client.connected());
  const auto button = [&client](const std::string& label) { return element_rect(client, "button", label); };
  // The window sizes itself over its first frames: its place is taken once
  // it has settled.
  std::optional<std::array<double, 4>> open, before;
  for (int i = 0; i < 100 && !(open && open == before); ++i) {
    before = open;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    open = button("Open");
  }
  ASSERT_TRUE(open) << client.call(R"({"method": "ui.elements"})");
  EXPECT_TRUE(button("Discard").has_value());
  EXPECT_TRUE(button("Later").has_value());
  const fs::path shot = dir / "recovery.png";
  const std::string shot_reply = client.call(R"({"id": 2, "method": "ui.screenshot", "params": {"path": ")" +
                                             shot.string() + R"("}})");
  EXPECT_NE(shot_reply.find(R"("ok":true)"), std::string::npos) << shot_reply;

  char click[160];
  std::snprintf(click, sizeof click, R"({"method": "ui.click", "params": {"x": %.1f, "y": %.1f}})",
                (*open)[0] + (*open)[2] / 2, (*open)[1] + (*open)[3] / 2);
  EXPECT_NE(client.call(click).find(R"("ok":true)"), std::string::npos);
  // The element list is the last drawn frame's: on a busy machine the
  // drawing can be open a frame before the dialog is seen gone.
  std::string inspected;
  bool dialog_gone = false;
  for (int i = 0; i < 100; ++i) {
    inspected = client.call(R"({"id": 3, "method": "ui.inspect"})");
    dialog_gone = !button("Open").has_value();
    if (inspected.find(R"("title":"Bracket")") != std::string::npos && dialog_gone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(inspected.find(R"("title":"Bracket")"), std::string::npos) << inspected;
  EXPECT_TRUE(dialog_gone);
  // The file now carries the running program's name, so no other run takes it.
  EXPECT_FALSE(fs::exists(orphan));
  const auto autosaves = [&autosave] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(autosave)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::string mine = "Bracket_" + std::to_string(second.pid) + "-";
  const std::vector<std::string> during = autosaves();
  EXPECT_TRUE(std::any_of(during.begin(), during.end(), [&](const std::string& n) { return n.starts_with(mine); }))
      << during.size();

  // The recovered copy is unsaved: quitting says so with "discard".
  EXPECT_EQ(client.call(R"({"id": 7, "method": "app.quit", "params": {"discard": true}})"),
            R"({"id":7,"ok":true,"result":null})");
  EXPECT_EQ(wait_exit(second.pid, std::chrono::seconds(30)), 0) << slurp(second.out);
  // Still unsaved at exit: its autosave stays for the next run, the lock goes.
  const std::vector<std::string> after = autosaves();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_TRUE(after[0].starts_with(mine) && after[0].ends_with(".sv$")) << after[0];
  EXPECT_NE(slurp(cfg / "settings.json").find("kavrel.autosave"), std::string::npos);
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

TEST(Window, VersionPrintsOneLineAndOpensNothing) {
  const fs::path dir = fresh_dir("version");
  Child run = start(dir, {"a.dxf", "-V"}, {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}});
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0);
  const std::string out = slurp(run.out);
  EXPECT_TRUE(out.starts_with("kavrel 0.5.0 (")) << out;
  EXPECT_EQ(out.size(), std::string("kavrel 0.5.0 ()\n").size() + 40) << out;
  EXPECT_FALSE(fs::exists(dir / "cfg"));  // no log file, no settings
  fs::remove_all(dir);
}

// Polls "ui.inspect" until `text` is (or, with `present` false, is not) in
// the reply; the last reply.
std::string inspect_until(Client& client, const std::string& text, bool present = true) {
  std::string reply;
  for (int i = 0; i < 100; ++i) {
    reply = client.call(R"({"method": "ui.inspect"})");
    if ((reply.find(text) != std::string::npos) == present) return reply;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return reply;
}

// The elements list (with the detail controls) once `text` is (or is not) in it.
std::string elements_until(Client& client, const std::string& text, bool present) {
  std::string reply;
  for (int i = 0; i < 100; ++i) {
    reply = client.call(R"({"method": "ui.elements", "params": {"all": true}})");
    if ((reply.find(text) != std::string::npos) == present) return reply;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return reply;
}

// Real key presses on the real window: Escape closes a dialog and an open
// menu; dialogs open inside the window; the inspection sees the canvas's
// cursor; the sample's first layout has a viewport to enter.
TEST(Window, EscapeClosesDialogsAndMenusAndLayoutsShowTheDrawing) {
  const fs::path dir = fresh_dir("escape");
  Child run = start(dir, {"--sample", "--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"}});
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  Client client(port);
  ASSERT_TRUE(client.connected());
  EXPECT_NE(inspect_until(client, R"("title":"Bracket")").find(R"("closePrompt":null)"), std::string::npos);

  for (const auto& [typed, name, title] : {std::tuple{"dsettings", "dsettings", "Drafting Settings"},
                                           std::tuple{"plot", "plot", "Plot"},
                                           std::tuple{"options", "options", "Options"}}) {
    (void)client.call(std::string(R"({"method": "cmdline.input", "params": {"text": ")") + typed + R"("}})");
    const std::string open = inspect_until(client, std::string(R"("dialog":")") + name + "\"");
    ASSERT_NE(open.find(std::string(R"("dialog":")") + name + "\""), std::string::npos) << open;
    // The picture is taken a few frames on, once the dialog has settled.
    const std::string shot = (dir / (std::string(name) + ".png")).string();
    EXPECT_NE(client.call(R"({"method": "ui.screenshot", "params": {"path": ")" + shot + R"("}})").find(R"("ok":true)"),
              std::string::npos);
    // Inside the 1280 by 800 window, below its own title bar.
    const std::string listed = elements_until(client, std::string(R"("label":")") + title + "\"", true);
    const std::string key = std::string(R"("label":")") + title + R"(","rect":[)";
    const std::size_t at = listed.find(key);
    ASSERT_NE(at, std::string::npos) << listed;
    double x = 0, y = 0, w = 0;
    ASSERT_EQ(std::sscanf(listed.c_str() + at + key.size(), "%lf,%lf,%lf", &x, &y, &w), 3);
    EXPECT_GE(x, 0) << title;
    EXPECT_GE(y, 28) << title;
    EXPECT_LE(x + w, 1280) << title;
    EXPECT_EQ(client.call(R"({"method": "ui.key", "params": {"key": "Escape"}})"), R"({"id":null,"ok":true,"result":null})");
    const std::string closed = inspect_until(client, R"("dialog":null)");
    EXPECT_NE(closed.find(R"("dialog":null)"), std::string::npos) << title << ": " << closed;
  }

  // An open menu-bar dropdown closes on Escape.
  const std::optional<std::array<double, 4>> file = element_rect(client, "button", "File");
  ASSERT_TRUE(file);
  char click[160];
  std::snprintf(click, sizeof click, R"({"method": "ui.click", "params": {"x": %.1f, "y": %.1f}})",
                (*file)[0] + (*file)[2] / 2, (*file)[1] + (*file)[3] / 2);
  (void)client.call(click);
  ASSERT_NE(elements_until(client, R"("label":"Open...")", true).find(R"("label":"Open...")"), std::string::npos);
  (void)client.call(R"({"method": "ui.key", "params": {"key": "Escape"}})");
  EXPECT_EQ(elements_until(client, R"("label":"Open...")", false).find(R"("label":"Open...")"), std::string::npos);

  // The pointer over the canvas: the inspection reports its cursor.
  (void)client.call(R"({"method": "ui.move", "params": {"x": 600, "y": 440}})");
  const std::string moved = inspect_until(client, R"("cursor":null)", false);
  EXPECT_NE(moved.find(R"("cursor":[)"), std::string::npos) << moved;

  // Layout1 shows the drawing through a viewport that MSPACE enters.
  (void)client.call(R"({"method": "command", "params": {"command": "layout.set", "params": {"name": "Layout1"}}})");
  const std::string entered = client.call(R"({"method": "cmdline.input", "params": {"text": "mspace"}})");
  EXPECT_EQ(entered.find("There are no active model space viewports"), std::string::npos) << entered;
  (void)client.call(R"({"method": "cmdline.input", "params": {"text": "pspace"}})");
  const std::string shot = (dir / "layout1.png").string();
  EXPECT_NE(client.call(R"({"method": "ui.screenshot", "params": {"path": ")" + shot + R"("}})").find(R"("ok":true)"),
            std::string::npos);
  EXPECT_EQ(client.call(R"({"id": 7, "method": "app.quit", "params": {"discard": true}})"),
            R"({"id":7,"ok":true,"result":null})");
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0);
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// Clicks the middle of the first drawn element with that role and label;
// false while it is not drawn.
bool click_element(Client& client, const std::string& role, const std::string& label) {
  std::optional<std::array<double, 4>> r;
  for (int i = 0; i < 60 && !r; ++i) {
    r = element_rect(client, role, label);
    if (!r) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!r) return false;
  char click[160];
  std::snprintf(click, sizeof click, R"({"method": "ui.click", "params": {"x": %.1f, "y": %.1f}})",
                (*r)[0] + (*r)[2] / 2, (*r)[1] + (*r)[3] / 2);
  return client.call(click).find(R"("ok":true)") != std::string::npos;
}

// The command line's prompt once it holds `text` (the last one seen).
std::string prompt_until(Client& client, const std::string& text) {
  std::string reply;
  for (int i = 0; i < 100; ++i) {
    reply = client.call(R"({"method": "cmdline.state"})");
    if (reply.find(text) != std::string::npos) return reply;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return reply;
}

// A frame draws again only what changed over the window's kept picture:
// after hovers, a selection, a typed name with its list and another theme,
// the picture is the one a whole frame (after a change of size) draws, the
// caret's blink aside.
TEST(Window, FramesOverTheKeptPictureShowWhatAWholeFrameShows) {
  const fs::path dir = fresh_dir("kept");
  Child run = start(dir, {"--sample", "--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"}});
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  Client client(port);
  ASSERT_TRUE(client.connected());
  (void)inspect_until(client, R"("title":"Bracket")");
  // Each request is answered in a frame; the hover settles over a few.
  const auto settle = [&] {
    for (int i = 0; i < 4; ++i) {
      (void)client.call(R"({"method": "ui.inspect"})");
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
  };
  for (const char* step : {R"({"method": "ui.move", "params": {"x": 300, "y": 790}})",
                           R"({"method": "ui.move", "params": {"x": 30, "y": 210}})",
                           R"({"method": "ui.move", "params": {"x": 1100, "y": 450}})",
                           R"({"method": "cmdline.script", "params": {"text": "SELECTALL\n"}})",
                           R"({"method": "cmdline.input", "params": {"text": "LIN"}})",
                           R"({"method": "ui.move", "params": {"x": 600, "y": 400}})",
                           R"({"method": "ui.move", "params": {"x": 420, "y": 790}})",
                           // Every list in other colours.
                           R"({"method": "ui.set", "params": {"theme": "light"}})",
                           R"({"method": "ui.move", "params": {"x": 300, "y": 790}})"}) {
    EXPECT_NE(client.call(step).find(R"("ok":true)"), std::string::npos) << step;
    settle();
  }
  const auto shoot = [&](const char* name) {
    const std::string path = (dir / name).string();
    EXPECT_NE(client.call(R"({"method": "ui.screenshot", "params": {"path": ")" + path + R"("}})").find(R"("ok":true)"),
              std::string::npos);
    settle();
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
    std::vector<unsigned char> out;
    if (px != nullptr) out.assign(px, px + static_cast<std::size_t>(w) * h * 3);
    stbi_image_free(px);
    return std::tuple{w, h, out};
  };
  const auto [kw, kh, kept] = shoot("kept.png");
  (void)client.call(R"({"method": "ui.resize", "params": {"width": 1281, "height": 800}})");
  settle();
  (void)client.call(R"({"method": "ui.resize", "params": {"width": 1280, "height": 800}})");
  settle();
  const auto [ww, wh, whole] = shoot("whole.png");
  ASSERT_EQ(kw, ww);
  ASSERT_EQ(kh, wh);
  ASSERT_EQ(kept.size(), whole.size());
  ASSERT_FALSE(kept.empty());
  int x0 = kw, y0 = kh, x1 = -1, y1 = -1;
  for (int y = 0; y < kh; ++y) {
    for (int x = 0; x < kw; ++x) {
      const std::size_t i = 3 * (static_cast<std::size_t>(y) * kw + x);
      if (kept[i] == whole[i] && kept[i + 1] == whole[i + 1] && kept[i + 2] == whole[i + 2]) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  // At most the caret: a bar a few pixels wide and one line high.
  if (x1 >= 0) {
    EXPECT_LE(x1 - x0, 3) << x0 << "," << y0 << " - " << x1 << "," << y1;
    EXPECT_LE(y1 - y0, 24) << x0 << "," << y0 << " - " << x1 << "," << y1;
  }
  (void)client.call(R"({"method": "app.quit", "params": {"discard": true}})");
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
  fs::remove_all(dir);
}

// As a user clicks and types at 1280 by 800: File > Open..., typed SAVEAS and
// SAVE of a new drawing reach the file dialog; the entries ending in "..."
// open their manager or ask on the command line; a FIFO is refused at once
// while the window keeps answering.
TEST(Window, MenuEntriesAndTypedNamesReachTheirDialogsAndAFifoIsRefused) {
  const fs::path dir = fresh_dir("routes");
  Child run = start(dir, {"--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"}});
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  Client client(port);
  ASSERT_TRUE(client.connected());
  const auto shot = [&](const std::string& name) { return screenshot(client, dir, name); };

  // File > Open... by the mouse, then typed SAVEAS and SAVE: each shows the
  // file dialog, none a parameter error.
  ASSERT_TRUE(click_element(client, "button", "File"));
  ASSERT_TRUE(click_element(client, "button", "Open..."));
  EXPECT_NE(elements_until(client, R"("label":"Open Drawing")", true).find(R"("label":"Open Drawing")"),
            std::string::npos);
  shot("file-open");
  ASSERT_TRUE(click_element(client, "button", "Cancel"));
  elements_until(client, R"("label":"Open Drawing")", false);
  for (const auto& [typed, title] : {std::pair{"SAVEAS", "Save Drawing As"}, std::pair{"SAVE", "Save Drawing As"},
                                     std::pair{"OPEN", "Open Drawing"}}) {
    const std::string reply =
        client.call(std::string(R"({"method": "cmdline.input", "params": {"text": ")") + typed + R"("}})");
    EXPECT_EQ(reply.find("invalid parameters"), std::string::npos) << reply;
    const std::string label = std::string(R"("label":")") + title + "\"";
    EXPECT_NE(elements_until(client, label, true).find(label), std::string::npos) << typed << ": " << reply;
    if (std::string_view(typed) == "SAVEAS") shot("typed-saveas");
    ASSERT_TRUE(click_element(client, "button", "Cancel")) << typed;
    elements_until(client, label, false);
  }

  // File > Export to PDF... asks for the PDF's path.
  ASSERT_TRUE(click_element(client, "button", "File"));
  ASSERT_TRUE(click_element(client, "button", "Export to PDF..."));
  EXPECT_NE(elements_until(client, R"("label":"Export to PDF")", true).find(R"("label":"Export to PDF")"),
            std::string::npos);
  shot("file-exportpdf");
  ASSERT_TRUE(click_element(client, "button", "Cancel"));
  elements_until(client, R"("label":"Export to PDF")", false);

  // Menu entries ending in "..." that ask on the command line.
  struct Asked {
    const char* menu;
    const char* entry;
    const char* prompt;
    const char* picture;
  };
  const Asked asked[] = {
      {"Format", "Dimension Style...", "Enter dimension style name or [?] <Standard>:", "format-dimstyle"},
      {"Dimension", "Dimension Style...", "Enter dimension style name or [?] <Standard>:", "dimension-dimstyle"},
      {"Format", "Color...", "Enter default object color:", "format-color"},
      {"Format", "Lineweight...", "Enter default lineweight:", "format-lineweight"},
      {"Format", "Multiline Style...", "Enter multiline style name or [?] <STANDARD>:", "format-mlstyle"},
      {"Format", "Plot Style...", "Enter plot style name or [?] <ByLayer>:", "format-plotstyle"},
      {"Edit", "Find...", "Enter text to find:", "edit-find"},
      {"Insert", "Data Link...", "Select a table:", "insert-datalink"},
  };
  for (const Asked& a : asked) {
    ASSERT_TRUE(click_element(client, "button", a.menu)) << a.menu;
    ASSERT_TRUE(click_element(client, "button", a.entry)) << a.entry;
    const std::string state = prompt_until(client, a.prompt);
    EXPECT_NE(state.find(a.prompt), std::string::npos) << a.menu << " > " << a.entry << ": " << state;
    if (*a.picture) shot(a.picture);
    (void)client.call(R"({"method": "ui.key", "params": {"key": "Escape"}})");
    prompt_until(client, R"("prompt":"Command:")");
  }
  // The dimension style asked for is made current; typed LAYERSTATE and
  // Format > Layer States Manager... open the layer manager.
  (void)client.call(R"({"method": "cmdline.input", "params": {"text": "dimstyle"}})");
  const std::string made = client.call(R"({"method": "cmdline.input", "params": {"text": "Plate"}})");
  EXPECT_EQ(made.find("invalid parameters"), std::string::npos) << made;
  const std::string var = client.call(R"({"method": "command", "params": {"command": "getvar", "params": {"name": "dimstyle"}}})");
  EXPECT_NE(var.find(R"("value":"Plate")"), std::string::npos) << var;
  (void)client.call(R"({"method": "cmdline.input", "params": {"text": "LAYERSTATE"}})");
  EXPECT_NE(inspect_until(client, R"("dialog":"layers")").find(R"("dialog":"layers")"), std::string::npos);
  (void)client.call(R"({"method": "ui.key", "params": {"key": "Escape"}})");
  EXPECT_NE(inspect_until(client, R"("dialog":null)").find(R"("dialog":null)"), std::string::npos);
  ASSERT_TRUE(click_element(client, "button", "Format"));
  ASSERT_TRUE(click_element(client, "button", "Layer States Manager..."));
  EXPECT_NE(inspect_until(client, R"("dialog":"layers")").find(R"("dialog":"layers")"), std::string::npos);
  shot("layer-states");
  (void)client.call(R"({"method": "ui.key", "params": {"key": "Escape"}})");

  // A FIFO is refused at once; nothing ever writes to it.
  const fs::path fifo = dir / "plan.dwg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto asked_at = std::chrono::steady_clock::now();
  const std::string refused =
      client.call(R"({"id": 9, "method": "app.open", "params": {"path": ")" + fifo.string() + R"("}})");
  EXPECT_LT(std::chrono::steady_clock::now() - asked_at, std::chrono::seconds(5));
  EXPECT_NE(refused.find("not a regular file"), std::string::npos) << refused;
  EXPECT_NE(client.call(R"({"method": "cmdline.state"})").find(R"("ok":true)"), std::string::npos);
  shot("fifo-refused");

  EXPECT_EQ(client.call(R"({"id": 7, "method": "app.quit", "params": {"discard": true}})"),
            R"({"id":7,"ok":true,"result":null})");
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

TEST(Window, HelpPrintsUsageAndAnUnknownOptionIsAnError) {
  const fs::path dir = fresh_dir("help");
  Child help = start(dir, {"--help"}, {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}});
  EXPECT_EQ(wait_exit(help.pid, std::chrono::seconds(30)), 0);
  const std::string usage = slurp(help.out);
  EXPECT_TRUE(usage.starts_with("Usage: kavrel ")) << usage;
  EXPECT_NE(usage.find("--control PORT"), std::string::npos) << usage;
  Child bad = start(dir, {"--bogus"}, {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}});
  EXPECT_EQ(wait_exit(bad.pid, std::chrono::seconds(30)), 2);
  EXPECT_NE(slurp(bad.out).find("unknown option \"--bogus\""), std::string::npos) << slurp(bad.out);
  EXPECT_FALSE(fs::exists(dir / "cfg"));  // no window, no log file
  fs::remove_all(dir);
}

}  // namespace

// Constraint bars, a dimension label and the view cube on the real canvas.
TEST(Window, ConstraintOverlayAndViewCubeArePainted) {
  const fs::path dir = fresh_dir("parametric");
  const fs::path drawing = dir / "two_lines.dxf";
  std::ofstream(drawing) << "0\nSECTION\n2\nENTITIES\n"
                            "0\nLINE\n5\nA1\n8\n0\n10\n0\n20\n0\n11\n100\n21\n0\n"
                            "0\nLINE\n5\nA2\n8\n0\n10\n100\n20\n0\n11\n100\n21\n60\n"
                            "0\nENDSEC\n0\nEOF\n";
  Child run = start(dir, {drawing.string(), "--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"}});
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  const fs::path shot = dir / "shot.png";
  {
    Client client(port);
    for (const char* text : {R"(gchorizontal {\"h1\": \"A1\"})", R"(gcvertical {\"h1\": \"A2\"})",
                             R"(dcaligned {\"h1\": \"A1\", \"value\": 100})",
                             "zoom.extents {}"}) {
      const std::string reply = client.call(std::string(R"({"method": "cmdline.input", "params": {"text": ")") + text +
                                            R"("}})");
      EXPECT_NE(reply.find(R"("ok":true)"), std::string::npos) << text << ": " << reply;
    }
    const std::string reply =
        client.call(R"({"method": "ui.screenshot", "params": {"path": ")" + shot.string() + R"("}})");
    ASSERT_NE(reply.find(R"("ok":true)"), std::string::npos) << reply;
    (void)client.call(R"({"method": "app.quit", "params": {"discard": true}})");
  }
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr);
  const auto count = [&](int r, int g, int b, int tolerance) {
    long hits = 0;
    for (int i = 0; i < w * h; ++i) {
      const unsigned char* p = px + 3 * i;
      if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance) ++hits;
    }
    return hits;
  };
  const long label = count(0x9f, 0xb6, 0xd6, 10);   // dimension line, arrows and text
  const long bar = count(128, 134, 141, 8);          // #b9bec6 at 50 % transparency over the model background
  const long face = count(0x9a, 0x9e, 0xa4, 3);      // the view cube's TOP face
  stbi_image_free(px);
  EXPECT_GT(label, 60);
  EXPECT_GT(bar, 150);
  EXPECT_GT(face, 1000);
  fs::remove_all(dir);
}

// The frames drawn so far, as the inspection counts them; -1 without a reply.
double frames_drawn(Client& client) {
  auto v = kavrel::parse_json(client.call(R"({"method": "ui.inspect"})"));
  const kavrel::JsonValue* result = v ? v->find("result") : nullptr;
  const kavrel::JsonValue* perf = result ? result->find("perf") : nullptr;
  const kavrel::JsonValue* frames = perf ? perf->find("frames") : nullptr;
  return frames ? frames->as_f64().value_or(-1) : -1;
}

// An idle window draws nothing: once the carets stop blinking, three seconds
// with nothing changing (the pointer over the canvas, a command waiting for a
// point) bring no frame but the two each inspection costs (the one that
// answers it and the one after), and every request is still answered at once.
TEST(Window, IdleWindowDrawsNoFrames) {
  const fs::path dir = fresh_dir("idle");
  Child run = start(dir, {"--sample", "--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"}});
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  {
    Client client(port);
    const auto quiet_frames = [&client] {
      // The carets blink for five seconds after the last input.
      std::this_thread::sleep_for(std::chrono::milliseconds(5500));
      const double before = frames_drawn(client);
      std::this_thread::sleep_for(std::chrono::seconds(3));
      return frames_drawn(client) - before - 2;
    };
    EXPECT_EQ(quiet_frames(), 0) << "started";
    auto inspected = kavrel::parse_json(client.call(R"({"method": "ui.inspect"})"));
    const kavrel::JsonValue* result = inspected ? inspected->find("result") : nullptr;
    const kavrel::JsonValue* canvas = result ? result->find("canvasRect") : nullptr;
    const kavrel::JsonArray* xywh = canvas ? canvas->if_array() : nullptr;
    EXPECT_TRUE(xywh && xywh->size() == 4) << (inspected ? kavrel::to_json(*inspected) : "");
    const auto coord = [xywh](std::size_t i) { return xywh && xywh->size() == 4 ? (*xywh)[i].as_f64().value_or(0) : 400; };
    // The window at rest still shows the command line's caret: a bright
    // vertical line in the bar (centred, 24 high, 10 above the canvas's
    // bottom), lit for good once the blinking stopped.
    const fs::path shot = dir / "idle.png";
    EXPECT_NE(client.call(R"({"method": "ui.screenshot", "params": {"path": ")" + shot.string() + R"("}})")
                  .find(R"("ok":true)"),
              std::string::npos);
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    EXPECT_NE(px, nullptr);
    bool caret = false;
    const double bar_w = std::min(std::clamp(0.48 * coord(2), 360.0, 760.0), coord(2) - 8);
    const int bx0 = static_cast<int>(coord(0) + coord(2) / 2 - bar_w / 2);
    const int by1 = static_cast<int>(coord(1) + coord(3) - 10);
    for (int x = bx0 + 30; px && x < bx0 + static_cast<int>(bar_w) - 24 && x < w && !caret; ++x) {
      int lit = 0;
      for (int y = by1 - 24 + 5; y < by1 - 5 && y < h; ++y) {
        const unsigned char* p = px + 3 * (static_cast<std::size_t>(y) * w + x);
        if (p[0] > 180 && p[1] > 180 && p[2] > 180) ++lit;
      }
      caret = lit >= 12;
    }
    if (px) stbi_image_free(px);
    EXPECT_TRUE(caret) << shot;
    const double x = coord(0) + coord(2) / 2;
    const double y = coord(1) + coord(3) / 2;
    EXPECT_NE(client.call(R"({"method": "ui.move", "params": {"x": )" + std::to_string(x) + R"(, "y": )" +
                          std::to_string(y) + "}}")
                  .find(R"("ok":true)"),
              std::string::npos);
    EXPECT_EQ(quiet_frames(), 0) << "pointer over the canvas";
    EXPECT_NE(client.call(R"({"method": "ui.text", "params": {"text": "line"}})").find(R"("ok":true)"),
              std::string::npos);
    EXPECT_NE(client.call(R"({"method": "ui.key", "params": {"key": "Enter"}})").find(R"("ok":true)"),
              std::string::npos);
    EXPECT_EQ(quiet_frames(), 0) << "LINE waiting for a point";
    EXPECT_NE(inspect_until(client, "Specify first point").find("Specify first point"), std::string::npos);
  }
  ASSERT_EQ(::kill(run.pid, SIGTERM), 0);
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// Object snaps reach a dimension drawn in this session on its drawn lines:
// with LINE asking for a point, the pointer beside the dimension's first
// extension line shows its ends (0.1 past the dimension line at y = 54 under
// the sample's style), the dimension line's end, their intersection and the
// nearest point on it.
TEST(Window, SnapsReachADimensionDrawnInThisSession) {
  const fs::path dir = fresh_dir("dimsnap");
  Child run = start(dir, {"--sample", "--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"},
                     {"KAVREL_VSYNC", " OFF "}});
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  Client client(port);
  ASSERT_TRUE(client.connected());
  const auto number = [](const kavrel::JsonValue* v) { return v ? v->as_f64().value_or(NAN) : NAN; };
  // The pointer moved to where the drawing point is shown.
  const auto move_to = [&](double wx, double wy) {
    const auto inspected = kavrel::parse_json(client.call(R"({"method": "ui.inspect"})"));
    const kavrel::JsonValue* r = inspected ? inspected->find("result") : nullptr;
    const kavrel::JsonArray* rect = r && r->find("canvasRect") ? r->find("canvasRect")->if_array() : nullptr;
    const kavrel::JsonValue* view = r ? r->find("view") : nullptr;
    const kavrel::JsonArray* centre = view && view->find("center") ? view->find("center")->if_array() : nullptr;
    if (!rect || rect->size() != 4 || !centre || centre->size() != 2) return std::string("no view");
    const double s = number(&(*rect)[3]) / number(view->find("height"));
    const double x = number(&(*rect)[0]) + number(&(*rect)[2]) / 2 + (wx - number(&(*centre)[0])) * s;
    const double y = number(&(*rect)[1]) + number(&(*rect)[3]) / 2 - (wy - number(&(*centre)[1])) * s;
    char req[200];
    std::snprintf(req, sizeof req, R"({"method": "ui.move", "params": {"x": %.3f, "y": %.3f}})", x, y);
    return client.call(req);
  };
  // The snap the canvas finds there, as "mode x y" (empty: none); the
  // pointer is first moved where nothing snaps, so the snap seen is new.
  // A move that did not show within the wait is sent again: on a loaded
  // machine the server's own pointer event (the window entered late) can
  // land after it and put the pointer elsewhere.
  const auto snap_at = [&](double wx, double wy) {
    std::string reply;
    for (int attempt = 0; attempt < 3; ++attempt) {
      move_to(1197, 46);
      if (inspect_until(client, R"("snap":null)").find(R"("snap":null)") == std::string::npos) continue;
      move_to(wx, wy);
      reply = inspect_until(client, R"("snap":{)");
      if (reply.find(R"("snap":{)") != std::string::npos) break;
    }
    const auto v = kavrel::parse_json(reply);
    const kavrel::JsonValue* res = v ? v->find("result") : nullptr;
    const kavrel::JsonValue* snap = res ? res->find("snap") : nullptr;
    const kavrel::JsonValue* mode = snap ? snap->find("mode") : nullptr;
    const kavrel::JsonArray* point = snap && snap->find("point") ? snap->find("point")->if_array() : nullptr;
    if (!mode || !point || point->size() != 2) return std::string();
    char text[200];
    std::snprintf(text, sizeof text, "%s %.4f %.4f", mode->if_string() ? mode->if_string()->c_str() : "?",
                  number(&(*point)[0]), number(&(*point)[1]));
    return std::string(text);
  };
  EXPECT_NE(type_words(client, "dimlinear 1200,50 1210,50 1205,54").find(R"("ok":true)"), std::string::npos);
  type_words(client, "zoom w 1195,45 1215,60");
  type_words(client, "line");
  // The extension line's far end, the dimension line's end.
  EXPECT_EQ(snap_at(1200.05, 54.14), "Endpoint 1200.0000 54.1000");
  EXPECT_EQ(snap_at(1200.05, 53.97), "Endpoint 1200.0000 54.0000");
  // With only Intersection and Nearest on: where the two lines cross, and a
  // point along the extension line.
  client.call(R"({"method": "cmdline.key", "params": {"key": "esc"}})");
  const std::string set = type_words(client, "setvar osmode 544");
  EXPECT_NE(set.find(R"("ok":true)"), std::string::npos) << set;
  type_words(client, "line");
  EXPECT_EQ(snap_at(1200.05, 53.97), "Intersection 1200.0000 54.0000");
  EXPECT_EQ(snap_at(1200.05, 52), "Nearest 1200.0000 52.0000");
  const fs::path shot = dir / "dimsnap.png";
  client.call(R"({"method": "ui.screenshot", "params": {"path": ")" + shot.string() + R"("}})");
  client.call(R"({"method": "cmdline.key", "params": {"key": "esc"}})");
  EXPECT_EQ(client.call(R"({"id": 7, "method": "app.quit", "params": {"discard": true}})"),
            R"({"id":7,"ok":true,"result":null})");
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
  if (std::getenv("KAVREL_E2E_KEEP") == nullptr) fs::remove_all(dir);
}

// The Text Editor of MTEXT opens over the middle of the canvas, not at the
// window's top-left over the menu bar.
TEST(Window, TextEditorOpensOverTheCanvas) {
  const fs::path dir = fresh_dir("mtext");
  Child run = start(dir, {"--sample", "--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"}});
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  Client client(port);
  ASSERT_TRUE(client.connected());
  type_words(client, "mtext 1,1 5,3");
  // Window titles are listed with the detail controls.
  const auto parsed = kavrel::parse_json(elements_until(client, R"("label":"Text Editor")", true));
  const kavrel::JsonValue* list = parsed ? parsed->find("result") : nullptr;
  std::optional<std::array<double, 4>> editor;
  for (const kavrel::JsonValue& e : list && list->if_array() ? *list->if_array() : kavrel::JsonArray{}) {
    const kavrel::JsonValue* label = e.find("label");
    const kavrel::JsonValue* rect = e.find("rect");
    if (!label || !label->if_string() || *label->if_string() != "Text Editor" || !rect || !rect->if_array()) continue;
    if (rect->if_array()->size() != 4) continue;
    editor.emplace();
    for (std::size_t i = 0; i < 4; ++i) (*editor)[i] = (*rect->if_array())[i].as_f64().value_or(0);
  }
  ASSERT_TRUE(editor);
  const auto inspected = kavrel::parse_json(client.call(R"({"method": "ui.inspect"})"));
  const kavrel::JsonValue* r = inspected ? inspected->find("result") : nullptr;
  const kavrel::JsonArray* canvas = r && r->find("canvasRect") ? r->find("canvasRect")->if_array() : nullptr;
  ASSERT_TRUE(canvas && canvas->size() == 4);
  const double cx = (*canvas)[0].as_f64().value_or(0), cy = (*canvas)[1].as_f64().value_or(0);
  const double cw = (*canvas)[2].as_f64().value_or(0);
  // Its title bar's rectangle: centred across the canvas, below its top.
  EXPECT_NEAR((*editor)[0] + (*editor)[2] / 2, cx + cw / 2, 1.0);
  EXPECT_GT((*editor)[1], cy);
  client.call(R"({"method": "cmdline.key", "params": {"key": "esc"}})");
  EXPECT_EQ(client.call(R"({"id": 7, "method": "app.quit", "params": {"discard": true}})"),
            R"({"id":7,"ok":true,"result":null})");
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// The routes a new user tried that ended in nothing, as a user meets them at
// 1280 by 800: each ends in its panel, prompt, window or line.
TEST(Window, RoutesEndInTheirPanelPromptOrLine) {
  const fs::path dir = fresh_dir("window-routes");
  Child run = start(dir, {"--sample", "--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"}});
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  Client client(port);
  ASSERT_TRUE(client.connected());
  ASSERT_NE(inspect_until(client, R"("title":"Bracket")").find(R"("title":"Bracket")"), std::string::npos);
  const auto shot = [&](const std::string& name) { return screenshot(client, dir, name); };
  const auto input = [&](const std::string& text) {
    return client.call(R"({"method": "cmdline.input", "params": {"text": )" + kavrel::to_json(kavrel::JsonValue(text)) +
                       "}}");
  };
  // Cancelled at once: a key still queued would reach the next step.
  const auto escape = [&] {
    (void)client.call(R"({"method": "cmdline.key", "params": {"key": "esc"}})");
    return prompt_until(client, R"("prompt":"Command:")");
  };
  const auto clear_history = [&] { (void)client.call(R"({"method": "command", "params": {"command": "ui.cmdline.clear"}})"); };
  const std::string hide_properties =
      R"({"method": "command", "params": {"command": "ui.dock", "params": {"operation": "close", "panel": "properties"}}})";

  // Typed PR and the canvas menu's Properties open the closed palette.
  ASSERT_NE(client.call(hide_properties).find(R"("ok":true)"), std::string::npos);
  EXPECT_NE(inspect_until(client, R"("hidden":[])", false).find(R"("hidden":[["properties")"), std::string::npos);
  EXPECT_NE(input("PR").find(R"("history":["Command: PROPERTIES"])"), std::string::npos);
  EXPECT_NE(inspect_until(client, R"("hidden":[])").find(R"("hidden":[])"), std::string::npos);
  shot("properties-typed");
  ASSERT_NE(client.call(hide_properties).find(R"("ok":true)"), std::string::npos);
  inspect_until(client, R"("hidden":[])", false);
  (void)input("selectall");
  ASSERT_TRUE(click_element(client, "button", "Modify"));
  {
    // The menu's entry, drawn after the tool bar's Properties button, once
    // it stays where it is (a menu is laid out unseen in its first frame).
    std::string last, seen;
    for (int i = 0; i < 100; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const auto reply = kavrel::parse_json(
          client.call(R"({"method": "ui.elements", "params": {"role": "button", "label": "Properties"}})"));
      const kavrel::JsonValue* result = reply ? reply->find("result") : nullptr;
      const kavrel::JsonArray* all = result ? result->if_array() : nullptr;
      const kavrel::JsonValue* rect = all && all->size() >= 2 ? all->back().find("rect") : nullptr;
      const std::string now = rect ? kavrel::to_json(*rect) : std::string();
      if (!now.empty() && now == last) {
        seen = now;
        break;
      }
      last = now;
    }
    const auto rect = kavrel::parse_json(seen);
    ASSERT_TRUE(rect && rect->if_array() && rect->if_array()->size() == 4) << seen;
    const kavrel::JsonArray& r = *rect->if_array();
    char click[160];
    std::snprintf(click, sizeof click, R"({"method": "ui.click", "params": {"x": %.1f, "y": %.1f}})",
                  r[0].as_f64().value_or(0) + r[2].as_f64().value_or(0) / 2,
                  r[1].as_f64().value_or(0) + r[3].as_f64().value_or(0) / 2);
    ASSERT_NE(client.call(click).find(R"("ok":true)"), std::string::npos);
  }
  EXPECT_NE(inspect_until(client, R"("hidden":[])").find(R"("hidden":[])"), std::string::npos);

  // Its right-click menu over a row of the palette, then Hide Palette.
  std::optional<std::array<double, 4>> value;
  for (int i = 0; i < 60 && !value; ++i) {
    value = element_rect(client, "button", "ByLayer");
    if (!value) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(value);
  char right[160];
  std::snprintf(right, sizeof right, R"({"method": "ui.click", "params": {"x": %.1f, "y": %.1f, "button": "right"}})",
                (*value)[0] - 40, (*value)[1] + (*value)[3] / 2);
  ASSERT_NE(client.call(right).find(R"("ok":true)"), std::string::npos);
  EXPECT_NE(elements_until(client, R"("label":"Hide Palette")", true).find(R"("label":"Quick Select...")"),
            std::string::npos);
  shot("properties-menu");
  ASSERT_TRUE(click_element(client, "button", "Hide Palette"));
  EXPECT_NE(inspect_until(client, R"("hidden":[])", false).find(R"("hidden":[["properties")"), std::string::npos);
  (void)client.call(R"({"method": "command", "params": {"command": "ai_deselect", "params": {}}})");

  // View > Zoom > Object with nothing selected asks for the objects.
  ASSERT_TRUE(click_element(client, "button", "View"));
  ASSERT_TRUE(click_element(client, "button", "Zoom"));
  ASSERT_TRUE(click_element(client, "button", "Object"));
  EXPECT_NE(prompt_until(client, R"("prompt":"ZOOM.OBJECT Select objects:")").find(R"("prompt":"ZOOM.OBJECT Select objects:")"),
            std::string::npos);
  shot("zoom-object");
  escape();

  // A dotted id echoes itself; 'tk at a point prompt opens tracking.
  clear_history();
  EXPECT_NE(input("arc.sce").find(R"("history":["Command: ARC.SCE"])"), std::string::npos);
  escape();
  (void)input("line");
  const std::string tracking = input("'tk");
  EXPECT_NE(tracking.find(R"("prompt":"LINE First tracking point:")"), std::string::npos) << tracking;
  EXPECT_EQ(tracking.find("unknown command"), std::string::npos) << tracking;
  escape();

  // Typed open of a folder: the command's echo, then the framed refusal.
  clear_history();
  const std::string refused = input("open {\"path\": " + kavrel::to_json(kavrel::JsonValue(dir.string())) + "}");
  EXPECT_NE(refused.find(R"("history":["Command: OPEN","invalid parameters for `open`: )" + dir.string() +
                         R"(: not a regular file; only drawing files can be opened"])"),
            std::string::npos)
      << refused;

  // The Layers panel: Match Layer with a selection asks for the layer;
  // Previous Layer says its refusal alone.
  (void)input("selectall");
  ASSERT_TRUE(click_element(client, "button", "Match Layer"));
  const std::string matching = prompt_until(client, "Enter target layer name");
  EXPECT_NE(matching.find("Enter target layer name"), std::string::npos) << matching;
  shot("match-layer");
  escape();
  clear_history();
  ASSERT_TRUE(click_element(client, "button", "Previous Layer"));
  EXPECT_NE(prompt_until(client, "No previous layer state.").find(R"("history":["No previous layer state."])"),
            std::string::npos);

  // File > Drawing Utilities > Drawing Recovery Manager... with nothing to
  // recover says so.
  clear_history();
  ASSERT_TRUE(click_element(client, "button", "File"));
  ASSERT_TRUE(click_element(client, "button", "Drawing Utilities"));
  ASSERT_TRUE(click_element(client, "button", "Drawing Recovery Manager..."));
  EXPECT_NE(prompt_until(client, "There are no autosaved drawings to recover.")
                .find(R"("history":["Command: DRAWINGRECOVERY","There are no autosaved drawings to recover."])"),
            std::string::npos);
  shot("recovery-manager");

  // A layout whose page setup displays plot styles shows its table: with
  // monochrome.ctb the red circle drawn on it is black.
  const auto command = [&](const std::string& name, const std::string& params) {
    return client.call(R"({"method": "command", "params": {"command": ")" + name + R"(", "params": )" + params + "}}");
  };
  const auto red_pixels = [&](const std::string& name) {
    shot(name);
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load((dir / (name + ".png")).c_str(), &w, &h, &n, 3);
    EXPECT_NE(px, nullptr) << name;
    if (px == nullptr) return -1L;
    long red = 0;
    for (int i = 0; i < w * h; ++i) {
      const unsigned char* p = px + 3 * i;
      if (p[0] > 180 && p[1] < 80 && p[2] < 80) ++red;
    }
    stbi_image_free(px);
    return red;
  };
  EXPECT_NE(command("layout.set", R"({"name": "Layout1"})").find(R"("ok":true)"), std::string::npos);
  EXPECT_NE(command("setvar", R"({"name": "CECOLOR", "value": "1"})").find(R"("ok":true)"), std::string::npos);
  EXPECT_NE(command("circle", R"({"center": [3, 3], "radius": 1.5})").find(R"("ok":true)"), std::string::npos);
  EXPECT_NE(command("pagesetup", R"({"layout": "Layout1", "plotStyleTable": "monochrome.ctb"})").find(R"("ok":true)"),
            std::string::npos);
  long before = 0;
  for (int i = 0; i < 40 && before <= 300; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    before = red_pixels("plot-styles-off");
  }
  EXPECT_GT(before, 300);
  EXPECT_NE(command("pagesetup", R"({"layout": "Layout1", "displayPlotStyles": true})").find(R"("ok":true)"),
            std::string::npos);
  long after = before;
  for (int i = 0; i < 40 && after > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    after = red_pixels("plot-styles-on");
  }
  EXPECT_EQ(after, 0) << before;

  EXPECT_EQ(client.call(R"({"id": 7, "method": "app.quit", "params": {"discard": true}})"),
            R"({"id":7,"ok":true,"result":null})");
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// The rectangle of the last (or first) drawn element with that role and
// label (a dialog's button comes after the toolbar's namesake) once it is
// visible and has kept its place over three looks (a window is placed over
// its first frames).
enum class Which { First, Last };
std::optional<std::array<double, 4>> settled_rect(Client& client, const std::string& role, const std::string& label,
                                                  Which which = Which::Last) {
  std::optional<std::array<double, 4>> last;
  int same = 0;
  for (int i = 0; i < 100; ++i) {
    const std::string reply = client.call(R"({"method": "ui.elements", "params": {"all": true, "role": ")" + role +
                                          R"(", "label": )" + kavrel::to_json(kavrel::JsonValue(label)) + "}}");
    auto v = kavrel::parse_json(reply);
    const kavrel::JsonValue* result = v ? v->find("result") : nullptr;
    const kavrel::JsonArray* list = result ? result->if_array() : nullptr;
    std::optional<std::array<double, 4>> now;
    if (list && !list->empty()) {
      const kavrel::JsonValue& e = which == Which::Last ? list->back() : list->front();
      const kavrel::JsonValue* rect = e.find("rect");
      const kavrel::JsonValue* visible = e.find("visible");
      const kavrel::JsonArray* xywh = rect ? rect->if_array() : nullptr;
      if (xywh && xywh->size() == 4 && visible && visible->as_bool() == true) {
        std::array<double, 4> r{};
        for (std::size_t k = 0; k < 4; ++k) r[k] = (*xywh)[k].as_f64().value_or(0);
        now = r;
      }
    }
    same = now && last && *now == *last ? same + 1 : 0;
    last = now;
    if (same >= 2) return last;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return std::nullopt;
}

bool click_settled(Client& client, const std::string& role, const std::string& label, Which which = Which::Last) {
  const std::optional<std::array<double, 4>> r = settled_rect(client, role, label, which);
  if (!r) return false;
  char click[160];
  std::snprintf(click, sizeof click, R"({"method": "ui.click", "params": {"x": %.1f, "y": %.1f}})",
                (*r)[0] + (*r)[2] / 2, (*r)[1] + (*r)[3] / 2);
  return client.call(click).find(R"("ok":true)") != std::string::npos;
}

// Whether a window of that title is drawn now, polled until it is (or, with
// `shown` false, is not).
bool window_shown(Client& client, const std::string& title, bool shown) {
  bool now = !shown;
  for (int i = 0; i < 100 && now != shown; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const std::string reply = client.call(R"({"method": "ui.elements", "params": {"all": true, "role": "window", "label": )" +
                                          kavrel::to_json(kavrel::JsonValue(title)) + "}}");
    now = reply.find(R"("role":"window")") != std::string::npos;
  }
  return now;
}

// The Plot dialog's OK hands over to the in-window save window in order: the
// save window comes up on top with the keys (typed text reaches its field,
// its Save is not covered) while Plot waits unseen; Save plots; Cancel or
// Escape there brings Plot back and plots nothing; Cancel on Plot then
// closes it, and nothing is plotted after it.
TEST(Window, PlotOkHandsOverToItsSaveWindow) {
  const fs::path dir = fresh_dir("plot-save");
  Child run = start(dir, {"--sample", "--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"}});
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  Client client(port);
  ASSERT_TRUE(client.connected());
  ASSERT_NE(inspect_until(client, R"("title":"Bracket")").find(R"("title":"Bracket")"), std::string::npos);
  const auto shot = [&](const std::string& name) { return screenshot(client, dir, name); };
  // PLOT typed, then its OK: the save window is drawn, Plot is not.
  const auto ok_on_plot = [&](const std::string& what) {
    (void)client.call(R"({"method": "cmdline.input", "params": {"text": "plot"}})");
    EXPECT_TRUE(window_shown(client, "Plot", true)) << what;
    EXPECT_TRUE(click_settled(client, "button", "OK")) << what;
    EXPECT_TRUE(window_shown(client, "Save Plot As PDF", true)) << what;
    EXPECT_FALSE(window_shown(client, "Plot", false)) << what << ": Plot waits under the save window";
    // The field has the keys.
    EXPECT_NE(inspect_until(client, R"("keyboardInput":true)").find(R"("keyboardInput":true)"), std::string::npos)
        << what;
  };
  const auto text = [&](const std::string& typed) {
    return client.call(R"({"method": "ui.text", "params": {"text": )" + kavrel::to_json(kavrel::JsonValue(typed)) +
                       "}}");
  };
  const auto history = [&] { return client.call(R"({"method": "cmdline.state"})"); };

  // OK, a typed path, Save: the sheet is plotted to that file.
  const fs::path saved = dir / "saved.pdf";
  ok_on_plot("save");
  EXPECT_NE(text(saved.string()).find(R"("ok":true)"), std::string::npos);
  shot("plot-save-window");
  EXPECT_TRUE(click_settled(client, "button", "Save"));
  EXPECT_NE(prompt_until(client, "Plotted Model to " + saved.string()).find("Plotted Model to"), std::string::npos);
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_NE(inspect_until(client, R"("dialog":null)").find(R"("dialog":null)"), std::string::npos);
  EXPECT_EQ(history().find("A file dialog is already open"), std::string::npos);

  // OK, a typed path, Cancel there: Plot is back and nothing is plotted;
  // then Escape there does the same; then Plot's own Cancel closes it.
  const fs::path cancelled = dir / "cancelled.pdf";
  for (const char* how : {"Cancel", "Escape"}) {
    ok_on_plot(how);
    (void)text(cancelled.string());
    if (std::string_view(how) == "Cancel") {
      EXPECT_TRUE(click_settled(client, "button", "Cancel"));
    } else {
      (void)client.call(R"({"method": "ui.key", "params": {"key": "Escape"}})");
    }
    EXPECT_FALSE(window_shown(client, "Save Plot As PDF", false)) << how;
    EXPECT_TRUE(window_shown(client, "Plot", true)) << how << ": Plot is back";
    if (std::string_view(how) == "Cancel") shot("plot-back-after-cancel");
    EXPECT_TRUE(click_settled(client, "button", "Cancel")) << how;
    EXPECT_NE(inspect_until(client, R"("dialog":null)").find(R"("dialog":null)"), std::string::npos) << how;
  }
  // A few frames on, still nothing was written.
  (void)inspect_until(client, "no such text");
  EXPECT_FALSE(fs::exists(cancelled));
  EXPECT_EQ(history().find("A file dialog is already open"), std::string::npos);

  EXPECT_EQ(client.call(R"({"id": 7, "method": "app.quit", "params": {"discard": true}})"),
            R"({"id":7,"ok":true,"result":null})");
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// Items met in the real window on a new drawing: a point modifier typed at a
// hot grip takes the typed points; a hovered object that is selected keeps
// only its dashed selection highlight; "_layer" and "_qselect" open their
// windows; the layer list's Freeze icon shows a refusal as its message; the
// palette's menu opens over a value box; the parametric chips and bar cells
// are listed as elements; a hatch picked in a small circle keeps its link;
// EXPLODE puts the pieces in the current layout; a new paper is fitted.
TEST(Window, GripModifiersHighlightsNamesAndLayoutsBehaveInTheWindow) {
  const fs::path dir = fresh_dir("window-iv");
  Child run = start(dir, {"--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"}});
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  Client client(port);
  ASSERT_TRUE(client.connected());
  ASSERT_NE(inspect_until(client, R"("title":"Drawing1)").find(R"("title":"Drawing1)"), std::string::npos);
  const auto command = [&client](const std::string& name, const std::string& params) {
    return client.call(R"({"method": "command", "params": {"command": ")" + name + R"(", "params": )" + params + "}}");
  };
  // The first handle a reply names ("handle" or the first of "handles").
  const auto handle_of = [](const std::string& reply) {
    for (const std::string key : {R"("handle":")", R"("handles":[")"}) {
      const std::size_t at = reply.find(key);
      if (at == std::string::npos) continue;
      return reply.substr(at + key.size(), reply.find('"', at + key.size()) - at - key.size());
    }
    return std::string();
  };
  const auto input = [&](const std::string& text) {
    return client.call(R"({"method": "cmdline.input", "params": {"text": )" + kavrel::to_json(kavrel::JsonValue(text)) +
                       "}}");
  };
  const auto key = [&](const char* k) {
    return client.call(std::string(R"({"method": "ui.key", "params": {"key": ")") + k + R"("}})");
  };
  const auto text = [&](const std::string& typed) {
    return client.call(R"({"method": "ui.text", "params": {"text": )" + kavrel::to_json(kavrel::JsonValue(typed)) +
                       "}}");
  };
  const auto escape = [&] {
    (void)client.call(R"({"method": "cmdline.key", "params": {"key": "esc"}})");
    return prompt_until(client, R"("prompt":"Command:")");
  };
  const auto shot = [&](const std::string& name) { return screenshot(client, dir, name); };
  // The window point where a drawing point is shown, from the canvas
  // rectangle and view the window reports.
  const auto screen = [&](double wx, double wy) {
    for (int i = 0; i < 200; ++i) {
      auto v = kavrel::parse_json(client.call(R"({"method": "ui.inspect"})"));
      const kavrel::JsonValue* r = v ? v->find("result") : nullptr;
      const kavrel::JsonArray* rect = r && r->find("canvasRect") ? r->find("canvasRect")->if_array() : nullptr;
      const kavrel::JsonValue* view = r ? r->find("view") : nullptr;
      const kavrel::JsonArray* c = view && view->find("center") ? view->find("center")->if_array() : nullptr;
      if (rect && rect->size() == 4 && c && c->size() == 2 && view->find("height")) {
        const auto n = [](const kavrel::JsonValue& x) { return x.as_f64().value_or(NAN); };
        const double s = n((*rect)[3]) / n(*view->find("height"));
        return std::array<double, 2>{n((*rect)[0]) + n((*rect)[2]) / 2 + (wx - n((*c)[0])) * s,
                                     n((*rect)[1]) + n((*rect)[3]) / 2 - (wy - n((*c)[1])) * s};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return std::array<double, 2>{NAN, NAN};
  };
  const auto pointer = [&](const char* method, double wx, double wy, double dx = 0, double dy = 0) {
    const auto p = screen(wx, wy);
    char req[200];
    std::snprintf(req, sizeof req, R"({"method": "%s", "params": {"x": %.1f, "y": %.1f}})", method, p[0] + dx, p[1] + dy);
    return client.call(req);
  };
  const auto settle = [&] {
    for (int i = 0; i < 4; ++i) {
      (void)client.call(R"({"method": "ui.inspect"})");
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
  };

  const std::string line = handle_of(command("line", R"({"points": [[0, 0], [100, 0]]})"));
  ASSERT_FALSE(line.empty());
  input("zoom w -20,-40 120,40");
  settle();
  // [1] The hover highlight, solid, on the line alone; once the line is
  // selected, only its dashes under the pointer.
  const auto pixels_like = [&](const std::string& path, unsigned char r, unsigned char g, unsigned char b) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
    EXPECT_NE(px, nullptr) << path;
    if (px == nullptr) return -1L;
    long count = 0;
    for (int i = 0; i < w * h; ++i) {
      const unsigned char* p = px + 3 * i;
      if (std::abs(p[0] - r) <= 12 && std::abs(p[1] - g) <= 12 && std::abs(p[2] - b) <= 12) ++count;
    }
    stbi_image_free(px);
    return count;
  };
  pointer("ui.move", 40, 0);
  settle();
  const long hover_alone = pixels_like(shot("hover"), 0x9c, 0xc6, 0xff);
  EXPECT_GT(hover_alone, 200) << "the solid hover highlight along the line";
  pointer("ui.click", 40, 0);
  settle();
  EXPECT_NE(inspect_until(client, R"("selection":[")" + line).find(line), std::string::npos);
  const std::string both = shot("hover-selected");
  EXPECT_LT(pixels_like(both, 0x9c, 0xc6, 0xff), hover_alone / 10) << "no hover highlight over the selection";
  EXPECT_GT(pixels_like(both, 0x4a, 0x8f, 0xff), 100) << "the dashed selection highlight";

  // [2] The palette's menu over a value box of the selected line.
  std::optional<std::array<double, 4>> value = settled_rect(client, "button", "ByLayer");
  ASSERT_TRUE(value);
  char right[200];
  std::snprintf(right, sizeof right, R"({"method": "ui.click", "params": {"x": %.1f, "y": %.1f, "button": "right"}})",
                (*value)[0] + (*value)[2] / 2, (*value)[1] + (*value)[3] / 2);
  (void)client.call(right);
  EXPECT_NE(elements_until(client, R"("label":"Hide Palette")", true).find(R"("label":"Hide Palette")"),
            std::string::npos);
  shot("palette-menu-over-value");
  key("Escape");
  escape();

  // [3] The line picked; its end grip clicked; FROM typed: the prompt asks
  // its base point and typed values go to it, not to the grip.
  pointer("ui.click", 50, 0);
  EXPECT_NE(inspect_until(client, R"("selection":[")" + line).find(line), std::string::npos);
  pointer("ui.move", 100, 0, 30, -20);
  settle();
  pointer("ui.click", 100, 0);
  EXPECT_NE(prompt_until(client, "STRETCH").find("STRETCH"), std::string::npos);
  pointer("ui.move", 110, 15);
  settle();
  text("from");
  key("Enter");
  EXPECT_NE(prompt_until(client, "GRIP Base point:").find(R"(Base point:")"), std::string::npos);
  shot("grip-from");
  text("5");
  key("Enter");
  settle();
  const std::string after_five = client.call(R"({"method": "cmdline.state"})");
  EXPECT_NE(after_five.find(R"(Base point:")"), std::string::npos) << after_five;
  EXPECT_EQ(after_five.find("<Offset>"), std::string::npos) << after_five;
  for (const char* typed : {"10,10", "@5,0"}) {
    text(typed);
    key("Enter");
    settle();
  }
  const std::string listed = command("list", R"({"handles": [")" + line + R"("]})");
  EXPECT_NE(listed.find("to point, X=15.0000  Y=10.0000"), std::string::npos) << listed;
  escape();
  escape();

  // [4] Underscored names open the windows the bare names open.
  key("Escape");
  EXPECT_NE(inspect_until(client, R"("selection":[])").find(R"("selection":[])"), std::string::npos);
  for (const auto& [typed, dialog] : {std::pair{"_layer", "layers"}, std::pair{"_qselect", "qselect"},
                                      std::pair{"_units", "units"}}) {
    input(typed);
    const std::string open = inspect_until(client, std::string(R"("dialog":")") + dialog + "\"");
    EXPECT_NE(open.find(std::string(R"("dialog":")") + dialog + "\""), std::string::npos) << typed;
    EXPECT_NE(open.find(R"("selection":[])"), std::string::npos) << typed << ": nothing selected behind its back";
    key("Escape");
    EXPECT_NE(inspect_until(client, R"("dialog":null)").find(R"("dialog":null)"), std::string::npos) << typed;
  }

  // [5] The layer list's Freeze icon on the current layer: the refusal as
  // its message alone.
  ASSERT_TRUE(click_settled(client, "button", "Show Layer List"));
  ASSERT_TRUE(click_settled(client, "button", "Freeze/Thaw", Which::First));  // layer 0's row
  shot("layer-list-freeze");
  const std::string refused = prompt_until(client, "cannot freeze the current layer");
  EXPECT_NE(refused.find("cannot freeze the current layer"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("invalid parameters"), std::string::npos) << refused;

  // [6] The parametric overlay's chip and bar cell are listed elements.
  EXPECT_NE(command("gchorizontal", R"({"h1": ")" + line + R"("})").find(R"("ok":true)"), std::string::npos);
  EXPECT_NE(command("dcaligned", R"({"h1": ")" + line + R"(", "value": 100})").find(R"("ok":true)"), std::string::npos);
  EXPECT_NE(elements_until(client, R"("label":"d1=)", true).find(R"("label":"d1=)"), std::string::npos);
  EXPECT_NE(elements_until(client, R"("label":"Horizontal (constraint )", true).find("Horizontal (constraint "),
            std::string::npos);
  shot("parametric");

  // [7] A hatch picked inside a small circle keeps its link to it.
  const std::string small = handle_of(command("circle", R"({"center": [10, 30], "radius": 1})"));
  (void)command("circle", R"({"center": [30, 30], "radius": 5})");
  const std::string hatch = handle_of(command("hatch", R"({"points": [[10, 30]]})"));
  ASSERT_FALSE(hatch.empty());
  const std::string hatch_listed = command("list", R"({"handles": [")" + hatch + R"("]})");
  EXPECT_NE(hatch_listed.find(R"(associative\":true)"), std::string::npos) << hatch_listed;
  EXPECT_NE(hatch_listed.find(R"(sources\":[)" + std::to_string(std::stoull(small, nullptr, 16)) + "]"),
            std::string::npos)
      << hatch_listed;

  // [8] A model-space reference exploded from Layout1: the pieces there.
  EXPECT_NE(command("line", R"({"points": [[0, 50], [5, 50]]})").find(R"("ok":true)"), std::string::npos);
  type_words(client, "-block EB 0,50 L ");
  escape();
  const std::string ref = handle_of(command("insert", R"({"name": "EB", "at": [0, 60]})"));
  ASSERT_FALSE(ref.empty());
  EXPECT_NE(command("layout.set", R"({"name": "Layout1"})").find(R"("ok":true)"), std::string::npos);
  const std::string exploded = command("explode", R"({"handles": [")" + ref + R"("]})");
  const std::string piece = handle_of(exploded);
  ASSERT_FALSE(piece.empty()) << exploded;
  const std::string piece_listed = command("list", R"({"handles": [")" + piece + R"("]})");
  EXPECT_NE(piece_listed.find("Space: Paper space"), std::string::npos) << piece_listed;
  EXPECT_EQ(piece_listed.find("Model space"), std::string::npos) << piece_listed;

  // [9] A new paper for Layout1 is fitted into the canvas at once.
  EXPECT_NE(command("pagesetup", R"({"layout": "Layout1", "paper": "A1", "landscape": true})").find(R"("ok":true)"),
            std::string::npos);
  settle();
  const auto corner = screen(0, 0);
  const auto far = screen(841 / 25.4, 594 / 25.4);
  const auto rect = kavrel::parse_json(client.call(R"({"method": "ui.inspect"})"));
  const kavrel::JsonArray* canvas = rect ? rect->find("result")->find("canvasRect")->if_array() : nullptr;
  ASSERT_TRUE(canvas && canvas->size() == 4);
  const double cx = (*canvas)[0].as_f64().value_or(0), cy = (*canvas)[1].as_f64().value_or(0);
  const double cw = (*canvas)[2].as_f64().value_or(0), ch = (*canvas)[3].as_f64().value_or(0);
  EXPECT_GE(corner[0], cx);
  EXPECT_LE(corner[1], cy + ch);
  EXPECT_LE(far[0], cx + cw);
  EXPECT_GE(far[1], cy);
  shot("new-paper");

  EXPECT_EQ(client.call(R"({"id": 7, "method": "app.quit", "params": {"discard": true}})"),
            R"({"id":7,"ok":true,"result":null})");
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// An aligned dimension drawn below the sample's title block has its line
// offset from the points it measures; after typed ZOOM E all of it shows,
// above the command line and its three history lines.
TEST(Window, ZoomExtentsShowsADrawnDimensionClearOfTheCommandLine) {
  const fs::path dir = fresh_dir("zoom-dimension");
  Child run = start(dir, {"--sample", "--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"}});
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  Client client(port);
  ASSERT_TRUE(client.connected());
  ASSERT_NE(inspect_until(client, R"("title":"Bracket")").find(R"("title":"Bracket")"), std::string::npos);
  const auto input = [&](const std::string& text) {
    return client.call(R"({"method": "cmdline.input", "params": {"text": )" + kavrel::to_json(kavrel::JsonValue(text)) +
                       "}}");
  };
  const double p1[2] = {14, -0.5}, p2[2] = {18, 1.5}, at[2] = {17.5, -1.2};
  EXPECT_NE(client
                .call(R"({"method": "command", "params": {"command": "dimaligned", "params": {"p1": [14, -0.5], )"
                      R"("p2": [18, 1.5], "at": [17.5, -1.2]}}})")
                .find(R"("ok":true)"),
            std::string::npos);
  (void)input("regen");
  (void)input("zoom");
  (void)input("e");
  const std::string zoomed = R"("Command: ZOOM"],"historyExpanded":false,"keywords":[],"prompt":"Command:")";
  ASSERT_NE(prompt_until(client, zoomed).find(zoomed), std::string::npos);
  // The canvas has its rectangle from the first frame that paints it: on a
  // loaded machine the commands can be done before that.
  auto inspected = kavrel::parse_json("null");
  const kavrel::JsonValue* result = nullptr;
  for (int i = 0; i < 200; ++i) {
    inspected = kavrel::parse_json(client.call(R"({"method": "ui.inspect"})"));
    result = inspected ? inspected->find("result") : nullptr;
    if (result && result->find("canvasRect") && result->find("canvasRect")->if_array()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_NE(result, nullptr);
  const auto numbers = [](const kavrel::JsonValue* v) {
    std::vector<double> out;
    if (const kavrel::JsonArray* a = v ? v->if_array() : nullptr) {
      for (const kavrel::JsonValue& x : *a) out.push_back(x.as_f64().value_or(0));
    }
    return out;
  };
  const std::vector<double> rect = numbers(result->find("canvasRect"));  // x, y, width, height
  const kavrel::JsonValue* view = result->find("view");
  ASSERT_NE(view, nullptr);
  const std::vector<double> centre = numbers(view->find("center"));
  const double height = view->find("height") ? view->find("height")->as_f64().value_or(0) : 0;
  ASSERT_EQ(rect.size(), 4u);
  ASSERT_EQ(centre.size(), 2u);
  ASSERT_GT(height, 0);
  // The dimension line's ends: the measured points moved across to `at`.
  const double len = std::hypot(p2[0] - p1[0], p2[1] - p1[1]);
  const double nx = (p2[1] - p1[1]) / len, ny = -(p2[0] - p1[0]) / len;
  const double off = (at[0] - p1[0]) * nx + (at[1] - p1[1]) * ny;
  const double scale = rect[3] / height;
  for (const auto& p : {p1, p2}) {
    const double x = rect[0] + rect[2] / 2 + (p[0] + off * nx - centre[0]) * scale;
    const double y = rect[1] + rect[3] / 2 - (p[1] + off * ny - centre[1]) * scale;
    EXPECT_LE(x, rect[0] + rect[2]) << x;
    // The command line and its three history lines cover the lowest 90 points.
    EXPECT_LE(y, rect[1] + rect[3] - 90) << y;
  }
  const std::string shot = (dir / "zoom-extents.png").string();
  EXPECT_NE(client.call(R"({"method": "ui.screenshot", "params": {"path": ")" + shot + R"("}})").find(R"("ok":true)"),
            std::string::npos);
  if (const char* keep = std::getenv("KAVREL_E2E_KEEP"); keep != nullptr && *keep != '\0') {
    fs::copy_file(shot, fs::path(keep) / "zoom-extents.png", fs::copy_options::overwrite_existing);
  }

  EXPECT_EQ(client.call(R"({"id": 7, "method": "app.quit", "params": {"discard": true}})"),
            R"({"id":7,"ok":true,"result":null})");
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// Inputs that once ended the window, each through the control channel in a
// window limited to a 4 GB address space: dimensions of DIMSCALE 1e300 and
// 1e100 looked at closely under the pointer (their highlight boxes lay past
// float's range), an ARRAYRECT of 10,000,000 copies with MAXARRAY at the top
// of its range (4.9 GB), and a zoom window into one LWPOLYLINE of
// 10,000,000 points (made here), then its PNG export. The window answers
// after each, says what it refused, and its peak memory stays under 1.5 GB.
TEST(Window, InputsThatRunShortOfMemoryOrRangeLeaveTheWindowAlive) {
  const fs::path dir = fresh_dir("short");
  const fs::path poly = dir / "poly_10m.dxf";
  {
    std::ofstream out(poly);
    constexpr int kPoints = 10'000'000;
    out << "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n5\n20\n8\n0\n90\n" << kPoints << "\n70\n0\n";
    std::string chunk;
    for (int i = 0; i < kPoints; ++i) {
      // A zigzag 10,000 units long and 1 high.
      chunk += "10\n";
      chunk += std::to_string(i / 1000) + "." + std::to_string(1000 + i % 1000).substr(1);
      chunk += (i % 2 == 0) ? "\n20\n0\n" : "\n20\n1\n";
      if (chunk.size() > (1u << 20)) {
        out << chunk;
        chunk.clear();
      }
    }
    out << chunk << "0\nENDSEC\n0\nEOF\n";
  }
  const bool capped = std::getenv("KAVREL_E2E_PRELOAD") == nullptr;
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &before), 0);
  if (capped) {
    const rlimit limit{rlim_t{4'000'000'000}, before.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
  }
  Child run = start(dir, {"--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"}});
  if (capped) {
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &before), 0);
  }
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  Client client(port);
  ASSERT_TRUE(client.connected());
  const auto command = [&](const std::string& id, const std::string& params) {
    return client.call(R"({"method": "command", "params": {"command": ")" + id + R"(", "params": )" + params + "}}");
  };
  const auto answers = [&] {
    return client.call(R"({"method": "cmdline.state"})").find(R"("ok":true)") != std::string::npos;
  };
  // The pointer over the canvas, where a hovered object is outlined.
  const auto sweep = [&] {
    for (const int y : {200, 300, 400, 500, 600}) {
      for (const int x : {300, 450, 600, 750}) {
        (void)client.call(R"({"method": "ui.move", "params": {"x": )" + std::to_string(x) + R"(, "y": )" +
                          std::to_string(y) + "}}");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  };
  const auto ok = [](const std::string& reply) { return reply.find(R"("ok":true)") != std::string::npos; };

  struct DimCase {
    const char* scale;
  } const dims[] = {{"1e300"}, {"1e100"}};
  for (const DimCase& c : dims) {
    SCOPED_TRACE(c.scale);
    ASSERT_TRUE(ok(command("new", "{}")));
    ASSERT_TRUE(ok(command("setvar", std::string(R"({"name": "DIMSCALE", "value": )") + c.scale + "}")));
    EXPECT_TRUE(ok(command("dimlinear", R"({"p1": [0, 0], "p2": [100, 0], "at": [50, 20]})")));
    EXPECT_TRUE(ok(command("dimlinear", R"({"p1": [0, 0], "p2": [1e300, 0], "at": [50, 40]})")));
    EXPECT_TRUE(ok(command("zoom", R"({"mode": "extents"})")));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(ok(command("zoom", R"({"mode": "window", "p1": [-10, -10], "p2": [110, 110]})")));
    sweep();
    ASSERT_TRUE(answers()) << slurp(run.out);
  }

  // Uncapped (a sanitized run), the array would be measured against all the
  // machine's memory and built.
  if (capped) {
    ASSERT_TRUE(ok(command("new", "{}")));
    ASSERT_TRUE(ok(command("setvar", R"({"name": "MAXARRAY", "value": 10000000})")));
    const std::string line = command("line", R"({"points": [[0, 0], [1, 1]]})");
    ASSERT_TRUE(ok(line)) << line;
    const std::size_t from = line.find(R"("handles":[")") + 12;
    const std::string handle = line.substr(from, line.find('"', from) - from);
    const std::string refused =
        command("arrayrect", R"({"handles": [")" + handle + R"("], "rows": 10000, "cols": 1000})");
    EXPECT_NE(refused.find("Not enough memory for the array of 10,000,000 objects"), std::string::npos) << refused;
    ASSERT_TRUE(answers()) << slurp(run.out);
    EXPECT_NE(client.call(R"({"method": "cmdline.state"})").find("Not enough memory for the array"),
              std::string::npos);
    const std::string shown = client.call(R"({"method": "ui.inspect"})");
    EXPECT_NE(shown.find(R"("active":true,"dirty":true,"entities":1,)"), std::string::npos)
        << "the line alone: " << shown;
  }

  const std::string opened = client.call(R"({"method": "app.open", "params": {"path": ")" + poly.string() + R"("}})");
  ASSERT_TRUE(ok(opened)) << opened;
  EXPECT_TRUE(ok(command("zoom", R"({"mode": "window", "p1": [100, -1], "p2": [101, 2]})")));
  sweep();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(answers()) << slurp(run.out);
  const fs::path png = dir / "poly.png";
  const auto exported_at = std::chrono::steady_clock::now();
  const std::string exported = command("export", R"({"path": ")" + png.string() + R"("})");
  EXPECT_TRUE(ok(exported)) << exported;
  EXPECT_LT(std::chrono::steady_clock::now() - exported_at, std::chrono::seconds(20));
  ASSERT_TRUE(answers()) << slurp(run.out);

  const std::string status = slurp("/proc/" + std::to_string(run.pid) + "/status");
  const std::size_t at = status.find("VmHWM:");
  ASSERT_NE(at, std::string::npos);
  if (capped) {
    EXPECT_LT(std::stol(status.substr(at + 6)), 1536L * 1024) << "kB at the peak";
  }

  EXPECT_EQ(client.call(R"({"id": 7, "method": "app.quit", "params": {"discard": true}})"),
            R"({"id":7,"ok":true,"result":null})");
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
  if (std::getenv("KAVREL_E2E_KEEP") == nullptr) fs::remove_all(dir);
}

// Drawings whose numbers would make a window eat the machine, opened through
// the control channel in a window limited to a 4 GiB address space: a
// damaged table as a DWG converter writes it, a text of height 1e60 (a view
// far too wide for the grid), one TEXT of 15 MB looked at closely, and a
// view of +-1e50. Each is drawn, the window answers after each, says what
// it left out, and its peak memory stays under 1.5 GiB.
TEST(Window, OutsizedAndDamagedDrawingsOpenWithinBoundedMemory) {
  const fs::path dir = fresh_dir("outsized");
  const fs::path table = dir / "garbled_table.dxf";
  const fs::path tall = dir / "text_1e60.dxf";
  const fs::path giant = dir / "giant_text.dxf";
  std::ofstream(table) << "0\nSECTION\n2\nENTITIES\n"
                          "0\nLINE\n5\n2F\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n10.0\n21\n10.0\n31\n0.0\n"
                          "0\nACAD_TABLE\n5\nFFF0\n100\nAcDbEntity\n8\n0\n100\nAcDbBlockReference\n10\n18.39\n"
                          "20\n-140.70\n30\n0.0\n2\n*T16\n100\nAcDbTable\n342\n0\n90\n164\n11\n2.065e-320\n"
                          "21\n8.4e-323\n31\n8.4e-323\n92\n17\n91\n0\n142\n3.36e-322\n142\n2.548437345747533e-233\n"
                          "142\n1.0\n142\n0.0\n142\n1.0\n142\n-8.007184669962517e+170\n142\n-3.685809252853233e+170\n"
                          "142\n-3.685809252853233e+170\n142\n2.852494879121349e-306\n142\n1.93997520447154e-132\n"
                          "142\n-6.572749042029077e+144\n142\n8.188067981927329e+38\n142\n5.0489109191631e+154\n"
                          "142\n1.446312013823583e-307\n142\n7.405984519530706e-305\n142\n3.27448307230486e-135\n"
                          "142\n1.132483827425252e-233\n94\n172523648\n95\n17862686\n96\n4263953\n0\nENDSEC\n0\nEOF\n";
  std::ofstream(tall) << "0\nSECTION\n2\nENTITIES\n0\nTEXT\n5\n20\n8\n0\n10\n0\n20\n0\n30\n0\n40\n1e60\n1\nHuge\n"
                         "0\nENDSEC\n0\nEOF\n";
  {
    std::ofstream out(giant);
    out << "0\nSECTION\n2\nENTITIES\n0\nTEXT\n5\n20\n8\n0\n10\n0\n20\n0\n30\n0\n40\n2.5\n1\n";
    static constexpr std::string_view kWords[] = {"alpha ", "beta ", "gamma ", "delta "};
    for (std::size_t i = 0, n = 0; n < 15'000'000; ++i) {
      out << kWords[i % 4];
      n += kWords[i % 4].size();
    }
    out << "\n0\nENDSEC\n0\nEOF\n";
  }
  // The limit is the program's from its start (a sanitized run maps more
  // than any such limit for its shadow memory).
  const bool capped = std::getenv("KAVREL_E2E_PRELOAD") == nullptr;
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &before), 0);
  if (capped) {
    const rlimit limit{rlim_t{4} << 30, before.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
  }
  Child run = start(dir, {"--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"}});
  if (capped) {
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &before), 0);
  }
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  Client client(port);
  ASSERT_TRUE(client.connected());

  // Pixels of the canvas far from its ground: the drawing's lines and
  // glyphs (and the view cube, the same in every picture).
  const auto inked = [&](const std::string& name) -> long {
    const kavrel::JsonArray* rect = nullptr;
    auto inspected = kavrel::parse_json("null");
    for (int i = 0; i < 200 && !rect; ++i) {
      inspected = kavrel::parse_json(client.call(R"({"method": "ui.inspect"})"));
      const kavrel::JsonValue* r = inspected ? inspected->find("result") : nullptr;
      rect = r && r->find("canvasRect") ? r->find("canvasRect")->if_array() : nullptr;
      if (!rect) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!rect || rect->size() != 4) return -1;
    // The list of a new view is built beside the frames: a moment for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const fs::path shot = dir / (name + ".png");
    const std::string reply =
        client.call(R"({"method": "ui.screenshot", "params": {"path": ")" + shot.string() + R"("}})");
    if (reply.find(R"("ok":true)") == std::string::npos) return -2;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    if (!px) return -3;
    const int x0 = static_cast<int>((*rect)[0].as_f64().value_or(0)), y0 = static_cast<int>((*rect)[1].as_f64().value_or(0));
    const int x1 = std::min(w, x0 + static_cast<int>((*rect)[2].as_f64().value_or(0)));
    const int y1 = std::min(h, y0 + static_cast<int>((*rect)[3].as_f64().value_or(0)));
    long count = 0;
    for (int y = std::max(0, y0); y < y1; ++y) {
      for (int x = std::max(0, x0); x < x1; ++x) {
        const unsigned char* p = px + 3 * (static_cast<std::size_t>(y) * w + x);
        if (std::abs(p[0] - 0x22) + std::abs(p[1] - 0x28) + std::abs(p[2] - 0x2f) > 150) ++count;
      }
    }
    stbi_image_free(px);
    return count;
  };
  const auto open = [&](const fs::path& p) {
    return client.call(R"({"method": "app.open", "params": {"path": ")" + p.string() + R"("}})");
  };
  const auto answers = [&] { return client.call(R"({"method": "cmdline.state"})").find(R"("ok":true)") != std::string::npos; };
  const auto status_says = [&](const std::string& text) {
    return client.call(R"({"method": "ui.elements", "params": {"role": "text"}})").find(text) != std::string::npos;
  };
  ASSERT_NE(client.call(R"({"method": "command", "params": {"command": "new"}})").find(R"("ok":true)"),
            std::string::npos);
  const long ground = inked("empty");
  ASSERT_GE(ground, 0);

  const std::string opened = open(table);
  EXPECT_NE(opened.find("1 ACAD_TABLE drawn without its cells: its column widths are not usable"), std::string::npos)
      << opened;
  EXPECT_GT(inked("table"), ground + 200) << "the line beside the table is drawn";
  EXPECT_TRUE(answers());

  EXPECT_NE(open(tall).find(R"("ok":true)"), std::string::npos);
  EXPECT_GT(inked("tall"), ground + 200) << "the text fills the view";
  EXPECT_TRUE(status_says("Grid not shown: too dense to draw at this view."));
  EXPECT_TRUE(answers());

  EXPECT_NE(open(giant).find(R"("ok":true)"), std::string::npos);
  EXPECT_NE(client.call(R"({"method": "command", "params": {"command": "zoom", "params": )"
                        R"({"mode": "center", "center": [5, 0], "height": 20}}})")
                .find(R"("ok":true)"),
            std::string::npos);
  EXPECT_GT(inked("giant"), ground + 200) << "the first words are drawn";
  EXPECT_TRUE(status_says("Long texts shown in part: 1 cut to 100000 characters."));
  EXPECT_NE(client.call(R"({"method": "command", "params": {"command": "zoom", "params": )"
                        R"({"mode": "window", "p1": [-1e50, -1e50], "p2": [1e50, 1e50]}}})")
                .find(R"("ok":true)"),
            std::string::npos);
  EXPECT_GE(inked("wide"), 0);
  EXPECT_TRUE(answers());

  const std::string status = slurp("/proc/" + std::to_string(run.pid) + "/status");
  const std::size_t at = status.find("VmHWM:");
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(std::stol(status.substr(at + 6)), 1536L * 1024) << "kB at the peak";

  EXPECT_EQ(client.call(R"({"id": 7, "method": "app.quit", "params": {"discard": true}})"),
            R"({"id":7,"ok":true,"result":null})");
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
  if (std::getenv("KAVREL_E2E_KEEP") == nullptr) fs::remove_all(dir);
}

namespace {

// The active drawing of the session summary, from an inspection.
std::optional<kavrel::JsonValue> active_document(Client& client) {
  auto v = kavrel::parse_json(client.call(R"({"method": "ui.inspect"})"));
  const kavrel::JsonValue* result = v ? v->find("result") : nullptr;
  const kavrel::JsonValue* session = result ? result->find("session") : nullptr;
  const kavrel::JsonValue* docs = session ? session->find("documents") : nullptr;
  if (!docs || !docs->is_array()) return std::nullopt;
  for (const kavrel::JsonValue& d : *docs->if_array()) {
    const kavrel::JsonValue* active = d.find("active");
    if (active && active->if_bool() && *active->if_bool()) return d;
  }
  return std::nullopt;
}

}  // namespace

// A file whose last save stopped before its copy: the window's open offers
// the complete drawing beside it, and its button opens that drawing under
// the file's own name, so that a save writes it over the file.
TEST(Window, UnfinishedSaveIsOfferedAndOpensUnderTheFilesName) {
  const fs::path dir = fresh_dir("unfinished");
  Child run = start(dir, {"--sample", "--control", "0"},
                    {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()}, {"KAVREL_NO_FILE_DIALOG", "1"},
                     {"KAVREL_VSYNC", " OFF "}});
  const std::uint16_t port = bound_port(run.out, run.pid);
  ASSERT_NE(port, 0) << slurp(run.out);
  Client client(port);
  ASSERT_TRUE(client.connected());
  const fs::path file = dir / "plan.dxf";
  const fs::path whole = dir / "whole.dxf";
  const fs::path kept = dir / "plan.dxf.kavrel-tmp";
  const auto save_as = [&client](const fs::path& p) {
    return client.call(R"({"method": "app.save", "params": {"path": ")" + p.string() + R"("}})");
  };
  // The file as it was before that save, and the drawing the save was
  // writing: one line more.
  ASSERT_NE(save_as(file).find(R"("ok":true)"), std::string::npos);
  const std::optional<kavrel::JsonValue> sample = active_document(client);
  ASSERT_TRUE(sample);
  const std::uint64_t before = sample->find("entities")->as_u64().value_or(0);
  EXPECT_NE(type_words(client, "line 0,0 10,10 ").find(R"("ok":true)"), std::string::npos);
  ASSERT_NE(save_as(whole).find(R"("ok":true)"), std::string::npos);
  fs::rename(whole, kept);

  const std::string opened =
      client.call(R"({"method": "app.open", "params": {"path": ")" + file.string() + R"("}})");
  EXPECT_NE(opened.find(R"("unfinishedSave")"), std::string::npos) << opened;
  const auto button = [&client](const std::string& label) { return element_rect(client, "button", label); };
  std::optional<std::array<double, 4>> open, settled;
  for (int i = 0; i < 100 && !(open && open == settled); ++i) {
    settled = open;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    open = button("Open Kept Drawing");
  }
  ASSERT_TRUE(open) << client.call(R"({"method": "ui.elements"})");
  EXPECT_TRUE(button("Keep As Opened").has_value());
  (void)screenshot(client, dir, "unfinished-save");

  char click[160];
  std::snprintf(click, sizeof click, R"({"method": "ui.click", "params": {"x": %.1f, "y": %.1f}})",
                (*open)[0] + (*open)[2] / 2, (*open)[1] + (*open)[3] / 2);
  EXPECT_NE(client.call(click).find(R"("ok":true)"), std::string::npos);
  std::optional<kavrel::JsonValue> now;
  bool gone = false;
  for (int i = 0; i < 100; ++i) {
    now = active_document(client);
    gone = !button("Open Kept Drawing").has_value();
    if (gone && now && now->find("entities")->as_u64() == before + 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(gone);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->find("entities")->as_u64(), before + 1);
  EXPECT_EQ(*now->find("path"), kavrel::JsonValue(file.string()));
  EXPECT_EQ(*now->find("title"), kavrel::JsonValue("plan.dxf"));
  EXPECT_EQ(*now->find("dirty"), kavrel::JsonValue(true));
  EXPECT_TRUE(fs::exists(kept));

  // Saved, it is the file: the kept drawing has done its work.
  EXPECT_NE(client.call(R"({"method": "app.save"})").find(R"("ok":true)"), std::string::npos);
  EXPECT_FALSE(fs::exists(kept));
  const std::string again =
      client.call(R"({"method": "app.open", "params": {"path": ")" + file.string() + R"("}})");
  EXPECT_NE(again.find(R"("entities":)" + std::to_string(before + 1)), std::string::npos) << again;
  EXPECT_EQ(again.find(R"("unfinishedSave")"), std::string::npos) << again;
  EXPECT_EQ(client.call(R"({"id": 7, "method": "app.quit", "params": {"discard": true}})"),
            R"({"id":7,"ok":true,"result":null})");
  EXPECT_EQ(wait_exit(run.pid, std::chrono::seconds(30)), 0) << slurp(run.out);
  if (std::getenv("KAVREL_E2E_KEEP") == nullptr && !::testing::Test::HasFailure()) fs::remove_all(dir);
}
