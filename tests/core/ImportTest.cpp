#include "import/Import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/BarSet.h"
#include "data/Cp932.h"
#include "data/DataStore.h"
#include "data/MarginMarks.h"
#include "data/SplitAdjust.h"
#include "data/FileIo.h"
#include "demo/DemoDatabase.h"
#include "fixture/FileLimit.h"
#include "fixture/Files.h"
#include "import/PriceStore.h"
#include "import/SafeReplace.h"

namespace {

namespace fs = std::filesystem;
using namespace quelbo;
using namespace quelbo::import;

const fs::path kData = QUELBO_TEST_DATA "/import";

using quelbo::testing::Slurp;
using quelbo::testing::Write;

// Every file below `dir` with its bytes, but the writer's mark: new with every database.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files = quelbo::testing::Snapshot(dir);
  std::erase_if(files, [](const auto& f) { return fs::path(f.first).filename() == kMarkFileName; });
  return files;
}

// Weekdays from `from` on, `count` of them, yyyymmdd.
std::vector<int32_t> Weekdays(int32_t from, int count) {
  using namespace std::chrono;
  sys_days d{year_month_day{year{from / 10000}, month{static_cast<unsigned>(from / 100 % 100)},
                            day{static_cast<unsigned>(from % 100)}}};
  std::vector<int32_t> out;
  while (static_cast<int>(out.size()) < count) {
    const weekday w{d};
    if (w != Saturday && w != Sunday) {
      const year_month_day ymd{d};
      out.push_back(static_cast<int>(ymd.year()) * 10000 + static_cast<int>(static_cast<unsigned>(ymd.month())) * 100 +
                    static_cast<int>(static_cast<unsigned>(ymd.day())));
    }
    d += days{1};
  }
  return out;
}

std::string Iso(int32_t d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d / 10000, d / 100 % 100, d % 100);
  return buf;
}

// One stock's file: flat prices `price(day index)`, days where it returns 0 left out.
template <class PriceOf>
std::string StockCsv(const std::vector<int32_t>& days, PriceOf price) {
  std::string text = "Date,Open,High,Low,Close,Volume\n";
  for (size_t i = 0; i < days.size(); ++i) {
    const double p = price(static_cast<int>(i));
    if (p == 0) continue;
    const std::string v = std::to_string(static_cast<long>(p));
    text += Iso(days[i]) + "," + v + "," + v + "," + v + "," + v + ",1000\n";
  }
  return text;
}

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "quelbo-import-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    work = root / "work";
    csv = root / "csv";
    fs::create_directories(csv);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  ImportSummary Run(std::vector<fs::path> inputs, ImportOptions o = {}) {
    o.workDir = work;
    o.inputs = std::move(inputs);
    o.today = 20241231;
    return RunImport(o);
  }
  fs::path data() const { return work / "data"; }
  std::string dataRoot() const { return data().string() + "/"; }

  BarSet Load(int code, int16_t period) const {
    BarSet b;
    b.PeriodKind = period;
    b.CurrentCode = static_cast<float>(code);
    LoadCalendar(dataRoot(), b);
    LoadBars(dataRoot(), b);
    return b;
  }

  fs::path root, work, csv;
};

