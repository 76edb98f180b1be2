// A screening run with another profile than 標準 names it in its progress window, its result
// list's caption and the printout; "検索に使う" in "検証" makes a saved profile the active one.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <fstream>

#include "ClimbDb.h"
#include "ResultWindowFixture.h"
#include "backtest/ui/BacktestWindows.h"
#include "lab/ui/ProfilePanel.h"
#include "platform/Controls.h"
#include "platform/Printer.h"
#include "results/ui/PrintResultList.h"
#include "results/ui/ResultWindow.h"
#include "screening/ResultFile.h"
#include "screening/ui/ScreeningProgressWindow.h"
#include "ui/PdfText.h"

namespace quelbo {
namespace {

// CP932 bytes, the same encoding that ProfileName and the profiles file use, so direct comparisons
// with state hold.
const std::string kTrial = Utf8ToCp932("試し");

TEST(ProfileCaption, ProgressWindowResultListAndPrintoutNameAProfileOtherThanTheStandard) {
  testing::ResultDb db;
  // Built before any profile is set; the titles expected below are this title, with or without a
  // suffix.
  const QString standardProgress = ScreeningProgressWindow(db.state, ScreeningKind::HighZone).windowTitle();
  const std::filesystem::path pdf = db.db.workDir() / "list.pdf";
  struct Case {
    std::string profile;
    QString suffix;
  };
  const std::string result = db.state.DataRoot + "Velkors.csv";
  // An empty profile name is the standard and adds no suffix; 試し adds 設定：試し in full-width
  // parentheses.
  for (const Case& c : {Case{"", QString()}, Case{kTrial, QStringLiteral("設定：試し")}}) {
    SCOPED_TRACE(c.suffix.toStdString());
    db.state.ProfileName = c.profile;
    ScreeningProgressWindow progress(db.state, ScreeningKind::HighZone);
    EXPECT_EQ(progress.windowTitle(),
              c.suffix.isEmpty() ? standardProgress : standardProgress + QStringLiteral("（") + c.suffix + QStringLiteral("）"));

    // The list names the profile its run recorded, not the one active when it opens.
    WriteResultProfile(result, db.db.readFile(result), c.profile);
    // The active profile is set to the opposite of the one recorded in the result file, so a
    // caption naming the recorded one cannot come from the active setting.
    db.state.ProfileName = c.profile.empty() ? kTrial : std::string();
    ResultWindow list(ScreeningKind::ShortSearch1, db.state, db.dialogs);
    list.load();
    const QString caption = list.Label1().caption();
    EXPECT_TRUE(caption.startsWith(QStringLiteral("検索日："))) << caption.toStdString();
    // In the standard case the expected value is false. Since every caption ends with an empty
    // suffix, this checks that 設定 is absent.
    EXPECT_EQ(caption.endsWith(c.suffix) && caption.contains(QStringLiteral("設定")), !c.suffix.isEmpty()) << caption.toStdString();
    EXPECT_EQ(list.windowTitle().contains(QStringLiteral("設定：試し")), !c.suffix.isEmpty());

    platform::PdfPrinterChooser chooser(QString::fromStdString(pdf.string()), 1);
    // Prints from the loaded list window. Each case overwrites the same PDF.
    ASSERT_EQ(PrintResultList(list, chooser), PrintOutcome::Printed);
    const auto lines = testing::PdfLines(pdf.string());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(testing::Trimmed(lines[0]).find("設定：試し") != std::string::npos, !c.suffix.isEmpty())
        << testing::Trimmed(lines[0]);
    list.close();
  }
}

TEST(ProfileCaption, UseForScreeningsTakesOnlyASavedProfile) {
  ClimbDb fixture;
  // A profiles file in CP932 with CRLF line ends: one section named 試し with gauge 91 and months 2.
  std::ofstream(fixture.db.workDir() / "profiles.txt", std::ios::binary) << "[" + kTrial + "]\r\ngauge=91\r\nmonths=2\r\n";
  SharedState state;
  state.WorkDir = fixture.db.workDir();
  // Appending an empty path gives DataRoot a trailing separator, since file names are appended to
  // it as plain strings.
  state.DataRoot = (fixture.db.dataDir() / "").string();
  testing::ScriptedDialogs dialogs;
  BacktestWindows windows(state, dialogs);
  windows.show(ScreeningKind::HighZone);
  BacktestWindow& w = *windows.window(ScreeningKind::HighZone);
  QSignalSpy spy(&w, &BacktestWindow::finished);
  // The window runs once on opening; the panel is used only after that run finishes, waiting up to
  // 20 s.
  ASSERT_TRUE(spy.wait(20000));
  ProfilePanel& panel = w.profilePanel();
  EXPECT_EQ(panel.activeLabel().text(), QStringLiteral("検索：標準"));

  panel.setProfile(*FindProfile(panel.book(), kTrial));
  panel.useButton().click();
  EXPECT_EQ(state.ProfileName, kTrial);
  // One saved gauge value sets both gaugeHigh and gauge1.
  EXPECT_EQ(state.Screening.gaugeHigh, 91);
  EXPECT_EQ(state.Screening.gauge1, 91);
  EXPECT_EQ(state.Screening.months, 2);
  EXPECT_EQ(panel.activeLabel().text(), QStringLiteral("検索：試し"));

  // A window opened now starts from the active profile.
  windows.show(ScreeningKind::ShortSearch1);
  BacktestWindow& other = *windows.window(ScreeningKind::ShortSearch1);
  QSignalSpy otherSpy(&other, &BacktestWindow::finished);
  ASSERT_TRUE(otherSpy.wait(20000));
  EXPECT_EQ(other.runProfile().name, kTrial);
  EXPECT_EQ(other.profilePanel().activeLabel().text(), QStringLiteral("検索：試し"));

  // Values not saved under the name are refused: the lists would name values they were not made with.
  QStringList problems;
  panel.onProblem = [&](const QString& text) { problems << text; };
  // A copy of the saved profile with months changed no longer matches what is saved under 試し, so
  // using it must be refused and months stay 2.
  Profile moved = panel.profile();
  moved.months = 3;
  panel.setProfile(moved);
  panel.useButton().click();
  ASSERT_EQ(problems.size(), 1);
  EXPECT_EQ(state.Screening.months, 2);

  panel.standardButton().click();
  panel.useButton().click();
  EXPECT_EQ(state.ProfileName, "");
  EXPECT_TRUE(state.Screening.standard());
  EXPECT_EQ(panel.activeLabel().text(), QStringLiteral("検索：標準"));
  // If a run is still going, waits for it to finish before the windows and fixture are destroyed.
  if (w.running()) spy.wait(20000);
}

}  // namespace
}  // namespace quelbo
