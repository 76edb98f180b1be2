/*
 * Tests the first-start dialog and `EnsureDatabase`, which opens it only when `CheckWorkDir` finds
 * a problem. `FirstStart` builds a fixture database and an empty "home" working folder, and its
 * hooks answer folder questions from `chosen` and fix the demo's size and folder. Each road is
 * checked: make a demo, choose a database or working folder, import, or quit. `Snapshot` compares
 * folders before and after to prove what each road writes and what it leaves unchanged.
 */
#include "firststart/ui/FirstStartDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QProgressDialog>
#include <QLineEdit>
#include <QTimer>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ScriptedDialogs.h"
#include "data/DriverFile.h"
#include "data/InstallLayout.h"
#include "data/SharedState.h"
#include "fixture/Files.h"
#include "fixture/FixtureDb.h"
#include "mainwindow/MainWindow.h"
#include "platform/PictureBox.h"

namespace quelbo {
namespace {

namespace fs = std::filesystem;
using testing::FixtureDb;
using testing::ScriptedDialogs;

// What a road may not touch stays equal, file for file.
using testing::Snapshot;

// Converts a path to a `QString` through its narrow string form.
QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// A price database in data/ of a fixture, and beside it an empty working folder "home" as a
// first start from the menu meets it.
struct FirstStart {
  // The demo is limited to 30 stocks and a fixed end date and goes to "Quelbo" beside the fixture;
  // `chooseFolder` counts each question and answers `chosen`, where an empty string means
  // cancelled.
  FirstStart() {
    db.writeStandardCalendars(20081226);
    home = db.workDir().parent_path() / "home";
    fs::create_directories(home);
    state.WorkDir = home;
    hooks.demoOptions.stocks = 30;
    hooks.demoOptions.endYyyymmdd = 20240628;
    hooks.demoPictures = DemoPictureDir();
    hooks.demoFolder = Q(db.workDir().parent_path() / "Quelbo");
    hooks.chooseFolder = [this](QWidget*, const QString&, const QString&) {
      ++folderQuestions;
      return chosen;
    };
  }
  FirstStartDialog& open() {
    // Each call builds a new dialog from a fresh check of the working folder, replacing any
    // earlier dialog.
    dialog = std::make_unique<FirstStartDialog>(state, dialogs, CheckWorkDir(state.WorkDir), hooks);
    dialog->show();
    return *dialog;
  }

  FixtureDb db;
  fs::path home;
  SharedState state;
  ScriptedDialogs dialogs;
  FirstStartHooks hooks;
  QString chosen;
  int folderQuestions = 0;
  std::unique_ptr<FirstStartDialog> dialog;
};

// One fixture serves every case: the driver is removed, then rewritten only when the case gives
// text, and the dialog is reopened so its reason reflects it.
TEST(FirstStart, ReasonOnTopSaysWhatIsWrong) {
  struct Case {
    const char* name;
    std::string driver;  // empty: none
    const char* says;
  };
  FirstStart f;
  const Case cases[] = {
      {"first start", "", "「driver」がまだありません"},
      {"folder gone", "/nowhere/at/all/\r\n", "/nowhere/at/all/"},
      {"calendar missing", f.home.string() + "/\r\n", "週足カレンダー"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(f.home / "driver");
    if (!c.driver.empty()) std::ofstream(f.home / "driver", std::ios::binary) << c.driver;
    FirstStartDialog& d = f.open();
    EXPECT_TRUE(d.reasonText().contains(QString::fromUtf8(c.says))) << d.reasonText().toStdString();
    // The demo button is the default one.
    EXPECT_TRUE(d.demoButton().isDefault());  // Enter makes the demo
  }
}

// The demo road accepts the dialog and moves the working folder to the demo, leaving home and the
// fixture database unchanged; the demo must then pass the check and draw a chart of 300 bars with
// cyan or red pixels.
TEST(FirstStart, DemoRoadMakesTheDemoAndTheChartDraws) {
  FirstStart f;
  const auto database = Snapshot(f.db.dataDir());
  FirstStartDialog& d = f.open();
  d.demoButton().click();
  ASSERT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(f.dialogs.messages.empty());
  const fs::path demo = f.db.workDir().parent_path() / "Quelbo";
  EXPECT_EQ(f.state.WorkDir, demo);
  EXPECT_TRUE(fs::exists(demo / "zorvik4.gif"));
  EXPECT_TRUE(Snapshot(f.home).empty());             // the old working folder is left alone
  EXPECT_EQ(Snapshot(f.db.dataDir()), database);      // and so is any other database

  // What the program does next: check again, then draw.
  ASSERT_EQ(CheckWorkDir(f.state.WorkDir).problem, WorkDirProblem::None);
  f.state.DataRoot = CheckWorkDir(f.state.WorkDir).dataRoot;
  MainWindow window(f.state, f.dialogs);
  window.resize(600, 528);
  window.DrawMarketChart();
  EXPECT_TRUE(f.dialogs.messages.empty());
  EXPECT_EQ(f.state.Bars.LastBar, 300);
  const QImage& chart = window.Picture1().image();
  int coloured = 0;
  for (int y = 0; y < chart.height(); ++y)
    for (int x = 0; x < chart.width(); ++x)
      if (chart.pixel(x, y) == qRgb(0, 255, 255) || chart.pixel(x, y) == qRgb(255, 0, 0)) ++coloured;
  EXPECT_GT(coloured, 100);
}

TEST(FirstStart, DemoRoadShowsHowFarTheDemoHasComeInPercent) {
  FirstStart f;
  FirstStartDialog& d = f.open();
  std::vector<int> values;
  int maximum = 0;
  // The progress window exists once the demo runs, while the dialog waits for it.
  QTimer::singleShot(0, &d, [&] {
    // The progress window is looked up as a child of the dialog, and every later value of its bar
    // is recorded.
    auto* progress = d.findChild<QProgressDialog*>();
    ASSERT_NE(progress, nullptr);
    auto* bar = progress->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    maximum = bar->maximum();
    values.push_back(bar->value());
    QObject::connect(bar, &QProgressBar::valueChanged, [&values](int v) { values.push_back(v); });
  });
  d.demoButton().click();
  ASSERT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(maximum, 100);
  // At 100 the progress window resets itself and closes.
  while (!values.empty() && values.back() < 0) values.pop_back();
  ASSERT_FALSE(values.empty());
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_EQ(values.back(), 100);
  EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](int v) { return v > 0 && v < 100; }));
}

