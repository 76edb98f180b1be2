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
    "                                   [--param NAME=VALUE]... [--stats]\n"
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
    "later low); then one \"row\" line per judgment row of the weeks, and the \"all\" line.\n"
    "\n"
    "  --param NAME=VALUE  a setting of the strategy lab (gauge, months, peak-weeks,\n"
    "                      shortable-only, min-price, min-turnover, target, stop, horizon,\n"
    "                      lending-fee, commission); the exit rule's target, stop and horizon\n"
    "                      decide wins and losses\n"
    "  --stats  every line goes on with the exit rule's record: trades with a realised return,\n"
    "           win rate over decided trades with its 95 % Wilson interval, mean net return per\n"
    "           trade in percent, profit factor, equity of equal parts of every week's candidates\n"
    "           compounded week by week, its largest drawdown in percent; \"year\" lines (the year\n"
    "           in the date column) before the \"all\" line; the detail file gets net return,\n"
    "           weeks held and adverse excursion.\n";

// Filled by CLI11 during the parse and read by the runner, which share it through a shared_ptr.
struct BacktestOptions {
  int kind = 0;
  // The Range checks start at kFirstSearchWeek, so 0 can only mean the option was not given.
  int from = 0, to = 0;  // 0: the first or last week of the data
  std::string detail;
  // Set by the option's each callback, so `--detail ""` counts as given even though the name is
  // empty.
  bool haveDetail = false;
  std::vector<std::string> params;
  bool stats = false;
};

int Run(Context& ctx, const BacktestOptions& options) {
  const auto kind = static_cast<ScreeningKind>(options.kind);
  const std::string& detail = options.detail;
  const bool haveDetail = options.haveDetail;
  // Rejects a --detail that was given with an empty name before any data is loaded.
  if (haveDetail && detail.empty()) throw UsageError("--detail needs a file name");

  SharedState market;
  market.WorkDir = ctx.workDir;
  // The market state must be loaded first: it sets market.DataRoot, which ScreeningSettingsFor
  // needs.
  LoadMarketState(market);
  const Profile profile = ProfileOfParams(options.params);
  BacktestSettings settings = BacktestSettingsOf(profile);
  settings.screening = ScreeningSettingsFor(profile, market.DataRoot);
  const Backtest bt = Backtest::Load(market);
  // Either bound falls back to the data's own range when absent; for example, --from 200 alone
  // runs from slot 200 to bt.lastWeek().
  const int from = options.from > 0 ? options.from : bt.firstWeek();
  const int to = options.to > 0 ? options.to : bt.lastWeek();
  // Only checked after the defaults are applied, so --from 200 --to 100 and a --from past the
  // data's last week are both refused.
  if (from > to) throw UsageError("--from " + std::to_string(from) + " lies after --to " + std::to_string(to));

  const BacktestRun run = bt.run(kind, from, to, settings);
  // The detail file is written before the summary CSV goes to stdout.
  if (haveDetail) ReplaceFileAtomically(detail, CsvFileBytes(BacktestDetailCsv(run, options.stats)), "detail file");
  ctx.out << BacktestCsv(run, options.stats);
  // Flushes so the whole CSV is out before the exit code is returned.
  ctx.out.flush();
  return 0;
}

}  // namespace

void AddBacktestCommand(CommandTable& table) {
  // Shared by the runner lambda and the --detail callback, so the parsed values outlive this
  // registration function.
  auto options = std::make_shared<BacktestOptions>();
  CLI::App& command = table.Add("backtest", "how a screening would have fared at every week (CSV)", kHelp,
                                [options](Context& ctx) { return Run(ctx, *options); });
  AddKindOperand(command, options->kind);
  // The default of 51 in the help and the lower bound here both come from kFirstSearchWeek.
  command.add_option("--from", options->from, "first week")->check(CLI::Range(kFirstSearchWeek, kSlots));
  command.add_option("--to", options->to, "last week")->check(CLI::Range(kFirstSearchWeek, kSlots));
  // The callback runs for each occurrence of --detail and records that the option was present.
  command.add_option("--detail", options->detail, "CSV of every candidate")
      ->each([options](const std::string&) { options->haveDetail = true; });
  AddParamOption(command, options->params);
  command.add_flag("--stats", options->stats, "the exit rule's record on every line");
}

}  // namespace quelbo::cli
