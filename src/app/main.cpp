// Quelbo: the weekly market chart and the short-selling screenings. Runs in the current folder,
// which holds "driver" naming the price database; `--menu` (the application menu's start) runs
// in ~/Quelbo instead.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "backtest/ui/BacktestWindows.h"
#include "data/InstallLayout.h"
#include "data/SharedState.h"
#include "fetch/ui/FetchDialog.h"
#include "firststart/ui/FirstStartDialog.h"
#include "import/ui/ImportDialog.h"
#include "lab/Profile.h"
#include "mainwindow/DataProblem.h"
#include "mainwindow/MainWindow.h"
#include "platform/AppSetup.h"
#include "platform/Dialogs.h"
#include "results/ui/ResultWindows.h"
#include "screening/ui/ScreeningWindows.h"
#include "watch/ui/WatchWindow.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "Usage: quelbo [--menu]\n"
    "The weekly market chart and the short-selling screenings (a window, in Japanese).\n"
    "Works in the current folder, whose \"driver\" names the price database; without one a\n"
    "first-start window leads to a database.\n"
    "\n"
    "  --menu      work in ~/Quelbo (made when missing), as the application menu starts it\n"
    "  --help      this text\n"
    "  --version   the program's version\n"
    "\n"
    "quelbo-cli does the same from a shell; see quelbo(1) and quelbo-cli(1).\n";

// --help and --version answer on stdout and end, before any window (or a display) is needed.
std::optional<int> AnswerWithoutWindow(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("quelbo " QUELBO_VERSION);
      return 0;
    }
  }
  return std::nullopt;
}

// "候補の経過", computed afresh each time it is asked for (new prices may have come in).
void ShowWatch(quelbo::MainWindow& window, quelbo::SharedState& state, quelbo::platform::Dialogs& dialogs,
               QPointer<quelbo::WatchWindow>& watch) {
  if (!watch) {
    watch = new quelbo::WatchWindow(state, dialogs, [&state] {
      quelbo::BacktestSettings settings;
      settings.screening = state.Screening;
      // The active profile's exit rule; 標準's when none is active or the file no longer has it.
      if (!state.ProfileName.empty())
        if (const auto profile = quelbo::FindProfile(quelbo::ReadProfiles(state.WorkDir), state.ProfileName))
          settings.exit = profile->exit;
      return settings;
    });
    watch->setAttribute(Qt::WA_DeleteOnClose);
    watch->load(quelbo::platform::CascadeFrom(window, 1));
  }
  watch->show();
  watch->raise();
  watch->activateWindow();
  watch->Recompute();
}

// Every hook of the main window, in this one place.
void ConnectMainWindow(quelbo::MainWindow& window, quelbo::SharedState& state, quelbo::platform::Dialogs& dialogs,
                       quelbo::ScreeningWindows& screening, quelbo::ResultWindows& results,
                       quelbo::BacktestWindows& backtests, quelbo::FetchRoad& fetchRoad,
                       QPointer<quelbo::WatchWindow>& watch) {
  quelbo::MainWindowActions& actions = window.actions();
  actions.startSearch = [&screening](quelbo::ScreeningKind) { screening.OpenJudgment(); };
  actions.runHighZone = [&screening] { screening.RunHighZone(); };
  actions.showResults = [&results](quelbo::ScreeningKind kind) { results.Show(kind); };
  actions.importPrices = [&window, &state, &dialogs] { return quelbo::RunImportDialog(&window, state, dialogs); };
  actions.fetchPrices = [&window, &state, &fetchRoad] { return fetchRoad.run(&window, state); };

  // The chart's context menu, in the order shown.
  window.addChartMenuEntry(QStringLiteral("データ取込…"), [&window] { window.ImportPrices(); });
  window.addChartMenuEntry(QStringLiteral("データ取得…"), [&window] { window.FetchPrices(); });
  for (auto kind : {quelbo::ScreeningKind::ShortSearch1, quelbo::ScreeningKind::ShortSearch2,
                    quelbo::ScreeningKind::HighZone})
    window.addChartMenuEntry(
        QStringLiteral("検証：") + QString::fromUtf8(quelbo::ScreeningCaption(kind)) + QStringLiteral("…"),
        [&backtests, kind] { backtests.show(kind); });
  window.addChartMenuEntry(QStringLiteral("候補の経過…"), [&window, &state, &dialogs, &watch] { ShowWatch(window, state, dialogs, watch); });
  backtests.onWeekChosen = [&window](int slot) { window.MoveCursor(slot - quelbo::kFirstChartSlot); };
}

