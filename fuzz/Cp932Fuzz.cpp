// CP932 names: decoding for display, encoding back, and cutting to the characters a printed list
// shows, with bytes as a 16-byte index name or any text.

#include <cstdint>
#include <string>

#include "data/Cp932.h"
#include "data/FileIo.h"
#include "results/PrintLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quelbo;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string utf8 = Cp932ToUtf8(bytes);
  if (!IsValidUtf8(utf8)) __builtin_trap();
  Utf8ToCp932(utf8);
  Utf8ToCp932(bytes);
  for (int n : {0, 1, 7, 16}) {
    const std::string cut = FirstChars(bytes, n);
    if (cut.size() > bytes.size() || bytes.compare(0, cut.size(), cut) != 0) __builtin_trap();
  }
  const std::string shown = QuotedExcerpt(bytes);
  if (!IsValidUtf8(shown) || shown.size() > 48) __builtin_trap();
  return 0;
}
