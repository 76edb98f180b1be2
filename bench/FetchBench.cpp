// One day of the data service's daily bars for a full market (4,000 stocks, every field the
// service sends): reading the answer, and reading it and storing it in the history store in the
// day's own transaction, as the fetch does with each day. Target: under 20 ms.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "fetch/Fetch.h"
#include "fetch/ServiceJson.h"
#include "import/PriceStore.h"

namespace {

namespace fs = std::filesystem;
using namespace quelbo::fetch;

std::string DayAnswer(int rows) {
  std::string body = "{\"data\":[";
  char buf[512];
  for (int i = 0; i < rows; ++i) {
    const int code = 1301 + i * 2;
    const double c = 500 + i % 3000;
    std::snprintf(buf, sizeof buf,
                  "%s{\"Date\":\"2024-06-28\",\"Code\":\"%d0\",\"O\":%.1f,\"H\":%.1f,\"L\":%.1f,\"C\":%.1f,\"UL\":\"0\","
                  "\"LL\":\"0\",\"Vo\":%d.0,\"Va\":%.1f,\"AdjFactor\":1.0,\"AdjO\":%.1f,\"AdjH\":%.1f,\"AdjL\":%.1f,"
                  "\"AdjC\":%.1f,\"AdjVo\":%d.0}",
                  i ? "," : "", code, c, c + 12, c - 9, c + 3, 10000 + i * 37, (c + 3) * (10000 + i * 37), c, c + 12,
                  c - 9, c + 3, 10000 + i * 37);
    body += buf;
  }
  return body + "]}";
}

void BM_FetchReadDay(benchmark::State& state) {
  const std::string body = DayAnswer(4000);
  AnswerReader reader;
  Page<DailyRow> page;
  for (auto _ : state) {
    reader.DailyBars(body, page);
    benchmark::DoNotOptimize(page.rows.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_FetchReadDay)->Unit(benchmark::kMillisecond);

void BM_FetchReadAndStoreDay(benchmark::State& state) {
  const std::string body = DayAnswer(4000);
  std::string tmpl = (fs::temp_directory_path() / "quelbo-fetch-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  {
    quelbo::import::PriceStore store(tmpl + "/prices.sqlite");
    AnswerReader reader;
    Page<DailyRow> page;
    FetchSummary summary;
    std::set<int> listed;
    int32_t day = 20240628;
    for (auto _ : state) {
      reader.DailyBars(body, page);
      // A day the store has not seen yet, as every fetched day is.
      for (DailyRow& r : page.rows) r.date = day;
      StoreDay(store, day, page.rows, nullptr, listed, summary);
      ++day;
    }
  }
  fs::remove_all(tmpl);
}
BENCHMARK(BM_FetchReadAndStoreDay)->Unit(benchmark::kMillisecond);

}  // namespace
