/*
 * Runs a sweep over one or two profile settings and picks a best combination without looking at
 * the weeks it is judged on. ParseSweepAxis expands NAME=FROM:TO:STEP into value texts checked by
 * SetProfileValue. RunSweep builds one cell per combination plus the standard, back-tests each
 * into per-week records, and then has ChooseOnSplit and, when asked, ChooseWalkForward measure
 * slices of those records. Because records are kept per week, any span can be measured again
 * without another back-test. A purge as long as the longest horizon separates the weeks chosen on
 * from those proved on, and SweepCsv writes the outcome.
 */
#include "lab/Sweep.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <atomic>
#include <mutex>

#include "backtest/BacktestCsv.h"
#include "backtest/Parallel.h"

namespace quelbo {

namespace {

// Walk-forward windows advance by this many weeks, and each tests this many weeks (fewer at the
// end).
constexpr int kWalkStep = 13;
constexpr size_t kMaxAxisValues = 200;

// Fixed format only: "90", "0.5" and "-1" parse, but an exponent does not, and the whole text must
// be used.
double AxisNumber(const std::string& text, const std::string& what) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v, std::chars_format::fixed);
  if (text.empty() || r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
    throw std::invalid_argument("--vary needs NAME=FROM:TO:STEP with numbers; " + what + " is \"" + text + "\"");
  return v;
}

// Ten significant digits hide the rounding of FROM + i × STEP: 0.1 + 2 × 0.1 prints "0.3".
std::string ValueText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

}  // namespace

Objective ParseObjective(const std::string& text) {
  if (text == "expectancy") return Objective::Expectancy;
  if (text == "winrate") return Objective::WinRate;
  if (text == "pf") return Objective::ProfitFactor;
  throw std::invalid_argument("--objective must be expectancy, winrate or pf, not \"" + text + "\"");
}

