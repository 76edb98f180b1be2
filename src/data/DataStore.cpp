/*
 * Reads the price database. A "driver" file names the folder. Calendars hold kSlots yymmdd items,
 * bar files hold one 26-byte record per slot, and index files hold 20-byte name records. Slots are
 * numbered from 1, and slot 0 of each array is left alone. LoadBars is ReadBarRecords followed by
 * DecodeBars. DriverLine checks each line it would write by reading it back through
 * DriverFolderName. Bar and index reads go through ReadAtZeroPadded, so a missing or short file
 * decodes as zero records rather than failing.
 */
#include "data/DataStore.h"

#include <bit>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/Cp932.h"
#include "data/DataError.h"
#include "data/FileIo.h"
#include "data/NumberText.h"
#include "data/SharedState.h"

// Get copies the file's bytes straight into floats, doubles and int16s, which gives the stored
// values only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "the database is little-endian");

namespace quelbo {

namespace {

constexpr int kBarRecord = kBarRecordBytes;
constexpr int kIndexRecord = 20;

// memcpy rather than a cast, because fields at offsets such as 16 and 24 of a 26-byte record are
// not aligned.
template <class T>
T Get(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Far beyond what a first line or 300 dates take; anything larger is not such a file.
constexpr size_t kDriverLimit = 64 * 1024;
constexpr size_t kCalendarLimit = 1024 * 1024;

// A calendar item: yymmdd in plain digits, or 0 for a slot without a date.
bool IsCalendarItem(std::string_view item, int32_t& v) {
  // Six digits at most keeps from_chars within int32. For example "240315" has month 3 and day 15
  // and passes, while "241315" fails on month 13. The year is not checked.
  if (item.empty() || item.size() > 6 || item.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  std::from_chars(item.data(), item.data() + item.size(), v);
  const int month = v / 100 % 100, day = v % 100;
  return v == 0 || (month >= 1 && month <= 12 && day >= 1 && day <= 31);
}

// The first 300 items of a calendar file. A calendar without a single date (all zeros) is refused
// as well: every week would match it.
SlotArray<int32_t> ReadCalendarItems(const std::string& path) {
  const std::string text = ReadFileWhole(path, kCalendarLimit, "calendar");
  SlotArray<int32_t> items{};
  int count = 0;
  bool anyDate = false;
  for (std::string_view item : ListItems(text)) {
    // Items after the first kSlots are ignored.
    if (count == kSlots) break;
    int32_t v = 0;
    if (!IsCalendarItem(item, v))
      throw DataError(path, "item " + std::to_string(count + 1) + " is not a date: " + QuotedExcerpt(item));
    // Pre-increment stores the first item in slot 1, so slot 0 stays 0.
    items[++count] = v;
    anyDate = anyDate || v != 0;
  }
  if (count < kSlots)
    throw DataError(path, "holds " + std::to_string(count) + " dates; " + std::to_string(kSlots) +
                              " are needed");
  if (!anyDate) throw DataError(path, "holds no date: every item is 0");
  return items;
}

std::string CodeText(float code) {
  // The sign is dropped and at most four characters are kept.
  std::string s = ShortestText(code);
  if (!s.empty() && s[0] == '-') s.erase(0, 1);
  return s.substr(0, 4);
}

}  // namespace

std::string DriverFolderName(std::string_view text, std::string& problem) {
  problem.clear();
  // Leading blanks are skipped. A quoted name keeps its commas and blanks, while a plain name ends
  // at a comma or line end and loses trailing blanks. For example, "  db/ ,x" gives "db/".
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string root;
  if (i < text.size() && text[i] == '"') {
    const size_t close = text.find('"', i + 1);
    const size_t lineEnd = text.find_first_of("\r\n", i + 1);
    // A closing quote found only on a later line counts as unclosed. With no line end at all,
    // lineEnd is npos and any close passes.
    if (close == std::string_view::npos || close > lineEnd) {
      problem = "the quote on its first line is not closed";
      return {};
    }
    root = text.substr(i + 1, close - i - 1);
  } else {
    const size_t end = text.find_first_of(",\r\n", i);
    root = text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    while (!root.empty() && (root.back() == ' ' || root.back() == '\t')) root.pop_back();
  }
  if (root.empty()) {
    problem = "names no database folder on its first line";
    return {};
  }
  for (char c : root) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') {
      problem = "the folder name on its first line holds a control character: " + QuotedExcerpt(root);
      return {};
    }
  }
  // Folder names are UTF-8 here; a "driver" written on Windows holds CP932.
  if (!IsValidUtf8(root)) {
    const std::string decoded = Cp932ToUtf8(root);
    // Undecodable bytes come back as U+FFFD (EF BF BD), so finding one means the bytes are not
    // CP932 either.
    if (decoded.empty() || decoded.find("\xEF\xBF\xBD") != std::string::npos) {
      problem = "the folder name on its first line is neither UTF-8 nor CP932: " + QuotedExcerpt(root);
      return {};
    }
    root = decoded;
  }
  return root;
}

std::string DriverLine(const std::string& folder) {
  // A name is written plain only when the plain reader would give it back whole. That means no
  // comma, and no quote or blank at the start and no blank at the end, since those would be cut or
  // trimmed.
  const bool plain = !folder.empty() && folder.find(',') == std::string::npos &&
                     folder.front() != '"' && folder.front() != ' ' && folder.front() != '\t' && folder.back() != ' ' &&
                     folder.back() != '\t';
  const std::string line = plain ? folder : "\"" + folder + "\"";
  // Whatever the reader would not give back exactly (a control character, a quote inside a name
  // that needs quoting, a name that is not UTF-8) cannot be written.
  std::string problem;
  // The line is read back as the reader would. For example, a name holding both a comma and a
  // quote ends early at the inner quote, does not match, and yields empty.
  if (!IsValidUtf8(folder) || DriverFolderName(line + "\r\n", problem) != folder) return {};
  return line;
}

std::string ReadDataRoot(const std::filesystem::path& workDir) {
  const std::string path = (workDir / "driver").string();
  const std::string text =
      ReadFileWhole(path, kDriverLimit, "file \"driver\" that names the price database folder");
  std::string problem;
  std::string root = DriverFolderName(text, problem);
  if (root.empty()) throw DataError(path, problem);
  // A relative folder belongs to the working folder, wherever the program was started.
  if (root.front() != '/' && !workDir.empty() && workDir != ".") root = (workDir / root).string();
  // A name without the final "/" is accepted only when it is an existing folder; the "/" is then
  // appended.
  if (root.back() != '/') {
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec))
      throw DataError(path, "names " + QuotedExcerpt(root, 200) +
                                ", which is not a folder (a folder name ends in \"/\")");
    root += '/';
  }
  return root;
}

