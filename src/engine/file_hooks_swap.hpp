// For tests only: the program fills the file hook slots once at start-up, but
// the tests of one executable need different hooks from one another, so a
// test swaps its own in and puts the previous ones back (see
// tests/support/file_hooks_scope.hpp). The program never includes this.
#pragma once

#include <optional>

#include "engine/file_hooks.hpp"

namespace kavrel::engine::test_only {

// What the slots hold; an empty optional is an empty slot, as at start-up
// (installing into it succeeds again).
struct FileHookSlots {
  std::optional<IoHooks> io;
  std::optional<WriteAsHook> write_as;
};

// Sets the slots to `next` and answers what they held. Only while no other
// thread may call the hooks: readers take the slots without a lock.
FileHookSlots exchange_file_hooks(FileHookSlots next) noexcept;

}  // namespace kavrel::engine::test_only
