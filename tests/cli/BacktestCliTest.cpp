/*
 * Runs the command-line backtest on a fixture database and checks its weekly CSV against itself,
 * its summary line and its detail file. Per-week counts must add up, and the win rate covers
 * decided trades only. A week's detail rows must equal what `screen` followed by `results` prints
 * for that week. SetUp writes flat bars for code 1004 and two climbing stocks, and each run
 * happens in the fixture's working folder. A second test checks that bad arguments exit with 2 and
 * write only to stderr.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/RunCli.h"
#include "data/Cp932.h"
#include "fixture/BacktestCounts.h"
#include "fixture/FixtureDb.h"

namespace {

using quelbo::testing::CliRun;
using quelbo::testing::FixtureDb;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Strips a trailing CR so CRLF and LF output compare equal.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
  // getline yields nothing after a final comma, so "a,b," would give two fields; the extra empty
  // field makes it three. An empty line gives no fields.
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

class BacktestCli : public ::testing::Test {
 protected:
  void SetUp() override {
    db.writeDriver();
    db.writeStandardCalendars();
    db.writeBarsAt(1004, 'w', 1, std::vector<quelbo::testing::Bar>(300, quelbo::testing::Flat(10000)));
    // Two stocks whose gauge reaches the high zone at the top of their climbs.
    db.writeIndex(1301, "A");
    db.writeBarsAt(1301, 'w', 1, quelbo::testing::Climb(150, 40));
    db.writeIndex(1302, "B");
    db.writeBarsAt(1302, 'w', 1, quelbo::testing::Climb(170, 30, 300));
    db.writeCodeList({1004, 1301, 1302});
  }

  CliRun cli(const std::string& args) { return quelbo::testing::RunCliIn(db.workDir(), args); }

  FixtureDb db;
};

TEST_F(BacktestCli, WeeksRowsAndSummaryAgreeAndTheDetailIsTheResultList) {
  const std::string detailFile = (db.workDir() / "detail.csv").string();
  // Weeks 150 through 210 inclusive make 61 lines, so the output needs at least 63 lines: the
  // heading, 61 weeks, then any row lines and the "all" line.
  const CliRun r = cli("backtest 3 --from 150 --to 210 --detail '" + detailFile + "'");
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), 63u);
  EXPECT_EQ(lines[0], "slot,date,row,candidates,wins,losses,open,win_rate_pct,median_profit_pct,mean_profit_pct");
  int candidates = 0, firstWeekWithCandidates = 0;
  for (size_t i = 1; i <= 61; ++i) {
    const std::vector<std::string> f = Fields(lines[i]);
    ASSERT_EQ(f.size(), 10u) << lines[i];
    EXPECT_EQ(f[0], std::to_string(149 + i));
    const int n = std::stoi(f[3]), wins = std::stoi(f[4]), losses = std::stoi(f[5]);
    EXPECT_EQ(wins + losses + std::stoi(f[6]), n) << lines[i];
    // Of the trades decided, in percent; none decided: no rate.
    if (wins + losses == 0)
      EXPECT_EQ(f[7], "") << lines[i];
    else
      EXPECT_NEAR(std::stod(f[7]), 100.0 * wins / (wins + losses), 0.005) << lines[i];
    if (n > 0 && firstWeekWithCandidates == 0) firstWeekWithCandidates = 149 + static_cast<int>(i);
    candidates += n;
  }
  ASSERT_GT(candidates, 0);
  // Every line between the weeks and the last line must start with "row,,", meaning an empty slot
  // and date.
  for (size_t i = 62; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("row,,", 0), 0u) << lines[i];
  const std::vector<std::string> all = Fields(lines.back());
  EXPECT_EQ(all[0], "all");
  EXPECT_EQ(std::stoi(all[3]), candidates);
  EXPECT_EQ(quelbo::testing::ExpectBacktestCountsAddUp(r.out)[0], candidates);

  // The detail's rows of a week are `results` after `screen` at that week.
  const std::string week = std::to_string(firstWeekWithCandidates);
  // `screen` writes that week's result file, and `results 3` prints it.
  ASSERT_EQ(cli("screen 3 --slot " + week).exit, 0);
  const CliRun list = cli("results 3");
  ASSERT_EQ(list.exit, 0) << list.err;
  const std::vector<std::string> detail = Lines(quelbo::Cp932ToUtf8(quelbo::testing::Slurp(detailFile)));
  const std::vector<std::string> rows = Lines(list.out);
  ASSERT_GE(rows.size(), 2u);
  size_t matched = 0;
  for (const std::string& d : detail) {
    // Only detail lines whose first field is this week take part.
    if (d.rfind(week + ",", 0) != 0) continue;
    const std::vector<std::string> f = Fields(d);
    std::string cells;
    for (size_t k = 3; k < 11; ++k) cells += (k > 3 ? "," : "") + f[k];
    ASSERT_LT(matched + 1, rows.size());
    EXPECT_EQ(cells, rows[matched + 1]);
    ++matched;
  }
  // Every row of the result list must have been matched, with none left over.
  EXPECT_EQ(matched, rows.size() - 1);

  // Each week's counts are its candidates in the detail, outcome by outcome.
  std::map<std::string, std::array<int, 4>> fromDetail;
  for (size_t i = 1; i < detail.size(); ++i) {
    const std::vector<std::string> f = Fields(detail[i]);
    ASSERT_EQ(f.size(), 14u) << detail[i];
    std::array<int, 4>& c = fromDetail[f[0]];
    ++c[0];
    // c[0] counts all rows, c[1] wins, c[2] losses and c[3] the rest, which the next line requires
    // to be "未決".
    ++c[f[11] == "勝" ? 1 : f[11] == "負" ? 2 : 3];
    EXPECT_TRUE(f[11] == "勝" || f[11] == "負" || f[11] == "未決") << detail[i];
  }
  for (size_t i = 1; i <= 61; ++i) {
    const std::vector<std::string> f = Fields(lines[i]);
    // A week absent from the detail reads as all zeros through the map's default, so its line must
    // show 0 candidates.
    const std::array<int, 4> c = fromDetail[f[0]];
    EXPECT_EQ((std::array<int, 4>{std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6])}), c)
        << lines[i];
  }
}

TEST_F(BacktestCli, RefusesBadArguments) {
  // Each must be refused: no kind, kind 4, a --from of 50, a --to of 301, --from after --to,
  // --detail with no file, and an extra argument.
  for (const char* args : {"backtest", "backtest 4", "backtest 1 --from 50", "backtest 1 --to 301",
                           "backtest 1 --from 200 --to 150", "backtest 1 --detail", "backtest 1 extra"}) {
    SCOPED_TRACE(args);
    const CliRun r = cli(args);
    EXPECT_EQ(r.exit, 2);
    // A usage error prints nothing on stdout, only a message on stderr.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
  }
}

}  // namespace
