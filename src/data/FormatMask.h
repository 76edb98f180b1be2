#pragma once
// Numbers and texts through display masks, as the windows, the result files and the printed list
// show them.
//
// Numeric masks: '0' is a digit that is always shown, '#' a digit shown only when significant, the
// first '.' the decimal point; every other character is copied as it stands ("0000/00/00" turns
// 20050311 into 2005/03/11). Digits beyond the integer placeholders go in front of the leftmost
// one, so nothing is cut off. "###" of 0 is empty, "#0" of 0 is "0".
//
// Rounding: to the mask's decimals, half away from zero, applied to the value's decimal form, the
// way a display mask rounds: a double is taken to 15 significant digits, a float to 7, so 2.675
// (stored as 2.67499999...) shows as 2.68 under "0.00". A value that rounds to zero shows no minus
// sign ("-0.001" under "##0.00" is "0.00").
//
// Text masks: n '@' right-align the text in a field of n cells, blanks on the left; a longer text is
// returned whole. Cells are CP932 bytes, so a full-width character fills two.

#include <concepts>
#include <string>
#include <string_view>

namespace quelbo {

std::string FormatMask(double value, std::string_view mask);
std::string FormatMask(float value, std::string_view mask);

template <std::integral T>
std::string FormatMask(T value, std::string_view mask) {
  return FormatMask(static_cast<double>(value), mask);
}

// `text` in CP932 bytes; the mask holds '@' placeholders.
std::string FormatMaskText(std::string_view text, std::string_view mask);

}  // namespace quelbo
