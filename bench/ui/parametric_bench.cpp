// The parametric overlay's frame once the solver's answers are cached: 1,000
// constraints (500 lines, each with a horizontal and an aligned constraint),
// labels, bars and strips painted; no engine request in the loop. Target:
// 2 ms a frame once cached.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "../support/figures.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/parametric/overlay.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

void BM_ParametricOverlay1000Constraints(benchmark::State& state) {
  engine::Session session;
  (void)session.new_drawing(false);
  std::vector<doc::Handle> lines;
  for (int i = 0; i < 500; ++i) {
    const double x = (i % 25) * 60.0, y = (i / 25) * 50.0;
    lines.push_back(*session.add_entity(doc::Line{{x, y, 0}, {x + 30, y, 0}}));
  }
  {
    // The block ends this pointer's life before the session is moved into the application.
    doc::Drawing* d = *session.doc_mut();
    auto& list = d->constraints.mut();
    // One counter serves both kinds, so ids never repeat: line i gets 2i + 1 and 2i + 2, ending at
    // 1,000.
    std::uint32_t id = 1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      doc::Constraint h;
      h.id = id++;
      h.kind = doc::ConstraintKind(doc::ConstraintKind::Tag::Horizontal);
      h.refs = {doc::GeomRef{lines[i], doc::Sub()}};
      list.push_back(h);
      doc::Constraint a;
      a.id = id++;
      a.kind = doc::ConstraintKind::distance(doc::DistAxis::Aligned);
      a.refs = {doc::GeomRef{lines[i], doc::Sub()}};
      a.name = "d" + std::to_string(i + 1);
      // Equals the drawn length, x to x + 30, so the geometry already meets the constraint.
      a.expr = "30";
      list.push_back(a);
    }
  }
  CadApp app(std::move(session), FileDialogProviders{});
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1600, 1000);
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;  // as the OpenGL renderer
  io.DeltaTime = 1.0f / 60;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // No renderer backend runs here, so asking for the pixels builds the font atlas that NewFrame
  // needs.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  // The point (735, 475) is the middle of the lines' extent, 0 to 1470 by 0 to 950, so the view is
  // centred on the whole grid.
  const canvas::ScreenView view{{{0, 0}, {1600, 1000}}, {735, 475}, 1.0};
  parametric::Cache cache;
  const auto frame = [&] {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoDecoration);
    parametric::draw_overlay(app, cache, *ImGui::GetWindowDrawList(), view, false);
    ImGui::End();
    ImGui::Render();
  };
  frame();  // fills the cache
  // Read after the filling frame, so that a request made by a timed frame shows as a difference
  // below.
  const std::uint64_t asked = cache.requests;
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    frame();
  }
  runs.report(state, /*target_ms=*/2);
  // A figure that included engine requests would not be the cached frame's, so the run is reported
  // as an error instead.
  if (cache.requests != asked) state.SkipWithError("the overlay asked the engine again");
  state.counters["labels"] = static_cast<double>(cache.painted.labels.size());
  state.counters["bars"] = static_cast<double>(cache.painted.bars.size());
  ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_ParametricOverlay1000Constraints)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
