#pragma once
// A printed line as positioned text items, what the printer places: a position p means p times
// the printed width of "1" from the left edge of the printable area. Texts are CP932 bytes; in the
// fixed-pitch printing font a single-byte character is one unit wide and a double-byte character
// two. The printer knows nothing of what it prints; the result list lays out its own lines.

#include <string>
#include <vector>

namespace quelbo {

struct PrintItem {
  int position = 0;
  std::string text;
};
using PrintLine = std::vector<PrintItem>;  // empty: an empty line

}  // namespace quelbo
