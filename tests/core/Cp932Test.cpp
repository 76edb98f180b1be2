#include <gtest/gtest.h>

#include "data/Cp932.h"

namespace quelbo {
namespace {

TEST(Cp932ToUtf8, DecodesNamesForDisplay) {
  struct Case { std::string bytes; std::string text; };
  const Case cases[] = {
      {"\x83\x5C\x83\x6A\x81\x5B" "      ", "ソニー"},           // trail byte 0x5C, trailing blanks
      {std::string("\x83\x7C\x83\x8B", 4) + std::string(12, '\0'), "ポル"},  // trail 0x7C, NULs
      {"\x95\x5C\x8E\xA6\x83", "表示"},                       // dangling lead byte dropped
      {"\xB1\xB2\xB3", "ｱｲｳ"},                                 // half-width katakana
      {"AB\\|~", "AB\\|~"},                                     // ASCII kept as is, no yen sign
      {"\x87\x40", "①"},                                       // NEC special row
      {"A\xFD" "B", "A\xEF\xBF\xBD" "B"},                      // undecodable byte
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp932ToUtf8(c.bytes), c.text) << c.text;
}

TEST(Utf8ToCp932, RoundTrips) {
  const std::string names[] = {"東京ソフト", "ﾎﾟﾙｶ工業", "第一①"};
  for (const std::string& n : names) EXPECT_EQ(Cp932ToUtf8(Utf8ToCp932(n)), n);
  EXPECT_EQ(Utf8ToCp932("ソ"), "\x83\x5C");
}

}  // namespace
}  // namespace quelbo
