#include "screening/RunScreening.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "data/DataError.h"
#include "data/DataStore.h"
#include "data/FormatMask.h"
#include "data/NumberText.h"
#include "data/SharedState.h"
#include "data/SplitAdjust.h"
#include "screening/ParallelRun.h"

namespace quelbo {

namespace {

constexpr int kMinHistory = 50;          // weeks before the search week a stock must exceed

bool IsCodeSeparator(char c) {
  // Ctrl-Z: old editors end text files with it.
  return c == '\r' || c == '\n' || c == ',' || c == ' ' || c == '\t' || c == '\x1a';
}

std::string SystemReason(int err) { return std::strerror(err); }

}  // namespace

bool IsExtremeRange(const BarSet& b) {
  const int first = SlotOf(b.FirstBar);
  if (first < 1 || first > kSlots) return false;  // no bar at all
  float hi = b.Close[first];
  float lo = hi;
  const int last = SlotOf(b.LastBar);
  for (int i = first + 1; i <= last; ++i) {
    if (b.Close[i] == 0) continue;
    if (b.Close[i] > hi) hi = b.Close[i];
    if (b.Close[i] < lo) lo = b.Close[i];
  }
  const float lo100 = lo * 100.0f;
  return hi > 10000 && hi > lo100;
}

std::vector<float> ReadCodeList(const std::string& path) {
  // Plain reads: a stream would take a folder or a read error for an empty list.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw DataError(path, "cannot open the code list: " + SystemReason(errno));
  std::string text;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      throw DataError(path, "cannot read the code list: " + SystemReason(err));
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);

  std::vector<float> codes;
  size_t i = 0;
  while (true) {
    while (i < text.size() && IsCodeSeparator(text[i])) ++i;
    if (i >= text.size()) break;
    const size_t start = i;
    while (i < text.size() && !IsCodeSeparator(text[i])) ++i;
    const std::string item = text.substr(start, i - start);
    char* end = nullptr;
    const double v = std::strtod(item.c_str(), &end);
    if (end == item.c_str() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 3.0e38)
      throw DataError(path, "item " + std::to_string(codes.size() + 1) + " is not a stock code: \"" +
                                item + "\"");
    codes.push_back(static_cast<float>(v));
  }
  return codes;
}

std::string SlashDateText(int32_t d) { return FormatMask(d, "0000/00/00"); }

std::string ProgressLabelText(int counter, float code, const std::string& name) {
  return "[" + std::to_string(counter) + "]" + ShortestText(code) + name;
}

std::string ResultFileText(int32_t runDate, const std::vector<PassingStock>& stocks) {
  // Line 1 in print zones of 14 columns: each number with a sign blank before and a blank after.
  std::string zone1 = " " + std::to_string(runDate) + " ";
  if (zone1.size() < 14) zone1.resize(14, ' ');
  std::string text = zone1 + " " + std::to_string(stocks.size()) + " \r\n";
  int n = 0;
  for (const PassingStock& s : stocks) {
    text += std::to_string(++n) + "," + std::to_string(s.code) + ",\"" + s.name + "\"," +
            ShortestText(s.close) + "\r\n";
  }
  return text;
}

void ReplaceFileAtomically(const std::string& path, const std::string& bytes, const char* what) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

  // Keep the permissions of the file being replaced; a new file gets the usual ones.
  mode_t mode = 0666;
  bool keepMode = false;
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
    keepMode = true;
  }

  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = folder + "." + base + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw DataError(path, std::string("cannot write the ") + what + ": " + SystemReason(errno));

  auto fail = [&](int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    throw DataError(path, std::string("cannot write the ") + what + ": " + SystemReason(err));
  };
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(errno);
    done += static_cast<size_t>(n);
  }
  if (keepMode && ::fchmod(fd, mode) != 0) fail(errno);
  if (::fsync(fd) != 0) fail(errno);
  const int fdToClose = fd;
  fd = -1;
  if (::close(fdToClose) != 0) fail(errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) fail(errno);
}

bool SkipsStock(const BarSet& bars, int runBar) {
  return bars.RawClose[runBar] <= 0 || static_cast<float>(runBar) - bars.FirstBar <= kMinHistory ||
         IsExtremeRange(bars);
}

namespace {

// Weekly bars and calendar, the search month, the week, the code list: all read before any stock,
// so a bad list leaves the result file alone.
ScreeningResult StartRun(SharedState& state, ScreeningKind kind, std::vector<float>& codes) {
  const float searchBar = state.SearchBar;
  if (!(searchBar >= 1 && searchBar <= kSlots))
    throw std::invalid_argument("the search week must be a slot from 1 to 300");
  BarSet& bars = state.Bars;

  // A chart window may have left daily or monthly bars behind.
  bars.PeriodKind = kWeekly;
  LoadCalendar(state.DataRoot, bars);
  FindSearchMonth(state);

  ScreeningResult result;
  // The week written is the week tested, even if the cursor has moved since the start.
  result.runBar = static_cast<int>(std::nearbyint(searchBar));
  result.runDate = bars.BarDate[result.runBar];
  result.filePath = state.DataRoot + ResultFileName(kind);
  codes = ReadCodeList(state.DataRoot + "KARAURI.TBL");
  return result;
}

// The run in list order, one stock after the other.
void TestCodesInOrder(SharedState& state, ConditionFn condition, const std::vector<float>& codes,
                      ScreeningResult& result, ScreeningProgress* progress) {
  BarSet& bars = state.Bars;
  const int runBar = result.runBar;
  std::string name;
  for (float code : codes) {
    const int counter = ++result.codesRead;
    bars.CurrentCode = code;
    if (IsStockCode(code) && LookupStockName(state.DataRoot, code, name)) {
      if (progress) progress->Testing(counter, code, name);
      LoadBars(state.DataRoot, bars);
      AdjustSplits(bars);
      if (!SkipsStock(bars, runBar)) {
        int16_t passFlag = 0;
        condition(passFlag, state);
        if (passFlag == 1) {
          result.stocks.push_back(PassingStock{static_cast<int16_t>(std::nearbyint(code)), name,
                                               bars.RawClose[runBar]});
          if (progress) progress->Passed(static_cast<int>(result.stocks.size()), code, name);
        }
      }
    }
    if (progress) progress->CodeDone(counter);
  }
}

}  // namespace

ScreeningResult RunScreening(SharedState& state, ScreeningKind kind, ScreeningProgress* progress,
                             int threads) {
  std::vector<float> codes;
  ScreeningResult result = StartRun(state, kind, codes);
  if (progress) progress->RunStarted(result.runDate);
  TestCodesInParallel(state, kind, codes, result, progress, threads);
  ReplaceFileAtomically(result.filePath, ResultFileText(result.runDate, result.stocks));
  return result;
}

ScreeningResult RunScreening(SharedState& state, ScreeningKind kind, ConditionFn condition,
                             ScreeningProgress* progress) {
  ScreeningResult result = ScreenStocks(state, kind, condition, progress);
  ReplaceFileAtomically(result.filePath, ResultFileText(result.runDate, result.stocks));
  return result;
}

ScreeningResult ScreenStocks(SharedState& state, ScreeningKind kind, ConditionFn condition,
                             ScreeningProgress* progress) {
  std::vector<float> codes;
  ScreeningResult result = StartRun(state, kind, codes);
  if (progress) progress->RunStarted(result.runDate);
  TestCodesInOrder(state, condition, codes, result, progress);
  return result;
}

}  // namespace quelbo
