#pragma once
// frmKensakuExe: short-sell search 1 runs while it loads.

#include "screening/ui/ProgressWindow.h"

namespace quelbo {

class FrmKensakuExe : public ProgressWindow {
  Q_OBJECT

 public:
  explicit FrmKensakuExe(SharedState& state, QWidget* parent = nullptr);
};

}  // namespace quelbo
