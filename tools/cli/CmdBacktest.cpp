// quelbo-cli backtest: how a screening would have fared at every week of the database.

#include <ostream>
#include <string>

#include "Cli.h"
#include "backtest/Backtest.h"
#include "backtest/BacktestCsv.h"
#include "data/SharedState.h"
#include "screening/MarketState.h"
#include "screening/RunScreening.h"

namespace quelbo::cli {

namespace {

const char* const kHelp =
    "usage: quelbo-cli backtest KIND [--from SLOT] [--to SLOT] [--detail FILE]\n"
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
    "Prints CSV (UTF-8): slot, date, judgment row, candidates, wins, losses, open, win rate,\n"
    "median and mean best profit in percent (100 (close - lowest low) / close, over the candidates\n"
    "with a later low); then one \"row\" line per judgment row of the weeks, and the \"all\" line.\n";

int Run(Context& ctx, Args& args) {
  if (args.empty() || args[0].rfind("-", 0) == 0) throw UsageError("backtest needs a KIND 1, 2 or 3");
  const auto kind = static_cast<ScreeningKind>(ParseWhole(args[0], 1, 3, "KIND"));
  args.erase(args.begin());
  std::string fromText, toText, detail;
  const bool haveFrom = TakeOption(args, "from", fromText);
  const bool haveTo = TakeOption(args, "to", toText);
  const bool haveDetail = TakeOption(args, "detail", detail);
  ExpectNoMore(args);
  if (haveDetail && detail.empty()) throw UsageError("--detail needs a file name");

  SharedState market;
  market.WorkDir = ctx.workDir;
  LoadMarketState(market);
  const Backtest bt = Backtest::Load(market);
  const int from = haveFrom ? static_cast<int>(ParseWhole(fromText, kFirstSearchWeek, kSlots, "--from"))
                            : bt.firstWeek();
  const int to = haveTo ? static_cast<int>(ParseWhole(toText, kFirstSearchWeek, kSlots, "--to")) : bt.lastWeek();
  if (from > to) throw UsageError("--from " + std::to_string(from) + " lies after --to " + std::to_string(to));

  const BacktestRun run = bt.run(kind, from, to);
  if (haveDetail) ReplaceFileAtomically(detail, CsvFileBytes(BacktestDetailCsv(run)), "detail file");
  ctx.out << BacktestCsv(run);
  ctx.out.flush();
  return 0;
}

}  // namespace

Command BacktestCommand() {
  return {"backtest", "how a screening would have fared at every week (CSV)", kHelp, Run};
}

}  // namespace quelbo::cli
