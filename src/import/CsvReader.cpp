/*
 * Reads one CSV file of daily prices, stock splits or stock names into rows handed to a CsvSink.
 * ReadCsv strips a UTF-8 BOM, turns lone-CR line ends into LF, decides between UTF-8 and CP932
 * from a sample, picks the delimiter from the header, and maps header names to columns through
 * AcceptedNames. The kind comes from the request or from the columns present; then each record is
 * split by SplitRecord, checked field by field, and passed to the sink as a price, split or name
 * row, or reported as refused or as a skipped code. Whole-file problems throw CsvError; a bad row
 * never stops the reading.
 */
#include "import/CsvReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>

#include "data/Cp932.h"
#include "data/DataStore.h"
#include "data/FileIo.h"
#include "import/DatabaseWriter.h"

namespace quelbo::import {

namespace {

// Indexes the array col in ReadCsv, and must keep the same order as AcceptedNames because Label
// looks a column up by position; kColumns is the count.
enum Column { kDate, kCode, kOpen, kHigh, kLow, kClose, kVolume, kFactor, kRatio, kName, kMargin, kColumns };

struct ColumnNames {
  Column column;
  const char* label;                    // in messages
  std::vector<std::string_view> names;  // normalised: lower case, no blanks, brackets or '_'
};

// The data service's current interface names prices O, H, L, C, Vo and the company CoName.
const std::vector<ColumnNames>& AcceptedNames() {
  // Names are compared after NormaliseHeader, so "Adjustment Factor" and "adjustment_factor" both
  // match "adjustmentfactor".
  static const std::vector<ColumnNames> names = {
      {kDate, "日付/Date", {"date", "日付", "年月日", "日時"}},
      {kCode, "銘柄コード/Code", {"code", "ticker", "symbol", "localcode", "銘柄コード", "コード", "証券コード"}},
      {kOpen, "始値/Open", {"open", "o", "始値"}},
      {kHigh, "高値/High", {"high", "h", "高値"}},
      {kLow, "安値/Low", {"low", "l", "安値"}},
      {kClose, "終値/Close", {"close", "c", "終値"}},
      {kVolume, "出来高/Volume", {"volume", "vol", "vo", "出来高"}},
      {kFactor, "調整係数/AdjustmentFactor", {"adjustmentfactor", "adjfactor", "factor", "調整係数"}},
      {kRatio, "分割比率/Ratio", {"ratio", "splitratio", "split", "分割比率", "比率"}},
      {kName, "銘柄名/Name", {"name", "companyname", "coname", "銘柄名", "会社名"}},
      {kMargin, "貸借区分/Mrgn", {"mrgn", "margincode", "貸借区分"}},
  };
  return names;
}

const char* Label(Column c) { return AcceptedNames()[static_cast<size_t>(c)].label; }

// Builds the list shown when columns are missing, in table order, e.g. "始値/Open (open, o, 始値);
// 高値/High (high, h, 高値)" and so on.
std::string AcceptedNamesText() {
  std::string text;
  for (const ColumnNames& c : AcceptedNames()) {
    text += text.empty() ? "" : "; ";
    text += std::string(c.label) + " (";
    for (size_t i = 0; i < c.names.size(); ++i) text += (i ? ", " : "") + std::string(c.names[i]);
    text += ")";
  }
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Front trimming leaves '\r' but back trimming removes it, so a CR left before the LF at a
// record's end is dropped.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Drops blanks, quotes, angle brackets, '_' and '-', lowers ASCII letters only, then removes
// U+3000 as its three UTF-8 bytes; e.g. "<Close_Price>" becomes "closeprice" and "Adj Close"
// becomes "adjclose", neither of them accepted. The input must already be UTF-8.
std::string NormaliseHeader(std::string_view raw) {
  std::string out;
  for (char c : raw) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '"' || c == '<' || c == '>' || c == '_' || c == '-') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // Full-width blanks of Japanese headers.
  for (size_t at; (at = out.find("\u3000")) != std::string::npos;) out.erase(at, 3);
  return out;
}

enum class Record { Ok, TooLong, LongField, OpenQuote };

const char* RecordProblem(Record r) {
  switch (r) {
    case Record::TooLong: return "行が長すぎます (65536バイトまで)";
    case Record::LongField: return "項目が長すぎます (4096バイトまで)";
    case Record::OpenQuote: return "引用符が閉じていないか、引用符の中が長すぎます (4096バイトまで)";
    case Record::Ok: break;
  }
  return "";
}

// Splits the record at `p` into `fields` and sets `next` where the next record begins. A quoted
// field loses its quotes; a doubled quote inside it stays doubled (no field that matters holds
// one). A record or field beyond the bounds, or a quote not closed within a field's bound, takes
// only its first line with it: reading goes on at the next line.
Record SplitRecord(const char* p, const char* end, char delim, std::vector<std::string_view>& fields, long& line,
                   const char*& next) {
  fields.clear();
  const char* const start = p;
  const long startLine = line;
  // Falls back to the record's first line: next moves past the first LF after start, or to end,
  // and line counts just that one line, even when a quoted field had already crossed several.
  const auto giveUp = [&](Record why) {
    const void* lf = std::memchr(start, '\n', static_cast<size_t>(end - start));
    next = lf ? static_cast<const char*>(lf) + 1 : end;
    line = startLine + 1;
    return why;
  };
  for (;;) {
    while (p < end && (*p == ' ')) ++p;
    // A quoted field may hold line ends, each counted in line; its search stops kMaxCsvField bytes
    // after the opening quote, so an unclosed quote cannot swallow the rest of the file.
    if (p < end && *p == '"') {
      const char* fieldStart = ++p;
      const char* const limit = end - fieldStart > static_cast<std::ptrdiff_t>(kMaxCsvField) ? fieldStart + kMaxCsvField : end;
      bool closed = false;
      while (p < limit) {
        if (*p == '"') {
          // A doubled quote is content and is stepped over as a pair; only a single quote closes
          // the field.
          if (p + 1 < end && p[1] == '"') {
            p += 2;
            continue;
          }
          closed = true;
          break;
        }
        if (*p == '\n') ++line;
        ++p;
      }
      if (!closed) return giveUp(Record::OpenQuote);
      fields.emplace_back(fieldStart, static_cast<size_t>(p - fieldStart));
      ++p;
      while (p < end && *p != delim && *p != '\n') ++p;  // anything after the closing quote
    } else {
      const char* fieldStart = p;
      while (p < end && *p != delim && *p != '\n') ++p;
      // An unquoted field longer than kMaxCsvField fails the record; one exactly at the bound is
      // kept.
      if (static_cast<size_t>(p - fieldStart) > kMaxCsvField) return giveUp(Record::LongField);
      fields.emplace_back(fieldStart, static_cast<size_t>(p - fieldStart));
    }
    // Checked after each field on the bytes since the record's start, so a quoted record's
    // embedded line ends count toward the bound.
    if (static_cast<size_t>(p - start) > kMaxCsvLine) return giveUp(Record::TooLong);
    // The last record may end without an LF; next then equals end and the caller's loop stops.
    if (p >= end) {
      next = p;
      return Record::Ok;
    }
    if (*p == '\n') {
      ++line;
      next = p + 1;
      return Record::Ok;
    }
    ++p;  // delimiter
  }
}

// A number with optional thousands separators; false for anything else. Empty: `empty` set.
bool ParseNumber(std::string_view s, double& value, bool& empty) {
  s = Trim(s);
  // A lone "-" counts as empty just like a blank: value becomes 0 and the call succeeds, leaving
  // the caller to decide whether empty is allowed.
  empty = s.empty() || s == "-";
  if (empty) {
    value = 0;
    return true;
  }
  char buf[64];
  const char* first = s.data();
  size_t n = s.size();
  // Commas are dropped into a local buffer, which limits such text to 63 bytes; their positions
  // are not checked, so "1,234.5" gives 1234.5 and "12,34" gives 1234. Text without commas is
  // parsed in place at any length.
  if (s.find(',') != std::string_view::npos) {
    if (s.size() >= sizeof buf) return false;
    n = 0;
    for (char c : s)
      if (c != ',') buf[n++] = c;
    first = buf;
  }
  // from_chars does not take a leading '+', so one is skipped here: "+12" gives 12. The whole text
  // must be consumed and the value finite, so "12abc", "inf" and "nan" fail.
  if (n > 0 && *first == '+') {
    ++first;
    --n;
  }
  const auto [ptr, ec] = std::from_chars(first, first + n, value);
  return ec == std::errc() && ptr == first + n && std::isfinite(value);
}

// The calendar files hold yymmdd: 70..99 are the 1900s, the rest the 2000s.
constexpr int32_t kFirstDate = 19700101, kLastDate = 20691231;

// Bar files hold prices as single-precision floats: a price beyond them would be stored as
// infinity, one below their normal range as zero, an empty record.
bool FitsBarFile(double price) {
  const float f = static_cast<float>(price);
  // FLT_MIN is the smallest normal float, so zero, negatives and subnormals fail; a zero price is
  // dealt with earlier by the empty-price rule.
  return std::isfinite(f) && f >= FLT_MIN;
}

// Gregorian leap years: 2000 has a 29-day February, 1900 and 2100 do not. m must be 1..12;
// ParseDate checks it before calling.
int DaysIn(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return kDays[m - 1];
}

// Line ends of a file that uses CR alone (old Mac editors) as LF; CR LF stays.
std::string CrAsLf(std::string_view body) {
  // Only lone CRs change: "a\rb\r\nc" becomes "a\nb\r\nc", the CR before an LF being left for Trim
  // to drop.
  std::string out(body);
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] == '\r' && (i + 1 == out.size() || out[i + 1] != '\n')) out[i] = '\n';
  return out;
}

