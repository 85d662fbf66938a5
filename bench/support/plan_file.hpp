// The drawing shaped like real plans that gen_plan_dxf.py (beside this file)
// writes through python3-ezdxf, kept where the benchmarks that read it find
// it. Header only: a benchmark with its own main compiles alone.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "child.hpp"

namespace kavrel::bench {

// KAVREL_BENCH_PLAN_OUT/plan_<count>/big_ascii.dxf, else under
// kavrel-bench-plan in the temporary directory; made there when it is not
// (a minute for 200,000 entities, several for 1,000,000). Nothing when it
// cannot be made.
inline std::optional<std::filesystem::path> plan_file(std::uint64_t count) {
  namespace fs = std::filesystem;
  const char* kept = std::getenv("KAVREL_BENCH_PLAN_OUT");
  const fs::path folder = (kept && *kept ? fs::path(kept) : fs::temp_directory_path() / "kavrel-bench-plan") /
                          ("plan_" + std::to_string(count));
  const fs::path file = folder / "big_ascii.dxf";
  if (fs::exists(file)) return file;
  // The build names the source folder: a path taken from __FILE__ would be
  // relative to the build folder and break when run from anywhere else.
  const fs::path script = fs::path(KAVREL_BENCH_SUPPORT_DIR) / "gen_plan_dxf.py";
  const auto made = run_capturing({"/usr/bin/python3", script.string(), folder.string(), std::to_string(count)});
  if (!made || !fs::exists(file)) return std::nullopt;
  return file;
}

}  // namespace kavrel::bench
