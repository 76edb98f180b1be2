// The one writer of the database against an unlucky or hostile user: whose database it replaces,
// what it leaves of folders it did not make, links and other names of a file, one writer at a
// time, the fallback exchange and its recovery, and readers that see one database.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/DataError.h"
#include "data/DatabaseLock.h"
#include "data/SharedState.h"
#include "demo/DemoDatabase.h"
#include "fixture/Files.h"
#include "import/Import.h"
#include "import/PriceStore.h"
#include "import/SafeReplace.h"
#include "screening/RunScreening.h"

namespace {

namespace fs = std::filesystem;
using namespace quelbo;
using namespace quelbo::import;

const fs::path kData = QUELBO_TEST_DATA "/import";

using quelbo::testing::Slurp;
using quelbo::testing::Write;

// Every entry below `dir`: a file's bytes, a link's target, a folder; nothing followed.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> t;
  if (!fs::exists(fs::symlink_status(dir))) return t;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(dir).string();
    if (it->is_symlink()) t[rel] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_directory()) t[rel] = "/";
    else t[rel] = Slurp(it->path());
  }
  return t;
}

// Entries of `after` that differ from `before` (added, removed or changed), as their top names
// below the root: "work/data", "victim".
std::set<std::string> ChangedTops(const std::map<std::string, std::string>& before,
                                  const std::map<std::string, std::string>& after) {
  std::set<std::string> tops;
  auto top = [](const std::string& rel) {
    const size_t a = rel.find('/');
    if (a == std::string::npos) return rel;
    const size_t b = rel.find('/', a + 1);
    return rel.substr(0, b);
  };
  for (const auto& [k, v] : before) {
    auto it = after.find(k);
    if (it == after.end() || it->second != v) tops.insert(top(k));
  }
  for (const auto& [k, v] : after)
    if (!before.count(k)) tops.insert(top(k));
  // The store's own journal files come and go with every open.
  for (auto it = tops.begin(); it != tops.end();)
    it = it->find("prices.sqlite-") != std::string::npos ? tops.erase(it) : std::next(it);
  return tops;
}

class DatabaseSafety : public ::testing::Test {
 public:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "quelbo-safety-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    work = root / "work";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  ImportSummary Run(const fs::path& input, ImportOptions o = {}) {
    if (o.workDir == ".") o.workDir = work;
    o.inputs = {input};
    o.today = 20241231;
    return RunImport(o);
  }
  fs::path data() const { return work / "data"; }

  fs::path root, work;
};

struct HostileCase {
  const char* name;
  std::function<void(DatabaseSafety&, ImportOptions&)> setup;
  int runs;                 // imports after the setup; the last one is checked
  const char* message;      // part of the error, or nullptr: the import succeeds
  std::set<std::string> changed;  // what may change (top names below the root)
  std::vector<std::string> kept;  // entries that must stay exactly as they were
  const char* note = nullptr;     // part of a summary note
};

