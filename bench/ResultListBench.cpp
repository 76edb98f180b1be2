// Filling a result list of 300 stocks: the result file, the weekly calendar and 300 bar files.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data/DataStore.h"
#include "data/SharedState.h"
#include "fixture/FixtureDb.h"
#include "results/ResultList.h"

namespace {

using quelbo::testing::Bar;

// The result file has a header line with the week from the 200th entry of the weekly calendar and
// the count 300, then one row per stock, all under CRLF line ends.
void BM_FillResultList300(benchmark::State& bm) {
  quelbo::testing::FixtureDb db;
  db.writeDriver();
  const std::vector<int32_t> weeks = db.writeStandardCalendars();
  std::string text = " " + std::to_string(weeks[199]) + "      300 \r\n";
  for (int i = 0; i < 300; ++i) {
    const int code = 1301 + i;
    std::vector<Bar> bars(300);
    for (int s = 0; s < 300; ++s) {
      // Prices cycle through 200 values offset per stock; e.g. stock i = 1 at week s = 2 gives (74
      // + 11) % 200 = 85, so 585.
      const float p = 500.0f + static_cast<float>((s * 37 + i * 11) % 200);
      bars[static_cast<size_t>(s)] = Bar{p, p + 10, p - 10, p + 5, 12345.6, 0};
    }
    db.writeBars(static_cast<float>(code), 'w', bars);
    text += std::to_string(i + 1) + "," + std::to_string(code) + ",\"\x83\x5C\x83\x74\x83\x67 " +
            std::to_string(i) + "\",612.5\r\n";
  }
  db.writeFile("Velkors.csv", text);

  quelbo::SharedState state;
  state.WorkDir = db.workDir();
  quelbo::ReadDataRoot(state);
  for (auto _ : bm) {
    quelbo::ResultList list;
    auto error = quelbo::FillResultList(state, quelbo::ScreeningKind::ShortSearch1, list);
    // Checks the last of the 300 rows, so a list that filled fewer rows or left that cell empty
    // skips instead of timing a smaller job.
    if (error || list.cell(300, 7).empty()) bm.SkipWithError("the list did not fill");
    benchmark::DoNotOptimize(list.cells().data());
  }
}
BENCHMARK(BM_FillResultList300)->Unit(benchmark::kMillisecond);

}  // namespace
