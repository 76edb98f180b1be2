/*
 * Builds the progress window for short-sell search 1 by handing ProgressWindow that kind with its
 * design's caption, size, colors and fonts.
 */
#include "screening/ui/FrmKensakuExe.h"

#include "platform/AppSetup.h"

namespace quelbo {

FrmKensakuExe::FrmKensakuExe(SharedState& state, QWidget* parent)
    : ProgressWindow(state, ScreeningKind::ShortSearch1,
                     Design{"空売り検索①実行中", 5295, 1275, QColor(192, 192, 255), QColor(192, 255, 255),
                            platform::GothicFont(9.75), platform::GothicFont(9.75)},
                     parent) {}

}  // namespace quelbo
