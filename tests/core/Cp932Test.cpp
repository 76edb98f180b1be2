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

TEST(IsValidUtf8, WholeTextsAndSamplesCutShort) {
  struct Case { std::string bytes; bool whole, cut; };
  const Case cases[] = {
      {"abc", true, true},
      {"\xE6\x9D\xB1\xE4\xBA\xAC", true, true},   // 東京
      {"\xE6\x9D\xB1\xE4\xBA", false, true},       // the last character cut short
      {"\xE6\x9D\xB1\xE4\x41", false, false},      // a wrong byte before the end
      {"\xC0\xAF", false, false},                   // overlong
      {"\xED\xA0\x80", false, false},               // surrogate
      {"\xED\xA0", false, false},                   // a surrogate's start, even when cut short
      {"\x83\x5C\x83\x6A", false, false},           // CP932 ソニ
      {"\xF4\x90\x80\x80", false, false},           // above U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.bytes), c.whole) << testing::PrintToString(c.bytes);
    EXPECT_EQ(IsValidUtf8(c.bytes, true), c.cut) << testing::PrintToString(c.bytes);
  }
}

TEST(CutCp932, NeverSplitsADoubleByteCharacter) {
  const std::string name = "A\x83\x5C\x83\x6A";  // Aソニ
  EXPECT_EQ(CutCp932(name, 5), name);
  EXPECT_EQ(CutCp932(name, 4), "A\x83\x5C");
  EXPECT_EQ(CutCp932(name, 3), "A\x83\x5C");
  EXPECT_EQ(CutCp932(name, 2), "A");
  EXPECT_EQ(CutCp932(name, 0), "");
  EXPECT_EQ(CutCp932("\xB1\xB2\xB3", 2), "\xB1\xB2");  // half-width katakana are single bytes
}

}  // namespace
}  // namespace quelbo
