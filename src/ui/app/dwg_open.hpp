// A DWG file being opened off the interface thread: its converter runs on a
// worker while the window keeps drawing and answering; the frame loop takes
// the drawing when it is ready. A cancel kills the converter's processes at
// once (and its private folder goes with them).
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "doc/drawing.hpp"
#include "dwg/converter.hpp"
#include "ui/control/request.hpp"

namespace kavrel::ui {

class DwgOpening {
 public:
  // Starts reading and converting the file at `path` on a thread of its own.
  DwgOpening(std::string path, dwg::Converter converter);
  // Cancels a conversion still running and waits for its thread.
  ~DwgOpening();
  DwgOpening(const DwgOpening&) = delete;
  DwgOpening& operator=(const DwgOpening&) = delete;

  const std::string& path() const noexcept { return path_; }
  std::int64_t started_ms() const noexcept { return started_ms_; }
  void cancel() noexcept { cancel_.store(true); }
  bool cancelled() const noexcept { return cancel_.load(); }
  bool done() const noexcept { return done_.load(std::memory_order_acquire); }
  // The drawing or the message, once done(); the thread has ended by then.
  [[nodiscard]] std::expected<doc::Drawing, std::string> take();

  // The control request whose reply waits for the end of the opening.
  std::optional<control::ControlRequest> waiting;
  // The window opened with this file alone: a failure leaves a new drawing
  // in its place, as a failed path of the start does.
  bool new_drawing_if_failed = false;

 private:
  void run(dwg::Converter converter);

  std::string path_;
  std::int64_t started_ms_ = 0;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> done_{false};
  std::optional<std::expected<doc::Drawing, std::string>> result_;
  std::thread worker_;
};

// True when the file at `path` starts like a DWG file the converter reads
// (R13 on); files it cannot tell, older DWG and everything else open the
// usual way. Never waits on the file (a FIFO is not a DWG file).
bool opens_through_converter(std::string_view path);
// The message refusing a path that names something other than a regular
// file (a FIFO, a device, a folder); none for a regular or missing file.
std::optional<std::string> not_a_regular_file(std::string_view path);

}  // namespace kavrel::ui
