#pragma once
// Places and sizes are designed in twips; Qt lays out in logical pixels at 96 DPI.

#include <QColor>
#include <QRect>

namespace quelbo::platform {

inline constexpr int kTwipsPerPixel = 15;

// Twips to pixels, to the nearest pixel.
constexpr int Px(int twips) {
  return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                    : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}
constexpr int Twips(int pixels) { return pixels * kTwipsPerPixel; }

inline QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(Px(left), Px(top), Px(width), Px(height));
}

// The 16-colour palette: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey,
// 8 grey, 9 light blue, 10 light green, 11 light cyan, 12 light red, 13 light magenta, 14 yellow,
// 15 bright white. Other indices give black.
QColor PaletteColor(int index);

}  // namespace quelbo::platform
