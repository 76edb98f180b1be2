#include "Cli.h"

namespace quelbo::cli {

// Each subcommand lives in its own Cmd*.cpp file.
Command ScreenCommand();
Command JudgeCommand();
Command MarketCommand();
Command ResultsCommand();
Command FundCommand();
Command SeriesCommand();
Command MkdemoCommand();
Command PrintCommand();
Command BacktestCommand();

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      ScreenCommand(),
      JudgeCommand(),
      MarketCommand(),
      ResultsCommand(),
      FundCommand(),
      SeriesCommand(),
      MkdemoCommand(),
      PrintCommand(),
      BacktestCommand(),
  };
  return commands;
}

}  // namespace quelbo::cli
