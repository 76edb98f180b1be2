// The import on the demo generator's prices written as CSV: parsing alone, a full import of every
// stock's history with the database written, and a daily update of one day's file for every stock.
// The size is QUELBO_IMPORT_STOCKS stocks (default 300) of 26 years each; 4000 is a full market
// (about 23 M rows):
//   QUELBO_IMPORT_STOCKS=4000 ./build/bench/quelbo_bench --benchmark_filter=Import

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo/DemoDatabase.h"
#include "data/DataStore.h"
#include "import/CsvReader.h"
#include "import/Import.h"

namespace {

namespace fs = std::filesystem;
using namespace quelbo::import;

int Stocks() {
  const char* v = std::getenv("QUELBO_IMPORT_STOCKS");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 300;
}

// The demo's CSV files with their last day moved into one long file, "update/day.csv", and the
// index average's into "update/1004.csv".
class CsvMarket {
 public:
  CsvMarket() {
    std::string tmpl = (fs::temp_directory_path() / "quelbo-import-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    root_ = tmpl;
    quelbo::demo::WriteDemoDatabase(root_ / "demo", quelbo::demo::DemoOptions{Stocks(), 1, 20240628}, {},
                                    root_ / "csv");
    fs::remove_all(root_ / "demo");
    fs::create_directories(root_ / "update");
    std::string day = "Date,Code,Open,High,Low,Close,Volume\n", index;
    for (const fs::path& f : CsvFilesIn(root_ / "csv")) {
      const std::string stem = f.stem().string();
      if (stem == "names" || stem == "splits") continue;
      std::ifstream in(f, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      std::string text = s.str();
      bytes_ += text.size();
      const size_t last = text.rfind('\n', text.size() - 2) + 1;
      if (text.compare(last, 10, "2024-06-28") != 0) continue;  // delisted earlier
      const std::string row = text.substr(last);
      if (stem == "1004") index = text.substr(0, text.find('\n') + 1) + row;
      else day += row.substr(0, 11) + stem + row.substr(10);
      text.resize(last);
      std::ofstream(f, std::ios::binary) << text;
    }
    std::ofstream(root_ / "update" / "day.csv", std::ios::binary) << day;
    std::ofstream(root_ / "update" / "1004.csv", std::ios::binary) << index;
  }
  ~CsvMarket() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }
  size_t bytes() const { return bytes_; }

  ImportOptions FullImport(const fs::path& work) const {
    ImportOptions o;
    o.workDir = work;
    o.inputs = {root_ / "csv"};
    o.names = root_ / "csv" / "names.csv";
    o.splits = root_ / "csv" / "splits.csv";
    o.index = root_ / "csv" / "1004.csv";
    o.today = 20241231;
    return o;
  }

 private:
  fs::path root_;
  size_t bytes_ = 0;
};

const CsvMarket& Market() {
  static const CsvMarket market;
  return market;
}

struct CountingSink : CsvSink {
  long rows = 0;
  double sum = 0;
  void Price(const PriceRow& r) override {
    ++rows;
    sum += r.close;
  }
  void Name(const NameRow&) override {}
  void Split(const SplitRow&) override {}
  void Refused(long, const std::string&) override {}
  void SkippedCode(std::string_view) override {}
};

void BM_ImportParseOnly(benchmark::State& st) {
  const std::vector<fs::path> files = CsvFilesIn(Market().root() / "csv");
  long rows = 0;
  if (files.empty()) st.SkipWithError("no CSV files: nothing would be parsed");
  for (auto _ : st) {
    CountingSink sink;
    for (const fs::path& f : files) {
      CsvRequest r;
      r.fileName = f.string();
      // The index average's file is read as the index, as the import reads it (--index).
      if (f.stem() == "1004") {
        r.wantKind = true;
        r.kind = CsvKind::Prices;
        r.fixedCode = quelbo::kIndexAverageCode;
      }
      try {
        ReadCsvFile(f.string(), r, sink);
      } catch (const CsvError& e) {
        // A file the reader refuses would time a refusal instead of a parse.
        st.SkipWithError((f.filename().string() + ": " + e.what()).c_str());
        return;
      }
    }
    rows = sink.rows;
    benchmark::DoNotOptimize(sink.sum);
  }
  st.counters["rows"] = static_cast<double>(rows);
  st.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * static_cast<double>(st.iterations()),
                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImportParseOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Into an empty working folder: store and database written from nothing.
void BM_ImportFullHistory(benchmark::State& st) {
  const fs::path work = Market().root() / "full";
  long rows = 0;
  for (auto _ : st) {
    st.PauseTiming();
    fs::remove_all(work);
    st.ResumeTiming();
    rows = RunImport(Market().FullImport(work)).rowsStored;
  }
  st.counters["rows"] = static_cast<double>(rows);
  st.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * static_cast<double>(st.iterations()),
                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImportFullHistory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One day's file for every stock into the full history, the database rewritten.
void BM_ImportDailyUpdate(benchmark::State& st) {
  const fs::path work = Market().root() / "daily";
  if (!fs::exists(work / "driver")) RunImport(Market().FullImport(work));
  ImportOptions o;
  o.workDir = work;
  o.inputs = {Market().root() / "update" / "day.csv"};
  o.index = Market().root() / "update" / "1004.csv";
  o.today = 20241231;
  long rows = 0;
  for (auto _ : st) {
    const ImportSummary s = RunImport(o);
    // Without the old bars reused this times a full rewrite, not a daily update.
    if (!s.reusedBars) {
      st.SkipWithError("the update did not reuse the old bars");
      return;
    }
    rows = s.rowsStored;
  }
  st.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ImportDailyUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
