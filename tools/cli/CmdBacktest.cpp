// quelbo-cli backtest: how a screening would have fared at every week of the database.

#include <ostream>
#include <string>

#include "Cli.h"
#include "backtest/Backtest.h"
#include "backtest/BacktestCsv.h"
#include "data/FileIo.h"
#include "data/SharedState.h"
#include "indicators/MarketState.h"
#include "screening/RunScreening.h"

namespace quelbo::cli {

namespace {

const char* const kHelp =
    "usage: quelbo-cli [--workdir DIR] backtest KIND [--from SLOT] [--to SLOT] [--detail FILE]\n"
    "\n"
    "For every week from SLOT (default 51, the first week a screening can start at) to SLOT\n"
    "(default the last week of the calendar): the stocks that `screen KIND` finds at that week,\n"
    "their result list as `results KIND` shows it, and how the list's advice would have fared:\n"
    "sold at the week's close, a win when a later low reaches 90 % of it, a loss when a later high\n"
    "reaches 110 % first (or in the same week), open otherwise, over the 27 weeks the list looks at.\n"
    "Nothing is written into the database folder.\n"
    "\n"
    "  KIND  1 short-sell search 1, 2 short-sell search 2, 3 high-price-zone selection\n"
    "  --detail FILE  also write every candidate of every week with its cells and outcome (CSV,\n"
    "                 CP932)\n"
    "\n"
    "Prints CSV (UTF-8): slot, date, judgment row, candidates, wins, losses, open, win rate in\n"
    "percent of the trades decided (100 wins / (wins + losses); empty when none is), median and\n"
    "mean best profit in percent (100 (close - lowest low) / close, over the candidates with a\n"
    "later low); then one \"row\" line per judgment row of the weeks, and the \"all\" line.\n";

struct BacktestOptions {
  int kind = 0;
  int from = 0, to = 0;  // 0: the first or last week of the data
  std::string detail;
  bool haveDetail = false;
};

int Run(Context& ctx, const BacktestOptions& options) {
  const auto kind = static_cast<ScreeningKind>(options.kind);
  const std::string& detail = options.detail;
  const bool haveDetail = options.haveDetail;
  if (haveDetail && detail.empty()) throw UsageError("--detail needs a file name");

  SharedState market;
  market.WorkDir = ctx.workDir;
  LoadMarketState(market);
  const Backtest bt = Backtest::Load(market);
  const int from = options.from > 0 ? options.from : bt.firstWeek();
  const int to = options.to > 0 ? options.to : bt.lastWeek();
  if (from > to) throw UsageError("--from " + std::to_string(from) + " lies after --to " + std::to_string(to));

  const BacktestRun run = bt.run(kind, from, to);
  if (haveDetail) ReplaceFileAtomically(detail, CsvFileBytes(BacktestDetailCsv(run)), "detail file");
  ctx.out << BacktestCsv(run);
  ctx.out.flush();
  return 0;
}

}  // namespace

void AddBacktestCommand(CommandTable& table) {
  auto options = std::make_shared<BacktestOptions>();
  CLI::App& command = table.Add("backtest", "how a screening would have fared at every week (CSV)", kHelp,
                                [options](Context& ctx) { return Run(ctx, *options); });
  AddKindOperand(command, options->kind);
  command.add_option("--from", options->from, "first week")->check(CLI::Range(kFirstSearchWeek, kSlots));
  command.add_option("--to", options->to, "last week")->check(CLI::Range(kFirstSearchWeek, kSlots));
  command.add_option("--detail", options->detail, "CSV of every candidate")
      ->each([options](const std::string&) { options->haveDetail = true; });
}

}  // namespace quelbo::cli
