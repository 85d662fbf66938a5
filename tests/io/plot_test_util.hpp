// Helpers of the plot tests: display lists made by hand, PNG decoding, and
// running the independent file checkers.
#pragma once

#include <png.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/file_io.hpp"
#include "render/display_list.hpp"
#include "support/helper_program.hpp"

namespace kavrel::io::test_plot {

using geom::Vec2;
using render::DisplayList;
using render::DPrim;
using render::PrimKind;

inline void add(DisplayList& l, PrimKind kind, std::vector<Vec2> pts, color::Rgb rgb = {255, 0, 0}, float width = 0,
                bool contrast = false) {
  auto& arr = render::uses_tri_points(kind) ? l.tri_points : l.points;
  DPrim p;
  p.kind = kind;
  p.start = static_cast<std::uint32_t>(arr.size());
  p.count = static_cast<std::uint32_t>(pts.size());
  p.rgb = rgb;
  p.width = width;
  p.contrast = contrast;
  for (const Vec2& v : pts) {
    arr.push_back(v);
    if (kind != PrimKind::XLine && kind != PrimKind::Ray) l.extents.extend(v);
  }
  l.prims.push_back(p);
}

struct Decoded {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  std::array<std::uint8_t, 4> at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

inline std::optional<Decoded> decode_png(const std::string& bytes) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) return std::nullopt;
  img.format = PNG_FORMAT_RGBA;
  Decoded d;
  d.width = img.width;
  d.height = img.height;
  d.rgba.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, d.rgba.data(), 0, nullptr)) return std::nullopt;
  return d;
}

// A fresh folder under the system's temporary folder.
inline std::filesystem::path temp_dir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("kavrel_plot_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline void write(const std::filesystem::path& path, const std::string& bytes) {
  const auto ok = write_file_atomic(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(ok.has_value()) << ok.error();
}

struct ToolRun {
  int status = -1;
  std::string out;  // standard output: what a test reads
  std::string err;  // standard error (warnings), kept apart
};

// Runs a shell command (our own fixed text and temporary paths only): what
// it wrote to standard output, and apart from it its warnings and errors.
inline ToolRun run(const std::string& command) {
  kavrel::test::ProgramRun r = kavrel::test::run_program({"/bin/sh", "-c", command});
  return ToolRun{r.status, std::move(r.result), std::move(r.output)};
}

// True when the checker is installed; the caller fails with a clear message
// otherwise (tools/setup installs every one of them).
inline bool have(const std::string& tool) { return run("command -v " + tool + " >/dev/null").status == 0; }

}  // namespace kavrel::io::test_plot