// A margin code as the lists write it: 1..3, or the words of Japanese lists.
int ParseMargin(std::string_view text, bool cp932) {
  // Single digits 1 to 3 are taken as given; the words are compared in UTF-8, so CP932 text is
  // converted first. Anything else gives -1, which the caller refuses.
  text = Trim(text);
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '3') return text[0] - '0';
  const std::string word = cp932 ? Cp932ToUtf8(std::string(text)) : std::string(text);
  if (word == "貸借" || word == "貸借銘柄") return 2;
  if (word == "信用" || word == "信用銘柄") return 1;
  return -1;
}

// A factor read from a file: what a bar file can record of it.
std::string SplitProblem(double factor) {
  // Empty when SplitFitsBarFile accepts the factor; otherwise the factor is shown as a ratio, 0.25
  // printing as "1:4" and 3 as "3:1".
  if (SplitFitsBarFile(factor)) return {};
  char buf[96];
  if (factor < 1) std::snprintf(buf, sizeof buf, "1:%.6g", 1.0 / factor);
  else std::snprintf(buf, sizeof buf, "%.6g:1", factor);
  return std::string("分割 ") + buf + " はデータベースに記録できません (100:1 から 1:328 まで)";
}

}  // namespace

// A suffix from the first '.' on is dropped and a five-digit code ending in 0 loses that digit:
// "1234.T" and "12340" both give 1234. Non-digits, "12345" and codes outside 1001..9999 give 0,
// which callers read as no code.
int ParseStockCode(std::string_view text) {
  text = Trim(text);
  const size_t dot = text.find('.');
  if (dot != std::string_view::npos) text = text.substr(0, dot);
  if (text.size() == 5 && text.back() == '0') text.remove_suffix(1);  // trailing check digit
  if (text.empty() || text.size() > 4) return 0;
  int code = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  return code >= 1001 && code <= 9999 ? code : 0;
}