void ReadDataRoot(SharedState& state) { state.DataRoot = ReadDataRoot(state.WorkDir); }

int32_t CenturyDate(int32_t yymmdd) {
  // For example, 991231 gives 19991231, 240315 gives 20240315, and an empty slot (0) gives
  // 20000000.
  return yymmdd > 700000 ? yymmdd + 19000000 : yymmdd + 20000000;
}

const char* CalendarFileName(int16_t periodKind) {
  switch (periodKind) {
    case kDaily: return "date.day";
    case kMonthly: return "date.mon";
    // Any kind other than daily or monthly reads the weekly calendar.
    default: return "date.wek";
  }
}

void LoadCalendar(const std::string& dataRoot, BarSet& bars) {
  SlotArray<int32_t> items = ReadCalendarItems(dataRoot + CalendarFileName(bars.PeriodKind));
  for (int i = 1; i <= kSlots; ++i) {
    bars.RawDate[i] = static_cast<float>(items[i]);
    bars.BarDate[i] = CenturyDate(items[i]);
  }
}

// For example, daily 1301 gives whole 1 and the path "d/1/d1301". 2000 is an exact multiple, so
// its folder drops to 1: "d/1/d2000". 12345 gives folder 12, cut to its first digit: "d/1/d1234".
std::string BarFilePath(const std::string& dataRoot, float code, int16_t periodKind) {
  const char letter = periodKind == kDaily ? 'd' : periodKind == kMonthly ? 'm' : 'w';
  double whole = std::floor(static_cast<double>(code) / 1000.0);
  // No stock has such a code; keep the conversion below defined for whatever a file held.
  if (!(std::fabs(whole) < 1e15)) whole = 0;
  long folder = static_cast<long>(whole);
  if (static_cast<double>(code) == whole * 1000.0) folder -= 1;
  std::string folderText = std::to_string(folder).substr(0, 1);
  std::string path = dataRoot;
  path += letter;
  path += '/';
  path += folderText;
  path += '/';
  path += letter;
  path += CodeText(code);
  return path;
}

