/*
 * Turns tables of UTF-8 cells into spreadsheet text. Joined writes each row with a separator and a
 * line end, and Quoted quotes any cell that holds one of the characters given as special. CSV uses
 * commas with CR LF (CsvLines uses LF), and the clipboard uses tabs. The byte-order mark or the
 * CP932 conversion is applied to the whole text once it is joined.
 */
#include "data/CsvText.h"

#include <algorithm>
#include <cctype>

#include "data/Cp932.h"
#include "data/FileIo.h"

namespace quelbo {

namespace {

std::string Quoted(const std::string& s, const char* special) {
  if (s.find_first_of(special) == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) {
    // A quote inside a field is doubled: a"b becomes "a""b".
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

std::string Joined(const TextTable& rows, char separator, const char* special, const char* end = "\r\n") {
  std::string text;
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      if (c > 0) text += separator;
      text += Quoted(row[c], special);
    }
    text += end;
  }
  return text;
}

}  // namespace

std::string CsvField(const std::string& s) { return Quoted(s, ",\"\r\n"); }

bool ParseCsvEncoding(const std::string& name, CsvEncoding& encoding) {
  std::string n = name;
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (n == "utf8" || n == "utf-8") {
    encoding = CsvEncoding::Utf8Bom;
    return true;
  }
  if (n == "cp932" || n == "sjis" || n == "shift_jis") {
    encoding = CsvEncoding::Cp932;
    return true;
  }
  return false;
}

std::string CsvTableBytes(const TextTable& rows, CsvEncoding encoding) {
  const std::string text = Joined(rows, ',', ",\"\r\n");
  // Quoting works on the UTF-8 text. Only then is the whole text converted to CP932, or given the
  // UTF-8 byte-order mark, which a CP932 file must not carry.
  return encoding == CsvEncoding::Cp932 ? Utf8ToCp932(text) : "\xEF\xBB\xBF" + text;
}

std::string CsvLines(const TextTable& rows) { return Joined(rows, ',', ",\"\r\n", "\n"); }

void WriteCsvTable(const std::string& path, const TextTable& rows, CsvEncoding encoding) {
  ReplaceFileAtomically(path, CsvTableBytes(rows, encoding), "CSV file");
}

std::string TabSeparatedText(const TextTable& rows) { return Joined(rows, '\t', "\t\"\r\n"); }

}  // namespace quelbo
