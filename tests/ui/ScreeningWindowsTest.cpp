// The market judgment dialog and the screening progress windows, driven as the main window drives
// them, on a small database whose stocks the real conditions pass or fail.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "ScriptedDialogs.h"
#include "data/Cp932.h"
#include "data/FormatMask.h"
#include "data/SharedState.h"
#include "fixture/FixtureDb.h"
#include "mainwindow/MainWindow.h"
#include "platform/Controls.h"
#include "platform/PictureBox.h"
#include "screening/MarketJudgment.h"
#include "screening/RunScreening.h"
#include "screening/ui/JudgmentDialog.h"
#include "screening/ui/ScreeningProgressWindow.h"
#include "screening/ui/ScreeningWindows.h"

namespace quelbo {
namespace {

namespace fs = std::filesystem;
using testing::Bar;
using testing::Climb;
using testing::FixtureDb;
using testing::ScriptedDialogs;

constexpr int S = 300;  // the search week: the last week of the standard calendar
// The three result files. A file still holding kOld after a run was not rewritten by it.
const char* const kResultFiles[] = {"Velkors.csv", "VelkorsK2.csv", "Velkors2.csv"};
const std::string kOld = "old result\r\n";

// A one-colour GIF.
std::string SolidGif(unsigned char r, unsigned char g, unsigned char b) {
  static const unsigned char kGif[] = {
      0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x06, 0x00, 0x05, 0x00, 0xf0, 0x00, 0x00, 0xff, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
      0x06, 0x00, 0x05, 0x00, 0x00, 0x02, 0x05, 0x84, 0x8f, 0xa9, 0x6b, 0x05, 0x00, 0x3b};
  // sizeof gives the whole byte table, copied as binary data into the string.
  std::string gif(reinterpret_cast<const char*>(kGif), sizeof kGif);
  // The caller's colour goes into bytes 13 to 15; the rest of the table is the same for every
  // call, so the pictures differ only there.
  gif[13] = static_cast<char>(r);
  gif[14] = static_cast<char>(g);
  gif[15] = static_cast<char>(b);
  return gif;
}

// Both overloads convert to ARGB32, so QImage equality compares pixels no matter how each picture
// was loaded.
QImage Pixels(const QPixmap& p) { return p.toImage().convertToFormat(QImage::Format_ARGB32); }
QImage Pixels(const fs::path& file) {
  return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
}

// Binary mode writes the bytes unchanged, with no newline translation.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Index average 1004 climbing; 1301 climbs and drops hard in the search week (a turn); 1302 flat;
// 1332 still climbing in the search week (high zone). Every month rose. Advisor pictures in four
// colours in the working folder; the old result files hold a marker.
class ScreeningUi : public ::testing::Test {
 protected:
  void SetUp() override {
    db.writeDriver();
    // The calendars end on 2008/12/26, the date the progress window later shows.
    weeks = db.writeStandardCalendars(20081226);
    db.writeBars(1004, 'w', Climb(S - 60, 60));
    std::vector<Bar> turn = Climb(S - 41, 40);
    const Bar top = turn.back();
    // The drop bar opens at the last close, falls to 80% of it and closes at 82%; a close of 100
    // gives a low of 80 and a close of 82.
    turn.push_back(Bar{top.close, top.close, top.close * 0.80f, top.close * 0.82f, top.volume, 0});
    Stock(1301, "極洋", turn);
    Stock(1302, "日水", Climb(S, 0));
    Stock(1332, "日本水産", Climb(S - 40, 40));
    db.writeCodeList({1004, 1301, 1302, 1332});
    for (const char* f : kResultFiles) db.writeFile(f, kOld);
    // Four distinct colours, so a pixel comparison tells which zorvikN.gif the dialog loaded.
    const unsigned char colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    for (int k = 0; k < 4; ++k)
      WriteBytes(db.workDir() / ("zorvik" + std::to_string(k + 1) + ".gif"),
                 SolidGif(colours[k][0], colours[k][1], colours[k][2]));

    // The UI state points at the fixture's folders with the search at week S; the cursor offset S
    // − 50 matches what MoveCursor sets in start().
    state.WorkDir = db.workDir();
    state.DataRoot = db.dataRoot();
    state.SearchBar = S;
    state.CursorOffset = S - 50;
  }
  // Each stock gets an index entry with its name in CP932, its weekly bars, and 300 monthly bars
  // that each close above their open.
  void Stock(int code, const std::string& nameUtf8, const std::vector<Bar>& weekly) {
    db.writeIndex(static_cast<float>(code), Utf8ToCp932(nameUtf8));
    db.writeBars(static_cast<float>(code), 'w', weekly);
    db.writeBars(static_cast<float>(code), 'm', std::vector<Bar>(300, Bar{100, 120, 90, 110, 1, 0}));
  }
  std::string Result(const char* name) { return db.readFile(db.dataDir() / name); }
  // The file a run of the core alone writes, and the codes it finds.
  std::pair<std::string, std::vector<int>> CoreRun(ScreeningKind kind) {
    // A fresh state with only the data root and search bar runs the core with no windows. It
    // rewrites the result file, so callers read the UI's file before calling this.
    SharedState fresh;
    fresh.DataRoot = db.dataRoot();
    fresh.SearchBar = S;
    ScreeningResult r = RunScreening(fresh, kind);
    std::vector<int> codes;
    for (const PassingStock& p : r.stocks) codes.push_back(p.code);
    return {Result(ResultFileName(kind)), codes};
  }

