/*
 * Drives quelbo-cli import and export through RunCli in a fresh temporary folder per test, which
 * is the current folder of each run, so relative names such as csv, demo and new land inside it.
 * The main test builds a demo with CSV copies, imports those CSVs into a new working folder and
 * compares the data files byte for byte with the demo's. It then exports every code and compares
 * each row, split factor included, with the CSV it came from. The other tests check that a
 * database the store did not write is replaced only on request, and that bad arguments and
 * unreadable inputs exit 2 and create nothing.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>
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
    // mkdtemp replaces the XXXXXX inside tmpl's own buffer, so after the call tmpl holds the path
    // of the folder it made.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload reports a failed removal in ec instead of throwing from TearDown.
    fs::remove_all(root, ec);
  }
  // Runs with root as the current folder and adds no --workdir, so each test passes --workdir
  // itself where it needs one.
  CliRun cli(const std::string& args) { return quelbo::testing::RunCli(args, root); }

  fs::path root;
};

// Keys are paths relative to dir and values are whole file contents, so two folders compare equal
// only when the same names hold the same bytes.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().lexically_relative(dir).string()] = Slurp(e.path());
  return files;
}

// The fields of every line of a CSV text.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Dropping a trailing CR lets CR LF files split like LF ones; getline also yields no trailing
    // empty field, so "a,b," gives two fields, not three.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::istringstream f(line);
    for (std::string field; std::getline(f, field, ',');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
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
    // Counts names whose second character is a slash, meaning files one level down under a
    // one-character folder; 41 × 3 = 123 of them are expected in the demo.
    bars += name.size() > 2 && name[1] == '/';
  }
  EXPECT_EQ(bars, 41u * 3);
  EXPECT_EQ(imported.size(), demo.size() + 1);  // and the mark of the store that wrote it
  EXPECT_EQ(imported.count(".quelbo-import"), 1u);
  // Drops everything up to and including the first newline; a list with no newline is kept whole,
  // because npos + 1 wraps to 0 and erase(0, 0) removes nothing.
  auto stocks = [](std::string list) {
    list.erase(0, list.find('\n') + 1);  // the index average first
    return list;
  };
  EXPECT_EQ(stocks(imported.at("KARAURI.TBL")), stocks(demo.at("KARAURI.TBL")));

  // What went in can be read back: every stored day of every code is the row it came from, with
  // the split of that day, and nothing else is stored.
  std::map<std::pair<std::string, std::string>, double> splitFactor;
  // Each row after the header is code, date and a ratio written a:b, stored as a / b, so 1:2 gives
  // 0.5; a ratio with no colon divides the whole field by itself and gives 1.
  for (const auto& row : Rows(Slurp(root / "csv" / "splits.csv"))) {
    if (row[0] == "Code") continue;
    const size_t colon = row[2].find(':');
    splitFactor[{row[0], row[1]}] = std::stod(row[2].substr(0, colon)) / std::stod(row[2].substr(colon + 1));
  }
  // Without at least one split, the split checks below would pass without testing anything.
  ASSERT_FALSE(splitFactor.empty());
  size_t splitsSeen = 0;
  for (const auto& [name, bytes] : Files(root / "csv")) {
    // The code is the file name up to its first dot, so 1004.csv is exported as 1004.
    const std::string code = name.substr(0, name.find('.'));
    if (code == "names" || code == "splits") continue;
    r = cli("--workdir new export " + code);
    ASSERT_EQ(r.exit, 0) << r.err;
    const auto exported = Rows(r.out), given = Rows(bytes);
    ASSERT_EQ(exported[0], (std::vector<std::string>{"date", "open", "high", "low", "close", "volume", "split"}));
    ASSERT_EQ(given[0], (std::vector<std::string>{"Date", "Open", "High", "Low", "Close", "Volume"}));
    ASSERT_EQ(exported.size(), given.size()) << code;
    for (size_t i = 1; i < given.size(); ++i) {
      ASSERT_EQ(exported[i][0], given[i][0]) << code << " row " << i;
      // Prices and volume are compared as numbers, so 500 and 500.0 count as equal.
      for (size_t k = 1; k <= 5; ++k) EXPECT_EQ(std::stod(exported[i][k]), std::stod(given[i][k])) << code << " " << given[i][0];
      const auto split = splitFactor.find({code, given[i][0]});
      splitsSeen += split != splitFactor.end();
      // A day with no entry in splits.csv must export a factor of exactly 1.
      EXPECT_DOUBLE_EQ(std::stod(exported[i][6]), split == splitFactor.end() ? 1.0 : split->second) << code << " " << given[i][0];
    }
  }
  // Every split in splits.csv must have matched one exported day, so none was dropped or put on a
  // date the CSV lacks.
  EXPECT_EQ(splitsSeen, splitFactor.size());
  // Takes the four characters at offset 6, which is the first code after a six-byte first line
  // such as 1004 followed by CR LF.
  const std::string code = imported.at("KARAURI.TBL").substr(6, 4);
  r = cli("--workdir new export " + code + " --period w");
  ASSERT_EQ(r.exit, 0) << r.err;
  // Counts newline characters, so the weekly export must have 301 lines, each ending in a newline.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 301);
  // The demo's weekly export is the reference. Its exit status is not checked; the new folder's
  // export must match it exactly.
  r = cli("--workdir demo export " + code + " --period w");
  const std::string fromDemo = r.out;
  EXPECT_EQ(cli("--workdir new export " + code + " --period w").out, fromDemo);
}

// The demo's database was not written from the working folder's store: replaced only with
// --replace, and then kept beside the new one.
TEST_F(ImportCli, ADatabaseTheStoreDidNotWriteIsReplacedOnlyWhenAsked) {
  ASSERT_EQ(cli("mkdemo demo --stocks 5 --csv csv").exit, 0);
  const auto demo = Files(root / "demo" / "data");
  // Without --replace the import exits 2, names the data folder and the option, and leaves every
  // file in that folder unchanged.
  CliRun r = cli("--workdir demo import csv");
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find((root / "demo" / "data").string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--replace"), std::string::npos) << r.err;
  EXPECT_EQ(Files(root / "demo" / "data"), demo);

  r = cli("--workdir demo import --replace csv");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("data.replaced"), std::string::npos) << r.out;
  // The old data folder is kept whole under data.replaced, every file unchanged.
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
    // Each refusal must print exactly one newline-terminated line on stderr.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << "\n" << r.err;
  }
}

// What cannot be imported exits 2 with its reason, makes nothing, and never echoes raw bytes.
TEST_F(ImportCli, WhatCannotBeImportedExitsWithTwoAndMakesNothing) {
  // Every run below is wrapped in timeout 20, so a read that blocks on this pipe ends that run
  // after twenty seconds rather than stalling the suite.
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  std::ofstream(root / "good.csv") << "Date,Code,Open,High,Low,Close\n2024-01-04,7203,1,1,1,1\n";
  std::ofstream(root / "cols.csv") << "Date,Code,Close\n2024-01-04,7203,1\n";
  // The date field holds an escape byte; the expected message shows it as a question mark, and no
  // escape byte may reach stderr.
  std::ofstream(root / "esc.csv") << "Date,Code,Open,High,Low,Close\n2024-01-04\x1b[2J,7203,1,1,1,1\n";
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"import cols.csv", "quelbo-cli: cols.csv: 始値/Open, 高値/High, 安値/Low がありません。"},
      {"import --list fifo good.csv", "quelbo-cli: fifo: 銘柄リストを読めません: 名前付きパイプ"},
      {"import --list /dev/zero good.csv", "quelbo-cli: /dev/zero: 銘柄リストを読めません: デバイス"},
      {"import --names fifo good.csv", "quelbo-cli: fifo: 通常のファイルではありません"},
      {"import esc.csv", "quelbo-cli: 取り込める行がありません\n取り込めない行: 1\n  esc.csv:2: 日付が読めない: \"2024-01-04?[2J\""},
  };
  for (const auto& c : cases) {
    const CliRun r = quelbo::testing::RunCli(std::string("--workdir w ") + c.args, root, "timeout 20");
    EXPECT_EQ(r.exit, 2) << c.args << "\n" << r.err;
    // rfind from position 0 can only match at the start, so this checks that stderr begins with
    // the message.
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.args << "\n" << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << c.args;
    // None of the three things a successful import leaves in the working folder may exist after a
    // refusal.
    EXPECT_FALSE(fs::exists(root / "w" / "prices.sqlite")) << c.args;
    EXPECT_FALSE(fs::exists(root / "w" / "data.partial")) << c.args;
    EXPECT_FALSE(fs::exists(root / "w" / "driver")) << c.args;
  }
}

}  // namespace
