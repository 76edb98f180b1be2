#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "cli/RunCli.h"

namespace {

namespace fs = std::filesystem;

using quelbo::testing::CliRun;
using quelbo::testing::Slurp;

class ImportCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "quelbo-import-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  CliRun cli(const std::string& args) { return quelbo::testing::RunCli(args, root); }

  fs::path root;
};

std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().lexically_relative(dir).string()] = Slurp(e.path());
  return files;
}

TEST_F(ImportCli, TheDemoPricesImportedBackGiveTheSameDatabase) {
  CliRun r = cli("mkdemo demo --stocks 40 --seed 5 --end 2015-03-13 --csv csv");
  ASSERT_EQ(r.exit, 0) << r.err;
  r = cli("--workdir new import --names csv/names.csv --splits csv/splits.csv --index csv/1004.csv csv");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("登録行数"), std::string::npos) << r.out;

  const auto demo = Files(root / "demo" / "data"), imported = Files(root / "new" / "data");
  size_t bars = 0;
  for (const auto& [name, bytes] : demo) {
    // Calendars, bar files and index records alike; the code list below.
    if (name == "KARAURI.TBL") continue;
    auto it = imported.find(name);
    ASSERT_NE(it, imported.end()) << name;
    EXPECT_TRUE(it->second == bytes) << name << " differs";
    bars += name.size() > 2 && name[1] == '/';
  }
  EXPECT_EQ(bars, 41u * 3);
  EXPECT_EQ(imported.size(), demo.size() + 1);  // and the mark of the store that wrote it
  EXPECT_EQ(imported.count(".quelbo-import"), 1u);
  auto stocks = [](std::string list) {
    list.erase(0, list.find('\n') + 1);  // the index average first
    return list;
  };
  EXPECT_EQ(stocks(imported.at("KARAURI.TBL")), stocks(demo.at("KARAURI.TBL")));

  // What went in can be read back: the daily history and the bars as stored.
  const std::string code = imported.at("KARAURI.TBL").substr(6, 4);
  r = cli("--workdir new export " + code);
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out.rfind("date,open,high,low,close,volume,split\n", 0), 0u);
  EXPECT_EQ(Slurp(root / "csv" / (code + ".csv")).size() > 100, true);
  r = cli("--workdir new export " + code + " --period w");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 301);
  r = cli("--workdir demo export " + code + " --period w");
  const std::string fromDemo = r.out;
  EXPECT_EQ(cli("--workdir new export " + code + " --period w").out, fromDemo);
}

// The demo's database was not written from the working folder's store: replaced only with
// --replace, and then kept beside the new one.
TEST_F(ImportCli, ADatabaseTheStoreDidNotWriteIsReplacedOnlyWhenAsked) {
  ASSERT_EQ(cli("mkdemo demo --stocks 5 --csv csv").exit, 0);
  const auto demo = Files(root / "demo" / "data");
  CliRun r = cli("--workdir demo import csv");
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find((root / "demo" / "data").string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--replace"), std::string::npos) << r.err;
  EXPECT_EQ(Files(root / "demo" / "data"), demo);

  r = cli("--workdir demo import --replace csv");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("data.replaced"), std::string::npos) << r.out;
  EXPECT_EQ(Files(root / "demo" / "data.replaced"), demo);
  EXPECT_EQ(cli("--workdir demo import csv").exit, 0);  // now the store's own
}

TEST_F(ImportCli, BadArgumentsAndMissingFilesExitWithTwo) {
  const char* const bad[] = {
      "import",                        // nothing to import
      "import nosuch.csv",             // no such file
      "import --bogus x.csv",
      "export",                        // no code
      "export 7203",                   // no store yet
      "export 7203 --period x",
      "export 130A",
  };
  for (const char* args : bad) {
    const CliRun r = cli(args);
    EXPECT_EQ(r.exit, 2) << args << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << "\n" << r.err;
  }
}

}  // namespace
