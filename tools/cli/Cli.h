#pragma once
// Plumbing shared by the subcommands of quelbo-cli.

#include <filesystem>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "screening/ScreeningKind.h"

namespace quelbo::cli {

// Bad arguments: one line on stderr, exit code 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Context {
  std::filesystem::path workDir = ".";  // folder holding "driver"
  std::ostream& out;
  std::ostream& err;
};

using Args = std::vector<std::string>;

struct Command {
  const char* name;
  const char* summary;  // one line for the overview
  const char* help;     // full usage text, printed by `quelbo-cli NAME --help`
  int (*run)(Context&, Args&);
};

const std::vector<Command>& Commands();

// True when args hold --help or -h.
bool WantsHelp(const Args& args);
// Removes `--name VALUE` (or `--name=VALUE`) from args; false when absent.
bool TakeOption(Args& args, const std::string& name, std::string& value);
// Removes a bare `--name` flag; false when absent.
bool TakeFlag(Args& args, const std::string& name);
// Whole number in [lo, hi], else UsageError naming `what`.
long ParseWhole(const std::string& text, long lo, long hi, const std::string& what);
// Fails on anything left over (unknown options, extra operands).
void ExpectNoMore(const Args& args);
// Removes the leading KIND operand of a result-list command: 1, 2 or 3.
ScreeningKind TakeResultKind(Args& args, const char* command);

}  // namespace quelbo::cli