TEST_F(ImportTest, SampleFolderOfEverySourceShape) {
  ImportOptions o;
  o.names = kData / "names-cp932.csv";
  o.splits = kData / "splits.csv";
  o.index = kData / "nikkei.csv";
  const ImportSummary s = Run({kData}, o);
  // The three files the options name are read once, in their roles; the folder gives the rest.
  EXPECT_EQ(s.files, 10);
  EXPECT_EQ(s.refusedFiles.size(), 1u);
  EXPECT_NE(s.refusedFiles[0].find("unmappable.csv"), std::string::npos);
  EXPECT_EQ(s.refused.size(), 7u);
  EXPECT_EQ(s.skippedCodes.count("130A0"), 1u);
  EXPECT_EQ(s.skippedCodes.count("130A"), 1u);
  EXPECT_FALSE(s.builtIndex);
  EXPECT_EQ(Slurp(work / "driver"), dataRoot() + "\r\n");

  const std::string text = SummaryText(s);
  EXPECT_NE(text.find("refused.csv:2: 高値が安値より低い"), std::string::npos) << text;
  EXPECT_NE(text.find("130A0"), std::string::npos) << text;
  EXPECT_TRUE(s.daysOutsideCalendar.empty());

  // A day the index average does not have is said, not silently left out.
  Write(csv / "late.csv", "Date,Code,Open,High,Low,Close,Volume\n2024-01-11,7203,1290,1290,1290,1290,10\n");
  const ImportSummary late = Run({csv / "late.csv"});
  EXPECT_EQ(late.daysOutsideCalendar, std::vector<int32_t>{20240111});
  EXPECT_NE(SummaryText(late).find("2024-01-11"), std::string::npos);
  EXPECT_EQ(Load(7203, kDaily).BarDate[300], 20240110);

  // The calendar is the index file's: 2024-01-04, 05, 09, 10, the newest in slot 300.
  BarSet d = Load(1004, kDaily);
  EXPECT_EQ(d.BarDate[300], 20240110);
  EXPECT_EQ(d.BarDate[297], 20240104);
  EXPECT_EQ(d.RawDate[296], 0);
  EXPECT_EQ(d.RawClose[300], 33900);

  std::string name;
  EXPECT_TRUE(LookupStockName(dataRoot(), 7203, name));
  EXPECT_EQ(Cp932ToUtf8(name), "トヨタ自動車株式");  // 16 bytes, on a character boundary
  EXPECT_TRUE(LookupStockName(dataRoot(), 4755, name));  // no name given: the code stands in
  EXPECT_EQ(Cp932ToUtf8(name), "4755");
  const std::string codes = Slurp(data() / "KARAURI.TBL");
  EXPECT_EQ(codes.rfind("1004\r\n1321\r\n2914\r\n", 0), 0u) << codes;
  EXPECT_NE(codes.find("4011\r\n"), std::string::npos);
  EXPECT_EQ(codes.find("4004\r\n"), std::string::npos);  // its only row was refused

  // 7203's factor 0.5 on 2024-01-09, 8306's 1:2 on 2024-01-10 from the splits file.
  d = Load(7203, kDaily);
  EXPECT_EQ(d.SplitRatio[299], 100);
  d = Load(8306, kDaily);
  EXPECT_EQ(d.SplitRatio[300], 100);
  EXPECT_EQ(d.RawOpen[299], 1300);  // the day without trades is gap-filled on load
}

TEST_F(ImportTest, SplitsInsideABarConvertItsEarlierDaysAndMarkTheBar) {
  const std::vector<int32_t> days = Weekdays(20240101, 60);  // 2024-01-01 is a Monday
  // 1:2 on day 17 (a Wednesday), 10:1 on day 32 (a Thursday).
  Write(csv / "2001.csv", StockCsv(days, [](int i) { return i < 17 ? 800.0 : 400.0; }));
  Write(csv / "2002.csv", StockCsv(days, [](int i) { return i < 32 ? 100.0 : 1000.0; }));
  Write(csv / "splits.csv", "Code,Date,Ratio\n2002," + Iso(days[32]) + ",10:1\n");
  Write(csv / "factors.csv", "Date,Code,Open,High,Low,Close,Volume,AdjustmentFactor\n" + Iso(days[17]) +
                                 ",20010,400,400,400,400,1000,0.5\n");
  ImportOptions o;
  o.splits = csv / "splits.csv";
  Run({csv}, o);

  for (const auto& [code, percent, splitWeek] : {std::tuple{2001, 100, 3}, std::tuple{2002, -90, 6}}) {
    SCOPED_TRACE(code);
    BarSet w = Load(code, kWeekly);
    const int lead = 300 - 12;  // 12 weeks of data
    EXPECT_EQ(w.FirstBar, lead + 1);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(w.SplitRatio[lead + 1 + k], k == splitWeek ? percent : 0) << k;
    // The split week holds its earlier days in the new shares: one price all week.
    const float after = code == 2001 ? 400 : 1000;
    EXPECT_EQ(w.RawOpen[lead + 1 + splitWeek], after);
    EXPECT_EQ(w.RawLow[lead + 1 + splitWeek], after);
    EXPECT_EQ(w.Volume[lead + 1 + splitWeek], code == 2001 ? 2 * 2000 + 3 * 1000 : 2 * 100 + 3 * 1000);
    AdjustSplits(w);
    for (int i = lead + 1; i <= 300; ++i) EXPECT_EQ(w.Close[i], after) << i;
  }
}

