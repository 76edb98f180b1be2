// The code list: bytes as "KARAURI.TBL", read as a screening reads it before it tests a stock;
// what reads, written back one code a line, reads the same.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "data/DataError.h"
#include "data/NumberText.h"
#include "screening/RunScreening.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quelbo;
  const auto path = fuzz::Folder() / "KARAURI.TBL";
  fuzz::WriteFile(path, data, size);
  std::vector<float> codes;
  try {
    codes = ReadCodeList(path.string());
  } catch (const DataError&) {
    return 0;
  }
  std::string text;
  for (float code : codes) {
    if (!std::isfinite(code)) __builtin_trap();
    text += ShortestText(code) + "\r\n";
  }
  // Written back one code a line, the list reads the same (an error here is a crash).
  fuzz::WriteFile(path, text);
  if (ReadCodeList(path.string()) != codes) __builtin_trap();
  return 0;
}
