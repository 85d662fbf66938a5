// Large buffers given back to the system on a thread of their own: freeing
// hundreds of megabytes, page by page, on the thread that is about to draw
// the first frame of a drawing just read would hold that frame up.
#pragma once

#include <cstdint>
#include <vector>

namespace kavrel {

// Frees the bytes: here when they are few, else on a detached thread (here
// too when no thread can be started).
void release_in_background(std::vector<std::uint8_t> bytes) noexcept;

}  // namespace kavrel
