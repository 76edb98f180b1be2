// The "印刷" and "ファンド" buttons of a loaded result list window, run through their procedures
// with scripted dialogs and a PDF printer.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ResultWindowFixture.h"
#include "data/FileIo.h"
#include "platform/Controls.h"
#include "platform/Printer.h"
#include "results/MyFund.h"
#include "results/ui/PrintResultList.h"
#include "results/ui/RegisterMyFund.h"
#include "results/ui/StockChartWindow.h"
#include "results/ui/ResultWindow.h"
#include "ui/PdfText.h"

namespace quelbo {
namespace {

namespace fs = std::filesystem;
using testing::ResultDb;

// Copies four bytes at `offset` into a float with memcpy, so the read needs no alignment. The
// bytes are taken in host byte order. `offset + 4` must not pass the end of `bytes`.
float FloatAt(const std::string& bytes, size_t offset) {
  float v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

// Each test gets a fresh ResultDb and a loaded short-search result window. Fund clicks go through
// onFund, so a test reads the outcome of its last click from `fund`.
class ResultButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set in the shared state before the window is constructed from it and loaded.
    r.state.SearchKind = ScreeningKind::ShortSearch1;
    window = new ResultWindow(ResultWindow::Variant::ShortSearch, r.state, r.dialogs);
    window->load();
    // A message here would mean the load itself complained, and every later check of
    // `r.dialogs.messages` would count it.
    ASSERT_TRUE(r.dialogs.messages.empty());
    // The hook replaces the whole result each click, so a test that clicks several times only sees
    // the last outcome.
    window->onFund = [this](ResultWindow& w) { fund = RegisterMyFund(w); };
  }
  // Closes the window and runs the deferred deletes, so the QPointer is null afterwards.
  void TearDown() override { testing::CloseAndFlush(window); }

  // The fund file is named INPTMP plus the fund number, e.g. fund 50 gives workDir/INPTMP50. It is
  // built from the database folder, not from `r.state.WorkDir`.
  fs::path fundFile(int n) const { return r.db.workDir() / ("INPTMP" + std::to_string(n)); }

