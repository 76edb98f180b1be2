/*
 * Tests `BacktestWindow`, which runs a back-test off the GUI thread and shows its weeks, rows and
 * candidates in grids beside a chart. Most tests build a `ClimbDb` fixture, call `load()`, wait
 * for `finished`, and compare the window against `ReferenceRun`, the same back-test run directly.
 * Other tests cover the CSV export in CP932, a missing code list, the `BacktestWindows` set that
 * places one window per screening kind and opens candidate charts, and the main window's chart
 * menu.
 */
#include "backtest/ui/BacktestWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "ClimbDb.h"
#include "ScriptedDialogs.h"
#include "backtest/BacktestCsv.h"
#include "backtest/ui/BacktestWindows.h"
#include "data/Cp932.h"
#include "data/SharedState.h"
#include "fixture/FixtureDb.h"
#include "indicators/MarketState.h"
#include "mainwindow/MainWindow.h"
#include "platform/AppSetup.h"
#include "platform/Grid.h"
#include "platform/PictureBox.h"
#include "results/ResultList.h"
#include "indicators/MarketState.h"
#include "screening/MarketJudgment.h"

namespace quelbo {
namespace {

using testing::FixtureDb;

// Runs the high-zone screening synchronously from the first to the last week of the data in
// `workDir`, giving the result the window is expected to show.
BacktestRun ReferenceRun(const std::filesystem::path& workDir) {
  SharedState market;
  market.WorkDir = workDir;
  LoadMarketState(market);
  const Backtest bt = Backtest::Load(market);
  return bt.run(ScreeningKind::HighZone, bt.firstWeek(), bt.lastWeek());
}

// The spy is made before `running()` is read, so a `finished` emitted in between is still caught;
// returns false only if a running back-test does not finish within 20 seconds.
bool WaitFor(BacktestWindow& w) {
  QSignalSpy spy(&w, &BacktestWindow::finished);
  return !w.running() || spy.wait(20000);
}

TEST(BacktestWindow, RunsOffTheGuiThreadAndShowsWeeksRowsAndCandidates) {
  ClimbDb fixture;
  BacktestWindow w(fixture.db.workDir(), ScreeningKind::HighZone);
  w.load();
  w.show();
  // Right after `load()` the run is still going: the progress bar shows and export stays disabled
  // until it ends.
  EXPECT_TRUE(w.running());
  EXPECT_TRUE(w.progressBar().isVisible());
  EXPECT_FALSE(w.exportButton().isEnabled());
  ASSERT_TRUE(WaitFor(w));
  EXPECT_FALSE(w.progressBar().isVisible());
  EXPECT_EQ(w.windowTitle(), QStringLiteral("検証：高値圏銘柄選定"));

  const BacktestRun expected = ReferenceRun(fixture.db.workDir());
  ASSERT_NE(w.result(), nullptr);
  // Row 0 of the weeks grid holds headings, so week i is shown in row i + 1.
  ASSERT_EQ(w.weeksGrid().rows(), 251);
  const Summary all = Summarize(expected.all);
  ASSERT_GT(all.candidates, 0);
  EXPECT_TRUE(w.summaryLabel().text().contains(QStringLiteral("候補 %1　勝 %2").arg(all.candidates).arg(all.wins)))
      << w.summaryLabel().text().toStdString();

  // Takes the first week that has candidates; the loop ends as soon as `row` becomes non-zero.
  int row = 0;
  for (size_t i = 0; i < expected.weeks.size() && row == 0; ++i)
    if (!expected.weeks[i].candidates.empty()) row = static_cast<int>(i) + 1;
  const BacktestWeek& week = expected.weeks[static_cast<size_t>(row - 1)];
  // Columns 0, 2 and 3 hold the week's slot, judgment row and that row's label; the candidate
  // count sits in `kWeekTableCountsCol`.
  EXPECT_EQ(w.weeksGrid().textMatrix(row, 0), QString::number(week.slot));
  EXPECT_EQ(w.weeksGrid().textMatrix(row, 2), QString::number(week.judgmentRow));
  EXPECT_EQ(w.weeksGrid().textMatrix(row, 3), QString::fromUtf8(JudgmentLabel(week.judgmentRow)));
  EXPECT_EQ(w.weeksGrid().textMatrix(row, kWeekTableCountsCol), QString::number(week.candidates.size()));
  // The legend lists every judgment row from 1 to `kJudgmentRows` with its label.
  for (int r = 1; r <= kJudgmentRows; ++r)
    EXPECT_TRUE(w.legendLabel().text().contains(QStringLiteral("%1 %2").arg(r).arg(QString::fromUtf8(JudgmentLabel(r)))));

  // A double-click on a weeks row reports its slot through `onWeekChosen` and fills the candidates
  // grid with one heading row plus one row per candidate.
  int chosen = 0;
  w.onWeekChosen = [&chosen](int slot) { chosen = slot; };
  w.weeksGrid().setRow(row);
  emit w.weeksGrid().rowDoubleClicked();
  EXPECT_EQ(chosen, week.slot);
  ASSERT_EQ(w.candidatesGrid().rows(), static_cast<int>(week.candidates.size()) + 1);
  // The first `ResultList::Cols` columns are the candidate's CP932 cells decoded, and the next
  // column is the text of its trade outcome.
  for (int c = 0; c < ResultList::Cols; ++c)
    EXPECT_EQ(w.candidatesGrid().textMatrix(1, c), platform::FromCp932(week.candidates[0].cells[static_cast<size_t>(c)]));
  EXPECT_EQ(w.candidatesGrid().textMatrix(1, ResultList::Cols),
            QString::fromUtf8(OutcomeText(week.candidates[0].trade.outcome)));

  // The last row of the judgment grid is the whole.
  const platform::Grid& rows = w.rowsGrid();
  // The last row of the rows grid is labelled 全体 and counts every candidate of the run.
  EXPECT_EQ(rows.textMatrix(rows.rows() - 1, 0), QStringLiteral("全体"));
  EXPECT_EQ(rows.textMatrix(rows.rows() - 1, kRowTableCountsCol), QString::number(all.candidates));
  // No heading of the rows grid starts with 利益.
  for (int c = 0; c < rows.cols(); ++c) EXPECT_FALSE(rows.textMatrix(0, c).startsWith(QStringLiteral("利益")));
}

// Yellow pixels of the rate line in the middle column of a week's slot.
int RatePixels(BacktestWindow& w, int slot) {
  const QImage& image = w.chart().image();
  // Converts the slot to the chart's x by subtracting 50, and adds 0.5 to land inside that slot
  // rather than on its edge; only exact pure yellow pixels in that column count.
  const int x = static_cast<int>(w.chart().toPixelX(slot - 50 + 0.5));
  int yellow = 0;
  for (int y = 0; y < image.height(); ++y) yellow += image.pixelColor(x, y) == QColor(255, 255, 0);
  return yellow;
}

TEST(BacktestWindow, AWeekWithNothingDecidedHasNoRate) {
  ClimbDb fixture;
  BacktestWindow w(fixture.db.workDir(), ScreeningKind::HighZone);
  w.resize(1200, 800);
  w.load();
  w.show();
  ASSERT_TRUE(WaitFor(w));
  QApplication::processEvents();  // the chart is drawn again at its laid-out size
  const BacktestRun& run = *w.result();
  int undecided = 0, decided = 0;
  for (size_t i = 0; i < run.weeks.size(); ++i) {
    const BacktestWeek& week = run.weeks[i];
    const Tally& t = week.tally;
    const int row = static_cast<int>(i) + 1;
    // The rate column is four to the right of the counts column: for example 3 wins and 1 loss
    // show "75.0", and a week with neither shows a dash and draws no rate.
    const QString rate = w.weeksGrid().textMatrix(row, kWeekTableCountsCol + 4);
    if (t.wins + t.losses == 0) {
      EXPECT_EQ(rate, QStringLiteral("—")) << week.slot;
      EXPECT_EQ(RatePixels(w, week.slot), 0) << week.slot;
      // Only weeks that have candidates but no decided trade count as undecided; weeks without
      // candidates pass the checks without being counted.
      undecided += t.candidates > 0;
    } else {
      EXPECT_EQ(rate, QString::number(100.0 * t.wins / (t.wins + t.losses), 'f', 1)) << week.slot;
      EXPECT_GT(RatePixels(w, week.slot), 0) << week.slot;
      ++decided;
    }
  }
  // Both kinds occur: open trades at the end of the data, decided ones before.
  EXPECT_GT(undecided, 0);
  EXPECT_GT(decided, 0);
}

// Both a double-click and Return on candidate row 1 report the candidate's code, parsed from cell
// 1, and the week's slot, so the same pair is expected twice.
TEST(BacktestWindow, ACandidateOpensItsChartByDoubleClickOrEnter) {
  ClimbDb fixture;
  BacktestWindow w(fixture.db.workDir(), ScreeningKind::HighZone);
  w.load();
  w.show();
  ASSERT_TRUE(WaitFor(w));
  const BacktestRun& run = *w.result();
  size_t i = 0;
  while (i < run.weeks.size() && run.weeks[i].candidates.empty()) ++i;
  ASSERT_LT(i, run.weeks.size());
  w.ChooseWeek(static_cast<int>(i) + 1);
  std::vector<std::pair<int, int>> opened;
  w.onCandidateChosen = [&](int16_t code, int slot) { opened.emplace_back(code, slot); };
  platform::Grid& grid = w.candidatesGrid();
  grid.setRow(1);
  emit grid.rowDoubleClicked();
  // Return reaches the grid only when it has focus.
  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_Return);
  const std::string& code = run.weeks[i].candidates[0].cells[1];
  const std::pair<int, int> expected{std::stoi(code), run.weeks[i].slot};
  EXPECT_EQ(opened, (std::vector<std::pair<int, int>>{expected, expected}));
}

// `show(kind)` opens a window titled with the screening's caption, each at a position different
// from every earlier one; choosing a week and a candidate opens that kind's chart window with the
// candidate's code and week, placed apart from its back-test window.
TEST(BacktestWindows, EachScreeningOpensOffsetAndNamesItselfAndItsChart) {
  ClimbDb fixture;
  SharedState state;
  state.WorkDir = fixture.db.workDir();
  // Appending an empty path component gives the data folder with a trailing separator.
  state.DataRoot = (fixture.db.dataDir() / "").string();
  testing::ScriptedDialogs dialogs;
  BacktestWindows windows(state, dialogs);
  const ScreeningKind kinds[] = {ScreeningKind::ShortSearch1, ScreeningKind::ShortSearch2, ScreeningKind::HighZone};
  std::vector<QPoint> places;
  for (ScreeningKind kind : kinds) {
    windows.show(kind);
    BacktestWindow* w = windows.window(kind);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("検証：") + QString::fromUtf8(ScreeningCaption(kind)));
    for (const QPoint& p : places) EXPECT_NE(w->pos(), p);
    places.push_back(w->pos());
    // Each run is waited for before the next window opens, and the high-zone result is read after
    // the loop.
    ASSERT_TRUE(WaitFor(*w));
  }

