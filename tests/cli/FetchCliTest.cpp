// quelbo-cli fetch against the stand-in service: the key stays out of every file and output,
// and what must be refused is refused before anything is asked.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "RunCli.h"
#include "fixture/ServiceScenario.h"
#include "fixture/ServiceStandIn.h"

namespace quelbo::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets its own mkdtemp folder under /tmp. work_ is only a path inside it, never created
// here, so a test can check whether the CLI made it.
class FetchCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quelbo-fetch-cli-XXXXXX";
    root_ = mkdtemp(tmpl);
    work_ = root_ / "work";
    // std::system passes this process's environment on to the CLI, so both variables are cleared
    // before and after each test to keep values from the runner or an earlier test out.
    unsetenv("JQUANTS_API_KEY");
    unsetenv("QUELBO_JQUANTS_URL");
  }
  void TearDown() override {
    unsetenv("JQUANTS_API_KEY");
    unsetenv("QUELBO_JQUANTS_URL");
    fs::remove_all(root_);
  }
  fs::path root_, work_;
};

// True when the whole file, read by Slurp, contains text anywhere; used to look for the key in
// every file written.
bool Holds(const fs::path& file, const std::string& text) { return Slurp(file).find(text) != std::string::npos; }

TEST_F(FetchCliTest, TheKeyIsInNoFileAndNoOutput) {
  ServiceStandIn service(Scenario());
  setenv("QUELBO_JQUANTS_URL", service.url().c_str(), 1);
  setenv("JQUANTS_API_KEY", kKey, 1);
  const CliRun run = RunCliIn(work_, "fetch --from 2024-01-04 --to 2024-01-10 --rate 6000");
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_NE(run.out.find("取得した日: 4日 (2024-01-04 〜 2024-01-10)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("扱えない銘柄コード: 1銘柄 (1行): 130A0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("データベース:"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(work_ / "driver"));
  // The service's count of "key_ok": true must equal the number of entries in its log.
  EXPECT_EQ(service.Count("\"key_ok\": true"), static_cast<int>(service.Log().size()));

  EXPECT_EQ(run.out.find(kKey), std::string::npos);
  EXPECT_EQ(run.err.find(kKey), std::string::npos);
  int files = 0;
  // The walk covers all of root_, not only work_, so a key in any path name or regular file
  // anywhere in the test folder fails the test.
  for (const auto& e : fs::recursive_directory_iterator(root_)) {
    EXPECT_EQ(e.path().string().find(kKey), std::string::npos);
    if (!e.is_regular_file()) continue;
    EXPECT_FALSE(Holds(e.path(), kKey)) << e.path();
    ++files;
  }
  // More than ten regular files must have been searched, so the scan cannot pass on an almost
  // empty folder.
  EXPECT_GT(files, 10);

  // Asked again: nothing new, the database written again, still no key anywhere.
  const CliRun again = RunCliIn(work_, "fetch --rate 6000");
  // The second run gives no dates and must still succeed in the same folder; the rewritten
  // database is searched for the key again.
  EXPECT_EQ(again.exit, 0) << again.err;
  EXPECT_EQ(again.out.find(kKey), std::string::npos);
  EXPECT_FALSE(Holds(work_ / "prices.sqlite", kKey));
}

TEST_F(FetchCliTest, AKeyFileOthersMayReadIsRefused) {
  ServiceStandIn service(Scenario());
  setenv("QUELBO_JQUANTS_URL", service.url().c_str(), 1);
  const fs::path key = root_ / "jquants.key";
  // The key file is written with the key and a newline, then given mode 0644 so group and others
  // can read it.
  std::ofstream(key) << kKey << "\n";
  chmod(key.c_str(), 0644);
  const CliRun open = RunCliIn(work_, "fetch --from 2024-01-04 --to 2024-01-10 --rate 6000 --api-key-file '" + key.string() + "'");
  EXPECT_EQ(open.exit, 2);
  EXPECT_NE(open.err.find("chmod 600"), std::string::npos) << open.err;
  EXPECT_EQ(open.err.find(kKey), std::string::npos);
  // An empty service log and no work folder show the refusal came before any request and before
  // any folder was made.
  EXPECT_TRUE(service.Log().empty());
  EXPECT_FALSE(fs::exists(work_));

  // With mode 0600 only the owner can read the file; the same command then succeeds, so the mode
  // alone caused the first refusal.
  chmod(key.c_str(), 0600);
  const CliRun mine = RunCliIn(work_, "fetch --from 2024-01-04 --to 2024-01-10 --rate 6000 --api-key-file '" + key.string() + "'");
  EXPECT_EQ(mine.exit, 0) << mine.err;
}

TEST_F(FetchCliTest, WhatCannotBeAskedIsRefusedBeforeAnyRequest) {
  struct Case {
    const char* url;  // QUELBO_JQUANTS_URL, "" unset
    bool key;
    const char* args;
    const char* message;
  } cases[] = {
      // Plain HTTP to another computer: refused by the address alone, nothing is sent.
      {"http://192.0.2.1:9/v2", true, "", "http://"},
      {"http://127.0.0.1:9/v2", false, "", "JQUANTS_API_KEY"},
      {"http://127.0.0.1:9/v2", true, "--from 2024-02-30", "not a date"},
      {"http://127.0.0.1:9/v2", true, "--from 2024-03-01 --to 2024-02-01", "--from"},
      {"http://127.0.0.1:9/v2", true, "--rate 0", "--rate"},
  };
  // Each case sets or clears both variables itself, because values from the previous case would
  // otherwise carry over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    setenv("QUELBO_JQUANTS_URL", c.url, 1);
    if (c.key) setenv("JQUANTS_API_KEY", kKey, 1);
    else unsetenv("JQUANTS_API_KEY");
    const CliRun run = RunCliIn(work_, std::string("fetch ") + c.args);
    EXPECT_EQ(run.exit, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Each refusal must happen before the work folder is created.
    EXPECT_FALSE(fs::exists(work_));
  }
}

}  // namespace
}  // namespace quelbo::testing
