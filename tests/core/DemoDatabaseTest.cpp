/*
 * Checks the demo database generator against the files it writes. The DemoDb suite writes one
 * 40-stock database into a temporary folder before its first test. It then reads the files back
 * two ways: raw, through ReadRaw's decoding of the 26-byte records, and through the BarSet
 * loaders. It checks calendars, aggregation, price ticks, splits, listings, names and the index
 * average against the plan, which is rebuilt from the same options. The DemoFolder tests each get
 * a fresh folder and picture set, and cover same-seed output, rebuilding, refusal of foreign
 * folders, and whether screenings find candidates. SlotOfDay maps a calendar date onto the slot
 * whose bar holds it, so plan days can be compared with loaded bars.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/BarSet.h"
#include "data/Cp932.h"
#include "data/DataStore.h"
#include "data/SharedState.h"
#include "data/SplitAdjust.h"
#include "demo/DemoDatabase.h"
#include "fixture/Files.h"
#include "indicators/MarketState.h"
#include "screening/RunScreening.h"

namespace quelbo {
namespace {

namespace fs = std::filesystem;
using demo::DemoOptions;
using demo::DemoPlan;
using demo::DemoStockPlan;

// Every calendar ends on this date, so the end-slot checks below compare against it directly.
constexpr int32_t kEnd = 20081226;  // a Friday

using testing::Slurp;
using testing::Spit;

fs::path MakeTempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, which is why the template is kept in a writable
  // std::string and returned after the call.
  std::string tmpl = (fs::temp_directory_path() / "quelbo-demo-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

// Four stand-in pictures, so that the copy can be checked without the source tree.
fs::path MakeAssets(const fs::path& root) {
  const fs::path assets = root / "assets";
  fs::create_directories(assets);
  // The contents are distinct per picture, so a copy that swapped or dropped one would be caught
  // by the byte comparison.
  for (int k = 1; k <= 4; ++k) Spit(assets / ("zorvik" + std::to_string(k) + ".gif"), "GIF89a picture " + std::to_string(k));
  return assets;
}

// Bar records as the file holds them, before any gap filling.
struct RawBar {
  // Fields are filled straight from the record bytes, so a slot with no bar reads as all zeros.
  float open = 0, high = 0, low = 0, close = 0;
  double volume = 0;
  int16_t split = 0;
  // A bar with open and high both zero is treated as absent; such slots are skipped when averaging
  // and aggregating.
  bool empty() const { return open == 0 && high == 0; }
};

// Decodes each record as four floats at offsets 0 to 12, a double volume at 16 and a 16-bit split
// at 24, 26 bytes in all. The result is indexed 1..kSlots, with index 0 left empty so slot numbers
// match the loaders.
std::vector<RawBar> ReadRaw(const std::string& root, int code, int16_t period) {
  const std::string bytes = Slurp(BarFilePath(root, static_cast<float>(code), period));
  std::vector<RawBar> bars(kSlots + 1);
  // A short file is reported here, and the loop guard below then stops at the last whole record
  // instead of reading past the bytes.
  EXPECT_EQ(bytes.size(), static_cast<size_t>(kSlots * 26)) << code << " period " << period;
  for (int i = 1; i <= kSlots && static_cast<size_t>(i * 26) <= bytes.size(); ++i) {
    const char* r = bytes.data() + (i - 1) * 26;
    RawBar& b = bars[static_cast<size_t>(i)];
    std::memcpy(&b.open, r, 4);
    std::memcpy(&b.high, r + 4, 4);
    std::memcpy(&b.low, r + 8, 4);
    std::memcpy(&b.close, r + 12, 4);
    std::memcpy(&b.volume, r + 16, 8);
    std::memcpy(&b.split, r + 24, 2);
  }
  return bars;
}

// Only PeriodKind needs setting; LoadCalendar fills BarDate for that period without loading any
// stock.
SlotArray<int32_t> Calendar(const std::string& root, int16_t period) {
  BarSet b;
  b.PeriodKind = period;
  LoadCalendar(root, b);
  return b.BarDate;
}

std::chrono::sys_days ToDays(int32_t v) {
  using namespace std::chrono;
  // Splits a yyyymmdd integer into year, month and day, e.g. 20081226 becomes 2008, 12, 26.
  return sys_days{year_month_day{year{v / 10000}, month{static_cast<unsigned>(v / 100 % 100)},
                                 day{static_cast<unsigned>(v % 100)}}};
}

int32_t AddDays(int32_t v, int n) {
  using namespace std::chrono;
  // Doing the arithmetic on sys_days carries across month and year ends, e.g. AddDays(20081226, 7)
  // gives 20090102.
  const year_month_day d{ToDays(v) + days{n}};
  return static_cast<int>(d.year()) * 10000 + static_cast<int>(static_cast<unsigned>(d.month())) * 100 +
         static_cast<int>(static_cast<unsigned>(d.day()));
}

int Weekday(int32_t yyyymmdd) {  // 0 Sunday .. 6 Saturday
  return static_cast<int>(std::chrono::weekday{ToDays(yyyymmdd)}.c_encoding());
}

// The slot whose bar holds the day `date`: daily and weekly bars are dated by their last day
// (a week begins on the Monday), monthly bars by their first. 0 when the day is before slot 1's
// bar, 301 after the last.
int SlotOfDay(const SlotArray<int32_t>& cal, int16_t period, int32_t date) {
  // A monthly bar is dated by its first day, so the answer is the last slot whose start is on or
  // before the date; dates after the last start stay in slot kSlots.
  if (period == kMonthly) {
    if (date < cal[1]) return 0;
    int k = 1;
    while (k < kSlots && cal[k + 1] <= date) ++k;
    return k;
  }
  // A week starts four days before its Friday. If cal[1] is a Friday, its Monday still maps to
  // slot 1 and the Sunday before maps to 0.
  if (date < (period == kWeekly ? AddDays(cal[1], -4) : cal[1])) return 0;
  // The first daily or weekly slot dated on or after the day holds it; a Wednesday lands in the
  // slot of that week's Friday.
  for (int k = 1; k <= kSlots; ++k)
    if (cal[k] >= date) return k;
  return kSlots + 1;
}

class DemoDb : public ::testing::Test {
 protected:
  // Built once for the whole suite; the plan is recomputed from the same options rather than
  // returned by the writer, so the tests rely on planning being repeatable for equal options.
  static void SetUpTestSuite() {
    root_ = new fs::path(MakeTempDir());
    options_ = new DemoOptions{40, 7, kEnd};
    demo::WriteDemoDatabase(*root_ / "work", *options_, MakeAssets(*root_));
    plan_ = new DemoPlan(demo::PlanDemoDatabase(*options_));
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*root_, ec);
    delete root_;
    delete options_;
    delete plan_;
  }
  static fs::path work() { return *root_ / "work"; }
  static std::string data() { return (work() / "data").string() + "/"; }
  static const DemoPlan& plan() { return *plan_; }

  static fs::path* root_;
  static DemoOptions* options_;
  static DemoPlan* plan_;
};
fs::path* DemoDb::root_ = nullptr;
DemoOptions* DemoDb::options_ = nullptr;
DemoPlan* DemoDb::plan_ = nullptr;

TEST_F(DemoDb, DriverNamesTheDataFolderAndThePicturesAreCopied) {
  // The driver file holds the absolute, normalized data folder with a trailing slash and a CRLF
  // line end, and ReadDataRoot must give back the same folder.
  EXPECT_EQ(Slurp(work() / "driver"), fs::absolute(work() / "data").lexically_normal().string() + "/\r\n");
  EXPECT_EQ(ReadDataRoot(work()), data());
  for (int k = 1; k <= 4; ++k)
    EXPECT_EQ(Slurp(work() / ("zorvik" + std::to_string(k) + ".gif")), "GIF89a picture " + std::to_string(k));
}

TEST_F(DemoDb, CalendarsAscendAndAgreeBetweenPeriods) {
  // Each calendar is loaded on its own, so the cross-period checks below compare three separately
  // written files.
  const auto days = Calendar(data(), kDaily), weeks = Calendar(data(), kWeekly), months = Calendar(data(), kMonthly);
  for (int i = 2; i <= kSlots; ++i) {
    EXPECT_LT(days[i - 1], days[i]) << i;
    EXPECT_LT(weeks[i - 1], weeks[i]) << i;
    EXPECT_LT(months[i - 1], months[i]) << i;
  }
  EXPECT_EQ(days[kSlots], kEnd);
  EXPECT_EQ(weeks[kSlots], kEnd);
  EXPECT_EQ(months[kSlots], 20081201);
  EXPECT_EQ(months[1], 19840102);  // 300 months back, read through the century rule

  const std::set<int32_t> daySet(days.begin() + 1, days.end());
  for (int i = 1; i <= kSlots; ++i) {
    const int wd = Weekday(days[i]);
    EXPECT_TRUE(wd >= 1 && wd <= 5) << days[i];
    // Without holidays every week ends on its Friday.
    EXPECT_EQ(Weekday(weeks[i]), 5) << weeks[i];
    // Weeks ending before the daily window cannot be checked against days that are not stored.
    if (weeks[i] >= days[1]) {
      EXPECT_TRUE(daySet.count(weeks[i])) << weeks[i];
    }
    // A month begins on its first weekday.
    EXPECT_LE(months[i] % 100, 3) << months[i];
    EXPECT_TRUE(Weekday(months[i]) >= 1 && Weekday(months[i]) <= 5) << months[i];
    if (i > 1) {  // consecutive months: yyyymm steps by 1, or by 89 from December to January
      // From 200811 to 200812 the step is 1, and from 200812 to 200901 it is 89; both leave 1
      // modulo 88.
      EXPECT_EQ((months[i] / 100 - months[i - 1] / 100) % 88, 1) << months[i];
    }
    if (months[i] >= days[1]) {
      EXPECT_TRUE(daySet.count(months[i])) << months[i];
      auto it = daySet.find(months[i]);
      // The trading day just before a month's first bar must belong to an earlier month, so the
      // month really starts on its first trading day.
      if (it != daySet.begin()) {
        EXPECT_NE(*std::prev(it) / 100, months[i] / 100) << months[i];
      }
    }
  }
  // Weekly slots are consecutive weeks.
  for (int i = 2; i <= kSlots; ++i) EXPECT_EQ(AddDays(weeks[i - 1], 7), weeks[i]) << weeks[i];
}

// Every weekly and monthly bar that lies inside the daily window is the aggregate of its days; a
// bar holding a split holds its earlier days in the new shares, each price multiplied by the
// split's factor and rounded once to single, each volume divided by it.
TEST_F(DemoDb, WeeklyAndMonthlyBarsAggregateTheirDays) {
  const auto days = Calendar(data(), kDaily);
  // compared holds weekly counts in [0] and monthly counts in [1], going by the thresholds checked
  // at the end.
  int compared[2] = {0, 0}, splitBars = 0;
  std::vector<int> codes{kIndexAverageCode};
  for (const DemoStockPlan& s : plan().stocks) codes.push_back(s.code);
  for (int code : codes) {
    const auto daily = ReadRaw(data(), code, kDaily);
    int16_t splitAt = 0;  // a daily slot holding a split
    for (int i = 1; i <= kSlots; ++i)
      if (daily[static_cast<size_t>(i)].split != 0) splitAt = static_cast<int16_t>(i);
    for (int16_t period : {kWeekly, kMonthly}) {
      const auto cal = Calendar(data(), period);
      const auto bars = ReadRaw(data(), code, period);
      for (int k = 1; k <= kSlots; ++k) {
        // The days of slot k.
        int32_t from, to;
        if (period == kWeekly) {
          // Integer yyyymmdd plus one serves only as a lower bound, e.g. 20081031 + 1 = 20081032
          // still sorts after Oct 31 and before Nov 1. Slot 1 has no earlier Friday, so it gets 0
          // and is skipped.
          from = k > 1 ? cal[k - 1] + 1 : 0;
          to = cal[k];
          // Bars that start before the first daily slot are skipped, because some of their days
          // are not stored.
          if (from < days[1]) continue;
        } else {
          from = cal[k];
          // Likewise 20081201 - 1 = 20081200 bounds November from above; the last month runs
          // open-ended.
          to = k < kSlots ? cal[k + 1] - 1 : 99999999;
          if (from < days[1]) continue;
        }
        RawBar want;
        bool any = false;
        const bool holdsSplit = splitAt > 0 && days[splitAt] >= from && days[splitAt] <= to;
        // A split of s percent gives factor 1/(1 + s/100). For s = 100, earlier prices halve and
        // earlier volumes double.
        const double factor = holdsSplit ? 1.0 / (1.0 + daily[static_cast<size_t>(splitAt)].split / 100.0) : 1.0;
        for (int i = 1; i <= kSlots; ++i) {
          if (days[i] < from || days[i] > to) continue;
          RawBar d = daily[static_cast<size_t>(i)];
          if (d.empty()) continue;
          // The day at splitAt is already in the new shares; only days before it are converted,
          // and only when this bar contains the split.
          if (i < splitAt && holdsSplit) {
            // The product is computed in double and cast once to float, which is the single
            // rounding the generator must match exactly.
            for (float* p : {&d.open, &d.high, &d.low, &d.close}) *p = static_cast<float>(*p * factor);
            d.volume = std::round(d.volume / factor);
          }
          // The first present day supplies the open and the starting high and low; its volume is
          // added back below, so it is zeroed here to avoid counting it twice.
          if (!any) {
            want = d;
            want.volume = 0;
            any = true;
          }
          want.high = std::max(want.high, d.high);
          want.low = std::min(want.low, d.low);
          want.close = d.close;
          want.volume += d.volume;
        }
        if (holdsSplit) ++splitBars;
        const RawBar& got = bars[static_cast<size_t>(k)];
        SCOPED_TRACE("code " + std::to_string(code) + " period " + std::to_string(period) + " slot " + std::to_string(k));
        // A bar with no present days must be stored empty, as during a suspension or before a
        // listing.
        if (!any) {
          EXPECT_TRUE(got.empty());
          continue;
        }
        EXPECT_EQ(got.open, want.open);
        EXPECT_EQ(got.high, want.high);
        EXPECT_EQ(got.low, want.low);
        EXPECT_EQ(got.close, want.close);
        EXPECT_EQ(got.volume, want.volume);
        ++compared[period - 2];
      }
    }
  }
  // The minimum counts prove the comparison covered many bars rather than passing on skips.
  EXPECT_GT(compared[0], 40 * 50);
  EXPECT_GT(compared[1], 40 * 10);
  EXPECT_GT(splitBars, 0);
}

// Traded prices are on ticks; a weekly or monthly bar holding a split holds its earlier days
// converted, off the ticks.
TEST_F(DemoDb, BarsAreSaneAndPricesOnTicks) {
  for (const DemoStockPlan& s : plan().stocks) {
    for (int16_t period : {kDaily, kWeekly, kMonthly}) {
      const auto bars = ReadRaw(data(), s.code, period);
      for (int k = 1; k <= kSlots; ++k) {
        const RawBar& b = bars[static_cast<size_t>(k)];
        if (b.empty()) continue;
        SCOPED_TRACE("code " + std::to_string(s.code) + " period " + std::to_string(period) + " slot " + std::to_string(k));
        EXPECT_GT(b.low, 0);
        EXPECT_LE(b.low, std::min(b.open, b.close));
        EXPECT_GE(b.high, std::max(b.open, b.close));
        EXPECT_GT(b.volume, 0);
        // Volumes are whole numbers even after conversion, since converted volumes are rounded.
        EXPECT_EQ(b.volume, std::floor(b.volume));
        // Weekly and monthly bars that hold a split contain converted prices, which are off the
        // ticks.
        if (period != kDaily && b.split != 0) continue;
        for (float p : {b.open, b.high, b.low, b.close}) {
          EXPECT_EQ(p, std::floor(p));
          // Between 3000 and 30000 the tick is 10, so a price of 3005 would fail here.
          if (p > 3000 && p <= 30000) {
            EXPECT_EQ(std::fmod(p, 10.0f), 0) << p;
          }
        }
      }
    }
  }
}

// Split ratios sit on the first bar after the split in every period that shows it, and the
// adjusted series runs on through it while the stored prices jump.
TEST_F(DemoDb, SplitRatiosLandOnTheFirstBarAfterTheSplit) {
  int seen[3] = {0, 0, 0};
  for (const DemoStockPlan& s : plan().stocks) {
    if (s.splitDay < 0) continue;
    // splitDay indexes the plan's own day list, which the date then carries into each period's
    // slots.
    const int32_t date = plan().calendar.days[static_cast<size_t>(s.splitDay)];
    for (int16_t period : {kDaily, kWeekly, kMonthly}) {
      SCOPED_TRACE("code " + std::to_string(s.code) + " period " + std::to_string(period));
      BarSet b;
      b.PeriodKind = period;
      b.CurrentCode = static_cast<float>(s.code);
      LoadCalendar(data(), b);
      LoadBars(data(), b);
      const int slot = SlotOfDay(b.BarDate, period, date);
      // The ratio appears only on the slot holding the split date and is zero everywhere else.
      for (int k = 1; k <= kSlots; ++k) EXPECT_EQ(b.SplitRatio[k], k == slot ? s.splitPercent : 0) << k;
      // Slot 1 has no earlier bar to compare, and splits outside the window leave nothing to
      // check.
      if (slot < 2 || slot > kSlots) continue;
      ++seen[period - 1];
      AdjustSplits(b);
      const double factor = 1.0 + s.splitPercent / 100.0;
      const double raw = std::log(b.RawClose[slot] / b.RawClose[slot - 1]);
      const double adjusted = std::log(b.Close[slot] / b.Close[slot - 1]);
      EXPECT_LT(std::fabs(adjusted), 0.3) << "adjusted " << b.Close[slot - 1] << " -> " << b.Close[slot];
      // For a 100 percent split the stored close roughly halves, so its log move near −0.69 plus
      // log 2 is close to zero. The adjusted close instead moves only by ordinary daily noise.
      EXPECT_LT(std::fabs(raw + std::log(factor)), 0.3) << "stored " << b.RawClose[slot - 1] << " -> " << b.RawClose[slot];
    }
  }
  EXPECT_GE(seen[0], 1);
  EXPECT_GE(seen[1], 1);
  EXPECT_GE(seen[2], 2);
}

TEST_F(DemoDb, ListingsDelistingsAndSuspensionsLandWhereIntended) {
  int late[3] = {0, 0, 0}, delisted[3] = {0, 0, 0}, suspendedWeeks = 0;
  for (const DemoStockPlan& s : plan().stocks) {
    const int32_t first = plan().calendar.days[static_cast<size_t>(s.firstDay)];
    const int32_t last = plan().calendar.days[static_cast<size_t>(s.lastDay)];
    for (int16_t period : {kDaily, kWeekly, kMonthly}) {
      SCOPED_TRACE("code " + std::to_string(s.code) + " period " + std::to_string(period));
      BarSet b;
      b.PeriodKind = period;
      b.CurrentCode = static_cast<float>(s.code);
      LoadCalendar(data(), b);
      LoadBars(data(), b);
      const int firstSlot = SlotOfDay(b.BarDate, period, first);
      const int lastSlot = SlotOfDay(b.BarDate, period, last);
      // A stock delisted before the first slot has no bars, which the loader signals with FirstBar
      // one past the last slot.
      if (lastSlot < 1) {  // gone before the window
        EXPECT_EQ(b.FirstBar, 301);
        continue;
      }
      EXPECT_EQ(b.FirstBar, std::max(1, firstSlot));
      EXPECT_EQ(b.LastBar, std::min(kSlots, lastSlot));
      if (firstSlot > 1) ++late[period - 1];
      if (lastSlot < kSlots) ++delisted[period - 1];
    }
    if (s.suspendFirst >= 0) {
      const auto weeks = Calendar(data(), kWeekly);
      const auto bars = ReadRaw(data(), s.code, kWeekly);
      const int32_t from = plan().calendar.days[static_cast<size_t>(s.suspendFirst)];
      const int32_t to = plan().calendar.days[static_cast<size_t>(s.suspendLast)];
      for (int k = 2; k <= kSlots; ++k) {
        // A week is empty only if its whole Monday-to-Friday span lies inside the suspension;
        // partly suspended weeks still have a bar.
        const bool inside = from <= AddDays(weeks[k], -4) && weeks[k] <= to;
        EXPECT_EQ(bars[static_cast<size_t>(k)].empty(), inside) << s.code << " week " << weeks[k];
        suspendedWeeks += inside;
      }
    }
  }
  EXPECT_GE(late[0], 1);
  EXPECT_GE(late[1], 1);
  EXPECT_GE(delisted[0], 1);
  EXPECT_GE(delisted[1], 1);
  EXPECT_GE(suspendedWeeks, 1);
}

TEST_F(DemoDb, CodeListAndIndexRecordsNameEveryCode) {
  // The code list starts with the index code and then each stock in plan order, one per CRLF-ended
  // line.
  std::string want = "1004\r\n";
  for (const DemoStockPlan& s : plan().stocks) want += std::to_string(s.code) + "\r\n";
  EXPECT_EQ(Slurp(data() + "KARAURI.TBL"), want);
  ASSERT_EQ(plan().stocks.size(), 40u);
  std::vector<int> codes{kIndexAverageCode};
  for (const DemoStockPlan& s : plan().stocks) {
    EXPECT_GE(s.code, 1301);
    EXPECT_LE(s.code, 9999);
    codes.push_back(s.code);
  }
  for (int code : codes) {
    std::string name;
    EXPECT_TRUE(LookupStockName(data(), static_cast<float>(code), name)) << code;
    // Names are stored as fixed 16-byte CP932 fields.
    ASSERT_EQ(name.size(), 16u);
    const std::string text = Cp932ToUtf8(name);
    EXPECT_FALSE(text.empty()) << code;
    // EF BF BD is U+FFFD in UTF-8, which appears when decoding meets an invalid byte.
    EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << code << " " << text;
  }
  // Each of the ten index files must be exactly 20000 bytes, whatever the stock count.
  for (int k = 0; k <= 9; ++k) EXPECT_EQ(fs::file_size(data() + "index" + std::to_string(k)), 20000u) << k;
}

// The names of a big plan: CP932 of at most 16 bytes, whole characters, Japanese-looking.
TEST(DemoNames, WholeCharactersOfAtMostSixteenBytes) {
  // A plan of 2000 stocks is only planned, not written, so many names can be checked cheaply.
  const DemoPlan plan = demo::PlanDemoDatabase(DemoOptions{2000, 3, kEnd});
  int halfWidthKana = 0, kanji = 0;
  std::set<std::string> distinct;
  for (const DemoStockPlan& s : plan.stocks) {
    ASSERT_LE(s.name.size(), 16u) << s.code;
    ASSERT_FALSE(s.name.empty()) << s.code;
    const std::string text = Cp932ToUtf8(s.name);
    EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << s.code;
    // If encoding the decoded text gives back the same bytes, no double-byte character was split
    // by the 16-byte limit.
    EXPECT_EQ(Utf8ToCp932(text), s.name) << s.code << " " << text;  // nothing cut or lost
    bool half = false, han = false;
    for (size_t i = 0; i < s.name.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(s.name[i]);
      // Single bytes from 0xA1 to 0xDF are half-width katakana.
      if (c >= 0xA1 && c <= 0xDF) half = true;
      else if ((c >= 0x81 && c <= 0x9F) || c >= 0xE0) {
        if (c >= 0x88) han = true;  // the kanji rows start at 0x889F
        // The byte after a lead byte is the second half of the same character and must not be
        // classed on its own.
        ++i;
      }
    }
    halfWidthKana += half;
    kanji += han;
    distinct.insert(s.name);
  }
  EXPECT_GT(halfWidthKana, 100);
  EXPECT_GT(kanji, 1000);
  EXPECT_GT(distinct.size(), 1900u);
}

// On each day the index average moves within the range of its stocks' moves: it is their
// weighted average.
TEST_F(DemoDb, IndexAverageMovesWithItsStocks) {
  const auto index = ReadRaw(data(), kIndexAverageCode, kDaily);
  std::map<int, std::vector<RawBar>> stocks;
  for (const DemoStockPlan& s : plan().stocks) stocks[s.code] = ReadRaw(data(), s.code, kDaily);
  for (int k = 1; k <= kSlots; ++k) ASSERT_FALSE(index[static_cast<size_t>(k)].empty()) << k;
  for (int k = 2; k <= kSlots; ++k) {
    double lo = 1e9, hi = -1e9;
    for (const auto& [code, bars] : stocks) {
      const RawBar &a = bars[static_cast<size_t>(k - 1)], &b = bars[static_cast<size_t>(k)];
      if (a.empty() || b.empty()) continue;
      // Multiplying by the split factor undoes the stored price jump, so each stock's day ratio
      // reflects its real move.
      const double r = b.close * (1.0 + b.split / 100.0) / a.close;
      lo = std::min(lo, r);
      hi = std::max(hi, r);
    }
    const double r = index[static_cast<size_t>(k)].close / index[static_cast<size_t>(k - 1)].close;
    // The tolerance allows for float storage of the closes.
    EXPECT_GE(r, lo - 1e-5) << k;
    EXPECT_LE(r, hi + 1e-5) << k;
  }
}

class DemoFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeTempDir();
    assets = MakeAssets(root);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Every file below `dir`, relative path -> bytes.
  static std::map<std::string, std::string> Tree(const fs::path& dir) {
    std::map<std::string, std::string> files;
    // Keys are paths relative to dir, so two folders built in different places compare equal when
    // their contents match.
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = Slurp(e.path());
    return files;
  }
  fs::path root, assets;
};

TEST_F(DemoFolder, SameSeedSameBytesAndRebuildInPlace) {
  const DemoOptions options{12, 5, 20130315};
  demo::WriteDemoDatabase(root / "a", options, assets);
  demo::WriteDemoDatabase(root / "b", options, assets);
  auto a = Tree(root / "a" / "data"), b = Tree(root / "b" / "data");
  // The count is 12 stocks times 3 periods, 3 bar files for the index code, 10 index files, 3
  // calendars and the code list: 53 files.
  EXPECT_EQ(a.size(), 12u * 3 + 3 + 10 + 3 + 1);  // bars of 12 stocks and 1004, index, calendars, code list
  EXPECT_TRUE(a == b);

  // A folder made here is rebuilt; another seed gives other prices.
  demo::WriteDemoDatabase(root / "a", DemoOptions{12, 6, 20130315}, assets);
  auto c = Tree(root / "a" / "data");
  EXPECT_EQ(c.size(), a.size());
  EXPECT_NE(c, a);
  // Rebuilding leaves no partial data folder behind once it has finished.
  EXPECT_FALSE(fs::exists(root / "a" / "data.partial"));
  demo::WriteDemoDatabase(root / "a", options, assets);
  EXPECT_TRUE(Tree(root / "a" / "data") == a);
}

TEST_F(DemoFolder, RefusesAFolderItDidNotMake) {
  const DemoOptions options{3, 1, 20130315};
  fs::create_directories(root / "foreign");
  Spit(root / "foreign" / "keep.txt", "mine");
  EXPECT_THROW(demo::WriteDemoDatabase(root / "foreign", options, assets), demo::DemoError);
  // After the refusal the foreign folder holds only its own file, unchanged.
  EXPECT_EQ(Tree(root / "foreign").size(), 1u);
  EXPECT_EQ(Slurp(root / "foreign" / "keep.txt"), "mine");

  Spit(root / "plain-file", "x");
  EXPECT_THROW(demo::WriteDemoDatabase(root / "plain-file", options, assets), demo::DemoError);

  fs::create_directories(root / "empty");
  // An empty existing folder is taken over and filled.
  EXPECT_NO_THROW(demo::WriteDemoDatabase(root / "empty", options, assets));
  EXPECT_TRUE(fs::exists(root / "empty" / "driver"));

  // Missing pictures are named.
  try {
    demo::WriteDemoDatabase(root / "new", options, root / "nowhere");
    ADD_FAILURE() << "no error";
  } catch (const demo::DemoError& e) {
    EXPECT_NE(std::string(e.what()).find("zorvik1.gif"), std::string::npos) << e.what();
  }
  // When a picture is missing, the target folder is not created.
  EXPECT_FALSE(fs::exists(root / "new"));
}

TEST(DemoOptions, OutOfRangeIsRefused) {
  EXPECT_THROW(demo::PlanDemoDatabase(DemoOptions{0, 1, kEnd}), demo::DemoError);
  EXPECT_THROW(demo::PlanDemoDatabase(DemoOptions{demo::kMaxStocks + 1, 1, kEnd}), demo::DemoError);
  // 20080230 is not a real date, so it is refused.
  EXPECT_THROW(demo::PlanDemoDatabase(DemoOptions{10, 1, 20080230}), demo::DemoError);
  EXPECT_THROW(demo::PlanDemoDatabase(DemoOptions{10, 1, 19961231}), demo::DemoError);
  // A weekend end date closes the calendar on the Friday before.
  EXPECT_EQ(demo::PlanDemoDatabase(DemoOptions{1, 1, 20081228}).calendar.days.back(), kEnd);
  EXPECT_EQ(demo::PlanDemoDatabase(DemoOptions{demo::kMaxStocks, 1, kEnd}).stocks.size(),
            static_cast<size_t>(demo::kMaxStocks));
}

// The point of the demo: each screening finds candidates at the newest week and in the middle.
TEST_F(DemoFolder, EachScreeningFindsCandidates) {
  // An empty picture path is accepted here, so this run writes no pictures.
  demo::WriteDemoDatabase(root / "work", DemoOptions{1000, 1, kEnd}, fs::path());
  SharedState state;
  state.WorkDir = root / "work";
  for (int slot : {300, 150}) {
    for (ScreeningKind kind : {ScreeningKind::ShortSearch1, ScreeningKind::ShortSearch2, ScreeningKind::HighZone}) {
      // Market state is reloaded before each run, so one screening's changes to the state cannot
      // carry into the next.
      LoadMarketState(state);
      // The cursor sits 50 slots before the searched bar, for both the newest slot and a middle
      // one.
      state.CursorOffset = static_cast<float>(slot - 50);
      state.SearchBar = static_cast<float>(slot);
      if (kind != ScreeningKind::HighZone) state.SearchKind = kind;
      const ScreeningResult r = RunScreening(state, kind);
      EXPECT_GE(r.stocks.size(), 1u) << "slot " << slot << " kind " << static_cast<int>(kind);
      // The cap of 150 keeps a screening from simply accepting most of the 1000 stocks.
      EXPECT_LE(r.stocks.size(), 150u) << "slot " << slot << " kind " << static_cast<int>(kind);
    }
  }
}

}  // namespace
}  // namespace quelbo
