#pragma once
// The printed result list as lines of positioned text items, for the printer to place.

#include <string>
#include <vector>

#include "data/PrintLine.h"

namespace quelbo {

// Title (Label1's caption) and the grid's cells (flat, 8 columns, row 0 the header), `copies`
// times one after the other; no page breaks of its own. Masked fields are right-aligned in n cells
// (a double-byte character fills two); a longer text is kept whole.
std::vector<PrintLine> ResultPrintLines(const std::string& title, const std::vector<std::string>& cells,
                                        int copies);

// The first n characters; a double-byte character is never split.
std::string FirstChars(const std::string& cp932, int n);

}  // namespace quelbo
