/*
 * Reads a whole file through one stream buffer copy; the octet form converts that string, so both
 * are empty when opening fails.
 */
#include "support/file_bytes.hpp"

#include <fstream>
#include <sstream>

namespace kavrel::test {

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Called on an rvalue, str() can give up its buffer instead of copying it.
  return std::move(bytes).str();
}

std::vector<std::uint8_t> file_octets(const std::filesystem::path& path) {
  const std::string bytes = file_bytes(path);
  return {bytes.begin(), bytes.end()};
}

}  // namespace kavrel::test
