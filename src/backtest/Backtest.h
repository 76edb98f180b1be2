#pragma once
// How a screening would have fared at every past week: for each week, exactly the stocks that a
// screening run at that week writes, in its order, with exactly the cells their result list
// shows, and the outcome of the list's advice for each (TradeOutcome.h).
//
// A screening run loads every stock afresh for one week. Here each stock is loaded once: its
// weekly and monthly bars, its gauge (the gauge at a week does not depend on how far the run
// goes) and its band chain; every week is then read from those arrays. What a run carries from
// stock to stock is carried here too: the LastBar a stock without bars keeps from the stock loaded
// before it, and search 1's working arrays, of which only the two slots a week reads matter.
// A stock whose band chain could depend on more of what earlier stocks left (an arithmetic fault,
// too few bars) sends each week it is tested in through the plain screening run instead.
//
//   SharedState market;  market.WorkDir = ...;  LoadMarketState(market);
//   Backtest bt = Backtest::Load(market);
//   BacktestRun run = bt.run(ScreeningKind::ShortSearch1, bt.firstWeek(), bt.lastWeek());

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "backtest/TradeOutcome.h"
#include "data/SharedState.h"
#include "results/LaterLow.h"
#include "screening/RunScreening.h"

namespace quelbo {

inline constexpr int kFirstSearchWeek = 51;
inline constexpr int kJudgmentRows = 17;

// Told how far loading has come. Called from worker threads, one call at a time.
class BacktestProgress {
 public:
  virtual ~BacktestProgress() = default;
  virtual void Loaded(int /*done*/, int /*total*/) {}
};

struct BacktestCandidate {
  std::array<std::string, 8> cells;  // the result list's row, CP932
  float code = 0;                    // the code whose bars the row reads
  float close = 0;                   // column 3
  LaterLow later;                    // columns 4..7, in the search week's units
  TradeOutcome trade;
  double profit = 0;                 // best profit in percent, when later.found
  RealisedTrade realised;            // the exit rule's trade (its outcome is `trade`)
};

struct BacktestWeek {
  int slot = 0;
  int32_t date = 0;      // yyyymmdd
  int judgmentRow = 0;   // 1..17, the market judgment at this week
  bool screenedPlainly = false;  // went through the screening run itself
  std::vector<BacktestCandidate> candidates;
  Tally tally;
};

struct BacktestRun {
  ScreeningKind kind = ScreeningKind::ShortSearch1;
  std::vector<BacktestWeek> weeks;  // from the first week asked for to the last, in order
  Tally all;
  std::array<Tally, kJudgmentRows + 1> byRow;  // [row], row 0 unused
};

// A run's screening thresholds and exit rule; the default is the standard screening.
struct BacktestSettings {
  ScreeningSettings screening;
  ExitRule exit;
};

// The exit rule's trade of each candidate of a week, in list order.
struct WeekTrades {
  int candidates = 0;
  std::vector<RealisedTrade> trades;
};

// What the result list reads of a stock: its own bars, LastBar 0 when it has none.
struct ListBars {
  Series rawHigh{}, rawLow{}, rawClose{};
  SlotArray<int16_t> split{};
  int lastBar = 0;
};

class Backtest {
 public:
  // Reads every stock of the code list once. `market` is the state after LoadMarketState, as a
  // screening run starts from it. DataError for a missing calendar or code list.
  static Backtest Load(const SharedState& market, BacktestProgress* progress = nullptr, int threads = 0);

  Backtest(Backtest&&) noexcept;
  Backtest& operator=(Backtest&&) noexcept;
  ~Backtest();

  int firstWeek() const { return kFirstSearchWeek; }
  // The last slot of the weekly calendar that holds a date.
  int lastWeek() const;
  int32_t weekDate(int slot) const;
  int judgmentRow(int slot) const;
  int stockCount() const;

  // Weeks from..to (clamped to firstWeek..lastWeek). `plainly` sends every week through the
  // screening run itself, the reference the fast path is measured against.
  BacktestRun run(ScreeningKind kind, int from, int to, int threads = 0, bool plainly = false) const;
  // The same under other settings: the stocks' series are not computed again, only compared.
  // Without `cells` the candidates' result-list cells and best profits are left empty.
  BacktestRun run(ScreeningKind kind, int from, int to, const BacktestSettings& settings, int threads = 0,
                  bool plainly = false, bool cells = true) const;

  // What `run` with these settings makes of each week's candidates, without their cells: the
  // sweep's way, every further combination costing only comparisons and the exit rule.
  std::vector<WeekTrades> trades(ScreeningKind kind, int from, int to, const BacktestSettings& settings,
                                 int threads = 0) const;

  // One week's passing stocks, as the screening run writes them.
  std::vector<PassingStock> screen(ScreeningKind kind, int slot, const ScreeningSettings& settings = {}) const;
  std::vector<PassingStock> screenPlainly(ScreeningKind kind, int slot, const ScreeningSettings& settings = {}) const;

  // The bars a list row of `code` reads; loaded into `own` when no stock of the run has them.
  const ListBars* listBars(float code, std::unique_ptr<ListBars>& own) const;

 private:
  struct Data;
  struct Decisions;
  explicit Backtest(std::unique_ptr<Data> data);
  Decisions decide(ScreeningKind kind, const ScreeningSettings& settings, int threads) const;
  // The first slot of the weekly calendar holding `date`, as the list finds its week; -1 if none.
  int resultBar(int32_t date) const;
  BacktestWeek week(ScreeningKind kind, int slot, const Decisions& decisions, const BacktestSettings& settings,
                    bool plainly, bool cells) const;
  std::unique_ptr<Data> d_;
};

// Adds a week's candidates to the run's totals (overall and by its judgment row).
void AddToTotals(BacktestRun& run, const BacktestWeek& week);

}  // namespace quelbo
