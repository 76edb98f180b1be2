/*
 * Builds a synthetic stock database from one seed. PlanDemoDatabase lays out a weekday calendar,
 * picks stock codes and names, and assigns special cases to distinct stocks: late listings,
 * delistings, splits and suspensions. WriteDemoDatabase then draws shared market and sector
 * factors and draws each stock's daily path on up to four threads. It writes each stock's bars
 * through the database writer and sums capitalisation-weighted contributions that become the index
 * average. Every draw comes from an Rng keyed by the seed and a stream number (plan, market, each
 * sector, each stock code), so the bytes written depend only on the options. The data folder is
 * built under "data.partial" and renamed into place, and the driver file is written after that.
 */
#include "demo/DemoDatabase.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "data/BarSet.h"
#include "data/Cp932.h"
#include "data/DataError.h"
#include "data/DataStore.h"
#include "data/FileIo.h"
#include "data/DriverFile.h"

namespace quelbo::demo {

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// ---------------------------------------------------------------------------------------------
// Random numbers: our own generator and transforms so that a seed gives the same database with
// any standard library.

uint64_t SplitMix(uint64_t& s) {
  // SplitMix64 step: advances the state by a fixed odd increment, then mixes the result. It is
  // used only to spread a seed over Rng's four state words.
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// xoshiro256** generator with its own uniform, normal, geometric and pick transforms. A seed
// therefore yields the same sequence with any standard library, whose distribution classes may
// differ.
class Rng {
 public:
  Rng(uint64_t seed, uint64_t stream) {
    // Seed and stream are combined linearly, so two stocks with the same seed start from different
    // states; each of the four words then takes a successive SplitMix output.
    uint64_t s = seed * 0xD1B54A32D192ED03ull + stream * 0x9E3779B97F4A7C15ull + 0x1234567ull;
    for (auto& w : s_) w = SplitMix(s);
  }
  uint64_t Next() {
    // The xoshiro256** output is taken from s_[1] before the update, and t must be taken before
    // s_[1] is changed below.
    const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
  }
  // The top 53 bits times 2^-53 give a double exactly in [0, 1); the result is never 1.
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  int Int(int lo, int hi) {  // inclusive
    // Because Uniform() < 1, the product stays below hi - lo + 1 and truncation gives lo..hi. For
    // example, Int(60, 250) has 191 equally likely values.
    return lo + static_cast<int>(Uniform() * (hi - lo + 1));
  }
  bool Chance(double p) { return Uniform() < p; }
  // Box–Muller: each pair of uniforms yields two normals, and the second is cached and returned by
  // the next call. Any extra or missing call therefore shifts every later draw of the same Rng.
  double Normal() {
    if (hasSpare_) {
      hasSpare_ = false;
      return spare_;
    }
    // u must be above zero because log(0) is minus infinity.
    double u = Uniform();
    while (u <= 0) u = Uniform();
    const double v = Uniform();
    const double r = std::sqrt(-2.0 * std::log(u));
    spare_ = r * std::sin(6.283185307179586 * v);
    hasSpare_ = true;
    return r * std::cos(6.283185307179586 * v);
  }
  // Number of days until an event of the given daily probability (at least 1).
  int Geometric(double meanDays) {
    double u = Uniform();
    while (u <= 0) u = Uniform();
    // An exponential with the given mean, truncated and then raised by 1. With mean 200 and u =
    // 0.5, -ln(0.5) * 200 = 138.6, which gives 139. Since u < 1, the result is at least 1.
    return 1 + static_cast<int>(-std::log(u) * meanDays);
  }
  template <class T, size_t N>
  const T& Pick(const T (&items)[N]) {
    // floor(Uniform() * N) lies in 0..N-1.
    return items[static_cast<size_t>(Uniform() * N)];
  }

 private:
  // k must be 1..63; the calls here use 7 and 45.
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t s_[4];
  double spare_ = 0;
  bool hasSpare_ = false;
};

// Streams of the one seed.
enum : uint64_t { kStreamPlan = 1, kStreamMarket = 2, kStreamSector = 100, kStreamStock = 1000 };

// ---------------------------------------------------------------------------------------------
// Calendar

int32_t ToInt(year_month_day d) {
  // Packs a date as YYYYMMDD, for example 2024-03-08 as 20240308.
  return static_cast<int>(d.year()) * 10000 + static_cast<int>(static_cast<unsigned>(d.month())) * 100 +
         static_cast<int>(static_cast<unsigned>(d.day()));
}

bool ValidDate(int32_t v, year_month_day& out) {
  // Splits YYYYMMDD back into parts. 20240230 gives day 30 of February, which fails ok(); zero and
  // negative values are rejected by the v > 0 test.
  out = year_month_day{year{v / 10000}, month{static_cast<unsigned>(v / 100 % 100)},
                       day{static_cast<unsigned>(v % 100)}};
  return v > 0 && out.ok();
}

bool IsWeekday(sys_days d) {
  weekday w{d};
  // Only weekends are excluded, so every weekday, holidays included, becomes a trading day.
  return w != Saturday && w != Sunday;
}

// How far back from the end date the calendar starts.
constexpr int kYearsOfDays = 26;

// ---------------------------------------------------------------------------------------------
// Names

const char* const kKanjiPrefix[] = {
    "日本", "東洋", "大和", "三和", "北海", "東邦", "中央", "太平", "富士", "昭和", "大同",
    "関東", "関西", "中部", "九州", "北陸", "山陽", "東亜", "日東", "日新", "大成", "三光",
    "旭", "極東", "帝国", "第一", "丸三", "東京", "大阪", "名古屋", "京都", "神戸", "横浜",
    "千代田", "明治", "大正", "日之出", "共立", "協和", "岡山", "広島", "福岡", "静岡", "高砂",
    "朝日", "常盤", "瑞穂", "桜井", "北越", "南海", "西部", "東北", "新潟", "長野", "浜松",
    "川崎", "堺", "四国", "琉球", "宮城", "丸栄", "大栄", "三栄", "日栄", "光和", "新光",
    "栄光", "平和", "誠和", "天竜", "利根", "信越", "東海", "北星", "南星", "大東", "日進",
};

const char* const kKatakana[] = {
    "サンテック", "ニッコー", "テクノ", "アルファ", "ミライ", "コスモ", "ユニオン", "ダイヤ",
    "アサヒ", "オリオン", "ネクスト", "ライフ", "エコー", "ミナト", "シグマ", "ノバ", "ベスト",
    "トーワ", "マルコ", "ヤマト", "フジ", "ホクト", "ケイヨー", "アイテック", "プラザ", "サンワ",
    "カネコ", "マルイチ", "ヤマサ", "トーヨー", "ダイト", "エヌテック", "ジェイ", "アクア",
    "ルネ", "セントラル", "パシフィック", "ミツワ", "キョーワ", "ナカノ",
};

const char* const kHalfKana[] = {
    "ｻﾝﾃｯｸ", "ﾆｯｺｰ", "ﾃｸﾉ", "ｱﾙﾌｧ", "ﾐﾗｲ", "ｺｽﾓ", "ﾕﾆｵﾝ", "ﾀﾞｲﾔ", "ｵﾘｵﾝ", "ﾈｸｽﾄ",
    "ﾗｲﾌ", "ｴｺｰ", "ﾐﾅﾄ", "ｼｸﾞﾏ", "ﾉﾊﾞ", "ﾍﾞｽﾄ", "ﾄｰﾜ", "ﾏﾙｺ", "ﾎｸﾄ", "ｹｲﾖｰ", "ｱｲﾃｯｸ",
    "ﾌﾟﾗｻﾞ", "ｼｽﾃﾑ", "ﾒﾃﾞｨｱ", "ｸﾞﾘｰﾝ", "ｴｰｽ",
};

// Business words by the thousands digit of the code, as the exchange groups its codes.
const std::vector<std::vector<const char*>> kSectorWord = {
    {},
    {"水産", "建設", "工務店", "建工", "住宅", "組", "土木", "設備", "ホーム"},
    {"食品", "製菓", "製粉", "乳業", "酒造", "製糖", "フーズ", "飲料", "ハム", "製パン"},
    {"紡績", "繊維", "製紙", "化成", "商会", "不動産", "興産", "パルプ", "毛織"},
    {"化学", "化成", "製薬", "薬品", "塗料", "ケミカル", "化工", "香料", "油脂", "ソフト"},
    {"石油", "ゴム", "硝子", "窯業", "製鋼", "鉄鋼", "金属", "電線", "鋳造", "セメント"},
    {"機械", "製作所", "電機", "電気", "精機", "工機", "電子", "重工", "電工", "計器"},
    {"自動車", "精密", "光学", "部品", "車体", "造船", "精工", "楽器", "印刷", "商事"},
    {"商事", "物産", "銀行", "証券", "興業", "地所", "不動産", "百貨店", "ストア", "信販", "リース"},
    {"運輸", "海運", "鉄道", "電力", "瓦斯", "倉庫", "通運", "航空", "放送", "観光", "通信", "サービス"},
};

// Draws the sector word first, then one of seven name shapes. The shares are 42% kanji prefix +
// word, 20% katakana + word, 10% half-width kana + word, 6% two half-width kana, 12% kanji +
// katakana, 6% kanji + word + ＨＤ, and 4% katakana + ＨＤ.
std::string DrawName(Rng& rng, int sector) {
  const std::vector<const char*>& words = kSectorWord[static_cast<size_t>(sector)];
  const char* word = words[static_cast<size_t>(rng.Uniform() * static_cast<double>(words.size()))];
  const double u = rng.Uniform();
  std::string utf8;
  if (u < 0.42) utf8 = std::string(rng.Pick(kKanjiPrefix)) + word;
  else if (u < 0.62) utf8 = std::string(rng.Pick(kKatakana)) + word;
  else if (u < 0.72) utf8 = std::string(rng.Pick(kHalfKana)) + word;
  else if (u < 0.78) utf8 = std::string(rng.Pick(kHalfKana)) + rng.Pick(kHalfKana);
  else if (u < 0.90) utf8 = std::string(rng.Pick(kKanjiPrefix)) + rng.Pick(kKatakana);
  else if (u < 0.96) utf8 = std::string(rng.Pick(kKanjiPrefix)) + word + "ＨＤ";
  else utf8 = std::string(rng.Pick(kKatakana)) + "ＨＤ";
  // The name is stored as CP932 bytes; PlanDemoDatabase's 16-byte limit applies to these bytes,
  // not to the UTF-8 text.
  return Utf8ToCp932(utf8);
}

// ---------------------------------------------------------------------------------------------
// Prices


// ---------------------------------------------------------------------------------------------
// Market and sector factors: cumulative log levels per trading day.

enum class MarketMood { Bull, Bear, Flat, Crash };

// Each vector is indexed by trading day. The sector table has rows 0..9 and row 0 stays all zeros.
struct Factors {
  std::vector<double> market;           // cumulative log level
  std::vector<MarketMood> mood;
  std::vector<double> activity;         // volume multiplier of the whole market
  std::vector<std::vector<double>> sector;  // [1..9][day]
};

// The market follows a mood chain, each mood lasting a geometric number of days. The means are
// Bull 260, Bear 160, Flat 200 and Crash 12, and the first Bull spell has mean 200. Sectors are
// separate mean-reverting walks with random drift regimes.
Factors DrawFactors(uint64_t seed, int days) {
  Factors f;
  f.market.assign(static_cast<size_t>(days), 0.0);
  f.mood.assign(static_cast<size_t>(days), MarketMood::Flat);
  f.activity.assign(static_cast<size_t>(days), 1.0);
  {
    Rng rng(seed, kStreamMarket);
    MarketMood mood = MarketMood::Bull;
    int left = rng.Geometric(200);
    double level = 0, logVol = 0;
    const double trend = 0.00012;
    for (int d = 0; d < days; ++d) {
      if (--left <= 0) {
        const double u = rng.Uniform();
        switch (mood) {
          // From Bull: Flat 45%, Bear 43%, Crash 12%. Crash is reached only from Bull.
          case MarketMood::Bull: mood = u < 0.45 ? MarketMood::Flat : u < 0.88 ? MarketMood::Bear : MarketMood::Crash; break;
          case MarketMood::Bear: mood = u < 0.5 ? MarketMood::Bull : MarketMood::Flat; break;
          case MarketMood::Flat: mood = u < 0.6 ? MarketMood::Bull : MarketMood::Bear; break;
          case MarketMood::Crash: mood = u < 0.5 ? MarketMood::Bear : MarketMood::Bull; break;
        }
        const double mean = mood == MarketMood::Bull ? 260 : mood == MarketMood::Bear ? 160
                          : mood == MarketMood::Flat ? 200 : 12;
        left = rng.Geometric(mean);
      }
      double drift = 0, vol = 0.008;
      switch (mood) {
        case MarketMood::Bull: drift = 0.0007; vol = 0.008; break;
        case MarketMood::Bear: drift = -0.0008; vol = 0.012; break;
        case MarketMood::Flat: drift = 0.0; vol = 0.007; break;
        case MarketMood::Crash: drift = -0.006; vol = 0.026; break;
      }
      // Log volatility is an AR(1) process with persistence 0.98, so calm and stormy spells
      // cluster; it also drives trading activity.
      logVol = 0.98 * logVol + 0.06 * rng.Normal();
      // Pulls the level toward the line trend * d. At d = 1000 the line is 0.12, and a level of
      // 0.27 gets a pull of -0.15 / 1500 = -0.0001 per day.
      const double pull = -(level - trend * d) / 1500.0;
      // Day 0 stays at 0. Stocks use only day-to-day differences of this level as the market's
      // return.
      if (d > 0) level += drift + pull + vol * std::exp(logVol) * rng.Normal();
      f.market[static_cast<size_t>(d)] = level;
      f.mood[static_cast<size_t>(d)] = mood;
      // Activity follows volatility and is raised by 1.2 in Bull and by 1.6 in Crash.
      f.activity[static_cast<size_t>(d)] =
          std::exp(0.8 * logVol) * (mood == MarketMood::Bull ? 1.2 : mood == MarketMood::Crash ? 1.6 : 1.0);
    }
  }
  // Ten rows so a sector number can index directly; row 0 is never filled.
  f.sector.assign(10, std::vector<double>(static_cast<size_t>(days), 0.0));
  for (int s = 1; s <= 9; ++s) {
    // Each sector has its own stream, so its path does not depend on the market draws or on other
    // sectors.
    Rng rng(seed, kStreamSector + static_cast<uint64_t>(s));
    double level = 0, drift = 0;
    int left = 0;
    for (int d = 0; d < days; ++d) {
      // left starts at 0, so day 0 picks a drift: up 35%, down 35%, flat 30%, each lasting a mean
      // of 180 days.
      if (--left <= 0) {
        const double u = rng.Uniform();
        drift = u < 0.35 ? 0.0004 : u < 0.7 ? -0.0004 : 0.0;
        left = rng.Geometric(180);
      }
      // The -level/1000 term keeps the sector level from wandering off.
      if (d > 0) level += drift - level / 1000.0 + 0.005 * rng.Normal();
      f.sector[static_cast<size_t>(s)][static_cast<size_t>(d)] = level;
    }
  }
  return f;
}

// ---------------------------------------------------------------------------------------------
// One stock's daily path.

// A made-up tick table: the demo's prices land on ticks as traded prices do.
double TickOf(double price) {
  // The tick is chosen from the unrounded price.
  if (price <= 2000) return 1;
  if (price <= 3000) return 5;
  if (price <= 30000) return 10;
  if (price <= 50000) return 50;
  if (price <= 300000) return 100;
  if (price <= 500000) return 500;
  if (price <= 3000000) return 1000;
  return 5000;
}
double RoundTick(double p) {
  const double t = TickOf(p);
  // Never below 1 yen.
  return std::max(1.0, std::round(p / t) * t);
}
double CeilTick(double p) {
  const double t = TickOf(p);
  // The -1e-9 keeps an exact multiple from stepping up a tick through float error: 2500/5 computed
  // as 500.0000000001 still ceils to 500.
  return std::max(1.0, std::ceil(p / t - 1e-9) * t);
}
double FloorTick(double p) {
  const double t = TickOf(p);
  // The +1e-9 does the same for floor, so 499.9999999999 floors to 500.
  return std::max(1.0, std::floor(p / t + 1e-9) * t);
}

// Normal lasts until a random trigger. The other phases run for a drawn length and then hand on in
// a fixed cycle.
enum class Phase { Normal, Quiet, Buildup, Accel, Top, Decline };

using DayBar = import::DailyBar;

// Bars are indexed by calendar day; days the stock did not trade keep DayBar{}.
struct StockPath {
  std::vector<DayBar> days;
  double shares = 0;  // shares outstanding before any split
};

// The stream depends on the stock code, so the path depends only on seed, plan and factors, never
// on which thread draws it or in what order. Prices are first drawn per original share in log
// space, then divided by the split basis and rounded to ticks.
StockPath DrawStockPath(uint64_t seed, const DemoStockPlan& plan, const Factors& f, int dayCount) {
  Rng rng(seed, kStreamStock + static_cast<uint64_t>(plan.code));
  StockPath path;
  path.days.assign(static_cast<size_t>(dayCount), DayBar{});

  // beta scales the market return, load scales the sector return, and sigma is the stock's own
  // daily volatility, lognormal and clipped to 0.9%..3.2%.
  const double beta = rng.Uniform(0.6, 1.4);
  const double load = rng.Uniform(0.5, 1.2);
  const double sigma = std::clamp(std::exp(std::log(0.017) + 0.3 * rng.Normal()), 0.009, 0.032);
  // Start price is lognormal around 700, clipped to 60..30000.
  const double startPrice = std::clamp(std::exp(std::log(700.0) + 0.9 * rng.Normal()), 60.0, 30000.0);
  // Trading unit by start price: 1 from 50000, 100 from 5000, otherwise 1000 with 75% chance, else
  // 100.
  const double lot = startPrice >= 50000 ? 1 : startPrice >= 5000 ? 100 : rng.Chance(0.75) ? 1000 : 100;
  const double turnover = std::exp(std::log(1.5e8) + 1.1 * rng.Normal());  // yen a day
  // Daily turnover in yen becomes shares at the start price, at least five lots. For example,
  // 1.5e8 / 700 is about 214286 shares.
  const double baseVolume = std::max(5 * lot, turnover / startPrice);
  // Shares outstanding come from a lognormal market capitalisation; they are used only as the
  // stock's weight in the index average.
  path.shares = std::exp(std::log(5e10) + 1.2 * rng.Normal()) / startPrice;
  // A percent of 100 gives 2.0, so prices halve and volumes double from the split day on.
  const double splitFactor = 1.0 + plan.splitPercent / 100.0;

  Phase phase = Phase::Normal;
  int phaseLen = 1, phaseDay = 0;
  double mu = 0;
  // Starting x at log(startPrice) makes the first close equal the start price. y sums only the
  // stock's own moves, so reversion leaves market and sector moves alone.
  double x = std::log(startPrice), y = 0;  // log value per original share, its own component
  double prevClose = startPrice;
  const std::vector<double>& sec = f.sector[static_cast<size_t>(plan.sector)];

  // Each entry resets the day count and draws a length and drift. Normal's length of 2^30 means it
  // ends only through the random trigger below.
  auto enter = [&](Phase p) {
    phase = p;
    phaseDay = 0;
    switch (p) {
      case Phase::Normal: phaseLen = 1 << 30; mu = 0; break;
      case Phase::Quiet: phaseLen = rng.Int(60, 250); mu = 0; break;
      case Phase::Buildup: phaseLen = rng.Int(55, 110); mu = rng.Uniform(0.0035, 0.006); break;
      case Phase::Accel: phaseLen = rng.Int(35, 70); mu = rng.Uniform(0.0075, 0.012); break;
      case Phase::Top: phaseLen = rng.Int(3, 10); mu = -0.002; break;
      case Phase::Decline: phaseLen = rng.Int(25, 90); mu = rng.Uniform(-0.008, -0.003); break;
    }
  };

  // Draws also run on suspended days, so the path goes on through a suspension and reappears with
  // a gap.
  for (int d = plan.firstDay; d <= plan.lastDay; ++d) {
    // Phase changes.
    if (phase == Phase::Normal) {
      const MarketMood mood = f.mood[static_cast<size_t>(d)];
      const double rally = (1.0 / 650) * (mood == MarketMood::Bull ? 2.0 : mood == MarketMood::Flat ? 1.0
                                          : mood == MarketMood::Bear ? 0.4 : 0.0);
      const double u = rng.Uniform();
      if (u < rally) enter(Phase::Buildup);
      else if (u < rally + 1.0 / 500) enter(Phase::Quiet);
      else if (u < rally + 1.0 / 500 + 1.0 / 900) enter(Phase::Decline);
    } else if (++phaseDay >= phaseLen) {
      switch (phase) {
        case Phase::Quiet: enter(rng.Chance(0.3) ? Phase::Buildup : Phase::Normal); break;
        case Phase::Buildup: enter(rng.Chance(0.75) ? Phase::Accel : Phase::Decline); break;
        case Phase::Accel: enter(Phase::Top); break;
        case Phase::Top: enter(Phase::Decline); break;
        default: enter(Phase::Normal); break;
      }
    }
    // Runs from 0 toward 1 over the phase and ramps the volume multiplier.
    const double progress = static_cast<double>(phaseDay) / phaseLen;
    double sig = sigma, volumeMult = 1.0;
    bool revert = true;
    switch (phase) {
      case Phase::Normal: break;
      case Phase::Quiet: sig = 0.45 * sigma; volumeMult = 0.5; break;
      // Run-up phases switch off reversion so the rise is kept, and cap volatility so it climbs
      // smoothly.
      case Phase::Buildup: sig = std::min(0.55 * sigma, 0.011); volumeMult = 1.2 + 0.8 * progress; revert = false; break;
      case Phase::Accel: sig = std::min(0.45 * sigma, 0.008); volumeMult = 2.0 + 2.5 * progress; revert = false; break;
      case Phase::Top: sig = 1.4 * sigma; volumeMult = 4.0; revert = false; break;
      case Phase::Decline: sig = 1.2 * sigma; volumeMult = 2.5 - 1.3 * progress; break;
    }

    // The day's move: market, sector, own.
    double r = 0;
    // The first day has no move and r stays 0.
    if (d > plan.firstDay) {
      const size_t i = static_cast<size_t>(d);
      // Reversion takes y/350 of the accumulated own move back each day.
      const double own = mu + sig * rng.Normal() - (revert ? y / 350.0 : 0.0);
      y += own;
      r = beta * (f.market[i] - f.market[i - 1]) + load * (sec[i] - sec[i - 1]) + own;
      // A stock does not fall below a few yen: lean against it.
      if (x < std::log(30.0)) r += 0.01;
      x += r;
    }
    const double close = std::exp(x);
    const double spread = 0.45 * (sig + 0.006);
    // Opens from the previous close with a quarter of the day's move plus noise; on the first day
    // it opens near the close.
    const double open = d > plan.firstDay ? prevClose * std::exp(0.25 * r + 0.3 * spread * rng.Normal())
                                          : close * std::exp(0.3 * spread * rng.Normal());
    // High and low extend beyond the open/close range by half-normal multiples of the spread.
    const double high = std::max(open, close) * std::exp(std::fabs(rng.Normal()) * spread);
    const double low = std::min(open, close) * std::exp(-std::fabs(rng.Normal()) * spread);
    const double volumeNoise = std::exp(0.35 * rng.Normal());
    // Set before the suspension test, so the first day after a suspension opens near an unreported
    // close.
    prevClose = close;

    const bool suspended = d >= plan.suspendFirst && d <= plan.suspendLast;
    // All of the day's draws are already made, so later days come out the same as if the stock had
    // not been suspended.
    if (suspended) continue;

    // As traded: per share after the splits so far, on the exchange's ticks.
    const double basis = plan.splitDay >= 0 && d >= plan.splitDay ? splitFactor : 1.0;
    DayBar& b = path.days[static_cast<size_t>(d)];
    b.traded = true;
    b.close = RoundTick(close / basis);
    b.open = RoundTick(open / basis);
    // Outward rounding, then a clamp, keeps high ≥ open, close and low ≤ open, close after
    // rounding.
    b.high = std::max({CeilTick(high / basis), b.open, b.close});
    b.low = std::min({FloorTick(low / basis), b.open, b.close});
    // Bigger moves trade more: |r| = 0.05 multiplies volume by 1.9. The basis turns volume into
    // post-split shares.
    double v = baseVolume * volumeMult * f.activity[static_cast<size_t>(d)] * volumeNoise *
               (1.0 + 18.0 * std::fabs(r)) * basis;
    // Whole lots, at least one lot.
    b.volume = std::max(lot, std::round(v / lot) * lot);
  }
  return path;
}

// ---------------------------------------------------------------------------------------------
// ---------------------------------------------------------------------------------------------
// The index average: chained, capitalisation-weighted, over the stocks that traded on a day and
// the day before.

struct IndexSums {
  // Per-day sums over all stocks: today's weighted open, high, low and close; the same stocks'
  // weighted previous close; and total volume.
  std::vector<double> open, high, low, close, prevClose, volume;
  explicit IndexSums(int days)
      : open(static_cast<size_t>(days)), high(static_cast<size_t>(days)), low(static_cast<size_t>(days)),
        close(static_cast<size_t>(days)), prevClose(static_cast<size_t>(days)), volume(static_cast<size_t>(days)) {}

  // Volume counts every traded day, but prices count only when the stock also traded the day
  // before. Today's and yesterday's capitalisation then cover the same stocks, so listings,
  // delistings and suspensions cause no jump.
  void Add(const StockPath& path, const DemoStockPlan& plan) {
    const double splitFactor = 1.0 + plan.splitPercent / 100.0;
    auto basisOf = [&](int d) { return plan.splitDay >= 0 && d >= plan.splitDay ? splitFactor : 1.0; };
    for (int d = plan.firstDay; d <= plan.lastDay; ++d) {
      const size_t i = static_cast<size_t>(d);
      const DayBar& b = path.days[i];
      if (!b.traded) continue;
      volume[i] += b.volume;
      if (d == 0 || !path.days[i - 1].traded) continue;
      // shares × basis turns the as-traded price back into capitalisation. With a 100% split,
      // yesterday gives 1000 × S and today 500 × 2S, the same value.
      const double w = path.shares * basisOf(d);
      open[i] += w * b.open;
      high[i] += w * b.high;
      low[i] += w * b.low;
      close[i] += w * b.close;
      // Yesterday's basis, so on the split day itself the ratio shows no jump.
      prevClose[i] += path.shares * basisOf(d - 1) * path.days[i - 1].close;
    }
  }

  // All vectors have the same length, since every IndexSums here is built with dayCount.
  void Merge(const IndexSums& o) {
    for (size_t i = 0; i < open.size(); ++i) {
      open[i] += o.open[i];
      high[i] += o.high[i];
      low[i] += o.low[i];
      close[i] += o.close[i];
      prevClose[i] += o.prevClose[i];
      volume[i] += o.volume[i];
    }
  }

  // A chained index from 10000: each day multiplies the level by the ratio of today's to
  // yesterday's capitalisation. Days with no contributing stock stay flat at the level.
  StockPath Path(int days) const {
    StockPath p;
    p.days.assign(static_cast<size_t>(days), DayBar{});
    double level = 10000.0;
    auto cents = [](double v) { return std::round(v * 100.0) / 100.0; };
    for (int d = 0; d < days; ++d) {
      const size_t i = static_cast<size_t>(d);
      DayBar& b = p.days[i];
      b.traded = true;
      double o = level, h = level, l = level, c = level;
      if (prevClose[i] > 0) {
        o = level * open[i] / prevClose[i];
        c = level * close[i] / prevClose[i];
        // The sum of the stocks' highs overstates the average's own high; take half the excess.
        const double top = std::max(o, c), bottom = std::min(o, c);
        // The high lands halfway between the open/close top and the weighted sum of highs; the low
        // is placed the same way.
        h = top + 0.5 * (level * high[i] / prevClose[i] - top);
        l = bottom - 0.5 * (bottom - level * low[i] / prevClose[i]);
      }
      b.open = cents(o);
      b.close = cents(c);
      b.high = std::max({cents(h), b.open, b.close});
      b.low = std::min({cents(l), b.open, b.close});
      // The sum of share volumes in thousands, at least 1.
      b.volume = std::max(1.0, std::round(volume[i] / 1000.0));  // thousands of shares
      // The unrounded close carries forward, so cent rounding does not build up.
      level = c;
    }
    return p;
  }
};

// Daily prices as a trader's export holds them: the traded days only, numbers exactly as held.
std::string DailyCsv(const DemoPlan& plan, const StockPath& path) {
  // Lines end in CRLF. Shortest fixed to_chars prints whole prices without decimals: 601 becomes
  // "601" and 10023.45 stays "10023.45".
  std::string text = "Date,Open,High,Low,Close,Volume\r\n";
  char buf[64];
  auto number = [&](double v) {
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    text.append(buf, r.ptr);
  };
  for (size_t d = 0; d < path.days.size(); ++d) {
    const DayBar& b = path.days[d];
    if (!b.traded) continue;
    // The YYYYMMDD date of trading day d.
    const int32_t date = plan.calendar.days[d];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d,", date / 10000, date / 100 % 100, date % 100);
    text += buf;
    for (double v : {b.open, b.high, b.low, b.close}) {
      number(v);
      text += ',';
    }
    number(b.volume);
    text += "\r\n";
  }
  return text;
}

// The stream is checked after close so a failed flush also raises an error.
void WriteTextFile(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  out.close();
  if (!out) throw DemoError("cannot write " + file.string());
}

// A stock has at most one split; the average passes none.
void WriteAllPeriods(const import::DatabaseWriter& w, const DemoPlan& plan, const StockPath& path,
                     const DemoStockPlan& sp) {
  std::vector<import::SplitDay> splits;
  if (sp.splitDay >= 0) splits.push_back({sp.splitDay, sp.splitPercent});
  w.WriteAllPeriods(plan.calendar, sp.code, path.days, splits);
}

// Codes are drawn from kMaxStocks slots, so the count cannot exceed it.
void CheckOptions(const DemoOptions& o) {
  if (o.stocks < 1 || o.stocks > kMaxStocks)
    throw DemoError("the number of stocks must be from 1 to " + std::to_string(kMaxStocks));
  year_month_day end;
  if (!ValidDate(o.endYyyymmdd, end) || o.endYyyymmdd < 19970101 || o.endYyyymmdd > 20691231)
    throw DemoError("the end date must be a valid date from 1997-01-01 to 2069-12-31");
}

}  // namespace

// The last Friday strictly before today, in local time; on a Friday this gives the Friday a week
// earlier.
int32_t DefaultEndDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  sys_days d = sys_days{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                        day{static_cast<unsigned>(local.tm_mday)}};
  do d -= days{1};
  while (weekday{d} != Friday);
  return ToInt(year_month_day{d});
}

