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

// Shared with `fund`: the KIND operand (1..3) of a result list.
namespace {

const char* const kHelp =
    "usage: quelbo-cli results KIND\n"
    "\n"
    "  KIND  1 short-sell search 1 (Velkors.csv)\n"
    "        2 short-sell search 2 (VelkorsK2.csv)\n"
    "        3 high-price zone (Velkors2.csv)\n"
    "\n"
    "Prints the result list as its window fills it, as CSV in UTF-8: the header of the grid, then\n"
    "one line per stock with its eight cells (number, code, name, close of the search week, the\n"
    "lowest low of the following 27 weeks, the profit down to it, its date and the weeks it took).\n"
    "A missing or short result file: the rows that could be read, a message on stderr, exit 2.\n";

int Run(Context& ctx, Args& args) {
  const ScreeningKind kind = TakeResultKind(args, "results");
  ExpectNoMore(args);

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
    return 2;
  }
  return 0;
}

}  // namespace

ScreeningKind TakeResultKind(Args& args, const char* command) {
  if (args.empty() || args[0].rfind("-", 0) == 0)
    throw UsageError(std::string(command) + " needs a KIND 1, 2 or 3");
  const int kind = static_cast<int>(ParseWhole(args[0], 1, 3, "KIND"));
  args.erase(args.begin());
  return static_cast<ScreeningKind>(kind);
}

Command ResultsCommand() {
  return {"results", "print a result list with the lows since the search week (CSV)", kHelp, Run};
}

}  // namespace quelbo::cli
