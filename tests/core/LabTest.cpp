#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "backtest/Backtest.h"
#include "backtest/BacktestCsv.h"
#include "backtest/TradeStats.h"
#include "data/DataError.h"
#include "data/DataStore.h"
#include "data/MarginMarks.h"
#include "data/SharedState.h"
#include "demo/DemoDatabase.h"
#include "lab/Profile.h"
#include "lab/Sweep.h"
#include "screening/Conditions.h"
#include "indicators/MarketState.h"

namespace quelbo {
namespace {

namespace fs = std::filesystem;

constexpr ScreeningKind kKinds[] = {ScreeningKind::ShortSearch1, ScreeningKind::ShortSearch2,
                                    ScreeningKind::HighZone};

// A 150-stock demo, written once for the suite.
class LabDemo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string tmpl = (fs::temp_directory_path() / "quelbo-lab-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = new fs::path(tmpl);
    demo::DemoOptions options;
    options.stocks = 150;
    options.seed = 11;
    options.endYyyymmdd = 20081226;
    demo::WriteDemoDatabase(*dir_, options, {});
    SharedState market;
    market.WorkDir = *dir_;
    LoadMarketState(market);
    root_ = new std::string(market.DataRoot);
    bt_ = new Backtest(Backtest::Load(market, nullptr, 2));
  }
  static void TearDownTestSuite() {
    delete bt_;
    fs::remove_all(*dir_);
    delete dir_;
    delete root_;
  }
  static fs::path* dir_;
  static std::string* root_;
  static Backtest* bt_;
};
fs::path* LabDemo::dir_ = nullptr;
std::string* LabDemo::root_ = nullptr;
Backtest* LabDemo::bt_ = nullptr;

std::vector<int> Codes(const std::vector<PassingStock>& stocks) {
  std::vector<int> codes;
  for (const PassingStock& s : stocks) codes.push_back(s.code);
  return codes;
}

// Each setting moved: the fast decisions equal the screening run's own under the same settings,
// and somewhere the moved threshold lets a stock in or keeps one out.
TEST_F(LabDemo, EachScreeningSettingFlipsStocksAndTheFastWayAgreesWithTheRun) {
  struct Case {
    const char* param;
    ScreeningKind kind;
  };
  const std::vector<Case> cases = {
      {"gauge=91", ScreeningKind::ShortSearch1}, {"gauge=95", ScreeningKind::ShortSearch2},
      {"gauge=90", ScreeningKind::HighZone},     {"months=2", ScreeningKind::HighZone},
      {"months=0", ScreeningKind::ShortSearch2}, {"peak-weeks=2", ScreeningKind::ShortSearch1},
      {"min-price=600", ScreeningKind::HighZone}, {"min-turnover=200000000", ScreeningKind::HighZone},
      {"shortable-only=on", ScreeningKind::HighZone},
  };
  // Every third stock code is not a 貸借銘柄, every fifth has a mark that it is.
  MarginMarks marks;
  for (int code = 1301; code < 9999; ++code) {
    if (code % 3 == 0) marks.set(code, MarginMark::NotShortable);
    else if (code % 5 == 0) marks.set(code, MarginMark::Shortable);
  }
  WriteMarginMarks(*root_, marks);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    Profile p;
    SetProfileParam(p, c.param);
    const ScreeningSettings settings = ScreeningSettingsFor(p, *root_);
    int flips = 0;
    for (int S = bt_->firstWeek(); S <= bt_->lastWeek(); ++S) {
      SCOPED_TRACE(S);
      const std::vector<int> moved = Codes(bt_->screen(c.kind, S, settings));
      if (S % 7 == 0) {
        ASSERT_EQ(moved, Codes(bt_->screenPlainly(c.kind, S, settings)));
      }
      flips += moved != Codes(bt_->screen(c.kind, S));
    }
    EXPECT_GT(flips, 0);
  }
  fs::remove(*root_ + kMarginMarksFile);
}

