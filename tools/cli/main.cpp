// quelbo-cli: the screening system from the command line, for scripts and for checking numbers.

#include <iostream>
#include <string>

#include "Cli.h"
#include "data/DataError.h"

using namespace quelbo::cli;

namespace {

void PrintOverview(std::ostream& os) {
  os << "usage: quelbo-cli [--workdir DIR] COMMAND [ARGS]\n"
        "\n"
        "  --workdir DIR  working folder holding \"driver\" (default: the current folder)\n"
        "\n"
        "commands:\n";
  for (const Command& c : Commands()) os << "  " << c.name << std::string(10 - std::min<size_t>(9, std::string(c.name).size()), ' ') << c.summary << "\n";
  os << "\n'quelbo-cli COMMAND --help' describes a command.\n";
}

}  // namespace

int main(int argc, char** argv) {
  Args args(argv + 1, argv + argc);
  Context ctx{".", std::cout, std::cerr};
  try {
    std::string workdir;
    // Global options stand before the command.
    while (!args.empty() && args[0].rfind("--", 0) == 0) {
      if (args[0] == "--help") {
        PrintOverview(std::cout);
        return 0;
      }
      if (args[0] == "--workdir" || args[0].rfind("--workdir=", 0) == 0) {
        Args head(args.begin(), args.begin() + std::min<long>(2, static_cast<long>(args.size())));
        size_t used = head[0] == "--workdir" ? 2 : 1;
        TakeOption(head, "workdir", workdir);
        args.erase(args.begin(), args.begin() + static_cast<long>(used));
        ctx.workDir = workdir;
        continue;
      }
      throw UsageError("unknown option " + args[0]);
    }
    if (args.empty()) throw UsageError("no command given; try 'quelbo-cli --help'");
    std::string name = args[0];
    args.erase(args.begin());
    for (const Command& c : Commands()) {
      if (name != c.name) continue;
      if (WantsHelp(args)) {
        std::cout << c.help;
        return 0;
      }
      return c.run(ctx, args);
    }
    throw UsageError("unknown command \"" + name + "\"; try 'quelbo-cli --help'");
  } catch (const UsageError& e) {
    std::cerr << "quelbo-cli: " << e.what() << "\n";
    return 2;
  } catch (const quelbo::DataError& e) {
    std::cerr << "quelbo-cli: " << e.what() << "\n";
    return 2;
  }
}
