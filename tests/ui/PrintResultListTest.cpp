// Printing a result list: the procedure prints into a PDF file instead of a chosen printer, and the
// PDF's text shows where each item landed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPrintDialog>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/Cp932.h"
#include "fixture/FixtureDb.h"
#include "platform/Printer.h"
#include "results/ResultList.h"
#include "results/ui/PrintResultList.h"
#include "ui/PdfText.h"
#include "ui/ScriptedDialogs.h"

namespace quelbo {
namespace {

namespace fs = std::filesystem;
using testing::HeadsOffset;
using testing::PdfLines;
using testing::PdfPages;
using testing::Squeezed;
using testing::TextAt;
using testing::Trimmed;

// Written in UTF-8 and turned into CP932 only when printed. Its ideographic blank between the date
// and the count becomes one plain blank under Squeezed, which is how the tests compare the title
// with the PDF text.
const char* const kTitle = "検索日：2008/04/25　合格銘柄数：12";

// The grid's flat array: the header row, then `rows` (UTF-8 cells; missing ones empty).
std::vector<std::string> Cells(const std::vector<std::vector<std::string>>& rows) {
  // The header texts go in as they are, with no CP932 conversion. Each row is then padded with
  // empty cells up to ResultList::Cols, so every row takes exactly Cols entries of the flat array,
  // however short it was written. For example, a row of four cells gets Cols - 4 empty ones.
  std::vector<std::string> cells(ResultHeaderTexts().begin(), ResultHeaderTexts().end());
  for (const auto& row : rows)
    for (size_t c = 0; c < ResultList::Cols; ++c) cells.push_back(c < row.size() ? Utf8ToCp932(row[c]) : "");
  return cells;
}

// The printer selection cancelled.
class CancelledChooser final : public platform::PrinterChooser {
 public:
  // Stands for the user cancelling the printer choice. It returns no printer, which
  // PrintResultList reports as PrintOutcome::Cancelled.
  std::unique_ptr<platform::Printer> choose(QWidget*) override {
    ++asked;
    return nullptr;
  }
  // Counts calls to choose, so the cancel test can check the chooser was asked exactly once.
  int asked = 0;
};

class PrintResultListTest : public ::testing::Test {
 protected:
  // Prints `cells` into the fixture's PDF path through a PdfPrinterChooser. The title is converted
  // to CP932 like the cells. Tests that need another title or several copies pass them in; the
  // rest print one copy under kTitle.
  PrintOutcome print(const std::vector<std::string>& cells, int copies = 1, const char* title = kTitle) {
    platform::PdfPrinterChooser chooser(QString::fromStdString(pdf.string()), copies);
    return PrintResultList(nullptr, Utf8ToCp932(title), cells, chooser, dialogs);
  }

