#pragma once
// Numbers as text: the shortest decimal that reads back to the same value, never in exponent form.

#include <string>

namespace quelbo {

std::string ShortestText(float v);
std::string ShortestText(double v);

// A computed single value: rounded to the seven significant digits a single carries, as
// printf("%.7g") rounds it, written positionally with trailing zeros and point dropped (919.3).
// A whole number is written whole. Independent of the C locale.
std::string SevenDigitText(float v);

}  // namespace quelbo