  ResultDb r;
  QPointer<ResultWindow> window;
  FundResult fund;
};

TEST_F(ResultButtonsTest, PrintButtonPrintsLabel1AndTheGrid) {
  const fs::path pdf = r.db.workDir() / "list.pdf";
  // Printing goes to this PDF file, whose text lines the test reads back.
  platform::PdfPrinterChooser chooser(QString::fromStdString(pdf.string()));
  // Starts as Cancelled, so a print hook that never ran fails the Printed assertion.
  PrintOutcome outcome = PrintOutcome::Cancelled;
  window->onPrint = [&](ResultWindow& w) { outcome = PrintResultList(w, chooser); };
  window->ButtonClick(ResultWindow::Button::Print);
  ASSERT_EQ(outcome, PrintOutcome::Printed);

  const auto lines = testing::PdfLines(pdf.string());
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(testing::Squeezed(lines[0]), testing::Squeezed(window->Label1().caption().toStdString()));
  // 1301's low of 430 came 9 weeks after the week after the search week; 1303 has no bars.
  const std::string row1 = testing::Squeezed(lines[3]);
  // `rfind(prefix, 0) == 0` is a starts-with test on the squeezed row text.
  EXPECT_EQ(row1.rfind("1 1301 極洋 500 430 70 ", 0), 0u) << row1;
  EXPECT_EQ(row1.substr(row1.size() - 2), " 9") << row1;
  EXPECT_EQ(testing::Squeezed(lines[5]), "3 1303 ポンプ 250");
}

TEST_F(ResultButtonsTest, FundButtonWithBothDefaultsWritesListFiftyFromSlotOne) {
  // Answers are used in order: the fund number first, then the starting slot.
  r.dialogs.answers = {QStringLiteral("50"), QStringLiteral("1")};
  window->ButtonClick(ResultWindow::Button::Fund);

  ASSERT_EQ(r.dialogs.questions.size(), 2u);
  EXPECT_EQ(r.dialogs.questions[0].prompt, QStringLiteral("マイファンドへ登録します。ファンド番号を入力して下さい。(1-50)"));
  EXPECT_EQ(r.dialogs.questions[0].title, QStringLiteral("マイファンドへ登録"));
  EXPECT_EQ(r.dialogs.questions[0].defaultAnswer, QStringLiteral("50"));
  EXPECT_EQ(r.dialogs.questions[1].prompt, QStringLiteral("マイファンド50番の何番目から登録しますか？(1-999)"));
  EXPECT_EQ(r.dialogs.questions[1].title, QStringLiteral("何番目からの書き込み"));
  EXPECT_EQ(r.dialogs.questions[1].defaultAnswer, QStringLiteral("1"));
  // A short confirmation: how many stocks, which list, from which slot.
  ASSERT_EQ(r.dialogs.messages.size(), 1u);
  EXPECT_EQ(r.dialogs.messages[0].title, QStringLiteral("マイファンドへ登録"));
  EXPECT_EQ(r.dialogs.messages[0].text, QStringLiteral("マイファンド50番の1番目から 3 銘柄を登録しました。（1〜3番目）"));

  const std::string bytes = r.db.readFile(fundFile(50));
  // A 39-byte header plus 40 bytes per slot: three stocks from slot 1 give 39 + 120 = 159 bytes.
  ASSERT_EQ(bytes.size(), 39u + 3 * 40);
  EXPECT_EQ(bytes.substr(0, 39), std::string(39, '\0'));
  // Slot 1 at offsets 39..78: code, search date as yymmdd, close, 28 zero bytes.
  EXPECT_EQ(FloatAt(bytes, 39), 1301.0f);
  // The yyyymmdd search date minus 20000000 gives yymmdd, e.g. 20080425 gives 80425.
  EXPECT_EQ(FloatAt(bytes, 43), static_cast<float>(r.searchDate - 20000000));
  EXPECT_EQ(FloatAt(bytes, 47), 500.0f);
  EXPECT_EQ(bytes.substr(51, 28), std::string(28, '\0'));
  // Slot n starts at 39 + 40(n - 1). Slot 2 starts at 79 and its close sits 8 bytes in, at 87.
  // Slot 3 starts at 119.
  EXPECT_EQ(FloatAt(bytes, 79), 1302.0f);
  EXPECT_EQ(FloatAt(bytes, 87), 480.5f);
  EXPECT_EQ(FloatAt(bytes, 119), 1303.0f);
}

// Each list registers its own search date, whichever list was loaded last.
TEST_F(ResultButtonsTest, FundButtonWritesItsOwnListsSearchDate) {
  // A date four weekly slots after the search week's entry, so it differs from `r.searchDate`.
  const int32_t otherDate = r.weekly[ResultDb::kSearchSlot + 4];
  r.writeResult("Velkors2.csv", otherDate, 1, {"1,1302,\"ソニー表\",480.5"});
  QPointer<ResultWindow> other = new ResultWindow(ResultWindow::Variant::HighZone, r.state, r.dialogs);
  other->load();
  // The shared state now holds the other list's date. The fund write must still use the first
  // window's own date.
  ASSERT_EQ(r.state.ResultDate, otherDate);

  r.dialogs.answers = {QStringLiteral("3"), QStringLiteral("1")};
  window->ButtonClick(ResultWindow::Button::Fund);
  ASSERT_EQ(fund.outcome, FundResult::Outcome::Written);
  const std::string bytes = r.db.readFile(fundFile(3));
  ASSERT_EQ(bytes.size(), 39u + 3 * 40);
  // Offset 43 + 40·slot is the date field of slot `slot + 1`.
  for (size_t slot = 0; slot < 3; ++slot)
    EXPECT_EQ(FloatAt(bytes, 43 + 40 * slot), static_cast<float>(r.searchDate - 20000000)) << slot;
  testing::CloseAndFlush(other);
}

TEST_F(ResultButtonsTest, FullWidthAnswersAsAnInputMethodTypesThem) {
  // Full-width digits, parsed as 7 and 998.
  r.dialogs.answers = {QStringLiteral("７"), QStringLiteral("９９８")};
  window->ButtonClick(ResultWindow::Button::Fund);
  ASSERT_EQ(fund.outcome, FundResult::Outcome::Written);
  EXPECT_EQ(fund.fundNumber, 7);
  EXPECT_EQ(fund.start, 998);
  ASSERT_EQ(r.dialogs.messages.size(), 1u);
  EXPECT_EQ(r.dialogs.messages[0].text,
            QStringLiteral("マイファンド7番の998番目から 2 銘柄を登録しました。（998〜999番目）\n"
                           "999番目を超える 1 銘柄は登録していません。"));
  const std::string bytes = r.db.readFile(fundFile(7));
  // From slot 998 only slots 998 and 999 fit, so the file ends at 39 + 999·40 bytes and the third
  // stock is left out.
  ASSERT_EQ(bytes.size(), 39u + 999 * 40);
  // 40·998 − 1 = 39 + 40·997, the first byte of slot 998.
  EXPECT_EQ(FloatAt(bytes, 40 * 998 - 1), 1301.0f);
}

TEST_F(ResultButtonsTest, CancelOrAnswerOutOfRangeCreatesNothingAndSaysNothing) {
  // Scripts: cancel at the first question; fund numbers 0, 51, "abc" and 70000; cancel at the
  // second question; starting slots 0 and 1000.
  const std::vector<std::vector<QString>> scripts = {
      {}, {QStringLiteral("0")}, {QStringLiteral("51")}, {QStringLiteral("abc")}, {QStringLiteral("70000")},
      {QStringLiteral("50")}, {QStringLiteral("50"), QStringLiteral("0")}, {QStringLiteral("50"), QStringLiteral("1000")},
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.empty() ? std::string("cancel") : script.back().toStdString());
    // Replacing the answers keeps one script's leftovers out of the next click.
    r.dialogs.answers.assign(script.begin(), script.end());
    window->ButtonClick(ResultWindow::Button::Fund);
    EXPECT_EQ(fund.outcome, FundResult::Outcome::Refused);
  }
  EXPECT_TRUE(r.dialogs.messages.empty());
  // No file whose name starts with INPTMP may exist, whatever its number.
  for (const auto& entry : fs::directory_iterator(r.db.workDir()))
    EXPECT_EQ(entry.path().filename().string().rfind("INPTMP", 0), std::string::npos) << entry.path();
}

