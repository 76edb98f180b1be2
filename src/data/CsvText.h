#pragma once
// CSV fields as spreadsheets read them, and tables taken out to a spreadsheet: CSV files and the
// tab-separated text of the clipboard.

#include <string>
#include <vector>

namespace quelbo {

// `text` as one field: quoted, with quotes doubled, when it holds a comma, quote or line end.
std::string CsvField(const std::string& text);

// Rows of UTF-8 cells, the first the headings.
using TextTable = std::vector<std::vector<std::string>>;

// UTF-8 with a byte-order mark is what spreadsheets read without asking; CP932 on request.
enum class CsvEncoding { Utf8Bom, Cp932 };

// "utf8" / "utf-8" or "cp932" / "sjis" / "shift_jis" (any case); false for anything else.
bool ParseCsvEncoding(const std::string& name, CsvEncoding& encoding);

// The bytes of a CSV file: each row's fields quoted where needed, CR LF after each row. In CP932 a
// character it lacks becomes '?'.
std::string CsvTableBytes(const TextTable& rows, CsvEncoding encoding = CsvEncoding::Utf8Bom);

// The same rows as UTF-8 lines ending in LF, as the command line prints them.
std::string CsvLines(const TextTable& rows);

// Writes them to `path` atomically (DataError when it cannot; the old file then stays).
void WriteCsvTable(const std::string& path, const TextTable& rows, CsvEncoding encoding = CsvEncoding::Utf8Bom);

// The clipboard's text: cells separated by tabs, rows by CR LF; a cell holding a tab, quote or line
// end is quoted as spreadsheets paste it.
std::string TabSeparatedText(const TextTable& rows);

}  // namespace quelbo
