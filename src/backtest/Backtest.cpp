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
#include "screening/ResultFile.h"
#include "results/ResultList.h"
#include "screening/Conditions.h"
#include "screening/MarketJudgment.h"
#include "screening/RunScreening.h"

namespace quelbo {

namespace {

constexpr int kMinHistory = 50;
constexpr int kBandBars = 13;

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
  Series bandAvg{};
  ListBars list;  // its raw prices are also those the run's tests and search 1's peak test read
  bool hasOwnBars = false;
  // What the settings compare: the gauge, the monthly rises, the volumes for the turnover.
  Series osc{};
  std::bitset<kSlots + 1> monthRose;
  SlotArray<double> volume{};
};

using MonthRises = std::bitset<kSlots + 1>;  // the month closed at or above its open (0 and 0 too)

bool MonthsRoseBefore(const MonthRises& rose, int M, int months) {
  if (months <= 0) return true;
  if (M < months + 1) return false;
  for (int m = M - months; m <= M - 1; ++m)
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

bool Covers(const Stock& s, int slot) { return slot >= s.bandFirst && slot <= s.bandLast; }

// Stocks as bits, one set per week and kind of decision, in the order of the code list. The
// words of a block of 64 stocks lie together: deciding a block writes only its own few pages.
class StockBits {
 public:
  void resize(size_t stocks) {
    words_ = (stocks + 63) / 64;
    bits_.assign(static_cast<size_t>(kSlots + 1) * kWeekBits * words_, 0);
  }
  void set(int slot, WeekBit bit, size_t stock) { word(slot, bit, stock / 64) |= uint64_t{1} << (stock % 64); }
  void clear(size_t stock) {
    for (int slot = 0; slot <= kSlots; ++slot)
      for (int bit = 0; bit < kWeekBits; ++bit)
        word(slot, static_cast<WeekBit>(bit), stock / 64) &= ~(uint64_t{1} << (stock % 64));
  }
  bool test(int slot, WeekBit bit, size_t stock) const { return (word(slot, bit, stock / 64) >> (stock % 64)) & 1; }
  bool any(int slot, WeekBit bit) const {
    for (size_t w = 0; w < words_; ++w)
      if (word(slot, bit, w) != 0) return true;
    return false;
  }
  // f(stock) for every stock with either bit set, in order.
  template <class F>
  void forEach(int slot, WeekBit a, WeekBit b, F&& f) const {
    for (size_t w = 0; w < words_; ++w) {
      uint64_t bits = word(slot, a, w) | word(slot, b, w);
      while (bits != 0) {
        const int k = __builtin_ctzll(bits);
        f(w * 64 + static_cast<size_t>(k));
        bits &= bits - 1;
      }
    }
  }

 private:
  size_t index(int slot, WeekBit bit, size_t w) const {
    return (w * (kSlots + 1) + static_cast<size_t>(slot)) * kWeekBits + static_cast<size_t>(bit);
  }
  uint64_t& word(int slot, WeekBit bit, size_t w) { return bits_[index(slot, bit, w)]; }
  uint64_t word(int slot, WeekBit bit, size_t w) const { return bits_[index(slot, bit, w)]; }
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

bool Tested(const Stock& s, int S) {
  return !(s.list.rawClose[S] <= 0 || static_cast<float>(S) - s.firstBar <= kMinHistory || s.extreme);
}

// Every week's decisions about one stock (index k) under `settings`; `only` limits them to one
// kind. The tests change nothing, so the one shared by every kind and cheapest to make (the
// monthly rises) goes first, the stock filters last.
void DecideStock(const Stock& s, size_t k, const SlotArray<int16_t>& searchMonth, const ScreeningSettings& settings,
                 const ScreeningKind* only, StockBits& out) {
  const bool want1 = !only || *only == ScreeningKind::ShortSearch1;
  const bool want2 = !only || *only == ScreeningKind::ShortSearch2;
  const bool want3 = !only || *only == ScreeningKind::HighZone;
  const bool filters = !(settings.minPrice == 0 && settings.minTurnover == 0 && !settings.shortableOnly);
  for (int S = kFirstSearchWeek; S <= kSlots; ++S) {
    if (!Tested(s, S)) continue;
    out.set(S, kTested, k);
    if (!s.regular) out.set(S, kPlainly, k);
    if (!MonthsRoseBefore(s.monthRose, searchMonth[static_cast<size_t>(S)], settings.months)) continue;
    const bool pass2 = want2 && ShortSearch2GaugeHolds(s.osc, S, settings.gauge2);
    const bool pass3 = want3 && HighZoneGaugeHolds(s.osc, S, settings.gaugeHigh);
    bool pass1 = false, covered = false;
    if (want1 && s.regular && ShortSearch1GaugeHolds(s.osc, S, settings.gauge1)) {
      covered = Covers(s, S - 1) && Covers(s, S);
      pass1 = (!covered || BandTurnedDown(s.bandAvg, S)) && TenWeekPeak(s.list.rawHigh, S, settings.peakWeeks) != S;
    }
    if (!(pass1 || pass2 || pass3)) continue;
    if (filters && !StockFiltersHold(settings, s.code, s.list.rawClose[S],
                                     settings.minTurnover > 0 ? MeanTurnover(s.list.rawClose, s.volume, S) : 0))
      continue;
    if (pass2) out.set(S, kPasses2, k);
    if (pass3) out.set(S, kPasses3, k);
    if (pass1) out.set(S, covered ? kPasses1 : kPasses1Carry, k);
  }
}

// The decisions of every stock, in blocks of 64 so that threads never share a word.
StockBits DecideWeeks(const std::vector<Stock>& stocks, const SlotArray<int16_t>& searchMonth,
                      const ScreeningSettings& settings, const ScreeningKind* only, int threads) {
  StockBits out;
  out.resize(stocks.size());
  const int blocks = static_cast<int>((stocks.size() + 63) / 64);
  ParallelFor(blocks, threads, [&](int block) {
    const size_t from = static_cast<size_t>(block) * 64, to = std::min(stocks.size(), from + 64);
    for (size_t k = from; k < to; ++k) DecideStock(stocks[k], k, searchMonth, settings, only, out);
  });
  return out;
}

}  // namespace

struct Backtest::Data {
  SharedState market;  // as a screening run starts from it
  std::vector<Stock> stocks;  // the codes a run loads, in the order of the code list
  std::unordered_map<float, int> byCode;  // whole-number code -> a stock with those bars
  std::vector<int> listOf;  // stock -> the stock whose bars its list row reads (byCode of its code), or -1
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
  auto step = [&](int by) {
    const int k = done += by;
    if (progress && (k / 64 != (k - by) / 64 || k == total)) {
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
    step(1);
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
  // Codes that are no stock are not loaded a second time: counted done at once.
  step(n - count);
  d->stocks.resize(static_cast<size_t>(count));
  d->bits.resize(static_cast<size_t>(count));
  std::vector<std::pair<float, float>> vwmaRange(static_cast<size_t>(count), {0.0f, 0.0f});
  // In blocks of 64 so that threads never share a word of the decisions, which are made while
  // the stock's series are still in the cache.
  const ScreeningSettings standard;
  auto loadStock = [&](int k) {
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
    s.hasOwnBars = r.ownLastBar > 0;
    s.list.rawHigh = b.RawHigh;
    s.list.rawLow = b.RawLow;
    s.list.split = b.SplitRatio;
    s.list.lastBar = r.ownLastBar;
    Series smooth{};
    CalcCompositeOsc(s.osc, smooth, static_cast<float>(kSlots), b);
    s.monthRose = r.monthRose;
    s.volume = b.Volume;
    s.list.rawClose = b.RawClose;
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
    r.weekly = BarRecords{};
    DecideStock(s, static_cast<size_t>(k), d->searchMonth, standard, nullptr, d->bits);
    step(1);
  };
  ParallelFor((count + 63) / 64, threads, [&](int block) {
    for (int k = block * 64; k < std::min(count, block * 64 + 64); ++k) loadStock(k);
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
  for (int k = 0; k < count; ++k) {
    Stock& s = d->stocks[static_cast<size_t>(k)];
    if (s.regular && s.bandFirst > kBandBars &&
        !((static_cast<double>(s.priceBeforeBand) + largest) * 2 / smallest * 100 < 1e37)) {
      s.regular = false;
      d->bits.clear(static_cast<size_t>(k));
      DecideStock(s, static_cast<size_t>(k), d->searchMonth, standard, nullptr, d->bits);
    }
  }
  for (int k = 0; k < count; ++k) {
    const Stock& s = d->stocks[static_cast<size_t>(k)];
    if (s.hasOwnBars && s.code == std::nearbyint(s.code)) d->byCode.emplace(s.code, k);
  }
  d->listOf.resize(static_cast<size_t>(count), -1);
  for (int k = 0; k < count; ++k) {
    const float code = static_cast<float>(static_cast<int16_t>(std::nearbyint(d->stocks[static_cast<size_t>(k)].code)));
    const auto it = d->byCode.find(code);
    if (it != d->byCode.end()) d->listOf[static_cast<size_t>(k)] = it->second;
  }
  return Backtest(std::move(d));
}

std::vector<PassingStock> Backtest::screenPlainly(ScreeningKind kind, int slot,
                                                 const ScreeningSettings& settings) const {
  SharedState state = d_->market;
  state.SearchBar = static_cast<float>(slot);
  state.CursorOffset = static_cast<float>(slot - kFirstChartSlot);
  state.Screening = settings;
  return ScreenStocks(state, kind, ConditionOf(kind)).stocks;
}

namespace {

// The passing stocks' indices; empty when a stock of the week must be screened plainly.
std::optional<std::vector<size_t>> PassingIndices(const std::vector<Stock>& stocks, const StockBits& bits,
                                                  ScreeningKind kind, int S) {
  std::vector<size_t> passed;
  auto pass = [&](size_t k) { passed.push_back(k); };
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

std::optional<std::vector<PassingStock>> ScreenFast(const std::vector<Stock>& stocks, const StockBits& bits,
                                                    ScreeningKind kind, int S) {
  const auto indices = PassingIndices(stocks, bits, kind, S);
  if (!indices) return std::nullopt;
  std::vector<PassingStock> passed;
  passed.reserve(indices->size());
  for (size_t k : *indices) {
    const Stock& s = stocks[k];
    passed.push_back(PassingStock{static_cast<int16_t>(std::nearbyint(s.code)), s.name, s.list.rawClose[S]});
  }
  return passed;
}

}  // namespace

struct Backtest::Decisions {
  const StockBits* standard = nullptr;  // the decisions made at loading
  StockBits own;
  const StockBits& bits() const { return standard ? *standard : own; }
};

Backtest::Decisions Backtest::decide(ScreeningKind kind, const ScreeningSettings& settings, int threads) const {
  Decisions d;
  if (settings.standard())
    d.standard = &d_->bits;
  else
    d.own = DecideWeeks(d_->stocks, d_->searchMonth, settings, &kind, threads);
  return d;
}

std::vector<PassingStock> Backtest::screen(ScreeningKind kind, int slot, const ScreeningSettings& settings) const {
  const Decisions decisions = decide(kind, settings, 1);
  auto fast = ScreenFast(d_->stocks, decisions.bits(), kind, slot);
  return fast ? std::move(*fast) : screenPlainly(kind, slot, settings);
}

const ListBars* Backtest::listBars(float code, std::unique_ptr<ListBars>& own) const {
  const auto it = d_->byCode.find(code);
  if (it != d_->byCode.end()) return &d_->stocks[static_cast<size_t>(it->second)].list;
  // No stock of the run has these bars (a code without any, or one read as a fraction).
  BarSet b;
  b.CurrentCode = code;
  b.LastBar = 0;
  {
    const DatabaseReadLock hold(d_->market.DataRoot);
    LoadBars(d_->market.DataRoot, b);
  }
  own = std::make_unique<ListBars>();
  own->rawHigh = b.RawHigh;
  own->rawLow = b.RawLow;
  own->rawClose = b.RawClose;
  own->split = b.SplitRatio;
  own->lastBar = SlotOf(b.LastBar);
  return own.get();
}

int Backtest::resultBar(int32_t date) const {
  for (int i = 1; i <= kSlots; ++i)
    if (d_->weekDates[static_cast<size_t>(i)] == date) return i;
  return -1;
}

std::vector<WeekTrades> Backtest::trades(ScreeningKind kind, int from, int to, const BacktestSettings& settings,
                                         int threads) const {
  from = std::max(from, firstWeek());
  to = std::min(to, lastWeek());
  if (from > to) return {};
  const Decisions decisions = decide(kind, settings.screening, threads);
  std::vector<WeekTrades> weeks(static_cast<size_t>(to - from + 1));
  ParallelFor(to - from + 1, threads, [&](int i) {
    const int S = from + i;
    WeekTrades& w = weeks[static_cast<size_t>(i)];
    // The list's code and close of each candidate, and the stock whose bars it reads.
    struct Row {
      float code, close;
      int bars;
    };
    std::vector<Row> rows;
    if (const auto indices = PassingIndices(d_->stocks, decisions.bits(), kind, S)) {
      rows.reserve(indices->size());
      for (size_t k : *indices) {
        const Stock& s = d_->stocks[k];
        rows.push_back(Row{static_cast<float>(static_cast<int16_t>(std::nearbyint(s.code))), s.list.rawClose[S],
                           d_->listOf[k]});
      }
    } else {
      for (const PassingStock& p : screenPlainly(kind, S, settings.screening))
        rows.push_back(Row{static_cast<float>(p.code), p.close, -2});
    }
    w.candidates = static_cast<int>(rows.size());
    w.trades.resize(rows.size());
    const int base = resultBar(d_->weekDates[static_cast<size_t>(S)]);
    if (!(base >= 1 && base < kSlots)) return;
    for (size_t r = 0; r < rows.size(); ++r) {
      std::unique_ptr<ListBars> own;
      const ListBars* bars = rows[r].bars >= 0 ? &d_->stocks[static_cast<size_t>(rows[r].bars)].list
                                               : listBars(rows[r].code, own);
      w.trades[r] = RealiseTrade(rows[r].close, bars->rawHigh, bars->rawLow, bars->rawClose, bars->split,
                                 bars->lastBar, base, settings.exit);
    }
  });
  return weeks;
}

BacktestWeek Backtest::week(ScreeningKind kind, int S, const Decisions& decisions, const BacktestSettings& settings,
                            bool plainly, bool cells) const {
  BacktestWeek w;
  w.slot = S;
  w.date = d_->weekDates[static_cast<size_t>(S)];
  w.judgmentRow = d_->judgment[static_cast<size_t>(S)];
  std::vector<PassingStock> stocks;
  std::optional<std::vector<PassingStock>> fast;
  if (!plainly) fast = ScreenFast(d_->stocks, decisions.bits(), kind, S);
  if (fast) {
    stocks = std::move(*fast);
  } else {
    w.screenedPlainly = true;
    stocks = screenPlainly(kind, S, settings.screening);
  }

  // The list reads the result file back: go through its bytes, so every cell is what it shows.
  // Without cells the stocks are taken as the file would give them back.
  ResultFileData file;
  if (cells) {
    const std::string path = d_->market.DataRoot + ResultFileName(kind);
    try {
      file = ParseResultFileText(ResultFileText(w.date, stocks), path);
    } catch (const ResultFileError& e) {
      file = e.partial();
    }
  } else {
    file.headRead = true;
    file.date = w.date;
    file.entries.resize(stocks.size());
    for (size_t i = 0; i < stocks.size(); ++i) {
      file.entries[i].code = static_cast<float>(stocks[i].code);
      file.entries[i].close = stocks[i].close;
    }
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
    if (cells) {
      const std::array<std::string, 4> head = EntryCells(e);
      std::copy(head.begin(), head.end(), c.cells.begin());
    }
    c.close = e.close;
    c.code = ListCode(e);
    if (computes) {
      std::unique_ptr<ListBars> own;
      const ListBars* bars = listBars(ListCode(e), own);
      if (cells) {
        c.later = FindLaterLow(bars->rawLow, bars->split, bars->lastBar, resultBar);
        const std::array<std::string, 4> tail = LaterLowCells(e.close, c.later, resultBar, d_->weekTexts);
        std::copy(tail.begin(), tail.end(), c.cells.begin() + 4);
        if (c.later.found) c.profit = BestProfitPercent(e.close, c.later.low);
      }
      c.realised = RealiseTrade(e.close, bars->rawHigh, bars->rawLow, bars->rawClose, bars->split, bars->lastBar,
                                resultBar, settings.exit);
      c.trade = c.realised.trade;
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
  return run(kind, from, to, BacktestSettings{}, threads, plainly);
}

BacktestRun Backtest::run(ScreeningKind kind, int from, int to, const BacktestSettings& settings, int threads,
                          bool plainly, bool cells) const {
  BacktestRun r;
  r.kind = kind;
  from = std::max(from, firstWeek());
  to = std::min(to, lastWeek());
  if (from > to) return r;
  const Decisions decisions = decide(kind, settings.screening, threads);
  r.weeks.resize(static_cast<size_t>(to - from + 1));
  ParallelFor(to - from + 1, threads, [&](int i) {
    r.weeks[static_cast<size_t>(i)] = week(kind, from + i, decisions, settings, plainly, cells);
  });
  for (const BacktestWeek& w : r.weeks) AddToTotals(r, w);
  return r;
}

}  // namespace quelbo
