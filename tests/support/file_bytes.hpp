// A whole file's bytes for a test to look at. Read in one copy: a character
// at a time (an istreambuf_iterator) costs seconds over large files and the
// corpus in the tests' unoptimized code, more so under the sanitizers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kavrel::test {

// Empty where the file cannot be read.
[[nodiscard]] std::string file_bytes(const std::filesystem::path& path);
[[nodiscard]] std::vector<std::uint8_t> file_octets(const std::filesystem::path& path);

}  // namespace kavrel::test
