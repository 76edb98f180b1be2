// A calendar: bytes as "date.wek", loaded as the main window and every command load it, then the
// search month found from "date.mon" holding the same bytes; what reads, written back and read
// again, gives the same calendar.

#include <cstdint>
#include <string>

#include "FuzzFolder.h"
#include "data/BarSet.h"
#include "data/DataError.h"
#include "data/DataStore.h"
#include "data/NumberText.h"
#include "data/SharedState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quelbo;
  fuzz::WriteFile(fuzz::Folder() / "date.wek", data, size);
  fuzz::WriteFile(fuzz::Folder() / "date.mon", data, size);
  static SharedState state;
  state.DataRoot = fuzz::Root();
  state.Bars.PeriodKind = kWeekly;
  static BarSet first;
  try {
    LoadCalendar(state.DataRoot, state.Bars);
    first = state.Bars;
    for (float bar : {1.0f, 150.0f, 300.0f}) {
      state.SearchBar = bar;
      FindSearchMonth(state);
      if (state.SearchMonth < 0 || state.SearchMonth > kSlots) __builtin_trap();
    }
  } catch (const DataError&) {
    return 0;
  }
  // Written back as 300 yymmdd lines, the calendar reads the same (an error here is a crash).
  std::string text;
  for (int i = 1; i <= kSlots; ++i) text += ShortestText(first.RawDate[i]) + "\r\n";
  fuzz::WriteFile(fuzz::Folder() / "date.wek", text);
  static BarSet again;
  again.PeriodKind = kWeekly;
  LoadCalendar(state.DataRoot, again);
  if (first.RawDate != again.RawDate || first.BarDate != again.BarDate) __builtin_trap();
  return 0;
}
