// The inquiry queries over a million entities: COUNT with nested blocks,
// one page of the entity query, and the drawing inspection without entity
// lists (targets: COUNT 300 ms, an entity page 100 ms, the inspection
// 100 ms).
#include <benchmark/benchmark.h>

#include <source_location>

#include "../support/figures.hpp"

#include "base/cow.hpp"
#include "base/json.hpp"
#include "commands/inquiry/inquiry.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

// All benchmarks query one shared session holding a million model-space entities, built on first
// use. run parses the parameters, executes the command by its id and reports against the target.
// Nothing is reset between runs, so only commands that leave the drawing unchanged belong here.
constexpr int kEntities = 1'000'000;

// Takes its entities' handles from the caller's counter and advances it, so that blocks built with
// the same seed never share a handle.
doc::Block block_of(std::string name, std::vector<doc::EntityKind> kinds, std::uint64_t& seed) {
  doc::Block b;
  b.name = std::move(name);
  for (auto& k : kinds) {
    doc::Entity e;
    e.kind = std::move(k);
    e.handle = doc::Handle{seed++};
    b.entities.push(std::move(e));
  }
  return b;
}

// A reference to a block by name; with cols and rows above 1 it is an array that stands for cols
// times rows copies.
doc::EntityKind ref(std::string name, std::uint32_t cols = 1, std::uint32_t rows = 1) {
  doc::Insert ins;
  ins.block = std::move(name);
  ins.cols = cols;
  ins.rows = rows;
  return doc::EntityKind(std::move(ins));
}

// Half lines, half references to ten blocks that each hold two nested
// blocks and an array insert.
Session& session() {
  // The static is initialised once, by whichever benchmark asks first, and outside its timed loop
  // because run fetches the session beforehand.
  static Session s = [] {
    doc::Drawing d = doc::Drawing::new_imperial();
    std::uint64_t seed = 0x10000000;
    auto& blocks = d.blocks.mut();
    blocks.insert_or_assign("Leaf", make_cow<doc::Block>(block_of("Leaf", {doc::Line{}}, seed)));
    // Mid shows Leaf 1 + 3 × 2 = 7 times.
    blocks.insert_or_assign("Mid", make_cow<doc::Block>(block_of("Mid", {ref("Leaf"), ref("Leaf", 3, 2)}, seed)));
    for (int i = 0; i < 10; ++i) {
      const std::string n = "Top" + std::to_string(i);
      // Two Mids and a 2 × 2 array of Leaf make 2 × 7 + 4 = 18 leaf lines behind each Top
      // reference. The 500,000 references thus stand for 9,000,000 nested lines, which a count
      // through the blocks has to reach without the drawing storing them.
      blocks.insert_or_assign(n, make_cow<doc::Block>(block_of(n, {ref("Mid"), ref("Mid"), ref("Leaf", 2, 2)}, seed)));
    }
    for (int i = 0; i < kEntities; ++i) {
      const double x = static_cast<double>(i % 1000) * 3;
      const double y = static_cast<double>(i / 1000) * 3;
      if (i % 2 == 0) {
        (void)d.add(doc::Space::model(), {}, doc::Line{{x, y, 0}, {x + 1, y, 0}});
      } else {
        doc::EntityKind k = ref("Top" + std::to_string(i % 10));
        k.get_if<doc::Insert>()->insert = {x, y, 0};
        (void)d.add(doc::Space::model(), {}, std::move(k));
      }
    }
    Session out;
    out.open_drawing(std::move(d), "bench", std::nullopt);
    return out;
  }();
  return s;
}

void run(benchmark::State& state, std::string_view id, std::string_view params, double target_ms,
         std::source_location where = std::source_location::current()) {
  Session& s = session();
  // Parsed once, outside the timing. The result is dereferenced unchecked, so params must be valid
  // JSON.
  const JsonValue p = *parse_json(params);
  bench::Runs runs(where);
  for (auto _ : state) {
    const auto timed = runs.time();
    auto r = s.execute(id, p);
    if (!r) state.SkipWithError(r.error().display().c_str());
    benchmark::DoNotOptimize(r);
  }
  runs.report(state, target_ms);
}

void BM_CountNested1M(benchmark::State& state) { run(state, "count", "{}", /*target_ms=*/300); }
BENCHMARK(BM_CountNested1M)->Unit(benchmark::kMillisecond);

void BM_EntitiesPage1M(benchmark::State& state) { run(state, "entities", R"({"limit": 500, "offset": 1000})", 100); }
BENCHMARK(BM_EntitiesPage1M)->Unit(benchmark::kMillisecond);

void BM_EntitiesTypeLayerPage1M(benchmark::State& state) {
  // Half the entities are lines, so an offset of 400,000 lies deep among the 500,000 of that type
  // and still leaves room for a full page.
  run(state, "entities", R"({"type": "line", "layer": "0", "limit": 500, "offset": 400000})", /*target_ms=*/100);
}
BENCHMARK(BM_EntitiesTypeLayerPage1M)->Unit(benchmark::kMillisecond);

void BM_EntitiesWindowPage1M(benchmark::State& state) {
  // Positions are 3 apart, so 101 columns and 101 rows start within 0 to 300: some 10,200
  // candidates for a page of 500.
  run(state, "entities", R"({"window": [[0, 0], [300, 300]], "limit": 500})", /*target_ms=*/100);
}
BENCHMARK(BM_EntitiesWindowPage1M)->Unit(benchmark::kMillisecond);

void BM_Inspect1M(benchmark::State& state) { run(state, "drawing.inspect", R"({"entities": false})", 100); }
BENCHMARK(BM_Inspect1M)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
