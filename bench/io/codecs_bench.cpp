// Speed of the complex-object codecs in whole files: writing and reading a
// drawing of 100,000 multilines (three vertices, two elements, a gap), and
// reading a drawing of 10,000 tables that carry extras (row styles, cell
// styles, formulas, breaks, a data link). Targets: each multiline run and
// the table read within 1 s.
#include <benchmark/benchmark.h>

#include <expected>
#include <string>
#include <vector>

#include "../support/figures.hpp"
#include "doc/drawing.hpp"
#include "doc/mline.hpp"
#include "doc/table.hpp"
#include "doc/table_break.hpp"
#include "dxf/version.hpp"
#include "io/dxf_read/read.hpp"
#include "io/io.hpp"

namespace {
namespace KAVREL_UNITY_ID {

using namespace kavrel;

doc::Drawing mline_drawing(int n) {
  doc::Drawing d = doc::Drawing::new_imperial();
  for (int i = 0; i < n; ++i) {
    doc::MLine ml;
    const double x = (i % 1000) * 20.0;
    const double y = (i / 1000) * 20.0;
    ml.vertices = {{{x, y, 0}, {{0, 1, 2}}}, {{x + 10, y, 0}, {}}, {{x + 10, y + 10, 0}, {}}};
    (void)d.add(doc::Space::model(), doc::Common{}, ml);
  }
  return d;
}

doc::Drawing table_drawing(int n) {
  doc::Drawing d = doc::Drawing::new_imperial();
  for (int i = 0; i < n; ++i) {
    doc::Table t;
    t.insert = {(i % 100) * 20.0, (i / 100) * 20.0, 0};
    t.col_widths = {2, 2, 2};
    t.row_heights = {0.5, 0.5, 0.5};
    t.cells.assign(3, std::vector<doc::TableCell>(3));
    t.cells[0][0].text = "Item";
    t.cells[1][0].text = "4";
    t.cells[1][1].style = "Money";
    t.cells[1][2].formula = "=A2*B2";
    t.cells[2][2].formula = "=Sum(C2:C2)";
    t.row_styles = {"Title", "Data", "Data"};
    doc::TableBreak br;
    br.enabled = true;
    br.heights = {1, 2};
    t.breaks = br;
    t.data_link = doc::DataLink{"prices.csv", 1};
    (void)d.add(doc::Space::model(), doc::Common{}, t);
  }
  return d;
}

// The bytes of a 2018 ASCII save, as the program saves.
std::string ascii(const doc::Drawing& d) {
  auto out = io::write_with(d, "bench.dxf", io::SaveAs{.binary = false, .version = dxf::Version::R2018});
  return out ? std::move(*out) : std::string();
}

void BM_MLinesWrite(benchmark::State& state) {
  const doc::Drawing d = mline_drawing(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    const std::string text = ascii(d);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  runs.report(state, /*target_ms=*/1000);
}

void BM_MLinesRead(benchmark::State& state) {
  const std::string text = ascii(mline_drawing(static_cast<int>(state.range(0))));
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    auto r = [&] {
      const auto timed = runs.time();
      return io::dxf_read::read(text);
    }();
    if (!r) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r);
    // Freeing the drawing is closing it, not reading: kept out of the figure.
    state.PauseTiming();
    r = std::unexpected(std::string());
    state.ResumeTiming();
  }
  runs.report(state, /*target_ms=*/1000);
}

void BM_TablesWithExtrasRead(benchmark::State& state) {
  const std::string text = ascii(table_drawing(static_cast<int>(state.range(0))));
  kavrel::bench::Runs runs;
  for (auto _ : state) {
    auto r = [&] {
      const auto timed = runs.time();
      return io::dxf_read::read(text);
    }();
    if (!r) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r);
    // Freeing the drawing is closing it, not reading: kept out of the figure.
    state.PauseTiming();
    r = std::unexpected(std::string());
    state.ResumeTiming();
  }
  runs.report(state, /*target_ms=*/1000);
}

// Three runs: the first beside the later ones.
BENCHMARK(BM_MLinesWrite)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MLinesRead)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TablesWithExtrasRead)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace KAVREL_UNITY_ID
}  // namespace
