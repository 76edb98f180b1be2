#include "screening/ParallelRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "data/DataStore.h"
#include "data/SharedState.h"
#include "data/SplitAdjust.h"
#include "indicators/ArithmeticFault.h"
#include "indicators/BandChain.h"
#include "screening/StockNames.h"

namespace quelbo {

namespace {

// LastBar before loading: still there afterwards when the file held no bar, in which case the
// stock takes the LastBar of the stock before it and is tested again in turn.
constexpr float kNoBars = -1;

// Search 1's carried arrays as one stock leaves them in slots from..to, where it alone decides
// them; `prices` (high, low, close) when slots 13..from-1 of the band deviation still take the
// average the stocks before it left.
struct OwnChain {
  int from = 0, to = 0;
  Series vwma, dev, smooth;
  float turnMark = 0;
  std::unique_ptr<std::array<Series, 3>> prices;
};

// What testing one code found, handed from the thread that tested it to the run in list order.
struct Outcome {
  std::atomic<bool> ready{false};
  bool listed = false;  // from 1301 and in the index: shown, loaded and maybe tested
  bool again = false;   // to be tested again in list order
  bool passed = false;
  float lastBar = 0;
  float close = 0;      // stored close at the run's week
  std::string name;
  std::unique_ptr<OwnChain> chain;  // search 1, when the condition ran on the stock's own arrays
  std::exception_ptr error;
};

// Asks for the weekly bar files of the next codes ahead of the threads that test them, so that on
// a cold cache they arrive while other stocks are computed. It starts only once loads have been
// slow: on a warm cache the extra opens would cost more than they save.
class ReadAhead {
 public:
  ReadAhead(const std::string& dataRoot, const std::vector<float>& codes, const std::atomic<size_t>& next)
      : dataRoot_(dataRoot), codes_(codes), next_(next) {}

  // On a cold cache the first loads wait for the folders and some later ones for their data; on
  // a busy machine a load is slow only now and then (a dozen in 3,000 measured).
  void NoteLoad(std::chrono::steady_clock::duration took) {
    const int loads = loads_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (took < std::chrono::microseconds(200) || started_.load(std::memory_order_relaxed)) return;
    const int slow = slow_.fetch_add(1, std::memory_order_relaxed) + 1;
    if ((slow >= 4 && loads <= 32) || slow >= 32) {
      started_.store(true);
      started_.notify_one();
    }
  }

  void Finish() {
    finished_.store(true);
    started_.store(true);
    started_.notify_one();
  }

  void Run() {
    started_.wait(false);
    constexpr size_t kAhead = 48;
    size_t done = 0;
    while (!finished_.load(std::memory_order_relaxed)) {
      const size_t next = next_.load(std::memory_order_relaxed);
      const size_t from = std::max(done, next);
      const size_t to = std::min(codes_.size(), next + kAhead);
      if (from >= codes_.size()) return;
      if (from >= to) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        continue;
      }
      for (size_t j = from; j < to && !finished_.load(std::memory_order_relaxed); ++j) Ask(codes_[j]);
      done = to;
    }
  }

 private:
  void Ask(float code) const {
    if (!IsStockCode(code)) return;
    const int fd = ::open(BarFilePath(dataRoot_, code, kWeekly).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    ::close(fd);
  }

  const std::string& dataRoot_;
  const std::vector<float>& codes_;
  const std::atomic<size_t>& next_;
  std::atomic<bool> started_{false}, finished_{false};
  std::atomic<int> loads_{0}, slow_{0};
};

class ParallelRun {
 public:
  ParallelRun(SharedState& state, ScreeningKind kind, ConditionFn condition, const std::vector<float>& codes,
              ScreeningResult& result, ScreeningProgress* progress)
      : state_(state),
        kind_(kind),
        condition_(condition),
        codes_(codes),
        result_(result),
        progress_(progress),
        names_(state.DataRoot, codes),
        outcomes_(codes.size()),
        readAhead_(state.DataRoot, codes, next_) {}

  void Run(int threads);

 private:
  void Test(size_t k, SharedState& own);
  bool KeepOwnChain(const SharedState& own, Outcome& o) const;
  void TakeInOrder(size_t k);
  bool ApplyChain(const OwnChain& chain);
  void TestAgain(size_t k, Outcome& o);

