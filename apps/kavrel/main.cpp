// Process entry of the kavrel program.
#include <cstdio>
#include <string>
#include <string_view>

#include "build_id.hpp"

namespace {

std::string version_line() {
  return std::string("kavrel ") + KAVREL_VERSION + " (" + KAVREL_BUILD_ID + ")";
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--control") {
      // The next argument is the port, whatever it looks like.
      if (i + 1 < argc) ++i;
      continue;
    }
    if (arg == "--version" || arg == "-V") {
      // Nothing else is touched: no log file, no window.
      std::printf("%s\n", version_line().c_str());
      return 0;
    }
  }
  std::fprintf(stderr, "%s\nkavrel: the drawing window is not part of this build yet.\n",
               version_line().c_str());
  return 0;
}
