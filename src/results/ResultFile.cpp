#include "results/ResultFile.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sstream>

#include "data/FileIo.h"

namespace quelbo {

namespace {

// A full result file of names 16 bytes long takes about 1.5 MB.
constexpr size_t kResultFileLimit = 16 * 1024 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are trimmed; a CR or a full-width blank stays.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

template <class T>
std::optional<T> ParseTrimmed(const std::string& text) {
  std::string t = Trim(text);
  const char* first = t.data();
  const char* last = t.data() + t.size();
  if (first != last && *first == '+') ++first;
  // from_chars takes no '+' but a '-'; a sign after a '+' is not a number.
  if (first == last || (first != t.data() && *first == '-')) return std::nullopt;
  T v{};
  // general accepts both fixed and exponent forms. The ptr check rejects trailing text such as
  // "12x", and isfinite rejects the "inf" and "nan" that from_chars would otherwise accept.
  auto r = std::from_chars(first, last, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final newline yields no empty last line, because the loop ends once start reaches the size:
  // "a\r\nb\n" gives "a" and "b".
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl;
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

bool IsBlankLine(const std::string& line) {
  for (char c : line)
    if (!IsBlank(c)) return false;
  return true;
}

// number,code,"name",close. The name may hold commas and any CP932 bytes, so the close is taken
// after the last comma and the name is everything between the second comma and that one.
std::optional<ResultEntry> ParseDataLine(const std::string& line) {
  size_t c1 = line.find(',');
  if (c1 == std::string::npos) return std::nullopt;
  size_t c2 = line.find(',', c1 + 1);
  if (c2 == std::string::npos) return std::nullopt;
  size_t c3 = line.rfind(',');
  // Equal positions mean there are only two commas, so no close field exists. For
  // 1,7203,"A,B",123.5 the last comma is the one before 123.5, and the name becomes A,B.
  if (c3 == c2) return std::nullopt;
  auto number = ParseTrimmed<double>(line.substr(0, c1));
  auto code = ParseTrimmed<double>(line.substr(c1 + 1, c2 - c1 - 1));
  auto close = ParseTrimmed<float>(line.substr(c3 + 1));
  // Codes name files and index records; anything else would be read as some other stock.
  if (!number || !code || !close || !(*code >= 1 && *code <= 9999)) return std::nullopt;
  std::string name = line.substr(c2 + 1, c3 - c2 - 1);
  size_t b = 0, e = name.size();
  while (b < e && IsBlank(name[b])) ++b;
  while (e > b && IsBlank(name[e - 1])) --e;
  // Quotes are removed only when both trimmed ends carry one; a lone quote stays in the name.
  if (e - b >= 2 && name[b] == '"' && name[e - 1] == '"') {
    name = name.substr(b + 1, e - b - 2);
  } else {
    name = name.substr(b, e - b);
  }
  return ResultEntry{*number, *code, std::move(name), *close};
}

}  // namespace

std::optional<double> ParseNumberText(const std::string& text) { return ParseTrimmed<double>(text); }
std::optional<float> ParseNumberTextF(const std::string& text) { return ParseTrimmed<float>(text); }

ResultFileData ReadResultFile(const std::string& path) {
  using Kind = ResultFileError::Kind;
  ResultFileData data;
  std::string text;
  ReadProblem problem;
  if (!TryReadFile(path, kResultFileLimit, text, problem)) {
    // ENOENT alone counts as Missing; any other read failure, including one from the size limit,
    // is Unreadable.
    if (problem.err == ENOENT)
      throw ResultFileError(path, Kind::Missing,
                            "cannot open the result file: " + problem.reason + "; has this screening been run?",
                            data);
    throw ResultFileError(path, Kind::Unreadable, "cannot read the result file: " + problem.reason, data);
  }
  return ParseResultFileText(text, path);
}

ResultFileData ParseResultFileText(const std::string& text, const std::string& path) {
  using Kind = ResultFileError::Kind;
  ResultFileData data;
  std::vector<std::string> lines = SplitLines(text);

  size_t i = 0;
  while (i < lines.size() && IsBlankLine(lines[i])) ++i;
  if (i == lines.size()) throw ResultFileError(path, Kind::Malformed, "the result file is empty", data);

  // Line 1: the date and the count, separated by blanks.
  {
    std::istringstream head(lines[i]);
    std::string dateText, countText;
    // Stream extraction splits at whitespace and ignores anything after the count. "20080425 12"
    // gives date 20080425 and count 12, while "20080425 12.5" fails because the count is not
    // whole.
    head >> dateText >> countText;
    auto date = ParseTrimmed<double>(dateText);
    auto count = ParseTrimmed<double>(countText);
    if (!date || !count || *date != std::floor(*date) || *date < 0 || *date > 99999999 ||
        *count != std::floor(*count) || *count < 0 || *count > kMaxResultStocks)
      throw ResultFileError(path, Kind::Malformed,
                            "line 1 does not hold the search date and the count: " + QuotedExcerpt(lines[i]),
                            data);
    data.date = static_cast<int32_t>(*date);
    data.count = static_cast<int16_t>(*count);
    // Set before the data lines are read, so a Short or Malformed error thrown below still carries
    // the date and the count.
    data.headRead = true;
    ++i;
  }

  // Lines after the announced count are never looked at; a count of 0 reads no data line.
  while (static_cast<int>(data.entries.size()) < data.count) {
    while (i < lines.size() && IsBlankLine(lines[i])) ++i;
    if (i == lines.size()) {
      throw ResultFileError(path, Kind::Short,
                            "the result file announces " + std::to_string(data.count) +
                                " stocks but holds " + std::to_string(data.entries.size()),
                            data);
    }
    auto entry = ParseDataLine(lines[i]);
    if (!entry) {
      // i + 1 is the one-based line number in the file, blank lines included, because i indexes
      // the split lines.
      throw ResultFileError(path, Kind::Malformed,
                            "line " + std::to_string(i + 1) + " is not a result line (number,code,\"name\",close)",
                            data);
    }
    data.entries.push_back(std::move(*entry));
    ++i;
  }
  return data;
}

}  // namespace quelbo
