// A drawing file's bytes read whole into a block of their own, as the base
// reader's rules have it (regular files only, never more than limit + 1
// bytes), without the copies a vector and a string of them would cost: a
// large file lands straight in huge pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/file_io.hpp"

namespace kavrel::io {

class FileBytes {
 public:
  FileBytes() noexcept = default;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  FileBytes(FileBytes&& o) noexcept;
  FileBytes& operator=(FileBytes&& o) noexcept;
  ~FileBytes();

  std::string_view text() const noexcept { return {data_, size_}; }
  std::span<const std::uint8_t> bytes() const noexcept {
    return {reinterpret_cast<const std::uint8_t*>(data_), size_};
  }
  std::size_t size() const noexcept { return size_; }

 private:
  friend std::expected<FileBytes, FileReadError> read_file_bytes(const std::filesystem::path& path,
                                                                 std::uint64_t limit);
  // Room for `capacity` bytes, the first `keep` of the old block kept;
  // false (nothing changed) when the memory is not there.
  bool reserve(std::size_t capacity, std::size_t keep) noexcept;
  void release() noexcept;

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool huge_ = false;  // from map_huge_block, else from new[]
};

// The whole file when it is a regular file of at most `limit` bytes; the
// faults and messages of read_file_limited.
[[nodiscard]] std::expected<FileBytes, FileReadError> read_file_bytes(const std::filesystem::path& path,
                                                                      std::uint64_t limit);

}  // namespace kavrel::io