// A demo folder that already holds files is refused with one message, and nothing in it or in the
// working folder changes.
TEST(FirstStart, DemoRoadRefusesAFolderThatHoldsOtherFiles) {
  FirstStart f;
  const fs::path other = f.db.workDir();  // holds the fixture's database
  const auto before = Snapshot(other);
  FirstStartDialog& d = f.open();
  d.demoFolderEdit().setText(Q(other));
  d.demoButton().click();
  EXPECT_NE(d.result(), QDialog::Accepted);
  ASSERT_EQ(f.dialogs.messages.size(), 1u);
  EXPECT_TRUE(f.dialogs.messages[0].text.contains(QStringLiteral("別のファイル")));
  EXPECT_EQ(Snapshot(other), before);
  EXPECT_EQ(f.state.WorkDir, f.home);

  // "~" is the home folder, as in a shell.
  const QByteArray home = qgetenv("HOME");
  // "~/" is expanded from HOME at the click, so HOME is set just before it and restored right
  // after; the message then names the expanded folder.
  qputenv("HOME", QByteArray::fromStdString(f.db.workDir().string()));
  d.demoFolderEdit().setText(QStringLiteral("~/"));
  d.demoButton().click();
  qputenv("HOME", home);
  EXPECT_EQ(f.dialogs.messages.size(), 2u);
  EXPECT_TRUE(f.dialogs.messages.back().text.contains(Q(other)));
  EXPECT_EQ(Snapshot(other), before);

  // Browsing puts the chosen folder into the field.
  f.chosen = Q(f.home / "demo");
  // Browse asks `chooseFolder` and puts its answer in the demo folder field.
  d.browseButton().click();
  EXPECT_EQ(d.demoFolderEdit().text(), f.chosen);
}

