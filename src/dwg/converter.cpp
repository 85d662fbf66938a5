// The installed DWG converter and the check that it is there.
#include "dwg/converter.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace kavrel::dwg {

namespace {

// The first executable `name` in the folders of PATH (absolute folders only:
// a relative entry would depend on the current folder).
std::filesystem::path find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      const std::filesystem::path candidate = std::filesystem::path(dir) / name;
      std::error_code ec;
      if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

Converter Converter::installed() {
  const std::filesystem::path dir = KAVREL_DWG_CONVERTER_DIR;
  Converter c;
  std::filesystem::path node = find_on_path("node");
  if (node.empty()) node = find_on_path("nodejs");
  // --liftoff-only: the WebAssembly module is compiled by the baseline tier
  // alone. Without it the engine also compiles the whole module with its
  // optimising tier in the background, and the process cannot exit before
  // that ends: about 45 s of wall time and 10 to 20 s of CPU on any drawing,
  // where the conversion itself needs well under a second. The text written
  // is byte for byte the same (checked on every fixture).
  if (!node.empty()) c.argv = {node.string(), "--liftoff-only", (dir / "dwg2dxf.mjs").string()};
  // Kept warm, the module is compiled whole when the converter starts, ahead
  // of the first open, rather than function by function during it.
  if (!node.empty()) {
    c.serve_argv = {node.string(), "--liftoff-only", "--no-wasm-lazy-compilation", (dir / "dwg2dxf.mjs").string(),
                    "--serve"};
  }
  // tools/setup leaves its stamp only after a complete install: an install
  // cut short counts as none.
  c.needs = {dir / "dwg2dxf.mjs", dir / "node_modules/.kavrel-installed",
             dir / "node_modules/@mlightcad/libredwg-web/wasm/libredwg-web.js",
             dir / "node_modules/@mlightcad/libredwg-web/wasm/libredwg-web.wasm"};
  return c;
}

bool Converter::present() const {
  if (argv.empty() || ::access(argv.front().c_str(), X_OK) != 0) return false;
  for (const std::filesystem::path& p : needs) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return false;
  }
  return true;
}

}  // namespace kavrel::dwg
