/*
 * Tests the `market`, `judge` and `screen` commands by running the CLI in a fixture database's
 * work directory, then comparing what it prints and writes with what the in-process engine
 * computes from the same files. SetUp writes calendars, weekly bars for codes 1004, 1301 and 1332,
 * index records for the two stocks, monthly bars for 1301 and a code list naming all three.
 * Market() loads the market state the way the engine does, so JudgeMarket and the market series
 * give the expected text. Date() turns a 1-based slot into the YYYY-MM-DD form that --week takes.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/RunCli.h"
#include "data/Cp932.h"
#include "data/NumberText.h"
#include "data/SharedState.h"
#include "fixture/FixtureDb.h"
#include "indicators/MarketState.h"
#include "screening/MarketJudgment.h"

namespace quelbo {
namespace {

namespace fs = std::filesystem;
using testing::Bar;
using testing::FixtureDb;
using testing::Flat;

using Outcome = testing::CliRun;

// Running in the fixture's work directory makes the CLI read the driver and data files this
// fixture wrote.
Outcome Cli(const FixtureDb& db, const std::string& args) { return testing::RunCliIn(db.workDir(), args); }

// getline drops the final newline, so a header plus 300 slot lines gives exactly 301 entries.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Flat, then a steady climb with rising volume (the gauge goes to 100), then flat again.
std::vector<Bar> Climb(int flat, int climb, int after) {
  // Climb(160, 40, 100) gives 300 bars: flat through slot 160, rising 5% a bar in slots 161..200,
  // then flat from 201, so slot 200 is the top of the climb.
  std::vector<Bar> bars;
  float p = 100;
  double v = 1000;
  for (int i = 0; i < flat; ++i) bars.push_back(Bar{p, p * 1.01f, p * 0.99f, p, v, 0});
  for (int i = 0; i < climb; ++i) {
    const float open = p;
    p *= 1.05f;
    v *= 1.05;
    // The high is 1.01 of the new close and the low 0.99 of the open, so each bar's range spans
    // its whole move.
    bars.push_back(Bar{open, p * 1.01f, open * 0.99f, p, v, 0});
  }
  for (int i = 0; i < after; ++i) bars.push_back(Bar{p, p * 1.01f, p * 0.99f, p, v, 0});
  return bars;
}

class CliScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    db.writeDriver();
    weeks = db.writeStandardCalendars(20081226);
    // Code 1004 gets weekly bars but no index record.
    db.writeBars(1004, 'w', Climb(150, 60, 90));
    // 1301 climbs into week 200; 1332 stays flat.
    db.writeIndex(1301, Utf8ToCp932("極洋"));
    db.writeBars(1301, 'w', Climb(160, 40, 100));
    // Every month closes above its open (100 to 110).
    db.writeBars(1301, 'm', std::vector<Bar>(300, Bar{100, 120, 90, 110, 1, 0}));
    db.writeIndex(1332, Utf8ToCp932("日本水産"));
    // 1332 has no monthly file and never moves, so it is never a hit.
    db.writeBars(1332, 'w', std::vector<Bar>(300, Flat(250)));
    db.writeCodeList({1004, 1301, 1332});
  }
  // Slots are 1-based and `weeks` is 0-based; 20081226 becomes "2008-12-26".
  std::string Date(int slot) {
    const int32_t d = weeks[static_cast<size_t>(slot - 1)];
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d / 10000, d / 100 % 100, d % 100);
    return buf;
  }
  // The state is loaded from the same work directory as the CLI's, so both see the same market.
  SharedState Market() {
    SharedState state;
    state.WorkDir = db.workDir();
    LoadMarketState(state);
    return state;
  }
  FixtureDb db;
  std::vector<int32_t> weeks;
};

// The header plus one line per slot 1..300; ShortestText makes the sampled slots comparable as
// exact text.
TEST_F(CliScreen, MarketPrintsBothSeriesForEverySlot) {
  const Outcome o = Cli(db, "market");
  ASSERT_EQ(o.exit, 0) << o.err;
  const std::vector<std::string> lines = Lines(o.out);
  ASSERT_EQ(lines.size(), 301u);
  EXPECT_EQ(lines[0], "slot,date,MarketOsc,MarketBandAvg");
  const SharedState state = Market();
  for (int slot : {1, 31, 200, 300}) {
    EXPECT_EQ(lines[static_cast<size_t>(slot)],
              std::to_string(slot) + "," + std::to_string(weeks[static_cast<size_t>(slot - 1)]) + "," +
                  ShortestText(state.MarketOsc[slot]) + "," + ShortestText(state.MarketBandAvg[slot]));
  }
}

// Each sampled slot is judged both by --slot and by --week with that slot's date, and the two must
// print the same row number, four lines and picture.
TEST_F(CliScreen, JudgePrintsRowLinesAndPicture) {
  SharedState state = Market();
  for (int slot : {51, 200, 215, 300}) {
    state.SearchBar = static_cast<float>(slot);
    // j is read before the next pass changes SearchBar.
    const MarketJudgment& j = JudgeMarket(state);
    const Outcome bySlot = Cli(db, "judge --slot " + std::to_string(slot));
    ASSERT_EQ(bySlot.exit, 0) << bySlot.err;
    const std::string expected = "row " + std::to_string(j.row) + "\n" + j.lines[0] + "\n" +
                                 j.lines[1] + "\n" + j.lines[2] + "\n" + j.lines[3] + "\n" +
                                 j.picture + "\n";
    EXPECT_EQ(bySlot.out, expected) << slot;
    EXPECT_EQ(Cli(db, "judge --week " + Date(slot)).out, expected) << slot;
  }
}

// Slot 50 is too early for judge and search 1, and slot 1 for search 3: exit 1, the refusal on
// stderr, nothing on stdout.
TEST_F(CliScreen, WeeksOutsideTheCalendarOrTooEarly) {
  const std::string refusal = "保有している過去データが足りないため、この日付では検索出来ません。";
  for (const char* cmd : {"judge --slot 50", "screen 1 --slot 50", "screen 3 --slot 1"}) {
    const Outcome o = Cli(db, cmd);
    EXPECT_EQ(o.exit, 1) << cmd;
    EXPECT_NE(o.err.find(refusal), std::string::npos) << cmd << ": " << o.err;
    EXPECT_TRUE(o.out.empty()) << cmd;
  }
  const Outcome early = Cli(db, "screen 2 --week " + Date(50));
  EXPECT_EQ(early.exit, 1);
  // By --week the refusal shows the date with slashes, so "2008-12-26" would appear as
  // "2008/12/26".
  EXPECT_NE(early.err.find("検索不可：" + Date(50).replace(4, 1, "/").replace(7, 1, "/")),
            std::string::npos)
      << early.err;

  // A date missing from the calendar is a usage error (exit 2) that names the date.
  const Outcome saturday = Cli(db, "screen 2 --week 2008-12-27");
  EXPECT_EQ(saturday.exit, 2);
  EXPECT_NE(saturday.err.find("2008-12-27"), std::string::npos) << saturday.err;
  // Unknown kind, no week at all, both --slot and --week, a slot past 300, a slash date, and an
  // argument to market.
  for (const char* bad : {"screen 4 --slot 200", "screen 1", "screen 1 --slot 200 --week 2008-12-26",
                          "screen 1 --slot 301", "judge --week 2008/12/26", "market extra"}) {
    const Outcome o = Cli(db, bad);
    EXPECT_EQ(o.exit, 2) << bad;
    EXPECT_FALSE(o.err.empty()) << bad;
  }
  // None of these refused runs leaves a result file behind.
  EXPECT_FALSE(fs::exists(db.dataDir() / "Velkors.csv"));
  EXPECT_FALSE(fs::exists(db.dataDir() / "VelkorsK2.csv"));
  EXPECT_FALSE(fs::exists(db.dataDir() / "Velkors2.csv"));
}

TEST_F(CliScreen, HighZoneWritesItsResultFileAndPrintsTheStocks) {
  // Search 3 writes only Velkors2.csv; this preset file has to come through unchanged.
  db.writeFile("Velkors.csv", "untouched");
  const Outcome o = Cli(db, "screen 3 --slot 200");
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_TRUE(o.err.empty()) << o.err;  // no progress unless stderr is a terminal
  // The name is written in CP932, padded with spaces to 16 bytes.
  std::string name = Utf8ToCp932("極洋");
  name.resize(16, ' ');
  const std::string file = db.readFile(db.dataDir() / "Velkors2.csv");
  // The first line holds the search week's date and the hit count, 1, and ends in CRLF.
  const std::string line1 = " " + std::to_string(weeks[199]) + "      1 \r\n";
  // The hit row gives its number, the code, the quoted padded name and the close at slot 200, bar
  // index 199.
  EXPECT_EQ(file, line1 + "1,1301,\"" + name + "\"," + ShortestText(Climb(160, 40, 100)[199].close) +
                      "\r\n");
  EXPECT_EQ(db.readFile(db.dataDir() / "Velkors.csv"), "untouched");
  EXPECT_NE(o.out.find("極洋"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("日本水産"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("row"), std::string::npos) << "no judgment for the high-price zone";
}

// Searches 1 and 2 at week 200 print the market judgment before their stocks.
TEST_F(CliScreen, ShortSearchesPrintTheJudgmentFirst) {
  SharedState state = Market();
  state.SearchBar = 200;
  const MarketJudgment& j = JudgeMarket(state);
  for (const char* kind : {"1", "2"}) {
    const Outcome o = Cli(db, std::string("screen ") + kind + " --week " + Date(200));
    ASSERT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.out.find("row " + std::to_string(j.row)), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(j.lines[0]), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(j.picture), std::string::npos) << o.out;
  }
  // A result file with no hits: the date and a count of 0.
  const std::string empty = " " + std::to_string(weeks[199]) + "      0 \r\n";
  EXPECT_EQ(db.readFile(db.dataDir() / "Velkors.csv"), empty);  // 1301 is still climbing at 200
  // Search 2 writes its own file, and search 3's file is never created.
  EXPECT_TRUE(fs::exists(db.dataDir() / "VelkorsK2.csv"));
  EXPECT_FALSE(fs::exists(db.dataDir() / "Velkors2.csv"));
}

TEST_F(CliScreen, MissingCodeListIsAnErrorAndWritesNothing) {
  // Removing the code list makes the screen fail with exit 1, name the missing file and write no
  // result.
  fs::remove(db.dataDir() / "KARAURI.TBL");
  const Outcome o = Cli(db, "screen 3 --slot 200");
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find(db.dataRoot() + "KARAURI.TBL"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(db.dataDir() / "Velkors2.csv"));
}

}  // namespace
}  // namespace quelbo
