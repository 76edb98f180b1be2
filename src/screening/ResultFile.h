#pragma once
// The result file of a screening, written by its run and read by the result lists, the back-test
// and the command line: line 1 the search date and the count, then one line per passing stock:
// number, code, "name", close. Names stay CP932 bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "data/DataError.h"

namespace quelbo {

// A stock that passed, as the run writes it.
struct PassingStock {
  int16_t code = 0;  // the code rounded to a whole number
  std::string name;  // 16 CP932 bytes exactly as the index lookup gave them
  float close = 0;   // stored (unadjusted) close at the search week
};

// A line as read back.
struct ResultEntry {
  double number = 0;  // running number as read
  double code = 0;    // stock code as read
  std::string name;   // raw CP932 bytes between the quotes
  float close = 0;    // stored close of the search week
};

struct ResultFileData {
  bool headRead = false;  // line 1 was read
  int32_t date = 0;   // yyyymmdd
  int16_t count = 0;  // as line 1 announces it
  std::vector<ResultEntry> entries;  // the lines that could be read (all of them when complete)
};

// A result file that is missing, or holds fewer or broken lines. Carries what could be read so
// that a list can still show it beside the message.
class ResultFileError : public DataError {
 public:
  enum class Kind {
    Missing,     // does not exist (the screening has never run)
    Unreadable,  // a folder or other non-regular file, too large, or a read error: `reason` says
    Malformed,  // line 1 or a data line cannot be read
    Short,      // fewer data lines than line 1 announces
  };
  ResultFileError(std::string path, Kind kind, const std::string& what, ResultFileData partial)
      : DataError(std::move(path), what), kind_(kind), partial_(std::move(partial)) {}
  Kind kind() const { return kind_; }
  const ResultFileData& partial() const { return partial_; }

 private:
  Kind kind_;
  ResultFileData partial_;
};

// Most stocks a result file holds: the writer refuses more before it replaces a file, and the
// reader refuses a count above it.
inline constexpr int kMaxResultStocks = 32767;

// The bytes of a result file: the line of date and count, then one line per stock, CR LF.
std::string ResultFileText(int32_t runDate, const std::vector<PassingStock>& stocks);
// Replaces the file at `path` atomically with ResultFileText, and records `profileName` beside it
// (see below). DataError naming the path, the old file untouched, when there are more stocks than
// a file holds or the file cannot be written.
void WriteResultFile(const std::string& path, int32_t runDate, const std::vector<PassingStock>& stocks,
                     const std::string& profileName = std::string());

// The profile a result file was made with, kept beside it as "<result file>.profile" (CP932):
// "# " and the fingerprint of the result file's bytes, then the name. A run with 標準 (an empty
// name) removes it, so the result file itself stays as it always was. The name, or empty when the
// record is missing, unreadable or belongs to other bytes than `resultText`, the result file's
// bytes as read.
std::string ResultProfilePath(const std::string& resultPath);
void WriteResultProfile(const std::string& resultPath, const std::string& resultText, const std::string& name);
std::string ReadResultProfile(const std::string& resultPath, const std::string& resultText);

// Reads a whole result file. Lines past the announced count are ignored; blank lines are skipped.
// A code outside 1..9999 makes its line unreadable. Throws ResultFileError.
ResultFileData ReadResultFile(const std::string& path);
// Only its bytes; ResultFileError (Missing or Unreadable) when it cannot be read.
std::string ReadResultFileText(const std::string& path);
// The same from the file's bytes; `path` only names the file in errors.
ResultFileData ParseResultFileText(const std::string& text, const std::string& path);

}  // namespace quelbo
