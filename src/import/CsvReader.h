#pragma once
// Reading daily prices, names and splits from the CSV files traders have. The columns are found
// by their headers (English, bracketed or Japanese); encoding (UTF-8 with or without BOM, CP932)
// and delimiter (comma, tab, semicolon) and line ends (LF, CR LF, CR) are detected. Fields are read
// in place: no allocation per field. A record longer than kMaxCsvLine or a field longer than
// kMaxCsvField is refused with its line, and reading goes on at the next line.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quelbo::import {

// The file cannot be read, or its columns cannot be mapped. The message is for the user.
class CsvError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class CsvKind { Prices, Names, Splits };

inline constexpr size_t kMaxCsvFile = size_t{4} << 30;  // 23 M rows of a whole market are 1 GB
inline constexpr size_t kMaxCsvLine = 64 * 1024;
inline constexpr size_t kMaxCsvField = 4 * 1024;
// The largest volume read: shares are counted exactly, and the sums of a month's bar stay finite.
inline constexpr double kMaxVolume = 9007199254740992.0;  // 2^53

struct PriceRow {
  long line = 0;  // where the row starts, counting from 1 with the header
  int code = 0;
  int32_t date = 0;  // yyyymmdd
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
  double factor = 0;    // the day's price adjustment factor (0.5: one share became two); 0: not given
  bool traded = true;   // false: a day without trades (no prices)
};

struct NameRow {
  int code = 0;
  std::string name;  // CP932
  // The margin code of an optional column (Mrgn, MarginCode, 貸借区分): 1 信用銘柄, 2 貸借銘柄 (can be
  // sold short on standardised margin), 3 other; 0 when the list does not say.
  int margin = 0;
  bool shortable() const { return margin == 2; }
};

struct SplitRow {
  int code = 0;
  int32_t date = 0;
  double factor = 0;  // price factor from this day on: 0.5 for 1:2, 10 for 10:1
};

// Receives what a file holds, in file order.
class CsvSink {
 public:
  virtual ~CsvSink() = default;
  virtual void Price(const PriceRow& row) = 0;
  virtual void Name(const NameRow& row) = 0;
  virtual void Split(const SplitRow& row) = 0;
  // A row that is refused; `line` counts from 1, the header included.
  virtual void Refused(long line, const std::string& reason) = 0;
  // A row whose code this database cannot hold (letters, or outside 1001..9999).
  virtual void SkippedCode(std::string_view codeText) = 0;
};

struct CsvInfo {
  CsvKind kind = CsvKind::Prices;
  bool cp932 = false;
  char delimiter = ',';
  long rows = 0;  // data rows read
};

struct CsvRequest {
  std::string fileName;        // for a code in the name (7203.csv, 7203.T.csv) and messages
  int fixedCode = 0;           // prices of this code whatever the file says (the index average)
  bool wantKind = false;       // refuse a file of another kind
  CsvKind kind = CsvKind::Prices;
  int32_t today = 99991231;    // rows dated later are refused
};

// Reads `bytes` (a whole file). Throws CsvError when the columns cannot be mapped.
CsvInfo ReadCsv(std::string_view bytes, const CsvRequest& request, CsvSink& sink);
// The same for a file on disk.
CsvInfo ReadCsvFile(const std::string& path, const CsvRequest& request, CsvSink& sink);

// A stock code as the sources write it: "7203", "72030" (check digit), "7203.T", "7203.JP".
// Returns the code, or 0 when it has letters or lies outside 1001..9999.
int ParseStockCode(std::string_view text);

// 2024/01/04, 2024-01-04, 2024.1.4, 20240104 (a time after a blank or 'T' is ignored); 0 if bad.
int32_t ParseDate(std::string_view text);

}  // namespace quelbo::import