// An end date of 0 means DefaultEndDate. Special cases are handed out from one shuffled order, so
// a stock gets at most one.
DemoPlan PlanDemoDatabase(const DemoOptions& given) {
  DemoOptions o = given;
  if (o.endYyyymmdd == 0) o.endYyyymmdd = DefaultEndDate();
  CheckOptions(o);
  DemoPlan plan;

  // Trading days: weekdays from the first of the month 26 years back to the end date.
  year_month_day endYmd;
  ValidDate(o.endYyyymmdd, endYmd);
  const sys_days end{endYmd};
  // The first of the end's month, 26 years earlier: an end of 2024-03-08 starts at 1998-03-01.
  const sys_days start{year_month_day{endYmd.year() - years{kYearsOfDays}, endYmd.month(), day{1}}};
  std::vector<sys_days> tradingDays;
  for (sys_days d = start; d <= end; d += days{1})
    if (IsWeekday(d)) tradingDays.push_back(d);
  std::vector<int32_t> dayList;
  for (sys_days d : tradingDays) dayList.push_back(ToInt(year_month_day{d}));
  // bars[0] and bars[1] hold the daily and weekly slots as first/last day indexes; the special
  // cases below place their days through them.
  plan.calendar = import::BuildCalendar(std::move(dayList));
  const int dayCount = static_cast<int>(plan.calendar.days.size());
  const std::vector<import::BarRange>& daySlots = plan.calendar.bars[0];
  const std::vector<import::BarRange>& weekSlots = plan.calendar.bars[1];

  // The plan has its own stream, so changes to price drawing leave codes, names and special cases
  // unchanged.
  Rng rng(o.seed, kStreamPlan);

  // Codes: a random choice from the whole range, ascending.
  std::vector<int> pool(kMaxStocks);
  for (int i = 0; i < kMaxStocks; ++i) pool[static_cast<size_t>(i)] = kFirstStockCode + i;
  // A partial Fisher–Yates shuffle over the first o.stocks positions gives distinct codes.
  for (int i = 0; i < o.stocks; ++i) {
    const int j = rng.Int(i, kMaxStocks - 1);
    std::swap(pool[static_cast<size_t>(i)], pool[static_cast<size_t>(j)]);
  }
  std::vector<int> codes(pool.begin(), pool.begin() + o.stocks);
  std::sort(codes.begin(), codes.end());

  std::set<std::string> usedNames;
  for (int code : codes) {
    DemoStockPlan s;
    s.code = code;
    // The thousands digit: 7203 is sector 7.
    s.sector = code / 1000;
    // Up to eight redraws when a name is over 16 bytes or already used. The ninth draw is taken as
    // it comes, cut to 16 bytes, so a repeat is possible then.
    for (int attempt = 0;; ++attempt) {
      std::string name = DrawName(rng, s.sector);
      if (attempt < 8 && (name.size() > 16 || usedNames.count(name))) continue;
      s.name = CutCp932(name, 16);
      usedNames.insert(s.name);
      break;
    }
    s.lastDay = dayCount - 1;
    // About a third came to the market after the data begins.
    if (rng.Chance(0.3)) s.firstDay = rng.Int(1, dayCount - 60);
    plan.stocks.push_back(std::move(s));
  }

  // The special cases go to distinct stocks. Each kind has at least one member so that even a
  // small database shows them all; the first of some kinds lands in the daily window.
  std::vector<size_t> order(plan.stocks.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[static_cast<size_t>(rng.Int(0, static_cast<int>(i) - 1))]);
  size_t next = 0;
  auto take = [&]() -> DemoStockPlan* { return next < order.size() ? &plan.stocks[order[next++]] : nullptr; };
  const int n = o.stocks;
  // The first or last trading day of weekly slot `slot`.
  auto weekDay = [&](int slot, bool last) {
    const import::BarRange& r = weekSlots[static_cast<size_t>(slot)];
    return last ? r.last : r.first;
  };

  // Late listings inside the weekly and the daily window.
  if (DemoStockPlan* s = take()) s->firstDay = daySlots[static_cast<size_t>(rng.Int(100, 200))].first;
  // At least one; 300 stocks give 6.
  const int lateInWeeks = std::max(1, n / 50);
  for (int k = 0; k < lateInWeeks; ++k)
    if (DemoStockPlan* s = take()) s->firstDay = weekDay(rng.Int(60, 260), false) + rng.Int(0, 4);

  // Delistings.
  const int delisted = std::max(1, n * 3 / 200);
  for (int k = 0; k < delisted; ++k) {
    DemoStockPlan* s = take();
    if (!s) break;
    s->lastDay = k == 0 ? daySlots[static_cast<size_t>(rng.Int(80, 260))].last
                        : weekDay(rng.Int(80, 290), false) + rng.Int(0, 4);
    // Keeps at least 400 days of history before a delisting, otherwise the stock lists from day 0.
    if (s->firstDay > s->lastDay - 400) s->firstDay = 0;
  }

  // Splits: ratios in percent as they are recorded, first trading day after the split.
  static const int16_t kRatios[] = {10, 20, 50, 100, 100, 100, 200, 400, 900};
  // At least two, so the daily-window split and one more always exist when there are enough
  // stocks.
  const int splits = std::max(2, n / 25);
  for (int k = 0; k < splits; ++k) {
    DemoStockPlan* s = take();
    if (!s) break;
    s->splitPercent = rng.Pick(kRatios);
    if (k == 0) s->splitDay = daySlots[static_cast<size_t>(rng.Int(60, 260))].first;
    else if (rng.Chance(0.8)) s->splitDay = weekDay(rng.Int(30, 290), false) + rng.Int(0, 4);
    else s->splitDay = rng.Int(dayCount / 10, weekSlots.front().first);
    // Keeps at least 200 days of history before the split.
    if (s->firstDay > s->splitDay - 200) s->firstDay = 0;
  }

  // Suspensions of one to three whole weeks inside the weekly window.
  const int suspended = std::max(1, n / 50);
  for (int k = 0; k < suspended; ++k) {
    DemoStockPlan* s = take();
    if (!s) break;
    const int w = rng.Int(70, 285);
    const int len = rng.Int(1, 3);
    s->suspendFirst = weekDay(w, false);
    // The end slot is clamped to kSlots - 2.
    s->suspendLast = weekDay(std::min(w + len - 1, kSlots - 2), true);
    // Keeps at least 300 days of history before the suspension.
    if (s->firstDay > s->suspendFirst - 300) s->firstDay = 0;
  }
  return plan;
}

