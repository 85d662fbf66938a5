/*
 * Gives the tests their folders: two fixed when compiled, one read from the environment, where
 * empty counts as unset.
 */
#include "support/paths.hpp"

#include <cstdlib>

namespace kavrel::test {

const char* source_dir() noexcept { return KAVREL_SOURCE_PATH; }
const char* test_data_dir() noexcept { return KAVREL_SOURCE_PATH "/tests/data"; }

const char* pictures_dir() noexcept {
  const char* dir = std::getenv("KAVREL_TEST_PICTURES");
  return dir != nullptr && *dir != '\0' ? dir : nullptr;
}

}  // namespace kavrel::test