TEST_F(ImportTest, ASplitInsideAWeekAndAMonthConvertsTheEarlierDaysByItsFactorAlone) {
  // 1:2 from Wednesday 2024-05-15: the week and the month hold days before and after it. The
  // earlier days' prices are off any tick the halves could land on.
  std::string text = "Date,Open,High,Low,Close,Volume\n";
  for (int32_t d : Weekdays(20240401, 45))
    text += Iso(d) + (d < 20240515 ? ",3501,3513,3487,3507,1001\n" : ",1750,1752,1746,1751,3000\n");
  Write(csv / "2001.csv", text);
  Write(csv / "splits.csv", "Code,Date,Ratio\n2001,2024-05-15,1:2\n");
  ImportOptions o;
  o.splits = csv / "splits.csv";
  Run({csv}, o);

  for (const auto& [period, date] : {std::pair{kWeekly, 20240517}, std::pair{kMonthly, 20240501}}) {
    SCOPED_TRACE(period);
    const BarSet b = Load(2001, period);
    int s = 1;
    while (s < 300 && b.BarDate[s] != date) ++s;
    ASSERT_EQ(b.BarDate[s], date);
    EXPECT_EQ(b.SplitRatio[s], 100);
    EXPECT_EQ(b.RawOpen[s], 1750.5f);
    EXPECT_EQ(b.RawHigh[s], 1756.5f);
    EXPECT_EQ(b.RawLow[s], 1743.5f);
    EXPECT_EQ(b.RawClose[s], 1751);
    const int before = period == kWeekly ? 2 : 10, after = period == kWeekly ? 3 : 13;
    EXPECT_EQ(b.Volume[s], before * 2002 + after * 3000);
  }
}

TEST_F(ImportTest, SuspensionLateListingAndDelistingLeaveEmptyRecords) {
  const std::vector<int32_t> days = Weekdays(20240101, 40);
  Write(csv / "3001.csv", StockCsv(days, [](int i) { return 500.0 + i; }));
  Write(csv / "3002.csv", StockCsv(days, [](int i) { return i >= 25 ? 700.0 : 0; }));   // listed late
  Write(csv / "3003.csv", StockCsv(days, [](int i) { return i <= 30 ? 900.0 : 0; }));   // delisted
  Write(csv / "3004.csv", StockCsv(days, [](int i) { return i >= 10 && i < 15 ? 0 : 300.0 + i; }));  // a week off
  Run({csv});
  const int lead = 300 - 40;
  BarSet b = Load(3002, kDaily);
  EXPECT_EQ(b.FirstBar, lead + 26);
  EXPECT_EQ(b.RawOpen[lead + 25], 0);
  b = Load(3003, kDaily);
  EXPECT_EQ(b.LastBar, lead + 31);
  b = Load(3004, kDaily);
  for (int i = 10; i < 15; ++i) EXPECT_EQ(b.RawClose[lead + 1 + i], 309) << i;  // gap-filled
  EXPECT_EQ(b.Volume[lead + 11], 1);  // not copied; an empty volume loads as 1
  BarSet w = Load(3004, kWeekly);
  EXPECT_EQ(w.RawOpen[300 - 8 + 3], 305);  // the empty week takes the week before
  EXPECT_EQ(w.RawClose[300 - 8 + 3], 309);
}

