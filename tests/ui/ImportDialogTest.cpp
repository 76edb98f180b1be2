/*
 * Drives the import dialog, the import run and the main window's import through ScriptedDialogs,
 * whose queued choices answer each file, folder and confirm request and whose lists record where
 * file choosers opened and what was shown or asked. One check covers how the source list is
 * filled, deduplicated and trimmed into ImportOptions. Another covers how an accepted dialog
 * stores its choices in SharedState::ImportChoices for the next one, while a cancelled dialog
 * leaves them as they were. The import itself is checked for its summary, its failure text and the
 * folders it leaves behind. The last check has the main window ask before replacing a database it
 * did not import, then redraw from the new one.
 */
#include "import/ui/ImportDialog.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "ScriptedDialogs.h"
#include "data/SharedState.h"
#include "demo/DemoDatabase.h"
#include "mainwindow/MainWindow.h"

namespace quelbo {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedDialogs;

// The test data path is joined as string literals at compile time; the trailing slash lets file
// names be appended directly, and appending ".." reaches its parent folder.
const QString kData = QStringLiteral(QUELBO_TEST_DATA "/import/");

struct TempDir {
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "quelbo-import-ui-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so it needs the string's own writable buffer; if it
    // fails, path stays empty.
    if (mkdtemp(tmpl.data())) path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    fs::remove_all(path, ec);
  }
  fs::path path;
};

TEST(ImportDialog, SourcesAreChosenAddedOnceAndRemoved) {
  ScriptedDialogs dialogs;
  ImportDialog dialog(dialogs);
  EXPECT_FALSE(dialog.startButton().isEnabled());
  EXPECT_TRUE(dialog.startButton().isDefault());

  // One queued answer per click: the second offers long.csv again, which is not added twice, and
  // the empty third is a cancelled chooser. With the folder this makes three sources.
  dialogs.fileChoices = {{kData + "long.csv", kData + "6758.T.csv"}, {kData + "long.csv"}, {}};
  dialog.addFilesButton().click();
  dialog.addFilesButton().click();  // the same file again
  dialog.addFilesButton().click();  // cancelled
  dialogs.folderChoices = {kData};
  dialog.addFolderButton().click();
  ASSERT_EQ(dialog.sources().count(), 3);
  EXPECT_TRUE(dialog.startButton().isEnabled());

  // Remove stays disabled until a source is selected.
  EXPECT_FALSE(dialog.removeButton().isEnabled());
  dialog.sources().item(1)->setSelected(true);
  // Item 1 is 6758.T.csv, so long.csv and the folder remain, in that order, as the inputs checked
  // below.
  dialog.removeButton().click();
  ASSERT_EQ(dialog.sources().count(), 2);

  dialog.extra(ImportDialog::Extra::Names).setText(kData + "names-cp932.csv");
  // A field holding only blanks yields an empty path, not a path of blanks.
  dialog.extra(ImportDialog::Extra::List).setText(QStringLiteral("  "));
  const import::ImportOptions o = dialog.options("/work");
  EXPECT_EQ(o.workDir, fs::path("/work"));
  ASSERT_EQ(o.inputs.size(), 2u);
  EXPECT_EQ(o.inputs[0], fs::path((kData + "long.csv").toStdString()));
  EXPECT_EQ(o.inputs[1], fs::path(kData.toStdString()));
  EXPECT_EQ(o.names, fs::path((kData + "names-cp932.csv").toStdString()));
  EXPECT_TRUE(o.list.empty());

  // Enter presses the start button.
  dialog.show();
  // With the start button focused and default, Return sent to the dialog presses it and accepts.
  dialog.startButton().setFocus();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(&dialog, &enter);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ImportDialog, TheNextImportRemembersTheFilesAndWhereTheyCameFrom) {
  ScriptedDialogs dialogs;
  SharedState::ImportChoices remembered;
  const QString dataFolder = QDir::cleanPath(kData);
  const QString otherFolder = QDir::cleanPath(kData + "..");
  const QString names = kData + "names-cp932.csv", splits = otherFolder + "/splits.csv";
  // Picks the field-th button labelled 参照… in child order, so this relies on that order following
  // the Extra values.
  auto browse = [](ImportDialog& d, int field) {
    QList<QPushButton*> buttons;
    for (QPushButton* b : d.findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("参照…")) buttons << b;
    buttons.at(field)->click();
  };
  {
    ImportDialog first(dialogs, nullptr, &remembered);
    dialogs.fileChoices = {{kData + "long.csv"}, {names}};
    first.addFilesButton().click();
    browse(first, static_cast<int>(ImportDialog::Extra::Names));
    first.extra(ImportDialog::Extra::Splits).setText(splits);
    // startDirs records where each file chooser opened: empty before anything was chosen, then the
    // folder of the chosen price file.
    ASSERT_EQ(dialogs.startDirs.size(), 2u);
    EXPECT_EQ(dialogs.startDirs[0], QString());      // nothing chosen yet: the working folder
    EXPECT_EQ(dialogs.startDirs[1], dataFolder);     // where the price file came from
    first.accept();
  }
  {
    // A cancelled dialog changes nothing of what is remembered.
    ImportDialog cancelled(dialogs, nullptr, &remembered);
    // The cleared field is thrown away by reject, as the second dialog still shows the names file.
    cancelled.extra(ImportDialog::Extra::Names).clear();
    cancelled.reject();
  }
  ImportDialog second(dialogs, nullptr, &remembered);
  EXPECT_EQ(second.extra(ImportDialog::Extra::Names).text(), names);
  EXPECT_EQ(second.extra(ImportDialog::Extra::Splits).text(), splits);
  EXPECT_EQ(second.extra(ImportDialog::Extra::Index).text(), QString());
  EXPECT_EQ(second.sources().count(), 0);  // the prices are chosen anew
  dialogs.startDirs.clear();
  second.addFilesButton().click();
  // Splits opens in its own file's folder; the empty Index field opens in the last folder used,
  // the data folder.
  browse(second, static_cast<int>(ImportDialog::Extra::Splits));  // its own file's folder
  browse(second, static_cast<int>(ImportDialog::Extra::Index));   // empty: the last folder
  EXPECT_EQ(dialogs.startDirs, (std::vector<QString>{dataFolder, otherFolder, dataFolder}));
}

