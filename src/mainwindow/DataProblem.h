#pragma once
// Messages for the files the program cannot work without: which file, and what the user can do.

#include <QString>
#include <exception>

namespace quelbo {

class DataError;

// Title and text of the message box for `error`.
QString DataProblemTitle();
QString DataProblemText(const DataError& error);
// Text for anything else that ends the program (out of memory, an internal fault).
QString UnexpectedProblemText(const std::exception& error);

}  // namespace quelbo
