#include "data/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace quelbo {
namespace {

TEST(SevenDigitText, RoundsAsPrintfSevenSignificantDigitsWithoutExponent) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {1962.3f - 1043.0f, "919.3"},  // shortest text would be 919.30005
      {70.0f, "70"},
      {-20.5f, "-20.5"},
      {0.0f, "0"},
      {-0.0f, "0"},
      {0.1f, "0.1"},
      {0.000012345678f, "0.00001234568"},  // %.7g would switch to an exponent here
      {123456.78f, "123456.8"},
      {9999999.5f, "10000000"},
      {12345678.0f, "12345678"},  // whole numbers stay whole
      {1.0e10f, "10000000000"},
      {-0.5f, "-0.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(SevenDigitText(c.value), c.text) << c.value;
}

TEST(SevenDigitText, AgreesWithPrintfOverManyValues) {
  // printf's %.7g, the exponent written out: the same digits for every value.
  char buf[64];
  for (int i = 1; i < 200000; i += 7) {
    const float v = static_cast<float>(i) / 64.0f + static_cast<float>(i) * 0.0001f;
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
    const std::string printed(buf);
    ASSERT_EQ(printed.find('e'), std::string::npos);
    EXPECT_EQ(SevenDigitText(v), printed) << i;
  }
}

}  // namespace
}  // namespace quelbo
