// JSON writer and parser throughput on entity-like records (target for the
// compact streaming writer: 150 MB/s; the tree writer is held to the same,
// the readers to a file's 100 MB/s, as bench/README.md sets).
#include "base/json.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../support/figures.hpp"

namespace {
namespace KAVREL_UNITY_ID {

struct Entity {
  std::uint64_t handle;
  std::string layer;
  double x0, y0, x1, y1, bulge;
  int color;
  bool closed;
};

std::vector<Entity> make_entities(std::size_t n) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> coord(-5000.0, 5000.0);
  std::vector<Entity> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const bool round = i % 4 == 0;  // some drawings use whole coordinates
    auto c = [&] { return round ? static_cast<double>(static_cast<int>(coord(rng))) : coord(rng); };
    out.push_back(Entity{0x100 + i, i % 3 == 0 ? "0" : "Walls \"outer\"", c(), c(), c(), c(), i % 5 == 0 ? 0.25 : 0.0,
                         static_cast<int>(i % 256), i % 2 == 0});
  }
  return out;
}

void write_entity(kavrel::JsonWriter& w, const Entity& e) {
  w.begin_object();
  w.field("type", "lwpolyline");
  w.field("handle", e.handle);
  w.field("layer", e.layer);
  w.key("color");
  w.begin_object();
  w.field("kind", "index");
  w.field("value", e.color);
  w.end_object();
  w.field("lineweight", "byLayer");
  w.key("vertices");
  w.begin_array();
  for (int k = 0; k < 2; ++k) {
    w.begin_object();
    w.field("x", k == 0 ? e.x0 : e.x1);
    w.field("y", k == 0 ? e.y0 : e.y1);
    w.field("bulge", e.bulge);
    w.end_object();
  }
  w.end_array();
  w.field("closed", e.closed);
  w.end_object();
}

const std::vector<Entity>& entities() {
  static const auto v = make_entities(10000);
  return v;
}

void BM_StreamingWriterEntities(benchmark::State& state) {
  const auto& es = entities();
  std::string out;
  std::size_t bytes = 0;
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    out.clear();
    kavrel::JsonWriter w(out);
    w.begin_array();
    for (const Entity& e : es) write_entity(w, e);
    w.end_array();
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  runs.report_rate(state, "MB", 150, static_cast<double>(out.size()) / 1e6);
}
BENCHMARK(BM_StreamingWriterEntities);

std::string entity_text() {
  std::string out;
  kavrel::JsonWriter w(out);
  w.begin_array();
  for (const Entity& e : entities()) write_entity(w, e);
  w.end_array();
  return out;
}

void BM_TreeWriterCompact(benchmark::State& state) {
  const auto tree = kavrel::parse_json(entity_text());
  std::size_t bytes = 0;
  std::size_t one = 0;
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    std::string s = kavrel::to_json(*tree);
    bytes += s.size();
    one = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  runs.report_rate(state, "MB", 150, static_cast<double>(one) / 1e6);
}
BENCHMARK(BM_TreeWriterCompact);

void BM_ParseToValue(benchmark::State& state) {
  const std::string text = entity_text();
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto v = kavrel::parse_json(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  runs.report_rate(state, "MB", 100, static_cast<double>(text.size()) / 1e6);
}
BENCHMARK(BM_ParseToValue);

// The strict record reader over text, reading every field.
kavrel::JsonResult<double> read_entities(kavrel::JsonReader& r) {
  double sum = 0;
  if (auto b = r.begin_array("a sequence"); !b) return std::unexpected(b.error());
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    if (auto b = r.begin_object("struct Entity"); !b) return std::unexpected(b.error());
    for (;;) {
      auto key = r.next_key();
      if (!key) return std::unexpected(key.error());
      if (!*key) break;
      if (**key == "vertices") {
        if (auto b = r.begin_array("a sequence"); !b) return std::unexpected(b.error());
        for (;;) {
          auto m = r.next_element();
          if (!m) return std::unexpected(m.error());
          if (!*m) break;
          double x = 0, y = 0, bulge = 0;
          const kavrel::JsonField fields[] = {kavrel::json_field("x", x), kavrel::json_field("y", y),
                                              kavrel::json_field("bulge", bulge)};
          if (auto ok = kavrel::read_struct(r, "Vertex", fields); !ok) return std::unexpected(ok.error());
          sum += x + y + bulge;
        }
        if (auto e = r.end_array(); !e) return std::unexpected(e.error());
      } else if (auto s = r.skip_value(); !s) {
        return std::unexpected(s.error());
      }
    }
    if (auto e = r.end_object(); !e) return std::unexpected(e.error());
  }
  if (auto e = r.end_array(); !e) return std::unexpected(e.error());
  return sum;
}

void BM_RecordReaderText(benchmark::State& state) {
  const std::string text = entity_text();
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    auto v = kavrel::read_json_text(text, read_entities);
    if (!v) state.SkipWithError(v.error().what().c_str());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  runs.report_rate(state, "MB", 100, static_cast<double>(text.size()) / 1e6);
}
BENCHMARK(BM_RecordReaderText);

}  // namespace KAVREL_UNITY_ID
}  // namespace
