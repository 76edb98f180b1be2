#pragma once
// The history store: every imported daily price, split and name in one SQLite file
// ("prices.sqlite" in the working folder). Writes happen inside one transaction per import, so an
// import that stops half way leaves the store as it was.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace quelbo::import {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kStoreFileName = "prices.sqlite";

// A stored day. `split` is the price factor effective from this day (1: none, 0.5: 1:2).
struct StoredDay {
  int32_t date = 0;
  bool traded = false;  // false: a day that only carries a split
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
  double split = 1;
};

class PriceStore {
 public:
  explicit PriceStore(const std::string& path);
  ~PriceStore();
  PriceStore(const PriceStore&) = delete;
  PriceStore& operator=(const PriceStore&) = delete;

  void Begin();
  void Commit();
  void Rollback();  // also what the destructor does with an open transaction

  // Upserts: the same code and date replace the stored values. A price row without a factor
  // (`factor` 0) keeps the split stored for that day.
  void PutPrice(int code, int32_t date, bool traded, double open, double high, double low, double close,
                double volume, double factor);
  void PutSplit(int code, int32_t date, double factor);
  void PutName(int code, const std::string& nameCp932);
  // Trading days seen in the files (any code), for the calendar when there is no index average.
  void PutTradingDays(const std::vector<int32_t>& days);

  // Codes with stored rows, kept as rows arrive.
  void PutCodes(const std::vector<int>& codes);
  std::vector<int> StoredCodes();

  // Small named values kept with the rows: "" when never set. Inside a transaction a value is
  // kept or lost with its rows.
  std::string Meta(const std::string& key);
  void SetMeta(const std::string& key, const std::string& value);
  // The earliest day stored since the database was last written by a road that writes no
  // database itself (a fetch stores day by day and writes at the end); 0: none.
  int32_t ChangedFrom();
  void NoteChangedFrom(int32_t date);
  void ClearChangedFrom();

  // The margin code of a stock as the exchange's listing gives it ("2": may be sold short on
  // standardised margin), kept for the screenings that want shortable stocks only.
  void PutMargin(int code, const std::string& margin);
  std::map<int, std::string> Margins();

  std::vector<int32_t> TradingDays(int code);  // days `code` traded, ascending
  std::vector<int32_t> AllTradingDays();
  std::map<int, std::string> Names();
  // Every stored day of every code from `fromDate` on, code by code in ascending order.
  void ForEachCode(int32_t fromDate, const std::function<void(int code, const std::vector<StoredDay>& days)>& visit);
  std::vector<StoredDay> History(int code);
  // The stored days of `code` from its last trading day before `date` on (from `date` when it
  // has none): enough to rebuild every bar from `date` on, with the splits that land there.
  std::vector<StoredDay> HistoryForBarsFrom(int code, int32_t date);
  bool HasRowsFrom(int code, int32_t date);

 private:
  void Close();
  sqlite3_stmt* Prepare(const char* sql);
  void Exec(const char* sql);
  [[noreturn]] void Fail(const std::string& what);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* putPrice_ = nullptr;
  sqlite3_stmt* putSplit_ = nullptr;
  sqlite3_stmt* putName_ = nullptr;
  sqlite3_stmt* putDay_ = nullptr;
  sqlite3_stmt* putCode_ = nullptr;
  sqlite3_stmt* lastTrade_ = nullptr;
  sqlite3_stmt* historyFrom_ = nullptr;
  sqlite3_stmt* hasRows_ = nullptr;
  bool inTransaction_ = false;
};

}  // namespace quelbo::import