TEST_F(DatabaseSafety, HostileFoldersTable) {
  const std::set<std::string> importWrites = {"work/data", "work/data.partial", "work/prices.sqlite", "work/data.lock"};
  const std::vector<HostileCase> cases = {
      {"the store emptied: the database is another's",
       [](DatabaseSafety& t, ImportOptions&) { fs::remove(t.work / "prices.sqlite"); },
       1, "--replace", {"work/prices.sqlite"}, {}},
      {"a database without the mark (a demo, a chosen folder)",
       [](DatabaseSafety& t, ImportOptions&) { fs::remove(t.data() / kMarkFileName); },
       1, "取込の印がありません", {}, {}},
      {"... replaced when the user says so, and kept",
       [](DatabaseSafety& t, ImportOptions& o) {
         fs::remove(t.data() / kMarkFileName);
         fs::copy(t.data(), t.root / "expected", fs::copy_options::recursive);
         o.confirmReplace = [](const std::string& what) { return what.find("/work/data") != std::string::npos; };
       },
       1, nullptr, {"work/data", "work/data.replaced", "work/prices.sqlite", "work/data.partial"}, {},
       "data.replaced"},
      {"a copied working folder imports into the first one's database",
       [](DatabaseSafety& t, ImportOptions& o) {
         fs::copy(t.work, t.root / "copy", fs::copy_options::recursive);
         o.workDir = t.root / "copy";
       },
       1, "別の履歴ファイル", {"copy/prices.sqlite"}, {}},
      {"data.old: a user's backup",
       [](DatabaseSafety& t, ImportOptions&) { fs::copy(t.data(), OldFolder(t.data()), fs::copy_options::recursive); },
       1, nullptr, importWrites, {"work/data.old"}, "data.old"},
      {"data.old: the whole database moved away",
       [](DatabaseSafety& t, ImportOptions&) { fs::rename(t.data(), OldFolder(t.data())); },
       1, nullptr, importWrites, {"work/data.old"}, "data.old"},
      {"data.partial a link to a victim",
       [](DatabaseSafety& t, ImportOptions&) {
         Write(t.root / "victim" / "keep.txt", "victim");
         fs::remove_all(PartialFolder(t.data()));
         fs::create_directory_symlink("../victim", PartialFolder(t.data()));
       },
       1, "リンク", {}, {"victim", "work/data.partial"}},
      {"data.partial a folder the import did not make",
       [](DatabaseSafety& t, ImportOptions&) {
         fs::remove_all(PartialFolder(t.data()));
         Write(PartialFolder(t.data()) / "mine.txt", "mine");
       },
       1, "取込が作ったフォルダではありません", {}, {}},
      {"a file of the database a link to a list outside",
       [](DatabaseSafety& t, ImportOptions&) {
         Write(t.root / "list.txt", "the user's list");
         fs::remove(t.data() / "KARAURI.TBL");
         fs::create_symlink("../../list.txt", t.data() / "KARAURI.TBL");
       },
       2, nullptr, importWrites, {"list.txt"}},
      {"a hard-linked backup of the database",
       [](DatabaseSafety& t, ImportOptions&) {
         fs::copy(t.data(), t.root / "snap", fs::copy_options::recursive | fs::copy_options::create_hard_links);
       },
       2, nullptr, importWrites, {"snap"}},
      {"a hard-linked backup of the previous database",
       [](DatabaseSafety& t, ImportOptions&) {
         fs::copy(PartialFolder(t.data()), t.root / "snap", fs::copy_options::recursive | fs::copy_options::create_hard_links);
       },
       1, nullptr, importWrites, {"snap"}},
      {"\"driver\" naming data/.",
       [](DatabaseSafety& t, ImportOptions&) { Write(t.work / "driver", (t.data() / ".").string() + "\r\n"); },
       1, nullptr, importWrites, {}},
      {"the database folder a link",
       [](DatabaseSafety& t, ImportOptions&) {
         fs::rename(t.data(), t.root / "elsewhere");
         fs::create_directory_symlink("../elsewhere", t.data());
       },
       1, "リンクです", {}, {"elsewhere"}},
      {"a damaged store",
       [](DatabaseSafety& t, ImportOptions&) {
         for (const char* name : {"prices.sqlite-wal", "prices.sqlite-shm"}) fs::remove(t.work / name);
         Write(t.work / "prices.sqlite", std::string(4096, 'x'));
       },
       1, "履歴ファイルが壊れています", {}, {}},
      {"another import writing the database",
       [](DatabaseSafety& t, ImportOptions& o) {
         const int fd = ::open((t.work / "data.lock").c_str(), O_RDWR);
         ASSERT_TRUE(LockByte(fd, kWriterLockByte, F_WRLCK, false));
         o.beforeExchange = [fd] { ::close(fd); };  // never reached; the descriptor ends with the test
       },
       1, "別の取込", {}, {}},
      {"a reader that does not finish",
       [](DatabaseSafety& t, ImportOptions& o) {
         static std::unique_ptr<DatabaseReadLock> reader;
         reader = std::make_unique<DatabaseReadLock>(t.data().string() + "/");
         o.readerWaitMs = 100;
         o.progress = [](double f, const std::string&) {
           if (f >= 1.0) reader.reset();
         };
       },
       1, "読んでいる処理", {"work/data.partial", "work/prices.sqlite"}, {}},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Run(kData / "long.csv");
    Run(kData / "long.csv");  // a previous database in data.partial
    ImportOptions o;
    c.setup(*this, o);
    const auto before = Tree(root);
    std::string error;
    ImportSummary summary;
    for (int k = 0; k < c.runs; ++k) {
      try {
        summary = Run(kData / "6758.T.csv", o);
      } catch (const ImportError& e) {
        error = e.what();
      }
    }
    const auto after = Tree(root);
    if (c.message) {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "");
      EXPECT_TRUE(fs::exists(data() / "d" / "6" / "d6758"));
    }
    for (const std::string& top : ChangedTops(before, after)) EXPECT_TRUE(c.changed.count(top)) << "changed: " << top;
    for (const std::string& kept : c.kept) {
      for (const auto& [k, v] : before) {
        if (k.rfind(kept, 0) == 0) {
          EXPECT_EQ(after.count(k) ? after.at(k) : "(gone)", v) << k;
        }
      }
    }
    if (c.note) {
      std::string notes;
      for (const std::string& n : summary.notes) notes += n + "\n";
      EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
    }
  }
  // The database replaced on the user's word is whole beside the new one.
  TearDown();
  SetUp();
}

