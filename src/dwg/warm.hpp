// The converter kept warm: one process per program run that has compiled the
// converter's WebAssembly module and converts one drawing at a time, each in
// a worker of its own that ends with the conversion (converter/dwg2dxf.mjs
// --serve). Starting Node.js and compiling the module is most of a cold
// conversion's time; here it is paid once, ahead of the first open.
//
// Each conversion keeps the bounds of a cold one: the server runs in its own
// process group with the converter's memory limit, in a private folder with
// the converter's environment; a conversion that passes its time limit or
// its output cap, or is cancelled, or whose server dies, kills the whole
// group and removes its folder; the next conversion starts a fresh server.
//
// Starting it costs most of a second of a core and as much memory again as
// the empty program: a program that opens no DWG should never pay that
// while its user waits. WarmPlan says when the program starts and ends it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "dwg/capped_writer.hpp"
#include "dwg/child.hpp"
#include "dwg/converter.hpp"

namespace kavrel::dwg {

// Idle: the server runs at the lowest priority (nice 19), taking only the
// processor time nothing else wants, until its first conversion raises it
// back (where the system lets a process raise a priority it lowered).
enum class WarmPriority : std::uint8_t { Normal, Idle };

// Starts the warm converter of `converter` (its serve_argv) unless it runs
// already; returns at once (the module compiles in the server meanwhile).
// Nothing happens for a converter without serve_argv or that is not there.
void warm_up(const Converter& converter, WarmPriority priority = WarmPriority::Normal);

// Waits until the warm converter of `converter` has its module compiled and
// a worker ready, for at most `timeout`; false when it did not get there (or
// there is none).
bool wait_warm(const Converter& converter, std::chrono::milliseconds timeout);

// Runs one conversion (the files named as the converter's three arguments)
// in the warm converter, starting it when needed: the outcome as run_child
// gives it. None when the warm converter cannot take it now (another
// conversion holds it, it could not be started, or `converter` has no
// serve_argv): the caller runs a cold converter instead.
[[nodiscard]] std::optional<std::expected<ChildOutcome, int>> run_warm(const Converter& converter,
                                                                       const std::filesystem::path& input,
                                                                       const std::filesystem::path& header,
                                                                       const std::filesystem::path& records,
                                                                       CappedWriter& out,
                                                                       const std::atomic<bool>* cancel = nullptr);

// Ends the warm converter (its whole process group), if one runs.
void stop_warm();
// The same unless a conversion holds it now: false then, and it runs on.
bool release_warm();
// When the warm converter last took a conversion in this process; none
// before the first.
std::optional<std::chrono::steady_clock::time_point> warm_last_used();

// When the program keeps the converter warm: never while it starts; once
// the window has drawn and nothing has been in hand for a moment (kQuiet),
// at idle priority; while a file dialog is open (a DWG may be picked); and a
// DWG open starts it by itself. After kRelease without a conversion or a
// file dialog it is ended, its memory given back; the next file dialog or
// DWG open starts it again. The caller does what each call answers; times
// come from the caller's clock, so the plan runs without one.
class WarmPlan {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kQuiet = std::chrono::seconds(3);
  static constexpr Clock::duration kRelease = std::chrono::minutes(5);
  enum class Act : std::uint8_t { None, Start, Release };

  // A frame after the first: `busy` when the program had work in hand (a
  // drawing's list being built, a DWG converting).
  [[nodiscard]] Act frame(Clock::time_point now, bool busy);
  // A file dialog is open.
  [[nodiscard]] Act dialog(Clock::time_point now);
  // The converter took a conversion at `at` (it starts for one by itself).
  void used(Clock::time_point at);
  // How long until frame() acts, for the caller to have a frame then; none
  // when nothing is due.
  std::optional<Clock::duration> due_in(Clock::time_point now) const;
  bool warm() const noexcept { return warm_; }

 private:
  bool idle_done_ = false;  // the start at idle is made once a run
  bool warm_ = false;
  std::optional<Clock::time_point> quiet_since_;
  Clock::time_point last_use_{};
};

}  // namespace kavrel::dwg
