/*
 * Checks the results and fund commands against a fixture database with standard weekly calendars.
 * writeTwoStocks writes weekly bars for two codes and a CP932 result list whose first name holds a
 * comma and quotes. The tests compare the CSV printed to screen or written to a file, the floats
 * that fund stores in its output file, and the exit codes and messages for missing or short lists,
 * bad kinds and out-of-range arguments. Kind 1 reads Velkors.csv, kind 2 VelkorsK2.csv and kind 3
 * Velkors2.csv.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/Cp932.h"
#include "cli/RunCli.h"
#include "fixture/FixtureDb.h"

namespace {

namespace fs = std::filesystem;
using quelbo::testing::FixtureDb;

using quelbo::testing::CliRun;
using quelbo::testing::Slurp;

class ResultsCli : public ::testing::Test {
 protected:
  void SetUp() override {
    db.writeDriver();
    weeks = db.writeStandardCalendars();
  }

  CliRun cli(const std::string& args) { return quelbo::testing::RunCliIn(db.workDir(), args); }

  // Two stocks, search week at slot 200: 1301 falls to 430 in slot 205, 1332 only rises.
  void writeTwoStocks(const char* file = "Velkors.csv") {
    std::vector<quelbo::testing::Bar> bars(300, quelbo::testing::Flat(500));
    // Index 204 is slot 205, since slots count from 1.
    bars[204].low = 430;
    db.writeBarsAt(1301, 'w', 1, bars);
    db.writeBarsAt(1332, 'w', 1, std::vector<quelbo::testing::Bar>(300, quelbo::testing::Flat(1300)));
    // The comma and quotes in this name force CSV quoting with doubled quotes, as
    // PrintsTheGridAsCsv expects.
    const std::string name1 = quelbo::Utf8ToCp932("極洋,\"A\"");
    const std::string name2 = quelbo::Utf8ToCp932("日本水産");
    // The first line is a space, the date of slot 200 and a count of 2; then one CR LF row per
    // stock with number, code, quoted name and close.
    db.writeFile(file, " " + std::to_string(weeks[199]) + "      2 \r\n1,1301,\"" + name1 + "\",500\r\n2,1332,\"" +
                           name2 + "\",1234.5\r\n");
  }

  // Turns a slot's YYYYMMDD date into YY/MM/DD; for example 20081226 becomes 08/12/26.
  std::string date6(int slot) const {
    const int32_t d = weeks[static_cast<size_t>(slot - 1)] % 1000000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", d / 10000, d / 100 % 100, d % 100);
    return buf;
  }

  FixtureDb db;
  std::vector<int32_t> weeks;
};

const char* const kHeader = "No.,CODE,－合格銘柄名－,検索日終値,その後の最安値,損益(円),最安値日付,日柄(週)\n";

TEST_F(ResultsCli, PrintsTheGridAsCsv) {
  writeTwoStocks("VelkorsK2.csv");
  CliRun r = cli("results 2");
  ASSERT_EQ(r.exit, 0) << r.err;
  // 1301 gives 500 - 430 = 70 with the low 4 weeks after slot 201; 1332 gives 1234.5 - 1300 =
  // -65.5, with its low in slot 201 and 0 weeks.
  EXPECT_EQ(r.out, std::string(kHeader) + "1,1301,\"極洋,\"\"A\"\"\",500,430,70," + date6(205) + ",4\n" +
                       "2,1332,日本水産,1234.5,1300,-65.5," + date6(201) + ",0\n");
  EXPECT_EQ(r.err, "");
}

// The same list into a file for a spreadsheet: UTF-8 with a byte-order mark or CP932, CR LF,
// quoted as on the screen; a file that cannot be written is named and nothing is left behind.
TEST_F(ResultsCli, CsvFileInEitherEncoding) {
  writeTwoStocks();
  // Characters only CP932 has beside plain Shift_JIS.
  const std::string name2 = quelbo::Utf8ToCp932("髙島屋①㈱");
  db.writeFile("Velkors.csv", " " + std::to_string(weeks[199]) + "      2 \r\n1,1301,\"" +
                                  quelbo::Utf8ToCp932("極洋,\"A\"") + "\",500\r\n2,1332,\"" + name2 + "\",1234.5\r\n");
  const CliRun shown = cli("results 1");
  ASSERT_EQ(shown.exit, 0) << shown.err;
  std::string crlf;
  // The expected file body is the screen output with every LF turned into CR LF.
  for (char c : shown.out) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ASSERT_NE(crlf.find("髙島屋①㈱"), std::string::npos);

  const fs::path utf8 = db.workDir() / "list.csv", cp932 = db.workDir() / "list932.csv";
  CliRun r = cli("results 1 --csv '" + utf8.string() + "'");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The UTF-8 file must be these three bytes followed by exactly the screen text in CR LF form.
  EXPECT_EQ(Slurp(utf8), "\xEF\xBB\xBF" + crlf);
  r = cli("results 1 --csv '" + cp932.string() + "' --encoding CP932");
  ASSERT_EQ(r.exit, 0) << r.err;
  // The CP932 file is the same text converted, and it must still contain the raw CP932 bytes of
  // the second name.
  EXPECT_EQ(Slurp(cp932), quelbo::Utf8ToCp932(crlf));
  EXPECT_NE(Slurp(cp932).find(name2), std::string::npos);

  const fs::path nowhere = db.workDir() / "no-such-folder" / "list.csv";
  r = cli("results 1 --csv '" + nowhere.string() + "'");
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("list.csv"), std::string::npos) << r.err;
  // The folder that was missing is not created by the failed write.
  EXPECT_FALSE(fs::exists(nowhere.parent_path()));
  // Both are usage errors with exit 2, unlike the unwritable file above, which exits 1.
  for (const char* args : {"results 1 --csv x.csv --encoding latin1", "results 1 --encoding cp932"}) {
    r = cli(args);
    EXPECT_EQ(r.exit, 2) << args;
  }
}

TEST_F(ResultsCli, MissingOrShortResultFile) {
  CliRun missing = cli("results 3");
  EXPECT_EQ(missing.exit, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("Velkors2.csv"), std::string::npos) << missing.err;

  db.writeBarsAt(1301, 'w', 1, std::vector<quelbo::testing::Bar>(300, quelbo::testing::Flat(500)));
  // The first line claims three rows but only one follows.
  db.writeFile("Velkors.csv", " " + std::to_string(weeks[199]) + "      3 \r\n1,1301,\"A\",500\r\n");
  CliRun shortFile = cli("results 1");
  EXPECT_EQ(shortFile.exit, 1);
  // The one row present is still printed: 1301 stays flat at 500, so the loss is 0 over 0 weeks,
  // and the run then exits 1 naming the file.
  EXPECT_EQ(shortFile.out, std::string(kHeader) + "1,1301,A,500,500,0," + date6(201) + ",0\n");
  EXPECT_NE(shortFile.err.find("Velkors.csv"), std::string::npos) << shortFile.err;
}

TEST_F(ResultsCli, BadKindIsAUsageError) {
  // Covers no kind, kind 4, two kinds, and fund given two arguments where the other tests give
  // three.
  for (const char* args : {"results", "results 4", "results 1 2", "fund 1 50"}) {
    SCOPED_TRACE(args);
    CliRun r = cli(args);
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
  }
}

TEST_F(ResultsCli, FundWritesTheListFromTheStartSlot) {
  writeTwoStocks();
  // For these arguments the output file is INPTMP2.
  CliRun r = cli("fund 1 2.5 10");
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::string bytes = Slurp(db.workDir() / "INPTMP2");
  // 399 + 80 makes 479 bytes; the three floats at offset 439 must be the second stock's code, its
  // search date minus 20000000 (20081226 gives 81226) and its close.
  ASSERT_EQ(bytes.size(), 399u + 80);
  float v[3];
  // memcpy copies the raw bytes into the floats without casting the string's char pointer.
  std::memcpy(v, bytes.data() + 439, sizeof v);
  EXPECT_EQ(v[0], 1332.0f);
  EXPECT_EQ(v[1], static_cast<float>(weeks[199] - 20000000));
  EXPECT_EQ(v[2], 1234.5f);
}

TEST_F(ResultsCli, FundOutOfRangeWritesNothing) {
  writeTwoStocks();
  // The high-price zone has no list: the arguments are refused before it is looked for.
  for (const char* args : {"fund 1 0.4 1", "fund 1 51 1", "fund 1 abc 1", "fund 1 50 1000", "fund 1 50 70000",
                           "fund 3 51 1", "fund 3 50 0"}) {
    SCOPED_TRACE(args);
    CliRun r = cli(args);
    EXPECT_EQ(r.exit, 2);
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);  // one line
  }
  // No file whose name starts with INPTMP may exist after any refused run.
  for (const auto& e : fs::directory_iterator(db.workDir()))
    EXPECT_NE(e.path().filename().string().rfind("INPTMP", 0), 0u) << e.path();
}

TEST_F(ResultsCli, FundFileErrorNamesTheFile) {
  writeTwoStocks();
  // A directory already sits at the output path INPTMP50, so the write fails; the message must
  // name that path and report 0 of 2 rows.
  fs::create_directory(db.workDir() / "INPTMP50");
  CliRun r = cli("fund 1 50 1");
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find((db.workDir() / "INPTMP50").string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("0 of 2 rows written"), std::string::npos) << r.err;

  // Kind 3's list, Velkors2.csv, was never written, so fund exits 1 and names it.
  CliRun missing = cli("fund 3 50 1");
  EXPECT_EQ(missing.exit, 1);
  EXPECT_NE(missing.err.find("Velkors2.csv"), std::string::npos) << missing.err;
}

}  // namespace