TEST_F(ImportTest, ImportingTheSameFilesAgainChangesNothing) {
  ImportOptions o;
  o.names = kData / "names-cp932.csv";
  o.splits = kData / "splits.csv";
  Run({kData / "long.csv", kData / "6758.T.csv"}, o);
  const auto before = Snapshot(data());
  PriceStore store((work / kStoreFileName).string());
  const auto history = store.History(7203);
  Run({kData / "long.csv", kData / "6758.T.csv"}, o);
  EXPECT_EQ(Snapshot(data()), before);
  const auto again = store.History(7203);
  ASSERT_EQ(again.size(), history.size());
  for (size_t i = 0; i < history.size(); ++i) EXPECT_EQ(again[i].close, history[i].close);

  // A row for a stored day replaces it.
  Write(csv / "fix.csv", "Date,Code,Open,High,Low,Close,Volume\n2024-01-10,7203,1281,1301,1271,1291,1700000\n");
  Run({csv / "fix.csv"});
  EXPECT_EQ(store.History(7203).back().close, 1291);
  EXPECT_EQ(store.History(7203).size(), history.size());
}

TEST_F(ImportTest, UpdatesThatStartANewWeekOrMonthShiftTheCalendars) {
  const std::vector<int32_t> days = Weekdays(20240101, 20);  // up to Friday 2024-01-26
  Write(csv / "4001.csv", StockCsv(days, [](int) { return 100.0; }));
  Run({csv / "4001.csv"});
  EXPECT_EQ(Load(4001, kWeekly).BarDate[300], 20240126);

  Write(csv / "monday.csv", "Date,Code,Open,High,Low,Close,Volume\n2024-01-29,4001,101,101,101,101,10\n");
  Run({csv / "monday.csv"});
  BarSet w = Load(4001, kWeekly);
  EXPECT_EQ(w.BarDate[300], 20240129);
  EXPECT_EQ(w.BarDate[299], 20240126);
  EXPECT_EQ(w.RawClose[300], 101);
  EXPECT_EQ(Load(4001, kMonthly).BarDate[300], 20240101);

  Write(csv / "february.csv", "Date,Code,Open,High,Low,Close,Volume\n2024-02-01,4001,102,102,102,102,10\n");
  Run({csv / "february.csv"});
  BarSet m = Load(4001, kMonthly);
  EXPECT_EQ(m.BarDate[300], 20240201);
  EXPECT_EQ(m.BarDate[299], 20240101);
  EXPECT_EQ(Load(4001, kWeekly).BarDate[300], 20240201);  // the same week, dated by its last day
  EXPECT_EQ(Load(4001, kWeekly).BarDate[299], 20240126);
}

TEST_F(ImportTest, FilesTheImportDoesNotOwnAreCarriedOver) {
  Run({kData / "long.csv"});
  Write(data() / "Velkors.csv", "result 1\r\n");
  Write(data() / "Velkors2.csv", "result 3\r\n");
  Write(data() / "mine" / "notes.txt", "keep");
  Write(data() / "d" / "9" / "d9001", std::string(26 * 300, '\0'));  // a code no longer stored
  Run({kData / "long.csv"});
  EXPECT_EQ(Slurp(data() / "Velkors.csv"), "result 1\r\n");
  EXPECT_EQ(Slurp(data() / "Velkors2.csv"), "result 3\r\n");
  EXPECT_EQ(Slurp(data() / "mine" / "notes.txt"), "keep");
  EXPECT_FALSE(fs::exists(data() / "d" / "9" / "d9001"));

  // The previous database beside it is written over next time; what the new one lacks goes.
  const fs::path previous = PartialFolder(data());
  ASSERT_TRUE(fs::exists(previous / "d" / "7" / "d7203"));
  Write(previous / "d" / "9" / "d9002", std::string(26 * 300, '\0'));
  Write(previous / "stale.txt", "gone");
  fs::remove(data() / "Velkors2.csv");
  Run({kData / "long.csv"});
  EXPECT_EQ(Slurp(data() / "Velkors.csv"), "result 1\r\n");
  EXPECT_EQ(Slurp(data() / "mine" / "notes.txt"), "keep");
  for (const char* gone : {"d/9/d9002", "stale.txt", "Velkors2.csv"}) EXPECT_FALSE(fs::exists(data() / gone)) << gone;
}

