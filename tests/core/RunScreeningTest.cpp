/*
 * Tests RunScreening and its helpers against a fixture database of flat-priced stocks, searched at
 * bar kWeek. Each RunTest case writes the standard calendars, adds stocks to the index and the
 * code list, and runs one screening kind with a condition that passes or fails every stock. It
 * then checks the codes handed to the condition, the progress events and the exact bytes of the
 * result file. Other tests cover the extreme-range check, result-file text, code-list parsing, the
 * profile record kept beside a result file, and that any failed run leaves the data folder
 * unchanged.
 */
#include <gtest/gtest.h>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/DataError.h"
#include "data/DataStore.h"
#include "data/FileIo.h"
#include "data/SharedState.h"
#include "fixture/FileLimit.h"
#include "fixture/Files.h"
#include "fixture/FixtureDb.h"
#include "results/ResultList.h"
#include "screening/ResultFile.h"
#include "screening/RunScreening.h"

namespace quelbo {
namespace {

namespace fs = std::filesystem;
using testing::Bar;
using testing::FixtureDb;
using testing::Flat;

// The bar slot every run searches at. Bar slots start at 1 while the calendar vector starts at 0,
// so the run date is weeks[kWeek - 1].
constexpr int kWeek = 200;

// The codes a run handed to its condition; every one of them passes.
std::vector<float> g_tested;
// Records the code before passing it, so a test sees both which stocks reached the condition and
// in what order.
void PassEverything(int16_t& flag, SharedState& state) {
  g_tested.push_back(state.Bars.CurrentCode);
  flag = 1;
}
// Leaves the flag as the run handed it in; tests expecting no passing stock rely on that counting
// as a fail.
void PassNothing(int16_t&, SharedState& state) { g_tested.push_back(state.Bars.CurrentCode); }

// Turns each progress callback into one text line in call order, so a whole run's reporting can be
// compared in one assertion.
struct Recorder : ScreeningProgress {
  void RunStarted(int32_t date) override { events.push_back("start " + std::to_string(date)); }
  void Testing(int counter, float code, const std::string& name) override {
    events.push_back("test " + ProgressLabelText(counter, code, name));
  }
  void Passed(int count, float code, const std::string& name) override {
    events.push_back("pass " + ProgressLabelText(count, code, name));
  }
  void CodeDone(int counter) override { events.push_back("done " + std::to_string(counter)); }
  std::vector<std::string> events;
};

// s must be at most 16 bytes; names fill a 16-byte field padded with blanks.
std::string Pad16(const std::string& s) { return s + std::string(16 - s.size(), ' '); }

class RunTest : public ::testing::Test {
 protected:
  // g_tested is global and outlives each test, so it is emptied first; weeks keeps the weekly
  // dates that Line1 and the date checks read.
  void SetUp() override {
    g_tested.clear();
    weeks = db.writeStandardCalendars(20081226);
    state.DataRoot = db.dataRoot();
    state.SearchBar = kWeek;
    state.CursorOffset = kWeek - 50;
  }
  // A stock with flat bars at `price` in slots first..last, listed in the index.
  void Stock(int code, const std::string& name, int first = 1, int last = 300, float price = 250) {
    // Writes last - first + 1 bars starting at slot first; the defaults give 300 bars in slots
    // 1..300.
    db.writeIndex(static_cast<float>(code), name);
    db.writeBarsAt(static_cast<float>(code), 'w', first,
                   std::vector<Bar>(static_cast<size_t>(last - first + 1), Flat(price)));
  }
  std::string Read(const char* name) { return db.readFile(db.dataDir() / name); }
  // The header line of a result file: blank, run date, six blanks, count, blank, CRLF. With an
  // eight-digit date and count 0 that is 1+8+6+1+1+2 = 19 bytes.
  std::string Line1(int count) {
    return " " + std::to_string(weeks[kWeek - 1]) + "      " + std::to_string(count) + " \r\n";
  }

