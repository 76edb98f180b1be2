/*
 * Writes the database files under a root folder: bar files of kSlots fixed 26-byte records (four
 * floats, an 8-byte volume, a 2-byte split percent) for the daily, weekly and monthly periods,
 * calendar texts, name index files and code lists. BuildCalendar groups the trading days into the
 * ranges each period's bars cover. FillPeriodBars turns daily prices into those bars with
 * AggregateBar and marks splits, and WriteBars passes the bytes to WriteFile. Every file is opened
 * through folder descriptors held by the writer, never through a path, so a link in the tree is
 * not followed. MakeBarFolders must run for a code before its bars are written, since FolderFd
 * refuses a folder it has not opened; a mutex guards the folder cache and the list of written
 * files.
 */
#include "import/DatabaseWriter.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "data/BarSet.h"
#include "data/Cp932.h"
#include "data/DataStore.h"
#include "data/FileIo.h"

static_assert(std::endian::native == std::endian::little, "the database is little-endian");

namespace quelbo::import {

namespace fs = std::filesystem;

namespace {

constexpr int kBarRecordSize = 26;
constexpr int kIndexRecordSize = 20;

// Days since 1970-01-01 through the chrono civil calendar: 19700101 gives 0 and 19700105 gives 4.
int64_t DayNumber(int32_t yyyymmdd) {
  using namespace std::chrono;
  const year_month_day d{year{yyyymmdd / 10000}, month{static_cast<unsigned>(yyyymmdd / 100 % 100)},
                         day{static_cast<unsigned>(yyyymmdd % 100)}};
  return sys_days{d}.time_since_epoch().count();
}

// Copies the fields byte for byte into the file layout, at offsets 0, 4, 8, 12, 16 and 24.
void PutRecord(char* p, const BarRecord& b) {
  std::memcpy(p, &b.open, 4);
  std::memcpy(p + 4, &b.high, 4);
  std::memcpy(p + 8, &b.low, 4);
  std::memcpy(p + 12, &b.close, 4);
  std::memcpy(p + 16, &b.volume, 8);
  std::memcpy(p + 24, &b.split, 2);
}

// Shares of day `d` per share of the oldest day: the product of the factors of the splits so far.
double BasisOf(const std::vector<SplitDay>& splits, int d) {
  // Splits must be sorted by day for the early break. Each percent p multiplies the basis by 1 +
  // p/100: one 100% split on or before d gives 2.
  double basis = 1.0;
  for (const SplitDay& s : splits) {
    if (s.day > d) break;
    basis *= 1.0 + s.percent / 100.0;
  }
  return basis;
}

}  // namespace

namespace {

// The split percent for `shares` new shares per old one, within what a bar file holds.
int16_t SplitPercentOfShares(double shares) {
  // Rounds (shares − 1) × 100 and clamps it to −99..32767: 2 shares give 100 and 0.1 shares (10:1)
  // give −90.
  return static_cast<int16_t>(std::clamp(std::round((shares - 1.0) * 100.0), -99.0, 32767.0));
}

}  // namespace

int16_t SplitPercentOf(double factor) {
  // A factor is the price multiplier, so shares are its inverse: 0.5 gives 100 and 10 gives −90.
  // Zero, negative, NaN and 1 give no split.
  if (!(factor > 0) || factor == 1.0) return 0;
  return SplitPercentOfShares(1.0 / factor);
}

bool SplitFitsBarFile(double factor) {
  if (!(factor > 0) || !std::isfinite(factor)) return false;
  // The same percent without the clamp, so a factor of 0.001 (99900%) is reported as not fitting
  // instead of being cut to 32767.
  const double percent = std::round((1.0 / factor - 1.0) * 100.0);
  return percent >= -99.0 && percent <= 32767.0;
}

int16_t CombinedSplit(int16_t first, int16_t second) {
  // Share counts multiply: two 100% splits are 4 shares, stored as 300.
  return SplitPercentOfShares((1.0 + first / 100.0) * (1.0 + second / 100.0));
}

// Days must be ascending. Days share a week or a month only when they are adjacent, and each
// period keeps only its newest kSlots ranges.
Calendar BuildCalendar(std::vector<int32_t> days) {
  Calendar c;
  c.days = std::move(days);
  const int n = static_cast<int>(c.days.size());
  std::vector<BarRange> weeks, months;
  int64_t prevWeek = 0;
  for (int d = 0; d < n; ++d) {
    // Day 0 of the epoch is a Thursday: weeks numbered this way begin on Monday.
    const int64_t week = (DayNumber(c.days[static_cast<size_t>(d)]) + 3) / 7;
    const int32_t month = c.days[static_cast<size_t>(d)] / 100;
    if (d > 0 && prevWeek == week) weeks.back().last = d;
    else weeks.push_back({d, d});
    if (d > 0 && c.days[static_cast<size_t>(d - 1)] / 100 == month) months.back().last = d;
    else months.push_back({d, d});
    prevWeek = week;
  }
  // Each daily bar is a one-day range over the newest kSlots days.
  for (int d = std::max(0, n - kSlots); d < n; ++d) c.bars[0].push_back({d, d});
  c.bars[1].assign(weeks.end() - std::min<ptrdiff_t>(kSlots, static_cast<ptrdiff_t>(weeks.size())), weeks.end());
  c.bars[2].assign(months.end() - std::min<ptrdiff_t>(kSlots, static_cast<ptrdiff_t>(months.size())), months.end());
  return c;
}

std::string CalendarText(const Calendar& calendar, int period) {
  std::string text;
  const std::vector<BarRange>& bars = calendar.bars[period];
  // Missing leading slots are written as "0" lines, so the text always has kSlots lines, aligned
  // with the bar records.
  for (size_t k = bars.size(); k < static_cast<size_t>(kSlots); ++k) text += "0\r\n";
  for (const BarRange& r : bars) {
    const size_t d = static_cast<size_t>(period == 2 ? r.first : r.last);
    // Dates are written as yymmdd (20240104 becomes 240104). A monthly bar is dated by its first
    // trading day, the others by their last.
    text += std::to_string(calendar.days[d] % 1000000) + "\r\n";
  }
  return text;
}

BarRecord AggregateBar(const std::vector<DailyBar>& days, const std::vector<SplitDay>& splits, BarRange range) {
  BarRecord out;
  int lastTraded = -1;
  // A bar without any traded day stays an all-zero record.
  for (int d = range.last; d >= range.first; --d)
    if (days[static_cast<size_t>(d)].traded) {
      lastTraded = d;
      break;
    }
  if (lastTraded < 0) return out;
  const double barBasis = BasisOf(splits, lastTraded);
  bool any = false;
  double o = 0, h = 0, l = 0, c = 0, v = 0;
  for (int d = range.first; d <= lastTraded; ++d) {
    const DailyBar& b = days[static_cast<size_t>(d)];
    if (!b.traded) continue;
    // Prices are expressed in the shares of the bar's last traded day. For a 100% split on
    // Wednesday, earlier days get k = 0.5: prices are halved and volume is doubled, rounded to
    // whole shares.
    const double k = BasisOf(splits, d) / barBasis;
    const double bo = b.open * k, bh = b.high * k, bl = b.low * k, bc = b.close * k;
    if (!any) {
      o = bo;
      h = bh;
      l = bl;
      any = true;
    }
    h = std::max(h, bh);
    l = std::min(l, bl);
    c = bc;
    v += k == 1.0 ? b.volume : std::round(b.volume / k);
  }
  out.open = static_cast<float>(o);
  // High and low are widened to include open and close, so high ≥ open, close ≥ low even when the
  // daily highs and lows disagree.
  out.high = static_cast<float>(std::max({h, o, c}));
  out.low = static_cast<float>(std::min({l, o, c}));
  out.close = static_cast<float>(c);
  out.volume = v;
  return out;
}

std::vector<BarRecord> ReadBarRecords(const std::string& path) {
  std::vector<BarRecord> records(kSlots);
  // A FIFO or device in the old database reads as an empty file instead of blocking.
  char buf[kSlots * kBarRecordSize];
  // A file shorter than the buffer is zero-filled, so every slot is parsed and the missing
  // trailing records read as zero.
  ReadAtZeroPadded(path, 0, reinterpret_cast<unsigned char*>(buf), sizeof buf);
  const size_t got = sizeof buf;
  for (size_t i = 0; i < static_cast<size_t>(kSlots) && (i + 1) * kBarRecordSize <= got; ++i) {
    const char* p = buf + i * kBarRecordSize;
    BarRecord& r = records[i];
    std::memcpy(&r.open, p, 4);
    std::memcpy(&r.high, p + 4, 4);
    std::memcpy(&r.low, p + 8, 4);
    std::memcpy(&r.close, p + 12, 4);
    std::memcpy(&r.volume, p + 16, 8);
    std::memcpy(&r.split, p + 24, 2);
  }
  return records;
}

DatabaseWriter::DatabaseWriter(std::string root) : root_(std::move(root)) {
  std::string folder = root_;
  // A trailing separator would make the open follow a link in the folder's place.
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Trailing slashes are removed so O_NOFOLLOW sees a link at the root itself; ELOOP is reported
  // as ENOTDIR.
  rootFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (rootFd_ < 0) throw WriteError(folder + ": フォルダを開けません: " + SystemReason(errno == ELOOP ? ENOTDIR : errno));
}

DatabaseWriter::~DatabaseWriter() {
  for (const auto& [name, fd] : folders_) ::close(fd);
  ::close(rootFd_);
}

// Two tries: a missing folder is made and opened again. A link or a plain file in its place
// (ELOOP, ENOTDIR) is unlinked and made again as a folder. If the second open still fails, errno
// is set to ENOTDIR.
int OpenOwnFolderAt(int dirFd, const std::string& name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno == ENOENT) {
      if (::mkdirat(dirFd, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    } else if (errno == ELOOP || errno == ENOTDIR) {
      if (::unlinkat(dirFd, name.c_str(), 0) != 0 || ::mkdirat(dirFd, name.c_str(), 0777) != 0) return -1;
    } else {
      return -1;
    }
  }
  errno = ENOTDIR;
  return -1;
}

void DatabaseWriter::MakeBarFolders(int code) {
  for (int16_t period : {kDaily, kWeekly, kMonthly}) {
    // The folder part of the code's bar path for this period, relative to the root.
    const std::string relative = fs::path(BarFilePath("", static_cast<float>(code), period)).parent_path().string();
    std::lock_guard<std::mutex> hold(lock_);
    if (folders_.count(relative)) continue;
    int fd = rootFd_;
    std::string made;
    // Every prefix of the path gets its own cached descriptor, so codes sharing parent folders
    // open each level only once.
    for (const fs::path& part : fs::path(relative)) {
      made += (made.empty() ? "" : "/") + part.string();
      auto it = folders_.find(made);
      if (it != folders_.end()) {
        fd = it->second;
        continue;
      }
      fd = OpenOwnFolderAt(fd, part.string());
      if (fd < 0) throw WriteError(root_ + made + ": フォルダを作れません: " + SystemReason(errno));
      folders_.emplace(made, fd);
    }
  }
}

int DatabaseWriter::FolderFd(const std::string& relative) const {
  // An empty relative path is the root; any other folder must already be cached by MakeBarFolders.
  if (relative.empty()) return rootFd_;
  std::lock_guard<std::mutex> hold(lock_);
  auto it = folders_.find(relative);
  if (it == folders_.end()) throw WriteError(root_ + relative + ": フォルダがありません");
  return it->second;
}

void DatabaseWriter::WriteFile(const std::string& path, const char* data, size_t size) const {
  // Paths under root_ are made relative; the part before the last slash names the cached folder
  // and the rest names the file.
  const std::string relative = path.compare(0, root_.size(), root_) == 0 ? path.substr(root_.size()) : path;
  const size_t slash = relative.find_last_of('/');
  const int dirFd = FolderFd(slash == std::string::npos ? std::string() : relative.substr(0, slash));
  const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  // An old file with no other name is written over in place: freeing and allocating thousands
  // of files costs the disk far more. Any other (a hard-linked backup, a link, a FIFO) is
  // replaced by a new file, so that another name of the old file keeps its bytes and a link is
  // removed, not followed.
  int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  // st stays zero when no old file could be opened, which later means no truncation is needed.
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    // ENOENT is fine: there is nothing to remove. O_EXCL then refuses anything that appears at the
    // name in between.
    if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
      throw WriteError(path + ": 作れません: " + SystemReason(errno));
    fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) throw WriteError(path + ": 作れません: " + SystemReason(errno));
  }
  size_t done = 0;
  int err = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 without an error is counted as EIO, so the loop cannot spin.
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // An old file reused in place is cut down to the new size when it was longer, so no stale tail
  // remains.
  if (err == 0 && st.st_size > static_cast<off_t>(size) && ::ftruncate(fd, static_cast<off_t>(size)) != 0) err = errno;
  // Start the write-back now, so that the sync before the exchange finds little left to do.
  if (err == 0) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  // A close error is kept only when no earlier error was recorded, so the first failure is the one
  // reported.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) throw WriteError(path + ": 書き込めません: " + SystemReason(err));
  std::lock_guard<std::mutex> hold(lock_);
  // Records the name relative to the root, so the caller can tell which files this run wrote.
  written_.push_back(relative);
}

