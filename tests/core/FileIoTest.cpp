/*
 * Tests the file helpers: reading a file whole or at an offset with zero padding, splitting item
 * lists, quoting excerpts for messages, wording system errors, and replacing a file under its
 * name. FixtureDb supplies a data folder for each test. The write-failure test runs the
 * replacement through InChildWithFileLimit under a 100-byte limit and reads the lambda's return
 * value as a code.
 */
#include "data/FileIo.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>

#include "data/DataError.h"
#include "fixture/FileLimit.h"
#include "fixture/FixtureDb.h"

namespace fs = std::filesystem;
using namespace quelbo;
using quelbo::testing::FixtureDb;

using quelbo::testing::InChildWithFileLimit;

// A directory, a named pipe, a device and a missing path must each fail with its own reason. A
// pipe with no writer, or /dev/zero, would block or never end if opened and read like a file.
TEST(ReadFileWhole, RefusesWhatIsNotARegularFileWithoutBlocking) {
  FixtureDb db;
  const fs::path dir = db.dataDir() / "folder";
  const fs::path fifo = db.dataDir() / "fifo";
  fs::create_directory(dir);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string reason;
  };
  for (const Case& c : {Case{dir.string(), SystemReason(EISDIR)}, Case{fifo.string(), "名前付きパイプ"},
                        Case{"/dev/zero", "デバイス"},
                        Case{(db.dataDir() / "none").string(), SystemReason(ENOENT)}}) {
    std::string bytes;
    ReadProblem problem;
    EXPECT_FALSE(TryReadFile(c.path, 1024, bytes, problem)) << c.path;
    EXPECT_NE(problem.reason.find(c.reason), std::string::npos) << c.path << ": " << problem.reason;
    try {
      ReadFileWhole(c.path, 1024, "calendar");
      ADD_FAILURE() << c.path;
    } catch (const DataError& e) {
      EXPECT_EQ(e.path(), c.path);
      // ReadFileWhole throws with the same reason TryReadFile gave, after a prefix built from its
      // third argument, and names the path.
      EXPECT_NE(std::string(e.what()).find("cannot read the calendar: " + problem.reason), std::string::npos);
    }
  }
  // Bar and index files read as zeros instead.
  unsigned char buf[8];
  // Every byte starts as 0xAB, so a first or last byte left unwritten would show.
  for (const fs::path& p : {dir, fifo, fs::path("/dev/zero")}) {
    std::memset(buf, 0xAB, sizeof buf);
    ReadAtZeroPadded(p.string(), 0, buf, sizeof buf);
    EXPECT_EQ(buf[0] | buf[7], 0) << p;
  }
}

TEST(ReadFileWhole, ReadsAtMostTheLimit) {
  FixtureDb db;
  db.writeFile("f", std::string(100, 'x'));
  const std::string path = (db.dataDir() / "f").string();
  EXPECT_EQ(ReadFileWhole(path, 100, "f").size(), 100u);
  std::string bytes = "left from before";
  ReadProblem problem;
  // One byte over the limit fails as too large with err 0, since no system call failed, and the
  // output string is cleared of its old text.
  EXPECT_FALSE(TryReadFile(path, 99, bytes, problem));
  EXPECT_NE(problem.reason.find("大きすぎます"), std::string::npos) << problem.reason;
  EXPECT_EQ(problem.err, 0);
  EXPECT_TRUE(bytes.empty()) << bytes.size();
}

TEST(ReadAtZeroPadded, PadsWhatTheFileDoesNotHold) {
  FixtureDb db;
  db.writeFile("f", "abcdef");
  unsigned char buf[6];
  // Reading 6 bytes from offset 4 of a 6-byte file gives e and f, then four zero bytes.
  ReadAtZeroPadded((db.dataDir() / "f").string(), 4, buf, sizeof buf);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), std::string("ef\0\0\0\0", 6));
}

TEST(ListItems, SeparatorsAndWhatIsNotOne) {
  // sizeof - 1 keeps the NUL inside the literal and drops only the terminator. Runs of separators
  // yield no empty items.
  static const char kText[] = "1301,1332 7203\t9984\r\n\x1a\r\n1004\0 5206 ";
  const std::string text(kText, sizeof kText - 1);
  std::vector<std::string> items;
  for (std::string_view v : ListItems(text)) items.emplace_back(v);
  // A NUL is not a separator: the item keeps it and its reader refuses it.
  EXPECT_EQ(items, (std::vector<std::string>{"1301", "1332", "7203", "9984", std::string("1004\0", 5), "5206"}));
  EXPECT_TRUE(ListItems("\r\n, \x1a").empty());
}

