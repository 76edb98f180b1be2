/*
 * Tests the bar database readers. They cover the century rule for yymmdd dates, where a code's bar
 * file and index record lie, name lookup in index files, and reading and writing the data root in
 * the working folder's driver file. They also cover loading calendars and weekly bars into a
 * BarSet, reading a monthly slice, and finding slots by date. FixtureDb provides the folders
 * (workDir, dataDir, dataRoot) and writes the driver, calendars, index records and bar files the
 * readers open. Calendars and bar arrays are used from slot 1 to slot 300: a 299-entry calendar is
 * an error and FirstBar is 301 when no bar exists.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "data/DataError.h"
#include "data/DataStore.h"
#include "data/SharedState.h"
#include "fixture/FixtureDb.h"

namespace quelbo {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

using testing::Bar;
using testing::FixtureDb;
using testing::Flat;

// yymmdd values above 700000 get 19 in front, and 700000 and below get 20. So 991231 becomes
// 19991231, 50107 becomes 20050107, and 0 becomes 20000000 with no check that it is a date.
TEST(CenturyDate, SplitsAt700000) {
  EXPECT_EQ(CenturyDate(991231), 19991231);
  EXPECT_EQ(CenturyDate(700000), 20700000);
  EXPECT_EQ(CenturyDate(700001), 19700001);
  EXPECT_EQ(CenturyDate(50107), 20050107);
  EXPECT_EQ(CenturyDate(0), 20000000);
}

// The path is root, period letter, a digit folder, then the period letter and the code. The digit
// folder follows (code - 1) / 1000: 1001 and 2000 go to 1, 1000 and 101 to 0, 9999 to 9.
TEST(BarFilePath, FolderAndCodeRules) {
  struct Case { float code; int16_t period; const char* path; };
  const Case cases[] = {
      {1004, kWeekly, "R/w/1/w1004"}, {8765, kDaily, "R/d/8/d8765"}, {2000, kMonthly, "R/m/1/m2000"},
      {1000, kWeekly, "R/w/0/w1000"}, {101, kWeekly, "R/w/0/w101"},   {9999, kWeekly, "R/w/9/w9999"},
      {1001, kWeekly, "R/w/1/w1001"},
  };
  for (const Case& c : cases) EXPECT_EQ(BarFilePath("R/", c.code, c.period), c.path) << c.code;
  // Codes no stock has still make a path (and no undefined conversion on the way).
  for (float code : {3.0e38f, -3.0e38f, INFINITY, NAN}) EXPECT_FALSE(BarFilePath("R/", code, kWeekly).empty());
}

// The index file number is (code - 1) / 1000 and the record is (code - 1) % 1000 + 1. For example
// 2000 gives 1999 / 1000 = 1 and 1999 % 1000 + 1 = 1000, so index1 record 1000. Codes that would
// land in index0 or beyond index9 (1000, 101, 10000) return false.
TEST(IndexLocation, RecordAndFileRules) {
  struct Case { float code; const char* path; int record; };
  const Case cases[] = {
      {1004, "R/index1", 4}, {8765, "R/index8", 765}, {2000, "R/index1", 1000},
      {1001, "R/index1", 1}, {9999, "R/index9", 999}, {3000, "R/index2", 1000},
  };
  for (const Case& c : cases) {
    IndexLocation where;
    ASSERT_TRUE(IndexLocationOf("R/", c.code, where)) << c.code;
    EXPECT_EQ(where.path, c.path) << c.code;
    EXPECT_EQ(where.record, c.record) << c.code;
  }
  IndexLocation where;
  EXPECT_FALSE(IndexLocationOf("R/", 1000, where));  // would be record 1000 of index0: no stock there
  EXPECT_FALSE(IndexLocationOf("R/", 101, where));
  EXPECT_FALSE(IndexLocationOf("R/", 10000, where));
}

// Names come back as 16 bytes, padded with spaces, byte for byte as stored. The result is true
// only when the record holds the code asked for. A record never written, or a file that does not
// exist, gives 16 zero bytes.
TEST(LookupStockName, MatchMismatchAndMissingFile) {
  FixtureDb db;
  const std::string name("\x83\x5C\x83\x7C\x95\x5C", 6);  // trail bytes 0x5C and 0x7C
  db.writeIndex(1301, name);
  db.writeIndex(2000, "LAST OF INDEX1");
  // The third argument writes 1332's record holding code 1333, so the lookup for 1332 finds a
  // mismatch.
  db.writeIndex(1332, "OTHER", 1333);
  std::string got;
  EXPECT_TRUE(LookupStockName(db.dataRoot(), 1301, got));
  EXPECT_EQ(got, name + std::string(10, ' '));
  EXPECT_TRUE(LookupStockName(db.dataRoot(), 2000, got));
  EXPECT_EQ(got.substr(0, 14), "LAST OF INDEX1");
  // A record holding another code: false, but the name is still handed out.
  EXPECT_FALSE(LookupStockName(db.dataRoot(), 1332, got));
  EXPECT_EQ(got.substr(0, 5), "OTHER");
  // Past the end of index1, and a file that does not exist: empty records.
  EXPECT_FALSE(LookupStockName(db.dataRoot(), 1999, got));
  EXPECT_EQ(got, std::string(16, '\0'));
  EXPECT_FALSE(LookupStockName(db.dataRoot(), 5001, got));
  // Looking up a code whose index file is missing must not create that file.
  EXPECT_FALSE(std::filesystem::exists(db.dataDir() / "index5"));
}

// The root is the first item of the driver's first line. Spaces around it are trimmed, a comma
// ends it, quotes let it hold commas and spaces, and no line end is needed.
TEST(ReadDataRoot, FirstItemOfFirstLine) {
  struct Case { const char* content; const char* root; };
  const Case cases[] = {
      {"/db/\r\n", "/db/"},
      {"  /db/,other\r\nsecond\r\n", "/db/"},
      {"\"/my db,1/\"\r\n", "/my db,1/"},
      {"/db/", "/db/"},
      {"/db/  \n", "/db/"},
  };
  for (const Case& c : cases) {
    FixtureDb db;
    db.writeDriver(c.content);
    EXPECT_EQ(ReadDataRoot(db.workDir()), c.root) << c.content;
  }
}

// A missing driver gives a message starting with the driver's path. A driver whose first line is
// empty is also an error.
TEST(ReadDataRoot, MissingOrEmptyDriverNamesThePath) {
  FixtureDb db;
  EXPECT_THAT([&] { ReadDataRoot(db.workDir()); },
              ThrowsMessage<DataError>(StartsWith((db.workDir() / "driver").string() + ": ")));
  db.writeDriver("\r\n");
  EXPECT_THROW(ReadDataRoot(db.workDir()), DataError);
}

// A relative folder is taken below the working folder, and a final "/" is added when missing. All
// three lines name the folder created above, whichever encoding they arrive in.
TEST(ReadDataRoot, RelativeFolderBelongsToTheWorkingFolder) {
  FixtureDb db;
  std::filesystem::create_directory(db.workDir() / "株価");
  db.writeDriver("data/\r\n");
  EXPECT_EQ(ReadDataRoot(db.workDir()), (db.workDir() / "data/").string());
  // CP932 as a Windows editor writes it, UTF-8 as it stands; a folder without the final "/".
  for (const std::string& line : {std::string("\x8a\x94\x89\xbf/"), std::string("株価/"), std::string("株価")}) {
    db.writeDriver(line + "\r\n");
    EXPECT_EQ(ReadDataRoot(db.workDir()), (db.workDir() / "株価/").string()) << line;
  }
}

// Every refusal reports the driver's path in e.path(), is under 400 bytes, and holds no CR, LF or
// NUL. A NUL shows as "?" in the excerpt, and a tab inside quotes still counts as a control
// character. A 1 MiB line is refused for size.
TEST(ReadDataRoot, UnusableFirstLinesAreRefusedAndShownShortAndWhole) {
  struct Case {
    std::string content;
    const char* message;
  };
  const Case cases[] = {
      {"\"/db/\r\n", "quote on its first line is not closed"},
      {std::string("/d\0b/\r\n", 7), "control character: \"/d?b/\""},
      {"\"/d\tb/\"\r\n", "control character"},
      {"\x88\r\n", "neither UTF-8 nor CP932"},
      {"nowhere\r\n", "which is not a folder"},
      {"driver\r\n", "which is not a folder"},  // a file, not a folder
      {std::string(1 << 20, 'x') + "\r\n", "大きすぎます"},
  };
  for (const Case& c : cases) {
    FixtureDb db;
    db.writeDriver(c.content);
    try {
      ReadDataRoot(db.workDir());
      ADD_FAILURE() << c.message;
    } catch (const DataError& e) {
      const std::string what = e.what();
      EXPECT_EQ(e.path(), (db.workDir() / "driver").string());
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
      EXPECT_LT(what.size(), 400u) << c.message;
      EXPECT_EQ(what.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << what;
    }
  }
}

// DriverLine quotes a folder holding a comma or starting with a space. It leaves an embedded quote
// alone when no quoting is needed, and returns empty for folders the reader could not give back: a
// comma with a quote, a newline, or bytes in neither encoding. Each nonempty line must read back
// as the same folder.
TEST(DriverLine, WritesWhatTheReaderGivesBackOrNothing) {
  struct Case {
    std::string folder, line;
  };
  const Case cases[] = {
      {"/db/", "/db/"},          {"/a,b/", "\"/a,b/\""},  {" /db/", "\" /db/\""},
      {"/a\"b/", "/a\"b/"},      {"/a,\"b/", ""},           {"/a\nb/", ""},
      {"\x8a\x94/", ""},         {"/株価/", "/株価/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DriverLine(c.folder), c.line) << c.folder;
    std::string problem;
    if (!c.line.empty()) {
      // problem is filled by the call but not checked here.
      EXPECT_EQ(DriverFolderName(c.line + "\r\n", problem), c.folder);
    }
  }
}

// Each item must be a plain yymmdd number. Hex, an exponent, a fraction, an embedded NUL, a sign,
// eight digits, too few digits, month 13 and day 00 are all refused as item 1. The 300 good items
// after it make sure item 1 is the only fault.
TEST(LoadCalendar, ItemsOtherThanPlainDatesAreRefused) {
  FixtureDb db;
  // 80425 reads as 20080425 under the century rule.
  std::vector<int32_t> dates(300, 80425);
  const std::string good = [&] {
    std::string t;
    for (int32_t d : dates) t += std::to_string(d) + "\r\n";
    return t;
  }();
  for (const std::string& bad : {std::string("0x1A"), std::string("1e5"), std::string("50107.9"),
                                 std::string("80425\0", 6), std::string("-80425"), std::string("20080425"),
                                 std::string("81"), std::string("81325"), std::string("80400")}) {
    db.writeFile("date.wek", bad + "\r\n" + good);
    BarSet b;
    b.PeriodKind = kWeekly;
    try {
      LoadCalendar(db.dataRoot(), b);
      ADD_FAILURE() << bad;
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find("item 1 is not a date"), std::string::npos) << e.what();
    }
  }
  // A calendar of 300 zeros has the right length but is refused because it holds no date.
  db.writeCalendar("date.wek", std::vector<int32_t>(300, 0));
  BarSet b;
  try {
    LoadCalendar(db.dataRoot(), b);
    ADD_FAILURE() << "a calendar of zeros";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("holds no date"), std::string::npos) << e.what();
  }
}

// Items are split by comma with spaces, by tab and by newlines alike. The first line gives slots 1
// to 3, and more than 300 items still leave slot 300 as 80425. RawDate keeps the number as read
// and BarDate the century date, so 0 gives 20000000.
TEST(LoadCalendar, CenturyRuleAndSeparators) {
  FixtureDb db;
  std::string text = "991231, 50107\t0\r\n";
  for (int i = 4; i <= 310; ++i) text += "80425\n";
  db.writeFile("date.wek", text);
  BarSet b;
  b.PeriodKind = kWeekly;
  LoadCalendar(db.dataRoot(), b);
  EXPECT_EQ(b.RawDate[1], 991231.0f);
  EXPECT_EQ(b.BarDate[1], 19991231);
  EXPECT_EQ(b.BarDate[2], 20050107);
  EXPECT_EQ(b.BarDate[3], 20000000);
  EXPECT_EQ(b.BarDate[300], 20080425);
}

// Errors are raised for a missing calendar, for 299 items (the message starts with the path and
// names the count), for a non-number, and for a folder in place of the file ("cannot read").
TEST(LoadCalendar, ShortMissingOrBadCalendarIsAnError) {
  FixtureDb db;
  BarSet b;
  b.PeriodKind = kDaily;
  EXPECT_THROW(LoadCalendar(db.dataRoot(), b), DataError);
  db.writeCalendar("date.day", std::vector<int32_t>(299, 80425));
  EXPECT_THAT([&] { LoadCalendar(db.dataRoot(), b); },
              ThrowsMessage<DataError>(AllOf(StartsWith(db.dataRoot() + "date.day: "), HasSubstr("299"))));
  db.writeFile("date.day", "80425\r\nabc\r\n");
  EXPECT_THROW(LoadCalendar(db.dataRoot(), b), DataError);
  std::filesystem::remove(db.dataDir() / "date.day");
  std::filesystem::create_directory(db.dataDir() / "date.day");
  EXPECT_THAT([&] { LoadCalendar(db.dataRoot(), b); }, ThrowsMessage<DataError>(HasSubstr("cannot read")));
}

// A 0x1A byte after the last item, before its line end, is accepted as end of file.
TEST(LoadCalendar, EndOfFileMarkAfterTheLastItem) {
  FixtureDb db;
  std::string text;
  for (int i = 1; i <= 300; ++i) text += "80425\r\n";
  text.insert(text.size() - 2, "\x1a");
  db.writeFile("date.mon", text);
  BarSet b;
  b.PeriodKind = kMonthly;
  LoadCalendar(db.dataRoot(), b);
  EXPECT_EQ(b.BarDate[300], 20080425);
}

// Load writes a weekly bar file for code and reads it back. CurrentCode is what tells LoadBars
// which file to open.
class LoadBarsTest : public ::testing::Test {
 protected:
  BarSet Load(float code, std::vector<Bar> bars) {
    db.writeBars(code, 'w', bars);
    BarSet b;
    b.CurrentCode = code;
    LoadBars(db.dataRoot(), b);
    return b;
  }
  FixtureDb db;
};

// Slots 40 to 287 hold bars, with gaps at 100 and 101 and zero volume at 150. Empty slots inside
// the history take slot 99's prices, so RawOpen[100] is 109 and RawClose[101] is 114, and get
// volume 1. Slots 290 and 295 hold some prices but no volume, and LastBar still stops at 287 with
// them kept as stored.
TEST_F(LoadBarsTest, LastBarFirstBarGapsAndVolumes) {
  std::vector<Bar> bars(300);
  for (int s = 40; s <= 287; ++s) bars[s - 1] = Bar{10.0f + s, 20.0f + s, 5.0f + s, 15.0f + s, 1000, 0};
  bars[100 - 1] = Bar{};                               // suspended week inside the history
  bars[101 - 1] = Bar{};
  bars[150 - 1].volume = 0;                            // zero volume inside the history
  bars[290 - 1] = Bar{0, 0, 0, 7, 0, 0};               // after LastBar: kept as stored
  bars[295 - 1] = Bar{0, 3, 0, 0, 0, 0};
  BarSet b = Load(1301, bars);
  EXPECT_EQ(b.LastBar, 287);
  EXPECT_EQ(b.FirstBar, 40);
  EXPECT_EQ(b.RawClose[39], 0);
  EXPECT_EQ(b.Volume[39], 1);  // empty slots before the first bar get volume 1 too
  EXPECT_EQ(b.RawOpen[100], 10.0f + 99);
  EXPECT_EQ(b.RawClose[101], 15.0f + 99);
  EXPECT_EQ(b.Volume[100], 1);
  EXPECT_EQ(b.Volume[150], 1);
  EXPECT_EQ(b.RawClose[290], 7);
  EXPECT_EQ(b.Volume[290], 0);
  EXPECT_EQ(b.RawHigh[295], 3);
  EXPECT_EQ(b.RawOpen[295], 0);
}

// Volumes round to one decimal with halves going up: 0.25, exact in binary, becomes 0.3 and
// 99999999.95 becomes 100000000.
TEST_F(LoadBarsTest, VolumeRoundedToOneDecimal) {
  const double stored[] = {1234.56, 1234.54, 0.25, 1234.0, 99999999.95};
  const double held[] = {1234.6, 1234.5, 0.3, 1234.0, 100000000.0};
  std::vector<Bar> bars;
  for (double v : stored) bars.push_back(Bar{1, 1, 1, 1, v, 0});
  BarSet b = Load(1301, bars);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(b.Volume[i + 1], held[i]) << stored[i];
}

// A two-record file gives LastBar 2 and an empty slot 3. For code 4321, which has no file,
// FirstBar becomes 301 (none found), LastBar keeps 2, slots are cleared, and no file is created.
TEST_F(LoadBarsTest, MissingOrShortFileReadsAsEmptyAndCreatesNothing) {
  BarSet b = Load(1301, {Flat(5), Flat(6)});  // a two-record file
  EXPECT_EQ(b.LastBar, 2);
  EXPECT_EQ(b.RawClose[3], 0);
  b.CurrentCode = 4321;
  LoadBars(db.dataRoot(), b);
  EXPECT_EQ(b.FirstBar, 301);
  EXPECT_EQ(b.LastBar, 2);  // no bar at all: LastBar keeps its previous value
  EXPECT_EQ(b.RawClose[1], 0);
  EXPECT_FALSE(std::filesystem::exists(BarFilePath(db.dataRoot(), 4321, kWeekly)));
}

// Bar i has open i, high i+1, low i-1 and close i+0.5. Only slots 96 to 99 are read, and the
// {}-zeroed arrays show 0 on both sides.
TEST(ReadMonthlySlice, ReadsOnlyTheAskedRecords) {
  FixtureDb db;
  std::vector<Bar> bars;
  for (int i = 1; i <= 300; ++i) bars.push_back(Bar{float(i), float(i) + 1, float(i) - 1, float(i) + 0.5f, 0, 50});
  db.writeBars(1301, 'm', bars);
  MonthArray o{}, h{}, l{}, c{};
  ReadMonthlySlice(db.dataRoot(), 1301, 96, 99, o, h, l, c);
  EXPECT_EQ(o[95], 0);
  EXPECT_EQ(o[96], 96);
  EXPECT_EQ(h[97], 98);
  EXPECT_EQ(l[98], 97);
  EXPECT_EQ(c[99], 99.5f);
  EXPECT_EQ(o[100], 0);
}

// SetUp writes a driver and reads the data root into state. Weekly then puts a week date in slot
// 60 and makes slot 60 the search bar.
class FindSearchMonthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.writeDriver();
    state.WorkDir = db.workDir();
    ReadDataRoot(state);
  }
  void Weekly(int32_t dateOfSlot60) {
    state.Bars.BarDate[60] = dateOfSlot60;
    state.SearchBar = 60;
  }
  FixtureDb db;
  SharedState state;
};

// FindSearchMonth takes the month slot whose month holds the week. A week before the first month
// gives 0, and weeks in or after the last month give 300. SearchMonth starts at -7 in each case to
// show it was overwritten.
TEST_F(FindSearchMonthTest, SlotOfTheMonthHoldingTheWeek) {
  std::vector<int32_t> months;
  for (int i = 0; i < 300; ++i) months.push_back(((83 + i / 12) % 100) * 10000 + (i % 12 + 1) * 100 + 1);
  // Months from 1983/01/01 on; slot 1 is 830101, slot 13 is 840101, slot 300 is 071201.
  db.writeCalendar("date.mon", months);
  struct Case { int32_t week; int16_t month; };
  const Case cases[] = {
      {19830107, 1}, {19830131, 1}, {19830201, 2}, {19821231, 0}, {20071228, 300}, {20080104, 300},
  };
  for (const Case& c : cases) {
    state.SearchMonth = -7;
    Weekly(c.week);
    FindSearchMonth(state);
    EXPECT_EQ(state.SearchMonth, c.month) << c.week;
  }
}

// Months 121 to 300 are zero, so a later week takes the last filled month, 120, not slot 300.
TEST_F(FindSearchMonthTest, WeekAfterTheLastFilledMonthTakesThatMonth) {
  std::vector<int32_t> months(300, 0);
  for (int i = 0; i < 120; ++i) months[i] = (98 + i / 12) % 100 * 10000 + (i % 12 + 1) * 100 + 1;
  db.writeCalendar("date.mon", months);  // 1998/01 .. 2007/12, then empty entries
  Weekly(20080110);
  FindSearchMonth(state);
  EXPECT_EQ(state.SearchMonth, 120);
}

// The first matching slot wins (100, not its copy at 200), and -1 means no slot holds the date.
TEST(FindDateSlot, FirstMatchOrMinusOne) {
  BarSet b;
  for (int i = 1; i <= 300; ++i) b.BarDate[i] = 20000000 + i;
  b.BarDate[200] = b.BarDate[100];
  EXPECT_EQ(FindDateSlot(b, 20000100), 100);
  EXPECT_EQ(FindDateSlot(b, 20000300), 300);
  EXPECT_EQ(FindDateSlot(b, 20080425), -1);
}

}  // namespace
}  // namespace quelbo
