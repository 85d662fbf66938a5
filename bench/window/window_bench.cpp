// End to end through the real window under Xvfb: the program is started on
// mixed drawings on disk and driven over its control channel, and each
// figure is printed beside its target.
//
// Run by hand (never from ctest), after building `kavrel` and this program:
//   taskset -c 4 build/bench/kavrel_bench_window [--read|--open|--close|--drag|--idle|--frames|--edits|--launch|--export]
//       [--plan]
//       [--file DXF] [--runs N] [count ...]
// Counts default to 200000 1000000; --read measures only the reader from
// disk in new processes (5 by default; no window, no X server); --open only
// the user's open (the reader and the first complete frame, each in `--runs`
// new processes, 3 by default) and the memory with the drawing open (beside
// the empty program's, which it includes); --close only the memory after
// closing the drawing right after its first frame (while its index is
// built beside the canvas), and for the mixed drawing while a small one
// stays open; --drag only
// the frames of middle-button drags (pans) with the drawing open; --idle only
// the processor time of the window left alone on the sample at 1280x800 and
// 1920x1080 (its own X server is then 1920x1080); --frames only the frames
// of the whole drawing on the screen with nothing selected against every
// entity selected, and frames that change only the interface around the
// canvas (a control request, the pointer over the status bar) against them;
// --edits only the display list's build after one-entity MOVE, layer change
// and ERASE against REGEN's, then MOVE, UNDO and REDO of everything and
// ERASE of a twentieth of it against REGEN, each to the first idle frame;
// --launch only the launch to the first complete frame of the drawing
// (200000 entities by default) with the DWG converter installed and with
// Node.js hidden from PATH, in alternating pairs of new processes (5 by
// default); --export only an EXPORT of the whole drawing to a PNG picture
// (2400 x 1600), the first one of each of `--runs` new processes, from the
// command to its reply. --file opens that drawing (say one that
// ../shared/bench/gen_mixed_dxf.py made) instead of a generated one. Needs xvfb-run on the
// PATH. --plan opens the drawing shaped like real plans that
// bench/support/gen_plan_dxf.py makes (see plan_file) instead of the mixed
// one. Without a display the program runs itself again under one X server,
// which every started program then shares (its start-up is no program's).
//
// The drawings are the generated mixed ones (bench/support/mixed_drawing.hpp)
// as another program writes them: saved by our writer, then read and saved
// again by python3-ezdxf (/usr/bin/python3) when it is installed, else as
// our writer saved them (said in the output). They take long to make, so
// they are kept in KAVREL_BENCH_MIXED_OUT, else in kavrel-bench-mixed under
// the temporary directory, as mixed_<count>[_ezdxf].dxf (a file already
// there is used as it is). The program runs with its settings folders in a
// fresh folder, so a user's own are never touched.
// KAVREL_BENCH_SHOT=picture.png saves a screenshot of the largest drawing
// (whole, after the view rounds) through the control channel.
//
// Figures (the machine's own GPU or Mesa's software one under Xvfb: the
// frame's time is the processor work of drawing it; the time from sending a
// command to the next frame's reply also holds the GPU's work and the
// presentation):
// - the reader from disk in a new process: this program started again only
//   to read the file (io::read_file), in MB of file per second (range, median
//   and the first run), beside the processor time of the read (all its
//   threads), the processors the process may use (run it under taskset to
//   measure one core) and the read's peak resident memory;
// - open to the first complete frame: from starting the program with the
//   file named on its command line to the first frame whose canvas holds a
//   display list (the program's own start-up, the read, the first build);
//   beside it the part after the control port was bound (just before the
//   file is read), and of that the first frame's own drawing (the list and
//   mesh builds in it) and the rest;
// - the frame after typed PAN, ZOOM and a named view restore (the frame's own
//   time and the canvas's list and mesh builds in it); the whole program's
//   resident memory with the drawing open, per entity; after five rounds of
//   view commands; after CLOSE, beside the empty program's; after closing
//   the largest drawing while a small one stays open, beside the program
//   with only the small one.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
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
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/child.hpp"
#include "../support/mixed_drawing.hpp"
#include "../support/plan_file.hpp"
#include "../support/proc_status.hpp"
#include "base/json.hpp"
#include "base/file_io.hpp"
#include "io/io.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kavrel::JsonObject;
using kavrel::JsonValue;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Set in the copy of this program that runs under xvfb-run.
constexpr const char* kUnderXvfb = "KAVREL_BENCH_UNDER_XVFB";

// The environment of a started child: this one's, with the settings folders
// of the program moved to `home`.
std::vector<std::string> child_env(const fs::path& home) {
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
  return env_text;
}

// The program, its standard error drained by a thread.
struct Program {
  pid_t pid = 0;
  int err_fd = -1;
  int sock = -1;
  Clock::time_point started;
  Clock::time_point bound;
  std::string buffered;  // bytes read from the socket past the last line
  std::thread drain;

  ~Program() { stop(); }

  void stop() {
    if (sock >= 0) close(sock);
    sock = -1;
    if (pid > 0) {
      int status = 0;
      // The quit request normally ends it; a stuck program is ended here.
      for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
      }
      pid = 0;
    }
    if (drain.joinable()) drain.join();
    if (err_fd >= 0) close(err_fd);
    err_fd = -1;
  }
};

// Reads standard error up to the "control server bound" line; the port.
std::optional<int> read_port(int fd, bool echo) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1) {
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    if (echo) std::fprintf(stderr, "  | %s\n", line.c_str());
    const auto at = line.find("control server bound 127.0.0.1:");
    if (at != std::string::npos) return std::atoi(line.c_str() + at + 31);
    line.clear();
  }
  return std::nullopt;
}

bool start(Program& p, const fs::path& kavrel, const std::vector<fs::path>& files, const fs::path& home,
           bool echo = true, const std::vector<std::string>& options = {}, const std::string& path_env = {}) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> args{kavrel.string()};
  args.insert(args.end(), options.begin(), options.end());
  for (const fs::path& f : files) args.push_back(f.string());
  args.insert(args.end(), {"--control", "0"});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = child_env(home);
  if (!path_env.empty()) {
    std::erase_if(env_text, [](const std::string& e) { return e.starts_with("PATH="); });
    env_text.push_back("PATH=" + path_env);
  }
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  p.started = Clock::now();
  const int spawned = posix_spawn(&p.pid, kavrel.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    p.pid = 0;
    return false;
  }
  p.err_fd = fds[0];
  const auto port = read_port(p.err_fd, echo);
  p.bound = Clock::now();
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

