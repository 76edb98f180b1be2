#pragma once
// Messages for the files the program cannot work without: which file, and what the user can do.

#include <QString>

namespace quelbo {

class DataError;

// Title and text of the message box for `error`.
QString DataProblemTitle();
QString DataProblemText(const DataError& error);

}  // namespace quelbo
