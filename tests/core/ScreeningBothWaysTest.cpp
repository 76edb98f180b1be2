// Every screening run two ways over every week of one small database: one stock after the other
// with the whole gauge (the plain reference), and side by side on several threads with the gauge
// at three weeks. Files, progress, the stock left loaded and search 1's carried arrays must agree
// to the byte after every run; the two states carry on from week to week independently.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "data/SharedState.h"
#include "fixture/FixtureDb.h"
#include "fixture/RandomWalk.h"
#include "screening/Conditions.h"
#include "screening/RunScreening.h"

namespace quelbo {
namespace {

using testing::Bar;
using testing::Climb;
using testing::FixtureDb;

// FNV-1a over the bytes of search 1's carried arrays.
uint64_t CarriedDigest(const SharedState& state) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const Series* s : {&state.StockVwma, &state.StockBandDev, &state.StockBandAvg, &state.StockTurnMark}) {
    const auto* p = reinterpret_cast<const unsigned char*>(s->data());
    for (size_t i = 0; i < sizeof(float) * s->size(); ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  }
  return h;
}

// The reports of a run, with the carried arrays as they stand after each code: the arrays the
// run in order leaves after every stock, not only after the last.
struct Recorder : ScreeningProgress {
  explicit Recorder(const SharedState& s) : state(s) {}
  void RunStarted(int32_t date) override { events += "start " + std::to_string(date) + "\n"; }
  void Testing(int counter, float code, const std::string& name) override {
    events += "test " + ProgressLabelText(counter, code, name) + "\n";
  }
  void Passed(int count, float code, const std::string& name) override {
    events += "pass " + ProgressLabelText(count, code, name) + "\n";
  }
  void CodeDone(int counter) override {
    events += "done " + std::to_string(counter) + " " + std::to_string(CarriedDigest(state)) + "\n";
  }
  const SharedState& state;
  std::string events;
};

template <class T, size_t N>
bool SameBytes(const std::array<T, N>& a, const std::array<T, N>& b) {
  return std::memcmp(a.data(), b.data(), sizeof(T) * N) == 0;
}

// Where two states differ in what a run leaves behind, or "" when they agree byte for byte.
std::string Difference(const SharedState& a, const SharedState& b) {
  const BarSet &x = a.Bars, &y = b.Bars;
  struct Named {
    const char* name;
    bool same;
  } checks[] = {
      {"StockVwma", SameBytes(a.StockVwma, b.StockVwma)},
      {"StockBandDev", SameBytes(a.StockBandDev, b.StockBandDev)},
      {"StockBandAvg", SameBytes(a.StockBandAvg, b.StockBandAvg)},
      {"StockTurnMark", SameBytes(a.StockTurnMark, b.StockTurnMark)},
      {"RawOpen", SameBytes(x.RawOpen, y.RawOpen)},   {"RawHigh", SameBytes(x.RawHigh, y.RawHigh)},
      {"RawLow", SameBytes(x.RawLow, y.RawLow)},      {"RawClose", SameBytes(x.RawClose, y.RawClose)},
      {"Volume", SameBytes(x.Volume, y.Volume)},      {"SplitRatio", SameBytes(x.SplitRatio, y.SplitRatio)},
      {"Open", SameBytes(x.Open, y.Open)},            {"High", SameBytes(x.High, y.High)},
      {"Low", SameBytes(x.Low, y.Low)},               {"Close", SameBytes(x.Close, y.Close)},
      {"LastBar", std::memcmp(&x.LastBar, &y.LastBar, sizeof x.LastBar) == 0},
      {"FirstBar", std::memcmp(&x.FirstBar, &y.FirstBar, sizeof x.FirstBar) == 0},
      {"CurrentCode", std::memcmp(&x.CurrentCode, &y.CurrentCode, sizeof x.CurrentCode) == 0},
  };
  std::string diff;
  for (const Named& c : checks)
    if (!c.same) diff += std::string(c.name) + " ";
  return diff;
}

// A random walk around `level` in ticks of a thousandth of it.
std::vector<Bar> Walk(uint32_t seed, int weeks, float level, double volume = 50000) {
  testing::Lcg rng{seed};
  testing::WalkSteps steps;
  steps.floor = 100;  // a tenth of the level
  std::vector<Bar> bars;
  const auto price = [level](int ticks) { return static_cast<float>(ticks) * level / 1000; };
  for (const testing::TickBar& t :
       testing::TickWalk(rng, weeks, 1000, steps, [volume](testing::Lcg& r, int) { return volume * (1 + r(30)); }))
    bars.push_back(Bar{price(t.open), price(t.high), price(t.low), price(t.close), t.volume, 0});
  return bars;
}

// Climbs and falls back to where it began, again and again, so the gauge turns high at many
// weeks while the price range stays ordinary.
std::vector<Bar> Sawtooth(int weeks, int climb, int fall) {
  std::vector<Bar> bars;
  float p = 500;
  double v = 10000;
  const float back = static_cast<float>(std::pow(1.06, -static_cast<double>(climb) / fall));
  for (int i = 0; i < weeks; ++i) {
    const bool up = i % (climb + fall) < climb;
    const float open = p;
    p = up ? p * 1.06f : p * back;
    v = up ? v * 1.04 : v / std::pow(1.04, static_cast<double>(climb) / fall);
    bars.push_back(Bar{open, std::max(open, p) * 1.01f, std::min(open, p) * 0.99f, p, v, 0});
  }
  return bars;
}

// Some 1,800 result files are written and synced: in memory where the system offers it.
std::filesystem::path QuickFolder() {
  std::error_code ec;
  const std::filesystem::path shm = "/dev/shm";
  if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0) return shm;
  return std::filesystem::temp_directory_path();
}

