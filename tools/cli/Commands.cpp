#include "Cli.h"

namespace quelbo::cli {

// Each subcommand lives in its own Cmd*.cpp file.

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
  };
  return commands;
}

}  // namespace quelbo::cli