  // Must stay declared before `pdf`: members are initialised in declaration order, and `pdf` is
  // built from db.workDir().
  testing::FixtureDb db;  // its folder holds the PDF
  fs::path pdf = db.workDir() / "list.pdf";
  // Records the messages the procedure shows; on a successful print it must stay empty.
  testing::ScriptedDialogs dialogs;
};

TEST_F(PrintResultListTest, TitleHeadsAndRowAtTheirCharacterPositions) {
  ASSERT_EQ(print(Cells({{"12", "1301", "極洋", "250", "230", "20", "08/05/16", "3"}})), PrintOutcome::Printed);
  EXPECT_TRUE(dialogs.messages.empty());
  const auto lines = PdfLines(pdf.string());
  ASSERT_EQ(lines.size(), 4u);  // title, empty line, heads, row (leading empty lines not kept)
  // This is the column where position 0 lands. HeadsOffset gives -1000 when "No." is missing,
  // which the ASSERT turns into a clear failure instead of nonsense columns below.
  const int o = HeadsOffset(lines[2]);
  ASSERT_GE(o, 0);

  // Only the title's first part is matched at a column. What follows the ideographic blank is not
  // placed by this check.
  EXPECT_TRUE(TextAt(lines[0], o + 10, "検索日：2008/04/25"));
  EXPECT_EQ(Trimmed(lines[1]), "");
  const std::vector<std::pair<int, std::string>> heads = {{6, "No."},     {10, "CODE"},   {15, "銘柄"},
                                                          {32, "終値"},   {38, "最安値"}, {48, "損益"},
                                                          {56, "最安値日"}, {66, "日柄(週)"}};
  // Full-width heads such as 最安値 take one text column per character, so positions here count
  // characters, not printed width.
  for (const auto& [p, text] : heads) EXPECT_TRUE(TextAt(lines[2], o + p, text));
  const std::vector<std::pair<int, std::string>> row = {{5, "  12"},    {10, "1301"},     {15, "極洋"},
                                                        {30, "   250"}, {38, "   230"},   {46, "    20"},
                                                        {56, "08/05/16"}, {68, " 3"}};
  // Leading blanks in the expected text make TextAt check right alignment: "  12" from position 5
  // puts the digits at 7 and 8, and positions 5 and 6 must be blank.
  for (const auto& [p, text] : row) EXPECT_TRUE(TextAt(lines[3], o + p, text));
}

TEST_F(PrintResultListTest, FieldMasks) {
  struct Case {
    const char* what;
    std::vector<std::string> row;
    std::vector<std::pair<int, std::string>> expected;  // position, text
    // Null when a case has nothing that must be left out.
    const char* absent;                                 // text that must not be printed
  };
  const std::vector<Case> cases = {
      {"2-digit number, right-aligned in 4", {"12", "1301", "極洋", "250"}, {{5, "  12"}, {10, "1301"}}, nullptr},
      {"7-character price overflows its 6",
       {"1", "1302", "A", "1234567", "1000.25", "-12.5", "08/05/16", "26"},
       {{30, "1234567"}, {38, "1000.25"}, {46, " -12.5"}, {56, "08/05/16"}, {68, "26"}},
       nullptr},
      {"9-character name cut to 7",
       {"3", "1303", "あいうえおかきくけ", "99"},
       {{15, "あいうえおかき"}, {30, "    99"}},
       "く"},
      {"later columns empty", {"4", "1304", "日本水産", "500", "", "", "", ""}, {{30, "   500"}}, nullptr},
  };
  std::vector<std::vector<std::string>> rows;
  for (const Case& c : cases) rows.push_back(c.row);
  ASSERT_EQ(print(Cells(rows)), PrintOutcome::Printed);
  const auto lines = PdfLines(pdf.string());
  ASSERT_EQ(lines.size(), 3 + cases.size());
  const int o = HeadsOffset(lines[2]);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const auto& line = lines[3 + i];
    for (const auto& [p, text] : cases[i].expected) EXPECT_TRUE(TextAt(line, o + p, text));
    if (cases[i].absent) {
      // "く" is the eighth character of the name; seeing it anywhere would mean the name field was
      // not cut to seven.
      EXPECT_EQ(testing::Utf8(line).find(cases[i].absent), std::string::npos);
    }
  }
  // Empty later columns leave nothing after the close.
  EXPECT_EQ(Trimmed(lines[6].substr(static_cast<size_t>(o + 36))), "");
}

// Two copies of a two-row list.
TEST_F(PrintResultListTest, TwoCopiesFollowEachOtherInOneDocument) {
  ASSERT_EQ(print(Cells({{"1", "1301", "極洋", "250"}, {"2", "1332", "日本水産", "1234.5"}}), 2),
            PrintOutcome::Printed);
  const auto pages = PdfPages(pdf.string());
  // Both copies fit on one page: the second goes on below the first, not on a page of its own.
  ASSERT_EQ(pages.size(), 1u);
  std::vector<std::string> texts;
  // Spacing is squeezed, so only the order of words and lines is compared, not their columns.
  for (const auto& l : pages[0]) texts.push_back(Squeezed(l));
  const std::string title = Squeezed(kTitle);
  const std::string heads = "No. CODE 銘柄 終値 最安値 損益 最安値日 日柄(週)";
  const std::string row1 = "1 1301 極洋 250", row2 = "2 1332 日本水産 1234.5";
  // The second copy's title two empty lines below the first copy's last row.
  const std::vector<std::string> expected = {title, "", heads, row1, row2, "", "", title, "", heads, row1, row2};
  EXPECT_EQ(texts, expected);
}

// Without rows the list still prints its title, the empty line and the heads: three lines.
TEST_F(PrintResultListTest, ListWithoutRowsPrintsTitleAndHeads) {
  ASSERT_EQ(print(Cells({}), 1, "検索日：2008/04/25　合格銘柄数：0"), PrintOutcome::Printed);
  const auto lines = PdfLines(pdf.string());
  ASSERT_EQ(lines.size(), 3u);
  // The ideographic blank in the title comes out as one plain blank after squeezing.
  EXPECT_EQ(Squeezed(lines[0]), "検索日：2008/04/25 合格銘柄数：0");
  EXPECT_GE(HeadsOffset(lines[2]), 0);
}

// 200 rows need at least three pages.
TEST_F(PrintResultListTest, FullPagesContinueOnTheNextWithoutRepeatedHeads) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 1; r <= 200; ++r) rows.push_back({std::to_string(r), std::to_string(1300 + r), "株", "100"});
  ASSERT_EQ(print(Cells(rows)), PrintOutcome::Printed);
  const auto pages = PdfPages(pdf.string());
  ASSERT_GE(pages.size(), 3u);
  int heads = 0, titles = 0;
  std::vector<int> numbers;
  for (const auto& page : pages)
    for (const auto& line : page) {
      const std::string t = Trimmed(line);
      // An rfind from position 0 is a starts-with test: only the heads line begins with "No.".
      if (t.rfind("No.", 0) == 0) ++heads;
      if (Squeezed(t) == Squeezed(kTitle)) ++titles;
      // Only rows start with a digit (the title starts with 検), and stoi reads the row's leading
      // No.
      if (!t.empty() && t[0] >= '0' && t[0] <= '9') numbers.push_back(std::stoi(t));
    }
  EXPECT_EQ(heads, 1);
  EXPECT_EQ(titles, 1);
  ASSERT_EQ(numbers.size(), 200u);
  for (int r = 1; r <= 200; ++r) EXPECT_EQ(numbers[static_cast<size_t>(r - 1)], r);
  // The next page goes on with a row at its top.
  const std::string top = Trimmed(pages[1].front());
  EXPECT_TRUE(!top.empty() && top[0] >= '0' && top[0] <= '9') << top;
}