  SharedState& state_;
  const ScreeningKind kind_;
  const ConditionFn condition_;
  const std::vector<float>& codes_;
  ScreeningResult& result_;
  ScreeningProgress* const progress_;
  const StockNames names_;
  std::vector<Outcome> outcomes_;
  std::atomic<size_t> next_{0};
  ReadAhead readAhead_;

  // In list order: LastBar as the run in order has it, and what state.Bars holds.
  float lastBar_ = 0;
  long lastListed_ = -1;
  float lastBarBeforeLastListed_ = 0;
  long loadedInState_ = -1;
};

void ParallelRun::Test(size_t k, SharedState& own) {
  Outcome& o = outcomes_[k];
  try {
    const float code = codes_[k];
    BarSet& bars = own.Bars;
    bars.CurrentCode = code;
    if (IsStockCode(code) && names_.Lookup(code, o.name)) {
      o.listed = true;
      bars.LastBar = kNoBars;
      const auto started = std::chrono::steady_clock::now();
      LoadBars(own.DataRoot, bars);
      readAhead_.NoteLoad(std::chrono::steady_clock::now() - started);
      o.lastBar = bars.LastBar;
      if (bars.LastBar == kNoBars) {
        o.again = true;
      } else {
        AdjustSplits(bars);
        o.close = bars.RawClose[result_.runBar];
        if (!SkipsStock(bars, result_.runBar)) {
          if (kind_ == ScreeningKind::ShortSearch1) {
            // Zero averages as a fresh array has them; NaN marks what the stock does not write.
            own.StockVwma.fill(0);
            own.StockBandDev.fill(std::numeric_limits<float>::quiet_NaN());
            own.StockBandAvg.fill(std::numeric_limits<float>::quiet_NaN());
          }
          int16_t passFlag = 0;
          condition_(passFlag, own);
          o.passed = passFlag == 1;
          if (kind_ == ScreeningKind::ShortSearch1) o.again = !KeepOwnChain(own, o);
        }
      }
    }
  } catch (...) {
    o.error = std::current_exception();
  }
  o.ready.store(true, std::memory_order_release);
  o.ready.notify_all();
}

// True when the decision and the slots the stock writes are its own: its band chain wrote every
// slot from its first full window to its last bar (the written values are finite and a written
// average is not 0 in practice; anything else counts as unwritten) and S lies inside them.
bool ParallelRun::KeepOwnChain(const SharedState& own, Outcome& o) const {
  const int S = SlotOf(own.SearchBar);
  if (S < 10 || S > kSlots) return true;  // the condition touched nothing
  const BarSet& bars = own.Bars;
  const int from = SlotOf(bars.FirstBar) + 12;
  const int to = SlotOf(bars.LastBar);
  if (!(from <= S - 1 && S <= to)) return false;
  for (int i = from; i <= to; ++i)
    if (own.StockVwma[i] == 0 || std::isnan(own.StockBandDev[i]) || std::isnan(own.StockBandAvg[i]))
      return false;
  auto chain = std::make_unique<OwnChain>();
  chain->from = from;
  chain->to = to;
  chain->vwma = own.StockVwma;
  chain->dev = own.StockBandDev;
  chain->smooth = own.StockBandAvg;
  chain->turnMark = own.StockTurnMark[S];
  if (from > 13) chain->prices = std::make_unique<std::array<Series, 3>>(std::array<Series, 3>{bars.High, bars.Low, bars.Close});
  o.chain = std::move(chain);
  return true;
}

// The band deviation before the stock's first full window reads the carried average; a fault
// there would leave the stock's later slots to the carried values, so it is tested again.
bool ParallelRun::ApplyChain(const OwnChain& c) {
  if (c.prices) {
    const auto& p = *c.prices;
    if (!RunStep([&] { CalcBandDeviation(state_.StockVwma, state_.StockBandDev, p[0], p[1], p[2], 13, c.from - 1); }))
      return false;
  }
  for (int i = c.from; i <= c.to; ++i) {
    state_.StockVwma[i] = c.vwma[i];
    state_.StockBandDev[i] = c.dev[i];
    state_.StockBandAvg[i] = c.smooth[i];
  }
  state_.StockTurnMark[SlotOf(state_.SearchBar)] = c.turnMark;
  return true;
}

void ParallelRun::TestAgain(size_t k, Outcome& o) {
  BarSet& bars = state_.Bars;
  bars.CurrentCode = codes_[k];
  bars.LastBar = lastBar_;
  LoadBars(state_.DataRoot, bars);
  AdjustSplits(bars);
  o.close = bars.RawClose[result_.runBar];
  o.passed = false;
  if (!SkipsStock(bars, result_.runBar)) {
    int16_t passFlag = 0;
    condition_(passFlag, state_);
    o.passed = passFlag == 1;
  }
  o.lastBar = bars.LastBar;
  loadedInState_ = static_cast<long>(k);
}

void ParallelRun::TakeInOrder(size_t k) {
  Outcome& o = outcomes_[k];
  if (o.error) std::rethrow_exception(o.error);
  const float code = codes_[k];
  const int counter = ++result_.codesRead;
  if (o.listed) {
    if (progress_) progress_->Testing(counter, code, o.name);
    lastListed_ = static_cast<long>(k);
    lastBarBeforeLastListed_ = lastBar_;
    TestedAgain& again = result_.testedAgain;
    if (o.again) {
      ++(o.lastBar == kNoBars ? again.noBars : again.notOwnChain);
      TestAgain(k, o);
    } else if (o.chain && !ApplyChain(*o.chain)) {
      ++again.fault;
      TestAgain(k, o);
    }
    o.chain.reset();
    lastBar_ = o.lastBar;
    if (o.passed) {
      result_.stocks.push_back(PassingStock{static_cast<int16_t>(std::nearbyint(code)), o.name, o.close});
      if (progress_) progress_->Passed(static_cast<int>(result_.stocks.size()), code, o.name);
    }
  }
  if (progress_) progress_->CodeDone(counter);
}

void ParallelRun::Run(int threads) {
  const size_t count = codes_.size();
  lastBar_ = state_.Bars.LastBar;
  const int wanted = threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency());
  const int helpers = std::max(0, std::min(wanted, 64) - 1);
  {
    // Helpers stop claiming codes once the run ends, normally or by an exception.
    std::vector<SharedState> owns;
    std::vector<std::jthread> pool;
    struct Stop {
      std::atomic<size_t>& next;
      size_t count;
      ReadAhead& readAhead;
      ~Stop() {
        next.store(count);
        readAhead.Finish();
      }
    } stop{next_, count, readAhead_};
    pool.emplace_back([this] { readAhead_.Run(); });
    auto work = [this, count](SharedState& own) {
      for (size_t j; (j = next_.fetch_add(1)) < count;) Test(j, own);
    };
    // Each thread works on its own copy, taken before the run in order changes the state.
    owns.assign(static_cast<size_t>(helpers) + 1, state_);
    SharedState& mine = owns.back();
    for (int h = 0; h < helpers; ++h)
      pool.emplace_back([work, &own = owns[static_cast<size_t>(h)]]() mutable { work(own); });
    // This thread tests too while the next stock in order is not ready.
    for (size_t k = 0; k < count; ++k) {
      Outcome& o = outcomes_[k];
      while (!o.ready.load(std::memory_order_acquire)) {
        const size_t j = next_.fetch_add(1);
        if (j < count)
          Test(j, mine);
        else
          o.ready.wait(false, std::memory_order_acquire);
      }
      TakeInOrder(k);
    }
  }

  // The run in order leaves the last stock it loaded in state.Bars and the last code read in
  // CurrentCode.
  if (lastListed_ >= 0 && loadedInState_ != lastListed_) {
    BarSet& bars = state_.Bars;
    bars.CurrentCode = codes_[static_cast<size_t>(lastListed_)];
    bars.LastBar = lastBarBeforeLastListed_;
    LoadBars(state_.DataRoot, bars);
    AdjustSplits(bars);
  }
  if (count > 0) state_.Bars.CurrentCode = codes_.back();
}

}  // namespace

void TestCodesInParallel(SharedState& state, ScreeningKind kind, ConditionFn condition, const std::vector<float>& codes,
                         ScreeningResult& result, ScreeningProgress* progress, int threads) {
  ParallelRun(state, kind, condition, codes, result, progress).Run(threads);
}

}  // namespace quelbo
