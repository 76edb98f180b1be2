#include "watch/ui/WatchWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include "backtest/ui/CandidateChartWindow.h"
#include "data/SharedState.h"
#include "fixture/WatchRoads.h"
#include "platform/Grid.h"
#include "ScriptedDialogs.h"

namespace quelbo {
namespace {

using testing::S;

struct ShownWatch {
  ShownWatch() {
    testing::WriteWatchRoads(db);
    state.WorkDir = db.workDir();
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
