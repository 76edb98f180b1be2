#pragma once
// CSV fields as spreadsheets read them.

#include <string>

namespace quelbo {

// `text` as one field: quoted, with quotes doubled, when it holds a comma, quote or line end.
std::string CsvField(const std::string& text);

}  // namespace quelbo
