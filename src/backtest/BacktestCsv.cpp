#include "backtest/BacktestCsv.h"

#include <charconv>
#include <cmath>

#include "data/Cp932.h"
#include "data/CsvText.h"
#include "results/ResultList.h"

namespace quelbo {

std::string FixedText(double v, int decimals) {
  if (std::isnan(v)) return {};
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

std::string CsvFileBytes(const std::string& utf8Lines) {
  std::string crlf;
  crlf.reserve(utf8Lines.size() + utf8Lines.size() / 16);
  for (char c : utf8Lines) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return Utf8ToCp932(crlf);
}

std::string WeekCsvHeader() {
  return "slot,date,row,candidates,wins,losses,open,win_rate,median_profit_pct,mean_profit_pct";
}

namespace {

std::string Counts(const Summary& s) {
  return std::to_string(s.candidates) + "," + std::to_string(s.wins) + "," + std::to_string(s.losses) + "," +
         std::to_string(s.open) + "," + FixedText(s.winRate, 4) + "," + FixedText(s.medianProfit, 2) + "," +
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

std::string BacktestCsv(const BacktestRun& run) {
  std::string text = WeekCsvHeader() + "\n";
  for (const BacktestWeek& w : run.weeks) text += WeekCsvLine(w) + "\n";
  for (int row = 1; row <= kJudgmentRows; ++row) {
    const Tally& t = run.byRow[static_cast<size_t>(row)];
    bool occurs = false;
    for (const BacktestWeek& w : run.weeks) occurs = occurs || w.judgmentRow == row;
    if (occurs) text += TotalCsvLine("row", std::to_string(row), Summarize(t)) + "\n";
  }
  return text + TotalCsvLine("all", "", Summarize(run.all)) + "\n";
}

std::string BacktestDetailCsv(const BacktestRun& run) {
  std::string text = "slot,date,row";
  for (const std::string& h : ResultHeaderTexts()) text += "," + CsvField(Cp932ToUtf8(h));
  text += ",outcome,decided,best_profit_pct\n";
  for (const BacktestWeek& w : run.weeks) {
    for (const BacktestCandidate& c : w.candidates) {
      text += std::to_string(w.slot) + "," + DateText8(w.date) + "," + std::to_string(w.judgmentRow);
      for (const std::string& cell : c.cells) text += "," + CsvField(Cp932ToUtf8(cell));
      text += std::string(",") + OutcomeText(c.trade.outcome) + ",";
      if (c.trade.week > 0) text += std::to_string(c.trade.week);
      text += "," + (c.later.found ? FixedText(c.profit, 2) : std::string()) + "\n";
    }
  }
  return text;
}

}  // namespace quelbo
