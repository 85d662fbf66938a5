// The plotting tests' common ground: a private settings folder for plotter
// configurations, the real file and plot hooks, and the independent checkers
// (qpdf, poppler, xmllint, rsvg-convert, pngcheck, ezdxf) run on our output.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "commands/file/file.hpp"
#include "engine/file_hooks.hpp"
#include "io/io.hpp"
#include "io/plot/plotter.hpp"
#include "layout_support.hpp"
#include "support/file_hooks_scope.hpp"
#include "support/helper_program.hpp"

namespace kavrel::engine::test {

inline std::expected<doc::Drawing, std::string> plot_read_hook(std::span<const std::uint8_t> bytes,
                                                               std::string_view name) {
  auto d = io::read(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
  if (!d) return std::unexpected(d.error().display());
  return std::move(*d);
}
inline std::expected<Bytes, std::string> plot_write_hook(const doc::Drawing& d, std::string_view name) {
  auto t = io::write_with(d, name, io::SaveAs{});
  if (!t) return std::unexpected(t.error().display());
  return Bytes(t->begin(), t->end());
}
inline std::expected<Bytes, std::string> plot_hook(const doc::Drawing& d, const doc::Space& space,
                                                   const JsonValue& o) {
  auto b = io::plotter::plot(d, space, o);
  if (!b) return std::unexpected(b.error().display());
  return Bytes(b->begin(), b->end());
}

// A scratch folder that is also the settings folder for the test's life.
class PlotFolder {
  // First: the hooks outlive whatever the test builds beside the folder.
  ::kavrel::test::FileHooksScope hooks_{IoHooks{.read = plot_read_hook, .write = plot_write_hook, .plot = plot_hook}};

 public:
  PlotFolder() {
    dir = std::filesystem::temp_directory_path() /
          ("kavrel-plot-test-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (const char* old = std::getenv("KAVREL_CONFIG_DIR")) saved_ = old;
    ::setenv("KAVREL_CONFIG_DIR", dir.c_str(), 1);
  }
  ~PlotFolder() {
    if (saved_) {
      ::setenv("KAVREL_CONFIG_DIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("KAVREL_CONFIG_DIR");
    }
    if (std::getenv("KAVREL_KEEP_PLOTS") == nullptr) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
  PlotFolder(const PlotFolder&) = delete;
  PlotFolder& operator=(const PlotFolder&) = delete;

  std::string path(std::string_view name) const { return (dir / name).string(); }
  std::filesystem::path plotters() const { return dir / "plotters"; }
  // Every file name in a folder (none for a missing folder).
  static std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::filesystem::path dir;

 private:
  std::optional<std::string> saved_;
};

struct ToolRun {
  int status = -1;
  std::string out;  // standard output: what a test reads
  std::string err;  // standard error (warnings), kept apart
};

// Runs one of our fixed checker command lines over temporary paths: its
// standard output, and apart from it its warnings and errors.
inline ToolRun run_tool(const std::string& command) {
  kavrel::test::ProgramRun r = kavrel::test::run_program({"/bin/sh", "-c", command});
  return ToolRun{r.status, std::move(r.result), std::move(r.output)};
}

// The checker is installed (tools/setup installs them all).
inline bool has_tool(std::string_view name) {
  return run_tool("command -v " + std::string(name) + " >/dev/null").status == 0;
}

// The bytes of a plot result: its `data` decoded, or its file.
inline std::string plot_bytes(const JsonValue& result) {
  if (const JsonValue* d = result.find("data"); d != nullptr && d->if_string() != nullptr) {
    const auto b = commands::file::base64_decode(*d->if_string());
    return b ? std::string(b->begin(), b->end()) : std::string();
  }
  if (const JsonValue* p = result.find("path"); p != nullptr && p->if_string() != nullptr) {
    auto t = read_text_file_limited(*p->if_string(), 1 << 28);
    return t ? *t : std::string();
  }
  return {};
}

}  // namespace kavrel::engine::test