TEST_F(DatabaseSafety, TheReplacedDatabaseIsKeptWhole) {
  demo::WriteDemoDatabase(work, demo::DemoOptions{3, 1, 20081226}, {});
  const auto demo = Tree(data());
  ImportOptions o;
  EXPECT_THROW(Run(kData / "long.csv", o), ImportError);
  EXPECT_EQ(Tree(data()), demo);
  o.confirmReplace = [](const std::string&) { return true; };
  const ImportSummary s = Run(kData / "long.csv", o);
  EXPECT_EQ(Tree(work / "data.replaced"), demo);
  EXPECT_NE(SummaryText(s).find("data.replaced"), std::string::npos);
  // Now the store's own: the next import asks nothing, and keeps the demo where it is.
  EXPECT_NO_THROW(Run(kData / "6758.T.csv"));
  EXPECT_EQ(Tree(work / "data.replaced"), demo);
}

// The exchange in two renames, taken where the file system cannot exchange two folders.
TEST_F(DatabaseSafety, TwoRenameExchangeAndItsRecovery) {
  Run(kData / "long.csv");
  Write(data() / "Velkors.csv", "result\r\n");
  for (int err : {0, EINVAL, EXDEV}) {
    SCOPED_TRACE(err);
    ExchangeHooks hooks;
    hooks.twoRenames = err == 0;
    hooks.exchangeErrno = err;
    ImportOptions o;
    o.exchangeHooks = &hooks;
    const auto previous = Tree(data());
    Run(kData / "long.csv", o);
    EXPECT_FALSE(fs::exists(OldFolder(data())));
    EXPECT_EQ(Slurp(data() / "Velkors.csv"), "result\r\n");  // carried over
    EXPECT_EQ(Tree(PartialFolder(data())), previous);       // the old database where the next run writes
  }

  // Any other failure: both folders and the store as they were.
  {
    ExchangeHooks hooks;
    hooks.exchangeErrno = EIO;
    ImportOptions o;
    o.exchangeHooks = &hooks;
    const auto before = Tree(root);
    EXPECT_THROW(Run(kData / "6758.T.csv", o), ImportError);
    EXPECT_FALSE(fs::exists(data() / "d" / "6" / "d6758"));
    for (const std::string& top : ChangedTops(before, Tree(root))) EXPECT_EQ(top, "work/data.partial");
  }

  // Killed between the two renames: the database folder is missing until the next run completes
  // the exchange; the rows of the killed run were not committed, and the next run writes from the
  // store.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ExchangeHooks hooks;
    hooks.twoRenames = true;
    hooks.betweenRenames = [] { _exit(9); };
    ImportOptions o;
    o.exchangeHooks = &hooks;
    Run(kData / "6758.T.csv", o);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 9);
  EXPECT_FALSE(fs::exists(data()));
  EXPECT_TRUE(fs::exists(OldFolder(data()) / "date.wek"));
  EXPECT_TRUE(fs::exists(PartialFolder(data()) / "d" / "6" / "d6758"));

  const ImportSummary s = Run(kData / "long.csv");
  EXPECT_FALSE(s.reusedBars);  // the database in place is not the store's last word
  EXPECT_FALSE(fs::exists(OldFolder(data())));
  EXPECT_FALSE(fs::exists(data() / "d" / "6" / "d6758"));
  EXPECT_EQ(Slurp(data() / "Velkors.csv"), "result\r\n");
  EXPECT_TRUE(fs::exists(PartialFolder(data()) / "date.wek"));
}