  FixtureDb db;
  std::vector<int32_t> weeks;
  SharedState state;
  ScriptedDialogs dialogs;
};

// --- The judgment dialog on its own ---

struct JudgmentCase {
  float osc;
  float band[7];  // B(0) .. B(6)
  int row;
  int picture;    // zorvikN.gif
};

TEST_F(ScreeningUi, DialogShowsTheRowsLinesAndPicture) {
  const JudgmentCase cases[] = {
      {75, {5, 4, 3, 4, 5, 6, 7}, 1, 1},    // rising band beats every pattern
      {55, {3, 4, 4, 4, 4, 4, 4}, 2, 1},    // P1
      {50, {2, 2, 3, 4, 4, 4, 4}, 4, 2},    // P3 with a level stretch
      {55, {4, 4, 4, 4, 4, 4, 4}, 7, 1},    // level: no pattern
      {60, {1, 2, 3, 4, 3, 3, 3}, 10, 2},   // P3
      {65, {1, 1, 1, 1, 2, 1, 1}, 11, 2},   // P4
      {99, {4, 4, 4, 4, 4, 4, 4}, 13, 1},
      {40, {3, 4, 4, 4, 4, 4, 4}, 14, 3},
      {45, {4, 4, 4, 4, 4, 4, 4}, 15, 4},
      {10, {3, 4, 4, 4, 4, 4, 4}, 16, 3},
      {39.99f, {4, 4, 4, 4, 4, 4, 4}, 17, 4},
  };
  for (const JudgmentCase& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row));
    state.SearchBar = 100;
    state.MarketOsc[100] = c.osc;
    // B(k) is stored at slot 100 − k, so B(0) sits at the search bar and B(6) six weeks before it.
    for (int k = 0; k <= 6; ++k) state.MarketBandAvg[static_cast<size_t>(100 - k)] = c.band[k];
    QWidget chart;
    // A bare widget stands in as the parent chart window.
    JudgmentDialog msg(state, dialogs, &chart);
    msg.load();
    EXPECT_EQ(msg.judgmentRow(), c.row);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(msg.Label1(i).text(), QString::fromStdString(JudgmentRow(c.row).lines[static_cast<size_t>(i)]));
    EXPECT_EQ(Pixels(msg.Image2().picture()),
              Pixels(db.workDir() / ("zorvik" + std::to_string(c.picture) + ".gif")));
    EXPECT_EQ(msg.Label1(4).text(), QStringLiteral("上記内容を承知の上で「空売り検索」に入ります。"));
  }
}

TEST_F(ScreeningUi, CommittedAdvisorPicturesFitThePictureArea) {
  state.SearchBar = 100;
  state.MarketOsc[100] = 75;
  state.MarketBandAvg[100] = 5;  // row 1, zorvik1.gif
  for (const char* name : {"zorvik1.gif", "zorvik2.gif", "zorvik3.gif", "zorvik4.gif", "advisor-design.gif"}) {
    SCOPED_TRACE(name);
    // Each committed asset is copied over zorvik1.gif, the picture row 1 uses, and the dialog must
    // show it whole and left of Image1.
    fs::copy_file(fs::path(QUELBO_ASSETS) / name, db.workDir() / "zorvik1.gif", fs::copy_options::overwrite_existing);
    QWidget chart;
    JudgmentDialog msg(state, dialogs, &chart);
    msg.load();
    ASSERT_FALSE(msg.Image2().picture().isNull());
    // The whole picture inside the window, left of the backdrop.
    EXPECT_TRUE(msg.rect().contains(msg.Image2().geometry())) << msg.Image2().geometry().bottom() << " " << msg.height();
    EXPECT_LE(msg.Image2().geometry().right(), msg.Image1().geometry().left());
  }
}