// Validates everything first, then creates the folder and marker, builds into data.partial, swaps
// it in as data, and writes the driver file and pictures last.
void WriteDemoDatabase(const fs::path& dirGiven, const DemoOptions& options, const fs::path& assetsDir,
                       const fs::path& csvDir, const DemoProgress& progress) {
  const DemoPlan plan = PlanDemoDatabase(options);
  const uint64_t seed = options.seed;
  const int dayCount = static_cast<int>(plan.calendar.days.size());

  // Everything that can be checked is checked before the folder is touched.
  auto picture = [&](int k) { return assetsDir / ("zorvik" + std::to_string(k) + ".gif"); };
  // Missing pictures fail before any folder is created.
  if (!assetsDir.empty())
    for (int k = 1; k <= 4; ++k)
      if (!fs::is_regular_file(picture(k))) throw DemoError("advisor picture " + picture(k).string() + " not found");

  std::error_code ec;
  const fs::path dir = fs::absolute(dirGiven, ec).lexically_normal();
  if (ec) throw DemoError(dirGiven.string() + ": " + ec.message());
  // The data root is a plain prefix: it ends with the separator.
  const std::string root = DriverLine((dir / "data").string() + "/");
  if (root.empty())
    throw DemoError("\"driver\" cannot name the folder " + QuotedExcerpt((dir / "data").string(), 200) +
                    ": give a folder name in UTF-8 without control characters, and without a quote where it holds a comma");
  try {
    if (fs::exists(dir)) {
      if (!fs::is_directory(dir)) throw DemoError(dir.string() + " exists and is not a folder");
      // Only a new folder, an empty one, or one carrying the mkdemo marker is written into.
      if (!fs::is_empty(dir) && !fs::exists(dir / kDemoMarker))
        throw DemoError(dir.string() + " is not empty and was not made by mkdemo; give a new or empty folder");
    }
    fs::create_directories(dir);
    std::ofstream(dir / kDemoMarker, std::ios::binary) << "demo database made by quelbo-cli mkdemo\r\n";

    // Build the database beside the old one and swap it in at the end.
    const fs::path partial = dir / "data.partial";
    // Clears leftovers of an earlier failed run.
    fs::remove_all(partial);
    fs::create_directories(partial);
    import::DatabaseWriter w(partial.string() + "/");
    if (!csvDir.empty()) fs::create_directories(csvDir);

    const Factors factors = DrawFactors(seed, dayCount);
    w.MakeBarFolders(kIndexAverageCode);
    for (const DemoStockPlan& sp : plan.stocks) w.MakeBarFolders(sp.code);

    // Stocks are drawn in fixed chunks, each summing its own share of the index average, and the
    // chunks are added in order: the same bytes whatever the number of threads.
    constexpr size_t kChunks = 16;
    // Each chunk's sums are written by only one thread: the one that claimed that chunk.
    std::vector<IndexSums> chunkSums(kChunks, IndexSums(dayCount));
    std::atomic<size_t> nextChunk{0};
    std::atomic<int> stocksDone{0};
    const int steps = static_cast<int>(plan.stocks.size()) + 1;
    std::mutex failureLock;
    std::exception_ptr failure;
    auto work = [&] {
      // Chunks are claimed through the atomic counter. Chunk c covers stocks n*c/16 up to
      // n*(c+1)/16; for n = 100, chunk 0 is 0..5 and chunk 1 is 6..11.
      for (size_t c; (c = nextChunk++) < kChunks;) {
        try {
          const size_t n = plan.stocks.size();
          for (size_t i = n * c / kChunks; i < n * (c + 1) / kChunks; ++i) {
            const DemoStockPlan& sp = plan.stocks[i];
            const StockPath path = DrawStockPath(seed, sp, factors, dayCount);
            chunkSums[c].Add(path, sp);
            WriteAllPeriods(w, plan, path, sp);
            if (!csvDir.empty()) WriteTextFile(csvDir / (std::to_string(sp.code) + ".csv"), DailyCsv(plan, path));
            // Called from worker threads, possibly at the same time; the count rises after a
            // stock's files are written.
            if (progress) progress(++stocksDone, steps);
          }
        } catch (...) {
          std::lock_guard<std::mutex> hold(failureLock);
          if (!failure) failure = std::current_exception();
          return;
        }
      }
    };
    // hardware_concurrency may return 0; the clamp makes that 1 and caps the count at 4.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    // The calling thread also works, so one thread starts none.
    work();
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
    IndexSums sums(dayCount);
    // Merged in chunk order, so the float sums are the same bytes whatever the thread count.
    for (const IndexSums& p : chunkSums) sums.Merge(p);
    DemoStockPlan average;
    average.code = kIndexAverageCode;
    average.lastDay = dayCount - 1;
    const StockPath averagePath = sums.Path(dayCount);
    WriteAllPeriods(w, plan, averagePath, average);

    // The average comes first in both lists.
    std::vector<std::pair<int, std::string>> names = {{kIndexAverageCode, Utf8ToCp932(kIndexAverageName)}};
    std::vector<int> codes = {kIndexAverageCode};
    for (const DemoStockPlan& sp : plan.stocks) {
      names.emplace_back(sp.code, sp.name);
      codes.push_back(sp.code);
    }
    const std::vector<std::string> index = import::IndexFileContents(names);
    // IndexFileContents' parts are written as index0 to index9.
    for (int k = 0; k < 10; ++k) w.WriteText("index" + std::to_string(k), index[static_cast<size_t>(k)]);
    // Calendars for slot kinds 0, 1 and 2: day, week and month.
    w.WriteText("date.day", import::CalendarText(plan.calendar, 0));
    w.WriteText("date.wek", import::CalendarText(plan.calendar, 1));
    w.WriteText("date.mon", import::CalendarText(plan.calendar, 2));
    w.WriteText("KARAURI.TBL", import::CodeListText(codes));
    if (!csvDir.empty()) {
      WriteTextFile(csvDir / "1004.csv", DailyCsv(plan, averagePath));
      std::string namesCsv = "Code,Name\r\n", splitsCsv = "Code,Date,Ratio\r\n";
      // names.csv is converted back to UTF-8.
      for (const auto& [code, name] : names) namesCsv += std::to_string(code) + "," + Cp932ToUtf8(name) + "\r\n";
      for (const DemoStockPlan& sp : plan.stocks) {
        if (sp.splitDay < 0) continue;
        const int32_t date = plan.calendar.days[static_cast<size_t>(sp.splitDay)];
        char line[64];
        // The ratio is written as 1:(1 + percent/100): 100 gives "1:2" and 10 gives "1:1.1".
        std::snprintf(line, sizeof line, "%d,%04d-%02d-%02d,1:", sp.code, date / 10000, date / 100 % 100, date % 100);
        char ratio[32];
        const auto r = std::to_chars(ratio, ratio + sizeof ratio, 1.0 + sp.splitPercent / 100.0, std::chars_format::fixed);
        splitsCsv += std::string(line) + std::string(ratio, r.ptr) + "\r\n";
      }
      WriteTextFile(csvDir / "names.csv", namesCsv);
      WriteTextFile(csvDir / "splits.csv", splitsCsv);
    }

    // The old data is removed only after the new one is complete.
    fs::remove_all(dir / "data");
    fs::rename(partial, dir / "data");

    try {
      // Written after the rename, since it names the final data folder.
      WriteDriverFile(dir, dir / "data");
    } catch (const DataError& e) {
      throw DemoError(e.what());
    }

    if (!assetsDir.empty())
      for (int k = 1; k <= 4; ++k)
        fs::copy_file(picture(k), dir / picture(k).filename(), fs::copy_options::overwrite_existing);
    if (progress) progress(steps, steps);
  } catch (const fs::filesystem_error& e) {
    throw DemoError(e.what());
  } catch (const import::WriteError& e) {
    throw DemoError(e.what());
  }
}

}  // namespace quelbo::demo
