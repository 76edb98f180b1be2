/*
 * Sets up a fixture database with standard weekly calendars, bars for codes 1301 and 1332, and a
 * kind-3 result list, then checks quelbo-cli print. When QUELBO_CLI_PRINTS is not defined, only
 * the refusal test is built. Otherwise the PDF's text is read back by page and line and matched at
 * columns measured from the heading line's offset. Bad arguments, unwritable paths and a file-size
 * limit must each leave no PDF behind.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/Cp932.h"
#include "cli/RunCli.h"
#include "fixture/FixtureDb.h"
#include "ui/PdfText.h"

namespace {

namespace fs = std::filesystem;
using quelbo::testing::FixtureDb;
using quelbo::testing::HeadsOffset;
using quelbo::testing::Squeezed;
using quelbo::testing::TextAt;

using quelbo::testing::CliRun;
using quelbo::testing::Slurp;

class PrintCli : public ::testing::Test {
 protected:
  void SetUp() override {
    db.writeDriver();
    weeks = db.writeStandardCalendars();
    // Search week at slot 200; 1301 falls to 430 in slot 205 (4 weeks after the week after).
    std::vector<quelbo::testing::Bar> bars(300, quelbo::testing::Flat(500));
    // Index 204 is slot 205, since slots count from 1.
    bars[204].low = 430;
    db.writeBarsAt(1301, 'w', 1, bars);
    db.writeBarsAt(1332, 'w', 1, std::vector<quelbo::testing::Bar>(300, quelbo::testing::Flat(1300)));
    // The list starts with a space, the date of slot 200 and a count of 2, then one CR LF row per
    // stock with the name in CP932.
    db.writeFile("Velkors2.csv", " " + std::to_string(weeks[199]) + "      2 \r\n1,1301,\"" +
                                     quelbo::Utf8ToCp932("極洋") + "\",500\r\n2,1332,\"" +
                                     quelbo::Utf8ToCp932("日本水産株式会社") + "\",1234.5\r\n");
  }

  CliRun cli(const std::string& args) { return quelbo::testing::RunCliIn(db.workDir(), args); }

  // Turns a slot's YYYYMMDD date into YY/MM/DD; for example 20081226 % 1000000 is 81226, printed
  // as 08/12/26.
  std::string date6(int slot) const {
    const int32_t d = weeks[static_cast<size_t>(slot - 1)] % 1000000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", d / 10000, d / 100 % 100, d % 100);
    return buf;
  }

  FixtureDb db;
  std::vector<int32_t> weeks;
  // pdf is initialised from db, so db must stay declared before it to be constructed first.
  fs::path pdf = db.workDir() / "out.pdf";
};

#ifndef QUELBO_CLI_PRINTS
// Built without windows the tool has nothing to paint with, and says so.
TEST_F(PrintCli, WithoutWindowsSaysItCannotPrint) {
  const CliRun r = cli("print 3 --pdf '" + pdf.string() + "'");
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("needs the build with windows"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(pdf));
}
#else
TEST_F(PrintCli, PrintsTheFilledListIntoAPdfAsManyCopiesAsAsked) {
  const CliRun r = cli("print 3 --pdf '" + pdf.string() + "' --copies 2");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "printed 2 rows x 2 copies on 1 page into " + pdf.string() + "\n");

  const auto pages = quelbo::testing::PdfPages(pdf.string());
  ASSERT_EQ(pages.size(), 1u);
  const auto& lines = pages[0];
  ASSERT_EQ(lines.size(), 12u);
  // o is the column offset of the heading line; every field below is located relative to it, so
  // the checks do not depend on the page margin.
  const int o = HeadsOffset(lines[2]);
  ASSERT_GE(o, 0);
  const std::string date = std::to_string(weeks[199]);
  const std::string title =
      "検索日：" + date.substr(0, 4) + "/" + date.substr(4, 2) + "/" + date.substr(6, 2) + " 合格銘柄数：2";
  // For 1301, 500 - 430 gives 70, and the low in slot 205 comes 4 weeks after slot 201.
  const std::vector<std::pair<int, std::string>> row1 = {{5, "   1"},    {10, "1301"},   {15, "極洋"},
                                                         {30, "   500"}, {38, "   430"}, {46, "    70"},
                                                         {56, date6(205)}, {68, " 4"}};
  for (int copy = 0; copy < 2; ++copy) {
    SCOPED_TRACE(copy);
    const size_t at = static_cast<size_t>(copy) * 7;
    EXPECT_EQ(Squeezed(lines[at]), title);
    EXPECT_TRUE(TextAt(lines[at], o + 10, "検索日："));
    EXPECT_EQ(HeadsOffset(lines[at + 2]), o);
    for (const auto& [p, text] : row1) EXPECT_TRUE(TextAt(lines[at + 3], o + p, text));
    // An 8-character name is cut to 7; a close that only rose gives a loss.
    EXPECT_TRUE(TextAt(lines[at + 4], o + 15, "日本水産株式会"));
    EXPECT_TRUE(TextAt(lines[at + 4], o + 30, "1234.5"));
    // 1234.5 - 1300 gives -65.5.
    EXPECT_TRUE(TextAt(lines[at + 4], o + 46, " -65.5"));
  }
}

TEST_F(PrintCli, RefusesBadArgumentsAndFilesItCannotReadOrWrite) {
  struct Case {
    std::string args, errPart;
    int exit;  // 2 bad arguments, 1 a file
  };
  const std::vector<Case> cases = {
      {"print 3", "--pdf", 2},
      {"print 3 --pdf '" + pdf.string() + "' --copies 0", "--copies", 2},
      {"print 4 --pdf '" + pdf.string() + "'", "KIND", 2},
      {"print 1 --pdf '" + pdf.string() + "'", "Velkors.csv", 1},
      {"print 3 --pdf '" + (db.workDir() / "no" / "out.pdf").string() + "'", (db.workDir() / "no" / "out.pdf").string(),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CliRun r = cli(c.args);
    EXPECT_EQ(r.exit, c.exit);
    EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
    // No case may leave a PDF at the usual path.
    EXPECT_FALSE(fs::exists(pdf));
  }
}

TEST_F(PrintCli, FullDiskIsAnErrorAndLeavesNoPdf) {
  // The PDF outgrows 4 KB at once; the message does not.
  const CliRun r = quelbo::testing::RunCliIn(db.workDir(), "print 3 --pdf '" + pdf.string() + "'", "ulimit -f 8;");
  EXPECT_NE(r.exit, 0) << r.out;
  EXPECT_NE(r.err.find(pdf.string()), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("printed"), std::string::npos) << r.out;
  // A partly written PDF must be removed, not left behind.
  EXPECT_FALSE(fs::exists(pdf));
}

#endif  // QUELBO_CLI_PRINTS

}  // namespace
