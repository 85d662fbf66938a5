// Opening a DWG file on a worker thread, and the interface's side of it: the
// start, the busy answer to a second open, the status line and the cancel,
// and the drawing handed to the session when it is ready.
#include "ui/app/dwg_open.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "commands/file/file.hpp"
#include "commands/xref/xref.hpp"
#include "dwg/bridge.hpp"
#include "engine/registry.hpp"
#include "io/io.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/control.hpp"
#include "ui/i18n/i18n.hpp"
#include "ui/platform/window_shell.hpp"

namespace kavrel::ui {

namespace {

// The interface thread and a worker meet in DwgOpening: the worker fills result_ and then sets
// done_, and the interface thread collects the result once it sees the flag. start_dwg_open picks
// the paths that go to the worker by the file's first bytes and answers with "converting" at once.
// poll_dwg_open later moves the finished drawing into the session, answers a waiting control
// request and reports through opened. dwg_opening holds one conversion at a time, and destroying
// it cancels and joins. tend_warm_converter separately starts and releases a warm converter as
// warm_plan decides.
std::int64_t dwg_open_clock_ms() {
  using namespace std::chrono;
  // A steady clock keeps the elapsed seconds right when the system time is changed; the value has
  // meaning only as a difference from another reading.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Model space plus every layout: 10 entities in the model and layouts of 2 and 3 give 15. The
// model and layouts pointers must not be null.
std::uint64_t model_and_layout_entities(const doc::Drawing& d) {
  std::uint64_t n = d.model->size();
  for (const auto& l : *d.layouts) n += l.entities.size();
  return n;
}

}  // namespace

DwgOpening::DwgOpening(std::string path, dwg::Converter converter)
    : path_(std::move(path)), started_ms_(dwg_open_clock_ms()) {
  // The thread starts in the body, once all members are constructed, because run uses them through
  // this.
  try {
    worker_ = std::thread([this, c = std::move(converter)]() mutable { run(std::move(c)); });
  } catch (const std::system_error& e) {
    // A thread that cannot start becomes an ordinary failed result, so polling reports it like a
    // file that did not open. worker_ stays unjoinable, which take and the destructor both check.
    result_ = std::unexpected(fmt::format("{}: no thread to open it on ({})", path_, e.what()));
    done_.store(true, std::memory_order_release);
  }
}

// The join is required: destroying a joinable std::thread terminates the program, and run still
// uses this object's members. The cancel comes first to shorten the wait.
DwgOpening::~DwgOpening() {
  cancel();
  if (worker_.joinable()) worker_.join();
}

void DwgOpening::run(dwg::Converter converter) {
  auto bytes = read_text_file_limited(std::filesystem::path(path_), io::kMaxDrawingFileBytes);
  if (!bytes) {
    result_ = std::unexpected(
        commands::bad("open", fmt::format("{}: {}", path_, bytes.error().message(io::kMaxDrawingFileBytes)))
            .display());
  } else {
    // The reader gets the address of cancel_, so a cancel from the interface thread reaches a
    // conversion already under way.
    auto d = io::read_dwg(*bytes, converter, &cancel_);
    if (d) {
      result_ = std::move(*d);
    } else if (std::string said = d.error().display(); said == dwg::kCancelled) {
      // A cancel keeps its bare text, without the file name or the wording of a refused open.
      result_ = std::unexpected(std::move(said));
    } else {
      // A file that does not open is refused as the open command refuses
      // any other, naming the file.
      result_ = std::unexpected(commands::bad("open", fmt::format("{}: {}", path_, said)).display());
    }
  }
  // The release store comes after the last write to result_ and pairs with the acquire load in
  // done(), so a thread that sees true also sees the whole result.
  done_.store(true, std::memory_order_release);
}

std::expected<doc::Drawing, std::string> DwgOpening::take() {
  // After the join the worker can no longer touch result_. Called before done(), this blocks until
  // the conversion ends.
  if (worker_.joinable()) worker_.join();
  if (!result_) return std::unexpected(std::string("the DWG file is still being converted"));
  std::expected<doc::Drawing, std::string> out = std::move(*result_);
  // The result is handed out once; a second call gets the "still being converted" message.
  result_.reset();
  return out;
}

bool opens_through_converter(std::string_view path) {
  // Non-blocking and regular files only: a FIFO's open or read would hold
  // the interface thread until something wrote to it.
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  char head[8] = {};
  std::size_t got = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // A read may return fewer bytes than asked, so it repeats until all 8 are in. A 5-byte file
    // ends with got at 5 and is turned down below.
    while (got < sizeof head) {
      const ssize_t n = ::read(fd, head + got, sizeof head - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  if (got < sizeof head) return false;
  const std::string_view bytes(head, sizeof head);
  return io::looks_like_dwg(bytes) && io::old_dwg_version(bytes).empty();
}

std::optional<std::string> not_a_regular_file(std::string_view path) {
  struct stat st {};
  // A path that stat cannot examine gives no message here, leaving the error to the usual open.
  if (::stat(std::string(path).c_str(), &st) != 0 || S_ISREG(st.st_mode)) return std::nullopt;
  return fmt::format("{}: not a regular file; only drawing files can be opened", path);
}

// [SECTION] The application's side

std::optional<std::expected<JsonValue, std::string>> CadApp::start_dwg_open(const JsonValue& params) {
  const JsonValue* p = params.is_object() ? params.find("path") : nullptr;
  const auto path = p != nullptr ? p->as_string() : std::nullopt;
  if (!path) return std::nullopt;
  // Refused in the words the engine's open uses for its own refusals.
  if (std::optional<std::string> refused = not_a_regular_file(*path)) {
    return std::unexpected(commands::bad("open", *refused).display());
  }
  // This comes before the busy check, so a file that does not need the converter can still be
  // opened during a conversion.
  if (!opens_through_converter(*path)) return std::nullopt;
  if (dwg_opening) {
    std::string text = fmt::format(
        "{} is still being opened: wait for it, or cancel it in the status bar, before opening another drawing",
        commands::file::file_name(dwg_opening->path()));
    return std::unexpected(std::move(text));
  }
  dwg_opening = std::make_unique<DwgOpening>(std::string(*path), dwg_converter);
  log_info("kavrel::ui", "converting the DWG file {} off the interface thread", *path);
  return JsonValue(JsonObject{{"converting", true}, {"path", std::string(*path)}});
}

void CadApp::tend_warm_converter(ShellControl& shell) {
  if (!keep_dwg_converter_warm || frames_drawn == 0) return;
  const auto now = warm_clock ? warm_clock() : std::chrono::steady_clock::now();
  if (const auto used = dwg::warm_last_used()) warm_plan.used(*used);
  // A list still building is the first frame's work: the converter waits.
  const bool busy = dwg_opening != nullptr || canvas.pending != nullptr;
  const auto act = [&](dwg::WarmPlan::Act a) {
    switch (a) {
      case dwg::WarmPlan::Act::None:
        break;
      case dwg::WarmPlan::Act::Start:
        dwg::warm_up(dwg_converter, dwg::WarmPriority::Idle);
        break;
      case dwg::WarmPlan::Act::Release:
        // A conversion of its own (an insert, say) holds it: later.
        if (!dwg::release_warm()) warm_plan.used(now);
        break;
    }
  };
  if (dialogs_.dialog && dialogs_.dialog->is_open()) act(warm_plan.dialog(now));
  act(warm_plan.frame(now, busy));
  if (const auto due = warm_plan.due_in(now)) {
    // Rounding up and adding a millisecond puts the next frame past the due time: 12.3 ms becomes
    // 13, then 14.
    shell.repaint_after(std::chrono::ceil<std::chrono::milliseconds>(*due) + std::chrono::milliseconds(1));
  }
}

void CadApp::cancel_dwg_open() {
  if (dwg_opening) dwg_opening->cancel();
}

std::optional<std::string> CadApp::dwg_open_progress() const {
  if (!dwg_opening) return std::nullopt;
  // Whole seconds, rounded down: 1999 ms shows as 1 s.
  const std::int64_t seconds = (dwg_open_clock_ms() - dwg_opening->started_ms()) / 1000;
  const std::string name = commands::file::file_name(dwg_opening->path());
  if (dwg_opening->cancelled()) return fmt::format("{}: {}", name, i18n::t("cancelling"));
  return fmt::format("{}: {} ({} s)", name, i18n::t("converting the DWG file"), seconds);
}

bool CadApp::poll_dwg_open() {
  if (!dwg_opening) return false;
  if (!dwg_opening->done()) return true;
  // Emptying dwg_opening first lets a new opening start from here on, while ended keeps the path
  // and the waiting request alive to the end of the function.
  std::unique_ptr<DwgOpening> ended = std::move(dwg_opening);
  auto drawing = ended->take();
  std::expected<JsonValue, std::string> result;
  if (!drawing) {
    result = std::unexpected(drawing.error());
    session.echo(drawing.error());
    if (ended->new_drawing_if_failed && !session.has_document()) session.new_drawing(/*metric=*/false);
  } else {
    // Counted before the next statement moves the drawing away.
    const std::uint64_t entities = model_and_layout_entities(*drawing);
    const std::size_t index = session.open_drawing(std::move(*drawing), commands::file::file_name(ended->path()),
                                                   ended->path());
    commands::xref::after_open(session, index);
    JsonArray warnings;
    for (const std::string& note : *session.documents[index].drawing->read_notes) warnings.push_back(JsonValue(note));
    result = JsonValue(JsonObject{{"entities", entities},
                                  {"index", static_cast<std::uint64_t>(index)},
                                  {"warnings", JsonValue(std::move(warnings))}});
  }
  if (ended->waiting) ended->waiting->reply(result ? control::ok(*result) : control::err(result.error()));
  opened(result);
  return false;
}

}  // namespace kavrel::ui
