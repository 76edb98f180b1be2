/*
 * Checks mkdemo through RunCli in a fresh temporary folder per test. A good run writes a working
 * folder with a driver file, copied pictures and a code list; the market command must read it, and
 * a second mkdemo rebuilds it with the same list. A non-empty folder it did not make is refused,
 * as are bad arguments, each with exit 2 and one line, and nothing is written.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/RunCli.h"

namespace {

namespace fs = std::filesystem;

using quelbo::testing::CliRun;
using quelbo::testing::Slurp;

class MkdemoCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "quelbo-mkdemo-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    assets = root / "assets";
    fs::create_directories(assets);
    // Four files, zorvik1.gif to zorvik4.gif, each holding GIF and its number, so every copy can
    // be matched by its content.
    for (int k = 1; k <= 4; ++k) std::ofstream(assets / ("zorvik" + std::to_string(k) + ".gif")) << "GIF" << k;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Runs quelbo-cli in `root`, so relative folders land there.
  CliRun cli(const std::string& args) { return quelbo::testing::RunCli(args, root); }
  // Starts with a space so it can be appended directly after the folder name; the assets path is
  // quoted for the shell.
  std::string small() const { return " --stocks 3 --seed 2 --end 2008-12-26 --assets '" + assets.string() + "'"; }

  fs::path root, assets;
};

TEST_F(MkdemoCli, WritesAWorkingFolderAndRebuildsItsOwn) {
  CliRun r = cli("mkdemo demo" + small());
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("3 stocks"), std::string::npos) << r.out;
  // The driver holds the absolute data folder path, a slash and CR LF.
  EXPECT_EQ(Slurp(root / "demo" / "driver"), (root / "demo" / "data").string() + "/\r\n");
  EXPECT_EQ(Slurp(root / "demo" / "zorvik3.gif"), "GIF3");
  const std::string codes = Slurp(root / "demo" / "data" / "KARAURI.TBL");
  EXPECT_EQ(codes.rfind("1004\r\n", 0), 0u) << codes;
  // For example, a list ending in two CR LF pairs would give 4 here instead of 2.
  EXPECT_EQ(codes.size() - codes.find_last_not_of("\r\n") - 1, 2u);  // ends with one CR LF

  // The database it wrote is read back by the other commands.
  r = cli("--workdir demo market");
  EXPECT_EQ(r.exit, 0) << r.err;

  // A second mkdemo over a folder it made itself succeeds, and the code list comes out byte for
  // byte the same.
  r = cli("mkdemo demo" + small());
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(Slurp(root / "demo" / "data" / "KARAURI.TBL"), codes);
}

TEST_F(MkdemoCli, RefusesAForeignFolderAndBadArguments) {
  fs::create_directories(root / "mine");
  std::ofstream(root / "mine" / "notes.txt") << "keep";
  CliRun r = cli("mkdemo mine" + small());
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("not empty"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(fs::exists(root / "mine" / "driver"));
  // The refused run leaves the user's file as it was.
  EXPECT_EQ(Slurp(root / "mine" / "notes.txt"), "keep");

  const char* const bad[] = {
      "mkdemo",                                        // no folder
      "mkdemo x --stocks 0",                           // too few
      "mkdemo x --stocks 8700",                        // more codes than 1301..9999 hold
      "mkdemo x --seed -1",
      "mkdemo x --end 2008-02-30",
      "mkdemo x --end 26.12.2008",
      "mkdemo x y",
      "mkdemo x --colour red",
      "mkdemo x --end 2008-12-26 --assets nowhere",    // pictures not found
  };
  for (const char* args : bad) {
    r = cli(args);
    EXPECT_EQ(r.exit, 2) << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
  }
  // None of the refused runs may create x, including those whose only fault comes after the folder
  // name.
  EXPECT_FALSE(fs::exists(root / "x"));  // refused before anything was written
  EXPECT_EQ(cli("mkdemo --help").exit, 0);
}

}  // namespace
