#include "Cli.h"

namespace quelbo::cli {

// Each subcommand lives in its own Cmd*.cpp file.
Command ResultsCommand();
Command FundCommand();
Command MkdemoCommand();

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      ResultsCommand(),
      FundCommand(),
      MkdemoCommand(),
  };
  return commands;
}

}  // namespace quelbo::cli
