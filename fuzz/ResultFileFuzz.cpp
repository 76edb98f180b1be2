// A result file: bytes as "Velkors.csv", read into a result list with its later lows as the
// result window fills it, then printed and registered the way the list's buttons do it; and what
// reads whole, written back as a run writes it and read again.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "data/NumberText.h"
#include "data/SharedState.h"
#include "results/MyFund.h"
#include "results/PrintLayout.h"
#include "results/ResultList.h"
#include "screening/ResultFile.h"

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
    const std::optional<double> code = ParseNumberText(list.cell(r, ResultList::kCode));
    if (!code || !(*code >= 1 && *code <= 9999)) __builtin_trap();
  }
  // What reads whole is written back as the run writes it, and reads back the same (an error in
  // the second reading is a crash).
  std::optional<ResultFileData> read;
  try {
    read = ParseResultFileText(std::string(reinterpret_cast<const char*>(data), size), "Velkors.csv");
  } catch (const ResultFileError&) {
  }
  std::vector<PassingStock> stocks;
  bool whole = read && read->count == static_cast<int16_t>(read->entries.size());
  for (size_t i = 0; whole && i < read->entries.size(); ++i) {
    const ResultEntry& e = read->entries[i];
    whole = e.code == static_cast<int16_t>(e.code);
    stocks.push_back(PassingStock{static_cast<int16_t>(e.code), e.name, e.close});
  }
  if (whole) {
    const std::string written = ResultFileText(read->date, stocks);
    const ResultFileData again = ParseResultFileText(written, "Velkors.csv");
    if (again.date != read->date || again.count != read->count || again.entries.size() != read->entries.size())
      __builtin_trap();
    std::vector<PassingStock> back;
    for (size_t i = 0; i < read->entries.size(); ++i) {
      const ResultEntry &a = read->entries[i], &b = again.entries[i];
      // Control bytes other than NUL are written as blanks, so that a name keeps to its line.
      std::string name = a.name;
      for (char& c : name)
        if ((c != '\0' && static_cast<unsigned char>(c) < 0x20) || c == '\x7f') c = ' ';
      if (b.number != static_cast<double>(i + 1) || b.code != a.code || b.name != name || b.close != a.close)
        __builtin_trap();
      back.push_back(PassingStock{static_cast<int16_t>(b.code), b.name, b.close});
    }
    if (ResultFileText(again.date, back) != written) __builtin_trap();
  }
  ResultPrintLines(list.title(), list.cells(), 1);
  // The cells as the list hands them to My Fund, into a file of the private folder.
  RegisterMyFund(fuzz::Folder(), list.date(), list.cells(),
                 [](const FundQuestion& q) { return q.defaultAnswer; });
  return 0;
}