class ScreeningBothWays : public ::testing::Test {
 protected:
  ScreeningBothWays() : db(QuickFolder()) {}

  void SetUp() override {
    db.writeStandardCalendars(20081226);
    std::vector<int> codes = {1004};
    auto add = [&](int code, int first, const std::vector<Bar>& bars) {
      db.writeIndex(static_cast<float>(code), "S" + std::to_string(code));
      db.writeBarsAt(static_cast<float>(code), 'w', first, bars);
      db.writeBars(static_cast<float>(code), 'm', std::vector<Bar>(300, Bar{100, 120, 90, 110, 1, 0}));
      codes.push_back(code);
    };
    add(1301, 1, Sawtooth(300, 14, 3));
    add(1302, 1, Walk(2, 300, 1000));
    add(1303, 40, Sawtooth(261, 11, 2));  // listed later: its first band deviations take the
    add(1304, 1, Climb(240, 60, 50));    // average the stock before it left
    add(1305, 120, Walk(5, 181, 300));
    // Delisted at 180, yet with stored closes after it: weeks past its last bar are tested and
    // search 1 reads the band average the stocks before it left there.
    {
      std::vector<Bar> bars = Sawtooth(180, 12, 3);
      const float close = bars.back().close;
      for (int i = 0; i < 120; ++i) bars.push_back(Bar{0, 0, 0, close, 0, 0});
      add(1306, 1, bars);
    }
    // Closes only, no open and high: a file without bars keeps the LastBar of the stock before.
    add(1307, 1, std::vector<Bar>(300, Bar{0, 0, 90, 100, 1000, 0}));
    add(1308, 1, Sawtooth(300, 9, 2));
    // Volumes that cancel over 13 weeks from week 200: the 13-week average is not written there.
    {
      std::vector<Bar> bars = Walk(8, 300, 700);
      for (int i = 200; i < 300; ++i) bars[static_cast<size_t>(i)].volume = i % 13 == 0 ? -12000 : 1000;
      add(1309, 1, bars);
    }
    // Prices near the float minimum leave averages that a later stock's early band deviation
    // overflows on; the stock after it has lows but no closes before its listing.
    {
      std::vector<Bar> bars = Walk(9, 300, 1000);
      for (Bar& b : bars) {
        b.open *= 1e-40f;
        b.high *= 1e-40f;
        b.low *= 1e-40f;
        b.close *= 1e-40f;
      }
      add(1310, 1, bars);
      std::vector<Bar> late(29, Bar{100, 100, 100, 0, 1000, 0});
      for (const Bar& b : Sawtooth(271, 10, 2)) late.push_back(b);
      add(1311, 1, late);
    }
    add(1312, 1, Walk(12, 300, 2000));
    // A volume that overflows a float sum ends this stock's band chain early.
    {
      std::vector<Bar> bars = Sawtooth(300, 13, 3);
      bars[200].volume = 1e36;
      add(1313, 1, bars);
    }
    db.writeIndex(1314, "S1314");  // listed, but no bar file at all
    codes.push_back(1314);
    add(1315, 200, Sawtooth(101, 12, 2));
    add(1316, 1, Sawtooth(300, 15, 4));
    // Gentle falls after each climb: the gauge eases from its peak while staying high.
    add(1317, 1, Sawtooth(300, 12, 12));
    add(1318, 1, Sawtooth(300, 16, 9));
    db.writeCodeList(codes);
  }

