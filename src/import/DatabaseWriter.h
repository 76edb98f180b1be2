#pragma once
// Writing the price database from daily prices as traded: the three calendars, every bar file,
// the index files and the code list. The demo generator and the importer both write through here.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quelbo::import {

// A file of the database cannot be written.
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One calendar day of a security. Prices of a day are in the shares of that day.
struct DailyBar {
  double open = 0, high = 0, low = 0, close = 0;
  double volume = 0;
  bool traded = false;
};

// A split effective from calendar day `day` (index into Calendar::days): from that day on one old
// share is 1 + percent/100 new shares.
struct SplitDay {
  int day = 0;
  int16_t percent = 0;
};

// Calendar day indexes, both ends included.
struct BarRange {
  int first = 0, last = 0;
};

struct Calendar {
  std::vector<int32_t> days;  // trading days, yyyymmdd, ascending
  // Per period (0 daily, 1 weekly, 2 monthly): the newest bars, at most 300, oldest first.
  // Weeks end on their last trading day, months begin on their first.
  std::vector<BarRange> bars[3];
};

// The split percent of the bar files for a stored price factor (the price after per price
// before): 0.5 is 100, 10 is -90; 0 for no split. Kept within what a bar file holds.
int16_t SplitPercentOf(double factor);
// Whether a bar file can record the split of price factor `factor`: from 100:1 (-99) to about
// 1:328 (32767).
bool SplitFitsBarFile(double factor);
// Two splits that land on one bar (or one day) as one: their share ratios multiplied.
int16_t CombinedSplit(int16_t first, int16_t second);

// `days` must be ascending and without repeats.
Calendar BuildCalendar(std::vector<int32_t> days);

// The calendar file text of a period: 300 yymmdd lines (CR LF), 0 for the slots before the first
// bar when the history is shorter, so that the newest bar is always slot 300.
std::string CalendarText(const Calendar& calendar, int period);

struct BarRecord {
  float open = 0, high = 0, low = 0, close = 0;
  double volume = 0;
  int16_t split = 0;
};

// The bar of the traded days in `range`, in the shares of its last traded day: the prices of days
// before a split inside the bar are multiplied by the split's factor (in double, rounded once to
// single as stored), their volumes divided by it. No trade: an empty record. `splits` ascending.
BarRecord AggregateBar(const std::vector<DailyBar>& days, const std::vector<SplitDay>& splits,
                       BarRange range);

// The 300 records of a bar file as stored; a missing or short file reads as empty records.
std::vector<BarRecord> ReadBarRecords(const std::string& path);

// Writes a file over an old one only when that has no other name; else as a new file (the old
// name unlinked first), so that another name of an old file (a hard-linked backup) never
// changes. Opens nothing through a link: the folders are opened one by one from the root's
// descriptor with O_NOFOLLOW.
class DatabaseWriter {
 public:
  // `root` is the database folder with its trailing separator; it must exist and not be a link.
  explicit DatabaseWriter(std::string root);
  ~DatabaseWriter();
  DatabaseWriter(const DatabaseWriter&) = delete;
  DatabaseWriter& operator=(const DatabaseWriter&) = delete;
  const std::string& root() const { return root_; }
  // Every file written so far, relative to the root.
  std::vector<std::string> Written() const;

  // Bar files may be written from several threads once their folders exist.
  void MakeBarFolders(int code);
  // `path` lies below the root (the root's own text as its prefix).
  void WriteFile(const std::string& path, const char* data, size_t size) const;
  void WriteText(const std::string& name, const std::string& text) const;
  void WriteBars(int code, int16_t periodKind, const std::vector<BarRecord>& bars) const;
  // The daily, weekly and monthly bar files of one security; `days` has one entry per calendar
  // day. A split lands on the first bar at or after its day that has a trade.
  void WriteAllPeriods(const Calendar& calendar, int code, const std::vector<DailyBar>& days,
                       const std::vector<SplitDay>& splits) const;

 private:
  int FolderFd(const std::string& relative) const;

  std::string root_;
  int rootFd_ = -1;
  mutable std::mutex lock_;
  std::map<std::string, int> folders_;  // relative folder -> descriptor, made by MakeBarFolders
  mutable std::vector<std::string> written_;
};

// Opens the folder `name` inside `dirFd` without following a link, making it when missing; a
// link or file in its place is removed first (the caller owns that name). -1 with errno on failure.
int OpenOwnFolderAt(int dirFd, const std::string& name);

// The 300 records of period `period` (0 daily, 1 weekly, 2 monthly) into `records`. Bars before
// `fromBar` (an index into calendar.bars[period]) keep what `records` holds; the later ones are
// aggregated from `days` and carry the splits that land on them.
void FillPeriodBars(const Calendar& calendar, int period, const std::vector<DailyBar>& days,
                    const std::vector<SplitDay>& splits, size_t fromBar, std::vector<BarRecord>& records);

// index0..index9, 1000 records each; a record of no security holds code 0 and blanks. Names are
// CP932, cut to 16 bytes. Codes outside 1001..9999 are left out.
std::vector<std::string> IndexFileContents(const std::vector<std::pair<int, std::string>>& names);

// "KARAURI.TBL": one code a line, CR LF.
std::string CodeListText(const std::vector<int>& codes);

}  // namespace quelbo::import