// A screening looping while imports alternate two databases: each screen matches one of them.
// The two differ in the close of every stock in the week screened, so a screen that read some
// stocks before an exchange and some after matches neither.
TEST_F(DatabaseSafety, ScreeningsDuringImportsSeeOneDatabase) {
  const fs::path csv = root / "csv";
  demo::WriteDemoDatabase(root / "demo", demo::DemoOptions{30, 3, 20150306}, {}, csv);
  ImportOptions history;
  history.workDir = work;
  history.inputs = {csv};
  history.index = csv / "1004.csv";
  history.today = 20241231;
  RunImport(history);

  SharedState state;
  state.WorkDir = work;
  state.DataRoot = data().string() + "/";
  state.SearchBar = 300;
  const ConditionFn all = [](int16_t& pass, SharedState&) { pass = 1; };
  const int32_t week = RunScreening(state, ScreeningKind::HighZone, all, nullptr).runDate;
  fs::path flip[2];
  for (int k = 0; k < 2; ++k) {
    std::string text = "Date,Code,Open,High,Low,Close,Volume\n";
    for (const fs::path& f : CsvFilesIn(csv)) {
      const std::string code = f.stem().string();
      if (code == "1004" || code.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string price = std::to_string(100 + 100 * k);
      text += std::to_string(week) + "," + code + "," + price + "," + price + "," + price + "," + price + ",1000\n";
    }
    flip[k] = root / ("flip" + std::to_string(k) + ".csv");
    Write(flip[k], text);
  }
  const auto import = [&](int k) {
    ImportOptions o;
    o.workDir = work;
    o.inputs = {flip[k]};
    o.today = 20241231;
    RunImport(o);
  };
  std::vector<std::vector<PassingStock>> expected;
  for (int k = 0; k < 2; ++k) {
    import(k);
    expected.push_back(RunScreening(state, ScreeningKind::HighZone, all, nullptr).stocks);
  }
  const auto same = [](const std::vector<PassingStock>& a, const std::vector<PassingStock>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].code != b[i].code || a[i].close != b[i].close || a[i].name != b[i].name) return false;
    return true;
  };
  ASSERT_GT(expected[0].size(), 10u);
  ASSERT_FALSE(same(expected[0], expected[1]));

  std::atomic<bool> done{false};
  int screens = 0, neither = 0;
  std::string failure;
  std::thread screening([&] {
    SharedState s = state;
    while (!done) {
      try {
        const ScreeningResult r = RunScreening(s, ScreeningKind::HighZone, all, nullptr);
        ++screens;
        if (!same(r.stocks, expected[0]) && !same(r.stocks, expected[1])) ++neither;
      } catch (const std::exception& e) {
        ++neither;
        failure = e.what();
      }
    }
  });
  for (int k = 0; k < 20; ++k) import(k % 2);
  done = true;
  screening.join();
  EXPECT_GT(screens, 0);
  EXPECT_EQ(neither, 0) << failure;
}

}  // namespace

// A read inside a read on one thread (a list's rows inside its load) while the writer waits at
// the turnstile: the inner read must not queue behind the writer, which waits for the outer one.
TEST(DatabaseReadLock, ANestedReadDoesNotWaitForAWaitingWriter) {
  const fs::path root = fs::temp_directory_path() / ("quelbo-nested-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "data");
  Write(root / "data.lock", "");
  const std::string dataRoot = (root / "data").string() + "/";
  std::optional<DatabaseReadLock> outer(std::in_place, dataRoot);
  std::atomic<bool> waiting{false}, exchanged{false};
  std::thread writer([&] {
    const int fd = ::open((root / "data.lock").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || !LockByte(fd, kTurnstileByte, F_WRLCK, true)) return;
    waiting = true;
    if (LockByte(fd, kReadersLockByte, F_WRLCK, true)) exchanged = true;
    ::close(fd);
  });
  while (!waiting) std::this_thread::yield();
  { const DatabaseReadLock inner(dataRoot); }  // without the mend this waits for ever (ctest's timeout)
  EXPECT_FALSE(exchanged);
  outer.reset();
  writer.join();
  EXPECT_TRUE(exchanged);
  fs::remove_all(root);
}
