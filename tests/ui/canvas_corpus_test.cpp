// Real files written by other programs (the shared corpus): model space and
// every layout of each one shows on the canvas what the plot draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "base/json.hpp"
#include "doc/drawing.hpp"
#include "headless_app.hpp"
#include "io/io.hpp"
#include "render/space.hpp"
#include "support/paths.hpp"
#include "ui/canvas/paint.hpp"

namespace kavrel::ui::canvas {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

fs::path corpus_dir() {
  if (const char* env = std::getenv("KAVREL_CORPUS_DIR"); env && *env) return fs::path(env) / "dxf";
  return fs::path(KAVREL_SOURCE_DIR) / ".." / "shared" / "corpus" / "dxf";
}

std::set<std::uint64_t> owners(const render::DisplayList& l) {
  std::set<std::uint64_t> out;
  for (const render::DPrim& p : l.prims) out.insert(p.owner);
  return out;
}

// The box a little larger, so that flattening at two tolerances agrees.
bool inside(const geom::Bounds2& inner, const geom::Bounds2& outer) {
  if (!inner.is_valid()) return true;
  if (!outer.is_valid()) return false;
  const double slack = 0.01 * std::max({outer.max.x - outer.min.x, outer.max.y - outer.min.y, 1e-9});
  return inner.min.x >= outer.min.x - slack && inner.min.y >= outer.min.y - slack &&
         inner.max.x <= outer.max.x + slack && inner.max.y <= outer.max.y + slack;
}

// The canvas list of each space holds every object the plot draws (the plot
// leaves out layers that do not plot), within the same extents; on a
// layout's sheet the objects of colour 7 are dark, as on the plotted paper.
TEST(CanvasCorpus, EverySpaceShowsWhatThePlotDraws) {
  const fs::path dir = corpus_dir();
  ASSERT_TRUE(fs::is_directory(dir)) << "no corpus at " << dir << " (set KAVREL_CORPUS_DIR)";
  int spaces = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".dxf") continue;
    const std::string name = entry.path().filename().string();
    auto d = io::read_file(entry.path());
    if (!d) continue;  // files the reader refuses are the reader tests' business
    std::vector<std::string> names{"Model"};
    for (const auto& l : *d->layouts) names.push_back(l.name);

    HeadlessApp h;
    h.app.own_title_bar = false;
    // Without a GPU the canvas paints these large lists with the toolkit, as
    // the window's renderer allows (32-bit offsets past 65,536 vertices).
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    h.app.session.open_drawing(std::move(*d), name, entry.path().string());
    for (const std::string& space_name : names) {
      SCOPED_TRACE(name + " " + space_name);
      ASSERT_TRUE(h.app.session.execute("layout.set", JsonValue(JsonObject{{"name", space_name}})));
      h.frames(2);
      const CanvasState& state = h.app.canvas;
      ASSERT_TRUE(state.list.has_value());
      const doc::Drawing& drawing = *h.app.session.drawing();
      const bool model = space_name == "Model";
      const doc::Space space = model ? doc::Space::model() : doc::Space::paper(space_name);
      render::DisplayList plot;
      render::BuildOptions bo;
      bo.block_cache = false;
      render::build_space(plot, drawing, space, bo, /*plot=*/true);
      ++spaces;

      const auto shown = owners(*state.list);
      for (const std::uint64_t o : owners(plot)) EXPECT_TRUE(shown.count(o)) << "object " << o << " is not shown";
      EXPECT_TRUE(inside(plot.extents, state.list->extents));
      EXPECT_EQ(state.list->sheet.has_value(), !model);
      render::DPrim ink;
      ink.contrast = true;
      const color::Rgb seven = prim_color(ink, ink_ground(state));
      if (model) {
        EXPECT_EQ(seven, (color::Rgb{255, 255, 255})) << "on the dark canvas";
      } else {
        EXPECT_EQ(seven, (color::Rgb{0, 0, 0})) << "on the white sheet, as plotted";
      }
    }
  }
  EXPECT_GT(spaces, 100);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::canvas
