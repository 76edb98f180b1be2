#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "backtest/Backtest.h"
#include "backtest/BacktestCsv.h"
#include "backtest/Parallel.h"
#include "backtest/TradeOutcome.h"
#include "data/DataStore.h"
#include "data/SharedState.h"
#include "demo/DemoDatabase.h"
#include "fixture/FixtureDb.h"
#include "indicators/MarketState.h"
#include "results/ResultList.h"
#include "screening/RunScreening.h"

namespace quelbo {
namespace {

namespace fs = std::filesystem;
using testing::Bar;
using testing::FixtureDb;

constexpr ScreeningKind kKinds[] = {ScreeningKind::ShortSearch1, ScreeningKind::ShortSearch2,
                                    ScreeningKind::HighZone};

// Deterministic swings: climbs of several weeks with rising volume, then falls, so that the
// gauge of every stock reaches its high zone now and then.
std::vector<Bar> Swings(uint32_t seed, int weeks, float start) {
  uint32_t x = seed * 2654435761u + 12345;
  auto next = [&] {
    x = x * 1664525u + 1013904223u;
    return static_cast<double>(x >> 8) / 16777216.0;
  };
  std::vector<Bar> bars;
  double p = start, v = 1000;
  bool up = true;
  int left = 0;
  for (int i = 0; i < weeks; ++i) {
    if (left-- <= 0) {
      up = !up;
      left = 4 + static_cast<int>(next() * 10);
    }
    const double open = p;
    p *= up ? 1.02 + next() * 0.05 : 0.97 - next() * 0.04;
    v *= up ? 1.04 : 0.97;
    const double hi = std::max(open, p) * (1 + next() * 0.02), lo = std::min(open, p) * (1 - next() * 0.02);
    bars.push_back(Bar{static_cast<float>(open), static_cast<float>(hi), static_cast<float>(lo),
                       static_cast<float>(p), std::round(v), 0});
  }
  return bars;
}

// Months that mostly closed at or above their open.
std::vector<Bar> Months(uint32_t seed) {
  std::vector<Bar> bars;
  for (int m = 0; m < 300; ++m) {
    const bool rose = (m * 7 + seed * 3) % 10 < 8;
    bars.push_back(Bar{100, 120, 90, rose ? 110.0f : 95.0f, 1000, 0});
  }
  return bars;
}

// The small database: ordinary stocks, and the stocks a run treats in its own ways.
void WriteSmallDatabase(FixtureDb& db) {
  db.writeDriver();
  db.writeStandardCalendars();
  db.writeBars(1004, 'w', Swings(1, 300, 10000));
  std::vector<int> codes = {1004};
  auto stock = [&](int code, const std::vector<Bar>& weekly, int firstSlot = 1) {
    db.writeIndex(static_cast<float>(code), "S" + std::to_string(code));
    db.writeBarsAt(static_cast<float>(code), 'w', firstSlot, weekly);
    db.writeBars(static_cast<float>(code), 'm', Months(static_cast<uint32_t>(code)));
    codes.push_back(code);
  };
  for (int k = 0; k < 8; ++k) stock(1301 + k, Swings(static_cast<uint32_t>(100 + k), 300, 200.0f + 50 * k));
  // Listed late, and delisted early.
  stock(1320, Swings(7, 180, 500), 121);
  stock(1321, Swings(8, 210, 800));
  // A 1:2 split at slot 200.
  {
    std::vector<Bar> bars = Swings(9, 300, 900);
    bars[199].split = 100;
    for (size_t i = 199; i < 300; ++i) {
      bars[i].open /= 2, bars[i].high /= 2, bars[i].low /= 2, bars[i].close /= 2;
    }
    stock(1322, bars);
  }
  // No bar at all in the file's sense (open and high 0), yet closes: it keeps the LastBar of the
  // stock before it, and gap filling copies slot 1 over every slot up to that LastBar.
  {
    std::vector<Bar> bars = Swings(10, 300, 300);
    for (Bar& b : bars) b.open = b.high = 0;
    stock(1323, bars);
  }
  // Bars up to slot 200, then records with closes but no open: tested after its last bar, where
  // search 1 reads the band average that the stocks before it left.
  {
    std::vector<Bar> bars = Swings(11, 300, 400);
    for (size_t i = 200; i < 300; ++i) bars[i].open = 0;
    stock(1324, bars);
  }
  // An index record but no bar file; a code with no index record; a code below 1301.
  db.writeIndex(1325, "NOBARS");
  codes.push_back(1325);
  codes.push_back(1326);
  codes.push_back(1200);
  for (int k = 0; k < 4; ++k) stock(1330 + k, Swings(static_cast<uint32_t>(200 + k), 300, 1500.0f + 100 * k));
  db.writeCodeList(codes);
}

// The screening run at `slot` and its result list, as `quelbo-cli screen` and `results` make them.
std::vector<std::vector<std::string>> ScreenAndList(const fs::path& workDir, ScreeningKind kind, int slot) {
  SharedState state;
  state.WorkDir = workDir;
  LoadMarketState(state);
  state.SearchBar = static_cast<float>(slot);
  state.CursorOffset = static_cast<float>(slot - 50);
  RunScreening(state, kind);
  SharedState view;
  view.WorkDir = workDir;
  ReadDataRoot(view);
  ResultList list;
  EXPECT_FALSE(FillResultList(view, kind, list));
  std::vector<std::vector<std::string>> rows;
  for (int r = 1; r < list.rows(); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < ResultList::Cols; ++c) row.push_back(list.cell(r, c));
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::vector<std::string>> Rows(const BacktestWeek& week) {
  std::vector<std::vector<std::string>> rows;
  for (const BacktestCandidate& c : week.candidates) rows.emplace_back(c.cells.begin(), c.cells.end());
  return rows;
}

Backtest LoadBacktest(const fs::path& workDir) {
  SharedState market;
  market.WorkDir = workDir;
  LoadMarketState(market);
  return Backtest::Load(market, nullptr, 2);
}

TEST(Backtest, EveryWeekOfASmallDatabaseAgreesWithTheScreeningRunAndItsList) {
  FixtureDb db;
  WriteSmallDatabase(db);
  const Backtest bt = LoadBacktest(db.workDir());
  ASSERT_EQ(bt.lastWeek(), 300);
  for (ScreeningKind kind : kKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    const BacktestRun run = bt.run(kind, 1, 300);
    ASSERT_EQ(run.weeks.size(), 250u);
    int candidates = 0, plainly = 0;
    for (const BacktestWeek& w : run.weeks) {
      SCOPED_TRACE(w.slot);
      ASSERT_EQ(Rows(w), ScreenAndList(db.workDir(), kind, w.slot));
      candidates += static_cast<int>(w.candidates.size());
      plainly += w.screenedPlainly;
    }
    EXPECT_GT(candidates, 10);  // the database is worth the comparison
    EXPECT_EQ(plainly, 0);
  }
}

// Ten bars, then closes without bars: too few bars for a full band window, so its band chain
// reads what the stocks before it left in more slots than a week looks at. Search 1 then screens
// every week that tests it through the run itself.
TEST(Backtest, AStockWithTooFewBarsSendsItsWeeksThroughTheScreeningRun) {
  FixtureDb db;
  WriteSmallDatabase(db);
  std::vector<Bar> bars = Swings(12, 300, 600);
  for (size_t i = 10; i < 300; ++i) bars[i].open = 0;
  db.writeIndex(1340, "SHORT");
  db.writeBarsAt(1340, 'w', 1, bars);
  std::string list = db.readFile(db.dataDir() / "KARAURI.TBL");
  db.writeFile("KARAURI.TBL", "1340\r\n" + list);
  const Backtest bt = LoadBacktest(db.workDir());
  const BacktestRun run = bt.run(ScreeningKind::ShortSearch1, 51, 300);
  for (const BacktestWeek& w : run.weeks) {
    EXPECT_EQ(w.screenedPlainly, w.slot > 51) << w.slot;  // 51 weeks of history from slot 1 first
    if (w.slot % 25 == 0) {
      EXPECT_EQ(Rows(w), ScreenAndList(db.workDir(), ScreeningKind::ShortSearch1, w.slot)) << w.slot;
    }
  }
  const BacktestRun high = bt.run(ScreeningKind::HighZone, 51, 300);
  for (const BacktestWeek& w : high.weeks) EXPECT_FALSE(w.screenedPlainly);
}

// Listed at slot 31 after records holding only an absurd high: the band deviation of its first
// weeks divides that high by averages other stocks left, which can overflow. Only once every
// stock is loaded is that known, and its weeks then go through the screening run.
TEST(Backtest, AbsurdPricesBeforeAStocksFirstBarSendItsWeeksThroughTheScreeningRun) {
  FixtureDb db;
  WriteSmallDatabase(db);
  std::vector<Bar> bars = Swings(13, 300, 700);
  for (size_t i = 0; i < 30; ++i) bars[i] = Bar{0, 3e38f, 0, 0, 0, 0};
  db.writeIndex(1341, "ABSURD");
  db.writeBarsAt(1341, 'w', 1, bars);
  db.writeBars(1341, 'm', Months(1341));
  db.writeFile("KARAURI.TBL", db.readFile(db.dataDir() / "KARAURI.TBL") + "1341\r\n");
  const Backtest bt = LoadBacktest(db.workDir());
  const BacktestRun run = bt.run(ScreeningKind::ShortSearch1, 51, 300);
  for (const BacktestWeek& w : run.weeks) {
    EXPECT_EQ(w.screenedPlainly, w.slot > 81) << w.slot;  // tested after 51 weeks from slot 31
    if (w.slot % 20 == 0) {
      EXPECT_EQ(Rows(w), ScreenAndList(db.workDir(), ScreeningKind::ShortSearch1, w.slot)) << w.slot;
    }
  }
  for (ScreeningKind kind : {ScreeningKind::ShortSearch2, ScreeningKind::HighZone}) {
    for (const BacktestWeek& w : bt.run(kind, 51, 300).weeks) {
      EXPECT_FALSE(w.screenedPlainly);
      if (w.slot % 20 == 0) {
        EXPECT_EQ(Rows(w), ScreenAndList(db.workDir(), kind, w.slot)) << w.slot;
      }
    }
  }
}

TEST(Backtest, SampledWeeksOfTheDemoAgreeWithTheScreeningRunAndItsList) {
  std::string tmpl = (fs::temp_directory_path() / "quelbo-bt-demo-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  demo::DemoOptions options;
  options.stocks = 300;
  options.seed = 7;
  options.endYyyymmdd = 20081226;
  demo::WriteDemoDatabase(dir, options, {});
  const Backtest bt = LoadBacktest(dir);
  int candidates = 0;
  for (ScreeningKind kind : kKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    const BacktestRun run = bt.run(kind, bt.firstWeek(), bt.lastWeek());
    for (const BacktestWeek& w : run.weeks) {
      if ((w.slot - bt.firstWeek()) % 37 != 0 && w.slot < bt.lastWeek() - 1) continue;
      SCOPED_TRACE(w.slot);
      ASSERT_EQ(Rows(w), ScreenAndList(dir, kind, w.slot));
      candidates += static_cast<int>(w.candidates.size());
    }
  }
  EXPECT_GT(candidates, 10);
  fs::remove_all(dir);
}

TEST(Backtest, PlainScreeningOfEveryWeekGivesTheSameRun) {
  FixtureDb db;
  WriteSmallDatabase(db);
  const Backtest bt = LoadBacktest(db.workDir());
  for (ScreeningKind kind : kKinds) {
    const BacktestRun fast = bt.run(kind, 51, 300, 2);
    const BacktestRun plain = bt.run(kind, 51, 300, 1, true);
    ASSERT_EQ(fast.weeks.size(), plain.weeks.size());
    for (size_t i = 0; i < fast.weeks.size(); ++i) {
      EXPECT_TRUE(plain.weeks[i].screenedPlainly);
      EXPECT_EQ(Rows(fast.weeks[i]), Rows(plain.weeks[i])) << fast.weeks[i].slot;
    }
  }
}

struct LoadSteps : BacktestProgress {
  void Loaded(int done, int total) override { steps.emplace_back(done, total); }
  std::vector<std::pair<int, int>> steps;
};

// Codes that are no stock (the index, codes without a name) are loaded once, stocks twice; the
// bar rises to its total either way.
TEST(Backtest, LoadProgressRisesToItsTotal) {
  FixtureDb db;
  WriteSmallDatabase(db);
  SharedState market;
  market.WorkDir = db.workDir();
  LoadMarketState(market);
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    LoadSteps progress;
    Backtest::Load(market, &progress, threads);
    ASSERT_FALSE(progress.steps.empty());
    const int total = progress.steps.front().second;
    EXPECT_EQ(total, 2 * 21);  // the small database lists 21 codes
    for (size_t i = 0; i < progress.steps.size(); ++i) {
      EXPECT_EQ(progress.steps[i].second, total);
      if (i > 0) {
        EXPECT_GT(progress.steps[i].first, progress.steps[i - 1].first);
      }
    }
    EXPECT_EQ(progress.steps.back().first, total);
  }
}

TEST(ParallelFor, AnErrorOnAnyThreadReachesTheCallerOnceAndEveryThreadEnds) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::vector<std::atomic<int>> runs(1000);
    try {
      ParallelFor(1000, threads, [&](int i) {
        ++runs[static_cast<size_t>(i)];
        if (i == 300 || i == 301) throw std::runtime_error("item " + std::to_string(i));
      });
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(std::string(e.what()) == "item 300" || std::string(e.what()) == "item 301") << e.what();
    }
    int ran = 0;
    for (const auto& r : runs) {
      EXPECT_LE(r.load(), 1);
      ran += r.load();
    }
    EXPECT_GE(ran, threads == 1 ? 301 : 1);
    // One thread stops at the error: nothing after it runs.
    if (threads == 1) {
      EXPECT_EQ(ran, 301);
    }
  }
}

// Search week 100, close 1000 unless a case says otherwise; every week flat at 1000 unless set.
TEST(TradeOutcome, WinLossBothOpenAndSplit) {
  struct Week {
    int slot;
    float high, low;
  };
  struct Case {
    const char* what;
    std::vector<Week> weeks;
    int lastBar;
    Outcome outcome;
    int week;
    int16_t splitAt = 0, splitRatio = 0;
  };
  const std::vector<Case> cases = {
      {"low reaches 0.9 C exactly: win", {{105, 1000, 900}}, 300, Outcome::Win, 105},
      {"low just above 0.9 C stays open", {{105, 1000, 900.0001f}}, 300, Outcome::Open, 0},
      {"high reaches 1.1 C exactly: loss", {{103, 1100, 1000}, {105, 1000, 800}}, 300, Outcome::Loss, 103},
      {"win before the stop", {{103, 1000, 850}, {105, 1200, 1000}}, 300, Outcome::Win, 103},
      {"a week touching both loses", {{104, 1150, 850}}, 300, Outcome::Loss, 104},
      {"week 28 after is past the window", {{128, 1000, 800}}, 300, Outcome::Open, 0},
      {"week 27 after is inside", {{127, 1000, 800}}, 300, Outcome::Win, 127},
      {"open at the end of the data", {{120, 1000, 800}}, 110, Outcome::Open, 0},
      {"no bar after the search week", {}, 100, Outcome::Open, 0},
      // After a 1:2 split at 110 the stored prices halve: 500 is the search week's 1000.
      {"halved prices after a split are no win", {{115, 500, 500}}, 300, Outcome::Open, 0, 110, 100},
      {"450 after a 1:2 split is 900: win", {{115, 500, 450}}, 300, Outcome::Win, 115, 110, 100},
      {"550 after a 1:2 split is 1100: loss", {{115, 550, 500}}, 300, Outcome::Loss, 115, 110, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Series high{}, low{};
    SlotArray<int16_t> split{};
    for (int s = 1; s <= 300; ++s) {
      const float price = c.splitAt != 0 && s >= c.splitAt ? 500.0f : 1000.0f;
      high[s] = low[s] = price;
    }
    for (const Week& w : c.weeks) high[w.slot] = w.high, low[w.slot] = w.low;
    if (c.splitAt != 0) split[c.splitAt] = c.splitRatio;
    const TradeOutcome t = JudgeTrade(1000, high, low, split, c.lastBar, 100);
    EXPECT_EQ(t.outcome, c.outcome);
    EXPECT_EQ(t.week, c.week);
  }
}

TEST(TradeOutcome, SummaryOfATinyTable) {
  Tally t;
  t.add(Outcome::Win, true, 12.5);
  t.add(Outcome::Loss, true, -3);
  t.add(Outcome::Open, false, 0);
  t.add(Outcome::Win, true, 20);
  t.add(Outcome::Open, true, 1.5);
  const Summary s = Summarize(t);
  EXPECT_EQ(s.candidates, 5);
  EXPECT_EQ(s.wins, 2);
  EXPECT_EQ(s.losses, 1);
  EXPECT_EQ(s.open, 2);
  EXPECT_EQ(s.withLow, 4);
  EXPECT_DOUBLE_EQ(s.winRate, 2.0 / 3);  // the open trades have not yet won or lost
  EXPECT_DOUBLE_EQ(s.medianProfit, (1.5 + 12.5) / 2);  // even count: the middle two
  EXPECT_DOUBLE_EQ(s.meanProfit, (12.5 - 3 + 20 + 1.5) / 4);

  Tally odd;
  odd.add(Outcome::Win, true, 3);
  odd.add(Outcome::Win, true, 1);
  odd.add(Outcome::Loss, true, 2);
  EXPECT_DOUBLE_EQ(Summarize(odd).medianProfit, 2);

  Tally allOpen;
  allOpen.add(Outcome::Open, true, 4);
  allOpen.add(Outcome::Open, false, 0);
  EXPECT_TRUE(std::isnan(Summarize(allOpen).winRate));  // nothing decided: no rate

  const Summary none = Summarize(Tally{});
  EXPECT_TRUE(std::isnan(none.winRate));
  EXPECT_TRUE(std::isnan(none.medianProfit));
  EXPECT_TRUE(std::isnan(none.meanProfit));

  EXPECT_DOUBLE_EQ(BestProfitPercent(244, 220), 100.0 * 24 / 244);
}

// Two weeks: one with a win, a loss and an open trade, one with nothing decided.
BacktestRun TwoWeekRun() {
  BacktestRun run;
  BacktestWeek decided;
  decided.slot = 60, decided.date = 20080425, decided.judgmentRow = 11;
  decided.tally.add(Outcome::Win, true, 12.5);
  decided.tally.add(Outcome::Loss, true, -3);
  decided.tally.add(Outcome::Open, true, 1.5);
  BacktestWeek open;
  open.slot = 61, open.date = 20080502, open.judgmentRow = 16;
  open.tally.add(Outcome::Open, false, 0);
  for (const BacktestWeek& w : {decided, open}) {
    run.weeks.push_back(w);
    AddToTotals(run, w);
  }
  return run;
}

TEST(BacktestCsv, TheCommandLinesColumnsWithTheWinRateInPercent) {
  EXPECT_EQ(BacktestCsv(TwoWeekRun()),
            "slot,date,row,candidates,wins,losses,open,win_rate_pct,median_profit_pct,mean_profit_pct\n"
            "60,2008/04/25,11,3,1,1,1,50.00,1.50,3.67\n"
            "61,2008/05/02,16,1,0,0,1,,,\n"
            "row,,11,3,1,1,1,50.00,1.50,3.67\n"
            "row,,16,1,0,0,1,,,\n"
            "all,,,4,1,1,2,50.00,1.50,3.67\n");
}

TEST(BacktestCsv, TheWindowsTablesCarryItsHeadingsAndTheJudgmentsLabel) {
  EXPECT_EQ(BacktestTablesCsv(TwoWeekRun()),
            "週,日付,大勢判断,判断の要旨,候補,勝,負,未決,勝率(%),最大利益中央値(%),最大利益平均(%)\n"
            "60,2008/04/25,11,引き続き有効範囲,3,1,1,1,50.0,1.50,3.67\n"
            "61,2008/05/02,16,買いを考える時,1,0,0,1,,,\n"
            "\n"
            "大勢判断,判断の要旨,週数,候補,勝,負,未決,勝率(%),最大利益中央値(%),最大利益平均(%)\n"
            "11,引き続き有効範囲,1,3,1,1,1,50.0,1.50,3.67\n"
            "16,買いを考える時,1,1,0,0,1,,,\n"
            "全体,,2,4,1,1,2,50.0,1.50,3.67\n");
  for (const BacktestTable& t : {BacktestWeekTable(TwoWeekRun()), BacktestRowTable(TwoWeekRun())})
    for (const std::vector<std::string>& row : t) EXPECT_EQ(row.size(), t.front().size());
}

}  // namespace
}  // namespace quelbo
