// A calendar: bytes as "date.wek", loaded as the main window and every command load it, then the
// search month found from "date.mon" holding the same bytes.

#include <cstdint>

#include "FuzzFolder.h"
#include "data/BarSet.h"
#include "data/DataError.h"
#include "data/DataStore.h"
#include "data/SharedState.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quelbo;
  fuzz::WriteFile(fuzz::Folder() / "date.wek", data, size);
  fuzz::WriteFile(fuzz::Folder() / "date.mon", data, size);
  static SharedState state;
  state.DataRoot = fuzz::Root();
  state.Bars.PeriodKind = kWeekly;
  try {
    LoadCalendar(state.DataRoot, state.Bars);
    for (float bar : {1.0f, 150.0f, 300.0f}) {
      state.SearchBar = bar;
      FindSearchMonth(state);
      if (state.SearchMonth < 0 || state.SearchMonth > kSlots) __builtin_trap();
    }
  } catch (const DataError&) {
  }
  return 0;
}