// A value outside the three enumerators falls through to NaN, which Best skips.
double ObjectiveValue(Objective objective, const TradeStats& s) {
  switch (objective) {
    case Objective::Expectancy: return s.expectancy;
    case Objective::WinRate: return s.winRate;
    case Objective::ProfitFactor: return s.profitFactor;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

SweepAxis ParseSweepAxis(const std::string& text) {
  const size_t eq = text.find('=');
  // Colons are looked for from '=' on, so the first two after it split FROM, TO and STEP, and all
  // text after the second colon is STEP.
  const size_t c1 = text.find(':', eq == std::string::npos ? 0 : eq);
  const size_t c2 = c1 == std::string::npos ? c1 : text.find(':', c1 + 1);
  if (eq == std::string::npos || c1 == std::string::npos || c2 == std::string::npos)
    throw std::invalid_argument("--vary needs NAME=FROM:TO:STEP, not \"" + text + "\"");
  SweepAxis axis;
  axis.name = text.substr(0, eq);
  const double from = AxisNumber(text.substr(eq + 1, c1 - eq - 1), "FROM");
  const double to = AxisNumber(text.substr(c1 + 1, c2 - c1 - 1), "TO");
  const double step = AxisNumber(text.substr(c2 + 1), "STEP");
  // A zero or negative step would never reach TO.
  if (!(step > 0)) throw std::invalid_argument("--vary " + axis.name + ": STEP must be above 0");
  if (to < from) throw std::invalid_argument("--vary " + axis.name + ": TO lies below FROM");
  // A step that lands on TO within rounding includes it.
  const double count = std::floor((to - from) / step + 1e-9) + 1;
  // For 0.1:0.3:0.1 the span is 0.19999999999999998 and the quotient falls just under 2. The 1e-9
  // lifts it so the count is 3, giving 0.1, 0.2 and 0.3. The 200 limit is checked before any value
  // is made.
  if (count > static_cast<double>(kMaxAxisValues))
    throw std::invalid_argument("--vary " + axis.name + " gives more than " + std::to_string(kMaxAxisValues) + " values");
  // Each value is set on a throwaway profile, so an unknown name, an out-of-range value or a
  // fraction for a whole-number setting fails here rather than mid-sweep. Values are FROM + i ×
  // STEP rather than a running sum, so error does not build up.
  Profile probe;
  for (int i = 0; i < static_cast<int>(count); ++i) {
    axis.values.push_back(ValueText(from + i * step));
    SetProfileValue(probe, axis.name, axis.values.back());
  }
  return axis;
}

std::vector<WeekRecord> RecordWeeks(const Backtest& bt, ScreeningKind kind, const BacktestSettings& settings,
                                    int threads) {
  // Gives one WeekTrades per week from firstWeek to lastWeek, run with the caller's thread count.
  const std::vector<WeekTrades> trades = bt.trades(kind, bt.firstWeek(), bt.lastWeek(), settings, threads);
  std::vector<WeekRecord> weeks(trades.size());
  for (size_t i = 0; i < trades.size(); ++i) {
    WeekRecord& r = weeks[i];
    r.candidates = trades[i].candidates;
    // Wins and losses are counted by outcome, while returns hold only realised trades' net
    // percent, so the number of returns can differ from wins plus losses.
    for (const RealisedTrade& t : trades[i].trades) {
      if (t.trade.outcome == Outcome::Win) ++r.wins;
      if (t.trade.outcome == Outcome::Loss) ++r.losses;
      if (t.realised) r.returns.push_back(t.netPct);
    }
  }
  return weeks;
}

TradeStats MeasureRecords(const std::vector<WeekRecord>& weeks, size_t from, size_t to) {
  TradeStatsBuilder b;
  // Measures weeks [from, to), clipped to the records held; an empty span gives the builder's
  // empty result.
  for (size_t i = from; i < to && i < weeks.size(); ++i) b.addWeek(weeks[i].candidates, weeks[i].wins, weeks[i].losses, weeks[i].returns);
  return b.result();
}

namespace {

// The best cell over weeks [from, to) among those with enough trades; -1 when none.
int Best(const std::vector<SweepCell>& cells, Objective objective, int minTrades, size_t from, size_t to) {
  int best = -1;
  double value = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    const TradeStats s = MeasureRecords(cells[i].weeks, from, to);
    const double v = ObjectiveValue(objective, s);
    if (s.trades < minTrades || std::isnan(v)) continue;
    // The strict > keeps the earliest cell on a tie. Cells under minTrades or with a NaN objective
    // are never chosen.
    if (best < 0 || v > value) {
      best = static_cast<int>(i);
      value = v;
    }
  }
  return best;
}

}  // namespace

SweepResult RunSweep(const Backtest& bt, const SweepOptions& o, const std::string& marksRoot,
                     const std::function<bool(int, int)>& progress) {
  if (o.vary.empty() || o.vary.size() > 2) throw std::invalid_argument("a sweep varies one or two settings");
  SweepResult r;
  r.firstWeek = bt.firstWeek();
  r.lastWeek = bt.lastWeek();
  // The weeks are checked before any back-test runs, so a split or window that leaves nothing to
  // choose on fails at once.
  CheckSweepWeeks(o, r.lastWeek - r.firstWeek + 1);
  // With one axis the inner loop runs once over a blank value, which is not stored in the cell.
  const std::vector<std::string> none{""};
  const auto& second = o.vary.size() > 1 ? o.vary[1].values : none;
  // The first axis is the outer loop and the second the inner, so cell i has first-axis value i /
  // rows and second-axis value i % rows. The heat map lays out its cells in this order.
  for (const std::string& a : o.vary[0].values) {
    for (const std::string& b : second) {
      SweepCell c;
      // Each cell starts from the base profile, so the settings not varied keep the base's values.
      c.profile = o.base;
      c.values.push_back(a);
      SetProfileValue(c.profile, o.vary[0].name, a);
      if (o.vary.size() > 1) {
        c.values.push_back(b);
        SetProfileValue(c.profile, o.vary[1].name, b);
      }
      r.cells.push_back(std::move(c));
    }
  }
  // Cells side by side, each on one thread: a cell's own work is too small to share.
  const int total = static_cast<int>(r.cells.size()) + 1;
  std::atomic<int> done{0};
  std::atomic<bool> cancelled{false};
  std::mutex progressLock;
  ParallelFor(total, o.threads, [&](int i) {
    // After a cancel, calls not yet started return at once, and those already running finish.
    if (cancelled.load()) return;
    // The last index runs r.standard, which keeps a default-constructed Profile, so it runs the
    // standard settings rather than o.base.
    SweepCell& c = i < total - 1 ? r.cells[static_cast<size_t>(i)] : r.standard;
    BacktestSettings settings = BacktestSettingsOf(c.profile);
    // The screening part is replaced with one that reads margin marks when the cell's profile is
    // shortable-only.
    settings.screening = ScreeningSettingsFor(c.profile, marksRoot);
    c.weeks = RecordWeeks(bt, o.kind, settings, 1);
    const int k = ++done;
    if (progress) {
      // The lock stops progress calls from overlapping, and a false answer from any of them stops
      // the rest.
      std::lock_guard<std::mutex> lock(progressLock);
      if (!progress(k, total)) cancelled.store(true);
    }
  });
  // A cancelled sweep returns an empty result rather than a partial one.
  if (cancelled.load()) return SweepResult{};
  ChooseOnSplit(r, o);
  if (o.walkForward > 0) ChooseWalkForward(r, o);
  return r;
}

int SweepPurgeWeeks(const SweepOptions& o) {
  // With no horizon axis the purge is the base's horizon; with one, it is the largest varied
  // horizon, so 4:12:4 gives 12.
  int weeks = o.base.exit.horizon;
  for (const SweepAxis& a : o.vary) {
    if (a.name != "horizon") continue;
    weeks = 0;
    for (const std::string& v : a.values) {
      Profile p = o.base;
      SetProfileValue(p, a.name, v);
      weeks = std::max(weeks, p.exit.horizon);
    }
  }
  return weeks;
}

namespace {

// The older part of `weeks` weeks a split chooses on, before the purge.
size_t SplitCut(double split, size_t weeks) {
  // A split of 0, of 1 or outside (0, 1) chooses on every week. For 100 weeks and a split of 0.7
  // the cut is 70.
  if (!(split > 0 && split < 1)) return weeks;
  return static_cast<size_t>(std::floor(static_cast<double>(weeks) * split));
}

}  // namespace

void CheckSweepWeeks(const SweepOptions& o, int weeks) {
  const int purge = SweepPurgeWeeks(o);
  const size_t n = static_cast<size_t>(std::max(weeks, 0));
  const size_t cut = SplitCut(o.split, n);
  // Example: 20 weeks, split 0.5 and horizon 13 give a cut of 10, which is at most 13, so every
  // older week would be purged and the check throws.
  if (cut < n && cut <= static_cast<size_t>(purge))
    throw std::invalid_argument("--split " + ValueText(o.split) + " leaves no week to choose on: the older " +
                                std::to_string(cut) + " weeks are all within the horizon (" +
                                std::to_string(purge) + " weeks) of the newer ones");
  // A window no longer than the purge would leave no training week.
  if (o.walkForward > 0 && o.walkForward <= purge)
    throw std::invalid_argument("--walk-forward needs more weeks than the horizon (" + std::to_string(purge) + ")");
}

void ChooseOnSplit(SweepResult& r, const SweepOptions& o) {
  const size_t n = r.standard.weeks.size();
  const size_t cut = SplitCut(o.split, n);
  // Without weeks to prove on, every week is chosen on.
  const size_t purge = cut < n ? std::min(cut, static_cast<size_t>(SweepPurgeWeeks(o))) : 0;
  // For 100 weeks, split 0.7 and horizon 8: cut 70 and purge 8, so the choice uses weeks 0..61,
  // leaves out 62..69, and is proved on 70..99.
  const size_t chosenTo = cut - purge;
  r.purged = static_cast<int>(purge);
  r.inFrom = r.firstWeek;
  r.inTo = r.firstWeek + static_cast<int>(chosenTo) - 1;
  // An outFrom of 0 means there is no out-of-sample part, and SweepCsv tests for it.
  r.outFrom = r.outTo = 0;
  if (cut < n) {
    r.outFrom = r.firstWeek + static_cast<int>(cut);
    r.outTo = r.lastWeek;
  }
  auto measure = [&](SweepCell& c) {
    c.inSample = MeasureRecords(c.weeks, 0, chosenTo);
    // Without a split, cut equals n, so outOfSample measures an empty span.
    c.outOfSample = MeasureRecords(c.weeks, cut, n);
    c.enoughTrades = c.inSample.trades >= o.minTrades;
  };
  for (SweepCell& c : r.cells) measure(c);
  measure(r.standard);
  // Only the chosen weeks decide best; the out-of-sample record is only shown.
  r.best = Best(r.cells, o.objective, o.minTrades, 0, chosenTo);
}

void ChooseWalkForward(SweepResult& r, const SweepOptions& o) {
  const size_t n = r.standard.weeks.size();
  r.windows.clear();
  const size_t w = static_cast<size_t>(o.walkForward);
  // The purge is capped at the window, which would then train on an empty span; CheckSweepWeeks
  // refuses that case before a sweep.
  const size_t purge = std::min(w, static_cast<size_t>(SweepPurgeWeeks(o)));
  TradeStatsBuilder chosen, standard;
  // For n 120, window 52 and purge 8: t = 52 trains on 0..43 and tests 52..64, t = 65 trains on
  // 13..56 and tests 65..77, and so on up to t = 117, which tests 117..119.
  for (size_t t = w; t < n; t += kWalkStep) {
    WalkWindow win;
    win.trainFrom = r.firstWeek + static_cast<int>(t - w);
    win.trainTo = r.firstWeek + static_cast<int>(t - purge) - 1;
    const size_t end = std::min(n, t + kWalkStep);
    win.testFrom = r.firstWeek + static_cast<int>(t);
    win.testTo = r.firstWeek + static_cast<int>(end) - 1;
    win.chosen = Best(r.cells, o.objective, o.minTrades, t - w, t - purge);
    // A window with no qualifying cell applies the standard, so its weeks still count in the
    // joined record.
    const SweepCell& applied = win.chosen >= 0 ? r.cells[static_cast<size_t>(win.chosen)] : r.standard;
    // Both builders take the same test weeks, so walkForward and walkStandard compare the same
    // span.
    for (size_t k = t; k < end; ++k) {
      const WeekRecord& a = applied.weeks[k];
      chosen.addWeek(a.candidates, a.wins, a.losses, a.returns);
      const WeekRecord& s = r.standard.weeks[k];
      standard.addWeek(s.candidates, s.wins, s.losses, s.returns);
    }
    r.windows.push_back(win);
  }
  r.walkForward = chosen.result();
  r.walkStandard = standard.result();
}

namespace {

// Candidates, wins and losses, followed by StatsCsvFields' columns, in the order StatsHeader names
// them.
std::string StatsFields(const TradeStats& t) {
  return std::to_string(t.candidates) + "," + std::to_string(t.wins) + "," + std::to_string(t.losses) + "," +
         StatsCsvFields(t);
}

std::string StatsHeader(const std::string& prefix) {
  std::string h;
  for (const char* n : {"candidates", "wins", "losses", "trades", "decided_win_rate", "wilson_low", "wilson_high",
                        "expectancy_pct", "profit_factor", "equity", "max_drawdown_pct"})
    h += std::string(h.empty() ? "" : ",") + prefix + n;
  return h;
}

}  // namespace

std::string SweepCsv(const SweepResult& r, const SweepOptions& o) {
  // Filler for columns a line has no record for: zero counts, NaN ratios, equity 1 and drawdown 0.
  const TradeStats empty{0, 0, 0, 0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::quiet_NaN(), 1, 0};
  // The out-of-sample columns are filled only when ChooseOnSplit has set outFrom.
  const bool out = r.outFrom > 0;
  std::string text = "line";
  for (const SweepAxis& a : o.vary) text += "," + a.name;
  text += ",from,to," + StatsHeader("in_") + ",out_from,out_to," + StatsHeader("out_") + "\n";
  auto line = [&](const std::string& label, const std::vector<std::string>& values, const SweepCell& c) {
    std::string s = label;
    for (const std::string& v : values) s += "," + v;
    s += "," + std::to_string(r.inFrom) + "," + std::to_string(r.inTo) + "," + StatsFields(c.inSample) + ",";
    s += out ? std::to_string(r.outFrom) + "," + std::to_string(r.outTo) + "," + StatsFields(c.outOfSample)
             : ",," + StatsFields(empty);
    return s + "\n";
  };
  for (const SweepCell& c : r.cells) text += line("cell", c.values, c);
  // The best cell is written twice: once among the cells and again as "best".
  if (r.best >= 0) text += line("best", r.cells[static_cast<size_t>(r.best)].values, r.cells[static_cast<size_t>(r.best)]);
  std::vector<std::string> standardValues;
  const Profile standard;
  // The standard line's axis values are the defaults' texts, so gauge shows "default".
  for (const SweepAxis& a : o.vary) standardValues.push_back(ProfileValueText(standard, a.name));
  text += line("standard", standardValues, r.standard);
  if (o.walkForward > 0) {
    for (const WalkWindow& w : r.windows) {
      text += "window";
      for (size_t k = 0; k < o.vary.size(); ++k)
        text += "," + (w.chosen >= 0 ? r.cells[static_cast<size_t>(w.chosen)].values[k] : standardValues[k]);
      text += "," + std::to_string(w.trainFrom) + "," + std::to_string(w.trainTo) + "," +
              std::to_string(w.testFrom) + "," + std::to_string(w.testTo) + "\n";
    }
    if (!r.windows.empty()) {
      const std::string from = std::to_string(r.windows.front().testFrom), to = std::to_string(r.windows.back().testTo);
      std::string blanks;
      for (size_t k = 0; k < o.vary.size(); ++k) blanks += ",";
      // The axis and in-sample range columns are blank and the in stats are filler. The joined
      // record goes in the out columns, with the span of all test weeks as its range.
      text += "walk-forward" + blanks + ",,," + StatsFields(empty) + "," + from + "," + to + "," +
              StatsFields(r.walkForward) + "\n";
      text += "standard-on-windows" + blanks + ",,," + StatsFields(empty) + "," + from + "," + to + "," +
              StatsFields(r.walkStandard) + "\n";
    }
  }
  return text;
}

}  // namespace quelbo
