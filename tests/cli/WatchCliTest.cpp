/*
 * Tests the `watch` command against a 300-stock demo database that mkdemo builds once per suite in
 * a private temporary directory. The first test checks the CSV header, that all three kinds
 * appear, at most 27 search weeks, open trades listed before decided ones, filtering by --kind and
 * --weeks, and that --csv writes the same text as stdout. The second checks that options past the
 * horizon or otherwise invalid exit 2 with a message and no output. The database is removed after
 * the suite.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/RunCli.h"

namespace {

namespace fs = std::filesystem;
using quelbo::testing::CliRun;
using quelbo::testing::RunCliIn;
using quelbo::testing::Slurp;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class WatchCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string tmpl = (fs::temp_directory_path() / "quelbo-watch-cli-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the template in place, so tmpl then holds the new directory's
    // name.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    const CliRun made = quelbo::testing::RunCli("mkdemo '" + (dir / "w").string() + "' --stocks 300 --end 2008-12-26",
                                                fs::temp_directory_path());
    ASSERT_EQ(made.exit, 0) << made.err;
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }
  // Every test runs in the demo's work directory, dir/w.
  static CliRun cli(const std::string& args) { return RunCliIn(dir / "w", args); }
  static fs::path dir;
};
fs::path WatchCli::dir;

TEST_F(WatchCli, RowsOfTheKindsAndWeeksAskedForOpenOnesFirst) {
  const CliRun all = cli("watch");
  ASSERT_EQ(all.exit, 0) << all.err;
  const std::vector<std::string> lines = Lines(all.out);
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(lines[0],
            "kind,search_week,code,name,close,latest_week,latest_close,lowest_low,highest_high,profit_now_pct,"
            "profit_at_low_pct,status,decided_week,to_target_pct,to_stop_pct,weeks_left");
  std::set<std::string> kinds, weeks;
  bool decidedSeen = false;
  for (size_t i = 1; i < lines.size(); ++i) {
    kinds.insert(lines[i].substr(0, 1));
    // Characters 2..11 hold the search week as YYYY/MM/DD.
    weeks.insert(lines[i].substr(2, 10));
    // The status "継続中" marks an open trade; once a decided row has been seen, no open row may
    // follow.
    const bool open = lines[i].find(",継続中,") != std::string::npos;
    EXPECT_FALSE(open && decidedSeen) << "an open trade after a decided one: " << lines[i];
    decidedSeen = decidedSeen || !open;
  }
  EXPECT_EQ(kinds.size(), 3u);
  EXPECT_LE(weeks.size(), 27u);
  EXPECT_GE(*weeks.begin(), std::string("2008/06/27"));  // the 27 weeks up to 2008/12/26

  const CliRun one = cli("watch --kind 2 --weeks 4");
  ASSERT_EQ(one.exit, 0) << one.err;
  for (const std::string& line : Lines(one.out)) {
    if (line.rfind("kind,", 0) == 0) continue;
    EXPECT_EQ(line.substr(0, 2), "2,");
    // With --weeks 4 the weeks end at 2008/12/26: 12/05, 12/12, 12/19 and 12/26.
    EXPECT_GE(line.substr(2, 10), std::string("2008/12/05")) << line;
  }

  const fs::path file = dir / "watch.csv";
  const CliRun written = cli("watch --csv '" + file.string() + "'");
  ASSERT_EQ(written.exit, 0) << written.err;
  // The file is expected to be a UTF-8 byte order mark followed by stdout's text, with every "\n"
  // turned into "\r\n".
  std::string crlf = "\xEF\xBB\xBF";
  for (char c : all.out) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(Slurp(file), crlf);
}

TEST_F(WatchCli, RefusesMoreWeeksThanTheHorizonAndBadOptions) {
  // 28 weeks is past the 27-week limit, 6 weeks is past a horizon of 5, kind 4 does not exist, 0
  // weeks is refused, and the encoding is unknown.
  for (const char* args : {"watch --weeks 28", "watch --weeks 6 --param horizon=5", "watch --kind 4",
                           "watch --weeks 0", "watch --csv x.csv --encoding ebcdic"}) {
    const CliRun r = cli(args);
    EXPECT_EQ(r.exit, 2) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_NE(r.err, "") << args;
  }
}

}  // namespace
