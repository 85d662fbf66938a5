// The frame-rate cap used while vertical synchronisation is off: each frame
// waits for its deadline, and the next deadline is one interval later.
#pragma once

#include <chrono>
#include <optional>

namespace kavrel::ui {

struct FrameCap {
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::nanoseconds k240Hz{4'166'666};

  std::optional<Clock::time_point> deadline;
  std::chrono::nanoseconds interval = k240Hz;

  // How long to sleep at `now`, moving the deadline on (the later of the old
  // deadline and now, plus the interval).
  std::chrono::nanoseconds advance(Clock::time_point now);
  // advance() at the current time, then sleeps that long.
  void wait();
};

}  // namespace kavrel::ui
