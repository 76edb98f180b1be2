// The My Fund questions: any text typed into the input boxes, read as the registration reads it.

#include <cstdint>
#include <string>

#include "results/MyFund.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quelbo;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto answer = ReadAnswer(text);
  // Plain numbers below a million in the 16-bit range read as themselves.
  if (size > 0 && size < 6 && text.find_first_not_of("0123456789") == std::string::npos) {
    const long v = std::stol(text);
    if (v <= 32767 && (!answer || *answer != v)) __builtin_trap();
  }
  return 0;
}