double RoundVolume(double v) {
  // Round half away from zero on the value's 15-digit decimal form, as a display mask does.
  // Whole numbers, the usual volume, come back as they are. Truncating through an integer keeps
  // this cheap on the load path (floor is a library call without SSE4.1).
  if (!(std::fabs(v) < 1e14) || v == static_cast<double>(static_cast<long long>(v))) return v;
  // Away from a tie the tenths are plain to see; only near one does the decimal form decide.
  const double t = std::fabs(v) * 10.0;
  const double whole = static_cast<double>(static_cast<long long>(t));
  const double frac = t - whole;
  if (std::fabs(frac - 0.5) > 1e-6) {
    const double r = (frac < 0.5 ? whole : whole + 1) / 10.0;
    return v < 0 ? -r : r;
  }
  // Near a tie, binary error could tip the rounding either way, so the 15-digit text decides. For
  // example, 0.25 prints as "0.25", its tenths are 2, the '5' raises them to 3, and the result is
  // 0.3.
  char buf[64];
  *std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::general, 15).ptr = '\0';
  // Within this range, exponent form appears only for very small values.
  if (std::strchr(buf, 'e') != nullptr) {
    if (std::fabs(v) < 0.05) return 0.0;
    return v;
  }
  const char* dot = std::strchr(buf, '.');
  // With no second decimal digit, the value already has one decimal.
  if (dot == nullptr || dot[1] == '\0' || dot[2] == '\0') return v;
  bool negative = buf[0] == '-';
  long long tenths = 0;
  // Reads the digits up to the first decimal place as whole tenths: "12.35" gives 123, and the '5'
  // makes 124, that is 12.4.
  for (const char* p = buf + (negative ? 1 : 0); p <= dot + 1; ++p)
    if (*p != '.') tenths = tenths * 10 + (*p - '0');
  if (dot[2] >= '5') ++tenths;
  double r = static_cast<double>(tenths) / 10.0;
  return negative ? -r : r;
}

void ReadBarRecords(const std::string& dataRoot, float code, int16_t periodKind, BarRecords& records) {
  // A single read of all kSlots records from the start of the file.
  ReadAtZeroPadded(BarFilePath(dataRoot, code, periodKind), 0, records.data(), records.size());
}

void LoadBars(const std::string& dataRoot, BarSet& b) {
  BarRecords buf;
  ReadBarRecords(dataRoot, b.CurrentCode, b.PeriodKind, buf);
  DecodeBars(buf, b);
}

void DecodeBars(const BarRecords& buf, BarSet& b) {
  // Each record holds open, high, low and close as floats at offsets 0, 4, 8 and 12, the volume as
  // a double at 16, and the split ratio as an int16 at 24.
  for (int i = 1; i <= kSlots; ++i) {
    const unsigned char* r = buf.data() + (i - 1) * kBarRecord;
    b.RawOpen[i] = Get<float>(r);
    b.RawHigh[i] = Get<float>(r + 4);
    b.RawLow[i] = Get<float>(r + 8);
    b.RawClose[i] = Get<float>(r + 12);
    b.Volume[i] = RoundVolume(Get<double>(r + 16));
    b.SplitRatio[i] = Get<int16_t>(r + 24);
  }
  // LastBar is the latest slot whose open and high are both nonzero. When there is no such slot,
  // LastBar keeps its previous value.
  for (int i = kSlots; i >= 1; --i) {
    if (b.RawOpen[i] != 0 && b.RawHigh[i] != 0) {
      b.LastBar = static_cast<float>(i);
      break;
    }
  }
  const int last = SlotOf(b.LastBar);
  for (int i = 1; i <= last; ++i)
    if (b.Volume[i] == 0) b.Volume[i] = 1;
  for (int i = 2; i <= last; ++i) {
    // An empty slot copies the bar before it. Because the loop runs forward, a run of empty slots
    // all take the last real bar. Slot 1 has no earlier bar and is skipped.
    if (b.RawOpen[i] == 0) {
      b.RawOpen[i] = b.RawOpen[i - 1];
      b.RawHigh[i] = b.RawHigh[i - 1];
      b.RawLow[i] = b.RawLow[i - 1];
      b.RawClose[i] = b.RawClose[i - 1];
    }
  }
  // One past the last slot when no close is nonzero, even after the filling above.
  b.FirstBar = 301;
  for (int i = 1; i <= kSlots; ++i) {
    if (b.RawClose[i] != 0) {
      b.FirstBar = static_cast<float>(i);
      break;
    }
  }
}