TEST(QuotedExcerpt, QuotesShortensAndShowsControlBytes) {
  EXPECT_EQ(QuotedExcerpt("abc"), "\"abc\"");
  // Each control byte, NUL, CR and LF alike, becomes '?'.
  EXPECT_EQ(QuotedExcerpt(std::string("a\0b\r\n", 5)), "\"a?b??\"");
  EXPECT_EQ(QuotedExcerpt(std::string(1000000, 'x'), 10), "\"xxxxxxxxxx...\"");
  // Never cut inside a character; CP932 is shown decoded.
  EXPECT_EQ(QuotedExcerpt("ああ", 4), "\"あ...\"");
  EXPECT_EQ(QuotedExcerpt("\x8a\x94"), "\"株\"");
}

TEST(SystemReason, CommonReasonsInJapaneseTheRestAsTheSystemSaysIt) {
  EXPECT_EQ(SystemReason(ENOENT), "ファイルまたはフォルダがありません");
  EXPECT_EQ(SystemReason(ENOSPC), "ディスクの空きがありません");
  EXPECT_EQ(SystemReason(EROFS), "読み取り専用のファイルシステムです");
  EXPECT_EQ(SystemReason(EXDEV), std::strerror(EXDEV));
}

// The old file's 0640 mode survives, and the folder holds one entry afterwards, so no temporary
// file is left beside it.
TEST(ReplaceFileAtomically, ReplacesWholeKeepingPermissions) {
  FixtureDb db;
  const fs::path path = db.dataDir() / "Velkors.csv";
  db.writeFile("Velkors.csv", "old");
  fs::permissions(path, fs::perms(0640));
  ReplaceFileAtomically(path.string(), "new text", "result file");
  EXPECT_EQ(db.readFile(path), "new text");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
  EXPECT_EQ(std::distance(fs::directory_iterator(db.dataDir()), fs::directory_iterator()), 1);
}

// A new file gets what the umask leaves of 0666 (mkstemp alone would give 0600); a link in the
// file's place is replaced, its target and another name of the old file keep their bytes.
TEST(ReplaceFileAtomically, NewFilesLinksAndOtherNamesOfTheOldFile) {
  FixtureDb db;
  // The umask is pinned to 022 for the call and then restored, so the expected 0644 does not
  // depend on the runner's umask.
  const mode_t mask = ::umask(022);
  ReplaceFileAtomically((db.dataDir() / "Velkors.csv").string(), "new", "result file");
  ::umask(mask);
  EXPECT_EQ(fs::status(db.dataDir() / "Velkors.csv").permissions(), fs::perms(0644));

  db.writeFile("list.txt", "the user's list");
  fs::permissions(db.dataDir() / "list.txt", fs::perms(0600));
  fs::create_symlink("list.txt", db.dataDir() / "Velkors2.csv");
  ReplaceFileAtomically((db.dataDir() / "Velkors2.csv").string(), "result", "result file");
  EXPECT_FALSE(fs::is_symlink(db.dataDir() / "Velkors2.csv"));
  EXPECT_EQ(db.readFile(db.dataDir() / "Velkors2.csv"), "result");
  EXPECT_EQ(db.readFile(db.dataDir() / "list.txt"), "the user's list");
  EXPECT_NE(fs::status(db.dataDir() / "Velkors2.csv").permissions(), fs::perms(0600));  // not the target's

  // The second hard link still reads the old bytes, so the replacement puts a new file under the
  // name instead of writing into the old one.
  fs::create_hard_link(db.dataDir() / "Velkors.csv", db.dataDir() / "backup.csv");
  ReplaceFileAtomically((db.dataDir() / "Velkors.csv").string(), "newer", "result file");
  EXPECT_EQ(db.readFile(db.dataDir() / "backup.csv"), "new");
}

TEST(ReplaceFileAtomically, FailureKeepsTheOldFileAndSaysWhy) {
  FixtureDb db;
  const fs::path path = db.dataDir() / "Velkors.csv";
  db.writeFile("Velkors.csv", "old");
  // A disk that fills up after 100 bytes.
  const int code = InChildWithFileLimit(100, [&] {
    try {
      ReplaceFileAtomically(path.string(), std::string(1000, 'x'), "result file");
    } catch (const DataError& e) {
      const std::string what = e.what();
      return e.path() == path.string() && what.find("cannot write the result file: " + SystemReason(EFBIG)) !=
                                              std::string::npos
                 ? 0
                 : 2;
    }
    return 1;
  });
  EXPECT_EQ(code, 0);
  // After the failed write, the old bytes remain and the folder has a single entry, so no partial
  // file is left.
  EXPECT_EQ(db.readFile(path), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(db.dataDir()), fs::directory_iterator()), 1);

  // A folder in its place, and a folder that is not there.
  fs::create_directory(db.dataDir() / "dir");
  EXPECT_THROW(ReplaceFileAtomically((db.dataDir() / "dir").string(), "x", "result file"), DataError);
  EXPECT_TRUE(fs::is_directory(db.dataDir() / "dir"));
  EXPECT_THROW(ReplaceFileAtomically((db.dataDir() / "no" / "f").string(), "x", "result file"), DataError);
}
