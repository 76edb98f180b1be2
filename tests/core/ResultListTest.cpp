/*
 * Tests the result list built from a screening's result file, checking both the cells and the
 * shared state it leaves behind. Loading reads the header line (date and count) and the entry
 * lines into a grid: a header row, then eight cells per entry. The last four cells come from each
 * stock's weekly bars after the search week: the lowest low, the close minus that low, the low's
 * date and the weeks counted from the week after. Lows after a split are scaled back to the search
 * week's units. Loading also sets ResultDate and ResultBar, and computing a row loads that stock
 * into Bars. The fixture writes a driver and calendars before ReadDataRoot resolves the data
 * folder from the state.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include <map>
#include <string>
#include <vector>

#include "data/Cp932.h"
#include "data/DataStore.h"
#include "data/FileIo.h"
#include "data/SharedState.h"
#include "fixture/FixtureDb.h"
#include "results/ResultList.h"

namespace quelbo {
namespace {

namespace fs = std::filesystem;

using testing::Bar;
using testing::FixtureDb;

// Line 1 as a screening writes it: date in columns 1..14, then the count.
std::string ResultText(int32_t date, int count, const std::vector<std::string>& lines) {
  // For example, date 20080425 and count 2 give " 20080425      2 \r\n", with every entry line
  // ending in CRLF as well.
  std::string text = " " + std::to_string(date) + "     " + " " + std::to_string(count) + " \r\n";
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

class ResultListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.writeDriver();
    weeks = db.writeStandardCalendars();
    // WorkDir must be set before ReadDataRoot, which takes its folder from the state.
    state.WorkDir = db.workDir();
    ReadDataRoot(state);
  }

  // weeks holds one calendar date per slot starting at slot 1, so slot 200 is weeks[199].
  int32_t week(int slot) const { return weeks[static_cast<size_t>(slot - 1)]; }

  // Weekly bars at `price` in slots 1..lastBar, with the given lows.
  void writeStock(float code, int lastBar, const std::map<int, float>& lows = {}, float price = 1000) {
    // Every bar is flat at price; the map then lowers single slots. The bars are stored as weekly
    // ('w') data starting at slot 1.
    std::vector<Bar> bars(static_cast<size_t>(lastBar), testing::Flat(price));
    for (auto [slot, low] : lows) bars[static_cast<size_t>(slot - 1)].low = low;
    db.writeBarsAt(code, 'w', 1, bars);
  }

  // The default name is the file read for ShortSearch1, as the missing-file test shows.
  void writeResult(int32_t date, const std::vector<std::string>& lines, const char* file = "Velkors.csv") {
    db.writeFile(file, ResultText(date, static_cast<int>(lines.size()), lines));
  }

  // Row 0 is the header, so entry rows start at 1.
  std::vector<std::string> row(const ResultList& list, int r) const {
    std::vector<std::string> cells;
    for (int c = 0; c < ResultList::Cols; ++c) cells.push_back(list.cell(r, c));
    return cells;
  }

  FixtureDb db;
  std::vector<int32_t> weeks;
  SharedState state;
};

TEST_F(ResultListTest, CountZeroGivesTheHeaderAlone) {
  writeResult(week(200), {});
  state.Bars.CurrentCode = 4321;
  ResultList list;
  // A falsy result means no error. With a count of zero only the header row exists, yet ResultDate
  // and ResultBar are still set from the file's date.
  EXPECT_FALSE(FillResultList(state, ScreeningKind::ShortSearch1, list));
  ASSERT_EQ(list.rows(), 1);
  EXPECT_EQ(list.cell(0, 0), "No.");
  EXPECT_EQ(Cp932ToUtf8(list.cell(0, 2)), "－合格銘柄名－");
  EXPECT_EQ(Cp932ToUtf8(list.cell(0, 7)), "日柄(週)");
  EXPECT_EQ(state.ResultDate, week(200));
  EXPECT_EQ(state.ResultBar, 200);
  EXPECT_EQ(state.Bars.CurrentCode, 4321);  // nothing loaded
  EXPECT_EQ(Cp932ToUtf8(list.title()), "検索日：" + DateText8(week(200)) + "　合格銘柄数：0");
}

TEST_F(ResultListTest, TitleAndDateMasks) {
  EXPECT_EQ(Cp932ToUtf8(ResultTitle(20080425, 12)), "検索日：2008/04/25　合格銘柄数：12");
  EXPECT_EQ(DateText6(20080516), "08/05/16");
  EXPECT_EQ(DateText6(19991231), "99/12/31");
  EXPECT_EQ(DateText8(20000101), "2000/01/01");
}

// One stock per case, search week at slot 200, close in the file 500 unless the case says so.
TEST_F(ResultListTest, LowestLowOfTheFollowingWeeks) {
  struct Case {
    const char* what;
    std::map<int, float> lows;
    float price;
    const char* close;
    std::string lowest, profit;
    int lowSlot;
    std::string weeks;
  };
  // The search week's own low never counts: slot 200's low of 10 is ignored. The window runs from
  // slot 201 to slot 227, so a low at 228 is outside it. The weeks column is the low's slot minus
  // 201, and among equal lows the earliest wins. With no lower low, every week ties at 600, so the
  // low falls on slot 201 and the profit is 500 - 600 = -100.
  const std::vector<Case> cases = {
      {"low in the first week after", {{200, 10}, {201, 430}}, 1000, "500", "430", "70", 201, "0"},
      {"low 26 weeks after, later lower low past the window", {{227, 430}, {228, 5}}, 1000, "500", "430", "70", 227, "26"},
      {"equal lows: the earlier wins", {{210, 430}, {220, 430}}, 1000, "500", "430", "70", 210, "9"},
      {"only rose: negative profit", {}, 600, "500", "600", "-100", 201, "0"},
      {"fractions in single precision", {{205, 1000.25f}}, 1100, "1234.5", "1000.25", "234.25", 205, "4"},
  };
  std::vector<std::string> lines;
  for (size_t i = 0; i < cases.size(); ++i) {
    const float code = 1301 + static_cast<float>(i);
    writeStock(code, 300, cases[i].lows, cases[i].price);
    // Each entry line is number, code, quoted name, close; the close text is shown exactly as
    // written.
    lines.push_back(std::to_string(i + 1) + "," + std::to_string(1301 + i) + ",\"N\"," + cases[i].close);
  }
  writeResult(week(200), lines);
  ResultList list;
  ASSERT_FALSE(FillResultList(state, ScreeningKind::ShortSearch1, list));
  ASSERT_EQ(list.rows(), static_cast<int>(cases.size()) + 1);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const int r = static_cast<int>(i) + 1;
    SCOPED_TRACE(c.what);
    EXPECT_EQ(row(list, r),
              (std::vector<std::string>{std::to_string(r), std::to_string(1301 + i), "N", c.close, c.lowest,
                                        c.profit, DateText6(week(c.lowSlot)), c.weeks}));
  }
  // Rows compute in order, so the stock left in Bars is the last one, 1305.
  EXPECT_EQ(state.Bars.CurrentCode, 1301 + static_cast<float>(cases.size()) - 1);  // the last stock stays
}

// Search week 200, close 244 in the file. Lows after a split are in the new shares' units and
// must be read in the search week's units.
TEST_F(ResultListTest, LaterLowsAcrossSplitsInTheSearchWeeksUnits) {
  struct Split {
    int slot;
    int16_t ratio;
    float priceAfter;
  };
  struct Case {
    const char* what;
    std::vector<Split> splits;  // in slot order; from each slot on the stored prices are priceAfter
    std::map<int, float> lows;
    std::string lowest, profit;
    int lowSlot;
  };
  // The cases fit a factor of 1 + ratio/100: 900 gives 10 (a low of 22 reads as 220), 100 gives 2
  // and 10 gives 1.1. With two splits, 121 at 210 becomes 242, while 111 at 225 becomes 111 x 2 x
  // 1.1 = 244.2, so 210 wins. A split in the search week itself is not applied, and ratios -100
  // and -150 leave prices unscaled, so 244 - 50 gives 194.
  const std::vector<Case> cases = {
      {"no split", {}, {{205, 240}}, "240", "4", 205},
      {"1:10 split, low of 22 after it is 220", {{210, 900, 25}}, {{205, 240}, {215, 22}}, "220", "24", 215},
      {"tie across the split: the earlier week", {{210, 900, 25}}, {{205, 240}, {215, 24}}, "240", "4", 205},
      {"two splits, applied in week order", {{205, 100, 125}, {220, 10, 113.6f}}, {{210, 121}, {225, 111}},
       "242", "2", 210},
      {"two splits, low after both", {{205, 100, 125}, {220, 10, 113.6f}}, {{210, 123}, {225, 110}}, "242", "2", 225},
      {"split in the search week itself scales nothing", {{200, 900, 250}}, {{205, 240}}, "240", "4", 205},
      {"ratios -100 and -150 are skipped", {{205, -100, 250}, {206, -150, 250}}, {{210, 50}}, "50", "194", 210},
      // 88.1 x 1.1 is 96.909996 in single precision: shown to the digits a single carries.
      {"a mended low is shown to seven digits", {{210, 10, 100}}, {{215, 88.1f}}, "96.91", "147.09", 215},
  };
  std::vector<std::string> lines;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::vector<Bar> bars(300, testing::Flat(250));
    for (const Split& sp : c.splits) {
      // The ratio is stored on the split's own slot, and the stored prices from that slot on
      // change level.
      bars[static_cast<size_t>(sp.slot - 1)].split = sp.ratio;
      for (int k = sp.slot; k <= 300; ++k) {
        Bar& b = bars[static_cast<size_t>(k - 1)];
        b.open = b.high = b.low = b.close = sp.priceAfter;
      }
    }
    for (auto [slot, low] : c.lows) bars[static_cast<size_t>(slot - 1)].low = low;
    db.writeBarsAt(1301 + static_cast<float>(i), 'w', 1, bars);
    lines.push_back(std::to_string(i + 1) + "," + std::to_string(1301 + i) + ",\"N\",244");
  }
  writeResult(week(200), lines);
  ResultList list;
  ASSERT_FALSE(FillResultList(state, ScreeningKind::ShortSearch1, list));
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const int r = static_cast<int>(i) + 1;
    EXPECT_EQ(list.cell(r, ResultList::kLowest), c.lowest);
    EXPECT_EQ(list.cell(r, ResultList::kProfit), c.profit);
    EXPECT_EQ(list.cell(r, ResultList::kLowDate), DateText6(week(c.lowSlot)));
    EXPECT_EQ(list.cell(r, ResultList::kWeeks), std::to_string(c.lowSlot - 201));
  }
}

// InBaseUnits applies the splits in the slots after the first slot, up to and including the
// second. Each split goes through double and is rounded back to single once, in week order. Ratio
// -100 at slot 13 adds nothing, and (10, 13) applies only slot 12.
TEST(InBaseUnits, EachSplitRoundsToSingleOnceInWeekOrder) {
  SlotArray<int16_t> split{};
  split[10] = 100;
  split[12] = 10;
  split[13] = -100;
  const float price = 0.1f;
  const float afterFirst = static_cast<float>(static_cast<double>(price) * 2.0);
  const float expected = static_cast<float>(static_cast<double>(afterFirst) * 1.1);
  EXPECT_EQ(InBaseUnits(price, split, 9, 9), price);
  EXPECT_EQ(InBaseUnits(price, split, 9, 11), afterFirst);
  EXPECT_EQ(InBaseUnits(price, split, 9, 13), expected);
  EXPECT_EQ(InBaseUnits(price, split, 10, 13), static_cast<float>(static_cast<double>(price) * 1.1));
  // The BaseUnits walker built from slot 9 must give the same values as InBaseUnits called from
  // slot 9.
  BaseUnits walk(split, 9);
  EXPECT_EQ(walk(price, 10), afterFirst);
  EXPECT_EQ(walk(price, 13), expected);
}

TEST_F(ResultListTest, NameKeepsItsBytesIncludingTrailBytesAndCommas) {
  // ソ (83 5C) and 翼 (97 7C): trail bytes that are '\' and '|' in ASCII; a comma inside the quotes.
  const std::string name = "\x83\x5C\x97\x7C,A B  ";
  writeStock(1301, 300);
  // The name keeps its trail bytes, the comma inside the quotes and its trailing spaces byte for
  // byte.
  writeResult(week(200), {"1,1301,\"" + name + "\",250"});
  ResultList list;
  ASSERT_FALSE(FillResultList(state, ScreeningKind::ShortSearch1, list));
  EXPECT_EQ(list.cell(1, 1), "1301");
  EXPECT_EQ(list.cell(1, 2), name);
  EXPECT_EQ(list.cell(1, 3), "250");
  // The flat bars give a lowest low of 1000 for this stock.
  EXPECT_EQ(list.cell(1, 4), "1000");
}

TEST_F(ResultListTest, SearchWeekAtTheEdgesOfTheCalendar) {
  writeStock(1301, 300, {{300, 700}});
  struct Case {
    int32_t date;
    int16_t resultBar;
    std::vector<std::string> computed;
  };
  // Week 300 is the newest, so its window is empty and the computed cells stay blank. Week 299
  // sees only slot 300: a lowest low of 700, a profit of 1000 - 700 = 300 and 0 weeks. A date
  // outside the calendar gives ResultBar -1 and blank cells.
  const std::vector<Case> cases = {
      {week(300), 300, {"", "", "", ""}},                             // newest week: nothing after it
      {week(299), 299, {"700", "300", DateText6(week(300)), "0"}},    // week 300 alone
      {20010105, -1, {"", "", "", ""}},                               // left the calendar
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    writeResult(c.date, {"1,1301,\"N\",1000"});
    state.Bars.CurrentCode = 9999;
    ResultList list;
    ASSERT_FALSE(FillResultList(state, ScreeningKind::ShortSearch1, list));
    EXPECT_EQ(state.ResultBar, c.resultBar);
    EXPECT_EQ(state.ResultDate, c.date);
    // Cells are row-major: eight header cells and the first four of row 1 make 12, leaving row 1's
    // four computed cells.
    std::vector<std::string> computed(list.cells().begin() + 12, list.cells().end());
    EXPECT_EQ(computed, c.computed);
    EXPECT_EQ(list.cell(1, 3), "1000");
    // Only week 299 has a window, so only that case loads the stock and changes CurrentCode.
    if (c.resultBar != 299) {
      EXPECT_EQ(state.Bars.CurrentCode, 9999);  // no stock loaded
    }
  }
}

TEST_F(ResultListTest, WindowEndsAtEachStocksOwnLastBar) {
  // Delisted after slot 210: the empty records after it must not count as a low of 0.
  writeStock(1301, 210, {{205, 800}});
  // Its last bar is the search week: nothing after it.
  writeStock(1302, 200, {{199, 10}});
  // 1304 has no bar file at all and follows a stock with bars up to 300: the LastBar left by
  // that stock must not open a window of empty records for it.
  writeStock(1303, 300, {{201, 900}});
  writeResult(week(200), {"1,1301,\"A\",1000", "2,1302,\"B\",1000", "3,1303,\"C\",1000", "4,1304,\"D\",1000"});
  ResultList list;
  ASSERT_FALSE(FillResultList(state, ScreeningKind::ShortSearch1, list));
  // 1301's window stops at its last bar, 210, so the 800 at 205 is the lowest: a profit of 200 and
  // 4 weeks. 1302 ends in the search week and 1304 has no bars, so both stay blank.
  EXPECT_EQ(row(list, 1), (std::vector<std::string>{"1", "1301", "A", "1000", "800", "200", DateText6(week(205)), "4"}));
  EXPECT_EQ(row(list, 2), (std::vector<std::string>{"2", "1302", "B", "1000", "", "", "", ""}));
  EXPECT_EQ(row(list, 3), (std::vector<std::string>{"3", "1303", "C", "1000", "900", "100", DateText6(week(201)), "0"}));
  EXPECT_EQ(row(list, 4), (std::vector<std::string>{"4", "1304", "D", "1000", "", "", "", ""}));
}

TEST_F(ResultListTest, RowsComputeOneByOne) {
  writeStock(1301, 300, {{203, 900}});
  writeStock(1302, 300, {{204, 800}});
  writeResult(week(200), {"1,1301,\"A\",1000", "2,1302,\"B\",1000"});
  ResultList list;
  // Load fills only the cells taken from the file; computes() shows the four computed columns are
  // still pending. ComputeRow then fills one row and loads that row's stock.
  ASSERT_FALSE(list.Load(state, ScreeningKind::ShortSearch1));
  EXPECT_TRUE(list.computes());
  EXPECT_EQ(list.cell(2, 4), "");
  list.ComputeRow(state, 2);
  EXPECT_EQ(list.cell(1, 4), "");
  EXPECT_EQ(list.cell(2, 4), "800");
  EXPECT_EQ(state.Bars.CurrentCode, 1302);
  list.ComputeRow(state, 1);
  EXPECT_EQ(list.cell(1, 4), "900");
}

TEST_F(ResultListTest, ResultFileOfEachKind) {
  writeStock(1301, 300);
  // ShortSearch2 reads VelkorsK2.csv and HighZone reads Velkors2.csv. ResultBar is overwritten by
  // each load, so it ends at 150.
  writeResult(week(100), {"1,1301,\"K2\",5"}, "VelkorsK2.csv");
  writeResult(week(150), {"1,1301,\"Z\",6"}, "Velkors2.csv");
  ResultList two, three;
  ASSERT_FALSE(FillResultList(state, ScreeningKind::ShortSearch2, two));
  EXPECT_EQ(two.cell(1, 2), "K2");
  ASSERT_FALSE(FillResultList(state, ScreeningKind::HighZone, three));
  EXPECT_EQ(three.cell(1, 2), "Z");
  EXPECT_EQ(state.ResultBar, 150);  // the list loaded last decides
}

TEST_F(ResultListTest, MissingFileIsAnErrorNamingThePath) {
  ResultList list;
  // A missing file is reported with its full path under the data root. The list keeps only its
  // header row, the title stays empty and ResultBar is -1.
  auto error = FillResultList(state, ScreeningKind::ShortSearch1, list);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), ResultFileError::Kind::Missing);
  EXPECT_EQ(error->path(), db.dataRoot() + "Velkors.csv");
  EXPECT_NE(std::string(error->what()).find("Velkors.csv"), std::string::npos);
  EXPECT_EQ(list.rows(), 1);
  EXPECT_EQ(list.title(), "");
  EXPECT_EQ(state.ResultBar, -1);
}

TEST_F(ResultListTest, ShortFileKeepsTheRowsThatCouldBeRead) {
  writeStock(1301, 300, {{201, 900}});
  // The header promises 3 entries but only 2 follow. The error keeps the 2 entries read, and the
  // list still holds three rows with the rows read computed. count() and the title use the
  // header's count of 3.
  db.writeFile("Velkors.csv", ResultText(week(200), 3, {"1,1301,\"A\",1000", "2,1302,\"B\",1000"}));
  ResultList list;
  auto error = FillResultList(state, ScreeningKind::ShortSearch1, list);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), ResultFileError::Kind::Short);
  EXPECT_EQ(error->partial().entries.size(), 2u);
  ASSERT_EQ(list.rows(), 3);
  EXPECT_EQ(list.cell(1, 4), "900");  // the rows read are computed too
  EXPECT_EQ(list.cell(2, 2), "B");
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(Cp932ToUtf8(list.title()), "検索日：" + DateText8(week(200)) + "　合格銘柄数：3");
}

TEST_F(ResultListTest, BrokenLinesAreErrors) {
  // Each text is rejected as Malformed: an empty file, a header that cannot be read, an entry
  // without a close, a code that is not a number, codes out of range or zero, and a count above
  // what a screening writes.
  const std::vector<std::string> files = {
      "",
      "garbage\r\n",
      ResultText(week(200), 2, {"1,1301,\"A\",1000", "2,1302,\"B\""}),
      ResultText(week(200), 1, {"1,x,\"A\",1000"}),
      // Codes no stock has: beyond every integer type, five digits, zero.
      ResultText(week(200), 1, {"1,1e300,\"A\",1000"}),
      ResultText(week(200), 1, {"1,52060,\"A\",1000"}),
      ResultText(week(200), 1, {"1,0,\"A\",1000"}),
      // A count above what a screening writes.
      " 20080425  32768 \r\n",
  };
  for (const std::string& text : files) {
    SCOPED_TRACE(text);
    db.writeFile("Velkors.csv", text);
    ResultList list;
    auto error = list.Load(state, ScreeningKind::ShortSearch1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ResultFileError::Kind::Malformed);
  }
}

TEST_F(ResultListTest, FolderOrOtherFileInPlaceIsUnreadableNotEmpty) {
  // A directory in the file's place is Unreadable, and the message carries the system's text for
  // EISDIR.
  fs::create_directory(db.dataDir() / "Velkors.csv");
  ResultList list;
  auto error = list.Load(state, ScreeningKind::ShortSearch1);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), ResultFileError::Kind::Unreadable);
  EXPECT_NE(std::string(error->what()).find(SystemReason(EISDIR)), std::string::npos) << error->what();
  fs::remove(db.dataDir() / "Velkors.csv");
  // A FIFO must also fail as Unreadable without blocking on an open with no writer.
  ASSERT_EQ(::mkfifo((db.dataDir() / "Velkors.csv").c_str(), 0600), 0);
  error = list.Load(state, ScreeningKind::ShortSearch1);  // returns at once
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), ResultFileError::Kind::Unreadable);
}

TEST(ReadResultFile, LinesPastTheCountAndLfOnlyLineEnds) {
  FixtureDb db;
  // The header counts one entry, so the second line is ignored; LF-only line ends are accepted.
  db.writeFile("r.csv", " 20080425       1 \n1,1301,\"A\",250\n2,1302,\"B\",260\n");
  ResultFileData data = ReadResultFile(db.dataRoot() + "r.csv");
  EXPECT_EQ(data.date, 20080425);
  EXPECT_EQ(data.count, 1);
  ASSERT_EQ(data.entries.size(), 1u);
  EXPECT_EQ(data.entries[0].close, 250.0f);
}

}  // namespace
}  // namespace quelbo

namespace quelbo {
namespace {

TEST_F(ResultListTest, ProfitIsShownToTheDigitsASingleCarries) {
  // 1962.3 - 1043 is 919.30005 in single precision; the close and the low keep their file texts.
  writeStock(1301, 250, {{205, 1043}}, 2000);
  writeResult(week(200), {"1,1301,\"A\",1962.3"});
  ResultList list;
  ASSERT_FALSE(FillResultList(state, ScreeningKind::ShortSearch1, list));
  EXPECT_EQ(list.cell(1, ResultList::kClose), "1962.3");
  EXPECT_EQ(list.cell(1, ResultList::kLowest), "1043");
  // The profit goes through SevenDigitText, which rounds 919.30005 to "919.3".
  EXPECT_EQ(list.cell(1, ResultList::kProfit), "919.3");
}

}  // namespace
}  // namespace quelbo