fs::path ExistingOrEmpty(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir, ec) ? dir : fs::path();
}

int Run(QApplication& app, quelbo::platform::Dialogs& dialogs) {
  quelbo::SharedState state;
  std::error_code ec;
  state.WorkDir = fs::current_path(ec);
  // The application menu gives no folder of its own; the user's "Quelbo" folder serves instead.
  if (QApplication::arguments().contains(QStringLiteral("--menu"))) {
    state.WorkDir = fs::path(QFile::encodeName(QDir::homePath() + QStringLiteral("/Quelbo")).toStdString());
    fs::create_directories(state.WorkDir, ec);
    if (ec) {
      dialogs.message(nullptr,
                      QStringLiteral("作業フォルダ「%1」を作れません。\n詳細：%2")
                          .arg(QFile::decodeName(QByteArray::fromStdString(state.WorkDir.string())),
                               QString::fromStdString(ec.message())),
                      QStringLiteral("Quelbo"), quelbo::platform::MessageIcon::Critical);
      return 1;
    }
  }
  state.InstalledDataDir = ExistingOrEmpty(quelbo::InstalledDataDir());
  state.InstalledProgramsDir = ExistingOrEmpty(quelbo::StartedProgramsDir());

  // Without a database to draw, the first-start dialog leads to one, or the user ends here.
  quelbo::FirstStartHooks hooks;
  hooks.demoPictures = quelbo::DemoPictureDir();
  hooks.importCsv = quelbo::RunImportDialog;
  quelbo::SystemKeySafe keySafe;
  quelbo::FetchRoad fetchRoad(dialogs, keySafe);
  hooks.fetchPrices = [&fetchRoad](QWidget* owner, quelbo::SharedState& s, quelbo::platform::Dialogs&) {
    return fetchRoad.run(owner, s);
  };
  if (!quelbo::EnsureDatabase(state, dialogs, hooks)) return 0;
  // The pictures' and transfer files' bare names belong to the working folder.
  fs::current_path(state.WorkDir, ec);

  quelbo::MainWindow window(state, dialogs);
  quelbo::ScreeningWindows screening(state, dialogs, window);
  quelbo::ResultWindows results(state, dialogs, &window);
  quelbo::BacktestWindows backtests(state, dialogs);
  QPointer<quelbo::WatchWindow> watch;
  ConnectMainWindow(window, state, dialogs, screening, results, backtests, fetchRoad, watch);
  // Closing the main window ends the program and every other window with it.
  QObject::connect(&window, &quelbo::platform::Form::unloaded, &app, &QApplication::quit);
  window.load();
  window.show();
  const int code = app.exec();
  delete watch.data();  // before the state and dialogs it refers to
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> done = AnswerWithoutWindow(argc, argv)) return *done;
  QApplication app(argc, argv);
  quelbo::platform::SetupApplication(app);
  app.setDesktopFileName(QStringLiteral("org.quelbo.Quelbo"));

  // A full disk under a file size limit is then a write error to report, not a signal that kills.
  std::signal(SIGXFSZ, SIG_IGN);
  quelbo::platform::WindowDialogs dialogs;
  try {
    return Run(app, dialogs);
  } catch (const std::exception& e) {
    dialogs.message(nullptr, quelbo::UnexpectedProblemText(e), QStringLiteral("Quelbo"),
                    quelbo::platform::MessageIcon::Critical);
    return 1;
  }
}