  FixtureDb db;
};

TEST_F(ScreeningBothWays, FilesProgressAndCarriedStateAgreeAtEveryWeek) {
  const ScreeningKind kinds[] = {ScreeningKind::ShortSearch1, ScreeningKind::ShortSearch2,
                                 ScreeningKind::HighZone};
  for (ScreeningKind kind : kinds) {
    SharedState plain, fast;
    plain.DataRoot = fast.DataRoot = db.dataRoot();
    int passes = 0;
    TestedAgain again;
    for (int week = 1; week <= 300; ++week) {
      plain.SearchBar = fast.SearchBar = static_cast<float>(week);
      Recorder plainEvents(plain), fastEvents(fast);
      const ScreeningResult a = RunScreening(plain, kind, ReferenceConditionOf(kind), &plainEvents);
      const std::string plainFile = db.readFile(a.filePath);
      // 0 threads: one per core.
      const ScreeningResult b = RunScreening(fast, kind, &fastEvents, week % 4);
      const std::string fastFile = db.readFile(b.filePath);
      const std::string where = "kind " + std::to_string(static_cast<int>(kind)) + " week " + std::to_string(week);
      ASSERT_EQ(plainFile, fastFile) << where;
      ASSERT_EQ(plainEvents.events, fastEvents.events) << where;
      ASSERT_EQ(a.codesRead, b.codesRead) << where;
      ASSERT_EQ(Difference(plain, fast), "") << where;
      passes += static_cast<int>(a.stocks.size());
      again.noBars += b.testedAgain.noBars;
      again.notOwnChain += b.testedAgain.notOwnChain;
      again.fault += b.testedAgain.fault;
    }
    // Stocks must pass at some weeks, or the runs compare only failures; and each way back to
    // the run in order must have been taken, or its agreement proves nothing.
    EXPECT_GT(passes, 10) << static_cast<int>(kind);
    EXPECT_GT(again.noBars, 0) << static_cast<int>(kind);
    if (kind == ScreeningKind::ShortSearch1) {
      EXPECT_GT(again.notOwnChain, 0);
      EXPECT_GT(again.fault, 0);
    } else {
      EXPECT_EQ(again.notOwnChain + again.fault, 0) << static_cast<int>(kind);
    }
  }
}

// Fails on every thread but the caller's, which is slow enough to leave stocks to the others.
std::thread::id gCallingThread;
void FailsOffTheCallingThread(int16_t& passFlag, SharedState& state) {
  if (std::this_thread::get_id() != gCallingThread) throw std::runtime_error("worker failed");
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ConditionOf(ScreeningKind::HighZone)(passFlag, state);
}

TEST_F(ScreeningBothWays, AWorkersErrorReachesTheCallerAndLeavesTheResultFileAlone) {
  const std::string file = ResultFileName(ScreeningKind::HighZone);
  db.writeFile(file, "old result\r\n");
  gCallingThread = std::this_thread::get_id();
  SharedState state;
  state.DataRoot = db.dataRoot();
  state.SearchBar = 250;
  try {
    RunScreening(state, ScreeningKind::HighZone, FailsOffTheCallingThread, nullptr, 3);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "worker failed");
  }
  EXPECT_EQ(db.readFile(db.dataDir() / file), "old result\r\n");
}

}  // namespace
}  // namespace quelbo
