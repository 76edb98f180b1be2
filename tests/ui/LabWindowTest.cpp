// The strategy lab in "検証": the settings panel re-runs the back-test, the tab "最適化" shows the
// sweep as a heat map whose cells load their settings, and profiles.txt is never lost.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <fstream>

#include "ClimbDb.h"
#include "backtest/BacktestCsv.h"
#include "backtest/ui/BacktestWindow.h"
#include "data/Cp932.h"
#include "indicators/MarketState.h"
#include "lab/ui/HeatMap.h"
#include "lab/ui/ProfilePanel.h"
#include "lab/ui/SweepPanel.h"
#include "platform/Grid.h"

namespace quelbo {
namespace {

// The profile name as CP932 bytes, since the expected contents of profiles.txt are compared byte
// for byte in that encoding.
const std::string kTrial = Utf8ToCp932("試し");

// Loads the stocks through a fresh SharedState on the same working folder, so the expected figures
// are computed apart from the window.
Backtest LoadStocks(const std::filesystem::path& workDir) {
  SharedState market;
  market.WorkDir = workDir;
  LoadMarketState(market);
  return Backtest::Load(market);
}

bool WaitFor(BacktestWindow& w) {
  // The spy is connected before running() is read, so a finish that comes after that read is still
  // caught; a window already idle returns at once. A false result means 20 seconds passed without
  // a finish.
  QSignalSpy spy(&w, &BacktestWindow::finished);
  return !w.running() || spy.wait(20000);
}

bool WaitFor(SweepPanel& p) {
  QSignalSpy spy(&p, &SweepPanel::finished);
  return !p.running() || spy.wait(20000);
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  // Binary mode keeps the CRLF line ends exactly as given.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Sets axis `axis` of the tab "最適化" to `setting` (empty: none) over `range`.
void Vary(SweepPanel& sweep, int axis, const QString& setting, const QString& range = QString()) {
  QComboBox& box = sweep.axisSetting(axis);
  // Entry 0 is "no setting"; otherwise the entry is found by its item data, the setting's key.
  box.setCurrentIndex(setting.isEmpty() ? 0 : box.findData(setting));
  sweep.axisRange(axis).setText(range);
}

void Type(QLineEdit& edit, const QString& text) {
  edit.setText(text);
  // setText alone does not emit editingFinished, so it is emitted by hand as if the user left the
  // field, which is what starts a new run.
  emit edit.editingFinished();
}

// Gathers the problems reported by the window and both panels into one list, so the checks can
// count them in the order they came; the window starts loading and is shown at once.
struct LabWindow {
  explicit LabWindow(ClimbDb& fixture) : w(fixture.db.workDir(), ScreeningKind::HighZone) {
    w.onProblem = [this](const QString& text) { problems << text; };
    w.profilePanel().onProblem = [this](const QString& text) { problems << text; };
    w.sweepPanel().onProblem = [this](const QString& text) { problems << text; };
    w.load();
    w.show();
  }
  BacktestWindow w;
  QStringList problems;
};

TEST(LabWindow, AChangedValueRunsAgainAndShowsTheCoreRecord) {
  ClimbDb fixture;
  LabWindow lab(fixture);
  ASSERT_TRUE(WaitFor(lab.w));
  const Backtest bt = LoadStocks(fixture.db.workDir());
  // The first run uses the standard settings over every week, so its record must match a direct
  // run with no settings given.
  EXPECT_EQ(lab.w.profilePanel().recordLabel().text(), RecordText(MeasureWeeks(bt.run(ScreeningKind::HighZone, bt.firstWeek(), bt.lastWeek()).weeks)));

  // Each change adds to the ones before, as a user moves one value after another.
  Profile expected;
  // Applied one after another; expected takes each value only after its run, so every step checks
  // all the changes so far together.
  const std::vector<std::pair<std::string, std::string>> changes = {
      {"target", "4"}, {"stop", "25"}, {"horizon", "8"}, {"gauge", "80"}, {"commission", "0.5"}};
  for (const auto& [setting, value] : changes) {
    SCOPED_TRACE(setting);
    Type(lab.w.profilePanel().edit(setting), QString::fromStdString(value));
    EXPECT_TRUE(lab.w.running());
    ASSERT_TRUE(WaitFor(lab.w));
    SetProfileValue(expected, setting, value);
    EXPECT_EQ(lab.w.runProfile(), expected);
    const BacktestRun run = bt.run(ScreeningKind::HighZone, bt.firstWeek(), bt.lastWeek(), BacktestSettingsOf(expected));
    const TradeStats stats = MeasureWeeks(run.weeks);
    ASSERT_GT(stats.trades, 0);
    EXPECT_EQ(lab.w.profilePanel().recordLabel().text(), RecordText(stats));
    EXPECT_TRUE(lab.w.profilePanel().recordLabel().text().contains(
        QStringLiteral("取引 %1（勝 %2　負 %3）").arg(stats.trades).arg(stats.wins).arg(stats.losses)));
    EXPECT_TRUE(lab.w.profilePanel().recordLabel().text().contains(
        QStringLiteral("期待値 %1%").arg(QString::fromStdString(FixedText(stats.expectancy, 2)))));
    EXPECT_EQ(lab.w.record().expectancy, stats.expectancy);
    // One header row plus one row per week of the run.
    EXPECT_EQ(lab.w.weeksGrid().rows(), static_cast<int>(run.weeks.size()) + 1);
    EXPECT_TRUE(lab.w.summaryLabel().text().contains(QStringLiteral("候補 %1　").arg(Summarize(run.all).candidates)));
    EXPECT_TRUE(lab.w.summaryLabel().text().contains(QStringLiteral("設定：標準（変更あり）")));
  }

  // A value out of range is named and the old one kept; nothing runs.
  Type(lab.w.profilePanel().edit("target"), QStringLiteral("abc"));
  EXPECT_FALSE(lab.w.running());
  ASSERT_EQ(lab.problems.size(), 1);
  EXPECT_TRUE(lab.problems[0].contains(QStringLiteral("利益目標"))) << lab.problems[0].toStdString();
  EXPECT_EQ(lab.w.profilePanel().edit("target").text(), QStringLiteral("4"));

  // Back to 標準: the first record again.
  lab.w.profilePanel().standardButton().click();
  ASSERT_TRUE(WaitFor(lab.w));
  EXPECT_EQ(lab.w.runProfile(), Profile{});
  // After 標準, gauge shows empty; only the profile equality above tells that it is back to the
  // defaults.
  EXPECT_EQ(lab.w.profilePanel().edit("gauge").text(), QString());
  EXPECT_EQ(lab.w.profilePanel().recordLabel().text(), RecordText(MeasureWeeks(bt.run(ScreeningKind::HighZone, bt.firstWeek(), bt.lastWeek()).weeks)));
}

TEST(LabWindow, ProfilesAreListedSavedAndChosen) {
  ClimbDb fixture;
  // One profile, 試し, with target 5, in the file's CRLF form.
  WriteBytes(fixture.db.workDir() / "profiles.txt", "[" + kTrial + "]\r\ntarget=5\r\n");
  LabWindow lab(fixture);
  ASSERT_TRUE(WaitFor(lab.w));
  ProfilePanel& panel = lab.w.profilePanel();
  ASSERT_EQ(panel.profileList().count(), 2);
  EXPECT_EQ(panel.profileList().itemText(0), QStringLiteral("標準"));
  EXPECT_EQ(panel.profileList().itemText(1), QStringLiteral("試し"));
  // The file label stays hidden while profiles.txt reads without trouble.
  EXPECT_FALSE(panel.fileLabel().isVisible());

  panel.profileList().setCurrentIndex(1);
  // setCurrentIndex does not emit activated, so the user's pick is completed by hand.
  emit panel.profileList().activated(1);
  ASSERT_TRUE(WaitFor(lab.w));
  EXPECT_EQ(lab.w.runProfile().exit.target, 5);
  EXPECT_EQ(panel.edit("target").text(), QStringLiteral("5"));
  EXPECT_TRUE(lab.w.summaryLabel().text().contains(QStringLiteral("設定：試し　"))) << lab.w.summaryLabel().text().toStdString();

  // Moved and saved under its own name, then under a new one; 標準 refuses.
  Type(panel.edit("months"), QStringLiteral("2"));
  ASSERT_TRUE(WaitFor(lab.w));
  EXPECT_TRUE(panel.modified());
  // Enter on the focused button saves, as a click does.
  panel.askName = [](QWidget*, const QString& suggested) { return suggested; };
  panel.saveButton().setFocus();
  QTest::keyClick(&panel.saveButton(), Qt::Key_Return);
  EXPECT_FALSE(panel.modified());
  panel.askName = [](QWidget*, const QString&) { return QStringLiteral("月二"); };
  panel.saveButton().click();
  // Both sections now hold the months change, and a blank line separates them.
  EXPECT_EQ(fixture.db.readFile(fixture.db.workDir() / "profiles.txt"),
            "[" + kTrial + "]\r\nmonths=2\r\ntarget=5\r\n\r\n[" + Utf8ToCp932("月二") + "]\r\nmonths=2\r\ntarget=5\r\n");
  ASSERT_EQ(panel.profileList().count(), 3);
  EXPECT_EQ(panel.profileList().currentText(), QStringLiteral("月二"));
  EXPECT_TRUE(lab.problems.empty());
  // The standard profile cannot be saved over; the refusal is reported and counted as a problem.
  EXPECT_FALSE(panel.Save(kStandardProfile));
  ASSERT_EQ(lab.problems.size(), 1);
  EXPECT_TRUE(lab.problems[0].contains(QStringLiteral("「標準」は変更できません")));
}

// Two windows on one working folder: a profile saved in one shows in the other when it comes to
// the front, and a save there keeps it.
TEST(LabWindow, AProfileSavedInAnotherWindowIsListedAndKept) {
  ClimbDb fixture;
  LabWindow first(fixture), second(fixture);
  ASSERT_TRUE(WaitFor(first.w));
  ASSERT_TRUE(WaitFor(second.w));
  ProfilePanel& there = second.w.profilePanel();
  Type(there.edit("months"), QStringLiteral("2"));
  ASSERT_TRUE(WaitFor(second.w));
  there.askName = [](QWidget*, const QString&) { return QStringLiteral("月二"); };
  there.saveButton().click();

  ProfilePanel& here = first.w.profilePanel();
  // The first window still lists only 標準 until it comes to the front, when it reads profiles.txt
  // again.
  EXPECT_EQ(here.profileList().count(), 1);
  first.w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&first.w));
  ASSERT_EQ(here.profileList().count(), 2);
  EXPECT_EQ(here.profileList().itemText(1), QStringLiteral("月二"));
  Type(here.edit("target"), QStringLiteral("5"));
  ASSERT_TRUE(WaitFor(first.w));
  // Saving here must keep 月二, saved by the other window, next to the new 試し.
  here.askName = [](QWidget*, const QString&) { return QStringLiteral("試し"); };
  here.saveButton().click();
  const ProfileBook book = ReadProfiles(fixture.db.workDir());
  ASSERT_EQ(book.profiles.size(), 2u);
  EXPECT_EQ(book.profiles[0].months, 2);
  EXPECT_EQ(book.profiles[1].exit.target, 5);
  EXPECT_TRUE(first.problems.empty());
  EXPECT_TRUE(second.problems.empty());
}

TEST(LabWindow, ADamagedProfileFileIsNamedAndNeverOverwritten) {
  ClimbDb fixture;
  const std::filesystem::path file = fixture.db.workDir() / "profiles.txt";
  const std::string damaged = "[" + kTrial + "]\r\ntarget=lots\r\n";
  WriteBytes(file, damaged);
  LabWindow lab(fixture);
  ASSERT_TRUE(WaitFor(lab.w));
  ProfilePanel& panel = lab.w.profilePanel();
  EXPECT_TRUE(panel.fileLabel().isVisible());
  EXPECT_TRUE(panel.fileLabel().text().contains(QString::fromStdString(file.string()))) << panel.fileLabel().text().toStdString();
  EXPECT_TRUE(panel.fileLabel().text().contains(QStringLiteral("line 2")));
  // Only 標準 is offered, and the window runs with the default profile.
  EXPECT_EQ(panel.profileList().count(), 1);
  EXPECT_EQ(lab.w.runProfile(), Profile{});

  EXPECT_FALSE(panel.Save(Utf8ToCp932("新")));
  ASSERT_EQ(lab.problems.size(), 1);
  EXPECT_TRUE(lab.problems[0].contains(QStringLiteral("profiles.txt"))) << lab.problems[0].toStdString();
  // The refused save leaves the damaged bytes exactly as they were.
  EXPECT_EQ(fixture.db.readFile(file), damaged);
}

// A check that leaves no week to choose on is refused in Japanese, before any work.
TEST(LabWindow, ChecksWithinTheHorizonAreRefused) {
  ClimbDb fixture;
  LabWindow lab(fixture);
  ASSERT_TRUE(WaitFor(lab.w));
  SweepPanel& sweep = lab.w.sweepPanel();
  Vary(sweep, 0, QStringLiteral("gauge"), QStringLiteral("80:96:4"));
  const struct {
    int check;
    QString value, says;
  } cases[] = {
      {1, QStringLiteral("27"), QStringLiteral("ウォークフォワードの週数は、保有期間（27週）より長くして下さい。")},
      {0, QStringLiteral("0.1"), QStringLiteral("保有期間（27週）のうちに検証期間へ掛かり")},
  };
  // Check entry 1 is a walk-forward length in weeks and entry 0 a split fraction; with a 27-week
  // horizon, 27 weeks is too short and a 0.1 split also fails, as the messages show.
  for (const auto& c : cases) {
    lab.problems.clear();
    sweep.checkBox().setCurrentIndex(c.check);
    sweep.checkValue().setText(c.value);
    EXPECT_FALSE(sweep.Start());
    EXPECT_FALSE(sweep.running());
    ASSERT_EQ(lab.problems.size(), 1);
    EXPECT_TRUE(lab.problems[0].contains(c.says)) << lab.problems[0].toStdString();
  }
  // 28 weeks is the first length longer than the horizon, so the sweep now starts.
  sweep.checkValue().setText(QStringLiteral("28"));
  sweep.checkBox().setCurrentIndex(1);
  EXPECT_TRUE(sweep.Start());
  ASSERT_TRUE(WaitFor(sweep));
  // Beside the walk-forward's figures every cell still holds its number whole.
  lab.w.tabs().setCurrentWidget(&sweep);
  // The smallest size is the hardest case for the cells' width.
  lab.w.resize(lab.w.minimumSizeHint());
  QApplication::processEvents();
  const HeatMap& map = sweep.heatMap();
  ASSERT_GT(map.cellCount(), 0);
  const QFontMetrics fm(map.font());
  for (int i = 0; i < map.cellCount(); ++i)
    EXPECT_GE(map.cellRect(i).width(), fm.horizontalAdvance(QStringLiteral("★") + map.cellText(i))) << i;
}

TEST(LabWindow, TheHeatMapShowsTheSweepsCellsAndAClickLoadsOne) {
  ClimbDb fixture;
  LabWindow lab(fixture);
  lab.w.resize(1300, 700);
  ASSERT_TRUE(WaitFor(lab.w));
  // Trades of ten weeks: the climbs lie 20 weeks apart, and the weeks chosen on end a horizon
  // before the weeks the choice is proved on.
  Profile shorter;
  // A ten-week horizon, so a split at 0.5 still leaves weeks to prove the choice on.
  shorter.exit.horizon = 10;
  lab.w.profilePanel().setProfile(shorter);
  ASSERT_TRUE(WaitFor(lab.w));
  SweepPanel& sweep = lab.w.sweepPanel();
  lab.w.tabs().setCurrentWidget(&sweep);
  ASSERT_TRUE(sweep.runButton().isEnabled());

  // Cells on either side of the minimum: the reference sweep shows where it lies.
  SweepOptions o;
  o.base = shorter;
  o.kind = ScreeningKind::HighZone;
  o.vary = {ParseSweepAxis("gauge=80:96:4"), ParseSweepAxis("target=5:15:5")};
  o.split = 0.5;
  o.minTrades = 0;
  const Backtest bt = LoadStocks(fixture.db.workDir());
  int fewest = 1 << 30, most = 0;
  // A first reference run with no trade minimum finds the fewest and most in-sample trades over
  // the cells.
  for (const SweepCell& c : RunSweep(bt, o, std::string()).cells)
    fewest = std::min(fewest, c.inSample.trades), most = std::max(most, c.inSample.trades);
  ASSERT_LT(fewest, most);
  // Requiring the largest count greys every cell with fewer trades but keeps those that reach it,
  // so some cells are greyed and some are not, as long as fewest < most.
  o.minTrades = most;
  const SweepResult expected = RunSweep(bt, o, std::string());

  Vary(sweep, 0, QStringLiteral("gauge"), QStringLiteral("80:96:4"));
  Vary(sweep, 1, QStringLiteral("target"), QStringLiteral("5:15:5"));
  sweep.minTradesBox().setValue(most);
  sweep.checkValue().setText(QStringLiteral("0.5"));
  sweep.runButton().click();
  EXPECT_TRUE(sweep.running());
  EXPECT_TRUE(sweep.progressBar().isVisible());
  EXPECT_TRUE(sweep.cancelButton().isEnabled());
  ASSERT_TRUE(WaitFor(sweep));
  EXPECT_FALSE(sweep.progressBar().isVisible());

  HeatMap& map = sweep.heatMap();
  // Gauge 80, 84, 88, 92 and 96 against target 5, 10 and 15: 5 x 3 = 15 cells.
  ASSERT_EQ(map.cellCount(), 15);
  EXPECT_EQ(map.columns(), 5);
  EXPECT_EQ(map.rowCount(), 3);
  int greyed = 0;
  for (int i = 0; i < map.cellCount(); ++i) {
    const SweepCell& c = expected.cells[static_cast<size_t>(i)];
    EXPECT_EQ(map.cellText(i), ObjectiveText(Objective::Expectancy, c.inSample.expectancy)) << i;
    EXPECT_EQ(map.greyed(i), !c.enoughTrades) << i;
    // Greyed cells, and only those, take the colour (200, 200, 200).
    EXPECT_EQ(map.cellColor(i) == QColor(200, 200, 200), !c.enoughTrades) << i;
    EXPECT_EQ(sweep.result().cells[static_cast<size_t>(i)].inSample.trades, c.inSample.trades);
    EXPECT_EQ(sweep.result().cells[static_cast<size_t>(i)].outOfSample.trades, c.outOfSample.trades);
    greyed += map.greyed(i);
    EXPECT_TRUE(map.rect().contains(map.cellRect(i))) << i;
  }
  EXPECT_GT(greyed, 0);
  EXPECT_LT(greyed, map.cellCount());
  EXPECT_EQ(map.bestCell(), expected.best);
  ASSERT_GE(expected.best, 0);
  // 標準: the high zone's own gauge 93 is not among 80, 84 .. 96.
  EXPECT_EQ(map.standardCell(), -1);
  EXPECT_TRUE(sweep.figuresLabel().text().contains(QStringLiteral("最良・検証期間")));
  const TradeStats& bestOut = expected.cells[static_cast<size_t>(expected.best)].outOfSample;
  ASSERT_GT(bestOut.trades, 0);
  EXPECT_TRUE(sweep.figuresLabel().text().contains(QString::fromStdString(FixedText(bestOut.expectancy, 2))));

  // gauge 84, target 10 (the second column, the middle row): clicked, its settings run.
  const int cell = 1 * 3 + 1;
  QTest::mouseClick(&map, Qt::LeftButton, {}, map.cellRect(cell).center());
  EXPECT_EQ(lab.w.profilePanel().edit("gauge").text(), QStringLiteral("84"));
  EXPECT_EQ(lab.w.profilePanel().edit("target").text(), QStringLiteral("10"));
  ASSERT_TRUE(WaitFor(lab.w));
  // Only the gauge is set on top of shorter; the window's profile must equal it exactly.
  Profile chosen = shorter;
  chosen.gauge = 84;
  EXPECT_EQ(lab.w.runProfile(), chosen);
  EXPECT_EQ(lab.w.record().trades, MeasureWeeks(bt.run(ScreeningKind::HighZone, bt.firstWeek(), bt.lastWeek(), BacktestSettingsOf(chosen)).weeks).trades);
  EXPECT_TRUE(lab.problems.empty());
}

TEST(LabWindow, TheStandardCellIsMarkedAndABadRangeIsNamed) {
  ClimbDb fixture;
  LabWindow lab(fixture);
  ASSERT_TRUE(WaitFor(lab.w));
  SweepPanel& sweep = lab.w.sweepPanel();
  Vary(sweep, 0, QStringLiteral("gauge"), QStringLiteral("92:94:1"));
  Vary(sweep, 1, QString());
  sweep.checkBox().setCurrentIndex(1);
  sweep.checkValue().setText(QStringLiteral("52"));
  sweep.minTradesBox().setValue(0);
  ASSERT_TRUE(sweep.Start());
  ASSERT_TRUE(WaitFor(sweep));
  EXPECT_EQ(sweep.heatMap().cellCount(), 3);
  // Gauge 92, 93 and 94 give three cells, and 93 is the one at index 1.
  EXPECT_EQ(sweep.heatMap().standardCell(), 1);  // the high zone's own 93
  EXPECT_EQ(sweep.options().walkForward, 52);
  EXPECT_TRUE(sweep.figuresLabel().text().contains(QStringLiteral("ウォークフォワード")));

  // A range that runs backwards is refused first, then a five-week walk-forward; the two problems
  // come in that order.
  sweep.axisRange(0).setText(QStringLiteral("94:92:1"));
  EXPECT_FALSE(sweep.Start());
  sweep.axisRange(0).setText(QStringLiteral("92:94:1"));
  sweep.checkValue().setText(QStringLiteral("5"));
  EXPECT_FALSE(sweep.Start());
  ASSERT_EQ(lab.problems.size(), 2);
  EXPECT_TRUE(lab.problems[0].contains(QStringLiteral("最適化の設定を使えません")));
  EXPECT_TRUE(lab.problems[1].contains(QStringLiteral("ウォークフォワード")));
  EXPECT_FALSE(sweep.running());
}

TEST(LabWindow, ACancelledSweepShowsNothingAndCanRunAgain) {
  ClimbDb fixture;
  LabWindow lab(fixture);
  ASSERT_TRUE(WaitFor(lab.w));
  SweepPanel& sweep = lab.w.sweepPanel();
  // 20,800 cells: far more than can run before the cancel lands.
  Vary(sweep, 0, QStringLiteral("min-price"), QStringLiteral("0:199:1"));
  Vary(sweep, 1, QStringLiteral("horizon"), QStringLiteral("1:104:1"));
  ASSERT_TRUE(sweep.Start());
  sweep.cancelButton().click();
  ASSERT_TRUE(WaitFor(sweep));
  // A cancelled sweep keeps no cells, shows an empty map and says it stopped; the run button is
  // usable again and cancel is not.
  EXPECT_TRUE(sweep.result().cells.empty());
  EXPECT_EQ(sweep.heatMap().cellCount(), 0);
  EXPECT_EQ(sweep.figuresLabel().text(), QStringLiteral("中止しました。"));
  EXPECT_TRUE(sweep.runButton().isEnabled());
  EXPECT_FALSE(sweep.cancelButton().isEnabled());

  sweep.axisRange(0).setText(QStringLiteral("0:2:1"));
  sweep.axisRange(1).setText(QStringLiteral("10:11:1"));
  ASSERT_TRUE(sweep.Start());
  ASSERT_TRUE(WaitFor(sweep));
  // 3 prices by 2 horizons give 6 cells, proving the panel runs again after a cancel.
  EXPECT_EQ(sweep.heatMap().cellCount(), 6);
  EXPECT_TRUE(lab.problems.empty());
}

}  // namespace
}  // namespace quelbo
