// The margin marks beside the database: bytes as "margin.txt", read as a shortable-only screening
// reads them; what reads, written back, reads the same.

#include <cstdint>
#include <string>

#include "FuzzFolder.h"
#include "data/DataError.h"
#include "data/MarginMarks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quelbo;
  const std::string root = fuzz::Folder().string() + "/";
  fuzz::WriteFile(root + kMarginMarksFile, data, size);
  MarginMarks marks;
  try {
    marks = ReadMarginMarks(root);
  } catch (const DataError&) {
    return 0;
  }
  for (const auto& [code, mark] : marks.all())
    if (mark == MarginMark::Unknown) __builtin_trap();
  if (ParseMarginMarks(MarginMarksText(marks), root + kMarginMarksFile).all() != marks.all()) __builtin_trap();
  return 0;
}
