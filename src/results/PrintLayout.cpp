/*
 * Turns the result grid into printable lines, each a list of items pairing a column position with
 * CP932 text. Every copy repeats the same block: two blank lines, the title indented by ten
 * blanks, a blank line, the fixed heading line, then one line per data row. The name is cut with
 * FirstChars, and the numeric fields go through FormatMaskText.
 */
#include "results/PrintLayout.h"

#include "data/Cp932.h"
#include "data/FormatMask.h"

namespace quelbo {

namespace {

constexpr int kCols = 8;

// Length in bytes of the character starting at i; a lead byte at the very end stands alone.
size_t CharBytes(const std::string& s, size_t i) {
  // A lead byte that is the string's last byte counts as one, so FirstChars never takes a length
  // past the end.
  return IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

struct Head {
  int position;
  const char* utf8;
};
constexpr Head kHeads[] = {{6, "No."},     {10, "CODE"},  {15, "銘柄"},     {32, "終値"},
                           {38, "最安値"}, {48, "損益"},  {56, "最安値日"}, {66, "日柄(週)"}};

const PrintLine& HeadLine() {
  // Built once, on first use, by converting the UTF-8 headings to CP932; every later call returns
  // the same lines.
  static const PrintLine line = [] {
    PrintLine l;
    for (const Head& h : kHeads) l.push_back({h.position, Utf8ToCp932(h.utf8)});
    return l;
  }();
  return line;
}

}  // namespace

std::string FirstChars(const std::string& cp932, int n) {
  size_t i = 0;
  // Counts characters, not bytes. With n = 7, a name of ten double-byte characters ends with i =
  // 14, so 14 bytes are kept. A shorter text stops at its own end.
  for (int c = 0; c < n && i < cp932.size(); ++c) i += CharBytes(cp932, i);
  return cp932.substr(0, i);
}

std::vector<PrintLine> ResultPrintLines(const std::string& title, const std::vector<std::string>& cells,
                                        int copies) {
  // The integer division drops a trailing partial row. Row 0, the grid's header, is skipped below
  // because HeadLine replaces it.
  const int rows = static_cast<int>(cells.size()) / kCols;
  auto cell = [&](int r, int c) -> const std::string& { return cells[static_cast<size_t>(r * kCols + c)]; };
  std::vector<PrintLine> lines;
  for (int copy = 0; copy < copies; ++copy) {
    lines.emplace_back();
    lines.emplace_back();
    lines.push_back({{0, std::string(10, ' ') + title}});
    lines.emplace_back();
    lines.push_back(HeadLine());
    for (int r = 1; r < rows; ++r) {
      lines.push_back({{5, FormatMaskText(cell(r, 0), "@@@@")},
                       {10, cell(r, 1)},
                       {15, FirstChars(cell(r, 2), 7)},
                       {30, FormatMaskText(cell(r, 3), "@@@@@@")},
                       {38, FormatMaskText(cell(r, 4), "@@@@@@")},
                       {46, FormatMaskText(cell(r, 5), "@@@@@@")},
                       {56, cell(r, 6)},
                       {68, FormatMaskText(cell(r, 7), "@@")}});
    }
  }
  return lines;
}

}  // namespace quelbo