// The list's three stocks into slots 2..4 of a file whose slots 1, 3 and 4 hold records: the
// question names 3 and 4 (not 1, outside the range) and only a yes writes over them.
TEST_F(ResultButtonsTest, RegistrationOverRecordsAsksFirstAndNoKeepsThem) {
  // A five-slot file with 'x' in the first byte of slots 1, 3 and 4, the rest zero.
  std::string before(39 + 5 * 40, '\0');
  for (int slot : {1, 3, 4}) before[static_cast<size_t>(FundOffset(slot))] = 'x';
  r.db.writeFile(fundFile(50), before);

  r.dialogs.answers = {QStringLiteral("50"), QStringLiteral("2")};
  window->ButtonClick(ResultWindow::Button::Fund);  // no scripted answer: no
  EXPECT_EQ(fund.outcome, FundResult::Outcome::Refused);
  EXPECT_EQ(fund.question, 3);
  ASSERT_EQ(r.dialogs.confirms.size(), 1u);
  EXPECT_EQ(r.dialogs.confirms[0].text,
            QStringLiteral("マイファンド50番の 3～4 番目には、既に登録があります（2件）。\n上書きしますか？"));
  // After a no, the file is byte-for-byte what it was.
  EXPECT_EQ(r.db.readFile(fundFile(50)), before);
  EXPECT_TRUE(r.dialogs.messages.empty());

  r.dialogs.answers = {QStringLiteral("50"), QStringLiteral("2")};
  r.dialogs.confirmAnswers = {true};
  window->ButtonClick(ResultWindow::Button::Fund);
  ASSERT_EQ(fund.outcome, FundResult::Outcome::Written);
  const std::string after = r.db.readFile(fundFile(50));
  // With a start of 2, the list's second stock, 1302, lands in slot 3. Slot 1 lies outside the
  // range and keeps its 'x'.
  EXPECT_EQ(FloatAt(after, static_cast<size_t>(FundOffset(3))), 1302.0f);
  EXPECT_EQ(after[static_cast<size_t>(FundOffset(1))], 'x');

  // Empty slots are written without a question.
  r.dialogs.answers = {QStringLiteral("50"), QStringLiteral("10")};
  window->ButtonClick(ResultWindow::Button::Fund);
  EXPECT_EQ(fund.outcome, FundResult::Outcome::Written);
  EXPECT_EQ(r.dialogs.confirms.size(), 2u);
}

