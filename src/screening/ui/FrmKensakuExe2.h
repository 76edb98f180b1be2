#pragma once
// frmKensakuExe2: short-sell search 2 runs while it loads.

#include "screening/ui/ProgressWindow.h"

namespace quelbo {

class FrmKensakuExe2 : public ProgressWindow {
  Q_OBJECT

 public:
  explicit FrmKensakuExe2(SharedState& state, QWidget* parent = nullptr);
};

}  // namespace quelbo