bool IndexLocationOf(const std::string& dataRoot, float code, IndexLocation& where) {
  if (!(code >= 1001 && code <= 9999)) return false;
  double c = static_cast<double>(code);
  // For example, 1301 is record 301 of "index1". 2000 would be record 0, so it becomes record 1000
  // of the file for 1000, "index1". Each indexN therefore holds N001 through (N+1)000, and any
  // fraction of a code is cut off.
  double thousands = std::floor(c / 1000.0);
  int record = static_cast<int>(c - 1000.0 * thousands);
  char digit = CodeText(code)[0];
  if (record == 0) {
    record = 1000;
    digit = CodeText(static_cast<float>(c - 1000.0))[0];
  }
  where.path = dataRoot + "index" + digit;
  where.record = record;
  return true;
}

bool LookupStockName(const std::string& dataRoot, float code, std::string& name) {
  IndexLocation where;
  if (!IndexLocationOf(dataRoot, code, where)) {
    name.clear();
    return false;
  }
  unsigned char rec[kIndexRecord];
  // Each record holds the stored code as a float, followed by 16 name bytes. The result is true
  // only when that code equals `code`.
  ReadAtZeroPadded(where.path, static_cast<long>(where.record - 1) * kIndexRecord, rec, sizeof rec);
  name.assign(reinterpret_cast<const char*>(rec + 4), 16);
  return Get<float>(rec) == code;
}

void ReadMonthlySlice(const std::string& dataRoot, float code, int16_t first, int16_t last,
                      MonthArray& opens, MonthArray& highs, MonthArray& lows, MonthArray& closes) {
  // The range is clamped to slots 1..kSlots, and only those records are read, in one call. Entries
  // outside the range keep their values.
  int lo = std::max<int>(first, 1);
  int hi = std::min<int>(last, kSlots);
  if (lo > hi) return;
  unsigned char buf[kSlots * kBarRecord];
  size_t size = static_cast<size_t>(hi - lo + 1) * kBarRecord;
  ReadAtZeroPadded(BarFilePath(dataRoot, code, kMonthly), static_cast<long>(lo - 1) * kBarRecord, buf,
                 size);
  for (int k = lo; k <= hi; ++k) {
    const unsigned char* r = buf + (k - lo) * kBarRecord;
    opens[k] = Get<float>(r);
    highs[k] = Get<float>(r + 4);
    lows[k] = Get<float>(r + 8);
    closes[k] = Get<float>(r + 12);
  }
}

void FindSearchMonth(SharedState& state) {
  // The monthly calendar is read before the range check, so a bad calendar throws even when
  // SearchBar is out of range.
  SlotArray<int32_t> months = ReadCalendarItems(state.DataRoot + "date.mon");
  const int bar = SlotOf(state.SearchBar);
  if (bar < 1 || bar > kSlots) {
    state.SearchMonth = 0;
    return;
  }
  const int32_t week = state.Bars.BarDate[bar];
  // SearchMonth is the slot before the first month later than the search week. For example, if the
  // week is 20240215 and slot 3 holds 240301, the result is 2. An empty month reads as 20000000,
  // which is later only than a week dated before 2000.
  for (int i = 1; i <= kSlots; ++i) {
    if (week < CenturyDate(months[i])) {
      state.SearchMonth = static_cast<int16_t>(i - 1);
      return;
    }
  }
  int lastFilled = 0;
  for (int i = kSlots; i >= 1; --i) {
    if (months[i] != 0) {
      lastFilled = i;
      break;
    }
  }
  state.SearchMonth = static_cast<int16_t>(lastFilled);
}

int16_t FindDateSlot(const BarSet& bars, int32_t date) {
  for (int i = 1; i <= kSlots; ++i)
    if (bars.BarDate[i] == date) return static_cast<int16_t>(i);
  return -1;
}

}  // namespace quelbo
