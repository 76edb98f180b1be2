#include "watch/ui/WatchWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include "backtest/ui/CandidateChartWindow.h"
#include "data/SharedState.h"
#include "fixture/WatchRoads.h"
#include "platform/Grid.h"
#include "platform/PictureBox.h"
#include "results/ui/CandleChartDrawing.h"
#include "ScriptedDialogs.h"

namespace quelbo {
namespace {

using testing::S;

struct ShownWatch {
  ShownWatch() {
    testing::WriteWatchRoads(db);
    state.WorkDir = db.workDir();
    state.DataRoot = db.dataRoot();  // as the main window has read it
    window.load();
    window.show();
    window.Recompute();
    QCoreApplication::processEvents();
  }
  testing::FixtureDb db;
  SharedState state;
  testing::ScriptedDialogs dialogs;
  WatchWindow window{state, dialogs, [] { return BacktestSettings{}; }};
};

TEST(WatchWindow, OpenTradesFirstNearestTheStopAndTheFilters) {
  ShownWatch w;
  const std::vector<WatchRow> rows = w.window.shown();
  ASSERT_GE(rows.size(), 7u);
  EXPECT_TRUE(w.dialogs.messages.empty());
  ASSERT_EQ(w.window.grid()->rows(), static_cast<int>(rows.size()) + 1);
  // The open trade at S nearest its stop is 1304, 1 % under it; open rows come before decided ones.
  EXPECT_EQ(rows[0].status, WatchStatus::Open);
  bool decided = false;
  for (const WatchRow& r : rows) {
    EXPECT_FALSE(decided && r.status == WatchStatus::Open);
    decided = decided || r.status != WatchStatus::Open;
  }
  for (size_t i = 1; i < rows.size() && rows[i].status == WatchStatus::Open; ++i)
    EXPECT_LE(rows[i - 1].toStop, rows[i].toStop);
  EXPECT_EQ(w.window.grid()->textMatrix(1, kWatchStatus), QStringLiteral("継続中"));

  w.window.statusFilter()->setCurrentIndex(3);  // 損切り
  ASSERT_FALSE(w.window.shown().empty());
  for (const WatchRow& r : w.window.shown()) EXPECT_EQ(r.status, WatchStatus::Stopped);
  EXPECT_EQ(w.window.grid()->rows(), static_cast<int>(w.window.shown().size()) + 1);
  w.window.kindFilter()->setCurrentIndex(1);  // search 1 finds none of the roads' climbs at S
  for (const WatchRow& r : w.window.shown()) EXPECT_EQ(r.kind, ScreeningKind::ShortSearch1);
  w.window.kindFilter()->setCurrentIndex(3);
  w.window.statusFilter()->setCurrentIndex(0);
  size_t high = 0;
  for (const WatchRow& r : rows) high += r.kind == ScreeningKind::HighZone;
  EXPECT_EQ(w.window.shown().size(), high);
  for (const WatchRow& r : w.window.shown()) EXPECT_EQ(r.kind, ScreeningKind::HighZone);
}

TEST(WatchWindow, EnterOpensTheStocksChartAtItsSearchWeek) {
  ShownWatch w;
  w.window.statusFilter()->setCurrentIndex(2);  // 達成: 1301 at S among them
  const std::vector<WatchRow>& rows = w.window.shown();
  int row = 0;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].code == 1301 && rows[i].slot == S) row = static_cast<int>(i) + 1;
  ASSERT_GT(row, 0);
  w.window.grid()->setRow(row);
  w.window.grid()->setFocus();
  QTest::keyClick(w.window.grid(), Qt::Key_Return);
  CandidateChartWindow* chart = w.window.chart();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->code(), 1301);
  EXPECT_EQ(chart->week(), S);
}

// The plan's lines land on the pixel rows of their prices at two sizes, in the chart's units after
// a split, and go away with "売買目安".
TEST(WatchWindow, TheChartDrawsTargetAndStopWhereTheirPricesAre) {
  ShownWatch w;
  for (int code : {1303, 1305}) {  // 1305 halved its prices at S+2: the chart shows the old ones halved
    SCOPED_TRACE(code);
    const std::vector<WatchRow>& rows = w.window.shown();
    int row = 0;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].code == code && rows[i].slot == S) row = static_cast<int>(i) + 1;
    ASSERT_GT(row, 0);
    const float c = rows[static_cast<size_t>(row - 1)].close;
    w.window.grid()->setRow(row);
    QTest::keyClick(w.window.grid(), Qt::Key_Return);
    CandidateChartWindow* chart = w.window.chart();
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(chart->planBox().isVisible());
    ASSERT_TRUE(chart->drawnPlan().has_value());
    const float units = code == 1305 ? 0.5f : 1.0f;
    EXPECT_NEAR(chart->drawnPlan()->target, 0.9f * c * units, 1e-2);
    EXPECT_NEAR(chart->drawnPlan()->stop, 1.1f * c * units, 1e-2);
    EXPECT_EQ(chart->drawnPlan()->slot, S);
    // Two sizes, and a screen at twice the pixels (scale factor 2) for the second.
    for (const auto& [size, ratio] : {std::pair{QSize(820, 480), 1.0}, std::pair{QSize(1100, 640), 1.0},
                                      std::pair{QSize(900, 560), 2.0}}) {
      platform::PictureBox& box = chart->Picture1();
      box.setPixelRatio(ratio);
      chart->resize(size);
      QCoreApplication::processEvents();
      const int y = static_cast<int>(std::floor(box.toPixelY(chart->drawnPlan()->target) * ratio + 0.5));
      const QImage image = box.image();
      EXPECT_EQ(image.pixel(static_cast<int>(3 * ratio), y), PlanTargetColor().rgb()) << size.width() << " " << ratio;
      // The price scale's labels keep their column: the line ends before the widest of them.
      EXPECT_NE(image.pixel(image.width() - static_cast<int>(3 * ratio), y), PlanTargetColor().rgb());
    }
    chart->Picture1().setPixelRatio(1);
    chart->resize(QSize(820, 480));
    QCoreApplication::processEvents();
    chart->planBox().setChecked(false);
    const int y = chart->Picture1().toPixel(0, 0.9f * c * units).y();
    EXPECT_FALSE(chart->drawnPlan().has_value());
    EXPECT_NE(chart->Picture1().image().pixel(3, y), PlanTargetColor().rgb());
    chart->planBox().setChecked(true);
  }
}

TEST(WatchWindow, ADatabaseThatCannotBeReadIsTold) {
  testing::FixtureDb db;
  SharedState state;
  state.WorkDir = db.workDir();  // no "driver"
  testing::ScriptedDialogs dialogs;
  WatchWindow window(state, dialogs, {});
  window.load();
  window.Recompute();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("候補の経過を計算できませんでした。")));
  EXPECT_EQ(window.grid()->rows(), 1);
}

}  // namespace
}  // namespace quelbo
