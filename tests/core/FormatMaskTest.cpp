#include "data/DataStore.h"
#include "data/FormatMask.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include <cmath>

namespace quelbo {
namespace {

struct DoubleCase {
  double value;
  const char* mask;
  const char* expected;
};

TEST(FormatMask, NumbersThroughTheMasksTheWindowsUse) {
  const DoubleCase cases[] = {
      {20050311, "0000/00/00", "2005/03/11"},
      {19991231, "0000/00/00", "1999/12/31"},
      {20000000, "0000/00/00", "2000/00/00"},  // an empty calendar entry
      {5, "0000/00/00", "0000/00/05"},
      {123456789, "0000/00/00", "12345/67/89"},  // surplus digits go in front, nothing is cut
      {80516, "00/00/00", "08/05/16"},
      {50107, "00/00/00", "05/01/07"},
      {55.234, "##0.00", "55.23"},
      {-3.456, "##0.00", "-3.46"},
      {0, "##0.00", "0.00"},
      {0.5, "##0.00", "0.50"},
      {100, "##0.00", "100.00"},
      {1234.5, "##0.00", "1234.50"},
      {-0.004, "##0.00", "0.00"},  // rounds to zero: no minus sign
      {-0.005, "##0.00", "-0.01"},
      {300, "###", "300"},
      {0, "###", ""},
      {2.5, "###", "3"},
      {-2.5, "###", "-3"},
      {5, "00", "05"},
      {98, "00", "98"},
      {105, "00", "105"},
      {0, "#0", "0"},
      {26, "#0", "26"},
      {-1, "#0", "-1"},
      {1.5, ".00", "1.50"},
      {1.25, "0.0#", "1.25"},
      {1.2, "0.0#", "1.2"},
      {9.999, "0.00", "10.00"},  // the carry runs through the point
      {99.5, "#0", "100"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatMask(c.value, c.mask), c.expected) << c.value << " under " << c.mask;
}

TEST(FormatMask, RoundsHalfAwayFromZeroOnTheDecimalForm) {
  // 2.675 and 1.005 are stored a hair below the half; a display mask still rounds them up.
  EXPECT_EQ(FormatMask(2.675, "0.00"), "2.68");
  EXPECT_EQ(FormatMask(1.005, "0.00"), "1.01");
  EXPECT_EQ(FormatMask(-2.675, "0.00"), "-2.68");
  EXPECT_EQ(FormatMask(0.125, "0.00"), "0.13");  // exact half: away from zero, not to even
  EXPECT_EQ(FormatMask(0.135, "0.00"), "0.14");
  // Singles are taken to 7 digits: 55.235f is 55.2350006... and 0.285f is 0.284999996...
  EXPECT_EQ(FormatMask(55.235f, "##0.00"), "55.24");
  EXPECT_EQ(FormatMask(0.285f, "##0.00"), "0.29");
  EXPECT_EQ(FormatMask(-3.455f, "##0.00"), "-3.46");
  EXPECT_EQ(FormatMask(1e-9, "##0.00"), "0.00");
  EXPECT_EQ(FormatMask(1e20, "0"), "100000000000000000000");
}

TEST(FormatMask, IntegersOfEveryWidth) {
  EXPECT_EQ(FormatMask(int16_t{5}, "00"), "05");
  EXPECT_EQ(FormatMask(int32_t{20080425}, "0000/00/00"), "2008/04/25");
  EXPECT_EQ(FormatMask(300L, "###"), "300");
}

TEST(FormatMask, AtSignsRightAlignTextInCp932Cells) {
  EXPECT_EQ(FormatMaskText("12", "@@@@"), "  12");
  EXPECT_EQ(FormatMaskText("No.", "@@@@"), " No.");
  EXPECT_EQ(FormatMaskText("123456", "@@@@"), "123456");  // longer: whole
  EXPECT_EQ(FormatMaskText("", "@@"), "  ");
  EXPECT_EQ(FormatMaskText("\x8f\x49\x92\x6c", "@@@@@@"), "  \x8f\x49\x92\x6c");  // 終値: two cells each
  EXPECT_EQ(FormatMask(250.0, "@@@@@@"), "   250");
  EXPECT_EQ(FormatMask(1234.5f, "@@@@@@"), "1234.5");
}

// Where a value becomes a whole number (the cursor, typed answers) std::nearbyint rounds it in the
// default rounding mode: halves to the even neighbour.
TEST(WholeNumbers, HalvesGoToTheEvenNeighbour) {
  const std::pair<double, double> cases[] = {
      {12.5, 12}, {13.5, 14}, {0.5, 0}, {1.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
      {2.4999, 2}, {2.5001, 3}, {-12.7, -13}, {250, 250}, {0.4, 0}, {50.4, 50},
  };
  for (auto [in, out] : cases) EXPECT_EQ(std::nearbyint(in), out) << in;
}

TEST(FormatMask, DecimalCommaLocaleChangesNoText) {
  const std::vector<std::pair<double, const char*>> cases = {
      {2.02, "0.00"}, {61.21, "##0.0"}, {6.78, "0.00"}, {1234567.891, "#######0.0#"}, {-0.05, "0.0"}};
  std::vector<std::string> inC;
  for (const auto& [v, mask] : cases) inC.push_back(FormatMask(v, mask));
  const double volume = RoundVolume(12.25);

  // A German locale, built where the program cannot find one installed.
  char dir[] = "/tmp/quelbo-locale-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string cmd = std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
  const bool built = std::system(cmd.c_str()) == 0;
  ::setenv("LOCPATH", dir, 1);
  const bool set = built && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  if (set) {
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    EXPECT_STREQ(probe, "2,5");  // the locale is in force
    for (size_t i = 0; i < cases.size(); ++i)
      EXPECT_EQ(FormatMask(cases[i].first, cases[i].second), inC[i]) << cases[i].second;
    EXPECT_EQ(RoundVolume(12.25), volume);
  }
  std::setlocale(LC_NUMERIC, "C");
  ::unsetenv("LOCPATH");
  std::filesystem::remove_all(dir);
  if (!set) GTEST_SKIP() << "no de_DE locale can be built here";
}

}  // namespace
}  // namespace quelbo
