#include "import/CsvReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "data/Cp932.h"

namespace quelbo::import {

namespace {

enum Column { kDate, kCode, kOpen, kHigh, kLow, kClose, kVolume, kFactor, kRatio, kName, kColumns };

struct ColumnNames {
  Column column;
  std::vector<std::string_view> names;  // normalised: lower case, no blanks, brackets or '_'
};

const std::vector<ColumnNames>& AcceptedNames() {
  static const std::vector<ColumnNames> names = {
      {kDate, {"date", "日付", "年月日", "日時"}},
      {kCode, {"code", "ticker", "symbol", "localcode", "銘柄コード", "コード", "証券コード"}},
      {kOpen, {"open", "始値"}},
      {kHigh, {"high", "高値"}},
      {kLow, {"low", "安値"}},
      {kClose, {"close", "終値"}},
      {kVolume, {"volume", "vol", "出来高"}},
      {kFactor, {"adjustmentfactor", "factor", "調整係数"}},
      {kRatio, {"ratio", "splitratio", "split", "分割比率", "比率"}},
      {kName, {"name", "companyname", "銘柄名", "会社名"}},
  };
  return names;
}

std::string AcceptedNamesText() {
  std::string text;
  for (const ColumnNames& c : AcceptedNames())
    for (std::string_view n : c.names) {
      if (!text.empty()) text += ", ";
      text += n;
    }
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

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

// Splits the record at `p` into `fields`; returns where the next record begins. A quoted field
// loses its quotes; a doubled quote inside it stays doubled (no field that matters holds one).
const char* SplitRecord(const char* p, const char* end, char delim, std::vector<std::string_view>& fields, long& line) {
  fields.clear();
  for (;;) {
    while (p < end && (*p == ' ')) ++p;
    if (p < end && *p == '"') {
      const char* start = ++p;
      while (p < end) {
        if (*p == '"') {
          if (p + 1 < end && p[1] == '"') {
            p += 2;
            continue;
          }
          break;
        }
        if (*p == '\n') ++line;
        ++p;
      }
      fields.emplace_back(start, static_cast<size_t>(p - start));
      if (p < end) ++p;
      while (p < end && *p != delim && *p != '\n') ++p;  // anything after the closing quote
    } else {
      const char* start = p;
      while (p < end && *p != delim && *p != '\n') ++p;
      fields.emplace_back(start, static_cast<size_t>(p - start));
    }
    if (p >= end) return p;
    if (*p == '\n') {
      ++line;
      return p + 1;
    }
    ++p;  // delimiter
  }
}

// A number with optional thousands separators; false for anything else. Empty: `empty` set.
bool ParseNumber(std::string_view s, double& value, bool& empty) {
  s = Trim(s);
  empty = s.empty() || s == "-";
  if (empty) {
    value = 0;
    return true;
  }
  char buf[64];
  const char* first = s.data();
  size_t n = s.size();
  if (s.find(',') != std::string_view::npos) {
    if (s.size() >= sizeof buf) return false;
    n = 0;
    for (char c : s)
      if (c != ',') buf[n++] = c;
    first = buf;
  }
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
  return std::isfinite(f) && f >= FLT_MIN;
}

int DaysIn(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return kDays[m - 1];
}

bool ReadAll(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  bytes.resize(static_cast<size_t>(size));
  in.seekg(0);
  in.read(bytes.data(), size);
  return static_cast<bool>(in) || in.gcount() == size;
}

}  // namespace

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
  std::string_view body = bytes;
  bool bom = false;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") {
    body.remove_prefix(3);
    bom = true;
  }
  // Skip blank lines before the header.
  long line = 0;
  while (!body.empty() && (body.front() == '\n' || body.front() == '\r')) {
    if (body.front() == '\n') ++line;
    body.remove_prefix(1);
  }
  const size_t headerEnd = std::min(body.find('\n'), body.size());
  const std::string_view headerLine = body.substr(0, headerEnd);

