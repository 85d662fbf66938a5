// The second batch of modify commands at size: JOIN of 10,000 lines end to
// end (target: under 1 s), EXPLODE of 10,000 references of a 10-object block
// (target: under 0.5 s) and STRETCH by a crossing window over 100,000 lines
// (target: under 150 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "base/json.hpp"
#include "doc/block.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "command_bench.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using bench_support::put;
using bench_support::run_on_copy;

JsonValue all_handles(const doc::Drawing& d) {
  JsonArray hs;
  for (const auto& e : d.model->iter()) hs.emplace_back(e->handle.hex());
  return JsonValue(JsonObject{{"handles", JsonValue(std::move(hs))}});
}

void BM_Join10kLines(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  // A zigzag, handed over last segment first so the chain grows at both ends.
  for (int i = 9'999; i >= 0; --i) {
    const double x = i;
    put(d, doc::Line{{x, static_cast<double>(i % 2), 0}, {x + 1, static_cast<double>((i + 1) % 2), 0}});
  }
  const JsonValue params = all_handles(d);
  run_on_copy(state, std::move(d), "join", params, /*target_ms=*/1000);
}
BENCHMARK(BM_Join10kLines)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Explode10kReferences(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Block b = doc::Block::named("TEN");
  for (int i = 0; i < 10; ++i) {
    b.entities.push(doc::Entity{doc::Line{{0, static_cast<double>(i), 0}, {1, static_cast<double>(i), 0}}, doc::Common{},
                                doc::Handle{static_cast<std::uint64_t>(0x10 + i)}});
  }
  d.blocks.mut().insert_or_assign("TEN", make_cow<doc::Block>(std::move(b)));
  for (int i = 0; i < 10'000; ++i) {
    doc::Insert ins;
    ins.block = "TEN";
    ins.insert = {static_cast<double>(i % 100) * 3, static_cast<double>(i / 100) * 12, 0};
    ins.rotation = 0.1 * (i % 7);
    put(d, ins);
  }
  const JsonValue params = all_handles(d);
  run_on_copy(state, std::move(d), "explode", params, /*target_ms=*/500);
}
BENCHMARK(BM_Explode10kReferences)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Stretch100kLines(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  for (int i = 0; i < 100'000; ++i) {
    const double x = static_cast<double>(i % 1000) * 2;
    const double y = static_cast<double>(i / 1000) * 2;
    put(d, doc::Line{{x, y, 0}, {x + 1.5, y + 1, 0}});
  }
  // The window holds both ends of half the lines and one end of a few.
  const JsonValue params(JsonObject{
      {"window", JsonValue(JsonArray{JsonValue(JsonArray{JsonValue(-1.0), JsonValue(-1.0)}),
                                     JsonValue(JsonArray{JsonValue(1000.5), JsonValue(201.0)})})},
      {"delta", JsonValue(JsonArray{JsonValue(1.0), JsonValue(0.0)})}});
  run_on_copy(state, std::move(d), "stretch", params, /*target_ms=*/150);
}
BENCHMARK(BM_Stretch100kLines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
