// What every command shares: help, version, and usage errors as one line with exit code 2.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/RunCli.h"

namespace quelbo {
namespace {

using testing::CliRun;
using testing::RunCli;

// The commands as the command table lists them in the overview of `quelbo-cli --help`: the
// indented lines after "commands:".
std::vector<std::string> TableCommands() {
  const CliRun r = RunCli("--help", std::filesystem::temp_directory_path());
  std::istringstream lines(r.out);
  std::vector<std::string> commands;
  bool inList = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "commands:") {
      inList = true;
    } else if (inList && line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ') {
      commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    } else if (inList) {
      break;
    }
  }
  return commands;
}

TEST(CliUsage, HelpEverywhereAndTheVersion) {
  const auto tmp = std::filesystem::temp_directory_path();
  const std::vector<std::string> commands = TableCommands();
  ASSERT_NE(std::find(commands.begin(), commands.end(), "screen"), commands.end());
  for (const char* args : {"-h", "--help"}) {
    const CliRun r = RunCli(args, tmp);
    EXPECT_EQ(r.exit, 0) << args;
    EXPECT_EQ(r.out.rfind("usage: quelbo-cli [--workdir DIR] COMMAND", 0), 0u) << args << ": " << r.out;
  }
  for (const std::string& c : commands) {
    for (const char* flag : {" -h", " --help"}) {
      const CliRun r = RunCli(c + std::string(flag), tmp);
      EXPECT_EQ(r.exit, 0) << c << flag;
      EXPECT_NE(r.out.find(std::string(" ") + c), std::string::npos) << c << flag << ": " << r.out;
      EXPECT_EQ(r.err, "") << c << flag;
    }
  }
  const CliRun v = RunCli("--version", tmp);
  EXPECT_EQ(v.exit, 0);
  EXPECT_EQ(v.out.rfind("quelbo-cli ", 0), 0u) << v.out;
}

// The manual page and the README describe every command of the table.
TEST(CliUsage, TheManualPageAndTheReadmeNameEveryCommand) {
  const std::string manual = testing::Slurp(QUELBO_SOURCE_DIR "/packaging/quelbo-cli.1");
  const std::string readme = testing::Slurp(QUELBO_SOURCE_DIR "/README.md");
  ASSERT_FALSE(manual.empty());
  ASSERT_FALSE(readme.empty());
  for (const std::string& c : TableCommands()) {
    const bool inManual = manual.find(".TP\n\\fB" + c + "\\fP") != std::string::npos ||
                          manual.find(".TP\n.B " + c + "\n") != std::string::npos;
    EXPECT_TRUE(inManual) << c << " has no entry in packaging/quelbo-cli.1";
    EXPECT_NE(readme.find("| `" + c), std::string::npos) << c << " has no row in the README's command table";
  }
}

TEST(CliUsage, EveryUsageErrorIsOneLineAndExitTwo) {
  const auto tmp = std::filesystem::temp_directory_path();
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
