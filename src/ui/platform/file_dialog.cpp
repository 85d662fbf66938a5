// The desktop file dialog through zenity, and the in-window fallback.
#include "ui/platform/file_dialog.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "ui/control/widgets.hpp"

// Lets the user pick a path without blocking the caller: start() opens a dialog, repeated poll()
// calls report nothing until it closes, and then one poll() hands over the answer. The zenity
// version spawns a child process, collects its standard output through a non-blocking pipe and
// takes the path once the child has exited. The in-window version has no process; its answer is
// produced inside draw(), so draw() must run each frame for it ever to finish. Both refuse a
// second start() while one is open, and the factory at the end picks between them.
extern char** environ;

namespace kavrel::ui {

namespace {

constexpr std::string_view kTarget = "kavrel::ui";

// Space-separated globs, used both for zenity's filter argument and for the hint lines of the
// in-window dialog: {"dxf", "dwg"} gives "*.dxf *.dwg", while "*" stays a bare "*".
std::string pattern_list(const DialogFilter& f) {
  std::string out;
  for (const std::string& e : f.extensions) {
    if (!out.empty()) out += ' ';
    out += e == "*" ? "*" : "*." + e;
  }
  return out;
}

class ZenityDialog final : public FileDialog {
 public:
  explicit ZenityDialog(std::filesystem::path program) : program_(std::move(program)) {}
  ~ZenityDialog() override {
    // A pid above zero means the child has not been reaped yet, so its number cannot have been
    // reused and signalling it reaches the right group.
    if (pid_ > 0) {
      // The dialog runs in its own process group: end it with anything it started.
      ::kill(-pid_, SIGTERM);
      int status = 0;
      // Polls about every 10 ms, so a child that ignores SIGTERM delays destruction by roughly a
      // second before SIGKILL and a final blocking wait. A waitpid error other than EINTR means
      // there is nothing left to reap.
      for (int i = 0; i < 100; ++i) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || (done < 0 && errno != EINTR)) break;
        if (i == 99) {
          ::kill(-pid_, SIGKILL);
          (void)::waitpid(pid_, &status, 0);
          break;
        }
        ::usleep(10'000);
      }
    }
    if (fd_ >= 0) ::close(fd_);
  }

  bool start(const DialogRequest& request) override {
    if (pid_ > 0) return false;
    int pipe_fds[2];
    // O_CLOEXEC keeps both pipe ends from leaking into the child; the dup2 below gives it a copy
    // on descriptor 1 without that flag.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    std::vector<std::string> args = zenity_arguments(request);
    args.insert(args.begin(), program_.string());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not be changed or destroyed until
    // posix_spawn has returned.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 puts the child in a new group whose id equals its pid, which is what lets the
    // destructor signal -pid_. The signal mask and ignored signals would otherwise be inherited
    // across exec, and a blocked or ignored SIGTERM would defeat that request to stop.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program_.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    // posix_spawn returns the error number itself rather than setting errno, hence strerror(rc).
    if (rc != 0) {
      ::close(pipe_fds[0]);
      log_warn(kTarget, "file dialog: {}: {}", program_.string(), std::strerror(rc));
      return false;
    }
    ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    // The members change only after everything has succeeded, so a failed start leaves the dialog
    // closed and ready for another try.
    pid_ = pid;
    fd_ = pipe_fds[0];
    output_.clear();
    return true;
  }

  bool is_open() const override { return pid_ > 0; }
  bool ends_elsewhere() const override { return true; }

  // The outer optional says whether there is an answer, the inner one whether a path was chosen.
  // Still running gives an empty outer value; cancel or failure gives a filled outer value holding
  // an empty inner one.
  std::optional<std::optional<std::string>> poll() override {
    if (pid_ <= 0) return std::nullopt;
    // Emptying the pipe while the child runs keeps it from blocking on a full pipe and so never
    // exiting.
    drain();
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == 0) return std::nullopt;
    // The child may have written between the first drain and its exit; once waitpid reports the
    // exit, all of its own output is in the pipe.
    drain();
    // Marks the child as reaped: later polls return nothing, start() is allowed again and the
    // destructor sends no signal.
    pid_ = -1;
    ::close(fd_);
    fd_ = -1;
    // zenity answers 0 with the path, 1 on cancel; anything else is a failure.
    if (done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      if (done > 0 && WIFEXITED(status) && WEXITSTATUS(status) != 1) {
        log_warn(kTarget, "file dialog ended with status {}", WEXITSTATUS(status));
      }
      return std::optional<std::string>{};
    }
    while (!output_.empty() && (output_.back() == '\n' || output_.back() == '\r')) output_.pop_back();
    // A successful exit without any text counts as a cancel, so callers never receive an empty
    // path.
    if (output_.empty()) return std::optional<std::string>{};
    return std::optional<std::string>(utf8_lossy(output_));
  }

