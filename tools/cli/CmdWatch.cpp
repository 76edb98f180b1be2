// quelbo-cli watch: where the trades of the last weeks' candidates stand now.

#include <ostream>
#include <string>

#include "Cli.h"
#include "data/CsvText.h"
#include "data/SharedState.h"
#include "indicators/MarketState.h"
#include "watch/Watch.h"

namespace quelbo::cli {

namespace {

const char* const kHelp =
    "usage: quelbo-cli [--workdir DIR] watch [--kind KIND] [--weeks N] [--param NAME=VALUE]...\n"
    "                                        [--csv FILE [--encoding ENC]]\n"
    "\n"
    "For each screening (or only KIND: 1 short-sell search 1, 2 short-sell search 2, 3 high-price\n"
    "zone) and each of the last N weeks of the calendar (default and at most the exit rule's\n"
    "horizon, 27 weeks): the stocks that `screen KIND` finds at that week, sold short at the week's\n"
    "close C, and where each trade stands by the exit rule. Nothing is written.\n"
    "\n"
    "Prints CSV (UTF-8): kind, search week, code, name, C, the week of the latest close and the\n"
    "latest close, the lowest low and highest high of the weeks since (all in the search week's\n"
    "units across splits), the profit in percent of C at the latest close and at the lowest low,\n"
    "the status (達成 target reached, 損切り stop reached, 継続中 open) and the week that decided\n"
    "it; for open trades how far the latest close is from the target and from the stop (percent\n"
    "of the latest close) and the weeks left. Open trades first, nearest their stop first.\n"
    "\n"
    "  --param NAME=VALUE  a setting of the strategy lab (gauge, months, ..., target, stop,\n"
    "                      horizon); the exit rule's target, stop and horizon decide the status\n"
    "  --csv FILE          write the lines into FILE instead (UTF-8 with a byte-order mark, CR LF)\n"
    "  --encoding ENC      utf8 (default) or cp932, the file's encoding\n";

// kind 0 selects every screening kind through AllScreeningKinds. weeks 0 means the option was not
// given and is passed unchanged to WatchCandidates.
struct WatchOptions {
  int kind = 0;  // 0: all three
  int weeks = 0;
  std::vector<std::string> params;
  std::string csv, encoding = "utf8";
};

// Parses the encoding before anything is loaded, so a bad --encoding fails at once. It then builds
// the exit rule and screening settings from --param, collects and sorts the watch rows, and writes
// them as CSV either to the file or to ctx.out.
int Run(Context& ctx, const WatchOptions& options) {
  CsvEncoding encoding{};
  if (!ParseCsvEncoding(options.encoding, encoding)) throw UsageError("--encoding must be utf8 or cp932");
  SharedState market;
  market.WorkDir = ctx.workDir;
  LoadMarketState(market);
  const Profile profile = ProfileOfParams(options.params);
  // The horizon comes from --param, so only Run can check it. With a horizon of 27, --weeks 30 is
  // a usage error; the default of 0 always passes.
  if (options.weeks > profile.exit.horizon)
    throw UsageError("--weeks " + std::to_string(options.weeks) + " exceeds the horizon of " +
                     std::to_string(profile.exit.horizon) + " weeks");
  BacktestSettings settings = BacktestSettingsOf(profile);
  // Overrides the screening part of the settings with settings built from market.DataRoot, which
  // is used only after LoadMarketState has run.
  settings.screening = ScreeningSettingsFor(profile, market.DataRoot);
  const Backtest bt = Backtest::Load(market);
  const std::vector<ScreeningKind> kinds =
      options.kind > 0 ? std::vector<ScreeningKind>{static_cast<ScreeningKind>(options.kind)} : AllScreeningKinds();
  std::vector<WatchRow> rows = WatchCandidates(bt, settings, kinds, options.weeks);
  SortWatchRows(rows);
  const TextTable table = WatchRowsTable(rows, true);
  // With --csv the table goes to the file in the chosen encoding and nothing is printed; the flush
  // below then has nothing of its own to write.
  if (!options.csv.empty()) {
    WriteCsvTable(options.csv, table, encoding);
  } else {
    ctx.out << CsvLines(table);
  }
  ctx.out.flush();
  return 0;
}

}  // namespace

void AddWatchCommand(CommandTable& table) {
  auto options = std::make_shared<WatchOptions>();
  CLI::App& command = table.Add("watch", "where the trades of the last weeks' candidates stand (CSV)", kHelp,
                                [options](Context& ctx) { return Run(ctx, *options); });
  command.add_option("--kind", options->kind, "1, 2 or 3")->check(CLI::Range(1, 3));
  command.add_option("--weeks", options->weeks, "weeks back")->check(CLI::Range(1, 999));
  AddParamOption(command, options->params);
  command.add_option("--csv", options->csv, "write the lines into a CSV file");
  // needs makes --encoding without --csv a parse error, because the encoding applies only to the
  // file.
  command.add_option("--encoding", options->encoding, "utf8 or cp932")->needs("--csv");
}

}  // namespace quelbo::cli