TEST_F(ResultButtonsTest, UnwritableFolderIsReportedWithFileReasonAndRowCount) {
  // A folder that does not exist. The registration must not create it, as checked at the end.
  r.state.WorkDir = r.db.workDir() / "gone";
  r.dialogs.answers = {QStringLiteral("7"), QStringLiteral("998")};
  window->ButtonClick(ResultWindow::Button::Fund);
  EXPECT_EQ(fund.outcome, FundResult::Outcome::Failed);
  ASSERT_EQ(r.dialogs.messages.size(), 1u);
  const QString text = r.dialogs.messages[0].text;
  EXPECT_EQ(r.dialogs.messages[0].title, QStringLiteral("マイファンドへ登録"));
  EXPECT_TRUE(text.contains(QString::fromStdString((r.state.WorkDir / "INPTMP7").string()))) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromStdString(SystemReason(ENOENT)))) << text.toStdString();
  // Slots 998 and 999 were due of the three rows.
  EXPECT_TRUE(text.contains(QStringLiteral("書き込んだ銘柄: 0件（全2件中）"))) << text.toStdString();
  EXPECT_FALSE(fs::exists(r.state.WorkDir));
}

// A grid whose code or close cell is not a number stops at that row; the rows before it stay.
TEST(RegisterMyFundCells, CellThatIsNotANumberIsReportedWithTheRowsWritten) {
  // Runs without a window: the cells are the header texts followed by `ResultList::Cols` cells per
  // row, with only the code and close cells filled.
  testing::FixtureDb db;
  SharedState state;
  state.WorkDir = db.workDir();
  state.ResultDate = 20080425;
  std::vector<std::string> cells(ResultHeaderTexts().begin(), ResultHeaderTexts().end());
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"1301", "500"}, {"1302", "480.5"}, {"1303", "abc"}, {"1304", "100"}};
  for (const auto& [code, close] : rows) {
    std::vector<std::string> row(ResultList::Cols);
    row[ResultList::kCode] = code;
    row[ResultList::kClose] = close;
    cells.insert(cells.end(), row.begin(), row.end());
  }
  testing::ScriptedDialogs dialogs;
  // Fund 3, starting at slot 10.
  dialogs.answers = {QStringLiteral("3"), QStringLiteral("10")};
  const FundResult res = RegisterMyFund(nullptr, state, cells, dialogs);
  EXPECT_EQ(res.outcome, FundResult::Outcome::Failed);
  // Rows 1301 and 1302 are written before the "abc" row stops the run. Row 1304 is never reached.
  EXPECT_EQ(res.status.rowsWritten, 2);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  const QString text = dialogs.messages[0].text;
  EXPECT_TRUE(text.contains(QStringLiteral("3行目の検索日終値「abc」が数値ではありません。"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("書き込んだ銘柄: 2件（全4件中）"))) << text.toStdString();
  // Slots 10 and 11 were written, so the file ends at 39 + 40·11 = 479 = 40·12 − 1 bytes.
  EXPECT_EQ(db.readFile(db.workDir() / "INPTMP3").size(), 40u * 12 - 1);
}

}  // namespace
}  // namespace quelbo
