// quelbo-cli export: what went in, as CSV: a code's stored daily history, or its bars as the
// database holds them.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "Cli.h"
#include "data/BarSet.h"
#include "data/DatabaseLock.h"
#include "data/DataStore.h"
#include "data/NumberText.h"
#include "import/DatabaseWriter.h"
#include "import/PriceStore.h"

namespace quelbo::cli {

namespace {

const char* const kHelp =
    "usage: quelbo-cli [--workdir DIR] export CODE [--period d|w|m]\n"
    "\n"
    "Without --period: the daily history of CODE in the store \"prices.sqlite\" (date, open, high,\n"
    "low, close, volume, split factor; a day without prices only carries a split). With --period:\n"
    "the 300 records of the code's bar file as stored (slot, calendar date, open, high, low, close,\n"
    "volume, split ratio), with no gap filling and no split adjustment.\n";

// Splits a YYYYMMDD integer into its fields: 20240315 gives 2024, 20240315/100%100 = 3 and 15, so
// "2024-03-15".
std::string DateText(int32_t d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d / 10000, d / 100 % 100, d % 100);
  return buf;
}

struct ExportOptions {
  int code = 0;
  // Only "d", "w" or "m" pass the IsMember check.
  std::string period;  // empty: the stored daily history
};

int Run(Context& ctx, const ExportOptions& options) {
  const bool hasPeriod = !options.period.empty();
  // "w" and the empty string both map to kWeekly; for the empty string the value is unused because
  // that path returns earlier.
  const int16_t period = options.period == "d" ? kDaily : options.period == "m" ? kMonthly : kWeekly;
  const int code = options.code;

  if (!hasPeriod) {
    // The daily history comes from the store file in the working folder, not from the database
    // folder named by "driver".
    const std::filesystem::path store = ctx.workDir / import::kStoreFileName;
    if (!std::filesystem::exists(store)) {
      ctx.err << "quelbo-cli: " << store.string() << " does not exist; run 'quelbo-cli import' first\n";
      // A missing store is reported with the usage exit code, and the message points to
      // `quelbo-cli import`.
      return kExitUsage;
    }
    try {
      import::PriceStore prices(store.string());
      ctx.out << "date,open,high,low,close,volume,split\n";
      for (const import::StoredDay& d : prices.History(code)) {
        std::string line = DateText(d.date);
        // On a day without trading the four price cells are left empty, but volume and split are
        // still written.
        for (double v : {d.open, d.high, d.low, d.close}) line += "," + (d.traded ? ShortestText(v) : std::string());
        line += "," + ShortestText(d.volume) + "," + ShortestText(d.split) + "\n";
        ctx.out << line;
      }
    } catch (const import::StoreError& e) {
      ctx.err << "quelbo-cli: " << e.what() << "\n";
      return kExitUsage;
    }
    return 0;
  }

  const std::string root = ReadDataRoot(ctx.workDir);
  // Holds the database's read lock until Run returns, across the calendar load and the bar file
  // read.
  const DatabaseReadLock hold(root);
  BarSet bars;
  bars.PeriodKind = period;
  LoadCalendar(root, bars);
  // The bar file path is derived from the code converted to float, under the period's folder.
  const std::string file = BarFilePath(root, static_cast<float>(code), period);
  if (!std::filesystem::exists(file)) {
    ctx.err << "quelbo-cli: " << file << " does not exist; the code has no bars\n";
    return kExitUsage;
  }
  const std::vector<import::BarRecord> records = import::ReadBarRecords(file);
  ctx.out << "slot,date,open,high,low,close,volume,split\n";
  // Slot i (1-based) is paired with record i-1 and with the calendar date bars.BarDate[i], written
  // as a plain integer with no dashes.
  for (int i = 1; i <= kSlots; ++i) {
    const import::BarRecord& r = records[static_cast<size_t>(i - 1)];
    std::string line = std::to_string(i) + "," + std::to_string(bars.BarDate[i]);
    for (float v : {r.open, r.high, r.low, r.close}) line += "," + ShortestText(v);
    line += "," + ShortestText(r.volume) + "," + std::to_string(r.split) + "\n";
    ctx.out << line;
  }
  return 0;
}

}  // namespace

void AddExportCommand(CommandTable& table) {
  auto options = std::make_shared<ExportOptions>();
  CLI::App& command = table.Add("export", "a code's stored daily history or its bar file, as CSV", kHelp,
                                [options](Context& ctx) { return Run(ctx, *options); });
  // Codes outside 1001 to 9999 are refused by the parser before Run is called.
  command.add_option("CODE", options->code, "the code")->required()->check(CLI::Range(1001, 9999));
  command.add_option("--period", options->period, "d, w or m")->check(CLI::IsMember({"d", "w", "m"}));
}

}  // namespace quelbo::cli
