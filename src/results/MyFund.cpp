/*
 * Registers result list rows in a fund transfer file. The ask callback asks the user for a fund
 * number and a start slot, and ReadAnswer parses each answer. When a confirm callback is given,
 * the user is asked before records that already hold data are overwritten. One fixed-size record
 * per row is then written at FundOffset of its slot. A record holds three floats: code, result
 * date minus 20000000, and close. FundWriteStatus reports either a system error reason or the
 * first cell that would not parse.
 */
#include "results/MyFund.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "data/Cp932.h"
#include "data/FileIo.h"
#include "data/FormatMask.h"
#include "data/NumberText.h"
#include "data/SharedState.h"

// Floats are copied as native bytes, so the record layout matches only on little-endian machines.
static_assert(std::endian::native == std::endian::little, "the transfer file is little-endian");

namespace quelbo {

namespace {

// Cells come in rows of eight: row 0 is a header, column 1 holds the code and column 3 the close.
constexpr int kCols = 8;

bool Ignored(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void PutFloat(unsigned char* p, float v) { std::memcpy(p, &v, sizeof v); }

// pwrite writes at an absolute offset without moving the file position and may write less than
// asked, hence the loop. A write of zero bytes is turned into EIO so that Fail gets a meaningful
// errno.
bool WriteAll(int fd, const unsigned char* p, size_t size, long offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd, p + done, size - done, offset + static_cast<long>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void Fail(FundWriteStatus& st, int err) {
  st.ok = false;
  st.errorNumber = err;
  st.reason = SystemReason(err);
}

// What an input method types with Japanese input on: full-width digits, point, signs and blank
// stand for their half-width selves. Other double-byte characters pass whole.
std::string HalfWidth(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // A lead byte at the very end of the text is copied alone.
    if (!IsLeadByte(lead) || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const auto trail = static_cast<unsigned char>(text[i + 1]);
    char half = 0;
    // A trail byte in that range becomes '0' plus its distance from the start of the range.
    if (lead == 0x82 && trail >= 0x4F && trail <= 0x58) half = static_cast<char>('0' + (trail - 0x4F));
    if (lead == 0x81) {
      switch (trail) {
        case 0x40: half = ' '; break;  // "　"
        case 0x44: half = '.'; break;  // "．"
        case 0x7B: half = '+'; break;  // "＋"
        case 0x7C: half = '-'; break;  // "－"
      }
    }
    if (half != 0) {
      out += half;
    } else {
      out += text.substr(i, 2);
    }
    ++i;
  }
  return out;
}

}  // namespace

// Returns 0 when no digits lead the text (empty or letters), and nullopt when the value falls
// outside int16_t. For example, "1.5e2" gives 150, "40000" gives nullopt, and "2.5" gives 2 under
// the default round-to-even mode.
std::optional<int16_t> ReadAnswer(const std::string& text) {
  std::string s;
  for (char c : HalfWidth(text))
    if (!Ignored(c)) s += c;

  // The leading numeric part: sign, digits, point, digits, exponent.
  size_t i = 0;
  bool negative = false;
  // Only one sign, before the digits, is read.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::string intDigits, fracDigits;
  while (i < s.size() && IsDigit(s[i])) intDigits += s[i++];
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) fracDigits += s[i++];
  }
  if (intDigits.empty() && fracDigits.empty()) return int16_t{0};
  long exponent = 0;
  // An exponent letter counts only when a character follows it; 'd' and 'D' are accepted as well
  // as 'e' and 'E'.
  if (i + 1 < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (s[j] == '+' || s[j] == '-') expNegative = s[j++] == '-';
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) {
        // The exponent stops growing at 100000, which keeps long from overflowing; the magnitude
        // check below then rejects it.
        if (exponent < 100000) exponent = exponent * 10 + (s[j] - '0');
        ++j;
      }
      if (expNegative) exponent = -exponent;
    }
  }

  // Place of the first significant digit decides whether the value can be whole and 16-bit.
  std::string digits = intDigits + fracDigits;
  size_t firstNonZero = digits.find_first_not_of('0');
  if (firstNonZero == std::string::npos) return int16_t{0};
  // Digits before the point, counted from the first significant digit, plus the exponent: "123"
  // gives 3, "0.005" gives 1 - 3 = -2, and "1e6" gives 7.
  long magnitude = static_cast<long>(intDigits.size()) - static_cast<long>(firstNonZero) + exponent;
  if (magnitude > 6) return std::nullopt;   // at least 1e6
  if (magnitude < -1) return int16_t{0};   // below 0.01: rounds to 0

  // Rebuilt from its parts so that from_chars gets a plain form: "+.5" becomes "0.5e0".
  std::string number = intDigits.empty() ? "0" : intDigits;
  if (!fracDigits.empty()) number += "." + fracDigits;
  number += "e" + std::to_string(exponent);
  double v = 0;
  auto r = std::from_chars(number.data(), number.data() + number.size(), v);
  if (r.ec != std::errc()) return int16_t{0};
  if (negative) v = -v;
  double whole = std::nearbyint(v);
  if (whole < -32768 || whole > 32767) return std::nullopt;
  return static_cast<int16_t>(whole);
}

