// quelbo-cli results: a result list as its window fills it, as CSV.

#include <ostream>
#include <string>

#include "Cli.h"
#include "data/Cp932.h"
#include "data/CsvText.h"
#include "data/DataStore.h"
#include "data/SharedState.h"
#include "results/ResultList.h"
#include "backtest/BacktestCsv.h"
#include "backtest/TradeOutcome.h"

namespace quelbo::cli {

namespace {

// Fills the result list of one screening kind and writes it as UTF-8 CSV to standard output or,
// with --csv, to a file in the chosen encoding. With --param settings, ProfileOfParams builds an
// exit rule, and each stock row gets five more columns from OutcomeFields. OutcomeFields loads the
// stock's bars and plays the rule forward from the list's result bar. A partial read still prints
// what was read before the error is reported.
const char* const kHelp =
    "usage: quelbo-cli [--workdir DIR] results KIND [--param NAME=VALUE]... [--csv FILE [--encoding ENC]]\n"
    "\n"
    "  KIND  1 short-sell search 1 (Velkors.csv)\n"
    "        2 short-sell search 2 (VelkorsK2.csv)\n"
    "        3 high-price zone (Velkors2.csv)\n"
    "\n"
    "Prints the result list as its window fills it, as CSV in UTF-8: the header of the grid, then\n"
    "one line per stock with its eight cells (number, code, name, close of the search week, the\n"
    "lowest low of the following 27 weeks, the profit down to it, its date and the weeks it took).\n"
    "A missing or short result file: the rows that could be read, a message on stderr, exit 1.\n"
    "\n"
    "  --param NAME=VALUE  a setting of the strategy lab's exit rule (target, stop, horizon,\n"
    "                      lending-fee, commission): each line goes on with the rule's outcome,\n"
    "                      the slot that decided it, the net return in percent, the weeks held\n"
    "                      and the adverse excursion in percent (empty while not over)\n";

struct ResultsOptions {
  int kind = 0;
  std::vector<std::string> params;
  std::string csv, encoding = "utf8";
};

// The exit rule's columns of data row `r`.
std::vector<std::string> OutcomeFields(SharedState& state, const ResultList& list, int r, const ExitRule& rule) {
  // Five empty cells keep the row as wide as the header when the list cannot compute outcomes.
  if (!list.computes()) return std::vector<std::string>(5);
  BarSet b;
  b.CurrentCode = std::stof(list.cell(r, ResultList::kCode));
  // LastBar is reset before LoadBars fills the set for the code parsed from the row's code cell.
  b.LastBar = 0;
  LoadBars(state.DataRoot, b);
  const float close = std::stof(list.cell(r, ResultList::kClose));
  const RealisedTrade t = RealiseTrade(close, b.RawHigh, b.RawLow, b.RawClose, b.SplitRatio, SlotOf(b.LastBar),
                                       list.resultBar(), rule);
  // A decided week of 0 is shown as an empty cell rather than as 0.
  std::vector<std::string> f = {OutcomeText(t.trade.outcome), t.trade.week > 0 ? std::to_string(t.trade.week) : ""};
  // An unrealised trade keeps only outcome and week, padded with empty cells to five.
  if (!t.realised) return f.resize(5), f;
  // Net and adverse returns are written with three decimals, with the weeks held between them.
  f.insert(f.end(), {FixedText(t.netPct, 3), std::to_string(t.weeksHeld), FixedText(t.adversePct, 3)});
  return f;
}

int Run(Context& ctx, const ResultsOptions& options) {
  const auto kind = static_cast<ScreeningKind>(options.kind);
  const bool outcomes = !options.params.empty();
  CsvEncoding encoding{};
  // The encoding is checked before any file is read, so a bad value fails at once.
  if (!ParseCsvEncoding(options.encoding, encoding)) throw UsageError("--encoding must be utf8 or cp932");
  const Profile profile = ProfileOfParams(options.params);
  SharedState state;
  state.WorkDir = ctx.workDir;
  ReadDataRoot(state);
  ResultList list;
  // The error is kept rather than thrown, so that the rows read before it are still printed.
  auto error = FillResultList(state, kind, list);

  // Nothing to show when not even line 1 could be read.
  TextTable table;
  // When fileRead() is false the table stays empty; otherwise row 0 is the grid's header and gets
  // the outcome headings.
  for (int r = 0; list.fileRead() && r < list.rows(); ++r) {
    std::vector<std::string>& row = table.emplace_back();
    for (int c = 0; c < ResultList::Cols; ++c) row.push_back(Cp932ToUtf8(list.cell(r, c)));
    if (!outcomes) continue;
    const std::vector<std::string> tail =
        r == 0 ? std::vector<std::string>{"outcome", "decided", "net_return_pct", "weeks_held", "adverse_pct"}
               : OutcomeFields(state, list, r, profile.exit);
    row.insert(row.end(), tail.begin(), tail.end());
  }
  if (!options.csv.empty()) {
    WriteCsvTable(options.csv, table, encoding);
  } else {
    ctx.out << CsvLines(table);
  }
  // Flushed before the message so that CSV on standard output comes before the error text.
  ctx.out.flush();
  if (error) {
    ctx.err << "quelbo-cli: " << error->what() << "\n";
    return kExitData;
  }
  return 0;
}

}  // namespace

void AddResultsCommand(CommandTable& table) {
  auto options = std::make_shared<ResultsOptions>();
  CLI::App& command = table.Add("results", "print a result list with the lows since the search week (CSV)", kHelp,
                                [options](Context& ctx) { return Run(ctx, *options); });
  AddKindOperand(command, options->kind);
  AddParamOption(command, options->params);
  command.add_option("--csv", options->csv, "write the list into a CSV file");
  // CLI11's needs makes --encoding without --csv a parse error.
  command.add_option("--encoding", options->encoding, "utf8 or cp932")->needs("--csv");
}

}  // namespace quelbo::cli