// Anything from the first blank or 'T' on is dropped, so a time part is ignored. Eight digits
// alone are read as yyyymmdd; three parts split by '/', '-' or '.' need a four-digit year, a one-
// or two-digit month and a one- or two-digit day. The result is yyyymmdd as one integer, or 0 for
// anything unreadable or impossible, such as day 31 in a 30-day month or a year before 1900.
int32_t ParseDate(std::string_view text) {
  text = Trim(text);
  const size_t cut = text.find_first_of(" T");
  if (cut != std::string_view::npos) text = text.substr(0, cut);
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int k = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      parts[k] = parts[k] * 10 + (c - '0');
      // More than eight digits in one part fails at once, which also keeps parts[k] within int.
      if (++digits[k] > 8) return 0;
    } else if ((c == '/' || c == '-' || c == '.') && k < 2 && digits[k] > 0) {
      ++k;
    } else {
      return 0;
    }
  }
  int y, m, d;
  if (k == 0 && digits[0] == 8) {
    y = parts[0] / 10000;
    m = parts[0] / 100 % 100;
    d = parts[0] % 100;
  } else if (k == 2 && digits[0] == 4 && digits[1] <= 2 && digits[2] >= 1 && digits[2] <= 2) {
    y = parts[0];
    m = parts[1];
    d = parts[2];
  } else {
    return 0;
  }
  if (y < 1900 || m < 1 || m > 12 || d < 1 || d > DaysIn(y, m)) return 0;
  return y * 10000 + m * 100 + d;
}

