#include "support/paths.hpp"

namespace kavrel::test {

const char* source_dir() noexcept { return KAVREL_SOURCE_PATH; }
const char* test_data_dir() noexcept { return KAVREL_SOURCE_PATH "/tests/data"; }

}  // namespace kavrel::test
