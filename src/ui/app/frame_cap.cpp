// The frame-rate cap.
#include "ui/app/frame_cap.hpp"

#include <thread>

namespace kavrel::ui {

std::chrono::nanoseconds FrameCap::advance(Clock::time_point now) {
  const std::chrono::nanoseconds left =
      deadline && *deadline > now ? std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - now)
                                  : std::chrono::nanoseconds(0);
  if (now.time_since_epoch() > Clock::duration::max() - left - interval) {
    deadline.reset();  // the sum would overflow
  } else {
    deadline = now + left + interval;
  }
  return left;
}

void FrameCap::wait() {
  // sleep_for resumes after an interruption with the time that was left.
  std::this_thread::sleep_for(advance(Clock::now()));
}

}  // namespace kavrel::ui
