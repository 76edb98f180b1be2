// Drawing a stock chart of a result list: 186 weekly candlesticks with price lines, date marks and
// the search-week marker, into a picture box of the chart window's size (804 x 386) and of a large
// window (1280 x 720); and the whole road of a step in the chart window (bars read, adjusted, drawn).
// The QApplication comes from the main() of DrawMarketChartBench.cpp.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/Cp932.h"
#include "data/DataStore.h"
#include "data/SharedState.h"
#include "fixture/FixtureDb.h"
#include "platform/AppSetup.h"
#include "platform/Dialogs.h"
#include "platform/PictureBox.h"
#include "results/ui/CandleChartDrawing.h"
#include "results/ui/StockChartWindow.h"
#include "results/ui/ResultWindow.h"

namespace {

using quelbo::testing::Bar;

// Dialogs that show nothing and answer every input with an empty string, so no step of the chart
// window waits on a user.
class SilentDialogs : public quelbo::platform::Dialogs {
 public:
  void message(QWidget*, const QString&, const QString&, quelbo::platform::MessageIcon) override {}
  QString input(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

// 300 weekly bars swinging 20% around the level and rising 2 per week; e.g. level 800 at i = 1
// gives about 817.7 + 2 = 819.7. High and low lie one percent of the level beyond the open and
// close.
std::vector<Bar> WavyBars(double level) {
  std::vector<Bar> bars;
  for (int i = 1; i <= 300; ++i) {
    const float c = static_cast<float>(level * (1 + 0.2 * std::sin(i / 9.0)) + 2 * i);
    const float o = static_cast<float>(c - level * 0.02 * std::cos(i / 2.0));
    bars.push_back({o, std::max(o, c) + static_cast<float>(level * 0.01), std::min(o, c) - static_cast<float>(level * 0.01),
                    c, 1e5, 0});
  }
  return bars;
}

// The files are all written before ReadDataRoot fills the state's data root, which every benchmark
// below reads from.
struct ChartDb {
  ChartDb() {
    db.writeDriver();
    weekly = db.writeStandardCalendars(20081226);
    db.writeBars(1301, 'w', WavyBars(800));
    db.writeBars(1302, 'w', WavyBars(2500));
    db.writeIndex(1301, quelbo::Utf8ToCp932("極洋"));
    db.writeIndex(1302, quelbo::Utf8ToCp932("ソニー"));
    // Names go in as CP932 bytes, the same encoding as the index records; the week comes from the
    // 200th calendar entry.
    const std::string text = std::to_string(weekly[199]) + " 2\r\n1,1301," + quelbo::Utf8ToCp932("\"極洋\"") +
                             ",800\r\n2,1302," + quelbo::Utf8ToCp932("\"ソニー\"") + ",2500\r\n";
    db.writeFile("Velkors.csv", text);
    state.WorkDir = db.workDir();
    quelbo::ReadDataRoot(state);
  }
  quelbo::testing::FixtureDb db;
  std::vector<int32_t> weekly;
  quelbo::SharedState state;
  SilentDialogs dialogs;
};

void BM_DrawCandleChart(benchmark::State& st) {
  ChartDb c;
  quelbo::BarSet& bars = c.state.Bars;
  bars.PeriodKind = quelbo::kWeekly;
  // Calendar and bars are loaded once, outside the loop, so only the drawing is timed.
  quelbo::LoadCalendar(c.state.DataRoot, bars);
  bars.CurrentCode = 1301;
  quelbo::LoadBars(c.state.DataRoot, bars);

  quelbo::platform::PictureBox picture;
  picture.setFont(quelbo::platform::GothicFont(9.75));
  picture.setBackColor(Qt::black);
  picture.setForeColor(Qt::white);
  // The picture takes its width and height from the benchmark arguments, 804 x 386 or 1280 x 720.
  picture.setGeometry(0, 0, static_cast<int>(st.range(0)), static_cast<int>(st.range(1)));
  // One untimed draw first: an empty range or a start bar other than 115 skips the benchmark
  // instead of timing a different chart.
  const quelbo::CandleChartLayout check = quelbo::DrawCandleChart(picture, bars, 200);
  if (check.range.empty() || check.startBar != 115) {
    st.SkipWithError("the chart was not drawn");
    return;
  }
  for (auto _ : st) {
    // Cleared before each draw so that every iteration draws on a blank picture.
    picture.cls();
    const quelbo::CandleChartLayout l = quelbo::DrawCandleChart(picture, bars, 200);
    benchmark::DoNotOptimize(l.range.top);
    benchmark::DoNotOptimize(picture.image().constBits());
  }
}
BENCHMARK(BM_DrawCandleChart)->Args({804, 386})->Args({1280, 720})->Unit(benchmark::kMillisecond);

// "次銘柄" and "前銘柄" in turn: each reads the bar file, adjusts it and draws the chart.
void BM_StepStockChart(benchmark::State& st) {
  ChartDb c;
  // Owned through a raw pointer and deleted on both the early exit and the normal one.
  auto* list = new quelbo::ResultWindow(quelbo::ResultWindow::Variant::ShortSearch, c.state, c.dialogs);
  list->load();
  // The double-click opens the chart window; the check below also covers a null window.
  list->GridDblClick();
  quelbo::StockChartWindow* chart = list->chartWindow();
  if (chart == nullptr || chart->layout().range.empty()) {
    st.SkipWithError("the chart window did not open");
    delete list;
    return;
  }
  auto step = quelbo::StockChartWindow::Button::Next;
  for (auto _ : st) {
    // Next and Previous alternate, so with two stocks in the list each step moves back and forth
    // and reads, adjusts and draws a bar file.
    chart->ButtonClick(step);
    step = step == quelbo::StockChartWindow::Button::Next ? quelbo::StockChartWindow::Button::Previous
                                                           : quelbo::StockChartWindow::Button::Next;
    benchmark::DoNotOptimize(chart->Picture1().image().constBits());
  }
  delete list;
}
BENCHMARK(BM_StepStockChart)->Unit(benchmark::kMillisecond);

}  // namespace
