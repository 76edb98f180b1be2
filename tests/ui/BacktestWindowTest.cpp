#include "backtest/ui/BacktestWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "ScriptedDialogs.h"
#include "backtest/BacktestCsv.h"
#include "data/Cp932.h"
#include "data/SharedState.h"
#include "fixture/BacktestCounts.h"
#include "fixture/FixtureDb.h"
#include "mainwindow/MainWindow.h"
#include "platform/AppSetup.h"
#include "platform/Grid.h"
#include "platform/PictureBox.h"
#include "results/ResultList.h"
#include "screening/MarketState.h"

namespace quelbo {
namespace {

using testing::FixtureDb;

// Two stocks whose gauge reaches the high zone at the top of their climbs.
struct ClimbDb {
  ClimbDb() {
    db.writeDriver();
    db.writeStandardCalendars();
    std::vector<testing::Bar> index;
    for (int i = 1; i <= 300; ++i) index.push_back(testing::Flat(10000 + 10.0f * static_cast<float>(i)));
    db.writeBars(1004, 'w', index);
    db.writeIndex(1301, "A");
    db.writeBarsAt(1301, 'w', 1, testing::Climb(150, 40));
    db.writeIndex(1302, "B");
    db.writeBarsAt(1302, 'w', 1, testing::Climb(170, 30, 300));
    db.writeCodeList({1004, 1301, 1302});
  }
  FixtureDb db;
};

BacktestRun ReferenceRun(const std::filesystem::path& workDir) {
  SharedState market;
  market.WorkDir = workDir;
  LoadMarketState(market);
  const Backtest bt = Backtest::Load(market);
  return bt.run(ScreeningKind::HighZone, bt.firstWeek(), bt.lastWeek());
}

bool WaitFor(BacktestWindow& w) {
  QSignalSpy spy(&w, &BacktestWindow::finished);
  return !w.running() || spy.wait(20000);
}

TEST(BacktestWindow, RunsOffTheGuiThreadAndShowsWeeksRowsAndCandidates) {
  ClimbDb fixture;
  BacktestWindow w(fixture.db.workDir(), ScreeningKind::HighZone);
  w.load();
  w.show();
  EXPECT_TRUE(w.running());
  EXPECT_TRUE(w.progressBar().isVisible());
  EXPECT_FALSE(w.exportButton().isEnabled());
  ASSERT_TRUE(WaitFor(w));
  EXPECT_FALSE(w.progressBar().isVisible());
  EXPECT_EQ(w.windowTitle(), QStringLiteral("検証"));

  const BacktestRun expected = ReferenceRun(fixture.db.workDir());
  ASSERT_NE(w.result(), nullptr);
  ASSERT_EQ(w.weeksGrid().rows(), 251);
  const Summary all = Summarize(expected.all);
  ASSERT_GT(all.candidates, 0);
  EXPECT_TRUE(w.summaryLabel().text().contains(QStringLiteral("候補 %1　勝 %2").arg(all.candidates).arg(all.wins)))
      << w.summaryLabel().text().toStdString();

  int row = 0;
  for (size_t i = 0; i < expected.weeks.size() && row == 0; ++i)
    if (!expected.weeks[i].candidates.empty()) row = static_cast<int>(i) + 1;
  const BacktestWeek& week = expected.weeks[static_cast<size_t>(row - 1)];
  EXPECT_EQ(w.weeksGrid().textMatrix(row, 0), QString::number(week.slot));
  EXPECT_EQ(w.weeksGrid().textMatrix(row, 3), QString::number(week.candidates.size()));

  int chosen = 0;
  w.onWeekChosen = [&chosen](int slot) { chosen = slot; };
  w.weeksGrid().setRow(row);
  emit w.weeksGrid().rowDoubleClicked();
  EXPECT_EQ(chosen, week.slot);
  ASSERT_EQ(w.candidatesGrid().rows(), static_cast<int>(week.candidates.size()) + 1);
  for (int c = 0; c < ResultList::Cols; ++c)
    EXPECT_EQ(w.candidatesGrid().textMatrix(1, c), platform::FromCp932(week.candidates[0].cells[static_cast<size_t>(c)]));
  EXPECT_EQ(w.candidatesGrid().textMatrix(1, ResultList::Cols),
            QString::fromUtf8(OutcomeText(week.candidates[0].trade.outcome)));

  // The last row of the judgment grid is the whole.
  const platform::Grid& rows = w.rowsGrid();
  EXPECT_EQ(rows.textMatrix(rows.rows() - 1, 0), QStringLiteral("全体"));
  EXPECT_EQ(rows.textMatrix(rows.rows() - 1, 2), QString::number(all.candidates));
}

TEST(BacktestWindow, ExportsTheWeeksAsCsvInCp932) {
  ClimbDb fixture;
  BacktestWindow w(fixture.db.workDir(), ScreeningKind::HighZone);
  const std::filesystem::path out = fixture.db.workDir() / "weeks.csv";
  QString suggested;
  w.askExportFile = [&](QWidget*, const QString& s) {
    suggested = s;
    return QString::fromStdString(out.string());
  };
  w.load();
  ASSERT_TRUE(WaitFor(w));
  ASSERT_TRUE(w.exportButton().isEnabled());
  w.exportButton().click();
  EXPECT_TRUE(suggested.startsWith(QString::fromStdString(fixture.db.workDir().string())));
  const std::string bytes = fixture.db.readFile(out);
  EXPECT_EQ(bytes, CsvFileBytes(BacktestCsv(ReferenceRun(fixture.db.workDir()))));
  // The same file judged by its own counts, not by the code that wrote it.
  EXPECT_GT(testing::ExpectBacktestCountsAddUp(bytes)[0], 0);

  QStringList problems;
  w.onProblem = [&](const QString& text) { problems << text; };
  EXPECT_FALSE(w.ExportCsv(QString::fromStdString((fixture.db.workDir() / "missing" / "x.csv").string())));
  EXPECT_EQ(problems.size(), 1);
}

TEST(BacktestWindow, AMissingCodeListIsReported) {
  ClimbDb fixture;
  std::filesystem::remove(fixture.db.dataDir() / "KARAURI.TBL");
  BacktestWindow w(fixture.db.workDir(), ScreeningKind::ShortSearch1);
  QStringList problems;
  w.onProblem = [&](const QString& text) { problems << text; };
  w.load();
  ASSERT_TRUE(WaitFor(w));
  EXPECT_EQ(w.result(), nullptr);
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].contains(QStringLiteral("KARAURI.TBL"))) << problems[0].toStdString();
  EXPECT_FALSE(w.exportButton().isEnabled());
}

TEST(MainWindowChartMenu, EntriesRunTheirActions) {
  ClimbDb fixture;
  SharedState state;
  state.WorkDir = fixture.db.workDir();
  testing::ScriptedDialogs dialogs;
  MainWindow window(state, dialogs);
  int opened = 0;
  window.addChartMenuEntry(QStringLiteral("検証：空売り検索①…"), [&] { ++opened; });
  const QList<QAction*> entries = window.chartMenu().actions();
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0]->text(), QStringLiteral("検証：空売り検索①…"));
  entries[0]->trigger();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(window.Picture1().contextMenuPolicy(), Qt::CustomContextMenu);
}

}  // namespace
}  // namespace quelbo
