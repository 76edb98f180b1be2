/*
 * Reads and writes the margin-mark file and maps a raw names-list or master field to a mark.
 * ParseMarginMarks trims each line and rejects any data line that is not two whole numbers in
 * range. MarginMarksText produces the matching text, which WriteMarginMarks stores through the
 * atomic replace.
 */
#include "data/MarginMarks.h"

#include <charconv>
#include <filesystem>

#include "data/DataError.h"
#include "data/FileIo.h"

namespace quelbo {

namespace {

constexpr size_t kMarginFileLimit = 4 * 1024 * 1024;

// Dropping a trailing CR lets CR LF lines parse like LF lines; it also trims the raw fields given
// to MarginMarkOfField.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string MarginMarksText(const MarginMarks& marks) {
  std::string text = "# code,mark (1 shortable on standardised margin, 0 not)\r\n";
  // The map runs in ascending code, and set never stores Unknown, so every entry is written as 1
  // or 0.
  for (const auto& [code, mark] : marks.all())
    text += std::to_string(code) + (mark == MarginMark::Shortable ? ",1\r\n" : ",0\r\n");
  return text;
}

MarginMarks ParseMarginMarks(const std::string& text, const std::string& path) {
  MarginMarks marks;
  size_t start = 0;
  int lineNo = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = Trimmed(std::string_view(text).substr(start, end - start));
    start = end + 1;
    // lineNo also counts comment and empty lines, so the error names the line as an editor numbers
    // it.
    ++lineNo;
    if (line.empty() || line.front() == '#') continue;
    const size_t comma = line.find(',');
    int code = 0, mark = -1;
    bool ok = comma != std::string_view::npos;
    if (ok) {
      const std::string_view c = Trimmed(line.substr(0, comma)), m = Trimmed(line.substr(comma + 1));
      // from_chars must consume each field whole, so "12a" or "1.0" fails; the range check turns
      // away negative codes. A later line for the same code overwrites the earlier one.
      ok = std::from_chars(c.data(), c.data() + c.size(), code).ptr == c.data() + c.size() && !c.empty() &&
           std::from_chars(m.data(), m.data() + m.size(), mark).ptr == m.data() + m.size() && !m.empty() &&
           code >= 1 && code <= 9999 && (mark == 0 || mark == 1);
    }
    if (!ok) throw DataError(path, "line " + std::to_string(lineNo) + " is not code,mark: " + QuotedExcerpt(line));
    marks.set(code, mark == 1 ? MarginMark::Shortable : MarginMark::NotShortable);
  }
  return marks;
}

MarginMarks ReadMarginMarks(const std::string& dataRoot) {
  const std::string path = dataRoot + kMarginMarksFile;
  std::error_code ec;
  // A file that does not exist, or whose existence cannot be checked, gives empty marks rather
  // than an error.
  if (!std::filesystem::exists(path, ec)) return {};
  return ParseMarginMarks(ReadFileWhole(path, kMarginFileLimit, "margin marks"), path);
}

void WriteMarginMarks(const std::string& dataRoot, const MarginMarks& marks) {
  ReplaceFileAtomically(dataRoot + kMarginMarksFile, MarginMarksText(marks), "margin marks");
}

MarginMark MarginMarkOfField(const std::string& cp932) {
  const std::string_view f = Trimmed(cp932);
  // "貸借" and "信用" in CP932.
  if (f == "2" || f == "\x91\xdd\x8e\xd8") return MarginMark::Shortable;
  if (f == "1" || f == "\x90\x4d\x97\x70") return MarginMark::NotShortable;
  return MarginMark::Unknown;
}

}  // namespace quelbo
