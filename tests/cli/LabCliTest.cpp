/*
 * Builds one demo folder for the whole suite and runs the lab commands against it. One test checks
 * that a sweep cell equals a single backtest with the same parameters, one that walk-forward
 * prints the expected number of windows and its two summary lines, and one that bad settings give
 * a one-line usage error. Output is read as CSV lines, each picked out by its leading label.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/RunCli.h"

namespace {

namespace fs = std::filesystem;
using quelbo::testing::CliRun;
using quelbo::testing::RunCli;
using quelbo::testing::RunCliIn;

// Splits text at newlines; a last line without a newline still counts, so a one-line message
// counts as one line with or without its final newline.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Returns the first line that begins with label, or an empty string when none does; Fields then
// gives no fields, so the size assertions fail instead of indexing past the end.
std::string Starting(const std::string& text, const std::string& label) {
  for (const std::string& l : Lines(text))
    if (l.rfind(label, 0) == 0) return l;
  return {};
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
  return fields;
}

class LabCli : public ::testing::Test {
 protected:
  // The demo is built once and shared by every test. dir_ is allocated here and lives until
  // TearDownTestSuite removes the temporary parent and deletes it.
  static void SetUpTestSuite() {
    std::string tmpl = (fs::temp_directory_path() / "quelbo-labcli-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = new fs::path(fs::path(tmpl) / "demo");
    // The path is wrapped in single quotes so the shell reads it as one word.
    ASSERT_EQ(RunCli("mkdemo '" + dir_->string() + "' --stocks 120 --seed 5 --end 2008-12-26", tmpl).exit, 0);
  }
  static void TearDownTestSuite() {
    fs::remove_all(dir_->parent_path());
    delete dir_;
  }
  static fs::path* dir_;
};
fs::path* LabCli::dir_ = nullptr;

// The "all" line of `backtest --param ... --stats` is the sweep's cell with the same values.
TEST_F(LabCli, SweepCellEqualsBacktestWithTheSameParams) {
  const CliRun sweep = RunCliIn(*dir_, "sweep 3 --vary gauge=90:92:1 --param target=8 --min-trades 1");
  ASSERT_EQ(sweep.exit, 0) << sweep.err;
  const CliRun bt = RunCliIn(*dir_, "backtest 3 --param gauge=91 --param target=8 --stats");
  ASSERT_EQ(bt.exit, 0) << bt.err;
  const std::vector<std::string> all = Fields(Starting(bt.out, "all,"));
  // The sweep steps gauge from 90 to 92 by 1, so cell 91 has the same gauge as the backtest, and
  // target=8 is fixed in both runs.
  const std::vector<std::string> cell = Fields(Starting(sweep.out, "cell,91,"));
  ASSERT_EQ(all.size(), 18u);
  ASSERT_GE(cell.size(), 15u);
  // all: label,,,candidates,wins,losses,open,win_rate,median,mean, then the eight record fields.
  // cell: label,value,from,to,candidates,wins,losses, then the eight record fields.
  EXPECT_EQ(std::vector<std::string>(all.begin() + 3, all.begin() + 6),
            std::vector<std::string>(cell.begin() + 4, cell.begin() + 7));
  EXPECT_EQ(std::vector<std::string>(all.begin() + 10, all.end()),
            std::vector<std::string>(cell.begin() + 7, cell.begin() + 15));
}

TEST_F(LabCli, WalkForwardPrintsWindowsAndTheJoinedRecord) {
  const CliRun r = RunCliIn(*dir_, "sweep 2 --vary gauge=85:95:5 --walk-forward 52 --min-trades 1");
  ASSERT_EQ(r.exit, 0) << r.err;
  int windows = 0;
  for (const std::string& l : Lines(r.out)) windows += l.rfind("window,", 0) == 0;
  // (250 - 52 + 12) / 13 is 210 / 13, which truncates to 16; adding 12 before dividing by 13
  // rounds (250 - 52) / 13 = 15.2 up.
  EXPECT_EQ(windows, (250 - 52 + 12) / 13);
  EXPECT_FALSE(Starting(r.out, "walk-forward,").empty());
  EXPECT_FALSE(Starting(r.out, "standard-on-windows,").empty());
}

TEST_F(LabCli, BadSettingsAreUsageErrors) {
  // Each argument list must be refused with exit 2 and exactly one line on stderr.
  for (const char* args : {"backtest 1 --param colour=red", "screen 1 --slot 100 --param gauge=200",
                           "results 1 --param horizon=0", "sweep 1", "sweep 1 --vary gauge=95:90:1",
                           "sweep 1 --vary gauge=90:95:1 --vary gauge=90:95:1",
                           "sweep 1 --vary gauge=90:95:1 --split 0.7 --walk-forward 52",
                           "sweep 1 --vary gauge=90:95:1 --objective luck"}) {
    SCOPED_TRACE(args);
    const CliRun r = RunCliIn(*dir_, args);
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  }
}

}  // namespace
