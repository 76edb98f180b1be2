/*
 * Tests how ResultPrintLines turns a title and a flat list of cells into printed lines of
 * positioned text items. The cells list is eight header cells followed by eight cells per result
 * row. Each copy of the printout is two empty lines, the title, an empty line, the column heads,
 * and then one line per row. Each field is padded or cut to its column. Helpers convert UTF-8
 * literals to CP932 and compare lines item by item.
 */
#include <gtest/gtest.h>

#include "data/Cp932.h"
#include "results/PrintLayout.h"

namespace quelbo {
namespace {

// The layout measures and cuts CP932 text, so every non-ASCII expectation goes through the same
// conversion as the input.
std::string Sj(const std::string& utf8) { return Utf8ToCp932(utf8); }

// The printed heads are fixed texts, as the expected heads in the first test show, so these cells
// only have to fill the header row.
std::vector<std::string> Header() { return std::vector<std::string>(8, "h"); }

// Cells are row-major, eight per row, so appending keeps each row's columns in order after the
// header.
void AddRow(std::vector<std::string>& cells, std::vector<std::string> row) {
  cells.insert(cells.end(), row.begin(), row.end());
}

std::vector<PrintItem> Items(std::initializer_list<std::pair<int, std::string>> items) {
  std::vector<PrintItem> v;
  for (const auto& [p, t] : items) v.push_back({p, t});
  return v;
}

::testing::AssertionResult SameItems(const PrintLine& got, const PrintLine& expected) {
  // The sizes are checked first so the loop below never indexes past either line; the failure
  // message converts the text back to UTF-8 so it stays readable.
  if (got.size() != expected.size())
    return ::testing::AssertionFailure() << got.size() << " items, expected " << expected.size();
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i].position != expected[i].position || got[i].text != expected[i].text)
      return ::testing::AssertionFailure() << "item " << i << " is (" << got[i].position << ", \""
                                           << Cp932ToUtf8(got[i].text) << "\")";
  return ::testing::AssertionSuccess();
}

TEST(PrintLayout, TitleHeadsAndRowAtTheirPositions) {
  const std::string title = Sj("検索日：2008/04/25　合格銘柄数：12");
  std::vector<std::string> cells = Header();
  AddRow(cells, {"12", "1301", Sj("極洋"), "250", "230", "20", "08/05/16", "3"});
  // With one copy and one row the printout has six lines. The title sits at position 0 behind ten
  // spaces.
  const auto lines = ResultPrintLines(title, cells, 1);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_TRUE(lines[0].empty());
  EXPECT_TRUE(lines[1].empty());
  EXPECT_TRUE(SameItems(lines[2], Items({{0, "          " + title}})));
  EXPECT_TRUE(lines[3].empty());
  EXPECT_TRUE(SameItems(lines[4], Items({{6, "No."}, {10, "CODE"}, {15, Sj("銘柄")}, {32, Sj("終値")},
                                         {38, Sj("最安値")}, {48, Sj("損益")}, {56, Sj("最安値日")},
                                         {66, Sj("日柄(週)")}})));
  // Numbers are right-aligned to fixed widths: four at 5, six at 30, 38 and 46, and two at 68. So
  // "250" becomes "   250", while the code, name and date keep their own text.
  EXPECT_TRUE(SameItems(lines[5], Items({{5, "  12"}, {10, "1301"}, {15, Sj("極洋")}, {30, "   250"},
                                         {38, "   230"}, {46, "    20"}, {56, "08/05/16"}, {68, " 3"}})));
}

TEST(PrintLayout, MaskCases) {
  std::vector<std::string> cells = Header();
  // A 7-character price overflows its field; a 9-character name is cut to 7 characters, with a
  // trail byte 0x5C (ソ) at the cut and half-width katakana counting one character each.
  AddRow(cells, {"1", "1301", Sj("ｱｲ日本ソフト水産"), "1234567", "-1234.5", "", "", ""});
  AddRow(cells, {"1234", "1302", Sj("あいうえおかきくけ"), "99", "", "", "", ""});
  const auto lines = ResultPrintLines("t", cells, 1);
  ASSERT_EQ(lines.size(), 7u);
  // A price wider than its field is kept whole, not cut. Empty numeric fields become spaces of the
  // field's width, and an empty date stays empty.
  EXPECT_TRUE(SameItems(lines[5], Items({{5, "   1"}, {10, "1301"}, {15, Sj("ｱｲ日本ソフト")}, {30, "1234567"},
                                         {38, "-1234.5"}, {46, "      "}, {56, ""}, {68, "  "}})));
  // Nine double-byte characters are cut to the first seven.
  EXPECT_TRUE(SameItems(lines[6], Items({{5, "1234"}, {10, "1302"}, {15, Sj("あいうえおかき")}, {30, "    99"},
                                         {38, "      "}, {46, "      "}, {56, ""}, {68, "  "}})));
}

TEST(PrintLayout, FirstCharsNeverSplitsADoubleByteCharacter) {
  // FirstChars counts characters, not bytes, so a two-byte character stays whole even when its
  // trail byte is 0x5C.
  EXPECT_EQ(FirstChars(Sj("ソ"), 1), Sj("ソ"));
  EXPECT_EQ(FirstChars("\x83", 3), "\x83");  // a dangling lead byte stays one character
  EXPECT_EQ(FirstChars("abc", 7), "abc");
}

TEST(PrintLayout, CopiesFollowOneAnother) {
  std::vector<std::string> cells = Header();
  AddRow(cells, {"1", "1301", "A", "1", "1", "0", "08/05/16", "0"});
  AddRow(cells, {"2", "1302", "B", "2", "1", "1", "08/05/16", "0"});
  const auto one = ResultPrintLines("t", cells, 1);
  // Two copies give fourteen lines, the second seven repeating the first seven item for item.
  const auto two = ResultPrintLines("t", cells, 2);
  ASSERT_EQ(one.size(), 7u);
  ASSERT_EQ(two.size(), 14u);
  for (size_t i = 0; i < one.size(); ++i) {
    EXPECT_TRUE(SameItems(two[i], one[i]));
    EXPECT_TRUE(SameItems(two[i + 7], one[i]));
  }
}

TEST(PrintLayout, ListWithoutRowsPrintsTitleAndHeads) {
  // With the header alone, the printout has no row lines, and the head line still carries all
  // eight items.
  const auto lines = ResultPrintLines("t", Header(), 1);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4].size(), 8u);
}

}  // namespace
}  // namespace quelbo