TEST_F(ImportTest, AnImportKilledBeforeTheExchangeLeavesTheOldDatabaseWhole) {
  Run({kData / "long.csv"});
  const auto before = Snapshot(data());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ImportOptions o;
    o.beforeExchange = [] { _exit(9); };
    Run({kData / "6758.T.csv"}, o);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9);
  EXPECT_TRUE(fs::exists(PartialFolder(data())));
  EXPECT_EQ(Snapshot(data()), before);

  // The rows are kept with the exchange or not at all: the store is as it was, and the next run
  // takes the half-written folder as its own.
  EXPECT_TRUE(PriceStore((work / kStoreFileName).string()).History(6758).empty());
  Run({kData / "long.csv"});
  EXPECT_FALSE(fs::exists(data() / "d" / "6" / "d6758"));
}

TEST_F(ImportTest, AWriteErrorInTheDatabaseKeepsTheOldDatabaseAndTheStore) {
  Run({kData / "long.csv"});
  const auto before = Snapshot(data());
  const std::string store = Slurp(work / kStoreFileName);
  // The limit comes once the rows are read, so that only the database write meets it.
  const int code = quelbo::testing::InChildWithFileLimit(RLIM_INFINITY, [&] {
    ImportOptions o;
    o.progress = [](double, const std::string& stage) {
      if (stage.find("データベース") != std::string::npos) quelbo::testing::LimitFileSize(1000);
    };
    try {
      Run({kData / "6758.T.csv"}, o);
    } catch (const ImportError& e) {
      const std::string what = e.what();
      const bool said = what.find("データベースを書き込めません") != std::string::npos &&
                        what.find("そのまま") != std::string::npos &&
                        what.find(SystemReason(EFBIG)) != std::string::npos;
      if (!said) std::fprintf(stderr, "%s\n", e.what());
      return said ? 0 : 2;
    }
    return 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Snapshot(data()), before);
  EXPECT_EQ(Slurp(work / kStoreFileName), store);
  EXPECT_FALSE(fs::exists(work / (std::string(kStoreFileName) + "-wal")) &&
               fs::file_size(work / (std::string(kStoreFileName) + "-wal")) > 0);

  // Nothing of the failed import was kept: the next one starts from the old store.
  Run({kData / "long.csv"});
  EXPECT_FALSE(fs::exists(data() / "d" / "6" / "d6758"));
}

TEST_F(ImportTest, WithoutAnIndexFileTheAverageIsChainedOverTheStocks) {
  Write(csv / "long.csv",
        "Date,Code,Open,High,Low,Close,Volume,AdjustmentFactor\n"
        "2024-01-04,5001,100,100,100,100,10,1\n2024-01-04,5002,200,200,200,200,30,1\n"
        "2024-01-05,5001,110,110,110,110,10,1\n2024-01-05,5002,180,180,180,180,30,1\n"
        // 5002 splits 1:2: 99 new shares are 198 old ones, up 10 % like 5001.
        "2024-01-09,5001,121,121,121,121,10,1\n2024-01-09,5002,99,99,99,99,30,0.5\n"
        // 5003 lists: no day before, so it does not move the average yet.
        "2024-01-10,5001,121,121,121,121,10,1\n2024-01-10,5002,99,99,99,99,30,1\n2024-01-10,5003,50,50,50,50,5,1\n");
  const ImportSummary s = Run({csv / "long.csv"});
  EXPECT_TRUE(s.builtIndex);
  EXPECT_NE(SummaryText(s).find("1004"), std::string::npos);
  BarSet d = Load(1004, kDaily);
  EXPECT_FLOAT_EQ(d.RawClose[297], 150);
  EXPECT_FLOAT_EQ(d.RawClose[298], 150);
  EXPECT_FLOAT_EQ(d.RawClose[299], 165);
  EXPECT_FLOAT_EQ(d.RawClose[300], 165);
  EXPECT_EQ(d.Volume[300], 45);
  std::string name;
  EXPECT_TRUE(LookupStockName(dataRoot(), 1004, name));
  EXPECT_EQ(Cp932ToUtf8(name), "全銘柄平均株価");
}

TEST_F(ImportTest, AListNamesTheCodesOfTheCodeList) {
  Write(csv / "list.txt", "8306\r\n7203\r\n130A\r\n");
  ImportOptions o;
  o.list = csv / "list.txt";
  Run({kData / "long.csv"}, o);
  EXPECT_EQ(Slurp(data() / "KARAURI.TBL"), "8306\r\n7203\r\n");
}

// Nothing imported changes nothing: no store, no "data.partial", no database rewritten; and a store
// that cannot be opened stops the import with the database as it was.
TEST_F(ImportTest, NothingToImportOrAnUnwritableStoreIsAnError) {
  fs::create_directories(csv / "empty");
  EXPECT_THROW(Run({csv / "empty"}), ImportError);
  EXPECT_FALSE(fs::exists(work / "driver"));
  // A lone file whose columns cannot be mapped: its own message, nothing made.
  try {
    Run({kData / "unmappable.csv"});
    ADD_FAILURE() << "no error";
  } catch (const ImportError& e) {
    EXPECT_EQ(std::string(e.what()).rfind((kData / "unmappable.csv").string() + ": 日付/Date, 始値/Open", 0), 0u) << e.what();
  }
  Write(csv / "bad-rows.csv", "Date,Code,Open,High,Low,Close\n2024-01-04,7203,1,2,3,4\n");
  try {
    Run({csv / "bad-rows.csv"});
    ADD_FAILURE() << "no error";
  } catch (const ImportError& e) {
    EXPECT_NE(std::string(e.what()).find("bad-rows.csv:2: 高値が安値より低い"), std::string::npos) << e.what();
  }
  for (const char* made : {"driver", "prices.sqlite", "data", "data.partial"})
    EXPECT_FALSE(fs::exists(work / made)) << made;

  Run({kData / "long.csv"});
  const auto database = Snapshot(data());
  const std::string store = Slurp(work / kStoreFileName);
  EXPECT_THROW(Run({kData / "unmappable.csv"}), ImportError);
  EXPECT_THROW(Run({csv / "bad-rows.csv"}), ImportError);
  EXPECT_EQ(Snapshot(data()), database);
  EXPECT_EQ(Slurp(work / kStoreFileName), store);

  // The store replaced by a folder, then by garbage: refused by name, the database untouched.
  const fs::path kept = root / "kept.sqlite";
  fs::rename(work / kStoreFileName, kept);
  fs::create_directories(work / kStoreFileName / "inside");
  const std::string garbage(5000, 'x');
  for (int round = 0; round < 2; ++round) {
    try {
      Run({kData / "long.csv"});
      ADD_FAILURE() << "no error, round " << round;
    } catch (const ImportError& e) {
      EXPECT_NE(std::string(e.what()).find("履歴"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Snapshot(data()), database) << round;
    fs::remove_all(work / kStoreFileName);
    Write(work / kStoreFileName, garbage);
  }
  EXPECT_EQ(Slurp(work / kStoreFileName), garbage);
}

TEST_F(ImportTest, RowsOfOneCodeAndDayReadTwiceAreReportedAndTheLastIsStored) {
  Write(csv / "a.csv", "Date,Code,Open,High,Low,Close,Volume\n"
                       "2024-01-04,7203,10,10,10,10,100\n"
                       "2024-01-05,7203,11,11,11,11,100\n"
                       "2024-01-04,7203,12,12,12,12,100\n");
  Write(csv / "7203.T.csv", "Date,Open,High,Low,Close,Volume\n\n2024-01-04,13,13,13,13,100\n");
  const ImportSummary s = Run({csv / "a.csv", csv / "7203.T.csv"});
  EXPECT_EQ(s.rowsStored, 2);
  EXPECT_EQ(s.duplicateRows, 2);
  ASSERT_EQ(s.duplicates.size(), 1u);
  EXPECT_EQ(s.duplicates[0].code, 7203);
  EXPECT_EQ(s.duplicates[0].date, 20240104);
  const std::vector<std::pair<std::string, long>> rows = {
      {(csv / "a.csv").string(), 2}, {(csv / "a.csv").string(), 4}, {(csv / "7203.T.csv").string(), 3}};
  EXPECT_EQ(s.duplicates[0].rows, rows);
  const std::string text = SummaryText(s);
  EXPECT_NE(text.find("同じ銘柄と日付の行: 2行 (それぞれ最後に読んだ行を登録しました)"), std::string::npos) << text;
  EXPECT_NE(text.find("7203 2024-01-04: " + rows[0].first + ":2 " + rows[1].first + ":4 " + rows[2].first + ":3"),
            std::string::npos)
      << text;
  PriceStore store((work / kStoreFileName).string());
  EXPECT_EQ(store.History(7203).front().close, 13);

  // Many copies: the first few and the last one stored are named, the rest counted.
  std::string copies = "Date,Code,Open,High,Low,Close\n";
  for (int i = 0; i < 12; ++i) copies += "2024-01-09,8306,1,1,1,1\n";
  Write(csv / "copies.csv", copies);
  const ImportSummary many = Run({csv / "copies.csv"});
  ASSERT_EQ(many.duplicates.size(), 1u);
  EXPECT_EQ(many.duplicates[0].times, 12);
  ASSERT_EQ(many.duplicates[0].rows.size(), 5u);
  EXPECT_EQ(many.duplicates[0].rows.back().second, 13);
  const std::string c = (csv / "copies.csv").string();
  EXPECT_NE(SummaryText(many).find(c + ":5 ... " + c + ":13 (12行)\n"), std::string::npos) << SummaryText(many);
}

// Inputs that are not files are refused by name at once; a FIFO in the database folder is left
// out of the new one and named, instead of failing every import.
TEST_F(ImportTest, InputsThatAreNotFilesAreRefusedAndAFifoInTheDatabaseIsLeftOut) {
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  for (const fs::path& notAFile : {root / "fifo", fs::path("/dev/zero"), root}) {
    for (int role = 0; role < 2; ++role) {
      ImportOptions o;
      (role == 0 ? o.list : o.names) = notAFile;
      try {
        Run({kData / "long.csv"}, o);
        ADD_FAILURE() << notAFile;
      } catch (const ImportError& e) {
        EXPECT_EQ(std::string(e.what()).find(notAFile.string() + ": "), 0u) << e.what();
      }
    }
  }
  EXPECT_FALSE(fs::exists(work / kStoreFileName));

  Run({kData / "long.csv"});
  ASSERT_EQ(::mkfifo((data() / "pipe").c_str(), 0600), 0);
  Write(data() / "notes.txt", "keep");
  const ImportSummary s = Run({kData / "long.csv"});
  ASSERT_EQ(s.notes.size(), 1u);
  EXPECT_NE(s.notes[0].find("pipe"), std::string::npos) << s.notes[0];
  EXPECT_NE(SummaryText(s).find("pipe"), std::string::npos) << SummaryText(s);
  EXPECT_EQ(Slurp(data() / "notes.txt"), "keep");
  EXPECT_FALSE(fs::exists(fs::symlink_status(data() / "pipe")));
}

}  // namespace

namespace {

// The demo's prices as CSV, the last `days` days of every file moved into one long file a day, and
// the index average's into an index file a day ("dayK.csv", "indexK.csv").
std::vector<fs::path> SplitOffLastDays(const fs::path& csvDir, const fs::path& updates, int days) {
  std::vector<std::string> day(static_cast<size_t>(days), "Date,Code,Open,High,Low,Close,Volume,AdjustmentFactor\n");
  std::vector<std::string> index(static_cast<size_t>(days), "Date,Open,High,Low,Close,Volume\n");
  for (const fs::path& f : CsvFilesIn(csvDir)) {
    const std::string code = f.stem().string();
    if (code == "names" || code == "splits") continue;
    std::string text = Slurp(f);
    std::vector<std::string> tail;
    for (int k = 0; k < days; ++k) {
      const size_t last = text.rfind('\n', text.size() - 2) + 1;
      tail.insert(tail.begin(), text.substr(last));
      text.resize(last);
    }
    Write(f, text);
    for (int k = 0; k < days; ++k) {
      std::string row = tail[static_cast<size_t>(k)];
      if (code == "1004") {
        index[static_cast<size_t>(k)] += row;
        continue;
      }
      row.erase(row.find_last_not_of("\r\n") + 1);
      // The middle day splits one stock 1:2.
      const std::string factor = k == 1 && day[1].find(",0.5\n") == std::string::npos ? "0.5" : "1";
      day[static_cast<size_t>(k)] += row.substr(0, 11) + code + row.substr(10) + "," + factor + "\n";
    }
  }
  std::vector<fs::path> files;
  for (int k = 0; k < days; ++k) {
    files.push_back(updates / ("day" + std::to_string(k) + ".csv"));
    Write(files.back(), day[static_cast<size_t>(k)]);
    Write(updates / ("index" + std::to_string(k) + ".csv"), index[static_cast<size_t>(k)]);
  }
  return files;
}

}  // namespace

TEST_F(ImportTest, DailyUpdatesReuseTheOldBarsAndWriteWhatAFullWriteWrites) {
  // The last three days: Friday 2015-02-27, then Monday 2015-03-02 (a new week and month), Tuesday.
  demo::WriteDemoDatabase(root / "demo", demo::DemoOptions{40, 7, 20150303}, {}, csv);
  fs::copy_file(csv / "1004.csv", root / "1004-whole.csv");
  const std::vector<fs::path> updates = SplitOffLastDays(csv, root / "updates", 3);
  ImportOptions history;
  history.names = csv / "names.csv";
  history.splits = csv / "splits.csv";
  history.index = csv / "1004.csv";
  EXPECT_FALSE(Run({csv}, history).reusedBars);
  for (size_t k = 0; k < updates.size(); ++k) {
    ImportOptions withIndex;
    withIndex.index = root / "updates" / ("index" + std::to_string(k) + ".csv");
    const ImportSummary s = Run({updates[k]}, withIndex);
    EXPECT_TRUE(s.reusedBars) << updates[k];
    EXPECT_EQ(s.rowsStored, 41);
  }
  EXPECT_EQ(Load(1004, kDaily).BarDate[300], 20150303);

  // The reference: everything at once into a new folder.
  const fs::path updated = work;
  work = root / "reference";
  std::vector<fs::path> all = {csv};
  all.insert(all.end(), updates.begin(), updates.end());
  history.index = root / "1004-whole.csv";
  EXPECT_FALSE(Run(all, history).reusedBars);
  const auto reference = Snapshot(work / "data"), got = Snapshot(updated / "data");
  ASSERT_EQ(got.size(), reference.size());
  for (const auto& [name, bytes] : reference) EXPECT_TRUE(got.at(name) == bytes) << name;

  // A database the store did not write (here: rebuilt by the demo) is replaced only when the user
  // says so, and then written in full.
  fs::remove_all(updated / "data");
  fs::rename(root / "demo" / "data", updated / "data");
  work = updated;
  EXPECT_THROW(Run({updates.back()}), ImportError);
  ImportOptions replace;
  replace.confirmReplace = [](const std::string&) { return true; };
  EXPECT_FALSE(Run({updates.back()}, replace).reusedBars);
  EXPECT_EQ(Snapshot(work / "data"), reference);
}

// The names list's margin column reaches the database's "margin.txt" through the store, and the
// marks stay with every later database the store writes.
TEST_F(ImportTest, MarginCodesOfTheNamesListAreWrittenBesideEveryDatabase) {
  Write(csv / "names.csv", "Code,CoName,Mrgn\n7203,トヨタ自動車,2\n6758,ソニーグループ,1\n");
  ImportOptions o;
  o.names = csv / "names.csv";
  Run({kData / "long.csv"}, o);
  const auto marked = [&] {
    const MarginMarks m = ReadMarginMarks(dataRoot());
    return std::make_pair(m.of(7203), m.of(6758));
  };
  EXPECT_EQ(marked(), std::make_pair(MarginMark::Shortable, MarginMark::NotShortable));

  Write(csv / "fix.csv", "Date,Code,Open,High,Low,Close,Volume\n2024-01-10,7203,1281,1301,1271,1291,1700000\n");
  Run({csv / "fix.csv"});
  EXPECT_EQ(marked(), std::make_pair(MarginMark::Shortable, MarginMark::NotShortable));
}