std::vector<std::string> DatabaseWriter::Written() const {
  std::lock_guard<std::mutex> hold(lock_);
  return written_;
}

void DatabaseWriter::WriteText(const std::string& name, const std::string& text) const {
  WriteFile(root_ + name, text.data(), text.size());
}

void DatabaseWriter::WriteBars(int code, int16_t periodKind, const std::vector<BarRecord>& bars) const {
  char buf[kSlots * kBarRecordSize];
  // bars must hold at least kSlots records; each is packed in slot order.
  for (int i = 0; i < kSlots; ++i) PutRecord(buf + i * kBarRecordSize, bars[static_cast<size_t>(i)]);
  WriteFile(BarFilePath(root_, static_cast<float>(code), periodKind), buf, sizeof buf);
}

void FillPeriodBars(const Calendar& calendar, int period, const std::vector<DailyBar>& days,
                    const std::vector<SplitDay>& splits, size_t fromBar, std::vector<BarRecord>& records) {
  const std::vector<BarRange>& ranges = calendar.bars[period];
  // With fewer ranges than kSlots the leading slots stay empty: 3 ranges in 5 slots give lead 2.
  const size_t lead = static_cast<size_t>(kSlots) - ranges.size();
  records.resize(kSlots);
  for (size_t i = 0; i < lead; ++i) records[i] = BarRecord{};
  // Only bars from fromBar on are recomputed; earlier records are kept as the caller passed them.
  for (size_t i = fromBar; i < ranges.size(); ++i) records[lead + i] = AggregateBar(days, splits, ranges[i]);
  // A split inside a stretch without trades marks the next bar that has one, so that the
  // prices before it are still adjusted when the bars are loaded.
  for (const SplitDay& s : splits) {
    size_t i = lead;
    while (i < records.size() && ranges[i - lead].last < s.day) ++i;
    if (i == lead && (ranges.empty() || ranges.front().first > s.day)) continue;  // before the window
    while (i < records.size() && records[i].open == 0 && records[i].high == 0) ++i;
    if (i == records.size() || i - lead < fromBar) continue;
    BarRecord& r = records[i];
    // A bar holding two splits stores them combined: 100 and 100 become 300.
    r.split = r.split == 0 ? s.percent : CombinedSplit(r.split, s.percent);
  }
}