// The standard thresholds take the decisions made at loading; the same values given as a profile
// (not recognised as standard because the filters are on but let everything through) agree.
TEST_F(LabDemo, StandardValuesThroughTheSettingsGiveTheStandardRun) {
  Profile p;
  SetProfileParam(p, "min-price=0.000001");  // every stored close is above it
  BacktestSettings settings = BacktestSettingsOf(p);
  ASSERT_FALSE(settings.screening.standard());
  for (ScreeningKind kind : kKinds) {
    const BacktestRun standard = bt_->run(kind, 51, 300, 2);
    const BacktestRun moved = bt_->run(kind, 51, 300, settings, 2);
    ASSERT_EQ(standard.weeks.size(), moved.weeks.size());
    for (size_t i = 0; i < standard.weeks.size(); ++i) {
      ASSERT_EQ(standard.weeks[i].candidates.size(), moved.weeks[i].candidates.size());
      for (size_t k = 0; k < standard.weeks[i].candidates.size(); ++k)
        EXPECT_EQ(standard.weeks[i].candidates[k].cells, moved.weeks[i].candidates[k].cells);
    }
  }
}

// The exit rule with its defaults decides exactly as the list's advice, for every candidate.
TEST_F(LabDemo, DefaultExitRuleDecidesAsTheBacktestAlwaysHas) {
  SharedState probe;
  int compared = 0;
  for (ScreeningKind kind : kKinds) {
    const BacktestRun run = bt_->run(kind, 51, 300, 2);
    for (const BacktestWeek& w : run.weeks) {
      for (const BacktestCandidate& c : w.candidates) {
        BarSet b;
        b.CurrentCode = static_cast<float>(std::stoi(c.cells[1]));
        b.LastBar = 0;
        LoadBars(*root_, b);
        const TradeOutcome t = JudgeTrade(c.close, b.RawHigh, b.RawLow, b.SplitRatio, SlotOf(b.LastBar), w.slot);
        EXPECT_EQ(t.outcome, c.trade.outcome);
        EXPECT_EQ(t.week, c.trade.week);
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 50);
}

// A sweep cell is the back-test of the same settings.
TEST_F(LabDemo, SweepCellEqualsTheBacktestWithTheSameSettings) {
  SweepOptions o;
  o.kind = ScreeningKind::HighZone;
  o.vary = {ParseSweepAxis("gauge=90:94:2"), ParseSweepAxis("target=8:12:4")};
  SetProfileParam(o.base, "commission=0.1");
  SetProfileParam(o.base, "lending-fee=1.1");
  o.split = 0.6;
  o.minTrades = 1;
  const SweepResult r = RunSweep(*bt_, o, *root_);
  ASSERT_EQ(r.cells.size(), 6u);
  const SweepCell& cell = r.cells[3];  // gauge 92, target 12
  EXPECT_EQ(cell.values, (std::vector<std::string>{"92", "12"}));
  Profile p = o.base;
  SetProfileParam(p, "gauge=92");
  SetProfileParam(p, "target=12");
  const BacktestRun run = bt_->run(o.kind, bt_->firstWeek(), bt_->lastWeek(), BacktestSettingsOf(p), 2);
  // The weeks chosen on end a horizon (27 weeks) before the weeks the choice is proved on.
  EXPECT_EQ(r.outFrom - r.inTo - 1, 27);
  const long chosenOn = r.inTo - r.inFrom + 1, provedFrom = r.outFrom - r.firstWeek;
  const std::vector<BacktestWeek> in(run.weeks.begin(), run.weeks.begin() + chosenOn);
  const std::vector<BacktestWeek> out(run.weeks.begin() + provedFrom, run.weeks.end());
  for (auto [sweep, back] : {std::pair{cell.inSample, MeasureWeeks(in)}, std::pair{cell.outOfSample, MeasureWeeks(out)}}) {
    EXPECT_GT(back.trades, 0);
    EXPECT_EQ(sweep.candidates, back.candidates);
    EXPECT_EQ(sweep.wins, back.wins);
    EXPECT_EQ(sweep.losses, back.losses);
    EXPECT_EQ(StatsCsvFields(sweep), StatsCsvFields(back));
  }
}

// Search week 100, close 1000; every week flat at 1000 unless a case sets it.
TEST(ExitRule, ReturnsCostsAndAdverseExcursionOnATinyTable) {
  struct Week {
    int slot;
    float high, low, close;
  };
  struct Case {
    const char* what;
    const char* params;
    std::vector<Week> weeks;
    int lastBar;
    Outcome outcome;
    bool realised;
    double net;
    int held;
    double adverse;
  };
  const std::vector<Case> cases = {
      {"win at target", "", {{103, 1050, 1000, 1000}, {105, 1000, 900, 950}}, 300, Outcome::Win, true, 10, 5, 5},
      {"loss at stop", "", {{102, 1100, 1000, 1000}}, 300, Outcome::Loss, true, -10, 2, 10},
      {"both in one week lose", "", {{104, 1100, 900, 1000}}, 300, Outcome::Loss, true, -10, 4, 10},
      {"a nearer target wins earlier", "target=4", {{102, 1000, 960, 1000}}, 300, Outcome::Win, true, 4, 2, 0},
      {"closed at the horizon's close", "horizon=5", {{105, 1000, 970, 980}}, 300, Outcome::Open, true, 2, 5, 0},
      {"horizon past the data stays unrealised", "horizon=5", {}, 103, Outcome::Open, false, 0, 0, 0},
      // 10 - 0.1 (2 - 0.1) - 5.2 * 10 / 52
      {"costs", "commission=0.1 lending-fee=5.2", {{110, 1000, 900, 900}}, 300, Outcome::Win, true,
       10 - 0.1 * 1.9 - 1.0, 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Profile p;
    std::string params = c.params;
    for (size_t at = 0; !params.empty();) {
      const size_t sp = params.find(' ', at);
      SetProfileParam(p, params.substr(0, sp));
      params = sp == std::string::npos ? "" : params.substr(sp + 1);
    }
    Series high{}, low{}, close{};
    SlotArray<int16_t> split{};
    for (int s = 1; s <= 300; ++s) high[s] = low[s] = close[s] = 1000;
    for (const Week& w : c.weeks) high[w.slot] = w.high, low[w.slot] = w.low, close[w.slot] = w.close;
    const RealisedTrade r = RealiseTrade(1000, high, low, close, split, c.lastBar, 100, p.exit);
    EXPECT_EQ(r.trade.outcome, c.outcome);
    EXPECT_EQ(r.realised, c.realised);
    if (!c.realised) continue;
    EXPECT_NEAR(r.netPct, c.net, 1e-9);
    EXPECT_EQ(r.weeksHeld, c.held);
    EXPECT_NEAR(r.adversePct, c.adverse, 1e-9);
  }
}

TEST(TradeStats, WilsonProfitFactorExpectancyAndDrawdown) {
  double lo = 0, hi = 0;
  WilsonInterval(8, 10, lo, hi);
  EXPECT_NEAR(lo, 0.4902, 1e-4);
  EXPECT_NEAR(hi, 0.9433, 1e-4);
  WilsonInterval(0, 0, lo, hi);
  EXPECT_TRUE(std::isnan(lo) && std::isnan(hi));

  // Week 1: +10, -5 (cohort +2.5 %); week 2: nothing; week 3: -10 (cohort -10 %); week 4: +20 open.
  TradeStatsBuilder b;
  b.addWeek(2, 1, 1, {10, -5});
  b.addWeek(0, 0, 0, {});
  b.addWeek(1, 0, 1, {-10});
  b.addWeek(1, 0, 0, {20});
  const TradeStats s = b.result();
  EXPECT_EQ(s.candidates, 4);
  EXPECT_EQ(s.trades, 4);
  EXPECT_NEAR(s.winRate, 1.0 / 3, 1e-12);  // the open trade is not decided
  EXPECT_NEAR(s.expectancy, 15.0 / 4, 1e-12);
  EXPECT_NEAR(s.profitFactor, 30.0 / 15, 1e-12);
  EXPECT_NEAR(s.equity, 1.025 * 0.9 * 1.2, 1e-12);
  EXPECT_NEAR(s.maxDrawdown, 10, 1e-9);  // from the peak 1.025 down to 0.9225

  TradeStatsBuilder gains;
  gains.addWeek(1, 1, 0, {5});
  EXPECT_TRUE(std::isinf(gains.result().profitFactor));
  EXPECT_TRUE(std::isnan(TradeStatsBuilder().result().expectancy));
}

TEST(Conditions, ThresholdsCompareAtOrAbove) {
  EXPECT_TRUE(ShortSearch1GaugeHolds(GaugeWeeks{{91, 80, 70}}, 91));
  EXPECT_FALSE(ShortSearch1GaugeHolds(GaugeWeeks{{90.99f, 80, 70}}, 91));
  EXPECT_TRUE(ShortSearch2GaugeHolds(GaugeWeeks{{90, 96, 95}}, 95));
  EXPECT_FALSE(ShortSearch2GaugeHolds(GaugeWeeks{{90, 96, 94.99f}}, 95));
  EXPECT_TRUE(HighZoneGaugeHolds(GaugeWeeks{{0, 0, 88}}, 88));
  EXPECT_FALSE(HighZoneGaugeHolds(GaugeWeeks{{0, 0, 87.99f}}, 88));

  ScreeningSettings s;
  s.minPrice = 500;
  EXPECT_TRUE(StockFiltersHold(s, 1301, 500, 0));
  EXPECT_FALSE(StockFiltersHold(s, 1301, 499.99f, 0));
  s = {};
  s.minTurnover = 1e6;
  EXPECT_TRUE(StockFiltersHold(s, 1301, 1, 1e6));
  EXPECT_FALSE(StockFiltersHold(s, 1301, 1, 999999.9));
  s = {};
  s.shortableOnly = true;
  auto marks = std::make_shared<MarginMarks>();
  marks->set(1301, MarginMark::NotShortable);
  marks->set(1302, MarginMark::Shortable);
  s.marks = marks;
  EXPECT_FALSE(StockFiltersHold(s, 1301, 1, 0));
  EXPECT_TRUE(StockFiltersHold(s, 1302, 1, 0));
  EXPECT_TRUE(StockFiltersHold(s, 1303, 1, 0));  // no mark: stays in

  // Peak window: the high at S-6 is inside 10 weeks, outside 5.
  Series high{};
  for (int i = 1; i <= 300; ++i) high[i] = 100;
  high[94] = 200;
  EXPECT_EQ(TenWeekPeak(high, 100), 94);
  EXPECT_EQ(TenWeekPeak(high, 100, 5), 100);  // the latest of equal highs wins: S itself
  EXPECT_EQ(TenWeekPeak(high, 100, 7), 94);

  Series close{};
  SlotArray<double> volume{};
  for (int i = 88; i <= 100; ++i) close[i] = 10, volume[i] = 13;
  EXPECT_DOUBLE_EQ(MeanTurnover(close, volume, 100), 130);
}

// Two cells whose luck turns halfway: walk-forward follows the turn, the split does not.
TEST(Sweep, WalkForwardChoosesAgainInEveryWindow) {
  SweepResult r;
  r.firstWeek = 51;
  r.lastWeek = 51 + 103;
  auto cell = [](double first, double second) {
    SweepCell c;
    for (int i = 0; i < 104; ++i) c.weeks.push_back(WeekRecord{1, 1, 0, {i < 52 ? first : second}});
    return c;
  };
  r.cells = {cell(2, -1), cell(-1, 3)};
  r.cells[0].values = {"a"};
  r.cells[1].values = {"b"};
  r.standard = cell(0.5, 0.5);
  SweepOptions o;
  o.vary = {SweepAxis{"gauge", {"a", "b"}}};
  o.base.exit.horizon = 1;
  o.walkForward = 26;
  o.minTrades = 5;
  ChooseWalkForward(r, o);
  // Test windows start at weeks 26, 39, 52, 65, 78, 91 of the table; each chooses on the 25 weeks
  // whose one-week trades end before it.
  std::vector<int> chosen;
  for (const WalkWindow& w : r.windows) chosen.push_back(w.chosen);
  EXPECT_EQ(chosen, (std::vector<int>{0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(r.windows.front().trainFrom, 51);
  EXPECT_EQ(r.windows.front().trainTo, 51 + 24);
  EXPECT_EQ(r.windows.front().testFrom, 51 + 26);
  EXPECT_EQ(r.windows.back().testTo, 51 + 103);
  // Weeks 26..51 at +2, 52..64 at -1 (still chosen on the old luck), 65..103 at +3.
  EXPECT_NEAR(r.walkForward.expectancy, (26 * 2.0 - 13 + 39 * 3.0) / 78, 1e-12);
  EXPECT_NEAR(r.walkStandard.expectancy, 0.5, 1e-12);
  o.minTrades = 1000;
  ChooseWalkForward(r, o);
  EXPECT_EQ(r.windows.front().chosen, -1);  // nothing has enough trades: the standard applies
}

// Cell 0 shines only in the weeks whose trades run into the newer part; cell 1 earns steadily
// before them. The choice must not see those weeks, whichever check proves it.
TEST(Sweep, TheChoiceNeverSeesWeeksWhoseTradesRunIntoTheProof) {
  SweepResult r;
  r.firstWeek = 51;
  r.lastWeek = 51 + 99;
  auto cell = [](auto returnOf) {
    SweepCell c;
    for (int i = 0; i < 100; ++i) c.weeks.push_back(WeekRecord{1, 1, 0, {returnOf(i)}});
    return c;
  };
  r.cells = {cell([](int i) { return i >= 40 && i < 50 ? 50.0 : -1.0; }), cell([](int) { return 1.0; })};
  r.cells[0].values = {"a"};
  r.cells[1].values = {"b"};
  r.standard = cell([](int) { return 0.0; });
  SweepOptions o;
  o.vary = {SweepAxis{"gauge", {"a", "b"}}};
  o.minTrades = 5;
  o.split = 0.5;
  o.base.exit.horizon = 10;
  ChooseOnSplit(r, o);
  EXPECT_EQ(r.purged, 10);
  EXPECT_EQ(r.inTo, 51 + 39);
  EXPECT_EQ(r.outFrom, 51 + 50);
  EXPECT_EQ(r.best, 1);
  EXPECT_EQ(r.cells[0].inSample.trades, 40);
  EXPECT_EQ(r.cells[1].outOfSample.trades, 50);
  // With one-week trades only the last week before the proof is left out, and cell 0's luck counts.
  o.base.exit.horizon = 1;
  ChooseOnSplit(r, o);
  EXPECT_EQ(r.inTo, 51 + 48);
  EXPECT_EQ(r.best, 0);
  // A varied horizon purges by the longest of the cells.
  o.vary = {SweepAxis{"horizon", {"5", "12"}}};
  EXPECT_EQ(SweepPurgeWeeks(o), 12);
  // Walk-forward, trailing 20 weeks, horizon 10: the window proved on weeks 46..58 chooses on 26..35
  // (on 26..45 it would take cell 0); the next, proved on 59..71, sees weeks 40..48 in the past.
  o.vary = {SweepAxis{"gauge", {"a", "b"}}};
  o.base.exit.horizon = 10;
  o.split = 0;
  o.walkForward = 20;
  ChooseWalkForward(r, o);
  ASSERT_GE(r.windows.size(), 4u);
  EXPECT_EQ(r.windows[2].trainFrom, 51 + 26);
  EXPECT_EQ(r.windows[2].trainTo, 51 + 35);
  EXPECT_EQ(r.windows[2].testFrom, 51 + 46);
  for (int k : {0, 1, 2}) EXPECT_EQ(r.windows[static_cast<size_t>(k)].chosen, 1) << k;
  EXPECT_EQ(r.windows[3].chosen, 0);
  // Checks that leave nothing to choose on are refused before any work.
  o.walkForward = 10;
  EXPECT_THROW(CheckSweepWeeks(o, 100), std::invalid_argument);
  o.walkForward = 0;
  o.split = 0.1;
  EXPECT_THROW(CheckSweepWeeks(o, 100), std::invalid_argument);
  o.split = 0.11;
  EXPECT_NO_THROW(CheckSweepWeeks(o, 100));
}

TEST(Profiles, RoundTripAndADamagedFile) {
  std::string tmpl = (fs::temp_directory_path() / "quelbo-prof-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  ProfileBook book = ReadProfiles(dir);
  EXPECT_TRUE(book.profiles.empty());
  EXPECT_TRUE(book.problem.empty());

  Profile p;
  p.name = "\x92\x5a\x8a\xfa";  // 短期
  for (const char* param : {"gauge=91.5", "months=3", "peak-weeks=8", "shortable-only=on", "min-price=300",
                            "min-turnover=50000000", "target=8", "stop=6", "horizon=13", "lending-fee=1.1",
                            "commission=0.05"})
    SetProfileParam(p, param);
  SaveProfile(book, p);
  Profile q;
  q.name = "plain";
  SaveProfile(book, q);
  const ProfileBook again = ReadProfiles(dir);
  ASSERT_TRUE(again.problem.empty()) << again.problem;
  ASSERT_EQ(again.profiles.size(), 2u);
  EXPECT_EQ(again.profiles[0], p);
  EXPECT_EQ(again.profiles[1], q);
  EXPECT_EQ(*FindProfile(again, kStandardProfile), Profile{});

  Profile standard;
  EXPECT_THROW(SaveProfile(book, standard), std::invalid_argument);

  // Two windows read the file, each saves its own: neither takes back what the other wrote.
  ProfileBook left = ReadProfiles(dir), right = ReadProfiles(dir);
  Profile l, r;
  l.name = "left";
  r.name = "right";
  SaveProfile(left, l);
  SaveProfile(right, r);
  EXPECT_EQ(right.profiles.size(), 4u);
  EXPECT_EQ(ReadProfiles(dir).profiles.size(), 4u);
  EXPECT_TRUE(FindProfile(ReadProfiles(dir), "left"));

  // A damaged file: named, nothing read from it, and never replaced, also by a book read before.
  const std::string damaged = "[a]\r\ngauge=ninety\r\n";
  {
    std::FILE* f = std::fopen((dir / kProfilesFile).c_str(), "wb");
    std::fwrite(damaged.data(), 1, damaged.size(), f);
    std::fclose(f);
  }
  ProfileBook bad = ReadProfiles(dir);
  EXPECT_NE(bad.problem.find(kProfilesFile), std::string::npos);
  EXPECT_NE(bad.problem.find("line 2"), std::string::npos);
  EXPECT_TRUE(bad.profiles.empty());
  EXPECT_THROW(SaveProfile(bad, q), DataError);
  EXPECT_THROW(SaveProfile(book, q), DataError);
  EXPECT_FALSE(book.problem.empty());
  std::FILE* f = std::fopen((dir / kProfilesFile).c_str(), "rb");
  char buf[64] = {};
  const size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), damaged);
  fs::remove_all(dir);
}

TEST(Profiles, BadParams) {
  Profile p;
  for (const char* bad : {"gauge", "gauge=101", "months=1.5", "months=13", "peak-weeks=0", "shortable-only=maybe",
                          "target=0", "horizon=0", "colour=red", "min-price=-1"})
    EXPECT_THROW(SetProfileParam(p, bad), std::invalid_argument) << bad;
  EXPECT_EQ(p, Profile{});
  EXPECT_THROW(ParseSweepAxis("gauge=95:90:1"), std::invalid_argument);
  EXPECT_THROW(ParseSweepAxis("months=0:20:1"), std::invalid_argument);  // 13 is out of range
  EXPECT_EQ(ParseSweepAxis("gauge=90:91:0.25").values, (std::vector<std::string>{"90", "90.25", "90.5", "90.75", "91"}));
}

TEST(MarginMarksFile, RoundTripAndABadLine) {
  MarginMarks m;
  m.set(1301, MarginMark::Shortable);
  m.set(7203, MarginMark::NotShortable);
  const MarginMarks back = ParseMarginMarks(MarginMarksText(m), "margin.txt");
  EXPECT_EQ(back.of(1301), MarginMark::Shortable);
  EXPECT_EQ(back.of(7203), MarginMark::NotShortable);
  EXPECT_EQ(back.of(1302), MarginMark::Unknown);
  try {
    ParseMarginMarks("1301,1\n1302,2\n", "/x/margin.txt");
    ADD_FAILURE();
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos);
  }
  EXPECT_EQ(MarginMarkOfField("2"), MarginMark::Shortable);
  EXPECT_EQ(MarginMarkOfField("\x91\xdd\x8e\xd8"), MarginMark::Shortable);
  EXPECT_EQ(MarginMarkOfField("1"), MarginMark::NotShortable);
  EXPECT_EQ(MarginMarkOfField(""), MarginMark::Unknown);
}

}  // namespace
}  // namespace quelbo
