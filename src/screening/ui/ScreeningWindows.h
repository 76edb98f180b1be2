#pragma once
// Hooks the screenings into the main window: its two short-sell start buttons open the market
// judgment dialog, its high-price-zone button runs the selection's progress window.

#include <QPointer>

#include "screening/ui/JudgmentDialog.h"

namespace quelbo {

struct SharedState;
class MainWindow;

class ScreeningWindows {
 public:
  ScreeningWindows(SharedState& state, platform::Dialogs& dialogs, MainWindow& mainWindow);
  ScreeningWindows(const ScreeningWindows&) = delete;
  ScreeningWindows& operator=(const ScreeningWindows&) = delete;

  // SearchBar and SearchKind are set: show the judgment for them. A dialog still open from an
  // earlier start is judged again, so its advice and its "はい" always match the last start.
  void OpenJudgment();
  // SearchBar is set: run the high-price-zone selection to its end.
  void RunHighZone();

  // The judgment dialog on screen, or null.
  JudgmentDialog* judgmentDialog() const { return msg_; }

 private:
  SharedState& state_;
  platform::Dialogs& dialogs_;
  MainWindow& main_;
  QPointer<JudgmentDialog> msg_;
};

}  // namespace quelbo
