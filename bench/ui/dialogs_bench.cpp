// The dialog host's cost per frame: its own work with no dialog open, and a
// whole headless frame with the Command Reference (the largest list) open.
// Targets: 0.05 ms, and 33 ms for a frame with any one dialog open.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "../support/figures.hpp"

#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/dialogs/host.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

struct BenchContext {
  BenchContext() {
    ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 800);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~BenchContext() { ImGui::DestroyContext(ctx); }
  ImGuiContext* ctx;
};

void BM_HostNoDialog(benchmark::State& state) {
  BenchContext context;
  CadApp app(engine::Session(), FileDialogProviders{});
  app.session.new_drawing(false);
  // The target is the host's own work: the toolkit's frame around it is
  // not timed (its first frame sets the toolkit up).
  bench::Runs runs;
  for (auto _ : state) {
    ImGui::NewFrame();
    {
      const auto timed = runs.time();
      dialogs::show(app);
    }
    ImGui::EndFrame();
  }
  runs.report(state, /*target_ms=*/0.05, benchmark::kMicrosecond);
}
BENCHMARK(BM_HostNoDialog)->Unit(benchmark::kMicrosecond);

void BM_HostDialogFrame(benchmark::State& state, const char* name) {
  BenchContext context;
  CadApp app(engine::Session(), FileDialogProviders{});
  app.session.new_drawing(false);
  bench::Runs runs(name);
  for (auto _ : state) {
    const auto timed = runs.time();
    app.ui_state.dialog = name;
    ImGui::NewFrame();
    dialogs::show(app);
    ImGui::Render();
  }
  runs.report(state, /*target_ms=*/33);
}
BENCHMARK_CAPTURE(BM_HostDialogFrame, commands, "commands")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostDialogFrame, about, "about")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostDialogFrame, blocks, "blocks")->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
