// The Properties panel with a large selection: building the selection
// summary from scratch (target 100 ms for 5,000,000 objects) and a whole
// panel frame once the summary is kept (target 2 ms for 1,000,000 selected).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <malloc.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "../support/figures.hpp"
#include "doc/drawing.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/palettes/properties.hpp"
#include "ui/palettes/summary.hpp"

namespace kavrel::ui {
namespace {
namespace KAVREL_UNITY_ID {

// One application per size with every object selected, made once: filling
// the drawing is not what is timed.
CadApp& app_with(std::int64_t count) {
  static std::map<std::int64_t, std::unique_ptr<CadApp>> apps;
  auto& slot = apps[count];
  if (slot) return *slot;
  slot = std::make_unique<CadApp>(engine::Session(), FileDialogProviders{});
  slot->session.new_drawing(false);
  std::vector<doc::Handle> all;
  all.reserve(static_cast<std::size_t>(count));
  {
    auto d = slot->session.doc_mut();
    if (!d) std::abort();
    doc::Common odd;
    odd.color = doc::Color::from_index(3);
    for (std::int64_t i = 0; i < count; ++i) {
      const double x = static_cast<double>(i % 1000), y = static_cast<double>(i / 1000);
      doc::EntityKind kind = i % 2 ? doc::EntityKind(doc::Circle{{x, y, 0}, 0.4})
                                   : doc::EntityKind(doc::Line{{x, y, 0}, {x + 0.5, y, 0}});
      auto h = (*d)->add(doc::Space::model(), i == count - 1 ? odd : doc::Common{}, std::move(kind));
      if (!h) std::abort();
      all.push_back(*h);
    }
  }
  slot->session.set_selection(std::move(all));
  // Filling leaves millions of small blocks freed, which the allocator
  // gathers on the next large request: that is the fill's cost, settled
  // here rather than in the first timed run.
  malloc_trim(0);
  return *slot;
}

struct PaletteContext {
  PaletteContext() {
    ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 800);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~PaletteContext() { ImGui::DestroyContext(ctx); }
  ImGuiContext* ctx;
};

void panel_frame(CadApp& app) {
  ImGui::NewFrame();
  ImGui::SetNextWindowSize(ImVec2(300, 700));
  ImGui::Begin("properties");
  palettes::properties_section(app);
  ImGui::End();
  ImGui::Render();
}

void BM_PaletteFrameLargeSelection(benchmark::State& state) {
  CadApp& app = app_with(state.range(0));
  PaletteContext context;
  // The first frame builds the summary (held to the summary's 100 ms); the
  // target is for the frames once it is kept, the first of them being the
  // first run.
  const auto built = std::chrono::steady_clock::now();
  panel_frame(app);
  state.counters["build_frame_ms"] = bench::ms_since(built);
  state.counters["target_build_frame_ms"] = 100;
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    panel_frame(app);
  }
  runs.report(state, /*target_ms=*/2);
}
BENCHMARK(BM_PaletteFrameLargeSelection)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_SelectionSummaryBuild(benchmark::State& state) {
  CadApp& app = app_with(state.range(0));
  const engine::DocState& doc = *app.session.state();
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto s = palettes::build_summary(doc.uid, doc.drawing, doc.generation, doc.selection);
    benchmark::DoNotOptimize(s);
  }
  runs.report(state, /*target_ms=*/100);
}
BENCHMARK(BM_SelectionSummaryBuild)->Arg(1'000'000)->Arg(5'000'000)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui
