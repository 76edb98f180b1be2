// What every command shares: help, version, and usage errors as one line with exit code 2.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "cli/RunCli.h"

namespace quelbo {
namespace {

using testing::CliRun;
using testing::RunCli;

// Every command has to show in the top-level help as an indented line, "  name ".
const char* const kCommands[] = {"screen", "judge", "market", "results", "fund",
                                 "series", "mkdemo", "print",   "backtest", "sweep"};

TEST(CliUsage, HelpEverywhereAndTheVersion) {
  const auto tmp = std::filesystem::temp_directory_path();
  for (const char* args : {"-h", "--help"}) {
    const CliRun r = RunCli(args, tmp);
    EXPECT_EQ(r.exit, 0) << args;
    // rfind(..., 0) == 0 checks that the output starts with this prefix.
    EXPECT_EQ(r.out.rfind("usage: quelbo-cli [--workdir DIR] COMMAND", 0), 0u) << args << ": " << r.out;
    for (const char* c : kCommands) EXPECT_NE(r.out.find(std::string("  ") + c + " "), std::string::npos) << c;
  }
  for (const char* c : kCommands) {
    for (const char* flag : {" -h", " --help"}) {
      const CliRun r = RunCli(c + std::string(flag), tmp);
      EXPECT_EQ(r.exit, 0) << c << flag;
      // Each command's own help names the command and writes nothing to stderr.
      EXPECT_NE(r.out.find(std::string(" ") + c), std::string::npos) << c << flag << ": " << r.out;
      EXPECT_EQ(r.err, "") << c << flag;
    }
  }
  const CliRun v = RunCli("--version", tmp);
  EXPECT_EQ(v.exit, 0);
  EXPECT_EQ(v.out.rfind("quelbo-cli ", 0), 0u) << v.out;
}

// Each of these fails with exit 2, empty stdout and exactly one stderr line that starts with
// "quelbo-cli: ".
TEST(CliUsage, EveryUsageErrorIsOneLineAndExitTwo) {
  const auto tmp = std::filesystem::temp_directory_path();
  // The empty string runs with no command at all.
  for (const char* args : {"", "bogus", "--bogus market", "--workdir", "market extra", "judge",
                           "judge --slot 0", "judge --slot 10 --week 2008-12-26", "screen", "screen 0 --slot 60",
                           "screen x --slot 60", "results", "results 4", "fund 1", "series", "series 1301 --end 301",
                           "mkdemo", "print 1", "print 1 --pdf x --copies 1000"}) {
    const CliRun r = RunCli(args, tmp);
    EXPECT_EQ(r.exit, 2) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.err.rfind("quelbo-cli: ", 0), 0u) << args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
  }
}

}  // namespace
}  // namespace quelbo