void DatabaseWriter::WriteAllPeriods(const Calendar& calendar, int code, const std::vector<DailyBar>& days,
                                     const std::vector<SplitDay>& splits) const {
  static constexpr int16_t kPeriodKinds[3] = {kDaily, kWeekly, kMonthly};
  // One buffer serves all three periods; each pass refills every slot from bar 0.
  std::vector<BarRecord> bars(kSlots);
  for (int p = 0; p < 3; ++p) {
    FillPeriodBars(calendar, p, days, splits, 0, bars);
    WriteBars(code, kPeriodKinds[p], bars);
  }
}

std::vector<std::string> IndexFileContents(const std::vector<std::pair<int, std::string>>& names) {
  // Ten files, one for each last digit of the path IndexLocationOf gives. Each has 1000 records of
  // 20 bytes: a 4-byte float code, zero when unused, and a 16-byte name padded with spaces.
  std::vector<std::string> contents(10);
  for (std::string& c : contents) {
    c.assign(1000 * kIndexRecordSize, '\0');
    for (int r = 0; r < 1000; ++r) std::memset(c.data() + r * kIndexRecordSize + 4, ' ', 16);
  }
  for (const auto& [code, name] : names) {
    IndexLocation where;
    // Codes without an index location are left out.
    if (!IndexLocationOf("", static_cast<float>(code), where)) continue;
    const int digit = where.path.back() - '0';
    // Records are numbered from 1 within their file.
    char* rec = contents[static_cast<size_t>(digit)].data() + (where.record - 1) * kIndexRecordSize;
    const float fc = static_cast<float>(code);
    // The CP932 name is cut to the 16 bytes the record holds; the field is blanked first so a
    // shorter name is space-padded.
    const std::string cut = CutCp932(name, 16);
    std::memcpy(rec, &fc, 4);
    std::memset(rec + 4, ' ', 16);
    std::memcpy(rec + 4, cut.data(), cut.size());
  }
  return contents;
}

std::string CodeListText(const std::vector<int>& codes) {
  std::string text;
  // One code per line, each line ended with CR LF.
  for (int code : codes) text += std::to_string(code) + "\r\n";
  return text;
}

}  // namespace quelbo::import
