// quelbo-cli series: one stock's bars, the nine components and the composite gauge, slot by slot,
// computed exactly as a screening computes them.

#include <filesystem>
#include <ostream>
#include <string>

#include "Cli.h"
#include "data/BarSet.h"
#include "data/DatabaseLock.h"
#include "data/DataStore.h"
#include "data/NumberText.h"
#include "data/SplitAdjust.h"
#include "indicators/CompositeOsc.h"

namespace quelbo::cli {

namespace {

// PeriodOf maps any text other than "d" or "m" to weekly. The --period check in AddSeriesCommand
// lets only d, w or m through, so "w" is the only value that reaches the fallback.
const char* const kHelp =
    "usage: quelbo-cli [--workdir DIR] series CODE [--period d|w|m] [--end N]\n"
    "\n"
    "Loads stock CODE as a screening does (bars of the period with its calendar, split-adjusted),\n"
    "runs the composite gauge up to slot N and prints one CSV line per slot 1..300: the slot, its\n"
    "date (yyyymmdd), the adjusted open, high, low and close, the volume, the nine components and\n"
    "the gauge with its smoothed line. Every number is the shortest text that reads back the same.\n"
    "\n"
    "  --period d|w|m  daily, weekly (default) or monthly bars\n"
    "  --end N         last slot scored, 1..300 (default: the stock's last bar)\n";

// Filled in by CLI11 through the shared_ptr in AddSeriesCommand, then read by Run. An end of 0
// cannot come from the command line because --end is checked against 1..kSlots, so 0 always means
// the option was not given.
struct SeriesOptions {
  int code = 0;
  std::string period = "w";
  int end = 0;  // 0: the stock's last bar
};

int16_t PeriodOf(const std::string& text) {
  if (text == "d") return kDaily;
  if (text == "m") return kMonthly;
  return kWeekly;
}

// Sets the period and the code on bars, then loads the calendar and the bars, then split-adjusts
// them. It scores the gauge up to the end slot and prints slots 1..kSlots. LoadBars takes only
// root and bars, so PeriodKind and CurrentCode must be set on bars before it runs.
int Run(Context& ctx, const SeriesOptions& options) {
  const int16_t period = PeriodOf(options.period);
  const bool hasEnd = options.end > 0;
  const int end = options.end;
  const int code = options.code;

  const std::string root = ReadDataRoot(ctx.workDir);
  // Held until Run returns, so the read lock covers the loads, the calculation and the printing.
  const DatabaseReadLock hold(root);
  BarSet bars;
  bars.PeriodKind = period;
  LoadCalendar(root, bars);
  // Codes are at most 9999, so the float holds them exactly; for example 1234 becomes 1234.0f.
  bars.CurrentCode = static_cast<float>(code);
  const std::string barFile = BarFilePath(root, bars.CurrentCode, period);
  // The error_code overload keeps exists from throwing. A failing check counts as missing, and
  // only a note is printed: LoadBars still runs and the command goes on.
  std::error_code ec;
  if (!std::filesystem::exists(barFile, ec))
    ctx.err << "quelbo-cli: note: " << barFile << " does not exist; the stock has no bars\n";
  LoadBars(root, bars);
  // Runs after LoadBars, so every printed price is split-adjusted.
  AdjustSplits(bars);

  Series osc{}, smooth{};
  CompositeParts parts;
  // With --end 120 the gauge is scored up to slot 120.0f; without --end it is scored up to
  // bars.LastBar.
  CalcCompositeOsc(osc, smooth, hasEnd ? static_cast<float>(end) : bars.LastBar, bars, parts);

  ctx.out << "slot,date,open,high,low,close,volume,BandDevSmooth,TurnoverRatio,VwmaRatio,Rci9,Rsi14,"
             "PsyLine12,VolumeBalance6,RangePos30,SmaDev26,CompositeOsc,CompositeOscSmooth\n";
  // Slot 0 is never printed; slots run 1..kSlots whatever end was scored.
  for (int i = 1; i <= kSlots; ++i) {
    std::string line = std::to_string(i);
    line += ',';
    line += std::to_string(bars.BarDate[i]);
    for (float v : {bars.Open[i], bars.High[i], bars.Low[i], bars.Close[i]}) {
      line += ',';
      line += ShortestText(v);
    }
    line += ',';
    line += ShortestText(bars.Volume[i]);
    // The order here must match the header line written above; changing one without the other
    // shifts the columns.
    for (const Series* s : {&parts.BandDevSmooth, &parts.TurnoverRatio, &parts.VwmaRatio, &parts.Rci9,
                            &parts.Rsi14, &parts.PsyLine12, &parts.VolumeBalance6, &parts.RangePos30,
                            &parts.SmaDev26, &osc, &smooth}) {
      line += ',';
      line += ShortestText((*s)[i]);
    }
    line += '\n';
    ctx.out << line;
  }
  return 0;
}

}  // namespace

void AddSeriesCommand(CommandTable& table) {
  // The options are shared between the option bindings and the runner lambda, so they outlive this
  // function. CLI11 writes into them during parsing, before Run reads them.
  auto options = std::make_shared<SeriesOptions>();
  CLI::App& command = table.Add("series", "one stock's bars, components and composite gauge, slot by slot", kHelp,
                                [options](Context& ctx) { return Run(ctx, *options); });
  command.add_option("CODE", options->code, "the stock code")->required()->check(CLI::Range(1, 9999));
  command.add_option("--period", options->period, "d, w or m")->check(CLI::IsMember({"d", "w", "m"}));
  command.add_option("--end", options->end, "last slot scored")->check(CLI::Range(1, kSlots));
}

}  // namespace quelbo::cli
