// The process's code mapped ahead of its first calls. In a fresh process
// each first call into code not yet run faults the pages it runs on (one
// fault maps 16 pages and cost 15–50 µs on the virtual machines measured
// here), and on those machines the first touch of each 4 KiB page through a
// new mapping costs 2–10 µs more even once mapped: the first menu open or
// the first fillet of a session paid for every page of code it ran.
#pragma once

#include <cstddef>
#include <string_view>

namespace kavrel {

// What start-up does ahead for the code of a loaded object named `path`
// (as the dynamic linker gives it: empty for the executable).
enum class CodeAhead {
  kNone,    // left to its first calls: large libraries run mostly by their
            // own start-up (the GPU driver's, the windowing system's)
  kMapped,  // mapped (the executable, the C library and the compiler's)
  kTouched  // mapped and every page touched: the maths and C++ libraries,
            // small, and run by the first calls of every module
};
CodeAhead code_ahead_of(std::string_view path) noexcept;

// Maps the pages of the read-only segments (code and constants) of the
// objects `code_ahead_of` names into the process now, as faults would, and
// touches those it says to touch. Returns the bytes mapped. Only reads, and
// only a hint: a kernel without the populate advice (before 5.14) leaves
// every page to its first call. Costs 3–5 ms in the program (17 MB mapped,
// 3 MB of it touched).
std::size_t map_code_ahead() noexcept;

// Touches every page of the executable's read-only segments, mapped or not
// (its 17 MB cost 10–40 ms on those machines): for a thread that runs only
// when a processor would otherwise idle. Returns the bytes touched.
std::size_t touch_executable_code() noexcept;

}  // namespace kavrel
