#pragma once
// Plumbing shared by the subcommands of quelbo-cli: the context they run in, the command table
// they register into, and the errors that decide the exit code.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lab/Profile.h"

namespace quelbo::cli {

// Exit codes: 0 done, 1 a data problem (a file missing, unreadable or unwritable, a week the data
// refuses), 2 a usage error (one line on stderr).
inline constexpr int kExitData = 1;
inline constexpr int kExitUsage = 2;

// Bad arguments found after parsing (a date not in the calendar, a missing choice): exit 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Context {
  std::filesystem::path workDir = ".";  // folder holding "driver"
  std::ostream& out;
  std::ostream& err;
};

// What a subcommand does once its arguments are parsed; returns the exit code.
using Runner = std::function<int(Context&)>;

// The subcommands of one CLI::App, each with its full help text and its runner.
class CommandTable {
 public:
  explicit CommandTable(CLI::App& app);

  // Adds subcommand `name`: `summary` is its line in the overview, `help` the text of
  // `quelbo-cli NAME --help`, `run` what it does. Returns the subcommand for its options, which
  // parse into storage the runner shares (a shared_ptr to an options struct).
  CLI::App& Add(const char* name, const char* summary, const char* help, Runner run);

  // The runner of the subcommand the last parse selected, or null.
  const Runner* Selected() const;
  // The overview of `quelbo-cli --help`.
  std::string Overview() const;
  // The help text of `app` (the overview for the top level).
  std::string HelpOf(const CLI::App* app) const;

 private:
  struct Entry {
    std::string name, summary, help;
    Runner run;
  };
  CLI::App& app_;
  std::map<const CLI::App*, Entry> entries_;
  std::vector<const CLI::App*> order_;
};

// Registers every subcommand (Commands.cpp).
void RegisterCommands(CommandTable& table);

// The `--slot N | --week YYYY-MM-DD` pair of judge and screen.
struct WeekOptions {
  int slot = 0;
  std::string week;
};
void AddWeekOptions(CLI::App& command, WeekOptions& week);

// The KIND operand of a result-list command: 1, 2 or 3.
void AddKindOperand(CLI::App& command, int& kind);

// `--param NAME=VALUE`, repeatable, and the profile the values make (UsageError for a bad one).
void AddParamOption(CLI::App& command, std::vector<std::string>& params);
Profile ProfileOfParams(const std::vector<std::string>& params);

}  // namespace quelbo::cli
