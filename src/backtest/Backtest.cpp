#include "backtest/Backtest.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "backtest/Parallel.h"
#include "data/DatabaseLock.h"
#include "data/DataStore.h"
#include "data/SplitAdjust.h"
#include "indicators/ArithmeticFault.h"
#include "indicators/BandChain.h"
#include "indicators/CompositeOsc.h"
#include "results/ResultFile.h"
#include "results/ResultList.h"
#include "screening/Conditions.h"
#include "screening/MarketJudgment.h"
#include "screening/RunScreening.h"

namespace quelbo {

namespace {

constexpr int kMinHistory = 50;
constexpr int kBandBars = 13;

// What the result list reads of a stock: its own bars, LastBar 0 when it has none.
struct ListBars {
  Series rawHigh{}, rawLow{};
  SlotArray<int16_t> split{};
  int lastBar = 0;
};

struct Stock {
  float code = 0;
  std::string name;
  float firstBar = 301;
  bool extreme = false;
  // Search 1's smoothed band deviation does not depend on what earlier stocks left, and it writes
  // exactly slots bandFirst..bandLast.
  bool regular = false;
  int bandFirst = 0, bandLast = 0;
  float priceBeforeBand = 0;  // largest |High|, |Low| of slots 13..bandFirst-1
  Series rawClose{}, bandAvg{};
  ListBars list;  // the raw highs and lows are also those search 1's peak test reads
  bool hasOwnBars = false;
};

using MonthRises = std::bitset<kSlots + 1>;  // the month closed at or above its open (0 and 0 too)

bool MonthsRoseBefore(const MonthRises& rose, int M) {
  if (M < 5) return false;
  for (int m = M - 4; m <= M - 1; ++m)
    if (!rose[static_cast<size_t>(m)]) return false;
  return true;
}

// What a week decides about a stock, before the order of the stocks matters.
enum WeekBit {
  kTested,        // not skipped by the run
  kPlainly,       // tested, and search 1 must run plainly (band chain not regular)
  kPasses1,       // passes search 1 on its own band average
  kPasses1Carry,  // passes search 1 if the band average the stocks before it left turned down
  kPasses2,
  kPasses3,
  kWeekBits
};
using WeekBits = std::array<std::bitset<kSlots + 1>, kWeekBits>;

bool Covers(const Stock& s, int slot) { return slot >= s.bandFirst && slot <= s.bandLast; }

// Stocks as bits, one set per week and kind of decision, in the order of the code list.
class StockBits {
 public:
  void resize(size_t stocks) { words_ = (stocks + 63) / 64; bits_.assign(static_cast<size_t>(kSlots + 1) * kWeekBits * words_, 0); }
  void set(int slot, WeekBit bit, size_t stock) {
    bits_[index(slot, bit) + stock / 64] |= uint64_t{1} << (stock % 64);
  }
  bool test(int slot, WeekBit bit, size_t stock) const {
    return (bits_[index(slot, bit) + stock / 64] >> (stock % 64)) & 1;
  }
  bool any(int slot, WeekBit bit) const {
    for (size_t w = 0; w < words_; ++w)
      if (bits_[index(slot, bit) + w] != 0) return true;
    return false;
  }
  // f(stock) for every stock with either bit set, in order.
  template <class F>
  void forEach(int slot, WeekBit a, WeekBit b, F&& f) const {
    for (size_t w = 0; w < words_; ++w) {
      uint64_t word = bits_[index(slot, a) + w] | bits_[index(slot, b) + w];
      while (word != 0) {
        const int k = __builtin_ctzll(word);
        f(w * 64 + static_cast<size_t>(k));
        word &= word - 1;
      }
    }
  }

