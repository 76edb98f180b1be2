/*
 * Keeps at most one result list window per screening kind, reusing an open one and creating a
 * fresh one otherwise. Default print and My Fund handlers are installed at construction. Each new
 * list forwards its buttons to this object's handlers as they stand at click time, so replacing
 * onPrint or onFund later also reaches lists already open.
 */
#include "results/ui/ResultWindows.h"

#include <memory>

#include "data/SharedState.h"
#include "platform/Printer.h"
#include "results/ui/PrintResultList.h"
#include "results/ui/RegisterMyFund.h"

namespace quelbo {

ResultWindows::ResultWindows(SharedState& state, platform::Dialogs& dialogs, QWidget* cascadeFrom)
    : state_(state), dialogs_(dialogs), cascadeFrom_(cascadeFrom) {
  // The buttons print on the printer the user chooses and register into My Fund; callers may replace these.
  onPrint = [chooser = std::make_shared<platform::DialogPrinterChooser>(
                 QString::fromStdString(state.WorkDir.string()))](ResultWindow& w) {
    PrintResultList(w, *chooser);
  };
  onFund = [](ResultWindow& w) { RegisterMyFund(w); };
}

ResultWindows::~ResultWindows() {
  // Closed lists delete themselves and their QPointer turns null, so only lists still open are
  // deleted here.
  for (QPointer<ResultWindow>& list : lists_) delete list.data();
}

void ResultWindows::Show(ScreeningKind kind) {
  QPointer<ResultWindow>& slot = lists_[Index(kind)];
  if (slot) {
    if (slot->isMinimized()) slot->showNormal();
    slot->raise();
    slot->activateWindow();
    return;
  }
  auto* window = new ResultWindow(kind, state_, dialogs_);
  window->onPrint = [this](ResultWindow& w) {
    if (onPrint) onPrint(w);
  };
  window->onFund = [this](ResultWindow& w) {
    if (onFund) onFund(w);
  };
  slot = window;
  // cascadeFrom_ is a QPointer, so once the opening window is destroyed the list loads at its
  // default place.
  if (cascadeFrom_)
    window->load(platform::CascadeFrom(*cascadeFrom_, static_cast<int>(kind)));
  else
    window->load();
}

}  // namespace quelbo