 private:
  // Reads until the pipe is empty for now (EAGAIN) or closed (0 bytes). Past the size limit it
  // goes on reading but discards, so the child can still finish writing.
  void drain() {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      // A path is short; a runaway child cannot grow the buffer without end.
      if (output_.size() < 65536) output_.append(buf, static_cast<std::size_t>(n));
    }
  }

  std::filesystem::path program_;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
};

class InWindowDialog final : public FileDialog {
 public:
  bool start(const DialogRequest& request) override {
    if (open_) return false;
    request_ = request;
    path_ = request.kind == DialogRequest::Kind::Save ? request.suggested_name : std::string();
    open_ = true;
    focus_ = true;
    return true;
  }
  bool is_open() const override { return open_; }
  std::optional<std::optional<std::string>> poll() override {
    if (!answer_) return std::nullopt;
    auto out = std::move(answer_);
    // Moving from an optional leaves it engaged, so without the reset the next poll would answer
    // again.
    answer_.reset();
    return out;
  }
  void draw() override {
    if (!open_) return;
    const bool save = request_.kind == DialogRequest::Kind::Save;
    const std::string asked = !request_.title.empty() ? request_.title : save ? "Save Drawing As" : "Open Drawing";
    // ImGui takes the window's identity from the part after "###", so the visible title can vary
    // between requests while it stays the same window.
    const std::string title = asked + "###kavrel-file-dialog";
    ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_Appearing);
    const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
    ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    bool keep = true;
    // Opened from another window (the Plot dialog's OK), it comes up on top
    // of it and takes the keys.
    if (focus_) ImGui::SetNextWindowFocus();
    if (ImGui::Begin(title.c_str(), &keep, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
      control::record_window(asked);
      ImGui::TextUnformatted("File name:");
      if (focus_) {
        // Applies to the next widget, so it has to come right before the path field; clearing
        // focus_ makes it happen once per start.
        ImGui::SetKeyboardFocusHere();
        focus_ = false;
      }
      const bool entered =
          ImGui::InputText("##path", &path_, ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
      for (const DialogFilter& f : request_.filters) {
        const std::string line = f.label + "  (" + pattern_list(f) + ")";
        // The text goes through "%s" because a label containing a percent sign would otherwise be
        // read as a format.
        ImGui::TextDisabled("%s", line.c_str());
      }
      const char* action = save ? "Save" : "Open";
      const bool chosen = ImGui::Button(action);
      control::record_widget(action, "button");
      if (chosen || entered) {
        // Confirming an empty field does nothing and the dialog stays open.
        if (!path_.empty()) finish(path_);
      }
      ImGui::SameLine();
      const bool cancelled = ImGui::Button("Cancel");
      control::record_widget("Cancel", "button");
      if (cancelled || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) keep = false;
    }
    ImGui::End();
    // The open_ test lets a path confirmed earlier in this frame stand when Escape or the close
    // button arrives with it.
    if (!keep && open_) finish(std::nullopt);
  }

 private:
  // Assigning even an empty path fills the outer optional, which is how a cancel reaches poll().
  void finish(std::optional<std::string> path) {
    open_ = false;
    answer_ = std::move(path);
  }

  DialogRequest request_;
  std::string path_;
  bool open_ = false;
  bool focus_ = false;
  std::optional<std::optional<std::string>> answer_;
};

// Returns the first match in PATH order. With "/usr/bin:tools:/opt/bin" it tries /usr/bin, skips
// the relative "tools", then tries /opt/bin.
std::optional<std::filesystem::path> find_in_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // An empty or relative entry would make the current folder decide what runs.
    if (dir.empty() || dir.front() != '/') continue;
    std::filesystem::path candidate = std::filesystem::path(dir) / name;
    // access() alone would also accept a directory, whose execute bit means it may be searched.
    if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

// Each element reaches zenity as one argument with no shell between, so spaces in titles and names
// need no quoting. A filter labelled "Drawings" with extension "dxf" becomes
// "--file-filter=Drawings | *.dxf".
std::vector<std::string> zenity_arguments(const DialogRequest& request) {
  std::vector<std::string> args{"--file-selection"};
  if (!request.title.empty()) args.push_back("--title=" + request.title);
  if (request.kind == DialogRequest::Kind::Save) {
    args.emplace_back("--save");
    args.emplace_back("--confirm-overwrite");
    if (!request.suggested_name.empty()) args.push_back("--filename=" + request.suggested_name);
  }
  for (const DialogFilter& f : request.filters) args.push_back("--file-filter=" + f.label + " | " + pattern_list(f));
  return args;
}

std::unique_ptr<FileDialog> make_in_window_dialog() { return std::make_unique<InWindowDialog>(); }

std::unique_ptr<FileDialog> make_zenity_dialog(std::filesystem::path program) {
  return std::make_unique<ZenityDialog>(std::move(program));
}

std::unique_ptr<FileDialog> make_file_dialog() {
  // Only the variable's presence counts; any value turns zenity off.
  if (std::getenv("KAVREL_NO_FILE_DIALOG") == nullptr) {
    if (auto zenity = find_in_path("zenity")) return make_zenity_dialog(*zenity);
  }
  return make_in_window_dialog();
}

}  // namespace kavrel::ui