 private:
  size_t index(int slot, WeekBit bit) const {
    return (static_cast<size_t>(slot) * kWeekBits + static_cast<size_t>(bit)) * words_;
  }
  size_t words_ = 0;
  std::vector<uint64_t> bits_;
};

int OwnLastBar(const BarRecords& r) {
  for (int i = kSlots; i >= 1; --i) {
    float open, high;
    std::memcpy(&open, r.data() + (i - 1) * kBarRecordBytes, 4);
    std::memcpy(&high, r.data() + (i - 1) * kBarRecordBytes + 4, 4);
    if (open != 0 && high != 0) return i;
  }
  return 0;
}

// The band chain on fresh arrays, and whether search 1's carried arrays can change its result.
void FillBand(Stock& s, const BarSet& b, Series& vwma) {
  Series dev{};
  vwma = Series{};
  const bool clean = RunStep([&] { CalcVwma(kBandBars, vwma, b); }) &&
                     RunStep([&] { CalcBandDeviation(kBandBars, vwma, dev, b); }) &&
                     RunStep([&] { SmoothSeries(kBandBars, dev, s.bandAvg, 2, 12, b); });
  s.bandFirst = kBandBars + SlotOf(b.FirstBar) - 1;
  s.bandLast = SlotOf(b.LastBar);
  s.regular = clean && s.bandFirst <= s.bandLast && s.bandFirst >= kBandBars;
  // A slot the average skips or leaves at 0 gets no deviation, and the smoothing would read what
  // an earlier stock left there.
  for (int i = s.bandFirst; s.regular && i <= s.bandLast; ++i)
    if (vwma[i] == 0) s.regular = false;
  // Slots before the first full window are scored against the average an earlier stock left;
  // only a fault there could reach the smoothing. Measured here, bounded once all are loaded.
  float largest = 0;
  for (int i = kBandBars; s.regular && i < s.bandFirst; ++i) {
    const float hi = std::fabs(b.High[i]), lo = std::fabs(b.Low[i]);
    if (!std::isfinite(hi) || !std::isfinite(lo)) s.regular = false;
    largest = std::max({largest, hi, lo});
  }
  s.priceBeforeBand = largest;
}

}  // namespace

struct Backtest::Data {
  SharedState market;  // as a screening run starts from it
  std::vector<Stock> stocks;  // the codes a run loads, in the order of the code list
  std::unordered_map<float, int> byCode;  // whole-number code -> a stock with those bars
  StockBits bits;
  SlotArray<int32_t> weekDates{};
  LaterLowTexts weekTexts;
  SlotArray<int16_t> searchMonth{};
  SlotArray<int8_t> judgment{};
  int lastWeek = 0;
};

Backtest::Backtest(std::unique_ptr<Data> data) : d_(std::move(data)) {}
Backtest::Backtest(Backtest&&) noexcept = default;
Backtest& Backtest::operator=(Backtest&&) noexcept = default;
Backtest::~Backtest() = default;

int Backtest::lastWeek() const { return d_->lastWeek; }
int32_t Backtest::weekDate(int slot) const { return d_->weekDates[static_cast<size_t>(slot)]; }
int Backtest::judgmentRow(int slot) const { return d_->judgment[static_cast<size_t>(slot)]; }
int Backtest::stockCount() const { return static_cast<int>(d_->stocks.size()); }

Backtest Backtest::Load(const SharedState& market, BacktestProgress* progress, int threads) {
  auto d = std::make_unique<Data>();
  d->market = market;
  SharedState& m = d->market;
  const std::string& root = m.DataRoot;
  // Every stock from one database, however long the load.
  const DatabaseReadLock hold(root);
  m.Bars.PeriodKind = kWeekly;
  LoadCalendar(root, m.Bars);
  d->weekDates = m.Bars.BarDate;
  d->weekTexts = LaterLowTexts(d->weekDates);
  for (int i = kSlots; i >= 1; --i) {
    if (m.Bars.RawDate[i] != 0) {
      d->lastWeek = i;
      break;
    }
  }
  // The month and the judgment of every week a run can start at.
  {
    SharedState probe = m;
    for (int S = kFirstSearchWeek; S <= kSlots; ++S) {
      probe.SearchBar = static_cast<float>(S);
      FindSearchMonth(probe);
      d->searchMonth[S] = probe.SearchMonth;
      d->judgment[S] = static_cast<int8_t>(JudgmentRowNumber(m.MarketOsc, m.MarketBandAvg, probe.SearchBar));
    }
  }

  const std::vector<float> codes = ReadCodeList(root + "KARAURI.TBL");
  const int n = static_cast<int>(codes.size());
  const int total = 2 * n;
  std::mutex progressLock;
  std::atomic<int> done{0};
  auto step = [&] {
    const int k = ++done;
    if (progress && (k % 64 == 0 || k == total)) {
      std::lock_guard<std::mutex> lock(progressLock);
      progress->Loaded(k, total);
    }
  };

  // Names, weekly records and monthly rises: independent per code.
  struct Raw {
    bool loaded = false;
    std::string name;
    BarRecords weekly;
    int ownLastBar = 0;
    MonthRises monthRose;
  };
  std::vector<Raw> raws(static_cast<size_t>(n));
  ParallelFor(n, threads, [&](int i) {
    Raw& r = raws[static_cast<size_t>(i)];
    const float code = codes[static_cast<size_t>(i)];
    r.loaded = IsStockCode(code) && LookupStockName(root, code, r.name);
    if (r.loaded) {
      ReadBarRecords(root, code, kWeekly, r.weekly);
      r.ownLastBar = OwnLastBar(r.weekly);
      BarRecords monthly;
      ReadBarRecords(root, code, kMonthly, monthly);
      for (int k = 1; k <= kSlots; ++k) {
        float open, close;
        std::memcpy(&open, monthly.data() + (k - 1) * kBarRecordBytes, 4);
        std::memcpy(&close, monthly.data() + (k - 1) * kBarRecordBytes + 12, 4);
        r.monthRose[static_cast<size_t>(k)] = !(open > close);
      }
    }
    step();
  });

  // A stock without bars keeps the LastBar of the stock loaded before it; the first one that of
  // the index average.
  std::vector<int> order;
  std::vector<float> presetLastBar;
  float lastBar = m.Bars.LastBar;
  for (int i = 0; i < n; ++i) {
    const Raw& r = raws[static_cast<size_t>(i)];
    if (!r.loaded) continue;
    order.push_back(i);
    presetLastBar.push_back(lastBar);
    if (r.ownLastBar > 0) lastBar = static_cast<float>(r.ownLastBar);
  }

  const int count = static_cast<int>(order.size());
  d->stocks.resize(static_cast<size_t>(count));
  std::vector<std::pair<float, float>> vwmaRange(static_cast<size_t>(count), {0.0f, 0.0f});
  std::vector<WeekBits> weekBits(static_cast<size_t>(count));
  ParallelFor(count, threads, [&](int k) {
    Raw& r = raws[static_cast<size_t>(order[static_cast<size_t>(k)])];
    Stock& s = d->stocks[static_cast<size_t>(k)];
    BarSet b;
    b.CurrentCode = codes[static_cast<size_t>(order[static_cast<size_t>(k)])];
    b.PeriodKind = kWeekly;
    b.LastBar = presetLastBar[static_cast<size_t>(k)];
    DecodeBars(r.weekly, b);
    AdjustSplits(b);
    s.code = b.CurrentCode;
    s.name = std::move(r.name);
    s.firstBar = b.FirstBar;
    s.extreme = IsExtremeRange(b);
    s.rawClose = b.RawClose;
    s.hasOwnBars = r.ownLastBar > 0;
    s.list.rawHigh = b.RawHigh;
    s.list.rawLow = b.RawLow;
    s.list.split = b.SplitRatio;
    s.list.lastBar = r.ownLastBar;
    Series osc{}, smooth{};
    CalcCompositeOsc(osc, smooth, static_cast<float>(kSlots), b);
    Series vwma;
    FillBand(s, b, vwma);
    if (s.regular) {
      float lo = INFINITY, hi = 0;
      for (int i = s.bandFirst; i <= s.bandLast; ++i) {
        lo = std::min(lo, std::fabs(vwma[i]));
        hi = std::max(hi, std::fabs(vwma[i]));
      }
      vwmaRange[static_cast<size_t>(k)] = {lo, hi};
    }
    WeekBits& bits = weekBits[static_cast<size_t>(k)];
    for (int S = kFirstSearchWeek; S <= kSlots; ++S) {
      if (s.rawClose[S] <= 0 || static_cast<float>(S) - s.firstBar <= kMinHistory || s.extreme) continue;
      const size_t w = static_cast<size_t>(S);
      bits[kTested][w] = true;
      const bool months = MonthsRoseBefore(r.monthRose, d->searchMonth[w]);
      bits[kPasses2][w] = months && ShortSearch2GaugeHolds(osc, S);
      bits[kPasses3][w] = months && HighZoneGaugeHolds(osc, S);
      const bool rest1 = months && ShortSearch1GaugeHolds(osc, S) && TenWeekPeak(s.list.rawHigh, S) != S;
      if (!s.regular) {
        bits[kPlainly][w] = true;
      } else if (Covers(s, S - 1) && Covers(s, S)) {
        bits[kPasses1][w] = rest1 && BandTurnedDown(s.bandAvg, S);
      } else {
        bits[kPasses1Carry][w] = rest1;
      }
    }
    r.weekly = BarRecords{};
    step();
  });

  // The deviation before a stock's first full window divides its prices by averages that earlier
  // stocks left: bounded by the smallest and largest average any stock writes, it cannot overflow
  // unless the prices are absurd, and then the weeks concerned are screened plainly.
  double smallest = INFINITY, largest = 0;
  for (size_t k = 0; k < vwmaRange.size(); ++k) {
    if (!d->stocks[k].regular) continue;
    smallest = std::min<double>(smallest, vwmaRange[k].first);
    largest = std::max<double>(largest, vwmaRange[k].second);
  }
  d->bits.resize(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    Stock& s = d->stocks[static_cast<size_t>(k)];
    WeekBits& bits = weekBits[static_cast<size_t>(k)];
    if (s.regular && s.bandFirst > kBandBars &&
        !((static_cast<double>(s.priceBeforeBand) + largest) * 2 / smallest * 100 < 1e37)) {
      s.regular = false;
      bits[kPlainly] |= bits[kTested];
      bits[kPasses1].reset();
      bits[kPasses1Carry].reset();
    }
    for (int S = kFirstSearchWeek; S <= kSlots; ++S)
      for (int bit = 0; bit < kWeekBits; ++bit)
        if (bits[static_cast<size_t>(bit)][static_cast<size_t>(S)])
          d->bits.set(S, static_cast<WeekBit>(bit), static_cast<size_t>(k));
  }
  for (int k = 0; k < count; ++k) {
    const Stock& s = d->stocks[static_cast<size_t>(k)];
    if (s.hasOwnBars && s.code == std::nearbyint(s.code)) d->byCode.emplace(s.code, k);
  }
  return Backtest(std::move(d));
}

std::vector<PassingStock> Backtest::screenPlainly(ScreeningKind kind, int slot) const {
  SharedState state = d_->market;
  state.SearchBar = static_cast<float>(slot);
  state.CursorOffset = static_cast<float>(slot - 50);
  return ScreenStocks(state, kind, ConditionOf(kind)).stocks;
}

namespace {

// Empty when a stock of the week must be screened plainly.
std::optional<std::vector<PassingStock>> ScreenFast(const std::vector<Stock>& stocks, const StockBits& bits,
                                                    ScreeningKind kind, int S) {
  std::vector<PassingStock> passed;
  auto pass = [&](size_t k) {
    const Stock& s = stocks[k];
    passed.push_back(PassingStock{static_cast<int16_t>(std::nearbyint(s.code)), s.name, s.rawClose[S]});
  };
  switch (kind) {
    case ScreeningKind::ShortSearch1: {
      if (bits.any(S, kPlainly)) return std::nullopt;
      // StockBandAvg at `slot` as the stocks tested before stock k left it: a run starts with zeros.
      auto carried = [&](size_t k, int slot) {
        for (size_t i = k; i-- > 0;)
          if (bits.test(S, kTested, i) && Covers(stocks[i], slot)) return stocks[i].bandAvg[slot];
        return 0.0f;
      };
      bits.forEach(S, kPasses1, kPasses1Carry, [&](size_t k) {
        const Stock& s = stocks[k];
        if (bits.test(S, kPasses1Carry, k)) {
          const float before = Covers(s, S - 1) ? s.bandAvg[S - 1] : carried(k, S - 1);
          const float at = Covers(s, S) ? s.bandAvg[S] : carried(k, S);
          if (!(before > at)) return;
        }
        pass(k);
      });
      break;
    }
    case ScreeningKind::ShortSearch2:
      bits.forEach(S, kPasses2, kPasses2, pass);
      break;
    case ScreeningKind::HighZone:
      bits.forEach(S, kPasses3, kPasses3, pass);
      break;
  }
  return passed;
}

}  // namespace

std::vector<PassingStock> Backtest::screen(ScreeningKind kind, int slot) const {
  auto fast = ScreenFast(d_->stocks, d_->bits, kind, slot);
  return fast ? std::move(*fast) : screenPlainly(kind, slot);
}

BacktestWeek Backtest::week(ScreeningKind kind, int S, bool plainly) const {
  BacktestWeek w;
  w.slot = S;
  w.date = d_->weekDates[static_cast<size_t>(S)];
  w.judgmentRow = d_->judgment[static_cast<size_t>(S)];
  std::vector<PassingStock> stocks;
  std::optional<std::vector<PassingStock>> fast;
  if (!plainly) fast = ScreenFast(d_->stocks, d_->bits, kind, S);
  if (fast) {
    stocks = std::move(*fast);
  } else {
    w.screenedPlainly = true;
    stocks = screenPlainly(kind, S);
  }

  // The list reads the result file back: go through its bytes, so every cell is what it shows.
  const std::string path = d_->market.DataRoot + ResultFileName(kind);
  ResultFileData file;
  try {
    file = ParseResultFileText(ResultFileText(w.date, stocks), path);
  } catch (const ResultFileError& e) {
    file = e.partial();
  }
  int resultBar = -1;
  if (file.headRead) {
    for (int i = 1; i <= kSlots; ++i) {
      if (d_->weekDates[static_cast<size_t>(i)] == file.date) {
        resultBar = i;
        break;
      }
    }
  }
  const bool computes = resultBar >= 1 && resultBar < kSlots;

  w.candidates.reserve(file.entries.size());
  for (const ResultEntry& e : file.entries) {
    BacktestCandidate c;
    const std::array<std::string, 4> head = EntryCells(e);
    std::copy(head.begin(), head.end(), c.cells.begin());
    c.close = e.close;
    if (computes) {
      const float code = ListCode(e);
      const ListBars* bars = nullptr;
      std::unique_ptr<ListBars> own;
      const auto it = d_->byCode.find(code);
      if (it != d_->byCode.end()) {
        bars = &d_->stocks[static_cast<size_t>(it->second)].list;
      } else {
        // No stock of the run has these bars (a code without any, or one read as a fraction).
        BarSet b;
        b.CurrentCode = code;
        b.LastBar = 0;
        const DatabaseReadLock hold(d_->market.DataRoot);
        LoadBars(d_->market.DataRoot, b);
        own = std::make_unique<ListBars>();
        own->rawHigh = b.RawHigh;
        own->rawLow = b.RawLow;
        own->split = b.SplitRatio;
        own->lastBar = SlotOf(b.LastBar);
        bars = own.get();
      }
      c.later = FindLaterLow(bars->rawLow, bars->split, bars->lastBar, resultBar);
      const std::array<std::string, 4> tail = LaterLowCells(e.close, c.later, resultBar, d_->weekTexts);
      std::copy(tail.begin(), tail.end(), c.cells.begin() + 4);
      c.trade = JudgeTrade(e.close, bars->rawHigh, bars->rawLow, bars->split, bars->lastBar, resultBar);
      if (c.later.found) c.profit = BestProfitPercent(e.close, c.later.low);
    }
    w.tally.add(c.trade.outcome, c.later.found, c.profit);
    w.candidates.push_back(std::move(c));
  }
  return w;
}

void AddToTotals(BacktestRun& run, const BacktestWeek& week) {
  run.all.add(week.tally);
  if (week.judgmentRow >= 1 && week.judgmentRow <= kJudgmentRows)
    run.byRow[static_cast<size_t>(week.judgmentRow)].add(week.tally);
}

BacktestRun Backtest::run(ScreeningKind kind, int from, int to, int threads, bool plainly) const {
  BacktestRun r;
  r.kind = kind;
  from = std::max(from, firstWeek());
  to = std::min(to, lastWeek());
  if (from > to) return r;
  r.weeks.resize(static_cast<size_t>(to - from + 1));
  ParallelFor(to - from + 1, threads, [&](int i) { r.weeks[static_cast<size_t>(i)] = week(kind, from + i, plainly); });
  for (const BacktestWeek& w : r.weeks) AddToTotals(r, w);
  return r;
}

}  // namespace quelbo
