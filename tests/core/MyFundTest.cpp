/*
 * Tests registering a screening grid's rows into a numbered fund transfer file in the working
 * folder. A question callback answers two prompts, the list number (1-50) and the start slot
 * (1-999). Each row's code and close, stamped with the shared state's result date, then goes into
 * a 40-byte slot placed after 39 leading bytes. The fixture points the shared state at a fixture
 * database's working folder and keeps every question asked, so prompts and defaults can be
 * checked. Other tests cover answer parsing, the record layout, taken-slot detection, overwrite
 * confirmation, and failures from bad cells, refused answers, size limits, symbolic links and a
 * full disk.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/Cp932.h"
#include "data/FileIo.h"
#include "data/SharedState.h"
#include "fixture/FixtureDb.h"
#include "results/MyFund.h"

namespace quelbo {
namespace {

namespace fs = std::filesystem;

// Grid cells: the header and one row per (code, close).
std::vector<std::string> Cells(const std::vector<std::pair<std::string, std::string>>& rows) {
  // The first 8 cells form the header row, and each data row adds 8 more with the code at column 1
  // and the close at column 3. For example, {{"1301","250"}} gives 16 cells, with the code at
  // index 9 and the close at 11.
  std::vector<std::string> cells(8, "h");
  for (size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::string> r = {std::to_string(i + 1), rows[i].first, "N", rows[i].second, "", "", "", ""};
    cells.insert(cells.end(), r.begin(), r.end());
  }
  return cells;
}

std::vector<std::string> FiveRows() {
  // The close 1234.5 is not a whole number, so the float stored in the record is checked beyond
  // integers.
  return Cells({{"1301", "250"}, {"1332", "1234.5"}, {"2001", "80"}, {"3003", "99.9"}, {"9999", "1"}});
}

std::string ReadBytes(const fs::path& p) {
  // Reading in binary keeps the zero bytes that fill headers and record tails.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The expected bytes come from the same MakeFundRecord, so tests compare where records land rather
// than how they are encoded.
std::string Record(float code, int32_t date, float close) {
  auto rec = MakeFundRecord(code, date, close);
  return std::string(rec.begin(), rec.end());
}

class MyFundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.WorkDir = db.workDir();
    // Every record written in these tests carries this date.
    state.ResultDate = 20081226;
  }
  FundResult run(const std::vector<std::string>& cells, std::string first, std::string second) {
    // Answers are handed out in order, and answers.at throws if a third question is asked. Each
    // question is kept so its prompt, title and default can be checked afterwards.
    std::vector<std::string> answers = {std::move(first), std::move(second)};
    size_t asked = 0;
    return RegisterMyFund(state, cells, [&](const FundQuestion& q) {
      questions.push_back(q);
      return answers.at(asked++);
    });
  }
  testing::FixtureDb db;
  SharedState state;
  std::vector<FundQuestion> questions;
};

TEST(ReadAnswer, LeadingNumberRoundedHalfToEven) {
  // Only the leading number counts, and spaces inside it are skipped (" 1 2 " gives 12). Halves
  // round to even (2.5 gives 2, 3.5 gives 4), text with no number gives 0, and a value that leaves
  // int16 after rounding (32767.5 gives 32768) gives nullopt.
  const std::vector<std::pair<std::string, std::optional<int16_t>>> cases = {
      {"2.5", 2},      {"3.5", 4},       {"0.4", 0},          {"50.4", 50},         {"", 0},
      {"abc", 0},      {"50", 50},       {" 1 2 ", 12},       {"7x", 7},            {"-3", -3},
      {"+8", 8},       {".5", 0},        {"1.5e1", 15},       {"4abc5", 4},         {"32767", 32767},
      {"-32768", -32768}, {"32767.5", std::nullopt}, {"70000", std::nullopt}, {"1e400", std::nullopt},
      {"1e-400", 0},   {"0.000000001", 0}, {"00000000000012", 12},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE("\"" + text + "\"");
    EXPECT_EQ(ReadAnswer(text), expected);
  }
}

TEST(ReadAnswer, FullWidthDigitsReadAsTheirHalfWidthSelves) {
  const std::vector<std::pair<std::string, std::optional<int16_t>>> cases = {
      {"７", 7},        {"５０", 50},   {"　１２", 12},  {"２．５", 2},  {"３．５", 4},
      {"－３", -3},     {"＋８", 8},    {"1２", 12},     {"４あ５", 4},  {"ソ5", 0},
      {"７００００", std::nullopt},
  };
  for (const auto& [utf8, expected] : cases) {
    SCOPED_TRACE(utf8);
    // The answer arrives as CP932 bytes, so the UTF-8 case text is converted first. Full-width
    // digits, signs, point and space read as ASCII, and a kana before any digit gives 0.
    EXPECT_EQ(ReadAnswer(Utf8ToCp932(utf8)), expected);
  }
}

TEST_F(MyFundTest, BothDefaultsWriteListFiftyFromSlotOne) {
  FundResult res = run(FiveRows(), "50", "1");
  ASSERT_EQ(res.outcome, FundResult::Outcome::Written);
  EXPECT_EQ(res.status.rowsWritten, 5);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0].defaultAnswer, "50");
  EXPECT_EQ(Cp932ToUtf8(questions[0].prompt), "マイファンドへ登録します。ファンド番号を入力して下さい。(1-50)");
  EXPECT_EQ(Cp932ToUtf8(questions[0].title), "マイファンドへ登録");
  EXPECT_EQ(questions[1].defaultAnswer, "1");
  EXPECT_EQ(Cp932ToUtf8(questions[1].prompt), "マイファンド50番の何番目から登録しますか？(1-999)");
  EXPECT_EQ(Cp932ToUtf8(questions[1].title), "何番目からの書き込み");

  // List 50 names the file. Its size is 39 + 5 * 40 = 239, and row k starts at 39 + (k - 1) * 40,
  // so the fifth row starts at 199.
  const std::string bytes = ReadBytes(db.workDir() / "INPTMP50");
  ASSERT_EQ(bytes.size(), 39u + 5 * 40);
  EXPECT_EQ(bytes.substr(0, 39), std::string(39, '\0'));
  EXPECT_EQ(bytes.substr(39, 40), Record(1301, 20081226, 250));
  EXPECT_EQ(bytes.substr(79, 40), Record(1332, 20081226, 1234.5f));
  EXPECT_EQ(bytes.substr(199, 40), Record(9999, 20081226, 1));
}

TEST(MyFundRecord, LayoutIsThreeLittleEndianFloatsAndZeros) {
  auto rec = MakeFundRecord(1301, 20080425, 99.9f);
  float v[3];
  std::memcpy(v, rec.data(), sizeof v);
  EXPECT_EQ(v[0], 1301.0f);
  // The date is stored as yyyymmdd minus 20000000: 20080425 gives 80425, and 19991231 gives -8769.
  EXPECT_EQ(v[1], 80425.0f);
  EXPECT_EQ(v[2], 99.9f);
  EXPECT_EQ(std::string(rec.begin() + 12, rec.end()), std::string(28, '\0'));
  auto old = MakeFundRecord(1301, 19991231, 1);
  std::memcpy(v, old.data(), sizeof v);
  EXPECT_EQ(v[1], -8769.0f);  // before 2000 the date goes negative
}

TEST_F(MyFundTest, StopsAfterSlot999) {
  struct Case {
    const char* start;
    int written;
    size_t size;
  };
  // Rows are written only up to slot 999, which ends at byte 39 + 999 * 40 = 39999. Starting at
  // 999 leaves room for one row and 998 for two, and "997.5" rounds half to even to 998.
  for (const Case& c : {Case{"999", 1, 39999}, Case{"998", 2, 39999}, Case{"997.5", 2, 39999}}) {
    SCOPED_TRACE(c.start);
    // Removed each time so one case's file size cannot carry into the next.
    fs::remove(db.workDir() / "INPTMP3");
    FundResult res = run(FiveRows(), "3", c.start);
    ASSERT_EQ(res.outcome, FundResult::Outcome::Written);
    EXPECT_EQ(res.status.rowsWritten, c.written);
    const std::string bytes = ReadBytes(db.workDir() / "INPTMP3");
    ASSERT_EQ(bytes.size(), c.size);
    EXPECT_EQ(bytes.substr(39959, 40), Record(c.written == 1 ? 1301 : 1332, 20081226, c.written == 1 ? 250 : 1234.5f));
  }
}

TEST_F(MyFundTest, RefusedAnswersCreateNothing) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0.4", "1"}, {"51", "1"}, {"", "1"}, {"abc", "1"}, {"70000", "1"}, {"-1", "1"},
      {"50", "0"},  {"50", "1000"}, {"50", ""}, {"50", "abc"}, {"50", "99999"},
  };
  for (const auto& [list, slot] : cases) {
    SCOPED_TRACE(list + " / " + slot);
    questions.clear();
    FundResult res = run(FiveRows(), list, slot);
    EXPECT_EQ(res.outcome, FundResult::Outcome::Refused);
    // A bad first answer ends after one question and a bad second after two, and in neither case
    // is any INPTMP file made.
    EXPECT_EQ(res.question, questions.size());  // the question whose answer ended it is the last asked
    for (const auto& entry : fs::directory_iterator(db.workDir()))
      EXPECT_EQ(entry.path().filename().string().rfind("INPTMP", 0), std::string::npos) << entry.path();
  }
}

TEST_F(MyFundTest, ExistingFileChangesOnlyAtTheWrittenOffsets) {
  const fs::path path = db.workDir() / "INPTMP7";
  const std::string before(1000, '\xAA');
  std::ofstream(path, std::ios::binary) << before;
  FundResult res = run(Cells({{"1301", "1"}, {"1302", "2"}, {"1303", "3"}}), "7", "10");
  ASSERT_EQ(res.outcome, FundResult::Outcome::Written);
  const std::string after = ReadBytes(path);
  ASSERT_EQ(after.size(), before.size());
  // Slot 10 starts at 39 + 9 * 40 = 399, so three records cover bytes 399 to 518. The 1000-byte
  // file is neither cut nor grown.
  EXPECT_EQ(after.substr(0, 399), before.substr(0, 399));
  EXPECT_EQ(after.substr(399, 120), Record(1301, 20081226, 1) + Record(1302, 20081226, 2) + Record(1303, 20081226, 3));
  EXPECT_EQ(after.substr(519), before.substr(519));
}

// A slot counts as taken when any byte of its record is not zero; a file that ends inside the
// range, or no file, leaves the rest free; nothing past slot 999 is looked at.
TEST_F(MyFundTest, OccupiedSlotsAreThoseWithAnyByteSet) {
  // The length FundOffset(6) makes slots 1 to 5 whole, and the 10 bytes appended start slot 6
  // without completing it.
  std::string bytes(static_cast<size_t>(FundOffset(6)), '\0');
  bytes[static_cast<size_t>(FundOffset(2)) + 39] = 1;  // the last byte of slot 2
  bytes[static_cast<size_t>(FundOffset(4))] = 1;       // the first of slot 4
  bytes += std::string(10, '\x7F');                    // slot 6 cut short, still set
  std::ofstream(db.workDir() / "INPTMP9", std::ios::binary) << bytes;
  const struct {
    int start, count;
    std::vector<int> taken;
  } cases[] = {
      {1, 10, {2, 4, 6}}, {3, 1, {}}, {4, 1, {4}}, {5, 0, {}}, {7, 20, {}}, {0, 3, {}},
  };
  // A start of 0 reports nothing even though slot 2 lies in 0..2, a count of 0 reports nothing,
  // and slots 7 on lie past the file's end.
  for (const auto& c : cases)
    EXPECT_EQ(OccupiedFundSlots(db.workDir(), 9, c.start, c.count), c.taken) << c.start << "+" << c.count;
  // List 8 has no file, so no slot is taken.
  EXPECT_TRUE(OccupiedFundSlots(db.workDir(), 8, 1, 10).empty());

  std::string full(static_cast<size_t>(FundOffset(1000)), '\x01');
  std::ofstream(db.workDir() / "INPTMP10", std::ios::binary) << full;
  // Slot 1000 has bytes in the file, but only 998 and 999 come back.
  EXPECT_EQ(OccupiedFundSlots(db.workDir(), 10, 998, 5), (std::vector<int>{998, 999}));
}

TEST(SlotRunsText, RunsJoinedAndLongListsCut) {
  // Consecutive slots join with a wave dash and separate ones with commas. The second argument
  // caps how many items are shown before an ellipsis.
  EXPECT_EQ(SlotRunsText({3}), "3");
  EXPECT_EQ(SlotRunsText({1, 2, 3, 7, 9, 10}), "1〜3, 7, 9〜10");
  EXPECT_EQ(SlotRunsText({1, 3, 5, 7}, 2), "1, 3, …");
}

// With a confirmation, taken slots are named and a no writes nothing; without one (the command
// line) they are written over as before.
TEST_F(MyFundTest, TakenSlotsAreWrittenOverOnlyOnYes) {
  const fs::path path = db.workDir() / "INPTMP7";
  const std::string before(1000, '\xAA');
  std::ofstream(path, std::ios::binary) << before;
  std::vector<std::string> asked;
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    std::vector<std::string> answers = {"7", "24"};
    size_t next = 0;
    // The second callback is the overwrite confirmation. Answering no yields Refused and leaves
    // the file byte for byte, while yes writes.
    FundResult res = RegisterMyFund(
        state, Cells({{"1301", "1"}, {"1302", "2"}}), [&](const FundQuestion&) { return answers.at(next++); },
        [&](const FundQuestion& q) {
          asked.push_back(Cp932ToUtf8(q.prompt));
          return yes;
        });
    EXPECT_EQ(res.outcome, yes ? FundResult::Outcome::Written : FundResult::Outcome::Refused);
    EXPECT_EQ(ReadBytes(path) == before, !yes);
  }
  // 1000 bytes reach into slot 25 (999..1038): both slots are taken.
  ASSERT_EQ(asked.size(), 2u);
  // Both passes ask the same question, so only the first prompt is checked.
  EXPECT_EQ(asked[0], "マイファンド7番の 24～25 番目には、既に登録があります（2件）。\n上書きしますか？");
}

TEST_F(MyFundTest, ListWithoutRowsCreatesAnEmptyFileOrLeavesOneAlone) {
  // No rows still counts as Written and makes an empty file without the 39 leading bytes, but an
  // existing file is left as it was.
  FundResult res = run(Cells({}), "4", "1");
  ASSERT_EQ(res.outcome, FundResult::Outcome::Written);
  EXPECT_EQ(res.status.rowsWritten, 0);
  ASSERT_TRUE(fs::exists(db.workDir() / "INPTMP4"));
  EXPECT_EQ(fs::file_size(db.workDir() / "INPTMP4"), 0u);

  std::ofstream(db.workDir() / "INPTMP5", std::ios::binary) << "keep";
  run(Cells({}), "5", "1");
  EXPECT_EQ(ReadBytes(db.workDir() / "INPTMP5"), "keep");
}

TEST_F(MyFundTest, UnopenableFileReportsPathAndReason) {
  // A working folder that cannot exist (below a regular file), and a transfer file that is a folder.
  std::ofstream(db.workDir() / "plain") << "x";
  // The folder under the regular file cannot be created, and INPTMP9 is a folder here. Both
  // failures give the path, errno and its text.
  fs::create_directory(db.workDir() / "INPTMP9");
  for (const fs::path& dir : {db.workDir() / "plain" / "sub", db.workDir()}) {
    state.WorkDir = dir;
    FundResult res = run(FiveRows(), "9", "1");
    ASSERT_EQ(res.outcome, FundResult::Outcome::Failed);
    EXPECT_EQ(res.status.path, (dir / "INPTMP9").string());
    EXPECT_EQ(res.status.rowsWritten, 0);
    EXPECT_NE(res.status.errorNumber, 0);
    EXPECT_EQ(res.status.reason, SystemReason(res.status.errorNumber));
  }
}

TEST_F(MyFundTest, CellThatIsNotANumberStopsAtItsRow) {
  // The code 13O3 contains a letter O. Rows are numbered from 1, and the rows before the bad one
  // stay written.
  FundResult res = run(Cells({{"1301", "250"}, {"1302", "260"}, {"13O3", "270"}, {"1304", "280"}}), "2", "1");
  ASSERT_EQ(res.outcome, FundResult::Outcome::Failed);
  EXPECT_EQ(res.status.rowsWritten, 2);
  EXPECT_EQ(res.status.badRow, 3);
  EXPECT_EQ(res.status.badColumn, 1);
  EXPECT_EQ(res.status.badText, "13O3");
  EXPECT_EQ(ReadBytes(db.workDir() / "INPTMP2").size(), 39u + 2 * 40);  // the records before it stay

  res = run(Cells({{"1301", ""}}), "2", "1");
  // An empty close stops at column 3 of the first row, before anything is written.
  EXPECT_EQ(res.status.badColumn, 3);
  EXPECT_EQ(res.status.rowsWritten, 0);
}

TEST_F(MyFundTest, WriteFailureMidwayCountsTheRowsWritten) {
  // A file size limit makes the third record's write fail.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, the oversized write fails with EFBIG instead of ending the process.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // The 129-byte limit fits the 39 leading bytes and two records, but the third needs up to byte
  // 159.
  limited.rlim_cur = 39 + 2 * 40 + 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  FundResult res = run(FiveRows(), "6", "1");
  // The limit and handler are restored before any ASSERT, which could otherwise leave the test
  // early with them still in force.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_EQ(res.outcome, FundResult::Outcome::Failed);
  EXPECT_EQ(res.status.rowsWritten, 2);
  EXPECT_EQ(res.status.errorNumber, EFBIG);
}

TEST_F(MyFundTest, SymbolicLinksAreNeverWrittenThrough) {
  std::ofstream(db.workDir() / "target", std::ios::binary) << "keep";
  fs::create_symlink(db.workDir() / "target", db.workDir() / "INPTMP50");
  fs::create_symlink(db.workDir() / "nowhere", db.workDir() / "INPTMP49");
  // A link to an existing file and a dangling link are both refused. The target stays as it was,
  // the dangling target is not created, and the link is left in place.
  for (const char* list : {"50", "49"}) {
    FundResult res = run(FiveRows(), list, "1");
    ASSERT_EQ(res.outcome, FundResult::Outcome::Failed) << list;
    EXPECT_EQ(res.status.rowsWritten, 0);
    EXPECT_FALSE(res.status.reason.empty());
  }
  EXPECT_EQ(ReadBytes(db.workDir() / "target"), "keep");
  EXPECT_FALSE(fs::exists(db.workDir() / "nowhere"));
  EXPECT_TRUE(fs::is_symlink(db.workDir() / "INPTMP49"));
}

TEST_F(MyFundTest, DiskFullTakesBackTheFileItMadeAndLeavesAnOldOneWhole) {
  const std::string old(500, 'o');
  std::ofstream(db.workDir() / "INPTMP8", std::ios::binary) << old;
  // The disk is full from byte 20 on: not even the first record fits.
  const pid_t pid = ::fork();
  // The 20-byte limit applies only in the forked child, below the 79 bytes the first record needs.
  // Results come back through the exit code because expectations in the child do not reach the
  // parent's test, and _exit skips the child's copy of exit handlers.
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit r{20, 20};
    ::setrlimit(RLIMIT_FSIZE, &r);
    const FundResult made = run(FiveRows(), "7", "1");
    const FundResult old = run(FiveRows(), "8", "1");
    const bool ok = made.outcome == FundResult::Outcome::Failed && made.status.rowsWritten == 0 &&
                    made.status.reason == SystemReason(EFBIG) &&
                    old.outcome == FundResult::Outcome::Failed && old.status.rowsWritten == 0;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The file the failed run made is taken back, while the file that existed before keeps all 500
  // bytes.
  EXPECT_FALSE(fs::exists(db.workDir() / "INPTMP7"));
  EXPECT_EQ(ReadBytes(db.workDir() / "INPTMP8"), old);
}

}  // namespace
}  // namespace quelbo
