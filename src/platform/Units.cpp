/*
 * Maps a 16-colour palette index to its RGB colour, with black for any index outside 0..15.
 */
#include "platform/Units.h"

namespace quelbo::platform {

QColor PaletteColor(int index) {
  static const QRgb kColors[16] = {
      qRgb(0, 0, 0),       qRgb(0, 0, 128),     qRgb(0, 128, 0),     qRgb(0, 128, 128),
      qRgb(128, 0, 0),     qRgb(128, 0, 128),   qRgb(128, 128, 0),   qRgb(192, 192, 192),
      qRgb(128, 128, 128), qRgb(0, 0, 255),     qRgb(0, 255, 0),     qRgb(0, 255, 255),
      qRgb(255, 0, 0),     qRgb(255, 0, 255),   qRgb(255, 255, 0),   qRgb(255, 255, 255),
  };
  // So -1 and 16 both give black, the same as 0.
  if (index < 0 || index > 15) return QColor(kColors[0]);
  return QColor(kColors[index]);
}

}  // namespace quelbo::platform
