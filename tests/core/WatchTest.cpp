/*
 * These tests cover the watch list that WatchCandidates builds from a Backtest over a fixture
 * database. WriteWatchRoads writes seven stocks, codes 1301 to 1307, each led to a different end
 * after search week S. SetUp must write the roads first, then load the market state from the work
 * directory, and only then load the Backtest from it. Each row carries a status (Reached, Stopped
 * or Open), the week it was decided, the latest week, and distances to target and stop. The tests
 * compare rows with the backtest's own run, vary the exit rule and horizon, and check the sort
 * order and the table text.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "backtest/Backtest.h"
#include "data/SharedState.h"
#include "fixture/FixtureDb.h"
#include "fixture/WatchRoads.h"
#include "indicators/MarketState.h"
#include "watch/Watch.h"

namespace quelbo {
namespace {

using testing::FixtureDb;

using testing::S;

class WatchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The returned dates are indexed by slot minus one, so dates[S - 1] is the date of week S.
    dates = testing::WriteWatchRoads(db);

    SharedState market;
    market.WorkDir = db.workDir();
    LoadMarketState(market);
    bt = std::make_unique<Backtest>(Backtest::Load(market, nullptr, 2));
  }

  // The rows of search week S, by code.
  std::map<int, WatchRow> atS(const BacktestSettings& settings = {}) {
    // High-zone rows only, with 0 weeks asked for, keyed by code; rows of any week but S are
    // dropped.
    std::map<int, WatchRow> rows;
    for (const WatchRow& r : WatchCandidates(*bt, settings, {ScreeningKind::HighZone}, 0, 2))
      if (r.slot == S) rows[static_cast<int>(r.code)] = r;
    return rows;
  }

  FixtureDb db;
  std::vector<int32_t> dates;
  std::unique_ptr<Backtest> bt;
};

TEST_F(WatchFixture, EachRoadEndsInItsStatusAtItsWeek) {
  const std::map<int, WatchRow> rows = atS();
  // Seven roads, all with the same close at S, so every percent below scales with one price c.
  ASSERT_EQ(rows.size(), 7u);
  const float c = rows.at(1301).close;
  for (const auto& [code, r] : rows) EXPECT_EQ(r.close, c) << code;

  struct Case {
    int code;
    WatchStatus status;
    int decided;  // 0 while open
    int latest;
  } cases[] = {
      {1301, WatchStatus::Reached, S + 3, 300}, {1302, WatchStatus::Stopped, S + 2, 300},
      {1303, WatchStatus::Open, 0, 300},        {1304, WatchStatus::Open, 0, 300},
      {1305, WatchStatus::Open, 0, 300},        {1306, WatchStatus::Open, 0, S + 4},
      {1307, WatchStatus::Stopped, S + 5, 300},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    const WatchRow& r = rows.at(k.code);
    EXPECT_EQ(r.date, dates[S - 1]);
    EXPECT_TRUE(r.later);
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(r.decidedWeek, k.decided);
    EXPECT_EQ(r.decidedDate, k.decided ? dates[static_cast<size_t>(k.decided - 1)] : 0);
    EXPECT_EQ(r.latestWeek, k.latest);
    EXPECT_EQ(r.latestDate, dates[static_cast<size_t>(k.latest - 1)]);
    // An open row has S + 27 - 300 weeks left, counted against the last bar 300, and a decided row
    // has 0. The delisted 1306 is also counted against 300, though its latest week is S + 4.
    EXPECT_EQ(r.weeksLeft, k.status == WatchStatus::Open ? S + 27 - 300 : 0);
  }

  // Open ones near their lines: how far the latest close is from each, in its percent.
  const WatchRow& t = rows.at(1303);
  // Distances are taken from the latest close, in percent of it. For 1303 the latest close is
  // 0.91c, the target 0.90c and the stop 1.10c. Profit grows as the price falls: 9 now, and 9.5 at
  // the lowest low.
  EXPECT_NEAR(t.toTarget, 100 * (0.91 - 0.90) / 0.91, 1e-4);
  EXPECT_NEAR(t.toStop, 100 * (1.10 - 0.91) / 0.91, 1e-4);
  EXPECT_NEAR(t.profitNow, 9, 1e-4);
  EXPECT_NEAR(t.profitAtLow, 9.5, 1e-4);
  const WatchRow& s = rows.at(1304);
  EXPECT_NEAR(s.toStop, 100 * (1.10 - 1.09) / 1.09, 1e-4);
  EXPECT_NEAR(s.highestHigh, 1.095f * c, 1e-2);

  // After the split the stored prices are halves; read in C's units they stay where they were.
  const WatchRow& split = rows.at(1305);
  // Read in c's units, 1305's split leaves its close, low and profit where they were before.
  EXPECT_EQ(split.latestClose, c);
  EXPECT_NEAR(split.lowestLow, 0.99f * c, 1e-2);
  EXPECT_NEAR(split.profitNow, 0, 1e-9);

  // The delisted stock stops at its last bar, and its trade is still open there.
  EXPECT_EQ(rows.at(1306).latestClose, c);
}

TEST_F(WatchFixture, TheExitRuleOfTheSettingsDecides) {
  BacktestSettings wide;
  wide.exit.target = 20;
  wide.exit.stop = 20;
  const std::map<int, WatchRow> rows = atS(wide);
  // With target and stop both at 20, the three stocks decided under the default rule stay open.
  for (int code : {1301, 1302, 1307}) EXPECT_EQ(rows.at(code).status, WatchStatus::Open) << code;
  EXPECT_NEAR(rows.at(1303).toTarget, 100 * (0.91 - 0.80) / 0.91, 1e-4);

  // A horizon of 11 weeks: only the last eleven search weeks, each with its own weeks left.
  wide.exit.horizon = 11;
  const std::vector<WatchRow> short11 = WatchCandidates(*bt, wide, {ScreeningKind::HighZone}, 0, 2);
  ASSERT_FALSE(short11.empty());
  for (const WatchRow& r : short11) {
    // A horizon of 11 keeps only search weeks 290..300, and each open row has slot + 11 - 300
    // weeks left.
    EXPECT_GE(r.slot, 290);
    if (r.status == WatchStatus::Open) {
      EXPECT_EQ(r.weeksLeft, r.slot + 11 - 300);
    }
  }
  // Asking for more weeks than the horizon gives the horizon; fewer, fewer.
  EXPECT_EQ(WatchCandidates(*bt, wide, {ScreeningKind::HighZone}, 40, 2).size(), short11.size());
  for (const WatchRow& r : WatchCandidates(*bt, wide, {ScreeningKind::HighZone}, 3, 2)) EXPECT_GE(r.slot, 298);
}

TEST_F(WatchFixture, AgreesWithTheBacktestsCandidatesOfTheSameWeeks) {
  // Rows must follow the run's order: kind by kind, week by week, candidate by candidate. The
  // index i walks them side by side with 27 weeks (274..300) of each backtest run.
  const std::vector<WatchRow> rows = WatchCandidates(*bt, {}, AllScreeningKinds(), 0, 2);
  size_t i = 0;
  int candidates = 0;
  for (ScreeningKind kind : AllScreeningKinds()) {
    const BacktestRun run = bt->run(kind, 300 - 26, 300, BacktestSettings{}, 2);
    ASSERT_EQ(run.weeks.size(), 27u);
    for (const BacktestWeek& w : run.weeks) {
      for (const BacktestCandidate& c : w.candidates) {
        SCOPED_TRACE(std::to_string(w.slot) + " " + c.cells[1]);
        ASSERT_LT(i, rows.size());
        const WatchRow& r = rows[i++];
        EXPECT_EQ(r.kind, kind);
        EXPECT_EQ(r.slot, w.slot);
        EXPECT_EQ(r.codeText, c.cells[1]);
        EXPECT_EQ(r.name, c.cells[2]);
        EXPECT_EQ(r.close, c.close);
        EXPECT_EQ(r.status == WatchStatus::Reached, c.trade.outcome == Outcome::Win);
        EXPECT_EQ(r.status == WatchStatus::Stopped, c.trade.outcome == Outcome::Loss);
        EXPECT_EQ(r.decidedWeek, c.trade.week);
        EXPECT_EQ(r.later, c.later.found);
        if (c.later.found) {
          EXPECT_EQ(r.lowestLow, c.later.low);  // bit for bit: the same walk in the same units
          EXPECT_EQ(r.profitAtLow, c.profit);
        }
        ++candidates;
      }
    }
  }
  // Every row was matched to a candidate, so none is left over.
  EXPECT_EQ(i, rows.size());
  EXPECT_GT(candidates, 7);
}

TEST(WatchSort, OpenFirstNearestTheStopThenTheLatestDecided) {
  auto row = [](int code, WatchStatus status, double toStop, int decided) {
    WatchRow r;
    r.code = static_cast<float>(code);
    r.status = status;
    r.toStop = toStop;
    r.decidedWeek = decided;
    return r;
  };
  std::vector<WatchRow> rows = {row(1, WatchStatus::Reached, 0, 280), row(2, WatchStatus::Open, 8, 0),
                                row(3, WatchStatus::Stopped, 0, 290), row(4, WatchStatus::Open, 1.5, 0),
                                row(5, WatchStatus::Open, 8, 0),      row(6, WatchStatus::Reached, 0, 290)};
  // Open rows come first, nearest the stop first, and the equal 8s keep their input order (2
  // before 5). Decided rows follow by latest decided week, and the tie at 290 keeps 3 before 6
  // whatever their status.
  SortWatchRows(rows);
  std::vector<int> order;
  for (const WatchRow& r : rows) order.push_back(static_cast<int>(r.code));
  EXPECT_EQ(order, (std::vector<int>{4, 2, 5, 3, 6, 1}));
}

TEST_F(WatchFixture, TheTableShowsOnlyTheFiguresThatApply) {
  std::map<int, WatchRow> rows = atS();
  // A header plus two rows: 1301 reached and 1303 open. A decided row leaves target, stop and
  // weeks left blank, and an open row leaves the decided week blank.
  const TextTable table = WatchRowsTable({rows.at(1301), rows.at(1303)});
  ASSERT_EQ(table.size(), 3u);
  ASSERT_EQ(table[0].size(), static_cast<size_t>(kWatchColumns));
  EXPECT_EQ(table[0][kWatchStatus], "状況");
  const auto& won = table[1];
  EXPECT_EQ(won[kWatchKind], "高値圏銘柄選定");
  EXPECT_EQ(won[kWatchStatus], "達成");
  EXPECT_FALSE(won[kWatchDecided].empty());
  EXPECT_TRUE(won[kWatchToTarget].empty() && won[kWatchToStop].empty() && won[kWatchWeeksLeft].empty());
  const auto& open = table[2];
  EXPECT_EQ(open[kWatchStatus], "継続中");
  EXPECT_TRUE(open[kWatchDecided].empty());
  EXPECT_EQ(open[kWatchProfitNow], "9.00");
  // 17 is S + 27 - 300 for this fixture's S, and profits are printed with two decimals.
  EXPECT_EQ(open[kWatchWeeksLeft], "17");
  // With the second argument true, the header comes in English.
  EXPECT_EQ(WatchRowsTable({}, true)[0][kWatchStatus], "status");
}

}  // namespace
}  // namespace quelbo