  // Only names carry anything but ASCII; a sample decides between UTF-8 and CP932.
  // The sample may end in the middle of a character.
  if (!bom) info.cp932 = !IsValidUtf8(body.substr(0, std::min<size_t>(body.size(), 1 << 16)), true);
  // CP932 trail bytes never take the values of these delimiters or of the quote.
  size_t best = 0;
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
  ++line;
  p = SplitRecord(p, end, info.delimiter, fields, line);
  std::array<int, kColumns> col;
  col.fill(-1);
  std::vector<std::string> found;
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string raw(Trim(fields[i]));
    std::string shown = info.cp932 ? Cp932ToUtf8(raw) : raw;
    found.push_back(shown);
    const std::string key = NormaliseHeader(shown);
    for (const ColumnNames& c : AcceptedNames())
      if (col[c.column] < 0 && std::find(c.names.begin(), c.names.end(), key) != c.names.end())
        col[c.column] = static_cast<int>(i);
  }
  // "Adj Close" and the like normalise to other words and are left alone.

  const bool prices = col[kDate] >= 0 && col[kOpen] >= 0 && col[kHigh] >= 0 && col[kLow] >= 0 && col[kClose] >= 0;
  const bool splits = !prices && col[kCode] >= 0 && col[kDate] >= 0 && (col[kRatio] >= 0 || col[kFactor] >= 0);
  const bool names = !prices && !splits && col[kCode] >= 0 && col[kName] >= 0;
  if (prices) info.kind = CsvKind::Prices;
  else if (splits) info.kind = CsvKind::Splits;
  else if (names) info.kind = CsvKind::Names;

  // The file's own code: from its name's leading characters, up to the first '.'.
  int fileCode = request.fixedCode;
  std::string fileCodeText;
  if (prices && fileCode == 0 && col[kCode] < 0) {
    std::string base = request.fileName;
    const size_t slash = base.find_last_of('/');
    if (slash != std::string::npos) base = base.substr(slash + 1);
    fileCodeText = base.substr(0, base.find('.'));
    fileCode = ParseStockCode(fileCodeText);
    if (fileCode == 0 && (fileCodeText.empty() || fileCodeText[0] < '0' || fileCodeText[0] > '9'))
      throw CsvError(request.fileName + ": 銘柄コードの列がなく、ファイル名も銘柄コードで始まっていません");
  }

  auto joined = [&] {
    std::string t;
    for (const std::string& f : found) t += (t.empty() ? "" : ", ") + f;
    return t;
  };
  if ((!prices && !splits && !names) || (request.wantKind && info.kind != request.kind)) {
    const char* want = !request.wantKind ? "株価、銘柄名または分割" : request.kind == CsvKind::Prices ? "株価"
                       : request.kind == CsvKind::Names ? "銘柄名" : "分割";
    throw CsvError(request.fileName + ": " + want + "の列を対応付けられません。見つかった列: " + joined() +
                   "。受け付ける列名: " + AcceptedNamesText());
  }

  auto field = [&](int c) -> std::string_view {
    return c >= 0 && static_cast<size_t>(c) < fields.size() ? fields[static_cast<size_t>(c)] : std::string_view();
  };

  while (p < end) {
    const long rowLine = line;
    p = SplitRecord(p, end, info.delimiter, fields, line);
    if (fields.size() == 1 && Trim(fields[0]).empty()) continue;  // blank line
    ++info.rows;

    int code = fileCode;
    if (info.kind != CsvKind::Prices || fileCode == 0) {
      if (!fileCodeText.empty()) {
        sink.SkippedCode(fileCodeText);
        continue;
      }
      const std::string_view codeText = Trim(field(col[kCode]));
      code = ParseStockCode(codeText);
      if (code == 0) {
        if (codeText.empty()) sink.Refused(rowLine, "銘柄コードがない");
        else sink.SkippedCode(codeText);
        continue;
      }
    }

    if (info.kind == CsvKind::Names) {
      NameRow row;
      row.code = code;
      std::string name(Trim(field(col[kName])));
      row.name = info.cp932 ? name : Utf8ToCp932(name);
      sink.Name(row);
      continue;
    }

    const int32_t date = ParseDate(field(col[kDate]));
    if (date == 0) {
      sink.Refused(rowLine, "日付が読めない: " + std::string(Trim(field(col[kDate]))));
      continue;
    }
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
      const std::string_view text = Trim(field(col[kRatio] >= 0 ? col[kRatio] : col[kFactor]));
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
      if (!ok) {
        sink.Refused(rowLine, "分割比率が読めない: " + std::string(text));
        continue;
      }
      sink.Split(row);
      continue;
    }

    PriceRow row;
    row.code = code;
    row.date = date;
    double* const targets[5] = {&row.open, &row.high, &row.low, &row.close, &row.volume};
    static constexpr Column kPriceColumns[5] = {kOpen, kHigh, kLow, kClose, kVolume};
    int emptyPrices = 0;
    bool bad = false;
    for (int k = 0; k < 5; ++k) {
      bool empty = false;
      if (!ParseNumber(field(col[kPriceColumns[k]]), *targets[k], empty)) {
        sink.Refused(rowLine, "数値が読めない: " + std::string(Trim(field(col[kPriceColumns[k]]))));
        bad = true;
        break;
      }
      if (k < 4 && (empty || *targets[k] == 0)) ++emptyPrices;
    }
    if (bad) continue;
    if (col[kFactor] >= 0) {
      bool empty = false;
      if (!ParseNumber(field(col[kFactor]), row.factor, empty) || (!empty && row.factor <= 0)) {
        sink.Refused(rowLine, "調整係数が読めない: " + std::string(Trim(field(col[kFactor]))));
        continue;
      }
    }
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
    }
    sink.Price(row);
  }
  return info;
}

CsvInfo ReadCsvFile(const std::string& path, const CsvRequest& request, CsvSink& sink) {
  std::string bytes;
  if (!ReadAll(path, bytes)) throw CsvError(path + ": 読めません");
  CsvRequest r = request;
  if (r.fileName.empty()) r.fileName = path;
  return ReadCsv(bytes, r, sink);
}

}  // namespace quelbo::import