CsvInfo ReadCsv(std::string_view bytes, const CsvRequest& request, CsvSink& sink) {
  CsvInfo info;
  const std::string fileName = ShownExcerpt(request.fileName, 400);
  std::string_view body = bytes;
  bool bom = false;
  // With a BOM the encoding sample below is skipped.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") {
    body.remove_prefix(3);
    bom = true;
  }
  std::string crLines;
  // Only the first line end decides: when it is a CR without an LF after it, the body is copied
  // with every lone CR turned into LF, and body then views that copy, which crLines keeps alive to
  // the end of the function.
  if (const size_t lineEnd = body.find_first_of("\r\n");
      lineEnd != std::string_view::npos && body[lineEnd] == '\r' && body.substr(lineEnd + 1, 1) != "\n") {
    crLines = CrAsLf(body);
    body = crLines;
  }
  // Skip blank lines before the header.
  long line = 0;
  // Skipped LFs are counted in line so row numbers in messages match the file; CRs are skipped
  // without counting.
  while (!body.empty() && (body.front() == '\n' || body.front() == '\r')) {
    if (body.front() == '\n') ++line;
    body.remove_prefix(1);
  }
  // The header used for counting delimiters ends at its LF or after kMaxCsvLine bytes.
  const std::string_view headerLine = body.substr(0, std::min({body.find('\n'), body.size(), kMaxCsvLine}));

  // Only names carry anything but ASCII; a sample decides between UTF-8 and CP932.
  constexpr size_t kSample = 1 << 16;
  // The sample may end in the middle of a character.
  if (!bom) info.cp932 = !IsValidUtf8(body.substr(0, kSample), body.size() > kSample);
  // CP932 trail bytes never take the values of these delimiters or of the quote.
  size_t best = 0;
  // The delimiter found most often in the header wins; on a tie the earlier of ',', tab and ';'
  // stays, since only a strictly larger count replaces it. E.g. "Date;Code;Open,High" has two ';'
  // against one ',' and picks ';'.
  for (char d : {',', '\t', ';'}) {
    const size_t n = static_cast<size_t>(std::count(headerLine.begin(), headerLine.end(), d));
    if (n > best) {
      best = n;
      info.delimiter = d;
    }
  }

  const char* p = body.data();
  const char* const end = body.data() + body.size();
  std::vector<std::string_view> fields;
  // Makes line the number of the header's own line, after the blank lines skipped above;
  // SplitRecord then moves it past each record.
  ++line;
  if (const Record r = SplitRecord(p, end, info.delimiter, fields, line, p); r != Record::Ok)
    throw CsvError(fileName + ": 見出しの行を読めません: " + RecordProblem(r) + ": " + QuotedExcerpt(headerLine));
  std::array<int, kColumns> col;
  col.fill(-1);
  std::vector<std::string> found;
  // Header cells of a CP932 file are converted before normalising, since AcceptedNames holds
  // UTF-8. The first column matching a name wins; a later header with the same meaning is ignored.
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string raw(Trim(fields[i]));
    std::string shown = info.cp932 ? Cp932ToUtf8(raw) : raw;
    const std::string key = NormaliseHeader(shown);
    found.push_back(ShownExcerpt(shown));
    for (const ColumnNames& c : AcceptedNames())
      if (col[c.column] < 0 && std::find(c.names.begin(), c.names.end(), key) != c.names.end())
        col[c.column] = static_cast<int>(i);
  }
  // "Adj Close", "AdjO" and the like normalise to other words and are left alone.

  // What each kind needs, as missing columns.
  const auto missing = [&](CsvKind kind) {
    // Prices need a date and the four prices, with volume and code optional; splits need code,
    // date and either ratio or factor; names need code and name.
    std::vector<std::string> m;
    const auto need = [&](Column c) {
      if (col[c] < 0) m.push_back(Label(c));
    };
    if (kind == CsvKind::Prices) {
      for (Column c : {kDate, kOpen, kHigh, kLow, kClose}) need(c);
    } else if (kind == CsvKind::Splits) {
      need(kCode);
      need(kDate);
      if (col[kRatio] < 0 && col[kFactor] < 0) m.push_back(std::string(Label(kRatio)) + "または" + Label(kFactor));
    } else {
      need(kCode);
      need(kName);
    }
    return m;
  };
  std::vector<std::string> lacking;
  // A requested kind is taken even when its columns are missing, so the error below names them.
  // Otherwise the first complete kind wins in the order prices, splits, names, so a file with
  // price columns and a ratio column reads as prices.
  if (request.wantKind) {
    info.kind = request.kind;
    lacking = missing(info.kind);
  } else if (missing(CsvKind::Prices).empty()) {
    info.kind = CsvKind::Prices;
  } else if (missing(CsvKind::Splits).empty()) {
    info.kind = CsvKind::Splits;
  } else if (missing(CsvKind::Names).empty()) {
    info.kind = CsvKind::Names;
  } else {
    // The kind the file comes nearest: prices unless only a split or name column says otherwise.
    const bool anyPrice = col[kOpen] >= 0 || col[kHigh] >= 0 || col[kLow] >= 0 || col[kClose] >= 0 || col[kVolume] >= 0;
    // E.g. a header of only Code and Ratio lacks a date and reads as splits, so the error names
    // the missing date column.
    info.kind = !anyPrice && col[kRatio] >= 0 ? CsvKind::Splits : !anyPrice && col[kName] >= 0 ? CsvKind::Names
                                                                                                : CsvKind::Prices;
    lacking = missing(info.kind);
  }
  const bool prices = info.kind == CsvKind::Prices;

  const auto columnsFound = [&] {
    std::string t;
    constexpr size_t kShown = 30;
    for (size_t i = 0; i < found.size() && i < kShown; ++i) t += (i ? ", " : "") + found[i];
    if (found.size() > kShown) t += " ほか" + std::to_string(found.size() - kShown) + "列";
    return t;
  };
  if (!lacking.empty()) {
    // When no column at all was recognised, one phrase says so instead of listing every missing
    // column; both forms show the headers found, at most 30 by name, and all accepted names.
    const bool none = std::all_of(col.begin(), col.end(), [](int c) { return c < 0; });
    std::string what;
    if (none) {
      what = "対応付けられる列がありません";
    } else {
      for (const std::string& m : lacking) what += (what.empty() ? "" : ", ") + m;
      what += " がありません";
    }
    throw CsvError(fileName + ": " + what + "。見つかった列: " + columnsFound() + "。受け付ける列名: " +
                   AcceptedNamesText());
  }

  // The file's own code: from its name's leading characters, up to the first '.'.
  int fileCode = request.fixedCode;
  std::string fileCodeText;
  // Only price files without a code column and without a fixed code fall back on the file name.
  // E.g. "dir/1234.csv" gives 1234; "data.csv" throws, its name starting with no digit;
  // "1234x.csv" starts with a digit but gives 0, and every row is then reported as a skipped code
  // below.
  if (prices && fileCode == 0 && col[kCode] < 0) {
    std::string base = request.fileName;
    const size_t slash = base.find_last_of('/');
    if (slash != std::string::npos) base = base.substr(slash + 1);
    fileCodeText = ShownExcerpt(base.substr(0, base.find('.')), 16);
    fileCode = ParseStockCode(fileCodeText);
    if (fileCode == 0 && (fileCodeText.empty() || fileCodeText[0] < '0' || fileCodeText[0] > '9'))
      throw CsvError(fileName + ": 銘柄コードの列がなく、ファイル名も銘柄コードで始まっていません");
    if (fileCode == kIndexAverageCode)
      throw CsvError(fileName + ": 1004 は指数の平均株価のコードです。指数のファイルは --index (取込画面では「指数」) で指定してください");
  }

  // A column index of -1 or beyond the record's cells gives an empty field, so short records read
  // missing cells as blank.
  auto field = [&](int c) -> std::string_view {
    return c >= 0 && static_cast<size_t>(c) < fields.size() ? fields[static_cast<size_t>(c)] : std::string_view();
  };
  auto shown = [&](int c) { return QuotedExcerpt(Trim(field(c))); };

  while (p < end) {
    const long rowLine = line;
    // A broken record counts as a row and is refused; reading resumes where SplitRecord set p.
    if (const Record r = SplitRecord(p, end, info.delimiter, fields, line, p); r != Record::Ok) {
      ++info.rows;
      sink.Refused(rowLine, RecordProblem(r));
      continue;
    }
    if (fields.size() == 1 && Trim(fields[0]).empty()) continue;  // blank line
    ++info.rows;

    // Price rows use the file's code when one was found; any other row reads its own code column.
    int code = fileCode;
    if (info.kind != CsvKind::Prices || fileCode == 0) {
      if (!fileCodeText.empty()) {
        sink.SkippedCode(fileCodeText);
        continue;
      }
      const std::string_view codeText = Trim(field(col[kCode]));
      code = ParseStockCode(codeText);
      if (code == 0) {
        // An empty code is refused; any other unreadable one goes to SkippedCode with its text cut
        // to 16 characters.
        if (codeText.empty()) sink.Refused(rowLine, "銘柄コードがない");
        else sink.SkippedCode(ShownExcerpt(codeText, 16));
        continue;
      }
      // The index average comes from its own file, or is built: never from a stock's row.
      if (prices && code == kIndexAverageCode) {
        sink.Refused(rowLine, "1004 は指数の平均株価のコードです (指数のファイルは --index で指定します)");
        continue;
      }
    }

    if (info.kind == CsvKind::Names) {
      NameRow row;
      row.code = code;
      std::string name(Trim(field(col[kName])));
      // Names are stored as CP932: UTF-8 text is converted, CP932 text passes unchanged.
      row.name = info.cp932 ? name : Utf8ToCp932(name);
      // A blank margin cell leaves row.margin at its default; only a non-blank unreadable one
      // refuses the row.
      if (col[kMargin] >= 0 && !Trim(field(col[kMargin])).empty()) {
        row.margin = ParseMargin(field(col[kMargin]), info.cp932);
        if (row.margin < 0) {
          sink.Refused(rowLine, "貸借区分が読めない: " + shown(col[kMargin]));
          continue;
        }
      }
      sink.Name(row);
      continue;
    }

    const int32_t date = ParseDate(field(col[kDate]));
    if (date == 0) {
      sink.Refused(rowLine, "日付が読めない: " + shown(col[kDate]));
      continue;
    }
    // request.today bounds dates from above before the 1970..2069 range the calendar can hold is
    // checked.
    if (date > request.today) {
      sink.Refused(rowLine, "未来の日付: " + std::to_string(date));
      continue;
    }
    if (date < kFirstDate || date > kLastDate) {  // a calendar's yymmdd reads them as other years
      sink.Refused(rowLine, "1970年から2069年までしか記録できない日付: " + std::to_string(date));
      continue;
    }

    if (info.kind == CsvKind::Splits) {
      SplitRow row;
      row.code = code;
      row.date = date;
      bool empty = false, ok = false;
      // The ratio column wins over the factor column when both exist. Text with ':' is old:new
      // shares, so "1:2" gives factor 0.5; a plain number from the ratio column is new shares per
      // old and is inverted, "2" also giving 0.5; a plain number from the factor column is taken
      // as it is.
      const int ratioColumn = col[kRatio] >= 0 ? col[kRatio] : col[kFactor];
      const std::string_view text = Trim(field(ratioColumn));
      const size_t colon = text.find(':');
      if (colon != std::string_view::npos) {  // old:new shares
        double oldShares = 0, newShares = 0;
        bool e1 = false, e2 = false;
        ok = ParseNumber(text.substr(0, colon), oldShares, e1) && ParseNumber(text.substr(colon + 1), newShares, e2) &&
             !e1 && !e2 && oldShares > 0 && newShares > 0;
        row.factor = ok ? oldShares / newShares : 0;
      } else if (ParseNumber(text, row.factor, empty) && !empty && row.factor > 0) {
        ok = true;
        if (col[kRatio] >= 0) row.factor = 1.0 / row.factor;  // new shares per old share
      }
      // The finite check catches an old:new text whose quotient overflows.
      if (!ok || !std::isfinite(row.factor) || !(row.factor > 0)) {
        sink.Refused(rowLine, "分割比率が読めない: " + shown(ratioColumn));
        continue;
      }
      if (const std::string problem = SplitProblem(row.factor); !problem.empty()) {
        sink.Refused(rowLine, problem);
        continue;
      }
      sink.Split(row);
      continue;
    }

    PriceRow row;
    row.line = rowLine;
    row.code = code;
    row.date = date;
    // targets and kPriceColumns pair by index, so open, high, low, close and volume are read in
    // that order and the first unreadable one refuses the row.
    double* const targets[5] = {&row.open, &row.high, &row.low, &row.close, &row.volume};
    static constexpr Column kPriceColumns[5] = {kOpen, kHigh, kLow, kClose, kVolume};
    int emptyPrices = 0;
    bool bad = false;
    for (int k = 0; k < 5; ++k) {
      bool empty = false;
      if (!ParseNumber(field(col[kPriceColumns[k]]), *targets[k], empty)) {
        sink.Refused(rowLine, "数値が読めない: " + shown(col[kPriceColumns[k]]));
        bad = true;
        break;
      }
      // Only the four prices count toward emptyPrices; an empty volume is read as 0.
      if (k < 4 && (empty || *targets[k] == 0)) ++emptyPrices;
    }
    if (bad) continue;
    // The factor column is optional. An empty cell or a factor of exactly 1 passes without the
    // bar-file check; any other factor must satisfy SplitProblem.
    if (col[kFactor] >= 0) {
      bool empty = false;
      if (!ParseNumber(field(col[kFactor]), row.factor, empty) || (!empty && row.factor <= 0)) {
        sink.Refused(rowLine, "調整係数が読めない: " + shown(col[kFactor]));
        continue;
      }
      if (const std::string problem = empty || row.factor == 1.0 ? std::string() : SplitProblem(row.factor);
          !problem.empty()) {
        sink.Refused(rowLine, problem);
        continue;
      }
    }
    // All four prices empty or zero with zero volume makes a day without trading, kept with traded
    // false; any other gap refuses the row. The remaining rules apply only to traded rows and run
    // in order, so the first that fails names the refusal.
    if (emptyPrices == 4 && row.volume == 0) {
      row.traded = false;
    } else if (emptyPrices > 0) {
      sink.Refused(rowLine, "価格が欠けている");
      continue;
    } else if (row.open < 0 || row.high < 0 || row.low < 0 || row.close < 0 || row.volume < 0) {
      sink.Refused(rowLine, "負の価格または出来高");
      continue;
    } else if (row.high < row.low) {
      sink.Refused(rowLine, "高値が安値より低い");
      continue;
    } else if (!FitsBarFile(row.open) || !FitsBarFile(row.high) || !FitsBarFile(row.low) || !FitsBarFile(row.close)) {
      sink.Refused(rowLine, "記録できない価格 (単精度の範囲外)");
      continue;
    } else if (row.volume > kMaxVolume) {
      sink.Refused(rowLine, "記録できない出来高 (9007199254740992まで): " + shown(col[kVolume]));
      continue;
    }
    sink.Price(row);
  }
  return info;
}

CsvInfo ReadCsvFile(const std::string& path, const CsvRequest& request, CsvSink& sink) {
  std::string bytes;
  ReadProblem problem;
  if (!TryReadFile(path, kMaxCsvFile, bytes, problem))
    throw CsvError(ShownExcerpt(path, 400) + ": 読めません: " + problem.reason);
  CsvRequest r = request;
  if (r.fileName.empty()) r.fileName = path;
  return ReadCsv(bytes, r, sink);
}

}  // namespace quelbo::import
