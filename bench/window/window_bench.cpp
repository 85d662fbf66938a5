// End to end through the real window under Xvfb: the program is started on
// generated mixed drawings and driven over its control channel, and each
// figure is printed beside its target.
//
// Run by hand (never from ctest), after building `kavrel` and this program:
//   taskset -c 4-7 build/bench/kavrel_bench_window [count ...]
// Counts default to 200000 1000000. Needs xvfb-run on the PATH. The drawings
// (bench/support/mixed_drawing.hpp, 2018 DXF) are written to a fresh folder
// under the temporary directory and removed at the end; the program runs
// with its settings folders there too, so a user's own are never touched.
// KAVREL_BENCH_MIXED_OUT=folder writes them there as mixed_<count>.dxf
// instead and keeps them (a file already there is used as it is).
// KAVREL_BENCH_SHOT=picture.png saves a screenshot of the largest drawing
// (whole, after the view rounds) through the control channel.
//
// Figures (the machine's own GPU or Mesa's software one under Xvfb: the
// frame's time is the processor work of drawing it; the time from sending a
// command to the next frame's reply also holds the GPU's work and the
// presentation): open to the first complete frame (from the control port being
// bound, which happens just before the file is read, to the first frame
// whose canvas holds a display list); the frame after typed PAN, ZOOM and a
// named view restore (the frame's own time and the canvas's list and mesh
// builds in it); the whole program's resident memory with the drawing open,
// per entity; after five rounds of view commands; after CLOSE, beside the
// empty program's.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/mixed_drawing.hpp"
#include "base/json.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kavrel::JsonObject;
using kavrel::JsonValue;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The program under xvfb-run, its standard error drained by a thread.
struct Program {
  pid_t runner = 0;  // xvfb-run
  int err_fd = -1;
  int sock = -1;
  std::string buffered;  // bytes read from the socket past the last line
  std::thread drain;

  ~Program() { stop(); }

  void stop() {
    if (sock >= 0) close(sock);
    sock = -1;
    if (runner > 0) {
      int status = 0;
      // The quit request normally ends it; a stuck program is ended here.
      for (int i = 0; i < 200 && waitpid(runner, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (waitpid(runner, &status, WNOHANG) == 0) {
        kill(runner, SIGTERM);
        waitpid(runner, &status, 0);
      }
      runner = 0;
    }
    if (drain.joinable()) drain.join();
    if (err_fd >= 0) close(err_fd);
    err_fd = -1;
  }
};

// Reads standard error up to the "control server bound" line; the port.
std::optional<int> read_port(int fd) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1) {
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    std::fprintf(stderr, "  | %s\n", line.c_str());
    const auto at = line.find("control server bound 127.0.0.1:");
    if (at != std::string::npos) return std::atoi(line.c_str() + at + 31);
    line.clear();
  }
  return std::nullopt;
}

