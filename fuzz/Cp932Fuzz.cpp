// CP932 names: decoding for display, encoding back (a round trip), and cutting to the characters a printed list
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
  // Every character a name can show is written back as bytes that show it again (blanks and NULs
  // at the end aside, which the display drops; they stay where a dangling lead byte went).
  const bool comparable = utf8.find("\xEF\xBF\xBD") == std::string::npos &&
                          (utf8.empty() || (utf8.back() != ' ' && utf8.back() != '\0'));
  if (comparable && Cp932ToUtf8(Utf8ToCp932(utf8)) != utf8) __builtin_trap();
  // Any text, valid or not, comes out as bytes that decode to valid text.
  if (!IsValidUtf8(Cp932ToUtf8(Utf8ToCp932(bytes)))) __builtin_trap();
  for (int n : {0, 1, 7, 16}) {
    const std::string cut = FirstChars(bytes, n);
    if (cut.size() > bytes.size() || bytes.compare(0, cut.size(), cut) != 0) __builtin_trap();
  }
  const std::string shown = QuotedExcerpt(bytes);
  if (!IsValidUtf8(shown) || shown.size() > 48) __builtin_trap();
  return 0;
}
