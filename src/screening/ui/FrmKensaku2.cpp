/*
 * Builds the progress window for the high-price-zone selection by handing ProgressWindow that kind
 * with its caption, size, colors and fonts.
 */
#include "screening/ui/FrmKensaku2.h"

#include "platform/AppSetup.h"

namespace quelbo {

FrmKensaku2::FrmKensaku2(SharedState& state, QWidget* parent)
    : ProgressWindow(state, ScreeningKind::HighZone,
                     Design{"高値圏にある空売り候補銘柄選定中", 5340, 1215, QColor(0, 128, 0), QColor(192, 255, 192),
                            platform::GothicFont(9), platform::PGothicFont(9)},
                     parent) {}

}  // namespace quelbo
