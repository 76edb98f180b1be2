/*
 * Follows the candidates that recent screening runs found, week by week, to see where each short
 * trade stands now. WatchCandidates runs the backtest for every kind over the last weeks within
 * the exit horizon. For each candidate, Follow reads its later bars for the extremes and the
 * latest close, and RealiseTrade decides whether the trade has reached its target, hit its stop or
 * is still open. SortWatchRows orders the rows, and WatchRowsTable turns them into a Japanese or
 * English text table.
 */
#include "watch/Watch.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "backtest/BacktestCsv.h"
#include "data/Cp932.h"
#include "data/NumberText.h"
#include "results/ResultList.h"

namespace quelbo {

// Open, and any value outside the enum, reads as still running.
const char* WatchStatusText(WatchStatus status) {
  switch (status) {
    case WatchStatus::Reached: return "達成";
    case WatchStatus::Stopped: return "損切り";
    case WatchStatus::Open: break;
  }
  return "継続中";
}

// Kept in this fixed order, so rows come out grouped by kind in this sequence.
const std::vector<ScreeningKind>& AllScreeningKinds() {
  static const std::vector<ScreeningKind> kinds{ScreeningKind::ShortSearch1, ScreeningKind::ShortSearch2,
                                                ScreeningKind::HighZone};
  return kinds;
}

namespace {

// The first slot holding `date`, as the result list finds its week; -1 if none.
int BaseSlot(const Backtest& bt, int32_t date) {
  // Slots run 1..kSlots and the first match wins.
  for (int i = 1; i <= kSlots; ++i)
    if (bt.weekDate(i) == date) return i;
  return -1;
}

// Where the trade of candidate `c` stands, from its bars.
void Follow(WatchRow& row, const ListBars& bars, int base, const ExitRule& rule, const Backtest& bt) {
  // Defaults for a candidate without later bars: the search week and its close stand as the latest
  // values.
  row.latestWeek = base;
  row.latestClose = row.close;
  const int first = base + 1;
  // Ends at the earliest of the horizon, the stock's last bar and the last slot: base 100, horizon
  // 13 and lastBar 105 give slots 101..105.
  const int last = std::min({base + rule.horizon, bars.lastBar, kSlots});
  if (first >= 1 && last >= first) {
    // Every week's raw prices go through units built for the base slot, so they compare with
    // row.close.
    BaseUnits units(bars.split, base);
    row.later = true;
    // The extremes start from the first later week, not from sentinels.
    row.lowestLow = units(bars.rawLow[first], first);
    row.highestHigh = units(bars.rawHigh[first], first);
    for (int j = first + 1; j <= last; ++j) {
      row.lowestLow = std::min(row.lowestLow, units(bars.rawLow[j], j));
      row.highestHigh = std::max(row.highestHigh, units(bars.rawHigh[j], j));
    }
    row.latestWeek = last;
    row.latestClose = units(bars.rawClose[last], last);
    row.profitNow = BestProfitPercent(row.close, row.latestClose);
    row.profitAtLow = BestProfitPercent(row.close, row.lowestLow);
  }
  row.latestDate = bt.weekDate(row.latestWeek);

  // Decided from the raw bars independently of the extremes above; Win is Reached, Loss is Stopped
  // and anything else stays Open.
  const RealisedTrade t =
      RealiseTrade(row.close, bars.rawHigh, bars.rawLow, bars.rawClose, bars.split, bars.lastBar, base, rule);
  row.status = t.trade.outcome == Outcome::Win    ? WatchStatus::Reached
               : t.trade.outcome == Outcome::Loss ? WatchStatus::Stopped
                                                  : WatchStatus::Open;
  // A decided row records its week and date and leaves the distance fields at their defaults.
  if (row.status != WatchStatus::Open) {
    row.decidedWeek = t.trade.week;
    row.decidedDate = bt.weekDate(t.trade.week);
    return;
  }
  const double c = row.close, now = row.latestClose;
  // A zero or negative latest close would divide by zero, so the distances then keep their
  // defaults.
  if (now > 0) {
    // Short trade with target below and stop above the close: close 1000, target 10 and stop 10
    // with now 950 give toTarget 100*(950-900)/950 ≈ 5.26 and toStop 100*(1100-950)/950 ≈ 15.79.
    row.toTarget = 100.0 * (now - c * (100.0 - rule.target) / 100.0) / now;
    row.toStop = 100.0 * (c * (100.0 + rule.stop) / 100.0 - now) / now;
  }
  // Weeks of the horizon still ahead of the backtest's last week, never negative: base 100,
  // horizon 13 and last week 108 give 5.
  row.weeksLeft = std::max(0, base + rule.horizon - bt.lastWeek());
}

}  // namespace

std::vector<WatchRow> WatchCandidates(const Backtest& bt, const BacktestSettings& settings,
                                      const std::vector<ScreeningKind>& kinds, int weeks, int threads) {
  // A horizon below 1 counts as 1, and a weeks value of zero or below, or beyond the horizon,
  // becomes the horizon.
  const int horizon = std::max(settings.exit.horizon, 1);
  if (weeks <= 0 || weeks > horizon) weeks = horizon;
  const int to = bt.lastWeek();
  // With to 200 and weeks 13, from is 188 unless the backtest starts later.
  const int from = std::max(to - weeks + 1, bt.firstWeek());
  std::vector<WatchRow> rows;
  for (ScreeningKind kind : kinds) {
    const BacktestRun run = bt.run(kind, from, to, settings, threads);
    for (const BacktestWeek& w : run.weeks) {
      // The base slot is looked up by date; a candidate whose date no slot holds keeps only its
      // search-week values.
      const int base = BaseSlot(bt, w.date);
      for (const BacktestCandidate& c : w.candidates) {
        WatchRow row;
        row.kind = kind;
        row.slot = w.slot;
        row.date = w.date;
        row.code = c.code;
        row.codeText = c.cells[ResultList::kCode];
        row.name = c.cells[ResultList::kName];
        row.close = c.close;
        row.latestWeek = w.slot;
        row.latestDate = w.date;
        row.latestClose = c.close;
        if (base >= 1) {
          // own lives until after Follow returns, so whatever listBars places in it outlives the
          // use of the returned pointer.
          std::unique_ptr<ListBars> own;
          Follow(row, *bt.listBars(c.code, own), base, settings.exit, bt);
        }
        rows.push_back(std::move(row));
      }
    }
  }
  return rows;
}

void SortWatchRows(std::vector<WatchRow>& rows) {
  // Open rows sort before decided ones. Open rows are ordered by toStop ascending, so the nearest
  // stop comes first; decided rows are ordered newest decision first. The stable sort keeps run
  // order for ties.
  auto rank = [](WatchStatus s) { return s == WatchStatus::Open ? 0 : 1; };
  std::stable_sort(rows.begin(), rows.end(), [&](const WatchRow& a, const WatchRow& b) {
    if (rank(a.status) != rank(b.status)) return rank(a.status) < rank(b.status);
    if (a.status == WatchStatus::Open) return a.toStop < b.toStop;
    return a.decidedWeek > b.decidedWeek;
  });
}

namespace {

std::string Price(float v) { return SevenDigitText(v); }

}  // namespace

TextTable WatchRowsTable(const std::vector<WatchRow>& rows, bool english) {
  TextTable table;
  if (english)
    table.push_back({"kind", "search_week", "code", "name", "close", "latest_week", "latest_close", "lowest_low",
                     "highest_high", "profit_now_pct", "profit_at_low_pct", "status", "decided_week",
                     "to_target_pct", "to_stop_pct", "weeks_left"});
  else
    table.push_back({"検索", "検索週", "コード", "銘柄名", "検索日終値", "最新週", "最新終値", "その後の最安値",
                     "その後の最高値", "損益率(最新)%", "損益率(最安値)%", "状況", "決着週", "目標まで%",
                     "損切りまで%", "残り週"});
  for (const WatchRow& r : rows) {
    std::vector<std::string> cells(kWatchColumns);
    // The English table gives the kind as its enum number, the Japanese one its caption.
    cells[kWatchKind] = english ? std::to_string(static_cast<int>(r.kind)) : ScreeningCaption(r.kind);
    cells[kWatchWeek] = DateText8(r.date);
    cells[kWatchCode] = Cp932ToUtf8(r.codeText);
    cells[kWatchName] = Cp932ToUtf8(r.name);
    cells[kWatchClose] = Price(r.close);
    cells[kWatchLatestDate] = DateText8(r.latestDate);
    cells[kWatchLatestClose] = Price(r.latestClose);
    // Price extremes and profits appear only for rows with later bars; otherwise those cells stay
    // empty.
    if (r.later) {
      cells[kWatchLowest] = Price(r.lowestLow);
      cells[kWatchHighest] = Price(r.highestHigh);
      cells[kWatchProfitNow] = FixedText(r.profitNow, 2);
      cells[kWatchProfitAtLow] = FixedText(r.profitAtLow, 2);
    }
    cells[kWatchStatus] = WatchStatusText(r.status);
    // Open rows fill the distance and weeks-left cells; decided rows fill only the decision date.
    if (r.status == WatchStatus::Open) {
      cells[kWatchToTarget] = FixedText(r.toTarget, 2);
      cells[kWatchToStop] = FixedText(r.toStop, 2);
      cells[kWatchWeeksLeft] = std::to_string(r.weeksLeft);
    } else {
      cells[kWatchDecided] = DateText8(r.decidedDate);
    }
    table.push_back(std::move(cells));
  }
  return table;
}

}  // namespace quelbo