bool start(Program& p, const fs::path& kavrel, const std::optional<fs::path>& file, const fs::path& home) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> args{"xvfb-run", "-a", "-s", "-screen 0 1280x800x24", kavrel.string()};
  if (file) args.push_back(file->string());
  args.insert(args.end(), {"--control", "0"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    if (!v.starts_with("XDG_CONFIG_HOME=") && !v.starts_with("XDG_RUNTIME_DIR=") && !v.starts_with("XDG_DATA_HOME=")) {
      env_text.emplace_back(v);
    }
  }
  env_text.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env_text.push_back("XDG_DATA_HOME=" + (home / "data").string());
  env_text.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
  env_text.push_back("SDL_VIDEODRIVER=x11");
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int spawned = posix_spawnp(&p.runner, "xvfb-run", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    p.runner = 0;
    return false;
  }
  p.err_fd = fds[0];
  const auto port = read_port(p.err_fd);
  if (!port) return false;
  // Later lines are kept flowing so the program never blocks on a full pipe.
  p.drain = std::thread([fd = p.err_fd] {
    char buf[4096];
    while (read(fd, buf, sizeof buf) > 0) {
    }
  });
  p.sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(*port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return connect(p.sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

// One request and its reply (null when the connection failed).
JsonValue call(Program& p, std::string_view method, JsonValue params = JsonObject{}) {
  const std::string line = kavrel::to_json(JsonObject{{"id", 1.0}, {"method", std::string(method)}, {"params", params}}) + "\n";
  if (write(p.sock, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return nullptr;
  for (;;) {
    if (const auto nl = p.buffered.find('\n'); nl != std::string::npos) {
      std::string reply = p.buffered.substr(0, nl);
      p.buffered.erase(0, nl + 1);
      auto parsed = kavrel::parse_json(reply);
      return parsed ? *parsed : JsonValue(nullptr);
    }
    char buf[65536];
    const ssize_t n = read(p.sock, buf, sizeof buf);
    if (n <= 0) return nullptr;
    p.buffered.append(buf, static_cast<std::size_t>(n));
  }
}

const JsonValue* result(const JsonValue& reply) { return reply.is_object() ? reply.find("result") : nullptr; }

// The canvas's perf block, or null.
JsonValue perf(Program& p) {
  const JsonValue r = call(p, "ui.inspect");
  const JsonValue* res = result(r);
  const JsonValue* pf = res ? res->find("perf") : nullptr;
  return pf ? *pf : JsonValue(nullptr);
}

double num(const JsonValue& v, std::string_view key) {
  const JsonValue* x = v.is_object() ? v.find(key) : nullptr;
  const auto d = x ? x->as_f64() : std::nullopt;
  return d ? *d : -1;
}

// The kavrel process below xvfb-run (found by parent links in /proc).
std::optional<pid_t> program_pid(pid_t runner) {
  std::vector<pid_t> family{runner};
  for (int pass = 0; pass < 4; ++pass) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
      std::ifstream in(entry.path() / "stat");
      std::string stat;
      std::getline(in, stat);
      const auto open = stat.find('('), close = stat.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      const std::string comm = stat.substr(open + 1, close - open - 1);
      std::istringstream rest(stat.substr(close + 2));
      char state = 0;
      pid_t parent = 0;
      rest >> state >> parent;
      const pid_t pid = std::atoi(name.c_str());
      if (std::find(family.begin(), family.end(), parent) == family.end()) continue;
      if (comm == "kavrel") return pid;
      if (std::find(family.begin(), family.end(), pid) == family.end()) family.push_back(pid);
    }
  }
  return std::nullopt;
}

// VmRSS of the process in KiB.
double rss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmRSS:")) return std::atof(line.c_str() + 6);
  }
  return -1;
}

// Waits for the first frame whose canvas holds a list; the time from `since`.
double first_complete_frame(Program& p, Clock::time_point since) {
  for (int i = 0; i < 100000; ++i) {
    const JsonValue pf = perf(p);
    if (pf.is_null()) return -1;
    if (const JsonValue* prims = pf.find("prims"); prims && !prims->is_null()) return ms_since(since);
  }
  return -1;
}

// The perf block once a frame has been drawn since `before` was read: a
// request can be answered in the same frame as the one before it, and a
// frame's time never repeats to the nanosecond.
JsonValue next_frame(Program& p, double before) {
  const auto since = Clock::now();
  for (;;) {
    JsonValue pf = perf(p);
    if (pf.is_null() || num(pf, "frameMs") != before || ms_since(since) > 30000) return pf;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A few frames to let a background build land.
void settle(Program& p) {
  for (int i = 0; i < 5; ++i) {
    (void)perf(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

void quit(Program& p) { (void)call(p, "app.quit", JsonObject{{"discard", true}}); }

double empty_program_kib(const fs::path& kavrel, const fs::path& home) {
  Program p;
  if (!start(p, kavrel, std::nullopt, home)) return -1;
  const auto pid = program_pid(p.runner);
  (void)first_complete_frame(p, Clock::now());
  settle(p);
  const double kib = pid ? rss_kib(*pid) : -1;
  quit(p);
  return kib;
}

struct ViewStep {
  const char* label;
  const char* script;
};

// Typed view commands: each should move only the camera.
constexpr ViewStep kSteps[] = {
    {"PAN", "-PAN\n0,0\n2000,1000\n"},
    {"ZOOM 2X", "ZOOM\n2X\n"},
    {"ZOOM 0.5X", "ZOOM\n0.5X\n"},
    {"VIEW Restore", "-VIEW\nR\nBENCH\n"},
    {"ZOOM Extents", "ZOOM\nE\n"},
};

void measure(std::uint64_t count, const fs::path& kavrel, const fs::path& home, double empty_kib, bool shot) {
  const char* kept = std::getenv("KAVREL_BENCH_MIXED_OUT");
  const fs::path file = (kept && *kept ? fs::path(kept) : home) / ("mixed_" + std::to_string(count) + ".dxf");
  std::printf("\n== %llu mixed entities (%s) ==\n", static_cast<unsigned long long>(count), file.filename().c_str());
  if (!fs::exists(file)) {
    const auto saved = kavrel::bench::save_mixed(kavrel::bench::mixed_drawing(count), file);
    if (!saved) {
      std::printf("cannot write the drawing: %s\n", saved.error().c_str());
      return;
    }
  }
  std::printf("file: %.1f MB\n", static_cast<double>(fs::file_size(file)) / 1e6);
  Program p;
  if (!start(p, kavrel, file, home)) {
    std::printf("the program did not start or bind its control port\n");
    return;
  }
  const auto bound = Clock::now();
  const auto pid = program_pid(p.runner);
  const double open_ms = first_complete_frame(p, bound);
  const double open_target = count <= 200000 ? 1000 : 5000;
  std::printf("open to first complete frame: %.0f ms (target <= %.0f ms)\n", open_ms, open_target);
  const JsonValue first = perf(p);
  const JsonValue* renderer = first.is_object() ? first.find("renderer") : nullptr;
  const std::string renderer_name(renderer && renderer->as_string() ? *renderer->as_string() : "?");
  std::printf("  first list: %.0f primitives, build %.1f ms, mesh %.1f ms, renderer %s\n", num(first, "prims"),
              num(first, "buildMs"), num(first, "meshMs"), renderer_name.c_str());
  settle(p);
  const double open_kib = pid ? rss_kib(*pid) : -1;
  std::printf("memory with the drawing open: %.0f MB, %.2f KB per entity (target <= 1.5 KB)\n", open_kib / 1024,
              open_kib * 1024 / 1000 / static_cast<double>(count));

  const JsonValue saved = call(p, "cmdline.script", JsonObject{{"text", "-VIEW\nS\nBENCH\n"}});
  if (!result(saved)) std::printf("  saving the named view failed: %s\n", kavrel::to_json(saved).c_str());
  settle(p);  // saving the view is an edit: its rebuild is not a view command's
  double worst_frame[std::size(kSteps)] = {};
  double worst_wall[std::size(kSteps)] = {};
  std::vector<double> round_kib;
  for (int round = 0; round < 5; ++round) {
    for (std::size_t k = 0; k < std::size(kSteps); ++k) {
      const ViewStep& step = kSteps[k];
      const double before = num(perf(p), "frameMs");
      const auto sent = Clock::now();
      const JsonValue r = call(p, "cmdline.script", JsonObject{{"text", step.script}});
      if (!result(r)) std::printf("  %s failed: %s\n", step.label, kavrel::to_json(r).c_str());
      const JsonValue pf = next_frame(p, before);
      const double wall = ms_since(sent);
      worst_frame[k] = std::max(worst_frame[k], num(pf, "frameMs"));
      worst_wall[k] = std::max(worst_wall[k], wall);
      if (round == 0 || round == 4) {
        std::printf("  round %d %-13s next frame %7.1f ms (last build %.1f, mesh %.1f; command sent to that frame's reply %.1f ms)\n",
                    round + 1, step.label, num(pf, "frameMs"), num(pf, "buildMs"), num(pf, "meshMs"), wall);
      }
    }
    settle(p);
    round_kib.push_back(pid ? rss_kib(*pid) : -1);
  }
  for (std::size_t k = 0; k < std::size(kSteps); ++k) {
    std::printf("%-13s next frame, worst of 5 rounds: %7.1f ms (target <= 50 ms); command to that frame's reply %.0f ms\n",
                kSteps[k].label, worst_frame[k], worst_wall[k]);
  }
  std::printf("memory after each round (MB):");
  for (const double k : round_kib) std::printf(" %.0f", k / 1024);
  std::printf("  (target: flat; growth %.0f MB over the open figure)\n", (round_kib.back() - open_kib) / 1024);

  if (shot) {
    if (const char* path = std::getenv("KAVREL_BENCH_SHOT")) {
      const JsonValue r = call(p, "ui.screenshot", JsonObject{{"path", std::string(path)}});
      std::printf("screenshot: %s\n", kavrel::to_json(r).c_str());
    }
  }

  const JsonValue closed = call(p, "command", JsonObject{{"command", "close"}, {"params", JsonObject{{"discard", true}}}});
  if (!result(closed)) std::printf("  CLOSE failed: %s\n", kavrel::to_json(closed).c_str());
  settle(p);
  const double closed_kib = pid ? rss_kib(*pid) : -1;
  std::printf("memory after CLOSE: %.0f MB, empty program %.0f MB (target: near the empty program)\n",
              closed_kib / 1024, empty_kib / 1024);
  quit(p);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it is measured, also into a file
  std::vector<std::uint64_t> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::strtoull(argv[i], nullptr, 10));
  if (counts.empty()) counts = {200000, 1000000};
  const fs::path kavrel = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "kavrel";
  if (!fs::exists(kavrel)) {
    std::printf("build the program first: %s is missing\n", kavrel.c_str());
    return 1;
  }
  const fs::path home = fs::temp_directory_path() / ("kavrel-window-bench-" + std::to_string(getpid()));
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
  const double empty_kib = empty_program_kib(kavrel, home);
  std::printf("empty program: %.0f MB\n", empty_kib / 1024);
  for (std::size_t i = 0; i < counts.size(); ++i) measure(counts[i], kavrel, home, empty_kib, i + 1 == counts.size());
  std::error_code ignored;
  fs::remove_all(home, ignored);
  return 0;
}
