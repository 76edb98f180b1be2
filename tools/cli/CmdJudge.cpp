// quelbo-cli judge: the market judgment of the dialog shown before a short-sell search.

#include <ostream>
#include <string>

#include "Cli.h"
#include "data/SharedState.h"
#include "indicators/MarketState.h"
#include "screening/MarketJudgment.h"

namespace quelbo::cli {

// Prints the market judgment for one week. The index average's state is loaded, the week is turned
// into a slot through SearchWeekSlot, and the cursor and search bar are set to that slot as the
// screen command sets them. JudgeMarket's row, message lines and picture name are then printed one
// per line. A slot that SearchWeekSlot refuses ends with kExitData after its own message.
int SearchWeekSlot(Context& ctx, const WeekOptions& week, SharedState& state);  // CmdScreen.cpp

namespace {

const char* const kHelp =
    "usage: quelbo-cli [--workdir DIR] judge (--slot N | --week YYYY-MM-DD)\n"
    "\n"
    "The market judgment at one week, from the index average's gauge and band line as the main\n"
    "window computes them. Prints \"row N\" (1..17), the four message lines (empty ones as empty\n"
    "lines) and the advisor picture's file name. Exit 1 for slot 50 or earlier, where no search\n"
    "can start, and when the index average's bars or another file are missing.\n";

int Run(Context& ctx, const WeekOptions& week) {
  SharedState state;
  state.WorkDir = ctx.workDir;
  LoadMarketState(state);
  const int slot = SearchWeekSlot(ctx, week, state);
  if (slot < 0) return kExitData;
  state.CursorOffset = static_cast<float>(slot - kFirstChartSlot);
  state.SearchBar = static_cast<float>(slot);
  const MarketJudgment& j = JudgeMarket(state);
  ctx.out << "row " << j.row << "\n";
  // Empty lines are printed too, so each message line keeps its place in the output.
  for (const std::string& line : j.lines) ctx.out << line << "\n";
  ctx.out << j.picture << "\n";
  return 0;
}

}  // namespace

void AddJudgeCommand(CommandTable& table) {
  auto week = std::make_shared<WeekOptions>();
  CLI::App& command = table.Add("judge", "the market judgment (advice and picture) at one week", kHelp,
                                [week](Context& ctx) { return Run(ctx, *week); });
  AddWeekOptions(command, *week);
}

}  // namespace quelbo::cli
