#pragma once
// The screenings' windows for the main window (the program hooks its buttons to these): the two
// short-sell starts open the market judgment dialog, the high-price-zone start runs the
// selection's progress window. Every run ends with its count in the main window.

#include <QPointer>
#include <optional>

#include "screening/RunScreening.h"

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
  // Tells the main window what the run of `kind` found.
  void ShowOutcome(ScreeningKind kind, const std::optional<ScreeningResult>& result);

  // The judgment dialog on screen, or null.
  JudgmentDialog* judgmentDialog() const { return msg_; }

 private:
  SharedState& state_;
  platform::Dialogs& dialogs_;
  MainWindow& main_;
  QPointer<JudgmentDialog> msg_;
};

}  // namespace quelbo
