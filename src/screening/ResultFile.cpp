#include "screening/ResultFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "data/FileIo.h"
#include "data/NumberText.h"

namespace quelbo {

namespace {

// A full result file of names 16 bytes long takes about 1.5 MB.
constexpr size_t kResultFileLimit = 16 * 1024 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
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
  if (c3 == c2) return std::nullopt;
  auto number = ParseNumberText(line.substr(0, c1));
  auto code = ParseNumberText(line.substr(c1 + 1, c2 - c1 - 1));
  auto close = ParseNumberTextF(line.substr(c3 + 1));
  // Codes name files and index records; anything else would be read as some other stock.
  if (!number || !code || !close || !(*code >= 1 && *code <= 9999)) return std::nullopt;
  std::string name = line.substr(c2 + 1, c3 - c2 - 1);
  size_t b = 0, e = name.size();
  while (b < e && IsBlank(name[b])) ++b;
  while (e > b && IsBlank(name[e - 1])) --e;
  if (e - b >= 2 && name[b] == '"' && name[e - 1] == '"') {
    name = name.substr(b + 1, e - b - 2);
  } else {
    name = name.substr(b, e - b);
  }
  return ResultEntry{*number, *code, std::move(name), *close};
}

}  // namespace

std::string ResultFileText(int32_t runDate, const std::vector<PassingStock>& stocks) {
  // Line 1 in print zones of 14 columns: each number with a sign blank before and a blank after.
  std::string zone1 = " " + std::to_string(runDate) + " ";
  if (zone1.size() < 14) zone1.resize(14, ' ');
  std::string text = zone1 + " " + std::to_string(stocks.size()) + " \r\n";
  int n = 0;
  for (const PassingStock& s : stocks) {
    // A line break inside a name would split its line when the file is read back. NULs stay: index
    // records pad names with them.
    std::string name = s.name;
    for (char& c : name)
      if ((c != '\0' && static_cast<unsigned char>(c) < 0x20) || c == '\x7f') c = ' ';
    text += std::to_string(++n) + "," + std::to_string(s.code) + ",\"" + name + "\"," +
            ShortestText(s.close) + "\r\n";
  }
  return text;
}

namespace {

constexpr size_t kProfileRecordLimit = 4096;

// FNV-1a over the bytes: enough to tell that a result file is no longer the one recorded.
std::string Fingerprint(const std::string& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

}  // namespace

std::string ResultProfilePath(const std::string& resultPath) { return resultPath + ".profile"; }

void WriteResultProfile(const std::string& resultPath, const std::string& resultText, const std::string& name) {
  const std::string path = ResultProfilePath(resultPath);
  if (name.empty()) {
    // One left behind names other bytes, and is not believed.
    std::remove(path.c_str());
    return;
  }
  ReplaceFileAtomically(path, "# " + Fingerprint(resultText) + "\r\n" + name + "\r\n", "record of the list's profile");
}

// The record goes first: should the result file then fail to be written, the record names bytes
// that are not there and is not believed, and the old list stays as it was.
void WriteResultFile(const std::string& path, int32_t runDate, const std::vector<PassingStock>& stocks,
                     const std::string& profileName) {
  if (stocks.size() > static_cast<size_t>(kMaxResultStocks))
    throw DataError(path, std::to_string(stocks.size()) + " stocks passed; a result file holds at most " +
                              std::to_string(kMaxResultStocks) + " (the code list repeats codes?)");
  const std::string text = ResultFileText(runDate, stocks);
  WriteResultProfile(path, text, profileName);
  ReplaceFileAtomically(path, text, "result file");
}

std::string ReadResultProfile(const std::string& resultPath, const std::string& resultText) {
  std::string record;
  ReadProblem problem;
  if (!TryReadFile(ResultProfilePath(resultPath), kProfileRecordLimit, record, problem)) return std::string();
  const std::string head = "# " + Fingerprint(resultText) + "\r\n";
  if (record.compare(0, head.size(), head) != 0) return std::string();
  std::string name = record.substr(head.size());
  if (name.size() < 2 || name.compare(name.size() - 2, 2, "\r\n") != 0) return std::string();
  name.resize(name.size() - 2);
  if (name.find_first_of("\r\n") != std::string::npos || name.find('\0') != std::string::npos) return std::string();
  return name;
}

std::string ReadResultFileText(const std::string& path) {
  using Kind = ResultFileError::Kind;
  std::string text;
  ReadProblem problem;
  if (!TryReadFile(path, kResultFileLimit, text, problem)) {
    if (problem.err == ENOENT)
      throw ResultFileError(path, Kind::Missing,
                            "cannot open the result file: " + problem.reason + "; has this screening been run?",
                            ResultFileData{});
    throw ResultFileError(path, Kind::Unreadable, "cannot read the result file: " + problem.reason, ResultFileData{});
  }
  return text;
}

ResultFileData ReadResultFile(const std::string& path) { return ParseResultFileText(ReadResultFileText(path), path); }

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
    head >> dateText >> countText;
    auto date = ParseNumberText(dateText);
    auto count = ParseNumberText(countText);
    if (!date || !count || *date != std::floor(*date) || *date < 0 || *date > 99999999 ||
        *count != std::floor(*count) || *count < 0 || *count > kMaxResultStocks)
      throw ResultFileError(path, Kind::Malformed,
                            "line 1 does not hold the search date and the count: " + QuotedExcerpt(lines[i]),
                            data);
    data.date = static_cast<int32_t>(*date);
    data.count = static_cast<int16_t>(*count);
    data.headRead = true;
    ++i;
  }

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