TEST_F(ScreeningUi, MissingOrUnreadablePictureKeepsTheDesignOne) {
  state.SearchBar = 100;
  state.MarketOsc[100] = 75;
  state.MarketBandAvg[100] = 5;  // row 1, zorvik1.gif
  const QImage design = Pixels(JudgmentDialog::DesignPicture());
  ASSERT_FALSE(design.isNull());
  // Missing first, then a file that starts like a GIF but cannot be decoded; both keep the
  // built-in design picture and raise no message.
  for (bool present : {false, true}) {
    SCOPED_TRACE(present ? "unreadable" : "missing");
    const fs::path picture = db.workDir() / "zorvik1.gif";
    fs::remove(picture);
    if (present) WriteBytes(picture, "GIF89a but not really");
    QWidget chart;
    JudgmentDialog msg(state, dialogs, &chart);
    msg.load();
    EXPECT_EQ(Pixels(msg.Image2().picture()), design);
    EXPECT_EQ(msg.Label1(0).text(), QString::fromStdString(JudgmentRow(1).lines[0]));
    EXPECT_TRUE(dialogs.messages.empty());
  }
}

TEST_F(ScreeningUi, InstalledPictureServesWhenTheWorkingFolderHasNone) {
  state.SearchBar = 100;
  state.MarketOsc[100] = 75;
  state.MarketBandAvg[100] = 5;  // row 1, zorvik1.gif
  const fs::path installed = db.workDir().parent_path() / "share";
  fs::create_directories(installed);
  // The installed copy is a different colour from the working folder's, so the comparison shows
  // which one was used.
  WriteBytes(installed / "zorvik1.gif", SolidGif(0, 128, 128));
  state.InstalledDataDir = installed;
  for (bool inWorkDir : {true, false}) {
    SCOPED_TRACE(inWorkDir ? "working folder first" : "installed");
    // The working folder is checked first; only after its copy is removed does the installed one
    // appear.
    if (!inWorkDir) fs::remove(db.workDir() / "zorvik1.gif");
    QWidget chart;
    JudgmentDialog msg(state, dialogs, &chart);
    msg.load();
    EXPECT_EQ(Pixels(msg.Image2().picture()), Pixels((inWorkDir ? db.workDir() : installed) / "zorvik1.gif"));
  }
}

