#pragma once
// Daily prices straight from the exchange group's data service (J-Quants, V2) into the history
// store, day by day, then the price database written from the store as the import writes it:
// what `quelbo-cli fetch` and the window's "データ取得…" run.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "fetch/HttpClient.h"
#include "fetch/ServiceJson.h"
#include "import/Import.h"
#include "import/PriceStore.h"

namespace quelbo::fetch {

inline constexpr const char* kServiceUrl = "https://api.jquants.com/v2";
inline constexpr const char* kUrlVariable = "QUELBO_JQUANTS_URL";

// The fetch cannot start or had to stop. Days stored before the stop stay stored; the message
// says so and names the day. For the user.
class FetchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The request itself is wrong (no key, a refused address, a span backwards): nothing was asked.
class FetchUsageError : public FetchError {
 public:
  using FetchError::FetchError;
};

struct FetchProgress {
  int daysDone = 0, daysTotal = 0;
  double perMinute = 0;    // requests per minute so far
  double secondsLeft = -1; // -1 while unknown
  std::string stage;       // what is being done
};

struct FetchOptions {
  std::filesystem::path workDir = ".";
  int32_t from = 0, to = 0;  // yyyymmdd; 0: after the newest stored day (300 weeks back), today
  double rate = 5;           // requests per minute at most
  bool refresh = false;      // ask again for days already stored
  std::string apiKey;
  std::string baseUrl;       // "": QUELBO_JQUANTS_URL, else the service
  int32_t today = 0;         // 0: the system date
  HttpLimits limits;
  std::function<void(const FetchProgress&)> progress;
  // Checked between days and while waiting: true stops after the day in hand, keeping what was stored.
  std::function<bool()> cancelled;
  // The clock and the wait, in seconds; replaced by tests so that paced runs need no time.
  std::function<double()> now;
  std::function<void(double seconds)> sleep;
};

struct FetchSummary {
  int32_t from = 0, to = 0;  // the span asked
  int businessDays = 0;      // in the span, by the calendar
  int daysToFetch = 0;       // of them not yet stored (all with refresh)
  std::vector<int32_t> storedDays;  // fetched and stored, ascending
  std::vector<int32_t> emptyDays;   // answered without rows (not published yet)
  // The plan: days refused as outside it, before and after the span it served.
  int32_t servedFirst = 0, servedLast = 0;
  std::vector<int32_t> refusedDays;
  std::string planMessage;
  long rowsStored = 0;
  int codes = 0;
  int names = 0, margins = 0;  // from the listed-issue master
  bool topix = false;          // 1004 is TOPIX; false: the average of the stocks
  std::string indexName;
  long requests = 0;
  std::map<std::string, long> skippedCodes;  // code as sent -> rows
  std::vector<std::string> refusedRows;      // "2024-01-04 72030: why"
  bool cancelled = false;
  bool databaseWritten = false;
  import::ImportSummary database;
};

// Resolves the address: `given`, else QUELBO_JQUANTS_URL, else the service. Throws FetchUsageError
// for an address the client may not talk to.
std::string ServiceUrl(const std::string& given);

FetchSummary RunFetch(const FetchOptions& options);

// One day's answer into the store in one transaction, as the fetch stores each day: prices as
// traded with the split from AdjFactor, codes it cannot hold and refused rows counted in
// `summary`; `topix` is the day's TOPIX bar or null; `listed` is the store's code list, kept up
// to date. Returns the codes stored.
std::vector<int> StoreDay(import::PriceStore& store, int32_t day, const std::vector<DailyRow>& rows, const IndexRow* topix,
                          std::set<int>& listed, FetchSummary& summary);

// The summary as the user reads it (UTF-8 lines).
std::string FetchSummaryText(const FetchSummary& summary);

// yyyymmdd from YYYY-MM-DD or YYYYMMDD; 0 when not a date.
int32_t ParseFetchDate(const std::string& text);

}  // namespace quelbo::fetch