  BacktestWindow& high = *windows.window(ScreeningKind::HighZone);
  const BacktestRun& run = *high.result();
  size_t i = 0;
  while (i < run.weeks.size() && run.weeks[i].candidates.empty()) ++i;
  ASSERT_LT(i, run.weeks.size());
  high.ChooseWeek(static_cast<int>(i) + 1);
  high.ChooseCandidate(1);
  CandidateChartWindow* chart = windows.chart(ScreeningKind::HighZone);
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->windowTitle(), QStringLiteral("検証：高値圏銘柄選定　銘柄チャート"));
  EXPECT_EQ(chart->code(), std::stoi(run.weeks[i].candidates[0].cells[1]));
  EXPECT_EQ(chart->week(), run.weeks[i].slot);
  EXPECT_NE(chart->pos(), high.pos());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST(BacktestWindow, ExportsTheWeeksAsCsvInCp932) {
  ClimbDb fixture;
  BacktestWindow w(fixture.db.workDir(), ScreeningKind::HighZone);
  const std::filesystem::path out = fixture.db.workDir() / "weeks.csv";
  QString suggested;
  // Replaces the file dialog: records the suggested name and answers with `out`, so the export
  // writes there without asking.
  w.askExportFile = [&](QWidget*, const QString& s) {
    suggested = s;
    return QString::fromStdString(out.string());
  };
  w.load();
  ASSERT_TRUE(WaitFor(w));
  ASSERT_TRUE(w.exportButton().isEnabled());
  QStringList told, problems;
  w.onInformation = [&](const QString& text) { told << text; };
  w.onProblem = [&](const QString& text) { problems << text; };
  w.exportButton().click();
  EXPECT_TRUE(suggested.startsWith(QString::fromStdString(fixture.db.workDir().string())));
  // The file's bytes must equal the CSV built from an independent run, so the export uses the same
  // tables as the reference result.
  EXPECT_EQ(fixture.db.readFile(out), CsvFileBytes(BacktestTablesCsv(ReferenceRun(fixture.db.workDir()))));
  // The file's headings are the grids' own.
  QStringList headings;
  for (int c = 0; c < w.weeksGrid().cols(); ++c) headings << w.weeksGrid().textMatrix(0, c);
  const std::string text = Cp932ToUtf8(fixture.db.readFile(out));
  // The first line, decoded from CP932 and cut at its CR, is the weeks grid's headings joined by
  // commas.
  EXPECT_EQ(QString::fromStdString(text.substr(0, text.find('\r'))), headings.join(QLatin1Char(',')));
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].contains(QString::fromStdString(out.string()))) << told[0].toStdString();

  // Exporting into a missing folder returns false, reports one problem, and adds no information
  // message.
  EXPECT_FALSE(w.ExportCsv(QString::fromStdString((fixture.db.workDir() / "missing" / "x.csv").string())));
  EXPECT_EQ(problems.size(), 1);
  EXPECT_EQ(told.size(), 1);
}

// Without KARAURI.TBL the short-search back-test cannot load: no result, one problem naming the
// file, and export stays disabled.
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

// `addChartMenuEntry` adds an action with the given text to the chart menu, and triggering it runs
// the callback once.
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
  // The chart picture uses a custom context menu policy.
  EXPECT_EQ(window.Picture1().contextMenuPolicy(), Qt::CustomContextMenu);
}

}  // namespace
}  // namespace quelbo
