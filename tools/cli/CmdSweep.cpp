// quelbo-cli sweep: the strategy lab's settings varied over a grid, each combination back-tested
// over every week and proved on weeks it was not chosen on.

#include <ostream>
#include <string>
#include <vector>

#include "Cli.h"
#include "backtest/Backtest.h"
#include "data/SharedState.h"
#include "lab/Sweep.h"
#include "indicators/MarketState.h"

namespace quelbo::cli {

namespace {

const char* const kHelp =
    "usage: quelbo-cli [--workdir DIR] sweep KIND --vary NAME=FROM:TO:STEP [--vary NAME=FROM:TO:STEP]\n"
    "                  [--param NAME=VALUE]... [--objective expectancy|winrate|pf] [--min-trades N]\n"
    "                  [--split FRACTION | --walk-forward WEEKS]\n"
    "\n"
    "Back-tests every combination of one or two varied settings of the strategy lab over every week\n"
    "(the other settings from --param, else their defaults) and prints one CSV line (UTF-8) each:\n"
    "the varied values, the in-sample weeks (first and last slot) and their record (candidates,\n"
    "wins, losses, trades with a realised return, win rate over decided trades with its 95 %\n"
    "Wilson interval, mean net return per trade in percent, profit factor, equity of equal parts\n"
    "compounded week by week, largest drawdown in percent), then the same out-of-sample.\n"
    "A \"best\" line repeats the best in-sample cell with at least N trades, a \"standard\" line\n"
    "gives 標準.\n"
    "\n"
    "  KIND                  1, 2 or 3 as for backtest\n"
    "  --vary NAME=FROM:TO:STEP  a setting and its values (gauge, months, peak-weeks,\n"
    "                        shortable-only, min-price, min-turnover, target, stop, horizon,\n"
    "                        lending-fee, commission)\n"
    "  --objective           what \"best\" means: mean net return (default), win rate, profit factor\n"
    "  --min-trades N        fewest in-sample trades a cell needs to be chosen (default 30)\n"
    "  --split FRACTION      choose on the older FRACTION of the weeks, report the newer rest\n"
    "  --walk-forward WEEKS  choose on every trailing WEEKS weeks, apply the choice to the next 13;\n"
    "                        \"window\" lines give each choice, \"walk-forward\" the joined\n"
    "                        out-of-sample record and \"standard-on-windows\" 標準 on those weeks\n"
    "\n"
    "The choice never sees the prices it is proved on: the last weeks before the out-of-sample ones,\n"
    "as many as the longest horizon of the cells, are left out of it (their trades would run into\n"
    "the out-of-sample weeks); the in-sample slots and the window lines name the weeks chosen on.\n";

// A split of 0 and a walkForward of 0 mean the option was not given, since the checks in
// AddSweepCommand reject 0 for both.
struct SweepCommandOptions {
  int kind = 0;
  std::vector<std::string> vary, params;
  std::string objective = "expectancy";
  int minTrades = 30;
  double split = 0;
  int walkForward = 0;
};

// Copies the options into SweepOptions and checks the usage before loading any market data, so a
// bad command line fails without touching files. It then checks the week count against the data,
// runs the sweep and prints its CSV.
int Run(Context& ctx, const SweepCommandOptions& options) {
  SweepOptions o;
  o.kind = static_cast<ScreeningKind>(options.kind);
  o.base = ProfileOfParams(options.params);
  o.minTrades = options.minTrades;
  o.split = options.split;
  o.walkForward = options.walkForward;
  // --vary is not marked required, so an empty list is reachable here; a third --vary is rejected
  // the same way.
  if (options.vary.empty() || options.vary.size() > 2) throw UsageError("sweep needs one or two --vary");
  // Parse failures arrive as std::invalid_argument and are rethrown as UsageError, so main reports
  // them as a usage error rather than a data error.
  try {
    o.objective = ParseObjective(options.objective);
    for (const std::string& v : options.vary) o.vary.push_back(ParseSweepAxis(v));
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what());
  }
  // Two axes over one setting would make a grid with no second dimension, so the same name twice
  // is refused.
  if (o.vary.size() == 2 && o.vary[0].name == o.vary[1].name) throw UsageError("--vary names the same setting twice");

  SharedState market;
  market.WorkDir = ctx.workDir;
  LoadMarketState(market);
  const Backtest bt = Backtest::Load(market);
  try {
    // The count is inclusive: first week 10 and last week 259 give 250 weeks. A failure here
    // depends on the data but is still reported as a usage error.
    CheckSweepWeeks(o, bt.lastWeek() - bt.firstWeek() + 1);
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what());
  }
  const SweepResult result = RunSweep(bt, o, market.DataRoot);
  ctx.out << SweepCsv(result, o);
  // Flushes so that all of the CSV has been written out before the command returns.
  ctx.out.flush();
  return 0;
}

}  // namespace

void AddSweepCommand(CommandTable& table) {
  auto options = std::make_shared<SweepCommandOptions>();
  CLI::App& command = table.Add("sweep", "vary settings of the strategy lab and prove the best (CSV)", kHelp,
                                [options](Context& ctx) { return Run(ctx, *options); });
  AddKindOperand(command, options->kind);
  // Each --vary takes exactly one value, so two axes need the option twice, and a following
  // operand is not taken as a second value.
  command.add_option("--vary", options->vary, "NAME=FROM:TO:STEP")->allow_extra_args(false);
  AddParamOption(command, options->params);
  command.add_option("--objective", options->objective, "expectancy, winrate or pf");
  command.add_option("--min-trades", options->minTrades, "fewest trades of a chosen cell")->check(CLI::Range(0, 1000000));
  // excludes makes giving both --split and --walk-forward a parse error. Without either, split and
  // walkForward both stay 0.
  auto* split = command.add_option("--split", options->split, "in-sample fraction")->check(CLI::Range(0.05, 0.95));
  auto* walk = command.add_option("--walk-forward", options->walkForward, "training weeks")->check(CLI::Range(13, 249));
  split->excludes(walk);
}

}  // namespace quelbo::cli
