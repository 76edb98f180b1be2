/*
 * Tests the first-start check of a working folder and the driver file that names the price
 * database. `CheckWorkDir` reports one `WorkDirProblem` with the path it concerns, and the data
 * root when the folder is sound. `IsDatabaseFolder` accepts a folder only when it holds a readable
 * weekly calendar. `DriverText`, `WriteDriverFile` and `ReadDataRoot` are checked to round-trip a
 * folder name through the driver file.
 */
#include "firststart/WorkDirCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/DataError.h"
#include "data/DataStore.h"
#include "data/DriverFile.h"
#include "fixture/FixtureDb.h"

namespace quelbo {
namespace {

namespace fs = std::filesystem;
using testing::FixtureDb;

// Each case arranges its own fixture and gives the problem it should cause, ordered from a sound
// folder through a missing driver, an empty driver, a vanished database folder, a missing calendar
// and a one-entry calendar.
TEST(WorkDirCheck, NamesTheProblemAndItsPath) {
  struct Case {
    const char* name;
    void (*arrange)(FixtureDb&);
    WorkDirProblem problem;
    // A function rather than a string, because the expected path depends on the folders of the
    // fixture built inside the loop.
    std::string (*path)(const FixtureDb&);
  };
  const Case cases[] = {
      {"sound", [](FixtureDb& db) { db.writeDriver(); db.writeStandardCalendars(); }, WorkDirProblem::None,
       [](const FixtureDb&) { return std::string(); }},
      {"no driver", [](FixtureDb& db) { db.writeStandardCalendars(); }, WorkDirProblem::NoDriver,
       [](const FixtureDb& db) { return (db.workDir() / "driver").string(); }},
      {"empty driver", [](FixtureDb& db) { db.writeDriver("\r\n"); }, WorkDirProblem::DriverUnreadable,
       [](const FixtureDb& db) { return (db.workDir() / "driver").string(); }},
      {"folder gone", [](FixtureDb& db) { db.writeDriver(db.dataRoot() + "gone/\r\n"); },
       WorkDirProblem::NoDatabaseFolder, [](const FixtureDb& db) { return db.dataRoot() + "gone/"; }},
      {"no calendar", [](FixtureDb& db) { db.writeDriver(); }, WorkDirProblem::NoCalendar,
       [](const FixtureDb& db) { return db.dataRoot() + "date.wek"; }},
      {"short calendar", [](FixtureDb& db) { db.writeDriver(); db.writeCalendar("date.wek", {81226}); },
       WorkDirProblem::NoCalendar, [](const FixtureDb& db) { return db.dataRoot() + "date.wek"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture per case, so files written for one case cannot satisfy or break the next.
    FixtureDb db;
    c.arrange(db);
    const WorkDirCheck check = CheckWorkDir(db.workDir());
    EXPECT_EQ(check.problem, c.problem);
    EXPECT_EQ(check.path, c.path(db));
    // The data root is only compared when no problem is expected; on a problem it is not asserted.
    if (c.problem == WorkDirProblem::None) {
      EXPECT_EQ(check.dataRoot, db.dataRoot());
    }
  }
}

// The driver holds the relative "data/", and the expected root is the fixture's absolute one, so
// the check must resolve it against the given working folder and not the process's current
// directory.
TEST(WorkDirCheck, RelativeRootIsReadFromTheWorkingFolderWhereverTheProcessStands) {
  FixtureDb db;
  db.writeStandardCalendars();
  db.writeDriver("data/\r\n");
  const WorkDirCheck check = CheckWorkDir(db.workDir());
  EXPECT_EQ(check.problem, WorkDirProblem::None);
  EXPECT_EQ(check.dataRoot, db.dataRoot());
}

TEST(WorkDirCheck, DatabaseFolderHasAReadableWeeklyCalendar) {
  FixtureDb db;
  std::string why;
  // Before any calendar is written the folder is refused, and the reason names the calendar file.
  EXPECT_FALSE(IsDatabaseFolder(db.dataDir(), why));
  EXPECT_NE(why.find("date.wek"), std::string::npos) << why;
  db.writeStandardCalendars();
  EXPECT_TRUE(IsDatabaseFolder(db.dataDir(), why));
  EXPECT_TRUE(IsDatabaseFolder(db.dataRoot(), why));  // with the separator too
}

// Each case gives a folder, the exact driver text it produces (a separator added when missing,
// then CRLF), and the root read back from that text.
TEST(DriverFile, TextReadsBackAsTheFolder) {
  struct Case {
    std::string folder, text, root;
  };
  const Case cases[] = {
      {"/home/u/db", "/home/u/db/\r\n", "/home/u/db/"},
      {"/home/u/db/", "/home/u/db/\r\n", "/home/u/db/"},
      {"/home/u/a,b", "\"/home/u/a,b/\"\r\n", "/home/u/a,b/"},  // a comma would end it
      {"/データ/株価", "/データ/株価/\r\n", "/データ/株価/"},   // the system's bytes, as they are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(DriverText(c.folder), c.text);
    FixtureDb db;
    WriteDriverFile(db.workDir(), c.folder);
    EXPECT_EQ(db.readFile(db.workDir() / "driver"), c.text);
    EXPECT_EQ(ReadDataRoot(db.workDir()), c.root);
    // A successful write leaves no "driver.partial" beside the driver.
    EXPECT_FALSE(fs::exists(db.workDir() / "driver.partial"));
  }
  // A folder name with a double quote, a line feed or a carriage return cannot be written, and
  // `DriverText` throws `DataError`.
  for (const char* bad : {"/a,\"b", "/a\nb", "/a\rb"}) EXPECT_THROW(DriverText(bad), DataError) << bad;
}

TEST(DriverFile, FailedWriteWritesNothing) {
  FixtureDb db;
  // Writing into a folder that does not exist throws and does not create that folder.
  EXPECT_THROW(WriteDriverFile(db.workDir() / "missing", "/new"), DataError);
  EXPECT_FALSE(fs::exists(db.workDir() / "missing"));
}

}  // namespace
}  // namespace quelbo
