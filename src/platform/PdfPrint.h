#pragma once
// Printing positioned lines into a PDF file from a program without windows (the command line
// tool): the same printer object and font as the printer selection gives the result lists.
// No Qt in this header.

#include <string>
#include <vector>

#include "data/PrintLine.h"

namespace quelbo::platform {

struct PdfPrintOutcome {
  bool ok = false;
  int pages = 0;
  std::string error;  // UTF-8: the system's reason, when !ok
};

// Creates an offscreen application with the program's fonts when none runs yet (QT_QPA_PLATFORM
// is set to offscreen when unset), then prints `lines` as one document on A4 into `path`.
PdfPrintOutcome PrintLinesToPdf(const std::vector<PrintLine>& lines, const std::string& path);

}  // namespace quelbo::platform
