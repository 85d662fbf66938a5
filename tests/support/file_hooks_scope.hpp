// The engine's file hook slots set for one test and put back as they were
// after it, so tests that need different hooks run in one process in any
// order. For test executables that link the engine.
#pragma once

#include <optional>
#include <utility>

#include "engine/file_hooks_swap.hpp"

namespace kavrel::test {

class FileHooksScope {
 public:
  // Empty slots: the hooks say "not available" and installing succeeds.
  FileHooksScope() : saved_(engine::test_only::exchange_file_hooks({})) {}
  explicit FileHooksScope(const engine::IoHooks& io, std::optional<engine::WriteAsHook> write_as = std::nullopt)
      : saved_(engine::test_only::exchange_file_hooks({io, write_as})) {}
  ~FileHooksScope() { (void)engine::test_only::exchange_file_hooks(std::move(saved_)); }
  FileHooksScope(const FileHooksScope&) = delete;
  FileHooksScope& operator=(const FileHooksScope&) = delete;

 private:
  engine::test_only::FileHookSlots saved_;
};

}  // namespace kavrel::test
