#pragma once
// Importing daily prices from CSV files into the history store and rewriting the price database
// from it: what `quelbo-cli import` and the main window's "データ取込…" run.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace quelbo::import {

// Nothing could be done: no input, the store or the database cannot be written. For the user.
class ImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ExchangeHooks;

struct ImportOptions {
  std::filesystem::path workDir = ".";             // holds "driver" and the store
  std::vector<std::filesystem::path> inputs;       // price files, or folders of them
  // No input: only the database is written, from what the store holds (after a fetch).
  bool storeOnly = false;
  std::filesystem::path names, splits, index, list;  // optional
  int32_t today = 0;                               // rows dated later are refused; 0: the system date
  // Fraction done (0..1) and what is being done, now and then.
  std::function<void(double fraction, const std::string& stage)> progress;
  // Asked, with what would be replaced, when the database folder holds a database this working
  // folder's store did not write; without it such a database is never replaced.
  std::function<bool(const std::string& what)> confirmReplace;
  // Runs after the new database is complete, before it replaces the old one.
  std::function<void()> beforeExchange;
  const ExchangeHooks* exchangeHooks = nullptr;  // tests: the fallback exchange
  int readerWaitMs = 20000;  // how long the exchange waits for a screening or chart reading the database
};

struct RefusedRow {
  std::string file;
  long line = 0;
  std::string reason;
};

// Rows of one code and day read more than once: the last one read is the one stored.
struct DuplicateRows {
  int code = 0;
  int32_t date = 0;
  long times = 0;  // rows read
  // File and line, in reading order: the first few and the last, the one stored.
  std::vector<std::pair<std::string, long>> rows;
};

struct ImportSummary {
  int files = 0;
  long rowsRead = 0, rowsStored = 0;
  int codes = 0;                        // codes stored by this import
  int32_t firstDate = 0, lastDate = 0;  // of the rows stored by this import
  std::map<std::string, long> skippedCodes;  // code as written -> rows
  std::vector<RefusedRow> refused;
  std::vector<std::string> refusedFiles;  // one message per file
  long duplicateRows = 0;                 // rows replaced by a later row of the same code and day
  std::vector<DuplicateRows> duplicates;  // the first of them in detail
  // The database written.
  std::filesystem::path dataRoot;
  bool builtIndex = false;
  bool reusedBars = false;  // bars no new row touches were copied from the old database
  int databaseCodes = 0;  // securities with bar files, the index average included
  int32_t calendarFirst = 0, calendarLast = 0;  // of the daily calendar
  // Days of this import's prices that the stored index average lacks: they have no slot.
  std::vector<int32_t> daysOutsideCalendar;
  // Folders left alone, files not carried over, where a replaced database was kept.
  std::vector<std::string> notes;
};

// Imports and rewrites the database named by "driver" (made, with "data/", when missing).
ImportSummary RunImport(const ImportOptions& options);

// The summary as the user reads it (UTF-8 lines).
std::string SummaryText(const ImportSummary& summary);
// Why an import stored nothing: the refused files, rows and codes (UTF-8 lines, no final break).
std::string NothingImportedText(const ImportSummary& summary);
// Its line of the codes the database cannot hold (code as written -> rows); "" for none.
std::string SkippedCodesText(const std::map<std::string, long>& skipped);

// The files a folder operand stands for: every .csv and .txt file in it, sorted by name.
std::vector<std::filesystem::path> CsvFilesIn(const std::filesystem::path& folder);

}  // namespace quelbo::import
