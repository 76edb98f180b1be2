// quelbo-cli market: the index average's two series as the main chart draws them.

#include <ostream>

#include "Cli.h"
#include "data/NumberText.h"
#include "data/SharedState.h"
#include "indicators/MarketState.h"

namespace quelbo::cli {

namespace {

// Loads the index average's market state into a fresh SharedState and prints it as CSV. The output
// is a header line, then one line per slot from 1 to kSlots with the date and the two gauge
// series.
const char* const kHelp =
    "usage: quelbo-cli [--workdir DIR] market\n"
    "\n"
    "The index average (code 1004) as the main window loads it: one CSV line per weekly slot\n"
    "1..300 with the slot, its date (yyyymmdd), the composite gauge MarketOsc and the smoothed\n"
    "band deviation MarketBandAvg, each number the shortest text that reads back the same.\n"
    "Exit 1 when \"driver\", the weekly calendar or the index average's bars are missing.\n";

int Run(Context& ctx) {
  SharedState state;
  state.WorkDir = ctx.workDir;
  LoadMarketState(state);
  ctx.out << "slot,date,MarketOsc,MarketBandAvg\n";
  for (int i = 1; i <= kSlots; ++i) {
    // ShortestText gives the shortest text that reads back as the same float, so the values can be
    // compared exactly.
    ctx.out << i << ',' << state.Bars.BarDate[i] << ',' << ShortestText(state.MarketOsc[i]) << ','
            << ShortestText(state.MarketBandAvg[i]) << '\n';
  }
  return 0;
}

}  // namespace

void AddMarketCommand(CommandTable& table) {
  table.Add("market", "the index average's gauge and band line, slot by slot", kHelp, Run);
}

}  // namespace quelbo::cli
