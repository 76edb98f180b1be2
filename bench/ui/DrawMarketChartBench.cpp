// The main window's whole drawing road: read "driver", the weekly calendar and the index average's
// bars, adjust them, compute the gauge and the band chain, and draw into a 1280 x 720 picture box.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <vector>

#include "data/SharedState.h"
#include "fixture/FixtureDb.h"
#include "mainwindow/MainWindow.h"
#include "platform/AppSetup.h"
#include "platform/Dialogs.h"
#include "platform/PictureBox.h"
#include "ui/OffscreenNoise.h"

namespace {

// Dialogs that show nothing and answer every input with an empty string, so the window never waits
// on a user.
class SilentDialogs : public quelbo::platform::Dialogs {
 public:
  void message(QWidget*, const QString&, const QString&, quelbo::platform::MessageIcon) override {}
  QString input(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

void BM_DrawMarketChart(benchmark::State& st) {
  quelbo::testing::FixtureDb db;
  db.writeDriver();
  db.writeStandardCalendars(20081226);
  std::vector<quelbo::testing::Bar> bars;
  for (int i = 1; i <= 300; ++i) {
    // A sine swing of 2,500 around 12,000 plus 8 per week; e.g. i = 1 gives about 12,227 + 8 =
    // 12,235. Highs sit 120 above and lows 110 below the open and close.
    const float c = static_cast<float>(12000 + 2500 * std::sin(i / 11.0) + 8 * i);
    const float o = static_cast<float>(c - 150 * std::cos(i / 3.0));
    bars.push_back({o, std::max(o, c) + 120, std::min(o, c) - 110, c, 1e6 + 2e5 * std::sin(i / 5.0), 0});
  }
  db.writeBars(1004, 'w', bars);

  quelbo::SharedState state;
  state.WorkDir = db.workDir();
  SilentDialogs dialogs;
  quelbo::MainWindow window(state, dialogs);
  // The extra 48 pixels of height leave the picture box at 1280 x 720, which the check below
  // requires.
  window.resize(1280, 48 + 720);
  // One untimed draw first: a wrong picture size or a cursor offset other than 250 skips the
  // benchmark rather than timing another drawing.
  window.DrawMarketChart();
  if (window.Picture1().image().size() != QSize(1280, 720) || state.CursorOffset != 250) {
    st.SkipWithError("the chart was not drawn at 1280 x 720");
    return;
  }
  for (auto _ : st) {
    window.DrawMarketChart();
    benchmark::DoNotOptimize(window.Picture1().image().constBits());
  }
}
BENCHMARK(BM_DrawMarketChart)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Runs without a display by choosing the offscreen platform, unless the variable is already set.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  quelbo::testing::InstallOffscreenNoiseFilter();
  // The QApplication must exist before any widget, here and in the other UI benchmark files that
  // share this main.
  QApplication app(argc, argv);
  quelbo::platform::SetupApplication(app);
  benchmark::Initialize(&argc, argv);
  // Arguments the benchmark library did not consume end the run with exit code 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
