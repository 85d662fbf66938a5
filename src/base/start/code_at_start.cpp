// Linked into the program and the benchmark executables with the heap's
// start-up (the object library kavrel_heap_at_start): maps the code first
// calls run before main (see base/code_pages.hpp), and touches the
// executable's pages on a thread that runs only while a processor would
// otherwise idle, so that a user's first menu open or first fillet does not
// pay for the pages of code it meets.
#include <pthread.h>
#include <sched.h>

#include <cstddef>

#include "base/code_pages.hpp"

namespace {

// Touching the executable's pages costs several milliseconds: never ahead
// of the work start-up does, so the thread first makes itself idle-only (a
// thread's attributes cannot ask for that). A first call that meets a page
// it has not reached yet costs what it did before.
void* touch_in_idle_time(void*) {
  const sched_param idle{};
  if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle) == 0) kavrel::touch_executable_code();
  return nullptr;
}

// Without such a thread the pages are left to their first calls.
void start_touching() noexcept {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return;
  pthread_t thread;
  if (pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
      pthread_attr_setstacksize(&attr, std::size_t{64} << 10) == 0) {
    pthread_create(&thread, &attr, touch_in_idle_time, nullptr);
  }
  pthread_attr_destroy(&attr);
}

const bool code_mapped = (kavrel::map_code_ahead(), start_touching(), true);

}  // namespace
