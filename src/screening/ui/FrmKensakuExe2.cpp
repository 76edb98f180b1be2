/*
 * Builds the progress window for short-sell search 2: ProgressWindow gets that kind and a design
 * that swaps search 1's two colors and is slightly shorter.
 */
#include "screening/ui/FrmKensakuExe2.h"

#include "platform/AppSetup.h"

namespace quelbo {

FrmKensakuExe2::FrmKensakuExe2(SharedState& state, QWidget* parent)
    : ProgressWindow(state, ScreeningKind::ShortSearch2,
                     Design{"空売り検索②実行中", 5295, 1245, QColor(192, 255, 255), QColor(192, 192, 255),
                            platform::GothicFont(9.75), platform::GothicFont(9.75)},
                     parent) {}

}  // namespace quelbo
