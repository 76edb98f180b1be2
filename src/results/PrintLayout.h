#pragma once
// The printed result list as lines of positioned text items, for the printer to place: a position
// p means p times the printed width of "1" from the left edge of the printable area. Texts are
// CP932 bytes; in the fixed-pitch printing font a single-byte character is one unit wide and a
// double-byte character two.

#include <string>
#include <vector>

namespace quelbo {

struct PrintItem {
  int position = 0;
  std::string text;
};
using PrintLine = std::vector<PrintItem>;  // empty: an empty line

// Title (Label1's caption) and the grid's cells (flat, 8 columns, row 0 the header), `copies`
// times one after the other; no page breaks of its own. Masked fields are right-aligned in n cells
// (a double-byte character fills two); a longer text is kept whole.
std::vector<PrintLine> ResultPrintLines(const std::string& title, const std::vector<std::string>& cells,
                                        int copies);

// The first n characters; a double-byte character is never split.
std::string FirstChars(const std::string& cp932, int n);

}  // namespace quelbo
