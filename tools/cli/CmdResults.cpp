// quelbo-cli results: a result list as its window fills it, as CSV.

#include <ostream>
#include <string>

#include "Cli.h"
#include "data/Cp932.h"
#include "data/CsvText.h"
#include "data/DataStore.h"
#include "data/SharedState.h"
#include "results/ResultList.h"

namespace quelbo::cli {

namespace {

const char* const kHelp =
    "usage: quelbo-cli [--workdir DIR] results KIND\n"
    "\n"
    "  KIND  1 short-sell search 1 (Velkors.csv)\n"
    "        2 short-sell search 2 (VelkorsK2.csv)\n"
    "        3 high-price zone (Velkors2.csv)\n"
    "\n"
    "Prints the result list as its window fills it, as CSV in UTF-8: the header of the grid, then\n"
    "one line per stock with its eight cells (number, code, name, close of the search week, the\n"
    "lowest low of the following 27 weeks, the profit down to it, its date and the weeks it took).\n"
    "A missing or short result file: the rows that could be read, a message on stderr, exit 1.\n";

int Run(Context& ctx, ScreeningKind kind) {
  SharedState state;
  state.WorkDir = ctx.workDir;
  ReadDataRoot(state);
  ResultList list;
  auto error = FillResultList(state, kind, list);

  // Nothing to show when not even line 1 could be read.
  for (int r = 0; list.fileRead() && r < list.rows(); ++r) {
    for (int c = 0; c < ResultList::Cols; ++c) {
      if (c > 0) ctx.out << ',';
      ctx.out << CsvField(Cp932ToUtf8(list.cell(r, c)));
    }
    ctx.out << '\n';
  }
  ctx.out.flush();
  if (error) {
    ctx.err << "quelbo-cli: " << error->what() << "\n";
    return kExitData;
  }
  return 0;
}

}  // namespace

void AddResultsCommand(CommandTable& table) {
  auto kind = std::make_shared<int>();
  CLI::App& command = table.Add("results", "print a result list with the lows since the search week (CSV)", kHelp,
                                [kind](Context& ctx) { return Run(ctx, static_cast<ScreeningKind>(*kind)); });
  AddKindOperand(command, *kind);
}

}  // namespace quelbo::cli
