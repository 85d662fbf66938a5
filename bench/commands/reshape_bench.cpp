// The path array, REVERSE and NCOPY at size: 10,000 items along a
// 1,000-vertex polyline (target: under 300 ms), REVERSE of 100,000
// polylines (target: under 150 ms) and one NCOPY pick on a reference whose
// block nests 20,000 leaves (target: under 50 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "base/cow.hpp"
#include "base/json.hpp"
#include "command_bench.hpp"
#include "commands/reshape/reshape.hpp"
#include "doc/block.hpp"
#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using bench_support::put;
using bench_support::run_on_copy;

// The path has 1,000 vertices one unit apart in x that zigzag between y 0 and 1. Every third one,
// from the first, has a bulge of 0.2, so the items run along arcs as well as straight pieces. The
// parameters keep both handles as hex text, taken before the drawing is moved into run_on_copy.
void BM_PathArray10kItems(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::LwPolyline path;
  for (int i = 0; i < 1'000; ++i) path.vertices.push_back({{double(i), double(i % 2)}, i % 3 == 0 ? 0.2 : 0, 0, 0});
  const doc::Handle ph = put(d, std::move(path));
  const doc::Handle dot = put(d, doc::Circle{{0, 1, 0}, 0.1});
  const JsonValue params(JsonObject{{"handle", JsonValue(dot.hex())},
                                    {"path", JsonValue(ph.hex())},
                                    {"count", JsonValue(10'000)}});
  run_on_copy(state, std::move(d), "arraypath", params, /*target_ms=*/300);
}
BENCHMARK(BM_PathArray10kItems)->Unit(benchmark::kMillisecond);

void BM_Reverse100kPolylines(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  JsonArray hs;
  for (int i = 0; i < 100'000; ++i) {
    doc::LwPolyline pl;
    const double y = i;
    // Only the middle vertex has a bulge, so the first segment is straight and the second an arc,
    // and the shape reads differently from each end.
    pl.vertices = {{{0, y}, 0, 0, 0}, {{1, y}, 0.5, 0, 0}, {{2, y + 0.5}, 0, 0, 0}};
    hs.emplace_back(put(d, std::move(pl)).hex());
  }
  run_on_copy(state, std::move(d), "reverse", JsonValue(JsonObject{{"handles", JsonValue(std::move(hs))}}),
              /*target_ms=*/150);
}
BENCHMARK(BM_Reverse100kPolylines)->Unit(benchmark::kMillisecond);

void BM_NcopyPick20kLeaves(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  // 100 references of a block of 200 lines: 20,000 nested leaves.
  doc::Block leaves = doc::Block::named("LEAVES");
  for (int i = 0; i < 200; ++i) {
    // Entities pushed straight into a block get their handles here, not from put. The two bases
    // keep the sets apart: the lines take 0x10000 to 0x100C7, the references below 0x20000 to
    // 0x20063.
    leaves.entities.push(
        doc::Entity{doc::Line{{double(i), 0, 0}, {double(i), 1, 0}}, doc::Common{}, doc::Handle{0x10000u + i}});
  }
  d.blocks.mut().insert_or_assign("LEAVES", make_cow<doc::Block>(std::move(leaves)));
  doc::Block outer = doc::Block::named("OUTER");
  for (int i = 0; i < 100; ++i) {
    doc::Insert ins;
    ins.block = "LEAVES";
    ins.insert = {0, double(i) * 2, 0};
    outer.entities.push(doc::Entity{ins, doc::Common{}, doc::Handle{0x20000u + i}});
  }
  d.blocks.mut().insert_or_assign("OUTER", make_cow<doc::Block>(std::move(outer)));
  doc::Insert top;
  top.block = "OUTER";
  const doc::Handle ref = put(d, top);
  run_on_copy(state, std::move(d), "ncopy",
      JsonValue(JsonObject{{"handle", JsonValue(ref.hex())}, {"pick", JsonValue(JsonArray{JsonValue(5), JsonValue(7)})}}),
              /*target_ms=*/50);
}
BENCHMARK(BM_NcopyPick20kLeaves)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
