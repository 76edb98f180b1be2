#include "Cli.h"

namespace quelbo::cli {

// Each subcommand lives in its own Cmd*.cpp file.
Command MkdemoCommand();

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      MkdemoCommand(),
  };
  return commands;
}

}  // namespace quelbo::cli
