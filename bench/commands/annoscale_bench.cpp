// The annotation-scale commands on large drawings: ANNOUPDATE switching
// 100,000 annotative texts off (target 300 ms, the first run included), and the walk that finds the scales in use in
// a drawing of a million objects, first and then kept (targets 60 ms, and
// once kept, the 0.05 ms of work a frame does when nothing changed).
#include <benchmark/benchmark.h>

#include <string>

#include "base/json.hpp"
#include "command_bench.hpp"
#include "commands/annoscale/annoscale.hpp"
#include "doc/text.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

doc::Handle put_annotative(doc::Drawing& d, const doc::AnnoScale& scale, double x) {
  const doc::Handle h = *d.take_handle();
  doc::Common c;
  c.set_anno_scales({scale});
  doc::Text t;
  t.insert = {x, 0, 0};
  t.height = 1;
  t.value = "T";
  d.model.mut().push(doc::Entity{std::move(t), std::move(c), h});
  return h;
}

void BM_AnnoUpdate100k(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  const doc::AnnoScale one{"1:1", 1, 1};
  JsonArray handles;
  for (int i = 0; i < 100'000; ++i) handles.emplace_back(put_annotative(d, one, i).hex());
  JsonObject params;
  params.set("handles", std::move(handles));
  bench_support::run_on_copy(state, std::move(d), "annoupdate", JsonValue(std::move(params)), /*target_ms=*/300);
}
BENCHMARK(BM_AnnoUpdate100k)->Unit(benchmark::kMillisecond);

doc::Drawing million() {
  doc::Drawing d = doc::Drawing::new_imperial();
  for (int i = 0; i < 1'000'000; ++i) {
    if (i % 100 == 0) {
      put_annotative(d, doc::AnnoScale{"s" + std::to_string(i % 700), 1, 2}, i);
    } else {
      const double x = static_cast<double>(i % 1000) * 3;
      bench_support::put(d, doc::Line{{x, 0, 0}, {x + 1, 0, 0}});
    }
  }
  return d;
}

void BM_ScalesInUseWalk1M(benchmark::State& state) {
  const doc::Drawing d = million();
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    commands::annoscale::InUseCache cache;
    benchmark::DoNotOptimize(commands::annoscale::in_use(d, cache));
  }
  runs.report(state, /*target_ms=*/60);
}
BENCHMARK(BM_ScalesInUseWalk1M)->Unit(benchmark::kMillisecond);

void BM_ScalesInUseCached1M(benchmark::State& state) {
  const doc::Drawing d = million();
  commands::annoscale::InUseCache cache;
  (void)commands::annoscale::in_use(d, cache);
  bench::Runs runs;
  runs.loop(state, [&] { benchmark::DoNotOptimize(commands::annoscale::in_use(d, cache)); });
  runs.report(state, /*target_ms=*/0.05, benchmark::kMicrosecond);
}
BENCHMARK(BM_ScalesInUseCached1M)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
