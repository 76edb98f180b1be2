#pragma once
// frmWait "処理中です": the small "please wait" window the result lists show while they fill.

#include "platform/Form.h"

namespace quelbo {

namespace platform {
class Label;
}

class WaitWindow : public platform::Form {
  Q_OBJECT

 public:
  explicit WaitWindow(QWidget* parent = nullptr);

  // Centres, shows and paints the window at once, for callers that keep the event loop busy.
  void ShowNow();
  platform::Label& Label1() { return *label1_; }

 protected:
  // Loading shows the window.
  void onLoad() override;

 private:
  platform::Label* label1_ = nullptr;
};

}  // namespace quelbo
