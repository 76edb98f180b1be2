// quelbo-cli: the screening system from the command line, for scripts and for checking numbers.

#include <algorithm>
#include <csignal>
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "Cli.h"
#include "data/DataError.h"

#ifndef QUELBO_VERSION
#define QUELBO_VERSION "unknown"
#endif

using namespace quelbo::cli;

namespace {

int Usage(const std::string& what) {
  std::string line = what;
  std::replace(line.begin(), line.end(), '\n', ' ');
  while (!line.empty() && line.back() == ' ') line.pop_back();
  std::cerr << "quelbo-cli: " << line << "\n";
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Under a file size limit a write then fails with a reason to report instead of killing us.
  std::signal(SIGXFSZ, SIG_IGN);
  CLI::App app("quelbo-cli", "quelbo-cli");
  CommandTable table(app);
  Context ctx{".", std::cout, std::cerr};
  std::string workdir = ".";
  app.add_option("--workdir", workdir, "working folder holding \"driver\"");
  app.set_version_flag("--version", "quelbo-cli " QUELBO_VERSION);
  app.require_subcommand(1);
  // Global options may also follow the command.
  app.fallthrough();
  RegisterCommands(table);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    return Usage(e.what());
  }
  ctx.workDir = workdir;
  const Runner* run = table.Selected();
  if (run == nullptr) return Usage("no command given; try 'quelbo-cli --help'");
  try {
    return (*run)(ctx);
  } catch (const UsageError& e) {
    return Usage(e.what());
  } catch (const quelbo::DataError& e) {
    std::cerr << "quelbo-cli: " << e.what() << "\n";
    return kExitData;
  } catch (const std::bad_alloc&) {
    std::cerr << "quelbo-cli: メモリが足りないため、処理を続けられません\n";
    return kExitData;
  } catch (const std::exception& e) {
    std::cerr << "quelbo-cli: 予期しない問題が起きたため、処理を続けられません: " << e.what() << "\n";
    return kExitData;
  }
}
