// A small text form of test drawings for the display-list golden cases: one
// directive or entity per line, "key=value" options after the arguments.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "doc/drawing.hpp"
#include "render/builder.hpp"

namespace kavrel::render::test {

// One requested build of the scene: model space or a layout, with options.
struct BuildRequest {
  doc::Space space = doc::Space::model();
  BuildOptions options;
  bool plot = false;
  std::string label;
};

struct Scene {
  doc::Drawing drawing = doc::Drawing::bare();
  std::vector<BuildRequest> builds;
};

// The scene of the text, or the first error with its line number.
[[nodiscard]] std::expected<Scene, std::string> parse_scene(std::string_view text);

}  // namespace kavrel::render::test
