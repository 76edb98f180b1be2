#pragma once
// frmKensakuExe "空売り検索①実行中", frmKensakuExe2 "空売り検索②実行中" and frmKensaku2
// "高値圏にある空売り候補銘柄選定中": the small window a screening runs in, one class whose designs
// differ only in a table. It performs the whole run while it loads and shows the
// week, the stock being tested and the last stock that passed. The run keeps the event loop busy,
// so the labels are repainted explicitly after every stock.

#include <QColor>
#include <QFont>
#include <QString>
#include <array>
#include <memory>
#include <optional>

#include "data/DataError.h"
#include "platform/Form.h"
#include "screening/RunScreening.h"

namespace quelbo {

struct SharedState;

namespace platform {
class Dialogs;
class Label;
}  // namespace platform

class ScreeningProgressWindow : public platform::Form, public ScreeningProgress {
  Q_OBJECT

 public:
  ScreeningProgressWindow(SharedState& state, ScreeningKind kind, QWidget* parent = nullptr);

  ScreeningKind kind() const { return kind_; }
  // 0 the date of the run, 1 the stock being tested, 2 the last stock that passed.
  platform::Label& Label1(int index) { return *label1_.at(static_cast<size_t>(index)); }

  // What the last load did: the run that ended, or the data problem that stopped it (the result
  // files are untouched then).
  const std::optional<ScreeningResult>& result() const { return result_; }
  const std::optional<DataError>& problem() const { return problem_; }

 protected:
  void onLoad() override;

  void RunStarted(int32_t runDate) override;
  void Testing(int counter, float code, const std::string& name) override;
  void Passed(int count, float code, const std::string& name) override;
  void CodeDone(int counter) override;

 private:
  // Shows the window and lets the window system map it, so that the repaints of the run reach
  // the screen.
  void ShowBeforeRun();

  SharedState& state_;
  ScreeningKind kind_;
  std::array<platform::Label*, 3> label1_{};
  std::optional<ScreeningResult> result_;
  std::optional<DataError> problem_;
};

// Loads the progress window of `kind` (its load runs the screening) and unloads it. A run stopped
// by a data problem is reported through `dialogs`, owned by `owner`, once the window has gone.
std::optional<ScreeningResult> RunScreeningWindow(SharedState& state, platform::Dialogs& dialogs,
                                                  ScreeningKind kind, QWidget* owner);

// The message box for a run stopped by `error`: which file, and what the user can do.
QString ScreeningProblemTitle(ScreeningKind kind);
QString ScreeningProblemText(ScreeningKind kind, const DataError& error);

}  // namespace quelbo
