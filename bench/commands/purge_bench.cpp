// Attribute and record maintenance at size: PURGE of every kind over a drawing
// of a million objects, ATTSYNC of a block with 10,000 references, and data
// extraction of 100,000 references with five attributes each (targets 1 s,
// 300 ms and 500 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "base/json.hpp"
#include "command_bench.hpp"
#include "doc/dimension.hpp"
#include "doc/shapes.hpp"
#include "doc/text.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {
namespace {
namespace KAVREL_UNITY_ID {

using bench_support::put;
using bench_support::run_on_copy;

// A block of five attribute definitions (one constant) and a line.
void tagged_block(doc::Drawing& d, const std::string& name) {
  // Built apart from the drawing and stored whole at the end; only the handles come from the
  // drawing meanwhile, so they differ from those of its other objects.
  doc::Block b = doc::Block::named(name);
  doc::Entity line;
  line.kind = doc::Line{{0, 0, 0}, {1, 0, 0}};
  line.handle = *d.take_handle();
  b.entities.push(line);
  for (int i = 0; i < 5; ++i) {
    doc::Attrib a;
    a.tag = "T" + std::to_string(i);
    a.text.value = "v" + std::to_string(i);
    a.text.insert = {0, static_cast<double>(i), 0};
    a.text.height = 0.25;
    // Only T4 is constant, which leaves T0 to T3 for the references to fill in.
    a.constant = i == 4;
    doc::Entity e;
    e.kind = doc::EntityKind(std::move(a));
    e.handle = *d.take_handle();
    b.entities.push(e);
  }
  // A block already stored under this name is replaced, not added to.
  d.blocks.mut().insert_or_assign(name, make_cow<doc::Block>(std::move(b)));
}

// References of the block with four attribute values each, in a grid.
void references(doc::Drawing& d, const std::string& name, int count, int distinct_values) {
  // The block must exist already, so tagged_block has to run first with the same name.
  const doc::Block& b = *d.block(name);
  for (int i = 0; i < count; ++i) {
    doc::Insert ins;
    ins.block = name;
    ins.insert = {static_cast<double>(i % 1000) * 5, static_cast<double>(i / 1000) * 5, 0};
    for (const auto& e : b.entities.iter()) {
      const auto* def = e->kind.get_if<doc::Attrib>();
      // Passes over the line, which is no attribute definition, and the constant T4.
      if (def == nullptr || def->constant) continue;
      doc::Attrib a;
      a.tag = def->tag;
      a.text = def->text;
      // Comes after the copy of the definition's text, which would otherwise put "v0" back. With
      // 100 distinct values, reference 250 gets "T0-50" to "T3-50", the same as reference 150.
      a.text.value = def->tag + "-" + std::to_string(i % distinct_values);
      ins.attribs.push_back(std::move(a));
    }
    put(d, std::move(ins));
  }
}

void BM_PurgeAllOfAMillionObjects(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  tagged_block(d, "TAGGED");
  // No reference names these three blocks, so the purge has unused definitions to find. Of the
  // layers below, only WALLS is given objects.
  for (const char* spare : {"SPARE1", "SPARE2", "SPARE3"}) tagged_block(d, spare);
  for (const char* layer : {"WALLS", "DOORS", "SPARE_A", "SPARE_B"}) d.ensure_layer(layer);
  references(d, "TAGGED", 10'000, 100);
  // Together with the 10,000 references this makes the million: 99,000 texts and 891,000 lines.
  for (int i = 0; i < 990'000; ++i) {
    const double x = static_cast<double>(i % 1000);
    const double y = static_cast<double>(i / 1000);
    if (i % 10 == 0) {
      doc::Text t;
      t.insert = {x, y, 0};
      t.value = "T";
      put(d, std::move(t));
    } else {
      const doc::Handle h = put(d, doc::Line{{x, y, 0}, {x + 0.5, y, 0}});
      // Multiples of ten went to the texts, so i ending in 2, 4, 6 or 8 comes here: 396,000 lines
      // on WALLS.
      if (i % 2 == 0) (void)d.modify_entity(h, [](doc::Entity& e) { e.common.layer = "WALLS"; });
    }
  }
  run_on_copy(state, std::move(d), "purge", JsonValue(JsonObject{{"type", "all"}}), /*target_ms=*/1000);
}
BENCHMARK(BM_PurgeAllOfAMillionObjects)->Unit(benchmark::kMillisecond);

void BM_AttsyncOfTenThousandReferences(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  tagged_block(d, "TAGGED");
  // As many distinct values as references, so no two references share one.
  references(d, "TAGGED", 10'000, 10'000);
  run_on_copy(state, std::move(d), "attsync", JsonValue(JsonObject{{"name", "TAGGED"}}), /*target_ms=*/300);
}
BENCHMARK(BM_AttsyncOfTenThousandReferences)->Unit(benchmark::kMillisecond);

void BM_ExtractHundredThousandReferences(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  tagged_block(d, "TAGGED");
  // All four values of a reference follow the same i % 1000, so whole sets repeat: 1,000 different
  // sets, each held by 100 references.
  references(d, "TAGGED", 100'000, 1000);
  const bool combine = state.range(0) != 0;
  run_on_copy(state, std::move(d), "dataextraction", JsonValue(JsonObject{{"combine", combine}}), /*target_ms=*/500);
}
// Runs with combine on, then off; the drawing is built anew for each.
BENCHMARK(BM_ExtractHundredThousandReferences)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::engine
