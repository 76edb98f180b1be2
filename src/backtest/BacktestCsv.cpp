/*
 * Turns a back-test run into text: CSV lines with English headings for the command line, and
 * tables of Japanese headings and UTF-8 cells for the window and its export. Each week's tally
 * goes through Summarize and then FixedText, so a rate or profit with nothing behind it (NaN)
 * becomes an empty field. With `stats`, each line also gets the TradeStats of the weeks it covers.
 * CsvFileBytes is the last step before writing: it changes LF to CR LF and converts the text to
 * CP932.
 */
#include "backtest/BacktestCsv.h"

#include <array>
#include <charconv>
#include <cmath>
#include <iterator>

#include "data/Cp932.h"
#include "data/CsvText.h"
#include "results/ResultList.h"
#include "screening/MarketJudgment.h"

namespace quelbo {

std::string FixedText(double v, int decimals) {
  if (std::isnan(v)) return {};
  char buf[64];
  // std::to_chars ignores the locale and writes no terminator, so the text ends at r.ptr; with
  // `fixed`, 2 decimals turns 66.666… into "66.67".
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

std::string CsvFileBytes(const std::string& utf8Lines) {
  std::string crlf;
  // Reserves room for about one extra CR per 16 bytes; longer texts with more lines just make the
  // string grow.
  crlf.reserve(utf8Lines.size() + utf8Lines.size() / 16);
  for (char c : utf8Lines) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  // CRs go in before the conversion; CR and LF are ASCII, so CP932 keeps them as they are.
  return Utf8ToCp932(crlf);
}

std::string WeekCsvHeader() {
  return "slot,date,row,candidates,wins,losses,open,win_rate_pct,median_profit_pct,mean_profit_pct";
}

namespace {

std::string Counts(const Summary& s) {
  return std::to_string(s.candidates) + "," + std::to_string(s.wins) + "," + std::to_string(s.losses) + "," +
         std::to_string(s.open) + "," + FixedText(s.winRate * 100, 2) + "," + FixedText(s.medianProfit, 2) + "," +
         FixedText(s.meanProfit, 2);
}

}  // namespace

std::string WeekCsvLine(const BacktestWeek& w) {
  return std::to_string(w.slot) + "," + DateText8(w.date) + "," + std::to_string(w.judgmentRow) + "," +
         Counts(Summarize(w.tally));
}

std::string TotalCsvLine(const std::string& label, const std::string& row, const Summary& s) {
  return label + ",," + row + "," + Counts(s);
}

std::string StatsCsvHeader() {
  return "trades,decided_win_rate,wilson_low,wilson_high,expectancy_pct,profit_factor,equity,max_drawdown_pct";
}

std::string StatsCsvFields(const TradeStats& t) {
  // A profit factor with gains and no loss is infinite, and is written as "inf".
  const std::string pf = std::isinf(t.profitFactor) ? std::string("inf") : FixedText(t.profitFactor, 3);
  return std::to_string(t.trades) + "," + FixedText(t.winRate, 4) + "," + FixedText(t.wilsonLow, 4) + "," +
         FixedText(t.wilsonHigh, 4) + "," + FixedText(t.expectancy, 3) + "," + pf + "," + FixedText(t.equity, 4) +
         "," + FixedText(t.maxDrawdown, 2);
}

std::string BacktestCsv(const BacktestRun& run, bool stats) {
  auto tail = [&](const TradeStats& t) { return stats ? "," + StatsCsvFields(t) : std::string(); };
  std::string text = WeekCsvHeader() + (stats ? "," + StatsCsvHeader() : std::string()) + "\n";
  for (const BacktestWeek& w : run.weeks) {
    std::string line = WeekCsvLine(w);
    // Each week line gets the statistics of that week alone, measured as a run of one week.
    if (stats) line += tail(MeasureWeeks({w}));
    text += line + "\n";
  }
  // A row line appears for each judgment row held by at least one week, even when its weeks have
  // no candidates. Counts come from the run's per-row tally; statistics are rebuilt from that
  // row's weeks in order.
  for (int row = 1; row <= kJudgmentRows; ++row) {
    const Tally& t = run.byRow[static_cast<size_t>(row)];
    bool occurs = false;
    TradeStatsBuilder b;
    for (const BacktestWeek& w : run.weeks) {
      occurs = occurs || w.judgmentRow == row;
      if (stats && w.judgmentRow == row) b.addWeek(w);
    }
    if (occurs) text += TotalCsvLine("row", std::to_string(row), Summarize(t)) + tail(b.result()) + "\n";
  }
  if (stats) {
    // Groups neighbouring weeks by year (20080425 / 10000 = 2008). This needs run.weeks in date
    // order; otherwise one year would give several lines.
    for (size_t i = 0; i < run.weeks.size();) {
      const int year = run.weeks[i].date / 10000;
      Tally t;
      TradeStatsBuilder b;
      for (; i < run.weeks.size() && run.weeks[i].date / 10000 == year; ++i) {
        t.add(run.weeks[i].tally);
        b.addWeek(run.weeks[i]);
      }
      const std::string line = TotalCsvLine("year", "", Summarize(t));
      // TotalCsvLine gives "year,,," + counts; dropping its first 5 characters leaves ",," +
      // counts, so the line reads "year,2008,," + counts: the year sits in the date column and the
      // row column stays empty.
      text += "year," + std::to_string(year) + line.substr(5) + tail(b.result()) + "\n";
    }
  }
  return text + TotalCsvLine("all", "", Summarize(run.all)) + tail(MeasureWeeks(run.weeks)) + "\n";
}

std::string BacktestDetailCsv(const BacktestRun& run, bool stats) {
  std::string text = "slot,date,row";
  // Result-list headings are held in CP932 and converted to UTF-8 like the cells.
  for (const std::string& h : ResultHeaderTexts()) text += "," + CsvField(Cp932ToUtf8(h));
  text += ",outcome,decided,best_profit_pct";
  text += stats ? ",net_return_pct,weeks_held,adverse_pct\n" : "\n";
  for (const BacktestWeek& w : run.weeks) {
    for (const BacktestCandidate& c : w.candidates) {
      text += std::to_string(w.slot) + "," + DateText8(w.date) + "," + std::to_string(w.judgmentRow);
      for (const std::string& cell : c.cells) text += "," + CsvField(Cp932ToUtf8(cell));
      text += std::string(",") + OutcomeText(c.trade.outcome) + ",";
      // The decided column holds the deciding week's slot, and stays empty while the trade is open
      // (week 0).
      if (c.trade.week > 0) text += std::to_string(c.trade.week);
      text += "," + (c.later.found ? FixedText(c.profit, 2) : std::string());
      if (stats) {
        const RealisedTrade& r = c.realised;
        // An unrealised trade still writes its three commas, so every row has the same number of
        // columns.
        text += r.realised ? "," + FixedText(r.netPct, 3) + "," + std::to_string(r.weeksHeld) + "," +
                                 FixedText(r.adversePct, 3)
                           : std::string(",,,");
      }
      text += "\n";
    }
  }
  return text;
}

namespace {

// Same order as AddCounts fills them: candidates, wins, losses, open, win rate, median and mean
// best profit.
const char* const kCountHeadings[] = {"候補", "勝", "負", "未決", "勝率(%)", "最大利益中央値(%)", "最大利益平均(%)"};

std::vector<std::string> Headings(std::vector<std::string> first) {
  first.insert(first.end(), std::begin(kCountHeadings), std::end(kCountHeadings));
  return first;
}

void AddCounts(std::vector<std::string>& cells, const Summary& s) {
  for (int n : {s.candidates, s.wins, s.losses, s.open}) cells.push_back(std::to_string(n));
  // The window shows the win rate with one decimal; the command-line CSV uses two.
  cells.push_back(FixedText(s.winRate * 100, 1));
  cells.push_back(FixedText(s.medianProfit, 2));
  cells.push_back(FixedText(s.meanProfit, 2));
}

void AddCsvLines(std::string& text, const BacktestTable& table) {
  for (const std::vector<std::string>& row : table) {
    for (size_t c = 0; c < row.size(); ++c) text += (c > 0 ? "," : "") + CsvField(row[c]);
    text += "\n";
  }
}

}  // namespace

BacktestTable BacktestWeekTable(const BacktestRun& run) {
  BacktestTable table{Headings({"週", "日付", "大勢判断", "判断の要旨"})};
  for (const BacktestWeek& w : run.weeks) {
    std::vector<std::string> cells{std::to_string(w.slot), DateText8(w.date), std::to_string(w.judgmentRow),
                                   JudgmentLabel(w.judgmentRow)};
    AddCounts(cells, Summarize(w.tally));
    table.push_back(std::move(cells));
  }
  return table;
}

BacktestTable BacktestRowTable(const BacktestRun& run) {
  // Counts the weeks of each judgment row, skipping rows outside 1..kJudgmentRows; a row with no
  // weeks gets no table row.
  std::array<int, kJudgmentRows + 1> weeks{};
  for (const BacktestWeek& w : run.weeks)
    if (w.judgmentRow >= 1 && w.judgmentRow <= kJudgmentRows) ++weeks[static_cast<size_t>(w.judgmentRow)];
  BacktestTable table{Headings({"大勢判断", "判断の要旨", "週数"})};
  for (int row = 1; row <= kJudgmentRows; ++row) {
    const size_t r = static_cast<size_t>(row);
    if (weeks[r] == 0) continue;
    std::vector<std::string> cells{std::to_string(row), JudgmentLabel(row), std::to_string(weeks[r])};
    AddCounts(cells, Summarize(run.byRow[r]));
    table.push_back(std::move(cells));
  }
  // The whole line's week count is every week of the run, including any whose row fell outside the
  // range.
  std::vector<std::string> whole{"全体", "", std::to_string(run.weeks.size())};
  AddCounts(whole, Summarize(run.all));
  table.push_back(std::move(whole));
  return table;
}

std::string BacktestTablesCsv(const BacktestRun& run) {
  std::string text;
  AddCsvLines(text, BacktestWeekTable(run));
  text += "\n";
  AddCsvLines(text, BacktestRowTable(run));
  return text;
}

}  // namespace quelbo