TEST_F(PrintResultListTest, CancelPrintsNothingAndSaysNothing) {
  CancelledChooser chooser;
  EXPECT_EQ(PrintResultList(nullptr, Utf8ToCp932(kTitle), Cells({{"1", "1301", "極洋", "250"}}), chooser, dialogs),
            PrintOutcome::Cancelled);
  EXPECT_EQ(chooser.asked, 1);
  EXPECT_TRUE(dialogs.messages.empty());
  // Cancelling leaves no output file behind.
  EXPECT_FALSE(fs::exists(pdf));
}

TEST_F(PrintResultListTest, PrinterDialogSuggestsAFileInTheWorkingFolderAndCancelGivesNoPrinter) {
  platform::DialogPrinterChooser chooser(QString::fromStdString(db.workDir().string()));
  bool seen = false;
  QString suggested;
  // choose blocks in the dialog's modal loop, so a zero-delay timer fires while the dialog is
  // showing. If no QPrintDialog is the active modal widget, `seen` stays false and the test fails.
  QTimer::singleShot(0, [&] {
    if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
      seen = true;
      // Looked up by object name; if no such field is found, `suggested` stays empty and the
      // comparison below fails.
      if (auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"))) suggested = file->text();
      dialog->reject();
    }
  });
  // A rejected dialog yields no printer.
  EXPECT_EQ(chooser.choose(nullptr), nullptr);
  EXPECT_TRUE(seen);
  // A file is suggested in the working folder.
  EXPECT_EQ(suggested.toStdString(), (db.workDir() / "print.pdf").string());
}

TEST_F(PrintResultListTest, OutputThatCannotBeOpenedIsReportedWithItsNameAndReason) {
  // The folder does not exist, so the PDF cannot be opened for writing.
  pdf = db.workDir() / "missing-folder" / "list.pdf";
  EXPECT_EQ(print(Cells({{"1", "1301", "極洋", "250"}})), PrintOutcome::Failed);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  const QString text = dialogs.messages[0].text;
  EXPECT_TRUE(text.contains(QString::fromStdString(pdf.string()))) << text.toStdString();
  // The system's reason, in the words Qt gives it in the user's language.
  EXPECT_TRUE(text.contains(QCoreApplication::translate("QIODevice", std::strerror(ENOENT)))) << text.toStdString();
  // The message box is titled 印刷.
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("印刷"));
  EXPECT_FALSE(fs::exists(pdf));
}

}  // namespace
}  // namespace quelbo
