// The data service's answers through the JSON reader. The first byte picks the kind of answer;
// what the reader accepts must hold what the fetch relies on.

#include <cmath>
#include <cstdint>
#include <string_view>

#include "fetch/ServiceJson.h"

using namespace quelbo::fetch;

// The first byte picks which reader call gets the remaining bytes, and each call fills a fresh
// Page. The reader is static, so it persists from one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static AnswerReader reader;
  // The selector byte is skipped, so a one-byte input gives an empty body.
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  // A JsonError ends the input quietly; any other exception leaves the target.
  try {
    // For example, a first byte of 7 selects case 2, and a first byte of 4, 9 or 14 reaches
    // Message.
    switch (data[0] % 5) {
      case 0: {
        Page<DailyRow> page;
        reader.DailyBars(body, page);
        for (const DailyRow& r : page.rows) {
          // The bounds cover dates written as yyyymmdd numbers, from 10000101 through 99991231.
          if (r.date < 10000101 || r.date > 99991231) __builtin_trap();
          if (r.traded && r.partial) __builtin_trap();
          // NaN or infinity in any price, volume or factor traps, as does a negative factor.
          if (!std::isfinite(r.open) || !std::isfinite(r.high) || !std::isfinite(r.low) || !std::isfinite(r.close) ||
              !std::isfinite(r.volume) || !std::isfinite(r.factor) || r.factor < 0)
            __builtin_trap();
        }
        break;
      }
      case 1: {
        Page<MasterRow> page;
        reader.Master(body, page);
        break;
      }
      case 2: {
        Page<CalendarDay> page;
        reader.Calendar(body, page);
        for (const CalendarDay& d : page.rows)
          if (d.kind < 0 || d.kind > 9) __builtin_trap();
        break;
      }
      case 3: {
        Page<IndexRow> page;
        reader.IndexBars(body, page);
        break;
      }
      default:
        reader.Message(body);
        break;
    }
  } catch (const JsonError&) {
  }
  return 0;
}
