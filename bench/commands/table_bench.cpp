// Table benchmarks: recalculating a large table full of formulas, and one
// cell edit in a 10,000-row table (copy, recalculation and store). Targets:
// recalculation 100 ms (the largest table that computes likewise), the edit
// 50 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "command_bench.hpp"
#include "commands/table/formula/formula.hpp"
#include "doc/table.hpp"
#include "doc/table_style.hpp"

namespace kavrel::engine {
namespace {

namespace tf = commands::table::formula;

// rows x cols; column 0 holds numbers, every other cell a formula over the
// cell to its left and the first column's running range.
doc::Table formula_table(std::size_t rows, std::size_t cols) {
  doc::Table t;
  t.row_heights.assign(rows, 0.42);
  t.col_widths.assign(cols, 2.5);
  t.cells.assign(rows, std::vector<doc::TableCell>(cols));
  for (std::size_t r = 0; r < rows; ++r) {
    t.cells[r][0].text = std::to_string(r % 97);
    for (std::size_t c = 1; c < cols; ++c) {
      t.cells[r][c].formula = "=" + tf::cell_name(r, c - 1) + "*2+sum(A" + std::to_string(r + 1) + ":A" +
                              std::to_string(std::min(rows, r + 5)) + ")";
    }
  }
  return t;
}

// The full 1,000 x 50 table: 49,000 formulas, over the per-table cap, so
// every one is refused as #LIMIT after parsing is skipped.
void BM_TableRecalc1000x50(benchmark::State& state) {
  const doc::Table base = formula_table(1000, 50);
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    doc::Table t = base;
    benchmark::DoNotOptimize(tf::recalc(t, doc::TableStyle{}));
  }
  runs.report(state, /*target_ms=*/100);
}
BENCHMARK(BM_TableRecalc1000x50)->Unit(benchmark::kMillisecond);

// The largest table that computes: 1,000 x 21 (20,000 formulas).
void BM_TableRecalc1000x21(benchmark::State& state) {
  const doc::Table base = formula_table(1000, 21);
  bench::Runs runs;
  for (auto _ : state) {
    const auto timed = runs.time();
    doc::Table t = base;
    benchmark::DoNotOptimize(tf::recalc(t, doc::TableStyle{}));
  }
  runs.report(state, /*target_ms=*/100);
}
BENCHMARK(BM_TableRecalc1000x21)->Unit(benchmark::kMillisecond);

// One table.set in a 10,000-row table with a total formula at the bottom.
void BM_TableEditOneCell10000Rows(benchmark::State& state) {
  doc::Drawing d = doc::Drawing::new_imperial();
  doc::Table t;
  t.row_heights.assign(10'000, 0.42);
  t.col_widths.assign(5, 2.5);
  t.cells.assign(10'000, std::vector<doc::TableCell>(5));
  for (std::size_t r = 0; r < 9'999; ++r) {
    for (std::size_t c = 0; c < 5; ++c) t.cells[r][c].text = std::to_string(r * 5 + c);
  }
  t.cells[9'999][1].formula = "=sum(B1:B9999)";
  const doc::Handle h = bench_support::put(d, std::move(t));
  const JsonValue params(JsonObject{{"handle", h.hex()}, {"row", 17}, {"col", 1}, {"text", "42"}});
  bench_support::run_on_copy(state, std::move(d), "table.set", params, /*target_ms=*/50);
}
BENCHMARK(BM_TableEditOneCell10000Rows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kavrel::engine