TEST(ImportDialog, TheImportEndsWithItsSummaryOrWhatWentWrong) {
  TempDir work;
  ScriptedDialogs dialogs;
  import::ImportOptions o;
  o.workDir = work.path;
  o.inputs = {fs::path((kData + "long.csv").toStdString()), fs::path((kData + "refused.csv").toStdString())};
  // The import still succeeds when refused.csv has a bad row; the summary names that row as
  // file:line.
  EXPECT_TRUE(RunImportWithProgress(nullptr, dialogs, o));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("データ取込"));
  EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("登録行数")));
  EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("refused.csv:2: 高値が安値より低い")));
  EXPECT_TRUE(fs::exists(work.path / "driver"));

  o.inputs = {fs::path((kData + "unmappable.csv").toStdString())};
  const fs::path fresh = work.path / "fresh";
  o.workDir = fresh;
  // A file whose headers cannot be mapped fails the whole import, names the columns it lacked, and
  // leaves none of these files or folders in the fresh working folder.
  EXPECT_FALSE(RunImportWithProgress(nullptr, dialogs, o));
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_TRUE(dialogs.messages[1].text.startsWith(QStringLiteral("取り込めませんでした")));
  EXPECT_TRUE(dialogs.messages[1].text.contains(QStringLiteral("unmappable.csv: 日付/Date, 始値/Open"))) << dialogs.messages[1].text.toStdString();
  for (const char* made : {"driver", "prices.sqlite", "data.partial"}) EXPECT_FALSE(fs::exists(fresh / made)) << made;
}

TEST(ImportDialog, TheMainWindowRedrawsFromTheImportedDatabase) {
  TempDir dir;
  demo::WriteDemoDatabase(dir.path, demo::DemoOptions{3, 1, 20081226}, {});
  SharedState state;
  state.WorkDir = dir.path;
  ScriptedDialogs dialogs;
  MainWindow window(state, dialogs);
  window.resize(600, 528);
  window.DrawMarketChart();
  EXPECT_EQ(state.Bars.BarDate[300], 20081226);

  int asked = 0;
  // Replaced so the test counts each import request and runs a fixed import of long.csv into the
  // demo's folder.
  window.actions().importPrices = [&] {
    ++asked;
    import::ImportOptions o;
    o.workDir = dir.path;
    o.inputs = {fs::path((kData + "long.csv").toStdString())};
    return RunImportWithProgress(&window, dialogs, o);
  };
  // The demo was not written from this folder's store: asked first, and "no" (Enter) keeps it.
  dialogs.confirmAnswers = {false, true};
  window.ImportPrices();
  ASSERT_EQ(dialogs.confirms.size(), 1u);
  EXPECT_TRUE(dialogs.confirms[0].text.contains(QString::fromStdString((dir.path / "data").string())));
  EXPECT_TRUE(dialogs.confirms[0].text.contains(QStringLiteral("置き換えますか")));
  // After the "no", the chart still stands on the demo's bars and nothing was moved aside.
  EXPECT_EQ(state.Bars.BarDate[300], 20081226);
  EXPECT_FALSE(fs::exists(dir.path / "data.replaced"));

  window.ImportPrices();
  // The action ran on both calls, but only the second, answered yes, replaced the data.
  EXPECT_EQ(asked, 2);
  // Four trading days in two weeks: the chart now stands on the imported week.
  EXPECT_EQ(state.Bars.BarDate[300], 20240110);
  EXPECT_EQ(state.Bars.BarDate[299], 20240105);
  // The demo's data folder was moved whole to data.replaced rather than deleted.
  EXPECT_TRUE(fs::exists(dir.path / "data.replaced" / "date.wek"));  // the demo, kept whole
}

}  // namespace
}  // namespace quelbo
