#pragma once
// Reading daily prices, names and splits from the CSV files traders have. The columns are found
// by their headers (English, bracketed or Japanese); encoding (UTF-8 with or without BOM, CP932)
// and delimiter (comma, tab, semicolon) are detected. Fields are read in place: no allocation per
// field.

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

struct PriceRow {
  int code = 0;
  int32_t date = 0;  // yyyymmdd
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
  double factor = 0;    // the day's price adjustment factor (0.5: one share became two); 0: not given
  bool traded = true;   // false: a day without trades (no prices)
};

struct NameRow {
  int code = 0;
  std::string name;  // CP932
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
