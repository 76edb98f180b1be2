/*
 * Tests the `series` command, which prints one CSV line per slot with a stock's prices and every
 * component of its composite gauge. SetUp writes one stock, 1301, listed from slot 11 as a random
 * walk in tenths of a yen with a split at slot 150. The main test loads the same stock in process,
 * calling LoadCalendar, LoadBars, AdjustSplits and CalcCompositeOsc in that order, and demands the
 * same text for every value. Other tests cover --end and --period, usage errors (exit 2 with one
 * stderr line), and missing files, which are named on stderr.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/RunCli.h"
#include "data/BarSet.h"
#include "data/DataStore.h"
#include "data/NumberText.h"
#include "data/SplitAdjust.h"
#include "fixture/FixtureDb.h"
#include "fixture/RandomWalk.h"
#include "indicators/CompositeOsc.h"

namespace quelbo {
namespace {

namespace fs = std::filesystem;
using testing::Bar;
using testing::FixtureDb;

using Outcome = testing::CliRun;

Outcome RunCli(const FixtureDb& db, const std::string& args) { return testing::RunCliIn(db.workDir(), args); }

// No trailing empty field or line is produced, so 300 slots plus the header split into 301 lines.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, sep);) parts.push_back(part);
  return parts;
}

// 18 columns: slot and date, five bar fields, nine components, then the gauge and its smoothed
// line.
const char* const kHeader =
    "slot,date,open,high,low,close,volume,BandDevSmooth,TurnoverRatio,VwmaRatio,Rci9,Rsi14,PsyLine12,"
    "VolumeBalance6,RangePos30,SmaDev26,CompositeOsc,CompositeOscSmooth";

// A stock listed at slot 11, wandering in tenths of a yen, with a 100% split at slot 150.
std::vector<Bar> Stock() {
  // The fixed seed makes each call return the same bars, so the test can call Stock() again for
  // expected values.
  quelbo::testing::Lcg rng{99};
  quelbo::testing::WalkSteps steps;
  steps.open = 20;
  steps.close = 80;
  steps.wick = 29;
  // k counts from 0 at slot 11, so 11 + 189 = 200; the extra half makes that volume end in ".5".
  const auto volume = [](quelbo::testing::Lcg& r, int k) {
    return 100.0 * (500 + r(1000)) + (k == 189 ? 0.5 : 0);  // slot 200
  };
  std::vector<Bar> bars;
  int slot = 11;
  for (const quelbo::testing::TickBar& t : quelbo::testing::TickWalk(rng, 290, 8000, steps, volume)) {
    // Ticks are tenths of a yen, so the price is divided by 10; the 290 bars fill slots 11..300.
    bars.push_back(Bar{static_cast<float>(t.open) / 10, static_cast<float>(t.high) / 10,
                       static_cast<float>(t.low) / 10, static_cast<float>(t.close) / 10, t.volume,
                       static_cast<int16_t>(slot == 150 ? 100 : 0)});
    ++slot;
  }
  return bars;
}

class SeriesCli : public ::testing::Test {
 protected:
  void SetUp() override {
    db.writeDriver();
    weeks = db.writeStandardCalendars();
    // The file starts at slot 11, which leaves slots 1..10 with no bars.
    db.writeBarsAt(1301, 'w', 11, Stock());
  }
  FixtureDb db;
  std::vector<int32_t> weeks;
};

TEST_F(SeriesCli, PrintsEverySlotAsTheEngineComputesIt) {
  const Outcome o = RunCli(db, "series 1301");
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.err, "");
  const std::vector<std::string> lines = Split(o.out, '\n');
  ASSERT_EQ(lines.size(), 301u);
  EXPECT_EQ(lines[0], kHeader);

  // The same stock loaded and computed in-process.
  BarSet bars;
  // The data root is read from the driver file, the same way the CLI finds it.
  const std::string root = ReadDataRoot(db.workDir());
  LoadCalendar(root, bars);
  // CurrentCode has to be set before LoadBars, which loads the bars of that code.
  bars.CurrentCode = 1301;
  LoadBars(root, bars);
  // Splits are adjusted before the gauge is computed, so prices before slot 150 are halved, as in
  // the CLI.
  AdjustSplits(bars);
  Series osc{}, smooth{};
  CompositeParts p;
  CalcCompositeOsc(osc, smooth, bars.LastBar, bars, p);
  for (int i = 1; i <= 300; ++i) {
    const std::vector<std::string> f = Split(lines[i], ',');
    ASSERT_EQ(f.size(), 18u) << lines[i];
    EXPECT_EQ(f[0], std::to_string(i));
    EXPECT_EQ(f[1], std::to_string(weeks[i - 1]));
    const float values[] = {bars.Open[i], bars.High[i], bars.Low[i], bars.Close[i]};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(f[2 + k], ShortestText(values[k])) << i;
    EXPECT_EQ(f[6], ShortestText(bars.Volume[i])) << i;
    const Series* series[] = {&p.BandDevSmooth, &p.TurnoverRatio, &p.VwmaRatio, &p.Rci9, &p.Rsi14,
                              &p.PsyLine12, &p.VolumeBalance6, &p.RangePos30, &p.SmaDev26, &osc, &smooth};
    // ASSERT stops at the first mismatch and reports its slot and column.
    for (int k = 0; k < 11; ++k) ASSERT_EQ(f[7 + k], ShortestText((*series[k])[i])) << i << " column " << 7 + k;
  }

  // Prices before the split are adjusted; empty slots before the listing read 0 with volume 1.
  const Bar first = Stock()[0];
  // The first bar, at slot 11, is before the split, so its close comes out halved.
  EXPECT_EQ(Split(lines[11], ',')[5], ShortestText(first.close / 2));
  // Slot 5 is before the listing: its close reads 0 and its volume 1.
  EXPECT_EQ(Split(lines[5], ',')[5], "0");
  EXPECT_EQ(Split(lines[5], ',')[6], "1");
  EXPECT_TRUE(Split(lines[200], ',')[6].ends_with(".5")) << lines[200];
  // The gauge is on its 0..100 scale from slot 31 on.
  for (int i = 31; i <= 300; ++i) {
    // Column 16 is CompositeOsc.
    const float g = std::stof(Split(lines[i], ',')[16]);
    ASSERT_TRUE(g >= 0 && g <= 100) << i;
  }
}

TEST_F(SeriesCli, EndSlotAndPeriod) {
  const std::vector<std::string> full = Split(RunCli(db, "series 1301").out, '\n');
  // With --end 120 the output still runs to slot 300.
  const Outcome o = RunCli(db, "series 1301 --end 120");
  ASSERT_EQ(o.exit, 0) << o.err;
  const std::vector<std::string> lines = Split(o.out, '\n');
  ASSERT_EQ(lines.size(), 301u);
  // The gauge at the last scored slot is the one the full run gives; after it nothing is scored.
  EXPECT_EQ(lines[120], full[120]);
  // After the end slot both gauge columns read 0.
  EXPECT_EQ(Split(lines[121], ',')[16], "0");
  EXPECT_EQ(Split(lines[121], ',')[17], "0");
  EXPECT_EQ(Split(lines[121], ',')[15], Split(full[121], ',')[15]);  // components run to the end

  // Daily bars flat at 55 give a known close for the last day.
  db.writeBars(1301, 'd', std::vector<Bar>(300, testing::Flat(55)));
  const Outcome daily = RunCli(db, "series 1301 --period d");
  ASSERT_EQ(daily.exit, 0) << daily.err;
  const std::vector<std::string> days = Split(daily.out, '\n');
  EXPECT_EQ(Split(days[300], ',')[5], "55");
  // Dates from the daily calendar: the Thursday before the last Friday.
  EXPECT_EQ(Split(days[300], ',')[1], "20081226");
  EXPECT_EQ(Split(days[299], ',')[1], "20081225");
}

TEST_F(SeriesCli, BadArgumentsExitTwoWithOneLine) {
  for (const char* args : {"series", "series abc", "series 0", "series 10000", "series 1301 --period x",
                           "series 1301 --end 0", "series 1301 --end 301", "series 1301 --end 5.5",
                           "series 1301 --end", "series 1301 1302", "series 1301 --bogus"}) {
    const Outcome o = RunCli(db, args);
    EXPECT_EQ(o.exit, 2) << args;
    EXPECT_EQ(o.out, "") << args;
    // The usage error must be a single stderr line.
    EXPECT_EQ(Split(o.err, '\n').size(), 1u) << args << ": " << o.err;
  }
  // Help goes to stdout and exits 0.
  const Outcome help = RunCli(db, "series --help");
  EXPECT_EQ(help.exit, 0);
  EXPECT_NE(help.out.find("series CODE"), std::string::npos);
}

TEST_F(SeriesCli, MissingFilesAreNamed) {
  // Without the monthly calendar, --period m fails with exit 1 and names that file.
  fs::remove(db.dataDir() / "date.mon");
  const Outcome month = RunCli(db, "series 1301 --period m");
  EXPECT_EQ(month.exit, 1);
  EXPECT_NE(month.err.find((db.dataDir() / "date.mon").string()), std::string::npos) << month.err;

  // A code without a bar file prints its empty slots, with a note naming the file it looked for.
  const Outcome none = RunCli(db, "series 1302");
  EXPECT_EQ(none.exit, 0);
  EXPECT_EQ(Split(none.out, '\n').size(), 301u);
  // The note names the weekly bar file it looked for, under w/1.
  EXPECT_NE(none.err.find((db.dataDir() / "w" / "1" / "w1302").string()), std::string::npos) << none.err;

  // Without the driver file the data root is unknown: exit 1, no output, and the driver path
  // named.
  fs::remove(db.workDir() / "driver");
  const Outcome noDriver = RunCli(db, "series 1301");
  EXPECT_EQ(noDriver.exit, 1);
  EXPECT_EQ(noDriver.out, "");
  EXPECT_NE(noDriver.err.find((db.workDir() / "driver").string()), std::string::npos) << noDriver.err;
}

}  // namespace
}  // namespace quelbo
