#pragma once
// Reading the price database. Files are opened read-only and closed before each routine returns.
//
// Missing "driver" or calendar, a calendar with fewer than 300 dates or none but zeros: DataError.
// Missing, short or non-regular bar and index files read as all-zero records.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "data/BarSet.h"

namespace quelbo {

struct SharedState;

// The index average's code: the market's own bars, index record and chart.
inline constexpr int16_t kIndexAverageCode = 1004;

// Codes from 1301 on are stocks; those below are indices and other non-stocks.
inline bool IsStockCode(float code) { return code >= 1301; }

// Monthly slices are addressed by record number; the arrays hold slots 0..301.
using MonthArray = std::array<float, kSlots + 2>;

// The data root named by the first line of "driver" in `workDir`, ending in "/": a relative name
// is taken in `workDir`, and a name without the final "/" is taken when it names a folder.
// DataError when "driver" is missing, unreadable or names no usable folder.
std::string ReadDataRoot(const std::filesystem::path& workDir);
// The folder name on the first line of a "driver" text (plain up to a comma or line end, or in
// quotes): UTF-8 as it stands, else decoded from CP932. Empty, with `problem` set, when the line
// names none, leaves a quote open or holds a control character.
std::string DriverFolderName(std::string_view text, std::string& problem);
// The first line (without line end) of a "driver" naming `folder` (UTF-8); empty when no line
// can name it so that DriverFolderName gives it back.
std::string DriverLine(const std::string& folder);
void ReadDataRoot(SharedState& state);

// yymmdd calendar entry to yyyymmdd: above 700000 the 1900s, anything else (0 too) the 2000s.
int32_t CenturyDate(int32_t yymmdd);

const char* CalendarFileName(int16_t periodKind);
void LoadCalendar(const std::string& dataRoot, BarSet& bars);

std::string BarFilePath(const std::string& dataRoot, float code, int16_t periodKind);
void LoadBars(const std::string& dataRoot, BarSet& bars);

// LoadBars in two halves, for callers that read many files before they decode them: the 300 raw
// records of a bar file (zeros where the file holds none), and their decoding into `bars`, which,
// like LoadBars, keeps LastBar when no record holds a bar.
inline constexpr int kBarRecordBytes = 26;
using BarRecords = std::array<unsigned char, kSlots * kBarRecordBytes>;
void ReadBarRecords(const std::string& dataRoot, float code, int16_t periodKind, BarRecords& records);
void DecodeBars(const BarRecords& records, BarSet& bars);

struct IndexLocation {
  std::string path;
  int record = 0;  // 1-based
};
// Where the name of `code` lives; false for codes outside 1001..9999, which have no record.
bool IndexLocationOf(const std::string& dataRoot, float code, IndexLocation& where);
// Sets `name` to the record's 16 raw bytes whether or not its code matches.
bool LookupStockName(const std::string& dataRoot, float code, std::string& name);

void ReadMonthlySlice(const std::string& dataRoot, float code, int16_t first, int16_t last,
                      MonthArray& opens, MonthArray& highs, MonthArray& lows, MonthArray& closes);

// SearchMonth from SearchBar and the calendar in Bars.BarDate. When no monthly entry is later
// than the search week, the last non-empty monthly slot (the week belongs to the newest month).
void FindSearchMonth(SharedState& state);

// First slot whose BarDate equals `date`, or -1.
int16_t FindDateSlot(const BarSet& bars, int32_t date);

// Volume as held after loading: rounded to one decimal the way a "########.#" mask does.
double RoundVolume(double v);

}  // namespace quelbo