// The processor time a process has used so far, in ms: its own code's
// (user) and the kernel's on its behalf (system), its threads' included.
struct CpuSplit {
  double user = -1;
  double system = -1;
};

CpuSplit cpu_split(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold spaces: the fields count from after it.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int k = 3; k <= 15 && fields >> field; ++k) {
    if (k == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (k == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  const double tick_ms = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  return {static_cast<double>(utime) * tick_ms, static_cast<double>(stime) * tick_ms};
}

// The milliseconds a fixed stretch of arithmetic takes on this processor
// now: the host's pace beside each run (a guest's processor runs the same
// code up to half as fast again from one minute to the next). It touches
// no memory, so it leaves the next run's pages as they were.
double pace_ms() {
  // Through the first-level cache each step, as the program's own loops go:
  // a chain of multiplications alone keeps its pace while a busy neighbour
  // on the same core slows everything that loads and stores.
  const auto t = Clock::now();
  volatile std::uint64_t x = 0;
  for (std::uint64_t i = 0; i < 120'000'000; ++i) x = x + i * i;
  return ms_since(t);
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
// Each request is answered in a frame of its own: asked without a pause,
// the program would draw nothing but those frames (a software GPU takes the
// processor the open needs), so the figure is late by at most the pause.
// `seen` gets the perf block of that reply: it is answered before the next
// frame is drawn, so its frame figures are the first complete frame's.
double first_complete_frame(Program& p, Clock::time_point since, JsonValue* seen = nullptr) {
  for (int i = 0; i < 100000; ++i) {
    JsonValue pf = perf(p);
    if (pf.is_null()) return -1;
    if (const JsonValue* prims = pf.find("prims"); prims && !prims->is_null()) {
      const double ms = ms_since(since);
      if (seen) *seen = std::move(pf);
      return ms;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
  if (!start(p, kavrel, {}, home)) return -1;
  (void)first_complete_frame(p, Clock::now());
  settle(p);
  const double kib = rss_kib(p.pid);
  quit(p);
  return kib;
}

// [SECTION] The files

// The mixed drawing of `count` entities as another program writes it; the
// path, or nothing (said why) when it cannot be made.
std::optional<fs::path> mixed_file(std::uint64_t count, const fs::path& folder) {
  const fs::path ours = folder / ("mixed_" + std::to_string(count) + ".dxf");
  const fs::path theirs = folder / ("mixed_" + std::to_string(count) + "_ezdxf.dxf");
  if (fs::exists(theirs)) return theirs;
  if (!fs::exists(ours)) {
    const auto saved = kavrel::bench::save_mixed(kavrel::bench::mixed_drawing(count), ours);
    if (!saved) {
      std::printf("cannot write the drawing: %s\n", saved.error().c_str());
      return std::nullopt;
    }
  }
  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0) {
    std::printf("(python3-ezdxf is not installed: the file is our writer's)\n");
    return ours;
  }
  std::printf("(saving the drawing again through ezdxf, once: this takes a while)\n");
  const fs::path part = folder / ("mixed_" + std::to_string(count) + "_ezdxf.part");
  const std::string cmd = "/usr/bin/python3 -c 'import ezdxf, sys; ezdxf.readfile(sys.argv[1]).saveas(sys.argv[2])' '" +
                          ours.string() + "' '" + part.string() + "'";
  if (std::system(cmd.c_str()) != 0) {
    std::printf("(ezdxf could not save it: the file is our writer's)\n");
    return ours;
  }
  fs::rename(part, theirs);
  return theirs;
}

// The plan, made the first time (minutes for 1,000,000 entities).
std::optional<fs::path> plan_file(std::uint64_t count) {
  if (const auto file = kavrel::bench::plan_file(count)) return file;
  std::printf("cannot make the plan (is python3-ezdxf installed?)\n");
  return std::nullopt;
}

// [SECTION] The reader in a new process

constexpr const char* kReadChild = "--read-child";

double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The child's side: reads the file as the program's open does and prints
// the milliseconds the read took, wall and processor (all its threads).
int read_child(const char* path) {
  const long before_kib = kavrel::bench::status_kb("VmRSS:");
  const double cpu = cpu_ms();
  const auto t = Clock::now();
  auto d = kavrel::io::read_file(path);
  const double ms = ms_since(t);
  const double cpu_used = cpu_ms() - cpu;
  if (!d) {
    std::fprintf(stderr, "%s\n", d.error().display().c_str());
    return 1;
  }
  std::printf("%.3f %.3f %ld %ld\n", ms, cpu_used, kavrel::bench::status_kb("VmHWM:"), before_kib);
  std::fflush(stdout);
  // The drawing is the process's to give back on exit.
  std::_Exit(0);
}

constexpr const char* kSaveChild = "--save-child";

// The child's side of a save: reads the file as the program's open does,
// then saves the drawing to `out` as SAVEAS does (the file's bytes made, then
// written, synced and put in place) and prints the save's milliseconds, wall
// and processor, and the bytes written.
int save_child(const char* path, const char* out) {
  auto d = kavrel::io::read_file(path);
  if (!d) {
    std::fprintf(stderr, "%s\n", d.error().display().c_str());
    return 1;
  }
  const double cpu = cpu_ms();
  const auto t = Clock::now();
  auto bytes = kavrel::io::write_with(*d, out, kavrel::io::SaveAs{});
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.error().display().c_str());
    return 1;
  }
  if (auto w = kavrel::write_file_atomic(fs::path(out), *bytes); !w) {
    std::fprintf(stderr, "%s\n", w.error().c_str());
    return 1;
  }
  const double ms = ms_since(t);
  std::printf("%.3f %.3f %zu\n", ms, cpu_ms() - cpu, bytes->size());
  std::fflush(stdout);
  std::_Exit(0);
}

struct ReadRun {
  double ms = 0;     // the read, wall
  double cpu = 0;    // the read, processor time of all threads
  double whole = 0;  // from the start to the exit
  double peak_kib = 0;    // the process's peak resident memory, the read's included
  double before_kib = 0;  // its resident memory just before the read
};

// Starts this program again to read `file`.
std::optional<ReadRun> read_in_new_process(const fs::path& file) {
  const auto t = Clock::now();
  const auto out =
      kavrel::bench::run_capturing({fs::read_symlink("/proc/self/exe").string(), kReadChild, file.string()});
  if (!out) return std::nullopt;
  ReadRun r;
  r.whole = ms_since(t);
  if (std::sscanf(out->c_str(), "%lf %lf %lf %lf", &r.ms, &r.cpu, &r.peak_kib, &r.before_kib) != 4) return std::nullopt;
  return r;
}

// The processors this process (and every child it starts) may run on.
int usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return CPU_COUNT(&set);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Range {
  double lo = 1e300;
  double hi = -1e300;
  void add(double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
};

// [SECTION] One drawing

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

struct Options {
  bool read_only = false;
  bool open_only = false;
  bool close_only = false;
  bool drag = false;
  bool idle = false;
  bool frames = false;  // canvas frames with nothing and everything selected
  bool edits = false;   // the display list's rebuild after one-entity edits and REGEN
  bool plan = false;  // the generated plan instead of the mixed drawing
  bool launch = false;  // launch to the first frame, with the DWG converter and without
  bool export_png = false;  // EXPORT of the drawing to a PNG picture
  std::string file;     // this drawing instead of a generated one
  int runs = 3;
};

// The drawing a run opens: the one given, else the generated plan or mixed
// drawing of that count.
std::optional<fs::path> drawing_for(const Options& opt, std::uint64_t count, const fs::path& folder) {
  if (!opt.file.empty()) return opt.file;
  return opt.plan ? plan_file(count) : mixed_file(count, folder);
}

void view_rounds(Program& p, double open_kib, bool shot) {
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
    round_kib.push_back(rss_kib(p.pid));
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
}

// Middle-button drags over the canvas: each drag is a press, eight moves
// and a release, one pointer event a frame; the frames after it are read
// one by one (each request is answered in a frame of its own).
void drag_rounds(Program& p) {
  constexpr int kRounds = 10;
  constexpr int kFramesRead = 12;
  std::vector<double> frames;
  std::vector<double> draws;
  std::vector<double> periods;  // reply to reply: the GPU's work and the presentation too
  const auto view_text = [&p] {
    const JsonValue v = call(p, "command", JsonObject{{"command", "view.get"}});
    const JsonValue* r = result(v);
    return r ? kavrel::to_json(*r) : std::string("?");
  };
  const std::string view_before = view_text();
  for (int round = 0; round < kRounds; ++round) {
    const double dx = round % 2 == 0 ? 120 : -120;
    double before = num(perf(p), "frameMs");
    const JsonValue r = call(p, "ui.drag", JsonObject{{"x", 600.0}, {"y", 400.0}, {"to", kavrel::JsonArray{600.0 + dx, 430.0}},
                                                       {"button", "middle"}});
    if (!result(r)) std::printf("  drag failed: %s\n", kavrel::to_json(r).c_str());
    double worst = 0;
    auto last = Clock::now();
    for (int f = 0; f < kFramesRead; ++f) {
      const JsonValue pf = next_frame(p, before);
      periods.push_back(ms_since(last));
      last = Clock::now();
      before = num(pf, "frameMs");
      frames.push_back(before);
      draws.push_back(num(pf, "drawMs"));
      worst = std::max(worst, before);
    }
    if (round == 0 || round == kRounds - 1) {
      std::printf("  drag %d: worst frame %.1f ms (last build %.1f, mesh %.1f)\n", round + 1, worst,
                  num(perf(p), "buildMs"), num(perf(p), "meshMs"));
    }
    if (round == 0) std::printf("  view before the drags %s, after the first %s\n", view_before.c_str(), view_text().c_str());
  }
  std::vector<double> sorted = frames;
  std::sort(sorted.begin(), sorted.end());
  std::vector<double> sorted_draw = draws;
  std::sort(sorted_draw.begin(), sorted_draw.end());
  const auto at = [](const std::vector<double>& v, double q) {
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
  };
  std::printf("middle-button drag frames: %.1f-%.1f ms, median %.1f, 90%% %.1f (target <= 16 ms); canvas paint median %.1f ms, worst %.1f\n",
              sorted.front(), sorted.back(), at(sorted, 0.5), at(sorted, 0.9), at(sorted_draw, 0.5), sorted_draw.back());
  std::sort(periods.begin(), periods.end());
  std::printf("  frame to frame (wall, with the GPU's work and the presentation): median %.1f ms, 90%% %.1f, worst %.1f\n",
              at(periods, 0.5), at(periods, 0.9), periods.back());
}

// [SECTION] Canvas frames

// The wall time of each of `n` frames, each drawn after one request made
// by `ask(k)`; the median and the worst. Requests that arrive together are
// all answered in one frame, so each is sent a moment (1 ms) after the
// reply to the one before: by then the frame that reply began is being
// drawn, the next request is answered only after it, and the time from one
// reply to the next is one whole frame (the program's part, the GPU's work
// and the presentation), never less than that moment.
template <class Ask>
std::pair<double, double> frame_walls(int n, Ask ask) {
  std::vector<double> walls;
  (void)ask(-1);
  auto last = Clock::now();
  for (int k = 0; k < n; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    (void)ask(k);
    walls.push_back(ms_since(last));
    last = Clock::now();
  }
  std::sort(walls.begin(), walls.end());
  return {median(walls), walls.back()};
}

// Frames of the whole drawing on the screen, the view moved a little by
// each (so each draws the canvas again), with nothing selected and then
// with every entity selected.
void frame_rounds(Program& p, std::uint64_t count) {
  constexpr int kFrames = 12;
  (void)call(p, "cmdline.script", JsonObject{{"text", std::string("ZOOM\nE\n")}});
  settle(p);
  const JsonValue got = call(p, "command", JsonObject{{"command", "view.get"}});
  const JsonValue* v = result(got);
  const JsonValue* c = v ? v->find("center") : nullptr;
  const JsonValue* h = v ? v->find("height") : nullptr;
  if (!c || !c->is_array() || c->if_array()->size() != 2 || !h || !h->as_f64()) {
    std::printf("  view.get gave no view: %s\n", kavrel::to_json(got).c_str());
    return;
  }
  const double cx = *(*c->if_array())[0].as_f64(), cy = *(*c->if_array())[1].as_f64(), height = *h->as_f64();
  const auto nudge = [&](int k) {
    const double dx = (k % 2 == 0 ? 1 : -1) * height * 0.002;
    return call(p, "command", JsonObject{{"command", "view.set"},
                                         {"params", JsonObject{{"center", kavrel::JsonArray{cx + dx, cy}}, {"height", height}}}});
  };
  const auto none = frame_walls(kFrames, nudge);
  const double none_own = num(perf(p), "frameMs");
  // Frames that change only the interface around the canvas: a control
  // request that changes nothing, and the pointer moving over the status
  // bar (off the canvas: its hover changes, the canvas does not).
  const auto asked = frame_walls(kFrames, [&](int) { return call(p, "command", JsonObject{{"command", "view.get"}}); });
  const auto hovered = frame_walls(kFrames, [&](int k) {
    return call(p, "ui.move", JsonObject{{"x", k % 2 == 0 ? 300.0 : 420.0}, {"y", 790.0}});
  });
  std::printf("interface-only frame, a control request: median %.1f ms, worst %.1f; the pointer over the status bar: "
              "median %.1f ms, worst %.1f\n",
              asked.first, asked.second, hovered.first, hovered.second);
  std::printf("interface-only frame against a canvas frame: %.0f %% and %.0f %% (target <= 10 %%)\n",
              100 * asked.first / none.first, 100 * hovered.first / none.first);
  const JsonValue all = call(p, "cmdline.script", JsonObject{{"text", std::string("SELECTALL\n")}});
  if (!result(all)) std::printf("  SELECTALL failed: %s\n", kavrel::to_json(all).c_str());
  settle(p);
  const JsonValue summary = call(p, "ui.inspect");
  const JsonValue* res = result(summary);
  const JsonValue* session = res ? res->find("session") : nullptr;
  const JsonValue* handles = session ? session->find("selection") : nullptr;
  const double selected = handles && handles->is_array() ? static_cast<double>(handles->if_array()->size()) : -1;
  const auto every = frame_walls(kFrames, nudge);
  const double every_own = num(perf(p), "frameMs");
  std::printf("canvas frame, whole drawing on screen, nothing selected: median %.1f ms, worst %.1f (the program's own part %.1f ms)\n",
              none.first, none.second, none_own);
  std::printf("canvas frame, %.0f of %llu entities selected: median %.1f ms, worst %.1f (the program's own part %.1f ms)\n",
              selected, static_cast<unsigned long long>(count), every.first, every.second, every_own);
  std::printf("everything selected against nothing selected: %.2fx (target <= 2x)\n", every.first / none.first);
}

// A frame of this program's own time and less drew nothing heavy: the
// canvas put its kept picture back (an interface-only frame takes 7-12 ms
// on one core under Xvfb).
constexpr double kIdleFrameMs = 30;

// The wall time from `sent` to the reply of the first frame that did no
// heavy work after the canvas took a list built or patched since `built`
// (its build time then) was read: the edit as the user sees it end, the
// new list and its mesh drawn. Asked every 10 ms, about as often as the
// window draws by itself while a list is built beside it. `seen` gets the
// perf block of the first frame that showed the new list.
double to_idle(Program& p, Clock::time_point sent, double built, JsonValue* seen = nullptr) {
  bool taken = false;
  for (;;) {
    JsonValue pf = perf(p);
    if (pf.is_null() || ms_since(sent) > 120000) return -1;
    if (num(pf, "buildMs") != built) {
      if (!taken && seen) *seen = pf;
      taken = true;
      if (num(pf, "frameMs") < kIdleFrameMs) return ms_since(sent);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The handles of every entity of the drawing shown, as SELECTALL selects
// them; the selection is cleared again.
std::vector<JsonValue> all_handles(Program& p) {
  (void)call(p, "cmdline.script", JsonObject{{"text", std::string("SELECTALL\n")}});
  const JsonValue shown = call(p, "ui.inspect");
  const JsonValue* res = result(shown);
  const JsonValue* session = res ? res->find("session") : nullptr;
  const JsonValue* handles = session ? session->find("selection") : nullptr;
  std::vector<JsonValue> out;
  if (handles && handles->if_array()) out = *handles->if_array();
  (void)call(p, "command", JsonObject{{"command", "ai_deselect"}});
  settle(p);
  return out;
}

struct Edit {
  const char* label;
  const char* command;
  JsonObject params;
};

// One edit sent as one command: the list's build (the canvas's build or
// patch time of the list the frame after it shows), its mesh's, and the
// wall time to the first idle frame after it.
struct EditFigures {
  double built = -1;
  double mesh = -1;
  double idle = -1;
};

EditFigures run_edit(Program& p, const Edit& e) {
  EditFigures out;
  const double built_before = num(perf(p), "buildMs");
  const auto sent = Clock::now();
  const JsonValue r = call(p, "command", JsonObject{{"command", std::string(e.command)}, {"params", e.params}});
  if (!result(r)) std::printf("  %s failed: %s\n", e.label, kavrel::to_json(r).c_str());
  JsonValue drawn;
  out.idle = to_idle(p, sent, built_before, &drawn);
  out.built = num(drawn, "buildMs");
  out.mesh = num(drawn, "meshMs");
  settle(p);
  return out;
}

// Edits of the whole drawing as a user makes them: REGEN; everything moved,
// that MOVE undone and done again; REGEN again; an
// ERASE of every twentieth entity and its UNDO. Each is the wall time from
// the command to the first idle frame after it, against REGEN's (the mean
// of the two, which are built beside the canvas while it keeps drawing).
// Target: MOVE, UNDO and REDO of everything within 1.25 times REGEN (an edit
// past the list patch's limit costs no more than a rebuild).
void whole_edits(Program& p, const std::vector<JsonValue>& handles) {
  const Edit regen{"REGEN", "regen", JsonObject{}};
  const EditFigures regen_before = run_edit(p, regen);
  // Named, not selected: every frame after it would draw the selection's
  // outline too, and every inspection list the 200,000 handles selected.
  const kavrel::JsonArray everything(handles.begin(), handles.end());
  const EditFigures moved =
      run_edit(p, {"MOVE all", "move", JsonObject{{"handles", everything}, {"delta", kavrel::JsonArray{10.0, 5.0}}}});
  const EditFigures undone = run_edit(p, {"UNDO", "undo", JsonObject{}});
  const EditFigures redone = run_edit(p, {"REDO", "redo", JsonObject{}});
  const EditFigures regen_after = run_edit(p, regen);
  kavrel::JsonArray some;
  for (std::size_t k = 0; k < handles.size(); k += 20) some.push_back(handles[k]);
  const EditFigures erased = run_edit(p, {"ERASE 5 %", "erase", JsonObject{{"handles", some}}});
  const EditFigures erase_undone = run_edit(p, {"its UNDO", "undo", JsonObject{}});
  const double base = (regen_before.idle + regen_after.idle) / 2;
  std::printf("whole drawing (%zu entities): REGEN to the idle frame %.0f ms and %.0f ms (lists %.1f and %.1f ms)\n",
              handles.size(), regen_before.idle, regen_after.idle, regen_before.built, regen_after.built);
  const auto line = [&](const char* label, const EditFigures& f, bool target) {
    std::printf("%-22s to the idle frame %6.0f ms, %.2fx REGEN%s; the list's build %.1f ms, mesh %.1f ms\n", label,
                f.idle, f.idle / base, target ? " (target <= 1.25x)" : "", f.built, f.mesh);
  };
  line("MOVE of everything", moved, true);
  line("its UNDO", undone, true);
  line("its REDO", redone, true);
  char erase_label[64];
  std::snprintf(erase_label, sizeof erase_label, "ERASE of %zu", some.size());
  line(erase_label, erased, false);
  line("its UNDO", erase_undone, false);
}

// One entity moved, put on another layer and erased, each as one command,
// and REGEN: the display list's build after each (the canvas's build time
// of the list the frame after it shows), and each edit's against REGEN's;
// beside it the mesh's time (a patch of the mesh's stretch, where a whole
// build at 1,000,000 entities takes about 100 ms) and the wall time from
// the command to the first idle frame after it.
void edit_rounds(Program& p) {
  (void)call(p, "cmdline.script", JsonObject{{"text", std::string("ZOOM\nE\n")}});
  settle(p);
  const std::vector<JsonValue> handles = all_handles(p);
  if (handles.empty()) {
    std::printf("  no entity to edit\n");
    return;
  }
  // One entity: the middle one of the whole selection.
  const JsonValue one = handles[handles.size() / 2];
  const Edit edits[] = {
      {"MOVE", "move", JsonObject{{"handles", kavrel::JsonArray{one}}, {"delta", kavrel::JsonArray{10.0, 5.0}}}},
      {"layer change", "laycur", JsonObject{{"handles", kavrel::JsonArray{one}}}},
      {"ERASE", "erase", JsonObject{{"handles", kavrel::JsonArray{one}}}},
      {"REGEN", "regen", JsonObject{}},
  };
  EditFigures figures[std::size(edits)];
  for (std::size_t k = 0; k < std::size(edits); ++k) figures[k] = run_edit(p, edits[k]);
  const double regen = figures[std::size(edits) - 1].built;
  for (std::size_t k = 0; k < std::size(edits); ++k) {
    std::printf("%-13s the list's build %.1f ms (%.0f %% of REGEN's; target <= 10 %% for one entity), mesh %.1f ms; "
                "command to the idle frame %.0f ms\n",
                edits[k].label, figures[k].built, 100 * figures[k].built / regen, figures[k].mesh, figures[k].idle);
  }
  whole_edits(p, handles);
}

// CLOSE of the drawing shown, then the program's resident memory at moments
// after the command's reply, asking nothing meanwhile (the window draws
// what it asks for itself). Target: back within a second.
void close_and_watch(Program& p, const char* label) {
  const auto sent = Clock::now();
  const JsonValue closed = call(p, "command", JsonObject{{"command", "close"}, {"params", JsonObject{{"discard", true}}}});
  if (!result(closed)) std::printf("  CLOSE failed: %s\n", kavrel::to_json(closed).c_str());
  std::printf("%s, after the command (MB):", label);
  for (const int ms : {250, 500, 1000, 2000, 4000}) {
    std::this_thread::sleep_until(sent + std::chrono::milliseconds(ms));
    std::printf(" %.0f at %.2f s", rss_kib(p.pid) / 1024, ms / 1000.0);
  }
  std::printf(" (target: back within 1 s)\n");
}

// CLOSE right after the first complete frame, while the index is built
// beside the canvas: the memory after it.
void close_right_after_open(const fs::path& file, const fs::path& kavrel, const fs::path& home) {
  Program p;
  if (!start(p, kavrel, {file}, home, /*echo=*/false)) return;
  (void)first_complete_frame(p, p.started);
  std::printf("open %.0f MB; ", rss_kib(p.pid) / 1024);
  close_and_watch(p, "CLOSE right after the first frame");
  quit(p);
}

// The drawing exported to a PNG picture as a user asks for it, right after
// it shows, the first export of each new process: the wall time from the
// command to its reply (the picture's list built at the picture's scale,
// painted and encoded, the file written). The window answers nothing
// meanwhile, so this is also how long it stands still.
void export_rounds(const fs::path& file, const fs::path& kavrel, const fs::path& home, int runs) {
  std::vector<double> times;
  Range ms, mb;
  for (int run = 0; run < runs; ++run) {
    Program p;
    if (!start(p, kavrel, {file}, home, /*echo=*/false)) return;
    (void)first_complete_frame(p, p.started);
    settle(p);
    const fs::path out = home / "run" / "export.png";
    const auto sent = Clock::now();
    const JsonValue r =
        call(p, "command", JsonObject{{"command", std::string("export")}, {"params", JsonObject{{"path", out.string()}}}});
    const double took = ms_since(sent);
    if (!result(r)) {
      std::printf("  EXPORT failed: %s\n", kavrel::to_json(r).c_str());
      quit(p);
      return;
    }
    times.push_back(took);
    ms.add(took);
    std::error_code ec;
    mb.add(static_cast<double>(fs::file_size(out, ec)) / 1e6);
    fs::remove(out, ec);
    quit(p);
  }
  std::printf("EXPORT to a 2400 x 1600 PNG, the first of each new process: %.0f-%.0f ms, median %.0f; the file %.1f MB\n",
              ms.lo, ms.hi, median(times), mb.hi);
}

void measure(std::uint64_t count, const fs::path& kavrel, const fs::path& folder, const fs::path& home,
             double empty_kib, bool shot, const Options& opt) {
  std::printf("\n== %llu %s entities ==\n", static_cast<unsigned long long>(count), opt.plan ? "plan" : "mixed");
  const auto found = drawing_for(opt, count, folder);
  if (!found) return;
  const fs::path file = *found;
  const double mb = static_cast<double>(fs::file_size(file)) / 1e6;
  std::printf("file: %s, %.1f MB\n", file.c_str(), mb);

  // The reader alone, each time in a new process.
  Range read_ms, read_rate, cpu_ms_range, whole_ms, peak_mb;
  std::vector<double> rates;
  std::optional<ReadRun> first_read;
  for (int run = 0; run < opt.runs; ++run) {
    const auto r = read_in_new_process(file);
    if (!r) {
      std::printf("the reading child failed\n");
      break;
    }
    if (!first_read) first_read = r;
    read_ms.add(r->ms);
    read_rate.add(mb / (r->ms / 1000));
    rates.push_back(mb / (r->ms / 1000));
    cpu_ms_range.add(r->cpu);
    whole_ms.add(r->whole);
    peak_mb.add((r->peak_kib - r->before_kib) / 1024);
  }
  if (first_read) {
    std::printf("reader from disk in a new process, %d processor(s): %.0f-%.0f MB/s, median %.0f (target >= 100 MB/s); "
                "%.0f-%.0f ms, first run %.0f ms; processor time %.0f-%.0f ms; start to exit %.0f-%.0f ms\n",
                usable_processors(), read_rate.lo, read_rate.hi, median(rates), read_ms.lo, read_ms.hi, first_read->ms,
                cpu_ms_range.lo, cpu_ms_range.hi, whole_ms.lo, whole_ms.hi);
    std::printf("  the read's peak memory: %.0f-%.0f MB over the process before it (%.0f MB)\n", peak_mb.lo, peak_mb.hi,
                first_read->before_kib / 1024);
  }
  if (opt.read_only) return;

  // The program opening the file, each time a new process.
  const double open_target = count <= 200000 ? 1000 : 4000;
  Range open_ms, after_bound_ms, frame_ms, build_ms, mesh_ms, rest_ms, user_ms, system_ms, pace;
  std::vector<double> opens, paces;
  std::unique_ptr<Program> p;
  JsonValue first;
  for (int run = 0; run < opt.runs; ++run) {
    if (p) quit(*p);
    p.reset();  // the last run's program gone, its exit no longer shares the processor
    paces.push_back(pace_ms());
    pace.add(paces.back());
    p = std::make_unique<Program>();
    if (!start(*p, kavrel, {file}, home, /*echo=*/run == 0)) {
      std::printf("the program did not start or bind its control port\n");
      return;
    }
    const double whole = first_complete_frame(*p, p->started, &first);
    const CpuSplit used = cpu_split(p->pid);
    user_ms.add(used.user);
    system_ms.add(used.system);
    open_ms.add(whole);
    opens.push_back(whole);
    const double after_bound = whole - std::chrono::duration<double, std::milli>(p->bound - p->started).count();
    after_bound_ms.add(after_bound);
    frame_ms.add(num(first, "frameMs"));
    build_ms.add(num(first, "buildMs"));
    mesh_ms.add(num(first, "meshMs"));
    rest_ms.add(after_bound - num(first, "frameMs"));
  }
  const auto met = std::count_if(opens.begin(), opens.end(), [&](double ms) { return ms <= open_target; });
  std::printf("open to first complete frame, new process: %.0f-%.0f ms, median %.0f, %d of %zu runs met it (target <= %.0f ms); "
              "after the control port was bound %.0f-%.0f ms\n",
              open_ms.lo, open_ms.hi, median(opens), static_cast<int>(met), opens.size(), open_target,
              after_bound_ms.lo, after_bound_ms.hi);
  std::printf("  runs (ms), each with the host's pace just before it:");
  for (std::size_t k = 0; k < opens.size(); ++k) std::printf(" %.0f (%.0f)", opens[k], paces[k]);
  std::printf("\n");
  const JsonValue* renderer = first.is_object() ? first.find("renderer") : nullptr;
  const std::string renderer_name(renderer && renderer->as_string() ? *renderer->as_string() : "?");
  std::printf("  first list: %.0f primitives, build %.1f ms, mesh %.1f ms, renderer %s\n", num(first, "prims"),
              num(first, "buildMs"), num(first, "meshMs"), renderer_name.c_str());
  // Where the time after the port goes: the first frame's own drawing (the
  // list and the mesh are built in it), and the rest (the read and what
  // follows it before that frame, then the GPU's work and presentation).
  std::printf("  first frame's drawing %.0f-%.0f ms (list build %.0f-%.0f, mesh %.0f-%.0f); after the port, outside "
              "that drawing %.0f-%.0f ms (the read, what follows it, the GPU's work and presentation)\n",
              frame_ms.lo, frame_ms.hi, build_ms.lo, build_ms.hi, mesh_ms.lo, mesh_ms.hi, rest_ms.lo, rest_ms.hi);
  // On one processor the two add up to nearly all of the wait. The kernel's
  // share is mostly fresh pages cleared on their first touch: what that
  // costs is the host's (a page a guest gave back to its host is backed
  // again on its next first touch), the same program and file giving a
  // half to two seconds of it on one host.
  std::printf("  processor time to that frame: the program's own %.0f-%.0f ms, the kernel's for it %.0f-%.0f ms; "
              "the host's pace before each run: a fixed loop %.0f-%.0f ms\n",
              user_ms.lo, user_ms.hi, system_ms.lo, system_ms.hi, pace.lo, pace.hi);
  settle(*p);
  const double open_kib = rss_kib(p->pid);
  std::printf("memory with the drawing open: %.0f MB, %.2f KB per entity (target <= 1.5 KB)\n", open_kib / 1024,
              open_kib * 1024 / 1000 / static_cast<double>(count));
  if (empty_kib > 0) {
    // What the figure holds besides the drawing's own: the empty program
    // (libraries, the GPU driver, the interface).
    std::printf("  of which the empty program %.0f MB; the drawing adds %.0f MB, %.2f KB per entity\n", empty_kib / 1024,
                (open_kib - empty_kib) / 1024, (open_kib - empty_kib) * 1024 / 1000 / static_cast<double>(count));
  }
  if (opt.frames) {
    frame_rounds(*p, count);
  } else if (opt.edits) {
    edit_rounds(*p);
  } else if (opt.drag) {
    drag_rounds(*p);
  } else if (!opt.open_only) {
    view_rounds(*p, open_kib, shot);
    close_and_watch(*p, "memory after CLOSE");
    settle(*p);
    const double closed_kib = rss_kib(p->pid);
    std::printf("memory after CLOSE: %.0f MB, empty program %.0f MB (target: near the empty program)\n",
                closed_kib / 1024, empty_kib / 1024);
  }
  quit(*p);
}

// Closing the drawing while a small one stays open: the program's memory
// then, beside that of the program with only the small drawing open.
void close_beside_another(std::uint64_t count, const fs::path& kavrel, const fs::path& folder, const fs::path& home) {
  std::printf("\n== closing %llu mixed entities while another drawing stays open ==\n",
              static_cast<unsigned long long>(count));
  const auto big = mixed_file(count, folder);
  const fs::path small = folder / "mixed_1000.dxf";
  if (!fs::exists(small)) (void)kavrel::bench::save_mixed(kavrel::bench::mixed_drawing(1000), small);
  if (!big || !fs::exists(small)) return;
  double only_small = -1;
  {
    Program p;
    if (!start(p, kavrel, {small}, home, /*echo=*/false)) return;
    (void)first_complete_frame(p, p.started);
    settle(p);
    only_small = rss_kib(p.pid);
    quit(p);
  }
  Program p;
  // The last file named is the one shown.
  if (!start(p, kavrel, {small, *big}, home, /*echo=*/false)) return;
  (void)first_complete_frame(p, p.started);
  settle(p);
  const double both = rss_kib(p.pid);
  const JsonValue closed = call(p, "command", JsonObject{{"command", "close"}, {"params", JsonObject{{"discard", true}}}});
  if (!result(closed)) std::printf("  CLOSE failed: %s\n", kavrel::to_json(closed).c_str());
  settle(p);
  const double after = rss_kib(p.pid);
  std::printf("memory with both open %.0f MB; after closing the large one %.0f MB; with only the small one open %.0f MB "
              "(target: near it)\n",
              both / 1024, after / 1024, only_small / 1024);
  quit(p);
}

// [SECTION] Idle

// The processor time of the process and all its threads, in milliseconds.
double process_cpu_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command's name, which may hold blanks, in ")".
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::atof(field.c_str());  // utime, stime
  }
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The sample left alone at each size in a new process: after the start has
// settled (the carets blink five seconds after the last input), the share
// of a core it takes over ten seconds and the frames it draws meanwhile
// (beside the two of the inspection that reads them).
void idle_rounds(const fs::path& kavrel, const fs::path& home) {
  constexpr std::pair<int, int> kSizes[] = {{1280, 800}, {1920, 1080}};
  constexpr auto kSettle = std::chrono::seconds(7);
  constexpr auto kSpan = std::chrono::seconds(10);
  for (const auto& [w, h] : kSizes) {
    Program p;
    if (!start(p, kavrel, {}, home, /*echo=*/false, {"--sample"})) {
      std::printf("idle %dx%d: the program did not start\n", w, h);
      continue;
    }
    (void)first_complete_frame(p, Clock::now());
    (void)call(p, "ui.resize", JsonObject{{"width", static_cast<double>(w)}, {"height", static_cast<double>(h)}});
    std::this_thread::sleep_for(kSettle);
    const JsonValue* window = nullptr;
    const JsonValue shown = call(p, "ui.inspect");
    if (const JsonValue* res = result(shown)) window = res->find("window");
    const double frames_before = num(perf(p), "frames");
    // The two frames of that inspection are drawn after its reply.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double cpu_before = process_cpu_ms(p.pid);
    const auto since = Clock::now();
    std::this_thread::sleep_for(kSpan);
    const double cpu = process_cpu_ms(p.pid) - cpu_before;
    const double wall = ms_since(since);
    const double frames = num(perf(p), "frames") - frames_before - 2;
    std::printf("idle %dx%d (window %s): %.2f %% of a core (target under 1 %%), %.0f frames in %.0f s\n", w, h,
                window ? kavrel::to_json(*window).c_str() : "?", 100 * cpu / wall, frames, wall / 1000);
    quit(p);
  }
}

// [SECTION] Launch with and without the DWG converter

// A folder of links to every program in PATH's folders but Node.js: the
// program started with it as its PATH finds no DWG converter, and nothing
// else changes.
std::optional<std::string> path_without_node(const fs::path& home) {
  const fs::path dir = home / "path-without-node";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::nullopt;
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    if (!folder.empty() && folder.front() == '/') {
      for (const auto& e : fs::directory_iterator(fs::path(folder), ec)) {
        const std::string name = e.path().filename().string();
        if (name == "node" || name == "nodejs") continue;
        std::error_code exists;
        if (!fs::exists(fs::symlink_status(dir / name, exists))) fs::create_symlink(e.path(), dir / name, exists);
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return dir.string();
}

// The processes whose parent is `pid`.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream in(e.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    long parent = 0;
    if (fields >> state >> parent && parent == pid) out.push_back(static_cast<pid_t>(std::atol(name.c_str())));
  }
  return out;
}

// The nice value of a process (its main thread), from /proc.
long nice_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int k = 3; k <= 19 && fields >> field; ++k) {
    if (k == 19) return std::atol(field.c_str());
  }
  return 0;
}

// Launch to the first complete frame of `file`, with the DWG converter
// installed and with Node.js hidden from PATH, in alternating pairs of new
// processes (which goes first alternates too): the figure a user meets on
// every launch, whether or not they ever open a DWG file. Target: with the
// converter no slower than 1.15x without (the issue that moved its start
// after the first frame). Then, once, the converter the program started
// after its window settled: its priority and memory.
void launch_rounds(const fs::path& file, const fs::path& kavrel, const fs::path& home, int runs) {
  const auto hidden = path_without_node(home);
  if (!hidden) {
    std::printf("no folder for the PATH without Node.js\n");
    return;
  }
  const double mb = static_cast<double>(fs::file_size(file)) / 1e6;
  std::printf("\n== launch to the first frame of %s (%.1f MB), with the DWG converter and without it ==\n",
              file.c_str(), mb);
  std::vector<double> with, without, with_cpu, without_cpu;
  int children_at_frame = 0;
  for (int round = 0; round < runs; ++round) {
    for (int k = 0; k < 2; ++k) {
      const bool converter = (round + k) % 2 == 0;
      const double pace = pace_ms();
      Program p;
      if (!start(p, kavrel, {file}, home, /*echo=*/false, {}, converter ? std::string() : *hidden)) {
        std::printf("the program did not start or bind its control port\n");
        return;
      }
      const double ms = first_complete_frame(p, p.started);
      const CpuSplit used = cpu_split(p.pid);
      const std::size_t kids = children_of(p.pid).size();
      children_at_frame += static_cast<int>(kids);
      (converter ? with : without).push_back(ms);
      (converter ? with_cpu : without_cpu).push_back(used.user + used.system);
      std::printf("  round %d %-22s %6.0f ms (processor %5.0f ms; processes it started by then: %zu; host's pace %.0f ms)\n",
                  round + 1, converter ? "with the converter" : "Node.js hidden", ms, used.user + used.system, kids, pace);
      if (converter && round == 0) {
        // The window left alone: the converter comes once it has settled.
        std::this_thread::sleep_for(std::chrono::seconds(6));
        (void)perf(p);
        const std::vector<pid_t> started = children_of(p.pid);
        if (started.empty()) {
          std::printf("  6 s after that frame: no converter running (is it installed? tools/setup)\n");
        }
        for (const pid_t c : started) {
          std::printf("  6 s after that frame: converter process %d at nice %ld, %.0f MB resident; the program %.0f MB\n",
                      static_cast<int>(c), nice_of(c), rss_kib(c) / 1024, rss_kib(p.pid) / 1024);
        }
      }
      quit(p);
    }
  }
  const double a = median(with), b = median(without);
  std::printf("launch to first frame, median of %d: with the converter %.0f ms (processor %.0f), Node.js hidden %.0f ms "
              "(processor %.0f): %.2fx (target <= 1.15x); processes started before the first frame: %d\n",
              runs, a, median(with_cpu), b, median(without_cpu), b > 0 ? a / b : 0, children_at_frame);
}

// Runs this program again under xvfb-run with the same arguments; its exit
// status.
int under_xvfb(int argc, char** argv, bool large) {
  std::vector<std::string> args{"xvfb-run", "-a", "-s", large ? "-screen 0 1920x1080x24" : "-screen 0 1280x800x24",
                                fs::read_symlink("/proc/self/exe").string()};
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::vector<char*> cargv;
  for (std::string& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  env_text.push_back(std::string(kUnderXvfb) + "=1");
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xvfb-run", nullptr, nullptr, cargv.data(), envp.data()) != 0) {
    std::printf("xvfb-run could not be started\n");
    return 1;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 1;
  return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kReadChild) == 0) return read_child(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], kSaveChild) == 0) return save_child(argv[2], argv[3]);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it is measured, also into a file
  Options opt;
  bool runs_given = false;
  std::vector<std::uint64_t> counts;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--read") == 0) {
      opt.read_only = true;
    } else if (std::strcmp(argv[i], "--open") == 0) {
      opt.open_only = true;
    } else if (std::strcmp(argv[i], "--close") == 0) {
      opt.close_only = true;
    } else if (std::strcmp(argv[i], "--drag") == 0) {
      opt.drag = true;
      opt.runs = 1;
    } else if (std::strcmp(argv[i], "--frames") == 0) {
      opt.frames = true;
      opt.runs = 1;
    } else if (std::strcmp(argv[i], "--edits") == 0) {
      opt.edits = true;
      opt.runs = 1;
    } else if (std::strcmp(argv[i], "--export") == 0) {
      opt.export_png = true;
    } else if (std::strcmp(argv[i], "--plan") == 0) {
      opt.plan = true;
    } else if (std::strcmp(argv[i], "--idle") == 0) {
      opt.idle = true;
    } else if (std::strcmp(argv[i], "--launch") == 0) {
      opt.launch = true;
      if (!runs_given) opt.runs = 5;
    } else if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
      opt.file = argv[++i];
    } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      opt.runs = std::max(1, std::atoi(argv[++i]));
      runs_given = true;
    } else {
      counts.push_back(std::strtoull(argv[i], nullptr, 10));
    }
  }
  if (counts.empty() && opt.launch) counts = {200000};
  if (counts.empty()) counts = {200000, 1000000};
  if (opt.read_only && !runs_given) opt.runs = 5;
  const char* display = std::getenv("DISPLAY");
  if (!opt.read_only && (!display || !*display) && !std::getenv(kUnderXvfb)) {
    return under_xvfb(argc, argv, /*large=*/opt.idle);
  }
  const fs::path kavrel = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "kavrel";
  if (!opt.read_only && !fs::exists(kavrel)) {
    std::printf("build the program first: %s is missing\n", kavrel.c_str());
    return 1;
  }
  const char* kept = std::getenv("KAVREL_BENCH_MIXED_OUT");
  const fs::path folder = kept && *kept ? fs::path(kept) : fs::temp_directory_path() / "kavrel-bench-mixed";
  fs::create_directories(folder);
  const fs::path home = fs::temp_directory_path() / ("kavrel-window-bench-" + std::to_string(getpid()));
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
  if (opt.idle) {
    idle_rounds(kavrel, home);
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
  }
  if (opt.launch) {
    for (const std::uint64_t count : counts) {
      const auto found = !opt.file.empty() ? std::optional<fs::path>(opt.file) : mixed_file(count, folder);
      if (found) launch_rounds(*found, kavrel, home, opt.runs);
      if (!opt.file.empty()) break;
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
  }
  if (opt.export_png) {
    for (const std::uint64_t count : counts) {
      std::printf("\n== exporting %llu %s entities ==\n", static_cast<unsigned long long>(count),
                  opt.plan ? "plan" : "mixed");
      if (const auto file = drawing_for(opt, count, folder)) export_rounds(*file, kavrel, home, opt.runs);
      if (!opt.file.empty()) break;
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
  }
  if (opt.close_only) {
    for (const std::uint64_t count : counts) {
      std::printf("\n== closing %llu %s entities right after they show ==\n", static_cast<unsigned long long>(count),
                  opt.plan ? "plan" : "mixed");
      if (const auto file = opt.plan ? plan_file(count) : mixed_file(count, folder)) {
        close_right_after_open(*file, kavrel, home);
      }
      if (!opt.plan) close_beside_another(count, kavrel, folder, home);
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
  }
  double empty_kib = -1;
  if (!opt.read_only && !opt.drag && !opt.frames && !opt.edits) {
    empty_kib = empty_program_kib(kavrel, home);
    std::printf("empty program: %.0f MB\n", empty_kib / 1024);
  }
  for (std::size_t i = 0; i < counts.size(); ++i) {
    measure(counts[i], kavrel, folder, home, empty_kib, i + 1 == counts.size(), opt);
  }
  if (!opt.read_only && !opt.open_only && !opt.drag && !opt.frames && !opt.edits) close_beside_another(counts.back(), kavrel, folder, home);
  std::error_code ignored;
  fs::remove_all(home, ignored);
  return 0;
}
