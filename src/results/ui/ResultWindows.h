#pragma once
// The program's result list windows: one per screening, so that each "結果" button always shows
// its own list. Showing a list that is open only brings it to the front; a closed one is loaded
// afresh. The lists cascade from the window that opens them.

#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>

#include "results/ui/ResultWindow.h"

namespace quelbo {

class ResultWindows {
 public:
  // `cascadeFrom`, when given, is the window the lists open down and right of.
  ResultWindows(SharedState& state, platform::Dialogs& dialogs, QWidget* cascadeFrom = nullptr);
  ~ResultWindows();
  ResultWindows(const ResultWindows&) = delete;
  ResultWindows& operator=(const ResultWindows&) = delete;

  // The list of `kind`: frmResult for a short-sell search, frmResult2 for the high-price zone.
  void Show(ScreeningKind kind);
  // The open list of `kind`, or null.
  ResultWindow* list(ScreeningKind kind) const { return lists_[Index(kind)].data(); }

  // Run by the "印刷" and "ファンド" buttons of every list, whenever they were set.
  std::function<void(ResultWindow&)> onPrint;
  std::function<void(ResultWindow&)> onFund;

 private:
  static size_t Index(ScreeningKind kind) { return static_cast<size_t>(kind) - 1; }

  SharedState& state_;
  platform::Dialogs& dialogs_;
  QPointer<QWidget> cascadeFrom_;
  std::array<QPointer<ResultWindow>, 3> lists_;
};

}  // namespace quelbo