TEST_F(ScreeningUi, DialogLayoutAndNoWayOutButItsButtons) {
  QWidget chart;
  // With SearchBar S from SetUp, this oscillator value is enough to load a judgment for the layout
  // checks.
  state.MarketOsc[S] = 30;
  JudgmentDialog msg(state, dialogs, &chart);
  msg.load();
  msg.show();
  EXPECT_EQ(msg.windowTitle(), QStringLiteral("大勢判断"));
  EXPECT_FALSE(msg.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(msg.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(msg.button(JudgmentDialog::Button::Yes).text(), QStringLiteral("はい"));
  EXPECT_EQ(msg.button(JudgmentDialog::Button::No).text(), QStringLiteral("いいえ"));
  EXPECT_EQ(msg.button(JudgmentDialog::Button::Yes).geometry(), QRect(216, 192, 81, 41));
  EXPECT_EQ(msg.button(JudgmentDialog::Button::No).geometry(), QRect(384, 192, 81, 41));
  EXPECT_EQ(msg.button(JudgmentDialog::Button::Yes).backColor(), QColor(192, 255, 192));
  EXPECT_EQ(msg.Label1(0).geometry(), QRect(152, 40, 393, 17));
  EXPECT_EQ(msg.Label1(3).geometry(), QRect(152, 112, 393, 17));
  EXPECT_EQ(msg.Label1(4).pos(), QPoint(192, 176));
  EXPECT_FALSE(msg.Label1(0).autoFillBackground());
  EXPECT_EQ(msg.Image1().geometry(), QRect(112, 8, 446, 192));
  EXPECT_EQ(msg.Image2().pos(), QPoint(0, 144));
  // A close request from the window system does not end it.
  EXPECT_FALSE(msg.close());
  EXPECT_TRUE(msg.isVisible());
}

// --- From the main window ---

struct MainWithScreening {
  // The window is declared before the screening windows, so it is constructed first; the
  // initializer passes it by reference, and reordering the members would pass an unbuilt window.
  MainWithScreening(SharedState& state, ScriptedDialogs& dialogs)
      : window(state, dialogs), screening(state, dialogs, window) {
    // As the program hooks them.
    window.actions().startSearch = [this](ScreeningKind) { screening.OpenJudgment(); };
    window.actions().runHighZone = [this] { screening.RunHighZone(); };
    // Clearing the minimum size lets the 600×480 resize take effect.
    window.setMinimumSize(0, 0);
    window.resize(600, 480);
    window.load();
    window.show();
    QCoreApplication::processEvents();
  }
  // Cursor on `slot`, then a click on `button`.
  void start(int slot, MainWindow::Button button) {
    // The cursor goes 50 slots before the target, matching the CursorOffset SetUp uses.
    window.MoveCursor(slot - 50);
    window.ButtonClick(button);
  }
  MainWindow window;
  ScreeningWindows screening;
};

// Flushes deferred deletes so that QPointers to closed dialogs become null.
void DeleteClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST_F(ScreeningUi, YesRunsTheSearchOfSearchKindIntoItsOwnFile) {
  const struct {
    MainWindow::Button button;
    ScreeningKind kind;
    std::vector<int> codes;
  } cases[] = {{MainWindow::Button::Search1, ScreeningKind::ShortSearch1, {1301}},
               {MainWindow::Button::Search2, ScreeningKind::ShortSearch2, {1301}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ResultFileName(c.kind));
    // Every case starts with all three files holding the marker.
    for (const char* f : kResultFiles) db.writeFile(f, kOld);
    MainWithScreening main(state, dialogs);
    main.start(S, c.button);
    QPointer<JudgmentDialog> msg = main.screening.judgmentDialog();
    ASSERT_TRUE(msg);
    EXPECT_TRUE(msg->isVisible());
    EXPECT_EQ(state.SearchKind, c.kind);

    msg->button(JudgmentDialog::Button::Yes).click();
    // After Yes the dialog is either already gone or hidden.
    EXPECT_FALSE(msg && msg->isVisible());
    DeleteClosed();
    EXPECT_FALSE(msg);
    EXPECT_TRUE(dialogs.messages.empty());

    // Read before CoreRun, which writes the same file again.
    const std::string written = Result(ResultFileName(c.kind));
    for (const char* f : kResultFiles) {
      if (f != std::string(ResultFileName(c.kind))) {
        EXPECT_EQ(Result(f), kOld) << f;
      }
    }
    const auto [core, codes] = CoreRun(c.kind);
    EXPECT_EQ(written, core);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(state.SearchMonth, 300);
    // The count is in the main window, with no box to dismiss.
    EXPECT_EQ(main.window.Label3().caption(), QString::fromUtf8(ScreeningCaption(c.kind)) + QStringLiteral("：") +
                                                  QString::fromStdString(FormatMask(weeks[S - 1], "0000/00/00")) +
                                                  QStringLiteral("　合格 1 銘柄"));
  }
}

// Escape answers "いいえ": nothing runs and the chart has the keys again. "はい" shows its focus
// from the start, so that Enter is no surprise.
TEST_F(ScreeningUi, EscapeAnswersNo) {
  MainWithScreening main(state, dialogs);
  main.start(S, MainWindow::Button::Search1);
  QPointer<JudgmentDialog> msg = main.screening.judgmentDialog();
  ASSERT_TRUE(msg);
  QApplication::setActiveWindow(msg);
  EXPECT_EQ(msg->focusWidget(), &msg->button(JudgmentDialog::Button::Yes));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Escape goes to the focused Yes button and still answers No: no file changes and no caption
  // appears.
  QCoreApplication::sendEvent(&msg->button(JudgmentDialog::Button::Yes), &escape);
  DeleteClosed();
  EXPECT_FALSE(msg);
  for (const char* f : kResultFiles) EXPECT_EQ(Result(f), kOld) << f;
  EXPECT_TRUE(main.window.Label3().caption().isEmpty());
}

TEST_F(ScreeningUi, NoWritesNothingAndGivesTheFocusBack) {
  MainWithScreening main(state, dialogs);
  main.start(S, MainWindow::Button::Search1);
  QPointer<JudgmentDialog> msg = main.screening.judgmentDialog();
  ASSERT_TRUE(msg);
  // Focus is moved elsewhere first, to show that No hands the keys to Picture1 rather than to
  // where focus was.
  main.window.button(MainWindow::Button::HighZone).setFocus();
  msg->button(JudgmentDialog::Button::No).click();
  DeleteClosed();
  EXPECT_FALSE(msg);
  EXPECT_EQ(main.window.focusWidget(), &main.window.Picture1());
  for (const char* f : kResultFiles) EXPECT_EQ(Result(f), kOld) << f;
}

TEST_F(ScreeningUi, EnterPressesTheFocusedButtonAndTheChartGetsTheFocusBack) {
  MainWithScreening main(state, dialogs);
  main.start(S, MainWindow::Button::Search2);
  QPointer<JudgmentDialog> msg = main.screening.judgmentDialog();
  ASSERT_TRUE(msg);
  platform::CommandButton& yes = msg->button(JudgmentDialog::Button::Yes);
  yes.setFocus();
  main.window.button(MainWindow::Button::HighZone).setFocus();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // Return on the focused Yes runs search ②, so only VelkorsK2.csv changes.
  QCoreApplication::sendEvent(&yes, &enter);
  DeleteClosed();
  EXPECT_FALSE(msg);
  EXPECT_NE(Result("VelkorsK2.csv"), kOld);
  EXPECT_EQ(main.window.focusWidget(), &main.window.Picture1());

  // The keypad's Enter on "いいえ" leaves the files alone.
  for (const char* f : kResultFiles) db.writeFile(f, kOld);
  main.start(S, MainWindow::Button::Search1);
  msg = main.screening.judgmentDialog();
  ASSERT_TRUE(msg);
  QKeyEvent keypad(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
  // The keypad Enter on No presses No: all files keep the marker.
  QCoreApplication::sendEvent(&msg->button(JudgmentDialog::Button::No), &keypad);
  DeleteClosed();
  EXPECT_FALSE(msg);
  for (const char* f : kResultFiles) EXPECT_EQ(Result(f), kOld) << f;
}

TEST_F(ScreeningUi, EveryStartJudgesAfresh) {
  MainWithScreening main(state, dialogs);
  main.start(S, MainWindow::Button::Search1);
  JudgmentDialog* msg = main.screening.judgmentDialog();
  ASSERT_TRUE(msg);
  const int first = msg->judgmentRow();
  // The market read at another week, and the other search.
  state.MarketOsc[S - 1] = first == 16 ? 45 : 10;
  state.MarketBandAvg[S - 1] = 4;
  state.MarketBandAvg[S - 2] = 5;
  main.start(S - 1, MainWindow::Button::Search2);
  // The open dialog is reused but judged again.
  EXPECT_EQ(main.screening.judgmentDialog(), msg);
  EXPECT_EQ(msg->judgmentRow(), first == 16 ? 14 : 16);
  msg->button(JudgmentDialog::Button::Yes).click();
  // Yes now runs search ②; the file of search ① is untouched.
  EXPECT_EQ(Result("Velkors.csv"), kOld);
  EXPECT_NE(Result("VelkorsK2.csv"), kOld);
}

TEST_F(ScreeningUi, HighZoneButtonWritesVelkors2) {
  MainWithScreening main(state, dialogs);
  main.start(S, MainWindow::Button::HighZone);
  // High zone runs at once, with no judgment dialog and no message.
  EXPECT_EQ(main.screening.judgmentDialog(), nullptr);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(Result("Velkors.csv"), kOld);
  EXPECT_EQ(Result("VelkorsK2.csv"), kOld);
  const std::string written = Result("Velkors2.csv");
  const auto [core, codes] = CoreRun(ScreeningKind::HighZone);
  EXPECT_EQ(written, core);
  // Only 1332, still climbing in the search week, passes high zone.
  EXPECT_EQ(codes, std::vector<int>{1332});
  EXPECT_TRUE(main.window.Label3().caption().endsWith(QStringLiteral("合格 1 銘柄")));

  // None passing is said too; a run stopped by a data problem says so instead of a count.
  main.window.ShowScreeningOutcome(ScreeningKind::HighZone, weeks[S - 1], 0);
  EXPECT_TRUE(main.window.Label3().caption().endsWith(QStringLiteral("合格銘柄なし")));
  main.window.ShowScreeningOutcome(ScreeningKind::HighZone, 0, std::nullopt);
  EXPECT_EQ(main.window.Label3().caption(), QStringLiteral("高値圏銘柄選定：検索出来ませんでした"));
}

TEST_F(ScreeningUi, RunProblemsNameTheFileAndChangeNothing) {
  const struct {
    const char* what;
    MainWindow::Button button;
    std::function<void(FixtureDb&)> spoil;
    QString file;
  } cases[] = {
      {"missing code list", MainWindow::Button::Search1, [](FixtureDb& d) { fs::remove(d.dataDir() / "KARAURI.TBL"); },
       QStringLiteral("KARAURI.TBL")},
      {"result file taken by a folder", MainWindow::Button::HighZone,
       [](FixtureDb& d) {
         fs::remove(d.dataDir() / "Velkors2.csv");
         fs::create_directory(d.dataDir() / "Velkors2.csv");
       },
       QStringLiteral("Velkors2.csv")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.messages.clear();
    // The code list is written again each time, since the first case deletes it.
    db.writeCodeList({1004, 1301, 1302, 1332});
    MainWithScreening main(state, dialogs);
    // The data is spoiled after the main window has loaded, so only the run meets the problem.
    c.spoil(db);
    main.start(S, c.button);
    // High zone opens no dialog, so this block runs only for the search case.
    if (QPointer<JudgmentDialog> msg = main.screening.judgmentDialog()) {
      msg->button(JudgmentDialog::Button::Yes).click();
      DeleteClosed();
      EXPECT_FALSE(msg);
    }
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("「") + c.file + QStringLiteral("」")))
        << dialogs.messages[0].text.toStdString();
    // The message also gives the full path, the data root followed by the file name.
    EXPECT_TRUE(dialogs.messages[0].text.contains(QString::fromStdString(db.dataRoot()) + c.file));
    EXPECT_EQ(Result("Velkors.csv"), kOld);
    EXPECT_EQ(Result("VelkorsK2.csv"), kOld);
  }
}

// --- The progress windows ---

// Records what the labels show at each step of the run.
class Watched : public ScreeningProgressWindow {
 public:
  using ScreeningProgressWindow::ScreeningProgressWindow;
  // The label texts recorded after each call, in order.
  std::vector<QString> tested, passed;

 protected:
  void Testing(int counter, float code, const std::string& name) override {
    // The base updates the label first; the text is recorded after that update.
    ScreeningProgressWindow::Testing(counter, code, name);
    tested.push_back(Label1(1).text());
  }
  void Passed(int count, float code, const std::string& name) override {
    ScreeningProgressWindow::Passed(count, code, name);
    passed.push_back(Label1(2).text());
  }
};

TEST_F(ScreeningUi, ProgressLabelsShowCounterCodeAndName) {
  Watched w(state, ScreeningKind::ShortSearch1);
  EXPECT_EQ(w.Label1(0).text(), QStringLiteral("日付"));
  EXPECT_EQ(w.Label1(1).text(), QStringLiteral("進行中銘柄"));
  EXPECT_EQ(w.Label1(2).text(), QStringLiteral("合格銘柄"));
  w.load();
  EXPECT_TRUE(w.isVisible());
  w.unload();
  // unload() leaves a result and no problem after a clean run.
  ASSERT_TRUE(w.result());
  EXPECT_FALSE(w.problem());
  EXPECT_EQ(w.Label1(0).text(), QStringLiteral("2008/12/26"));
  // 1004 is read and counted but never shown.
  EXPECT_EQ(w.tested, (std::vector<QString>{QStringLiteral("[2]1301極洋"), QStringLiteral("[3]1302日水"),
                                            QStringLiteral("[4]1332日本水産")}));
  EXPECT_EQ(w.passed, std::vector<QString>{QStringLiteral("[1]1301極洋")});
}

// Every kind's window holds its three lines, one under the other, inside the window.
TEST_F(ScreeningUi, ProgressWindowsShowAllThreeLines) {
  for (ScreeningKind kind : {ScreeningKind::ShortSearch1, ScreeningKind::ShortSearch2, ScreeningKind::HighZone}) {
    SCOPED_TRACE(ResultFileName(kind));
    ScreeningProgressWindow w(state, kind);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    for (int i = 0; i < 3; ++i) {
      platform::Label& l = w.Label1(i);
      // The three lines sit 24 px apart at y 8, 32 and 56, each 17 px high, so the third ends at
      // 72 and must fit inside the window.
      EXPECT_EQ(l.geometry(), QRect(8, 8 + 24 * i, 337, 17));
      EXPECT_LE(l.geometry().bottom(), w.height() - 1);
    }
  }
}

}  // namespace
}  // namespace quelbo
