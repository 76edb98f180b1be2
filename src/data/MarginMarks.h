#pragma once
// Which stocks are 貸借銘柄 (can be sold short on standardised margin), kept beside the database in
// "margin.txt". The import (from its names list) and the fetch (from the listed-issue master) write
// it; the screenings read it when asked for shortable stocks only.
//
// The file is plain ASCII, one stock a line, CR LF or LF:
//   code,mark
// `code` is the stock code (1301..9999), `mark` 1 for a 貸借銘柄 and 0 for a stock that is not one.
// A line starting with '#' is a comment; empty lines are skipped. A stock missing from the file has
// no mark.

#include <cstdint>
#include <map>
#include <string>

namespace quelbo {

enum class MarginMark : int8_t { Unknown, Shortable, NotShortable };

inline constexpr const char* kMarginMarksFile = "margin.txt";

class MarginMarks {
 public:
  MarginMark of(int code) const {
    const auto it = marks_.find(code);
    return it == marks_.end() ? MarginMark::Unknown : it->second;
  }
  void set(int code, MarginMark mark) {
    if (mark == MarginMark::Unknown)
      marks_.erase(code);
    else
      marks_[code] = mark;
  }
  bool empty() const { return marks_.empty(); }
  const std::map<int, MarginMark>& all() const { return marks_; }

 private:
  std::map<int, MarginMark> marks_;
};

// The text of the file, in code order.
std::string MarginMarksText(const MarginMarks& marks);
// DataError(path, ...) naming the line for a line that is not `code,mark`.
MarginMarks ParseMarginMarks(const std::string& text, const std::string& path);

// The marks of the database at `dataRoot` (a plain prefix, as DataRoot). No file: no marks.
MarginMarks ReadMarginMarks(const std::string& dataRoot);
// Replaces the file atomically with `marks` (DataError when it cannot be written).
void WriteMarginMarks(const std::string& dataRoot, const MarginMarks& marks);

// The mark a names list or a master gives: "2" (the master's Mrgn for 貸借) and "貸借" mean
// shortable, "1" and "信用" not, anything else (empty too) no mark. `cp932` is the raw field.
MarginMark MarginMarkOfField(const std::string& cp932);

}  // namespace quelbo