// A folder that is not a database is refused with a message naming date.wek and the old driver
// stays; a cancel does nothing; a database folder is accepted, the working folder stays home and
// gains only a driver naming it.
TEST(FirstStart, FolderRoadWritesDriverNamingTheDatabaseAndNothingElse) {
  FirstStart f;
  // A broken "driver" from before is replaced; a database folder is taken as chosen.
  std::ofstream(f.home / "driver", std::ios::binary) << "/nowhere/\r\n";
  const auto database = Snapshot(f.db.dataDir());
  FirstStartDialog& d = f.open();

  f.chosen = Q(f.home);  // not a database
  d.folderButton().click();
  EXPECT_NE(d.result(), QDialog::Accepted);
  ASSERT_EQ(f.dialogs.messages.size(), 1u);
  EXPECT_TRUE(f.dialogs.messages[0].text.contains(QStringLiteral("date.wek")));
  EXPECT_EQ(f.db.readFile(f.home / "driver"), "/nowhere/\r\n");

  f.chosen = QString();  // cancelled
  d.folderButton().click();
  EXPECT_NE(d.result(), QDialog::Accepted);

  f.chosen = Q(f.db.dataDir());
  d.folderButton().click();
  ASSERT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(f.state.WorkDir, f.home);
  EXPECT_EQ(f.db.readFile(f.home / "driver"), DriverText(f.db.dataDir()));
  EXPECT_EQ(Snapshot(f.home), (std::map<std::string, std::string>{{"driver", DriverText(f.db.dataDir())}}));
  EXPECT_EQ(Snapshot(f.db.dataDir()), database);
  // Three questions, one for each click of the folder button.
  EXPECT_EQ(f.folderQuestions, 3);
  EXPECT_EQ(CheckWorkDir(f.home).problem, WorkDirProblem::None);
}

// A folder that is already a working folder becomes the working folder as it is, and nothing is
// written there or in home.
TEST(FirstStart, FolderRoadTakesAWorkingFolderAsItIs) {
  FirstStart f;
  f.db.writeDriver();
  const auto work = Snapshot(f.db.workDir());
  FirstStartDialog& d = f.open();
  f.chosen = Q(f.db.workDir());
  d.folderButton().click();
  ASSERT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(f.state.WorkDir, f.db.workDir());
  EXPECT_EQ(Snapshot(f.db.workDir()), work);
  EXPECT_TRUE(Snapshot(f.home).empty());
}

// Quit rejects and hides the dialog without writing a file, changing the working folder, or
// creating the demo folder.
TEST(FirstStart, QuitEndsAndWritesNothing) {
  FirstStart f;
  const auto database = Snapshot(f.db.workDir());
  FirstStartDialog& d = f.open();
  d.quitButton().click();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_TRUE(d.isHidden());
  EXPECT_TRUE(Snapshot(f.home).empty());
  EXPECT_EQ(Snapshot(f.db.workDir()), database);
  EXPECT_EQ(f.state.WorkDir, f.home);
  EXPECT_FALSE(fs::exists(f.db.workDir().parent_path() / "Quelbo"));
}

TEST(FirstStart, ImportRoadRunsTheImportAndContinuesWhenItMadeADatabase) {
  FirstStart f;
  // Without an import hook the import button is disabled; this dialog is replaced by the next
  // `open()`.
  EXPECT_FALSE(f.open().importButton().isEnabled());  // no import in this build

  bool makes = false;
  int runs = 0;
  // Counts runs; when `makes` is set it writes a driver naming the fixture's data and reports
  // success, and only that click accepts the dialog.
  f.hooks.importCsv = [&](QWidget*, SharedState& state, platform::Dialogs&) {
    ++runs;
    if (makes) WriteDriverFile(state.WorkDir, f.db.dataDir());
    return makes;
  };
  FirstStartDialog& d = f.open();
  ASSERT_TRUE(d.importButton().isEnabled());
  d.importButton().click();
  EXPECT_NE(d.result(), QDialog::Accepted);
  makes = true;
  d.importButton().click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(f.state.WorkDir, f.home);
}

TEST(FirstStart, ProgramAsksOnlyWhenTheFolderLeadsNowhere) {
  FirstStart f;
  // No database: the dialog comes up, and ending it ends the program's start.
  bool shown = false;
  // The single-shot runs once the modal dialog's event loop starts, finds that dialog as the
  // active modal widget and clicks quit, so `EnsureDatabase` returns false with nothing written.
  QTimer::singleShot(0, [&] {
    if (auto* d = qobject_cast<FirstStartDialog*>(QApplication::activeModalWidget())) {
      shown = true;
      d->quitButton().click();
    }
  });
  EXPECT_FALSE(EnsureDatabase(f.state, f.dialogs, f.hooks));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(Snapshot(f.home).empty());

  // A sound working folder goes straight on, its data root read.
  f.db.writeDriver();
  // With a driver in the fixture's working folder, `EnsureDatabase` returns true and fills
  // `DataRoot` from it.
  f.state.WorkDir = f.db.workDir();
  EXPECT_TRUE(EnsureDatabase(f.state, f.dialogs, f.hooks));
  EXPECT_EQ(f.state.DataRoot, f.db.dataRoot());
}

}  // namespace
}  // namespace quelbo
