// OVERKILL over 100,000 entities (target: at most 1.5 s per run) and the
// comparison of two 100,000-entity drawings (target: at most 1 s).
#include <benchmark/benchmark.h>

#include <cmath>

#include "../support/figures.hpp"
#include "command_bench.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

constexpr std::size_t kEntities = 100'000;

// A mix of lines (some lying on one another), circles, arcs and polylines,
// about one in ten a duplicate or overlap.
doc::Drawing mixed(std::uint64_t salt) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::EntityStore& model = d.model.mut();
  const auto put = [&](doc::EntityKind k, std::size_t i) {
    doc::Common c;
    c.color = doc::Color::from_index(static_cast<std::uint8_t>(1 + i % 7));
    model.push(doc::Entity{std::move(k), c, *d.take_handle()});
  };
  for (std::size_t i = 0; i < kEntities; ++i) {
    const double x = static_cast<double>(i % 1000) * 3;
    const double y = static_cast<double>(i / 1000) * 3 + static_cast<double>(salt) * 1e-9;
    switch (i % 10) {
      case 0:
      case 1:
      case 2:
        put(doc::Line{{x, y, 0}, {x + 2, y + 1, 0}}, i);
        break;
      case 3:
        put(doc::Line{{x + 1, y + 0.5, 0}, {x + 3, y + 1.5, 0}}, i - 3);  // overlaps the line of i - 3
        break;
      case 4:
      case 5:
        put(doc::Circle{{x, y, 0}, 0.5 + static_cast<double>(i % 5) * 0.1}, i);
        break;
      case 6:
        put(doc::Arc{{x, y, 0}, 1, 0, 2}, i);
        break;
      case 7:
        put(doc::Arc{{x, y, 0}, 1, 1.5, 3}, i - 1);
        break;
      case 8: {
        doc::LwPolyline p;
        p.vertices = {{{x, y}}, {{x + 1, y}}, {{x + 2, y}}, {{x + 2, y + 1}}};
        put(doc::EntityKind(std::move(p)), i);
        break;
      }
      default:
        put(doc::Line{{x, y, 0}, {x + 2, y + 1, 0}}, i - 9);  // a duplicate of the line of i - 9
        break;
    }
  }
  return d;
}

void BM_Overkill100k(benchmark::State& state) {
  bench_support::run_on_copy(state, mixed(0), "overkill", JsonValue(JsonObject{}), /*target_ms=*/1500);
}
BENCHMARK(BM_Overkill100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Compare100k(benchmark::State& state) {
  Session s;
  doc::Drawing mine = mixed(0);
  doc::Drawing other = mine;
  // One object in a hundred moved.
  std::vector<doc::Handle> handles = other.model->handles();
  for (std::size_t i = 0; i < handles.size(); i += 100) {
    (void)other.modify_entity(handles[i], [](doc::Entity& e) {
      if (auto* l = e.kind.get_if<doc::Line>()) l->a.x += 0.5;
    });
  }
  (void)s.open_drawing(std::move(other), "other", std::nullopt);
  (void)s.open_drawing(std::move(mine), "mine", std::nullopt);
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto r = s.execute("compare", JsonValue(JsonObject{{"document", 0}}));
    if (!r) state.SkipWithError("compare failed");
    benchmark::DoNotOptimize(r);
  }
  runs.report(state, /*target_ms=*/1000);
}
BENCHMARK(BM_Compare100k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