std::filesystem::path FundFilePath(const std::filesystem::path& workDir, int fundNumber) {
  // Fund 7 gives the file "INPTMP7" in workDir.
  return workDir / ("INPTMP" + std::to_string(fundNumber));
}

std::array<unsigned char, kFundRecordSize> MakeFundRecord(float code, int32_t resultDate, float close) {
  std::array<unsigned char, kFundRecordSize> rec{};
  PutFloat(rec.data(), code);
  // Floats hold integers exactly only up to 2^24. Eight-digit values from 20000000 up can lose
  // their last digit, so the offset is subtracted before the conversion.
  PutFloat(rec.data() + 4, static_cast<float>(resultDate - 20000000));
  PutFloat(rec.data() + 8, close);
  return rec;
}

FundWriteStatus WriteFundRecords(const std::filesystem::path& workDir, int fundNumber, int start,
                                 const std::vector<std::string>& cells, int32_t resultDate) {
  FundWriteStatus st;
  st.path = FundFilePath(workDir, fundNumber).string();
  // Never through a symbolic link: a link named like a transfer file would have us write into
  // whatever it points at. Created only when missing, so a failure can take back what it made.
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  bool created = false;
  int fd = ::open(st.path.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT) {
    // O_EXCL makes sure that created is true only when this call made the file, even if one
    // appears between the two opens.
    fd = ::open(st.path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    created = fd >= 0;
  }
  if (fd < 0) {
    Fail(st, errno);
    return st;
  }
  struct stat info {};
  // A directory reports EISDIR with the system's text. Anything else, including a failed fstat,
  // reports EINVAL with its own message.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    Fail(st, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (!S_ISDIR(info.st_mode)) st.reason = "通常のファイルではありません";
    ::close(fd);
    return st;
  }
  // Only whole rows of eight cells count; a trailing partial row is ignored.
  const int rows = static_cast<int>(cells.size()) / kCols;
  int k = start;
  // Row 0, the header, is skipped, and rows that would go past slot kFundSlots are dropped without
  // an error.
  for (int r = 1; r < rows && k <= kFundSlots; ++r, ++k) {
    const std::string& codeText = cells[static_cast<size_t>(r * kCols + 1)];
    const std::string& closeText = cells[static_cast<size_t>(r * kCols + 3)];
    auto code = ParseNumberTextF(codeText);
    auto close = ParseNumberTextF(closeText);
    if (!code || !close) {
      st.ok = false;
      st.badRow = r;
      // Names the first cell that fails: the code in column 1 when it is bad, otherwise the close
      // in column 3.
      st.badColumn = code ? 3 : 1;
      st.badText = code ? closeText : codeText;
      break;
    }
    auto rec = MakeFundRecord(*code, resultDate, *close);
    if (!WriteAll(fd, rec.data(), rec.size(), FundOffset(k))) {
      Fail(st, errno);
      break;
    }
    ++st.rowsWritten;
  }
  // Data is synced only when every write succeeded, and a close failure is reported only when
  // nothing failed before it.
  if (st.ok && ::fsync(fd) != 0) Fail(st, errno);
  if (::close(fd) != 0 && st.ok) Fail(st, errno);
  // What was written stays, as it would in an existing file; an empty file made by a failed
  // registration only looks like a list that is not there.
  if (!st.ok && created && st.rowsWritten == 0) ::unlink(st.path.c_str());
  return st;
}

FundQuestion FundNumberQuestion() {
  return {Utf8ToCp932("マイファンドへ登録します。ファンド番号を入力して下さい。(1-50)"),
          Utf8ToCp932("マイファンドへ登録"), "50"};
}

