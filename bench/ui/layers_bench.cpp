// The Layer Properties Manager: a whole window frame once its list is kept
// (targets: 3 ms with 5,000 layers, 4 ms with 1,000 layers over 1,000,000
// objects), and the used-layer scan of 1,000,000 objects (target 50 ms),
// which the window keeps by document identity and revision.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "../support/figures.hpp"
#include "commands/layer/layer.hpp"
#include "doc/drawing.hpp"
#include "doc/layer.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/layers/manager.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// One application per (layers, objects), made once: filling the drawing is
// not what is timed. Objects cycle over the layers.
CadApp& layered_app(std::int64_t layers, std::int64_t objects) {
  static std::map<std::pair<std::int64_t, std::int64_t>, std::unique_ptr<CadApp>> apps;
  auto& slot = apps[{layers, objects}];
  if (slot) return *slot;
  slot = std::make_unique<CadApp>(engine::Session(), FileDialogProviders{});
  slot->session.new_drawing(false);
  auto d = slot->session.doc_mut();
  if (!d) std::abort();
  for (std::int64_t i = 1; i < layers; ++i) (*d)->layers.push_back(doc::Layer::named("Layer " + std::to_string(i)));
  for (std::int64_t i = 0; i < objects; ++i) {
    const double x = static_cast<double>(i % 1000), y = static_cast<double>(i / 1000);
    doc::Common common;
    common.layer = i % layers == 0 ? std::string("0") : "Layer " + std::to_string(i % layers);
    if (!(*d)->add(doc::Space::model(), std::move(common), doc::EntityKind(doc::Line{{x, y, 0}, {x + 0.5, y, 0}}))) {
      std::abort();
    }
  }
  return *slot;
}

struct ManagerContext {
  ManagerContext() {
    ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 800);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~ManagerContext() { ImGui::DestroyContext(ctx); }
  ImGuiContext* ctx;
};

void manager_frame(CadApp& app) {
  ImGui::NewFrame();
  bool open = true;
  layers::dialog(app, open);
  ImGui::Render();
}

void BM_LayerManagerFrame(benchmark::State& state) {
  CadApp& app = layered_app(state.range(0), state.range(1));
  ManagerContext context;
  // The first frame builds the list and the used-layer set (held to the
  // set's 50 ms); the target is for the frames once the list is kept, the
  // first of them being the first run.
  const auto built = std::chrono::steady_clock::now();
  manager_frame(app);
  state.counters["build_frame_ms"] = bench::ms_since(built);
  state.counters["target_build_frame_ms"] = 50;
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    manager_frame(app);
  }
  runs.report(state, /*target_ms=*/state.range(1) > 0 ? 4 : 3);
  // What a frame painted, so a window that drew no rows shows.
  state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
}
BENCHMARK(BM_LayerManagerFrame)->Args({5'000, 0})->Args({1'000, 1'000'000})->Unit(benchmark::kMillisecond);

void BM_UsedLayerSet(benchmark::State& state) {
  CadApp& app = layered_app(1'000, state.range(0));
  const doc::Drawing& drawing = *app.session.drawing();
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto used = commands::layer::used_layers(drawing);
    benchmark::DoNotOptimize(used);
  }
  runs.report(state, /*target_ms=*/50);
}
BENCHMARK(BM_UsedLayerSet)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
