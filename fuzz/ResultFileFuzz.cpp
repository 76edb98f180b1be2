// A result file: bytes as "Velkors.csv", read into a result list with its later lows as the
// result window fills it, then printed and registered the way the list's buttons do it.

#include <cstdint>
#include <string>

#include "FuzzFolder.h"
#include "data/NumberText.h"
#include "data/SharedState.h"
#include "results/MyFund.h"
#include "results/PrintLayout.h"
#include "results/ResultList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quelbo;
  fuzz::WriteWeeklyCalendarOnce();
  fuzz::WriteFile(fuzz::Folder() / "Velkors.csv", data, size);
  static SharedState state;
  state.DataRoot = fuzz::Root();
  state.WorkDir = fuzz::Folder();
  ResultList list;
  auto error = FillResultList(state, ScreeningKind::ShortSearch1, list);
  if (list.fileRead() && list.count() > kMaxResultStocks) __builtin_trap();
  for (int r = 1; r < list.rows(); ++r) {
    const double code = *ParseNumberText(list.cell(r, ResultList::kCode));
    if (!(code >= 1 && code <= 9999)) __builtin_trap();
  }
  ResultPrintLines(list.title(), list.cells(), 1);
  // The cells as the list hands them to My Fund, into a file of the private folder.
  RegisterMyFund(fuzz::Folder(), list.date(), list.cells(),
                 [](const FundQuestion& q) { return q.defaultAnswer; });
  return 0;
}
