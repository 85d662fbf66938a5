// The real program under Xvfb: it starts, shows its window, writes its log
// file, leaves a damaged workspace file alone, and quits cleanly on SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <stb_image.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

bool wait_for_file(const fs::path& p, pid_t pid, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (fs::exists(p)) return true;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;  // ended early
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Window, StartsShowsItsWindowAndQuitsCleanly) {
  const fs::path dir = fresh_dir("start");
  const fs::path shot = dir / "shot.png";
  Child run = start(dir, {"--sample"}, {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()},
                                      {"KAVREL_TEST_SCREENSHOT", shot.string()},
                                      {"KAVREL_NO_FILE_DIALOG", "1"}});
  ASSERT_TRUE(wait_for_file(shot, run.pid, std::chrono::seconds(30))) << slurp(run.out);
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
  // The title row (top 30 rows) holds text.
  long title_light = 0;
  for (int y = 0; y < 30 && y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = px + 3 * (y * w + x);
      if (p[0] > 180 && p[1] > 180 && p[2] > 180) ++title_light;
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
  const fs::path shot = dir / "shot.png";
  Child run = start(dir, {"--control", "x"}, {{"KAVREL_CONFIG_DIR", (dir / "cfg").string()},
                                            {"KAVREL_TEST_SCREENSHOT", shot.string()}});
  ASSERT_TRUE(wait_for_file(shot, run.pid, std::chrono::seconds(30))) << slurp(run.out);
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

}  // namespace
