#pragma once
// frmKensaku2: the high-price-zone selection runs while it loads.

#include "screening/ui/ProgressWindow.h"

namespace quelbo {

class FrmKensaku2 : public ProgressWindow {
  Q_OBJECT

 public:
  explicit FrmKensaku2(SharedState& state, QWidget* parent = nullptr);
};

}  // namespace quelbo
