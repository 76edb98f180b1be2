#pragma once
// The program's result list windows: at most one frmResult and one frmResult2. Showing a list that
// is open only brings it to the front; a closed one is loaded afresh.

#include <QPointer>
#include <cstdint>
#include <functional>

#include "results/ui/ResultWindow.h"

namespace quelbo {

class ResultWindows {
 public:
  ResultWindows(SharedState& state, platform::Dialogs& dialogs);
  ~ResultWindows();
  ResultWindows(const ResultWindows&) = delete;
  ResultWindows& operator=(const ResultWindows&) = delete;

  // A short-sell search: frmResult (the caller has set SearchKind); the high-price zone: frmResult2.
  void Show(ScreeningKind kind);
  ResultWindow* shortSearchList() const { return result_.data(); }
  ResultWindow* highZoneList() const { return result2_.data(); }

  // Run by the "印刷" and "ファンド" buttons of every list, whenever they were set.
  std::function<void(ResultWindow&)> onPrint;
  std::function<void(ResultWindow&)> onFund;

 private:
  SharedState& state_;
  platform::Dialogs& dialogs_;
  QPointer<ResultWindow> result_, result2_;
};

}  // namespace quelbo
