// Hostile inputs at the command line: each file the program reads, spoilt in the ways files get
// spoilt, must end the command with its exit code and a short message naming the file, and must
// leave every file of the working folder as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "cli/RunCli.h"
#include "data/Cp932.h"
#include "fixture/FixtureDb.h"

namespace quelbo {
namespace {

namespace fs = std::filesystem;
using testing::Bar;
using testing::Changed;
using testing::CliRun;
using testing::FixtureDb;
using testing::Flat;
using testing::Snapshot;

// The exit codes the cases expect.
constexpr int kDataProblem = 1;  // a file the command cannot work with
constexpr int kUsage = 2;        // bad arguments
// The week whose date heads each result file.
constexpr int kSlot = 200;

// A working folder with every file a command reads: "driver", the calendars, the index average,
// two stocks with names, the code list and a result file of each kind.
struct Folder {
  // The calendars end at 20081226, and their week dates are kept in weeks.
  Folder() {
    db.writeDriver();
    weeks = db.writeStandardCalendars(20081226);
    db.writeBars(1004, 'w', testing::Climb(150, 60));
    db.writeIndex(1004, Utf8ToCp932("全銘柄平均"));
    db.writeIndex(1301, Utf8ToCp932("極洋"));
    db.writeBars(1301, 'w', testing::Climb(160, 40));
    db.writeIndex(1332, Utf8ToCp932("日本水産"));
    db.writeBars(1332, 'w', std::vector<Bar>(300, Flat(250)));
    db.writeCodeList({1004, 1301, 1332});
    // The result files' first line holds the date of week kSlot (weeks is 0-based) and a count of
    // 1. One row for 1301 follows.
    const std::string line1 = " " + std::to_string(weeks[kSlot - 1]) + "      1 \r\n";
    for (const char* name : {"Velkors.csv", "VelkorsK2.csv", "Velkors2.csv"})
      db.writeFile(name, line1 + "1,1301,\"" + Utf8ToCp932("極洋") + "\",250\r\n");
  }
  fs::path data(const std::string& name) const { return db.dataDir() / name; }
  // Used by the "is a folder" cases: the file is replaced by an empty folder of the same name.
  void replaceWithFolder(const std::string& name) const {
    fs::remove(data(name));
    fs::create_directory(data(name));
  }
  FixtureDb db;
  std::vector<int32_t> weeks;
};

// Each item is followed by CRLF, the last one included.
std::string Calendar(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& i : items) text += i + "\r\n";
  return text;
}

std::vector<Bar> Bars(float price) {
  std::vector<Bar> bars(300, Flat(100));
  // Flat at 100, except that every seventh bar from index 100 gets `price` in its first four
  // fields.
  for (int i = 100; i < 300; i += 7) bars[static_cast<size_t>(i)] = Bar{price, price, price, price, 1, 0};
  return bars;
}

struct Case {
  const char* what;
  std::function<void(Folder&)> spoil;
  std::string args;
  int exit;
  std::string file;      // the message names it
  std::string detail;    // and says this ("" for nothing more)
  // Runs before the program in the same shell command, for example "ulimit -f 1;".
  std::string prefix = "";  // before the program: a limit
  // ARGS may name the working folder as {W}.
};

void Check(const Case& c) {
  SCOPED_TRACE(c.what);
  // Each case gets a fresh folder, so one spoilt file never affects the next case.
  Folder f;
  c.spoil(f);
  // Taken after spoiling, so the final comparison shows that the command itself changed, added or
  // removed nothing, even when it fails.
  const auto before = Snapshot(f.db.workDir());
  std::string args = c.args;
  // Only the first {W} is replaced.
  if (const size_t w = args.find("{W}"); w != std::string::npos) args.replace(w, 3, f.db.workDir().string());
  // No command may wait for input: a FIFO or device must not hang it.
  const CliRun r = testing::RunCliIn(f.db.workDir(), args, c.prefix + " timeout 60");
  EXPECT_EQ(r.exit, c.exit) << r.err;
  if (!c.file.empty()) {
    EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
  }
  if (!c.detail.empty()) {
    EXPECT_NE(r.err.find(c.detail), std::string::npos) << r.err;
  }
  // One short line: nothing echoed whole, no line break out of a file.
  EXPECT_LT(r.err.size(), 600u) << r.err;
  // stderr is either empty or exactly one line ending in its only '\n'. For example, "x\n" passes,
  // but "a\nb\n" fails because find returns 1 rather than 3.
  EXPECT_EQ(r.err.find('\n'), r.err.empty() ? std::string::npos : r.err.size() - 1) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
  EXPECT_EQ(Changed(before, Snapshot(f.db.workDir())), std::vector<std::string>{});
}

// The text expected when a path the program reads turns out to be a folder.
const std::string kFolder = "フォルダです";

TEST(BadInputCli, DriverAndCalendars) {
  // A 1 MiB line with no line end, to check the size limit on the driver.
  const std::string big(1 << 20, 'x');
  const Case cases[] = {
      {"no driver", [](Folder& f) { fs::remove(f.db.workDir() / "driver"); }, "market", kDataProblem, "driver",
       "ファイルまたはフォルダがありません"},
      {"empty driver", [](Folder& f) { f.db.writeDriver(""); }, "market", kDataProblem, "driver", "names no"},
      {"driver is a folder",
       [](Folder& f) {
         // The folder takes the driver's place, so the message must say it is a folder.
         fs::remove(f.db.workDir() / "driver");
         fs::create_directory(f.db.workDir() / "driver");
       },
       "market", kDataProblem, "driver", kFolder},
      {"driver names a file", [](Folder& f) { f.db.writeDriver(f.data("date.wek").string() + "\r\n"); }, "market",
       kDataProblem, "driver", "not a folder"},
      {"driver of a 1 MB line", [&](Folder& f) { f.db.writeDriver(big); }, "market", kDataProblem, "driver",
       "大きすぎます"},
      {"NUL in driver", [](Folder& f) { f.db.writeDriver(std::string("/da\0ta/\r\n", 9)); }, "market",
       kDataProblem, "driver", "control character"},
      {"unterminated quote", [](Folder& f) { f.db.writeDriver("\"" + f.db.dataRoot() + "\r\n"); }, "market",
       kDataProblem, "driver", "not closed"},
      {"invalid CP932 in driver", [](Folder& f) { f.db.writeDriver("/\x88\x20\xff/\r\n"); }, "market",
       kDataProblem, "driver", "neither UTF-8 nor CP932"},
      {"no weekly calendar", [](Folder& f) { fs::remove(f.data("date.wek")); }, "market", kDataProblem,
       "date.wek", ""},
      {"empty weekly calendar", [](Folder& f) { f.db.writeFile("date.wek", ""); }, "market", kDataProblem,
       "date.wek", "holds 0 dates"},
      {"weekly calendar is a folder", [](Folder& f) { f.replaceWithFolder("date.wek"); }, "market",
       kDataProblem, "date.wek", kFolder},
      {"weekly calendar is a FIFO",
       [](Folder& f) {
         // Without the timeout, a read from this FIFO would block forever, because nothing writes
         // to it.
         fs::remove(f.data("date.wek"));
         ::mkfifo(f.data("date.wek").c_str(), 0600);
       },
       "market", kDataProblem, "date.wek", "名前付きパイプ"},
      {"weekly calendar is /dev/zero",
       [](Folder& f) {
         fs::remove(f.data("date.wek"));
         // A link to an endless device: the reader must refuse it by kind instead of reading.
         fs::create_symlink("/dev/zero", f.data("date.wek"));
       },
       "market", kDataProblem, "date.wek", "デバイス"},
      {"calendar cut short", [](Folder& f) { f.db.writeFile("date.wek", Calendar(std::vector<std::string>(299, "81226")) + "81"); },
       "market", kDataProblem, "date.wek", "\"81\""},
      {"calendar item 1e5", [](Folder& f) { f.db.writeFile("date.wek", Calendar(std::vector<std::string>(300, "1e5"))); },
       "market", kDataProblem, "date.wek", "\"1e5\""},
      {"calendar of zeros", [](Folder& f) { f.db.writeFile("date.wek", Calendar(std::vector<std::string>(300, "0"))); },
       "market", kDataProblem, "date.wek", "no date"},
      {"calendar of invalid CP932", [](Folder& f) { f.db.writeFile("date.wek", Calendar(std::vector<std::string>(300, "\x81\xff"))); },
       "market", kDataProblem, "date.wek", "not a date"},
      {"monthly calendar missing for a screening", [](Folder& f) { fs::remove(f.data("date.mon")); },
       "screen 3 --slot 200", kDataProblem, "date.mon", ""},
  };
  // Every case runs the full Check, including the snapshot comparison.
  for (const Case& c : cases) Check(c);
}

TEST(BadInputCli, CodeListAndResultFiles) {
  // In the NUL case, the explicit length of 12 keeps the NUL byte, and the message must show that
  // code with '?' in its place.
  const Case cases[] = {
      {"no code list", [](Folder& f) { fs::remove(f.data("KARAURI.TBL")); }, "screen 3 --slot 200", kDataProblem,
       "KARAURI.TBL", ""},
      {"empty code list", [](Folder& f) { f.db.writeFile("KARAURI.TBL", ""); }, "screen 3 --slot 200",
       kDataProblem, "KARAURI.TBL", "no stock code"},
      {"code list is a folder", [](Folder& f) { f.replaceWithFolder("KARAURI.TBL"); }, "screen 3 --slot 200",
       kDataProblem, "KARAURI.TBL", kFolder},
      {"NUL in a code", [](Folder& f) { f.db.writeFile("KARAURI.TBL", std::string("1301\0 1332\r\n", 12)); },
       "screen 3 --slot 200", kDataProblem, "KARAURI.TBL", "\"1301?\""},
      {"code of 1e39", [](Folder& f) { f.db.writeFile("KARAURI.TBL", "1301\r\n1e39\r\n"); }, "screen 3 --slot 200",
       kDataProblem, "KARAURI.TBL", "\"1e39\""},
      {"no index files", [](Folder& f) { fs::remove(f.data("index1")); }, "screen 3 --slot 200", kDataProblem,
       "index1", ""},
      {"no result file", [](Folder& f) { fs::remove(f.data("Velkors.csv")); }, "results 1", kDataProblem,
       "Velkors.csv", ""},
      {"result file is a folder", [](Folder& f) { f.replaceWithFolder("Velkors.csv"); }, "results 1",
       kDataProblem, "Velkors.csv", kFolder},
      {"result file is a FIFO",
       [](Folder& f) {
         fs::remove(f.data("Velkors.csv"));
         ::mkfifo(f.data("Velkors.csv").c_str(), 0600);
       },
       "results 1", kDataProblem, "Velkors.csv", "名前付きパイプ"},
      {"result code of 1e300", [](Folder& f) { f.db.writeFile("Velkors.csv", " 20080425      1 \r\n1,1e300,\"A\",250\r\n"); },
       "results 1", kDataProblem, "Velkors.csv", "line 2"},
      {"five-digit result code", [](Folder& f) { f.db.writeFile("Velkors.csv", " 20080425      1 \r\n1,52060,\"A\",250\r\n"); },
       "fund 1 50 1", kDataProblem, "Velkors.csv", ""},
      {"result count beyond the limit", [](Folder& f) { f.db.writeFile("Velkors.csv", " 20080425  32768 \r\n"); },
       "results 1", kDataProblem, "Velkors.csv", "line 1"},
      {"result file cut mid-line", [](Folder& f) { f.db.writeFile("Velkors.csv", " 20080425      2 \r\n1,1301,\"A\",250\r\n2,13"); },
       "results 1", kDataProblem, "Velkors.csv", ""},
      {"result line 1 of 1 MB", [](Folder& f) { f.db.writeFile("Velkors.csv", std::string(1 << 20, '9') + "\r\n"); },
       "results 1", kDataProblem, "Velkors.csv", "line 1"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(BadInputCli, PricesThatAreNotPricesStillGiveAnAnswer) {
  // NaN, infinite, denormal and huge prices, and split ratios that wipe out or flip a price: the
  // engine skips the arithmetic faults; the commands end normally and write what they always do.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float denormal = std::numeric_limits<float>::denorm_min();
  // 3.3e38 is close to the largest finite float.
  for (float price : {nan, inf, -inf, denormal, 3.3e38f}) {
    for (const char* args : {"series 1301", "market", "results 1"}) {
      SCOPED_TRACE(std::string(args) + " at " + std::to_string(price));
      Folder f;
      f.db.writeBars(1301, 'w', Bars(price));
      f.db.writeBars(1004, 'w', Bars(price));
      const auto before = Snapshot(f.db.workDir());
      const CliRun r = testing::RunCliIn(f.db.workDir(), args, "timeout 60");
      EXPECT_EQ(r.exit, 0) << r.err;
      EXPECT_EQ(Changed(before, Snapshot(f.db.workDir())), std::vector<std::string>{});
    }
  }
  // Splits of zero, of -100, of -150 and of the largest int16_t.
  for (int16_t split : {int16_t{0}, int16_t{-100}, int16_t{-150}, int16_t{32767}}) {
    SCOPED_TRACE(split);
    Folder f;
    std::vector<Bar> bars(300, Flat(250));
    // Only bar 150 carries the split; all the others keep Flat's.
    bars[150].split = split;
    f.db.writeBars(1301, 'w', bars);
    // Only the exit code is checked here; the folder is not compared.
    EXPECT_EQ(testing::RunCliIn(f.db.workDir(), "series 1301", "timeout 60").exit, 0);
    EXPECT_EQ(testing::RunCliIn(f.db.workDir(), "screen 3 --slot 200", "timeout 60").exit, 0);
  }
}

TEST(BadInputCli, TargetsThatCannotBeWritten) {
  // The INPTMP50 link cases must be refused without writing through the link. The disk-full cases
  // run under "ulimit -f 1", and the mkdemo cases are usage errors.
  const Case cases[] = {
      {"result file is a folder", [](Folder& f) { f.replaceWithFolder("Velkors2.csv"); }, "screen 3 --slot 200",
       kDataProblem, "Velkors2.csv", kFolder},
      // A disk that is full after 512 bytes: more than the message, less than the result file.
      {"disk full for the result file",
       [](Folder& f) { f.db.writeFile("KARAURI.TBL", Calendar(std::vector<std::string>(40, "1301"))); },
       "screen 3 --slot 200", kDataProblem, "Velkors2.csv", "ファイルが大きすぎます", "ulimit -f 1;"},
      {"My Fund file is a link",
       [](Folder& f) { fs::create_symlink(f.db.workDir() / "driver", f.db.workDir() / "INPTMP50"); },
       "fund 1 50 1", kDataProblem, "INPTMP50", "シンボリックリンク"},
      {"My Fund file is a dangling link",
       [](Folder& f) { fs::create_symlink(f.db.workDir() / "made", f.db.workDir() / "INPTMP50"); },
       "fund 1 50 1", kDataProblem, "INPTMP50", ""},
      {"disk full for a new My Fund file", [](Folder&) {}, "fund 1 50 20", kDataProblem, "INPTMP50",
       "ファイルが大きすぎます", "ulimit -f 1;"},
      {"unusable folder name for mkdemo", [](Folder&) {}, "mkdemo '{W}/a,\"b'", kUsage, "driver", ""},
      {"mkdemo end date of zeros", [](Folder&) {}, "mkdemo '{W}/new' --end 0000-00-00", kUsage, "--end", ""},
  };
  // Each case is checked on a fresh folder, as in the other tests.
  for (const Case& c : cases) Check(c);
}

}  // namespace
}  // namespace quelbo
