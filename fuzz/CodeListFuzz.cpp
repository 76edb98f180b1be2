// The code list: bytes as "KARAURI.TBL", read as a screening reads it before it tests a stock.

#include <cmath>
#include <cstdint>

#include "FuzzFolder.h"
#include "data/DataError.h"
#include "screening/RunScreening.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quelbo;
  const auto path = fuzz::Folder() / "KARAURI.TBL";
  fuzz::WriteFile(path, data, size);
  try {
    for (float code : ReadCodeList(path.string()))
      if (!std::isfinite(code)) __builtin_trap();
  } catch (const DataError&) {
  }
  return 0;
}
