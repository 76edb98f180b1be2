#include "results/ui/ResultWindows.h"

#include <memory>

#include "data/SharedState.h"
#include "platform/Printer.h"
#include "results/ui/PrintResultList.h"
#include "results/ui/RegisterMyFund.h"

namespace quelbo {

ResultWindows::ResultWindows(SharedState& state, platform::Dialogs& dialogs) : state_(state), dialogs_(dialogs) {
  // The buttons print on the printer the user chooses and register into My Fund; callers may replace these.
  onPrint = [chooser = std::make_shared<platform::DialogPrinterChooser>(
                 QString::fromStdString(state.WorkDir.string()))](ResultWindow& w) {
    PrintResultList(w, *chooser);
  };
  onFund = [](ResultWindow& w) { RegisterMyFund(w); };
}

ResultWindows::~ResultWindows() {
  delete result_.data();
  delete result2_.data();
}

void ResultWindows::Show(ScreeningKind kind) {
  const bool highZone = kind == ScreeningKind::HighZone;
  const auto variant = highZone ? ResultWindow::Variant::HighZone : ResultWindow::Variant::ShortSearch;
  QPointer<ResultWindow>& slot = highZone ? result2_ : result_;
  if (slot) {
    if (slot->isMinimized()) slot->showNormal();
    slot->raise();
    slot->activateWindow();
    return;
  }
  auto* window = new ResultWindow(variant, state_, dialogs_);
  window->onPrint = [this](ResultWindow& w) {
    if (onPrint) onPrint(w);
  };
  window->onFund = [this](ResultWindow& w) {
    if (onFund) onFund(w);
  };
  slot = window;
  window->load();
}

}  // namespace quelbo