  FixtureDb db;
  std::vector<int32_t> weeks;
  SharedState state;
};

// Six items are read (1004, 1301, 1332, 1400, 1333, 1300). Only 1301 and 1332 reach the condition:
// 1004 and 1300 are below 1301, 1400 has no index record, and 1333's record holds 1334.
TEST_F(RunTest, CountsEveryCodeButTestsOnlyListedStocksFrom1301) {
  Stock(1004, "INDEX");
  Stock(1301, "KYOKUYO");
  Stock(1332, "NISSUI");
  db.writeIndex(1333, "OTHER", 1334);  // the record holds another code
  Stock(1300, "BELOW");
  // Commas, blanks, tabs and an empty line all separate codes.
  db.writeFile("KARAURI.TBL", "1004\r\n1301,1332 1400\r\n\r\n1333\t1300\r\n");
  Recorder rec;
  ScreeningResult r = RunScreening(state, ScreeningKind::ShortSearch1, &PassEverything, &rec);
  EXPECT_EQ(r.codesRead, 6);
  EXPECT_EQ(g_tested, (std::vector<float>{1301, 1332}));
  // "test [n]" carries the code's position in the list (1301 is second), "pass [n]" the count of
  // passes so far, and every code read ends with "done".
  const std::vector<std::string> expected = {
      "start " + std::to_string(weeks[kWeek - 1]),
      "done 1",
      "test [2]1301" + Pad16("KYOKUYO"),
      "pass [1]1301" + Pad16("KYOKUYO"),
      "done 2",
      "test [3]1332" + Pad16("NISSUI"),
      "pass [2]1332" + Pad16("NISSUI"),
      "done 3",
      "done 4",
      "done 5",
      "done 6",
  };
  EXPECT_EQ(rec.events, expected);
}

// 1301 starts at bar 150, so RunBar - FirstBar is 50 and it is skipped; 1302 starts at 149 and is
// tested. 1303 ends before and 1304 starts after the run bar. 1305 is extreme, while 1306 (130*100
// = 13000 > 12000) and 1307 (9000 <= 10000) are not.
TEST_F(RunTest, SkipsShortHistoryMissingBarAndExtremeRange) {
  Stock(1301, "HISTORY 50", kWeek - 50);  // RunBar - FirstBar = 50
  Stock(1302, "HISTORY 51", kWeek - 51);
  Stock(1303, "ENDS BEFORE", 1, kWeek - 1);
  Stock(1304, "STARTS AFTER", kWeek + 1);
  // Closes 90..12000: 12000 > 10000 and 12000 > 9000.
  std::vector<Bar> wide(300, Flat(90));
  wide[250] = Flat(12000);
  db.writeBars(1305, 'w', wide);
  db.writeIndex(1305, "90-12000");
  std::vector<Bar> narrow(300, Flat(130));
  narrow[10] = Flat(12000);
  db.writeBars(1306, 'w', narrow);
  db.writeIndex(1306, "130-12000");
  std::vector<Bar> low(300, Flat(50));
  low[290] = Flat(9000);
  db.writeBars(1307, 'w', low);
  db.writeIndex(1307, "50-9000");
  db.writeCodeList({1301, 1302, 1303, 1304, 1305, 1306, 1307});
  ScreeningResult r = RunScreening(state, ScreeningKind::HighZone, &PassEverything, nullptr);
  EXPECT_EQ(g_tested, (std::vector<float>{1302, 1306, 1307}));
  ASSERT_EQ(r.stocks.size(), 3u);
  // The second passing stock is 1306; its close is read at the run bar, not the 12000 spike.
  EXPECT_EQ(r.stocks[1].close, 130.0f);
}

// As the cases show, a range is extreme when the highest close exceeds 10000 and also exceeds 100
// times the lowest nonzero close. In {200, 0, 0, 1, 12000} the close 1 gives 12000 > 100, whereas
// 200 alone would give 20000.
TEST(IsExtremeRange, Limits) {
  struct Case {
    std::vector<float> closes;  // from slot 1
    bool extreme;
  };
  const Case cases[] = {
      {{90, 12000}, true},
      {{130, 12000}, false},
      {{50, 9000}, false},
      {{100, 10000}, false},     // hi must exceed 10000
      {{100, 10001}, true},
      {{120, 12000}, false},     // hi == lo * 100 is not above
      {{12000, 119}, true},      // order does not matter
      {{200, 0, 0, 1, 12000}, true},  // zero closes are passed over, later small ones are not
      {{0, 0, 90, 12000}, true},
  };
  for (const Case& c : cases) {
    BarSet b;
    // Slot 0 stays unused, as in the stored bar sets.
    for (size_t i = 0; i < c.closes.size(); ++i) b.Close[i + 1] = c.closes[i];
    b.FirstBar = 1;
    while (b.Close[SlotOf(b.FirstBar)] == 0) b.FirstBar += 1;
    // LastBar equals the count because the first close sits in slot 1.
    b.LastBar = static_cast<float>(c.closes.size());
    EXPECT_EQ(IsExtremeRange(b), c.extreme) << c.closes.front() << ".." << c.closes.back();
  }
  // FirstBar above LastBar is an empty range, which must not count as extreme.
  BarSet none;  // no bar at all
  none.FirstBar = 301;
  none.LastBar = 0;
  EXPECT_FALSE(IsExtremeRange(none));
}

// Names go to the file byte for byte, including trail bytes equal to '\' or '|' and NULs. Each
// stock line is "n,code,\"name\",close" with CRLF, and the close is written in its shortest form
// (250, 1234.5, 333.3).
TEST_F(RunTest, ResultFileBytesWithNamesPassedThrough) {
  // CP932 names whose trail bytes are '\' and '|': ソ (83 5C), 表 (95 5C), ポ (83 7C).
  const std::string so("\x83\x5C", 2), hyo("\x95\x5C", 2), po("\x83\x7C", 2);
  const std::string name1 = so + hyo + po + "ABC";
  Stock(1301, name1, 1, 300, 250);
  Stock(1332, "X", 1, 300, 1234.5f);
  // Split after the week: the stored close is written, not the adjusted one.
  std::vector<Bar> split(300, Flat(333.3f));
  split[250].split = 100;
  db.writeBars(9999, 'w', split);
  // Two bytes plus 14 NULs fill the 16-byte field, so no blanks are added.
  db.writeIndex(9999, std::string("\x82\xA0", 2) + std::string(14, '\0'));
  db.writeCodeList({1301, 1332, 9999});
  ScreeningResult r = RunScreening(state, ScreeningKind::ShortSearch1, &PassEverything, nullptr);
  const std::string expected = Line1(3) + "1,1301,\"" + Pad16(name1) + "\",250\r\n" +
                               "2,1332,\"" + Pad16("X") + "\",1234.5\r\n" + "3,9999,\"\x82\xA0" +
                               std::string(14, '\0') + "\",333.3\r\n";
  EXPECT_EQ(Read("Velkors.csv"), expected);
  // filePath is DataRoot followed directly by the file name.
  EXPECT_EQ(r.filePath, db.dataRoot() + "Velkors.csv");
  EXPECT_EQ(r.runDate, weeks[kWeek - 1]);
}

TEST_F(RunTest, NoPassingStockWritesLine1Only) {
  Stock(1301, "A");
  db.writeCodeList({1301});
  RunScreening(state, ScreeningKind::ShortSearch2, &PassNothing, nullptr);
  EXPECT_EQ(Read("VelkorsK2.csv"), Line1(0));
  // One blank, eight date digits, six blanks, "0", one blank and CRLF.
  EXPECT_EQ(Line1(0).size(), 19u);
}

// A run with a profile records it beside the result file, 標準 removes the record, and a record
// that no longer belongs to the result file's bytes is not believed.
TEST_F(RunTest, TheListKnowsTheProfileItsRunWasMadeWith) {
  Stock(1301, "A");
  db.writeCodeList({1301});
  const std::string result = db.dataRoot() + "Velkors.csv", record = result + ".profile";
  // ReadResultProfile is handed the result file's current bytes, so it can reject a record that no
  // longer matches them.
  const auto recorded = [&] { return ReadResultProfile(result, Read("Velkors.csv")); };
  const std::string trial = "\x8e\x8e\x82\xb5";  // 試し
  state.ProfileName = trial;
  RunScreening(state, ScreeningKind::ShortSearch1, &PassEverything, nullptr);
  EXPECT_EQ(recorded(), trial);
  ResultList list;
  // FillResultList works on a copy, so the state used by the later runs is not touched by it.
  SharedState view = state;
  FillResultList(view, ScreeningKind::ShortSearch1, list);
  EXPECT_EQ(list.profileName(), trial);

  // Each case damages either the result file or the record, and then the profile must read back
  // empty.
  const std::string kept = Read("Velkors.csv.profile");
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"result file rewritten by hand", [&] { db.writeFile("Velkors.csv", ResultFileText(20200101, {})); }},
      {"record cut short", [&] { db.writeFile("Velkors.csv.profile", kept.substr(0, kept.size() - 1)); }},
      {"record of a name with a line break", [&] { db.writeFile("Velkors.csv.profile", kept + "x\r\n"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The run is repeated before every case so that the record starts whole again.
    RunScreening(state, ScreeningKind::ShortSearch1, &PassEverything, nullptr);
    ASSERT_EQ(recorded(), trial);
    c.change();
    EXPECT_EQ(recorded(), "");
  }
  // 標準: the result file as ever, and no record.
  state.ProfileName.clear();
  RunScreening(state, ScreeningKind::ShortSearch1, &PassEverything, nullptr);
  EXPECT_FALSE(std::filesystem::exists(record));
  EXPECT_EQ(recorded(), "");
}

TEST(ResultFileText, PrintZones) {
  // A two-digit count keeps the same layout; the first 19 bytes end at the CR.
  EXPECT_EQ(ResultFileText(20080425, std::vector<PassingStock>(12)).substr(0, 19),
            " 20080425      12 \r");
  EXPECT_EQ(ResultFileText(20080425, {}), " 20080425      0 \r\n");
  // A close of 0.5 is written with its leading zero.
  EXPECT_EQ(ResultFileText(20080425, {PassingStock{1301, "N", 0.5f}}),
            " 20080425      1 \r\n1,1301,\"N\",0.5\r\n");
}

// Each kind replaces only its own result file and leaves no file containing ".tmp" in the data
// folder.
TEST_F(RunTest, EachKindWritesOnlyItsOwnFile) {
  Stock(1301, "A");
  db.writeCodeList({1301});
  const struct {
    ScreeningKind kind;
    const char* file;
  } kinds[] = {{ScreeningKind::ShortSearch1, "Velkors.csv"},
               {ScreeningKind::ShortSearch2, "VelkorsK2.csv"},
               {ScreeningKind::HighZone, "Velkors2.csv"}};
  for (const auto& k : kinds) {
    // Every file is reset to distinct old text before each run, so a write to the wrong file would
    // show.
    for (const auto& other : kinds) db.writeFile(other.file, std::string("old ") + other.file);
    RunScreening(state, k.kind, &PassNothing, nullptr);
    for (const auto& other : kinds) {
      if (other.kind == k.kind)
        EXPECT_EQ(Read(other.file), Line1(0)) << other.file;
      else
        EXPECT_EQ(Read(other.file), std::string("old ") + other.file) << other.file;
    }
  }
  for (const auto& entry : fs::directory_iterator(db.dataDir()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// Every error a run meets before its file is replaced leaves the data folder as it was: the old
// result file whole, no temporary beside it.
TEST(RunScreeningError, LeavesTheOldResultFileAlone) {
  using Prepare = std::function<void(FixtureDb&)>;
  // Builds a Prepare step that replaces the code list with the given text.
  const auto codeList = [](std::string text) { return [text](FixtureDb& db) { db.writeFile("KARAURI.TBL", text); }; };
  std::string repeated;
  // One line more than kMaxResultStocks, and every line names the passing stock 1301.
  for (int i = 0; i <= kMaxResultStocks; ++i) repeated += "1301\r\n";
  struct Case {
    const char* what;
    Prepare prepare;  // beside stock 1301 "A", its code list and an old result file
    std::string path, message;
  };
  // An empty expected message matches any message, since find("") returns 0.
  const Case cases[] = {
      {"no code list", [](FixtureDb& db) { fs::remove(db.dataDir() / "KARAURI.TBL"); }, "KARAURI.TBL",
       SystemReason(ENOENT)},
      // Opens, but cannot be read: not the same as an empty list.
      {"a code list that is a folder",
       [](FixtureDb& db) {
         fs::remove(db.dataDir() / "KARAURI.TBL");
         fs::create_directory(db.dataDir() / "KARAURI.TBL");
       },
       "KARAURI.TBL", SystemReason(EISDIR)},
      {"a code that is no number", codeList("1301\r\n13O2\r\n"), "KARAURI.TBL", "13O2"},
      {"an empty code list", codeList(""), "KARAURI.TBL", "holds no stock code"},
      {"no stock code", codeList("1004\r\n1001\r\n"), "KARAURI.TBL", "holds no stock code"},
      {"a NUL in a code", codeList(std::string("1004\0 5206\r\n", 12)), "KARAURI.TBL",
       "item 1 is not a stock code: \"1004?\""},
      {"no index files", [](FixtureDb& db) { fs::remove(db.dataDir() / "index1"); }, "index1",
       "no stock of the code list"},
      {"more passing stocks than a result file holds", codeList(repeated), "Velkors.csv",
       "a result file holds at most"},
      {"a folder in the result file's place",
       [](FixtureDb& db) {
         fs::remove(db.dataDir() / "Velkors.csv");
         fs::create_directories(db.dataDir() / "Velkors.csv" / "inside");
         db.writeFile("Velkors.csv/inside/mine", "mine");
       },
       "Velkors.csv", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh fixture per case, so each error starts from the same folder.
    FixtureDb db;
    db.writeStandardCalendars(20081226);
    db.writeIndex(1301, "A");
    db.writeBars(1301, 'w', std::vector<Bar>(300, Flat(250)));
    db.writeCodeList({1301});
    db.writeFile("Velkors.csv", "old");
    c.prepare(db);
    // The snapshot is taken after prepare, so only changes made by the run are reported.
    const auto before = testing::Snapshot(db.dataDir());
    SharedState state;
    state.DataRoot = db.dataRoot();
    state.SearchBar = kWeek;
    try {
      RunScreening(state, ScreeningKind::ShortSearch1, &PassEverything, nullptr);
      ADD_FAILURE() << "no error";
    } catch (const DataError& e) {
      // The error names the file it is about as DataRoot plus the file name.
      EXPECT_EQ(e.path(), db.dataRoot() + c.path);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // An empty list means nothing in the folder was added, removed or altered.
    EXPECT_EQ(testing::Changed(before, testing::Snapshot(db.dataDir())), std::vector<std::string>{});
  }
}

// A disk that fills up half-way through the new file, in a child so that the limit ends with it.
TEST_F(RunTest, FailedWriteKeepsTheOldFileWhole) {
  // Forty passing stocks make the new file long enough to reach the limit part-way through.
  std::vector<int> codes;
  for (int code = 1301; code <= 1340; ++code) {
    Stock(code, "STOCK");
    codes.push_back(code);
  }
  db.writeCodeList(codes);
  const std::string old = "old result that must survive\r\n";
  db.writeFile("Velkors.csv", old);
  const auto before = testing::Snapshot(db.dataDir());
  const int code = testing::InChildWithFileLimit(100, [&] {
    try {
      RunScreening(state, ScreeningKind::ShortSearch1, &PassEverything, nullptr);
    } catch (const DataError& e) {
      const bool named = e.path() == db.dataRoot() + "Velkors.csv";
      const bool why = std::string(e.what()).find(SystemReason(EFBIG)) != std::string::npos;
      // 0 means the expected error, 2 the wrong error and 1 no error at all, so a failure shows
      // which one happened.
      return named && why ? 0 : 2;
    }
    return 1;  // no error
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(testing::Changed(before, testing::Snapshot(db.dataDir())), std::vector<std::string>{});
}

TEST_F(RunTest, LineBreaksInANameAreWrittenAsBlanksAndReadBack) {
  // CR, LF and the 0x1A byte are each written as a blank, and the name is then padded to 16.
  Stock(1301, "A\rB\nC\x1a");
  db.writeCodeList({1301});
  RunScreening(state, ScreeningKind::ShortSearch1, &PassEverything, nullptr);
  const ResultFileData data = ReadResultFile(db.dataRoot() + "Velkors.csv");
  ASSERT_EQ(data.entries.size(), 1u);
  EXPECT_EQ(data.entries[0].name, Pad16("A B C "));
}

// The run must reload weekly bars and the weekly calendar whatever a chart left, and take the week
// from SearchBar rather than CursorOffset.
TEST_F(RunTest, RestoresWeeklyBarsAndTakesTheWeekFromSearchBar) {
  Stock(1301, "A");
  db.writeCodeList({1301});
  // A chart window left monthly bars and the monthly calendar; the cursor has moved since.
  state.Bars.PeriodKind = kMonthly;
  LoadCalendar(state.DataRoot, state.Bars);
  state.CursorOffset = 10;
  state.SearchMonth = 0;
  ScreeningResult r = RunScreening(state, ScreeningKind::HighZone, &PassEverything, nullptr);
  EXPECT_EQ(state.Bars.PeriodKind, kWeekly);
  EXPECT_EQ(r.runBar, kWeek);
  EXPECT_EQ(r.runDate, weeks[kWeek - 1]);
  EXPECT_EQ(state.Bars.BarDate[kWeek], weeks[kWeek - 1]);
  // SearchMonth is found again from the weekly date instead of kept at 0.
  EXPECT_GT(state.SearchMonth, 5);  // found for the weekly date
  EXPECT_EQ(Read("Velkors2.csv").substr(0, 10), " " + std::to_string(weeks[kWeek - 1]) + " ");
}

// Commas, blanks, tabs, CR and LF separate codes, "1333.0" reads as a number and a trailing 0x1A
// is ignored. An empty file gives an empty list here, which RunScreening then reports as an error.
TEST(ReadCodeList, SeparatorsAndNumbers) {
  FixtureDb db;
  db.writeFile("KARAURI.TBL", " 1301, 1332\r\n1333.0\t\t1334\n\n\x1a");
  EXPECT_EQ(ReadCodeList(db.dataRoot() + "KARAURI.TBL"),
            (std::vector<float>{1301, 1332, 1333, 1334}));
  db.writeFile("KARAURI.TBL", "");
  EXPECT_TRUE(ReadCodeList(db.dataRoot() + "KARAURI.TBL").empty());
}

TEST(ProgressText, LabelsAndDate) {
  // Counter in brackets, then the code and the name with no separators; dates in the form yyyymmdd
  // become yyyy/mm/dd.
  EXPECT_EQ(ProgressLabelText(125, 2501, "NAME"), "[125]2501NAME");
  EXPECT_EQ(SlashDateText(20080425), "2008/04/25");
  EXPECT_EQ(SlashDateText(20000218), "2000/02/18");
}

}  // namespace
}  // namespace quelbo