FundQuestion FundSlotQuestion(int fundNumber) {
  return {Utf8ToCp932("マイファンド") + std::to_string(fundNumber) +
              Utf8ToCp932("番の何番目から登録しますか？(1-999)"),
          Utf8ToCp932("何番目からの書き込み"), "1"};
}

FundQuestion FundOverwriteQuestion(int fundNumber, const std::vector<int>& slots) {
  return {Utf8ToCp932("マイファンド") + std::to_string(fundNumber) + Utf8ToCp932("番の ") +
              Utf8ToCp932(SlotRunsText(slots)) + Utf8ToCp932(" 番目には、既に登録があります（") +
              std::to_string(slots.size()) + Utf8ToCp932("件）。\n上書きしますか？"),
          Utf8ToCp932("マイファンドへ登録"), ""};
}

std::vector<int> OccupiedFundSlots(const std::filesystem::path& workDir, int fundNumber, int start, int count) {
  std::vector<int> occupied;
  // The range is clipped at kFundSlots; a start below 1 or a count of 0 gives no slots.
  const int last = std::min(kFundSlots, start + count - 1);
  if (start < 1 || last < start) return occupied;
  const std::string path = FundFilePath(workDir, fundNumber).string();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // A missing or unreadable file means no slot is taken.
  if (fd < 0) return occupied;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // The buffer starts zeroed and a short read stops the loop, so slots past the end of the file
    // count as free.
    std::vector<unsigned char> bytes(static_cast<size_t>(last - start + 1) * kFundRecordSize, 0);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done,
                                FundOffset(start) + static_cast<long>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    for (int k = start; k <= last; ++k) {
      const auto* rec = bytes.data() + static_cast<size_t>(k - start) * kFundRecordSize;
      // A record counts as occupied when any of its bytes is nonzero.
      if (std::any_of(rec, rec + kFundRecordSize, [](unsigned char b) { return b != 0; })) occupied.push_back(k);
    }
  }
  ::close(fd);
  return occupied;
}

// For example, {3, 4, 5, 9} gives "3〜5, 9", and with maxRuns 1 it gives "3〜5, …". Slots must be in
// ascending order for runs to join.
std::string SlotRunsText(const std::vector<int>& slots, size_t maxRuns) {
  std::string text;
  size_t runs = 0;
  for (size_t i = 0; i < slots.size();) {
    size_t j = i;
    while (j + 1 < slots.size() && slots[j + 1] == slots[j] + 1) ++j;
    if (runs == maxRuns) return text + ", …";
    if (runs > 0) text += ", ";
    text += std::to_string(slots[i]);
    if (j > i) text += "〜" + std::to_string(slots[j]);
    ++runs;
    i = j + 1;
  }
  return text;
}

FundResult RegisterMyFund(const SharedState& state, const std::vector<std::string>& cells,
                          const FundAsk& ask, const FundConfirm& confirm) {
  // Uses the shared state's working folder and result date.
  return RegisterMyFund(state.WorkDir, state.ResultDate, cells, ask, confirm);
}

FundResult RegisterMyFund(const std::filesystem::path& workDir, int32_t resultDate,
                          const std::vector<std::string>& cells, const FundAsk& ask, const FundConfirm& confirm) {
  FundResult res;
  // question names the step that stopped the registration: 1 the fund number, 2 the start slot, 3
  // a declined overwrite. outcome then keeps its default.
  auto number = ReadAnswer(ask(FundNumberQuestion()));
  if (!number || !FundNumberInRange(*number)) {
    res.question = 1;
    return res;
  }
  res.fundNumber = *number;
  auto start = ReadAnswer(ask(FundSlotQuestion(*number)));
  if (!start || !FundSlotInRange(*start)) {
    res.question = 2;
    return res;
  }
  res.start = *start;
  // Without a confirm callback there is no check, and existing records are overwritten.
  if (confirm) {
    // Data rows without the header: 41 cells make 5 rows, of which 4 hold data.
    const int rows = static_cast<int>(cells.size()) / kCols - 1;
    const std::vector<int> occupied = OccupiedFundSlots(workDir, res.fundNumber, res.start, rows);
    if (!occupied.empty() && !confirm(FundOverwriteQuestion(res.fundNumber, occupied))) {
      res.question = 3;
      return res;
    }
  }
  res.status = WriteFundRecords(workDir, res.fundNumber, res.start, cells, resultDate);
  // A partial write still reports Failed, with rowsWritten in status telling how far it went.
  res.outcome = res.status.ok ? FundResult::Outcome::Written : FundResult::Outcome::Failed;
  return res;
}

}  // namespace quelbo
